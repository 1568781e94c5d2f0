#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <QAbstractButton>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

#include "app/core/shown_text.h"
#include "app/design/app_theme.h"
#include "app/features/workspace/views/header_bar.h"
#include "fake_scan_runner.h"
#include "support/loopback_http_server.h"
#include "workspace_fakes.h"

namespace quorvane::app {
namespace {

using test::ScanRunFixture;
using test::waitUntil;

// A window holding one header bar over a scan-run fixture (fake engine, fake folder dialog).
struct HeaderFixture {
    ScanRunFixture run;
    std::unique_ptr<WorkspaceViewModel> model = run.make();
    QWidget window;
    HeaderBar* bar = nullptr;

    HeaderFixture() {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        bar = new HeaderBar(*model, run.base.settings, &window);
        layout->addWidget(bar);
        window.resize(1440, 72);
    }
    ~HeaderFixture() {
        // The view model goes after the bar that observes it.
        delete bar;
    }

    QAbstractButton* button(const char* name) const {
        auto* found = bar->findChild<QAbstractButton*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    MemorySettingsStore& settings() const { return *run.base.settings; }
};

// Sends a drag onto the scope button and, when it is taken, the drop; true when the drop was taken.
bool dropOnScope(QAbstractButton* scope, const QList<QUrl>& urls) {
    QMimeData mime;
    if (!urls.isEmpty()) mime.setUrls(urls);
    const QPointF at(10, 10);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(scope, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(scope, &drop);
    QApplication::processEvents();
    return drop.isAccepted();
}

TEST(HeaderBar, IsSeventyTwoHighAndShowsTheDerivedTexts) {
    HeaderFixture f;
    EXPECT_EQ(f.bar->sizeHint().height(), 72);
    f.window.show();
    QApplication::processEvents();
    EXPECT_EQ(f.bar->height(), 72);
    EXPECT_EQ(f.button("scopeButton")->toolTip(),
              QString::fromUtf8("Ordner oder Volume auswählen (⌘O) — oder Ordner hierher ziehen"));
    EXPECT_EQ(f.button("scopeButton")->accessibleName(), QStringLiteral("Aktuellen Bereich wechseln"));
    EXPECT_EQ(f.button("chooseButton")->text(), QString::fromUtf8("Ordner wählen"));
    EXPECT_EQ(f.button("diffButton")->toolTip(),
              QString::fromUtf8("Ordner-Diff: zwei Ordner Datei für Datei vergleichen"));
    EXPECT_EQ(f.button("scanButton")->toolTip(), QStringLiteral("Scan wiederholen"));
    EXPECT_EQ(f.bar->findChild<QWidget*>(QStringLiteral("statusCapsule"))->width(), 272);
    // The scope button sits 20 in, the KPI button 20 from the end.
    EXPECT_EQ(f.button("scopeButton")->x(), 20);
    EXPECT_EQ(f.button("kpiButton")->geometry().right() + 1, 1440 - 20);

    // A scan's figures in the German locale (the tests' own): grouped count, decimal comma.
    ScanSnapshot scanned = ScanSnapshot::empty();
    scanned.scanID = "scan-figures";
    scanned.rootPath = "/data/projects";
    scanned.rootName = "projects";
    scanned.totalFileCount = 12'345;
    scanned.scannedAllocatedBytes = 4'500'000;
    f.model->scanSession().setSnapshot(scanned);
    QApplication::processEvents();
    ASSERT_GE(f.bar->content().labels.size(), 2u);
    EXPECT_EQ(f.bar->content().labels[0].text, "4,5 MB");
    EXPECT_EQ(f.bar->content().labels[1].text, "12.345");
}

// A refusal before any scan changes only the error: the status follows it at once.
TEST(HeaderBar, ARefusedScopeTurnsTheStatusFromReady) {
    HeaderFixture f;
    QApplication::processEvents();
    EXPECT_EQ(f.bar->content().statusText, "Bereit zum Scannen");
    EXPECT_TRUE(f.model->refusesUnusableScope("/nowhere/at/all"));
    EXPECT_EQ(f.bar->content().statusText, "Kein Scan möglich");
    EXPECT_EQ(f.bar->content().statusDotColor, AppTheme::amber());
}

TEST(HeaderBar, DropsAdoptTheFirstLocalURLOnly) {
    HeaderFixture f;
    f.run.base.tree.mkdir("a");
    f.run.base.tree.mkdir("b");
    f.run.base.tree.mkdir("c");
    f.run.base.tree.write("c/notes.txt", "x");
    const auto url = [&](const char* name) {
        return QUrl::fromLocalFile(QString::fromStdString(f.run.base.tree.path(name)));
    };
    QAbstractButton* scope = f.button("scopeButton");

    // Of three folders the first becomes the scope.
    EXPECT_TRUE(dropOnScope(scope, {url("a"), url("b"), url("c")}));
    ASSERT_TRUE(waitUntil([&] { return f.run.runner->callCount() == 1; }));
    EXPECT_EQ(f.run.runner->calls()[0].root, f.run.base.tree.path("a"));
    EXPECT_EQ(f.model->scanSession().activeRootPath(), f.run.base.tree.path("a"));

    // A file is passed on as it is; the view model scans the folder that holds it.
    EXPECT_TRUE(dropOnScope(scope, {url("c/notes.txt")}));
    ASSERT_TRUE(waitUntil([&] { return f.run.runner->callCount() == 2; }));
    EXPECT_EQ(f.run.runner->calls()[1].root, f.run.base.tree.path("c"));

    // A web address first, or nothing at all, is refused and changes nothing.
    EXPECT_FALSE(dropOnScope(scope, {QUrl(QStringLiteral("https://example.org/a")), url("b")}));
    EXPECT_FALSE(dropOnScope(scope, {}));
    QApplication::processEvents();
    EXPECT_EQ(f.run.runner->callCount(), 2u);
    EXPECT_EQ(f.model->scanSession().activeRootPath(), f.run.base.tree.path("c"));

    // A path that has gone is the view model's notice, not the bar's.
    EXPECT_TRUE(dropOnScope(scope, {url("gone")}));
    EXPECT_EQ(f.model->scope().scopeNoticeMessage(), "Der abgelegte Pfad ist nicht erreichbar.");
    EXPECT_EQ(f.run.runner->callCount(), 2u);
}

TEST(HeaderBar, ControlOWhileScanningAsksForAScope) {
    HeaderFixture f;
    f.run.base.tree.mkdir("first");
    f.run.base.tree.mkdir("second");
    f.model->startScan(f.run.base.tree.path("first"));
    ASSERT_TRUE(f.model->scanSession().isScanning());
    // The first scan's worker reaches the runner before the second starts, so calls stay in order.
    ASSERT_TRUE(f.run.waitForScans(1));
    f.run.chooser->answer = f.run.base.tree.path("second");

    f.window.show();
    f.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window));
    QTest::keyClick(&f.window, Qt::Key_O, Qt::ControlModifier);
    QApplication::processEvents();
    ASSERT_EQ(f.run.chooser->panels.size(), 1u);
    // The chosen folder replaces the running scan.
    ASSERT_TRUE(waitUntil([&] { return f.run.runner->callCount() == 2; }));
    EXPECT_EQ(f.run.runner->calls()[1].root, f.run.base.tree.path("second"));

