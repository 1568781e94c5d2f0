// The window's first show and the settling of the cleanup journals: the window never waits for it.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>

#include <QEvent>
#include <QObject>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

#include "app/app/standard_features.h"
#include "app/core/shown_text.h"
#include "app/features/workspace/views/scope_banner.h"
#include "app/features/workspace/views/workspace_view.h"
#include "app_core_fixture.h"
#include "engine/cleanup/cleanup_execution_journal.h"
#include "engine/cleanup/cleanup_executor.h"
#include "engine/platform/item_identity.h"
#include "support/cut_short_journal.h"

namespace quorvane::app {
namespace {

// A flag one thread sets and another waits for.
class Signal {
public:
    void set() {
        {
            const std::lock_guard lock(m_mutex);
            m_set = true;
        }
        m_changed.notify_all();
    }
    // The deadline only bounds a hang.
    bool wait() {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_set; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_set = false;
};

class PaintCounter final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(watched, event);
    }
    int paints = 0;
};

// A run cut short in `journals`: `name` in `folder` held under a private name.
void plantCutShortRun(const std::string& journals, const std::string& folder, const std::string& name) {
    const std::string original = folder + "/" + name;
    std::ofstream(original) << "held";
    const std::string aside = folder + "/" + platform::privateName(name);
    ASSERT_EQ(std::rename(original.c_str(), aside.c_str()), 0);
    struct stat facts {};
    ASSERT_EQ(::lstat(aside.c_str(), &facts), 0);
    quorvane::test::writeCutShortJournal(journals, original, aside, facts);
}

// The window comes on screen and paints while settling goes on: here another settling of the
// process holds (the engine settles one call at a time), so the window's settling cannot end until
// the test lets it. Then the notice names the planted journal and the launch arguments apply.
TEST(WorkspaceSettling, TheWindowShowsAndPaintsWhileTheJournalsAreSettled) {
    test::WorkspaceFixture fixture;
    const std::string journals = fixture.tree.mkdir("journals");
    fixture.tree.writeRepeated("journals/cleanup-planted.json", '[', 1 << 20);
    const std::string otherJournals = fixture.tree.mkdir("other-journals");
    const std::string items = fixture.tree.mkdir("items");
    plantCutShortRun(otherJournals, items, "held.bin");

    Signal holding;
    Signal released;
    CleanupExecutorSeams seams;
    seams.now = [&] {
        holding.set();
        released.wait();
        return Timestamp::now();
    };
    std::jthread other([&] { CleanupExecutor::settleInterruptedRuns(otherJournals, seams); });
    // Let go however the test ends.
    const std::shared_ptr<void> release(nullptr, [&](void*) { released.set(); });
    ASSERT_TRUE(holding.wait());

    auto services = fixture.services();
    services.locations.cleanupJournalDirectory = journals;
    services.launch = launchModeFrom({"quorvane", "--view-mode", "icicle"}, currentWorkingDirectory());
    WorkspaceView view(services, standardWorkspaceFeatures());
    view.setAnimationsEnabled(false);
    view.resize(1200, 800);
    PaintCounter counter;
    view.installEventFilter(&counter);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(test::waitUntil([&] { return counter.paints > 0; }));
    EXPECT_TRUE(view.startupTask().hasRun());
    EXPECT_TRUE(view.startupTask().isSettling());
    EXPECT_FALSE(view.viewModel().didHandleLaunchArguments());
    EXPECT_FALSE(view.scopeNoticeBanner()->isVisibleTo(&view));

    released.set();
    other.join();
    ASSERT_TRUE(test::waitUntil([&] { return !view.startupTask().isSettling(); }));
    EXPECT_TRUE(view.viewModel().didHandleLaunchArguments());
    EXPECT_EQ(view.viewModel().viewState().viewMode(), TreemapViewMode::icicle);
    EXPECT_TRUE(view.scopeNoticeBanner()->isVisibleTo(&view));
    EXPECT_EQ(view.viewModel().scope().scopeNoticeMessage().value_or(""),
              "Ein Bereinigungsprotokoll wurde nicht ausgewertet und bleibt unverändert: cleanup-planted.json");
}

// Three things settling left as they were: a run cut short whose item lies out of reach under a
// long path, a journal that is no JSON and a JSON file that is no journal. The banner names each
// file under a title that says what happened; its first line counts them; what its two lines cannot
// show is one hover (the tooltip) or one click ("Alles anzeigen") away, as plain text.
TEST(WorkspaceSettling, EveryLineOfTheStartUpNoticeCanBeRead) {
    test::WorkspaceFixture fixture;
    const std::string journals = fixture.tree.mkdir("journals");
    const std::string longFolder = "gone-" + std::string(150, 'x');
    const std::string elsewhere = fixture.tree.write("moved/" + platform::privateName("other.bin"), "other");
    const std::string gone = fixture.tree.path(longFolder + "/other.bin");
    const std::string goneAside = fixture.tree.path(longFolder + "/") + platform::privateName("other.bin");
    struct stat facts {};
    ASSERT_EQ(::lstat(elsewhere.c_str(), &facts), 0);
    quorvane::test::writeCutShortJournal(journals, gone, goneAside, facts);
    std::ofstream(journals + "/cleanup-unreadable.json") << "{ kein JSON";
    std::ofstream(journals + "/cleanup-nope.json") << R"({"entries":"nope","status":42})";

    auto services = fixture.services();
    services.locations.cleanupJournalDirectory = journals;
    WorkspaceView view(services, standardWorkspaceFeatures());
    view.setAnimationsEnabled(false);
    view.resize(1200, 800);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(test::waitUntil([&] { return !view.startupTask().isSettling(); }));
    ScopeBanner* banner = view.scopeNoticeBanner();
    ASSERT_TRUE(test::waitUntil([&] { return banner->isVisibleTo(&view); }));

    EXPECT_EQ(banner->title(), QStringLiteral("Unterbrochene Bereinigung · Protokolle nicht ausgewertet"));
    const QStringList lines = banner->messageLines();
    ASSERT_EQ(lines.size(), 2);
    // The run cut short is closed and counted as well as its item out of reach.
    EXPECT_TRUE(lines[0].startsWith(
        QStringLiteral("4 Meldungen: 1 Objekt nicht zurückgelegt, 1 Bereinigung unterbrochen, 2 Protokolle")))
        << lines[0].toStdString();
    const QString whole = banner->shownMessage();
    for (const QString& named : {QStringLiteral("cleanup-unreadable.json"), QStringLiteral("cleanup-nope.json"),
                                 shownPathText(goneAside), shownPathText(gone)}) {
        EXPECT_TRUE(whole.contains(named)) << named.toStdString();
    }
    // The two lines cannot show it all: the rest is a hover or a click away.
    EXPECT_TRUE(banner->isMessageCut(banner->width()));
    EXPECT_EQ(banner->toolTip(), plainToolTip(whole));
    ASSERT_TRUE(banner->detailsButton()->isVisibleTo(banner));
    EXPECT_EQ(banner->detailsButton()->text(), QStringLiteral("Alles anzeigen"));
    QTest::mouseClick(banner->detailsButton(), Qt::LeftButton);
    ASSERT_NE(banner->detailsWindow(), nullptr);
    const auto* text = banner->detailsWindow()->findChild<QPlainTextEdit*>(QStringLiteral("text"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->toPlainText(), whole);
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_EQ(banner->detailsWindow()->windowTitle(), banner->title());
    banner->detailsWindow()->close();
}

} // namespace
} // namespace quorvane::app