    // A cancelled dialog changes nothing.
    f.run.chooser->answer = std::nullopt;
    QTest::keyClick(&f.window, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(f.run.chooser->panels.size(), 2u);
    EXPECT_EQ(f.model->scanSession().activeRootPath(), f.run.base.tree.path("second"));
}

// F5 and Ctrl+R repeat the scan of the scope on show; while a scan runs they stop nothing.
TEST(HeaderBar, FiveAndControlRRepeatTheScan) {
    HeaderFixture f;
    f.run.base.tree.mkdir("scope");
    f.model->startScan(f.run.base.tree.path("scope"));
    ASSERT_TRUE(f.run.waitForScans(1));
    f.run.runner->release(0);
    ASSERT_TRUE(waitUntil([&] { return test::scanRunEnded(*f.model); }));
    f.window.show();
    f.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window));

    std::size_t calls = f.run.runner->callCount();
    for (const QKeyCombination keys : {QKeyCombination(Qt::Key_F5), QKeyCombination(Qt::ControlModifier, Qt::Key_R)}) {
        QTest::keyClick(&f.window, keys.key(), keys.keyboardModifiers());
        ASSERT_TRUE(waitUntil([&] { return f.run.runner->callCount() == calls + 1; }));
        EXPECT_EQ(f.run.runner->calls().back().root, f.run.base.tree.path("scope"));
        f.run.runner->release(calls++);
        ASSERT_TRUE(waitUntil([&] { return test::scanRunEnded(*f.model); }));
    }

    // A running scan goes on.
    f.model->repeatScan();
    ASSERT_TRUE(waitUntil([&] { return f.run.runner->callCount() == calls + 1; }));
    const auto token = f.model->scanCancellation();
    ASSERT_TRUE(token);
    QTest::keyClick(&f.window, Qt::Key_F5);
    QApplication::processEvents();
    EXPECT_FALSE(token->isCancelled());
    EXPECT_EQ(f.run.runner->callCount(), calls + 1);
}

TEST(HeaderBar, ButtonsCallTheViewModel) {
    HeaderFixture f;
    f.run.base.tree.mkdir("scope");

    // The scan button stops a running scan through its token.
    f.model->startScan(f.run.base.tree.path("scope"));
    const auto token = f.model->scanCancellation();
    ASSERT_TRUE(token);
    EXPECT_EQ(f.button("scanButton")->toolTip(), QStringLiteral("Scan abbrechen"));
    f.button("scanButton")->click();
    EXPECT_TRUE(token->isCancelled());
    ASSERT_TRUE(waitUntil([&] { return !f.model->scanSession().isScanning(); }));
    EXPECT_FALSE(f.model->scanSession().scanErrorMessage());

    // Idle, it repeats the scan of the remembered scope.
    f.button("scanButton")->click();
    EXPECT_TRUE(f.model->scanSession().isScanning());
    ASSERT_TRUE(waitUntil([&] { return f.run.runner->callCount() == 2; }));

    f.button("diffButton")->click();
    EXPECT_TRUE(f.model->comparisonSession().isFolderDiffPresented());

    // Without a provider the AI button opens the settings.
    f.button("aiButton")->click();
    EXPECT_TRUE(f.model->advisor().isAISettingsPresented());

    // The KPI button toggles the rail; its tooltip follows, its symbol stays.
    QAbstractButton* kpi = f.button("kpiButton");
    kpi->click();
    EXPECT_FALSE(f.model->viewState().showsKPIs());
    EXPECT_EQ(kpi->toolTip(), QStringLiteral("KPIs einblenden"));
    kpi->click();
    EXPECT_TRUE(f.model->viewState().showsKPIs());
    EXPECT_EQ(kpi->toolTip(), QStringLiteral("KPIs ausblenden"));
}

TEST(HeaderBar, CompareAndAdviceButtonsStartAndStopTheirRuns) {
    quorvane::test::LoopbackHttpServer server([](const quorvane::test::LoopbackRequest&) {
        quorvane::test::LoopbackReply reply;
        reply.status = 200;
        reply.body = R"({"message": {"content": "Rat"}, "output_text": "Rat"})";
        return reply;
    });
    test::BackgroundFixture fixture;
    auto model = fixture.makeModel();
    HeaderBar bar(*model, fixture.settings);
    auto* compare = bar.findChild<QAbstractButton*>(QStringLiteral("compareButton"));
    auto* ai = bar.findChild<QAbstractButton*>(QStringLiteral("aiButton"));
    ASSERT_TRUE(compare && ai);

    // Idle, the compare button asks for two scopes and starts the comparison.
    fixture.chooser->answers = {std::string("/a"), std::string("/b")};
    compare->click();
    ASSERT_TRUE(model->comparisonSession().isComparing());
    ASSERT_TRUE(fixture.runner->waitForRuns(1));
    EXPECT_EQ(fixture.chooser->panels.size(), 2u);
    EXPECT_EQ(compare->toolTip(), plainToolTip(QString::fromUtf8("Vergleich wird vorbereitet")));
    EXPECT_EQ(compare->accessibleName(), QStringLiteral("Vergleich abbrechen"));

    // Pressed again it cancels: the run ends quietly and no panel opens.
    compare->click();
    ASSERT_TRUE(waitUntil([&] { return !model->comparisonSession().isComparing(); }));
    EXPECT_FALSE(model->scanSession().scanErrorMessage());
    EXPECT_EQ(fixture.chooser->panels.size(), 2u);
    EXPECT_EQ(compare->toolTip(), plainToolTip(QStringLiteral("Zwei Ordner oder Volumes vergleichen")));

    // With a provider the AI button asks it; a second press while it runs sends nothing more.
    model->advisor().setAIProvider(AIProviderKind::lmStudio);
    model->advisor().setAIModel("modell-1");
    model->advisor().setAIBaseURL(server.baseURL());
    EXPECT_EQ(ai->toolTip(), QStringLiteral("LM Studio fragen"));
    ai->click();
    EXPECT_TRUE(model->advisor().isRequestingAIAdvice());
    ai->click();
    ASSERT_TRUE(waitUntil([&] { return !model->advisor().isRequestingAIAdvice(); }));
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_FALSE(model->advisor().isAISettingsPresented());
}

TEST(HeaderBar, TheProgressBarMovesToANewFractionAndGoesAtOnce) {
    HeaderFixture f;
    const auto screening = [](std::int64_t files) {
        NativeScanProgress progress;
        progress.stage = NativeScanStage::screeningDuplicates;
        progress.discoveredItems = 1000;
        progress.discoveredFiles = files;
        return progress;
    };
    f.model->scanSession().setIsScanning(true);
    f.model->scanSession().setScanProgress(screening(400));
    EXPECT_EQ(f.bar->shownProgressFraction(), 0.4);

    // The bar starts from where it was and arrives at the new fraction.
    f.model->scanSession().setScanProgress(screening(500));
    ASSERT_TRUE(f.bar->shownProgressFraction());
    EXPECT_LT(*f.bar->shownProgressFraction(), 0.5);
    EXPECT_GE(*f.bar->shownProgressFraction(), 0.4);
    ASSERT_TRUE(waitUntil([&] { return f.bar->shownProgressFraction() == 0.5; }));

    // No fraction, no bar, without a fade.
    f.model->scanSession().setScanProgress(screening(0));
    f.model->scanSession().setIsScanning(false);
    EXPECT_FALSE(f.bar->shownProgressFraction());
}

QAction* menuItem(QMenu* menu, const char* title) {
    for (QAction* action : menu->actions()) {
        if (action->text() == QString::fromUtf8(title)) return action;
    }
    return nullptr;
}

TEST(HeaderBar, TheAppearanceMenuWritesTheSettingAndFollowsIt) {
    HeaderFixture f;
    QMenu* menu = f.bar->appearanceMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menuItem(menu, "System")->property("symbol").toString(), QStringLiteral("checkmark"));

    menuItem(menu, "Dunkel")->trigger();
    EXPECT_EQ(f.settings().text(kAppearanceModeKey), "dark");
    // The items follow the new value.
    EXPECT_EQ(menuItem(menu, "Dunkel")->property("symbol").toString(), QStringLiteral("checkmark"));
    EXPECT_EQ(menuItem(menu, "System")->property("symbol").toString(), QStringLiteral("circle.lefthalf.filled"));
    EXPECT_EQ(f.button("appearanceButton")->toolTip(), QStringLiteral("Erscheinungsbild: Dunkel"));

    // A value written elsewhere that is no appearance checks nothing.
    f.settings().setText(kAppearanceModeKey, "Dark");
    for (QAction* action : menu->actions())
        EXPECT_NE(action->property("symbol").toString(), QStringLiteral("checkmark"));
    EXPECT_EQ(f.button("appearanceButton")->toolTip(), QStringLiteral("Erscheinungsbild: System"));
}

} // namespace
} // namespace quorvane::app
