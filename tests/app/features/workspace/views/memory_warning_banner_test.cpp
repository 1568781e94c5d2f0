/*
 * Checks how memory pressure turns into a warning and, during a scan, into a pause. The first
 * group drives a banner bound to its own monitor: a footprint is set, the monitor steps, and the
 * banner's content, colours, buttons and height are read back. The second group runs the same path
 * inside a whole workspace window over a fake scan, where a rise to critical also pauses the scan.
 * Both replace the monitor's probes before its first step, so no real memory reading decides a
 * result. The probe lambdas read a shared footprint field, which must be set before the step that
 * is to see it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <QFontMetricsF>
#include <QSignalSpy>
#include <QTest>

#include "app/app/appearance_controller.h"
#include "app/app/standard_features.h"
#include "app/design/app_theme.h"
#include "app/design/color_scheme.h"
#include "app/design/typography.h"
#include "app/features/workspace/views/memory_warning_banner.h"
#include "app/features/workspace/views/workspace_view.h"
#include "app/services/memory_pressure_monitor.h"
#include "app/state/workspace_view_model.h"
#include "app_core_fixture.h"
#include "fake_scan_runner.h"
#include "support/language_scope.h"

namespace quorvane::app {
namespace {

using Level = MemoryPressureMonitor::Level;
// The cast comes before the shift, so multiples stay 64-bit: 12 * kBannerGiB is 12,884,901,888,
// which a 32-bit integer cannot hold.
constexpr std::int64_t kBannerGiB = std::int64_t(1) << 30;

// A source that reports only when told.
class QuietPressureSource final : public MemoryPressureSource {
public:
    // Answering false keeps the level a matter of the footprint alone; a test that wants system
    // pressure calls handleSystemEvent() itself.
    bool pressureAtStep() override { return false; }
    void report() { emit pressureReported(); }
};

// Fixes a monitor's probes: 16 GiB installed, the footprint as set.
struct FixedMemoryProbes {
    std::int64_t footprint = 0;
    // Not owned: the unique_ptr given out by the factory owns the object. Null until the factory
    // has run.
    QuietPressureSource* source = nullptr;

    // The lambdas capture this, so the struct must stay at its address and outlive the monitor
    // that holds them. The footprint is read anew on each call, which lets a test change it
    // between steps.
    MemoryPressureMonitor::Probes probes() {
        MemoryPressureMonitor::Probes result;
        result.footprint = [this] { return footprint; };
        result.installedBytes = 16 * kBannerGiB;
        result.source = [this](std::int64_t) -> std::unique_ptr<MemoryPressureSource> {
            auto made = std::make_unique<QuietPressureSource>();
            // The raw pointer is taken before the return gives ownership away.
            source = made.get();
            return made;
        };
        return result;
    }
};

// Member order matters here. The German locale is in force before the banner builds a text, and
// since members are destroyed in reverse, the banner goes before the monitor it refers to, and the
// monitor before the probes it reads.
struct MemoryBannerFixture {
    quorvane::test::LanguageScope language{"de_DE.UTF-8"};
    FixedMemoryProbes fixed;
    MemoryPressureMonitor monitor;
    MemoryWarningBanner banner{monitor};

    MemoryBannerFixture() {
        monitor.setProbes(fixed.probes());
        // No layout sizes the banner here, so it gets a width and the height it asks for at that
        // width.
        banner.resize(1280, banner.heightForWidth(1280));
    }
    // Sets the footprint first, because the step reads it through the probe.
    void stepAt(std::int64_t bytes) {
        fixed.footprint = bytes;
        monitor.step();
    }
};

// Runs each row of the table through a fresh fixture. The level comes from the footprint or a
// system event, the pause from setScanPaused(), and the two combine: a pause decides text, symbol
// and the resume button, while the level still decides the tone.
TEST(MemoryWarningBanner, TheFourStatesWithTheirTextIconToneAndButtons) {
    struct Case {
        const char* name;
        std::int64_t footprint;
        bool systemEvent;
        bool paused;
        bool visible;
        const char* message;
        const char* symbol;
        bool red;
    };
    // Out of 16 GiB, 3 is about 19 percent, 9 is 56 and 12 is 75, giving normal, elevated and
    // critical. Amounts under 10 carry a decimal with the German comma ("3,0 GB"), while 12 has
    // none. The last row shows the overlap: pause wording and pause symbol, yet red.
    const Case cases[] = {
        {"normal, not paused", 3 * kBannerGiB, false, false, false, nullptr, "memorychip", false},
        {"normal, paused", 3 * kBannerGiB, false, true, true,
         "Scan automatisch pausiert \u2014 die App belegt 3,0 GB Arbeitsspeicher. Fortsetzen, wenn wieder Luft ist, "
         "oder App neu starten.",
         "pause.circle.fill", false},
        {"critical", 12 * kBannerGiB, false, false, true,
         "Die App belegt 12 GB von 16 GB Arbeitsspeicher. Bitte die App beenden und neu starten \u2014 laufende "
         "Bereinigungen vorher abschlie\u00dfen lassen.",
         "memorychip", true},
        {"system pressure", 3 * kBannerGiB, true, false, true,
         "Das System meldet Speicherdruck (App: 3,0 GB). Ein Neustart der App gibt Speicher frei.", "memorychip",
         false},
        {"elevated", 9 * kBannerGiB, false, false, true,
         "Die App belegt 9,0 GB von 16 GB Arbeitsspeicher \u2014 mehr als der Normalbetrieb braucht. Ein Neustart "
         "der App gibt den Speicher frei.",
         "memorychip", false},
        {"critical and paused", 12 * kBannerGiB, false, true, true,
         "Scan automatisch pausiert \u2014 die App belegt 12 GB Arbeitsspeicher. Fortsetzen, wenn wieder Luft ist, "
         "oder App neu starten.",
         "pause.circle.fill", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryBannerFixture fixture;
        // The expected red below is the light one, so the scheme must not depend on the machine
        // running the test.
        applyColorScheme(&fixture.banner, ColorScheme::light);
        fixture.fixed.footprint = c.footprint;
        if (c.systemEvent) {
            // Takes the place of step(), since this source never reports pressure by itself. The
            // expected text still names 3,0 GB, so the footprint has to be set beforehand here
            // too.
            fixture.monitor.handleSystemEvent();
        } else {
            fixture.monitor.step();
        }
        fixture.banner.setScanPaused(c.paused);
        const MemoryBannerContent& content = fixture.banner.content();
        EXPECT_EQ(content.visible, c.visible);
        // With a null ancestor this asks for the banner's own visibility. The test never calls
        // show(), so the banner must have shown or hidden itself.
        EXPECT_EQ(fixture.banner.isVisibleTo(nullptr), c.visible);
        // The hidden case has a null message, so it must not reach the text comparison.
        if (!c.visible) continue;
        EXPECT_EQ(content.message, c.message);
        EXPECT_EQ(content.symbol, c.symbol);
        const QColor tone = c.red ? QColor::fromRgbF(1.0f, 0.231f, 0.188f) : AppTheme::amber();
        EXPECT_EQ(fixture.banner.toneColor(), tone);
        EXPECT_EQ(fixture.banner.quitButton()->tint(), tone);
        EXPECT_EQ(fixture.banner.resumeButton()->isVisibleTo(&fixture.banner), c.paused);
        EXPECT_TRUE(fixture.banner.quitButton()->isVisibleTo(&fixture.banner));
        EXPECT_TRUE(fixture.banner.dismissButton()->isVisibleTo(&fixture.banner));
        EXPECT_EQ(fixture.banner.resumeButton()->text().toStdString(), "Scan fortsetzen");
        EXPECT_EQ(fixture.banner.resumeButton()->tint(), AppTheme::teal());
        EXPECT_EQ(fixture.banner.quitButton()->text().toStdString(), "App jetzt beenden");
        EXPECT_EQ(fixture.banner.dismissButton()->text().toStdString(), "Ausblenden");
        EXPECT_FALSE(fixture.banner.dismissButton()->isProminent());
    }
    // The loop runs in the light scheme, so the dark scheme's different red is checked straight
    // from the theme.
    EXPECT_EQ(AppTheme::red(ColorScheme::dark), QColor::fromRgbF(1.0f, 0.271f, 0.227f));
}

// Dismissing is recorded in the monitor, but a paused scan keeps the banner up; otherwise the user
// would lose the button that resumes it.
TEST(MemoryWarningBanner, HidingWhilePausedKeepsTheBannerAndItsResumeButton) {
    MemoryBannerFixture fixture;
    fixture.stepAt(12 * kBannerGiB);
    fixture.banner.setScanPaused(true);
    QSignalSpy resumes(&fixture.banner, &MemoryWarningBanner::resumeRequested);
    QSignalSpy quits(&fixture.banner, &MemoryWarningBanner::quitRequested);
    fixture.banner.show();
    QTest::mouseClick(fixture.banner.dismissButton(), Qt::LeftButton);
    // The monitor stores the footprint at the moment of dismissal, here the 12 GiB of the last
    // step.
    EXPECT_EQ(fixture.monitor.dismissedAtBytes(), 12 * kBannerGiB);
    EXPECT_TRUE(fixture.banner.isVisible());
    EXPECT_TRUE(fixture.banner.resumeButton()->isVisible());
    QTest::mouseClick(fixture.banner.resumeButton(), Qt::LeftButton);
    QTest::mouseClick(fixture.banner.quitButton(), Qt::LeftButton);
    EXPECT_EQ(resumes.size(), 1);
    EXPECT_EQ(quits.size(), 1);

    // Not paused, at elevated, hidden: gone until the footprint grows by half.
    fixture.banner.setScanPaused(false);
    // The order counts: the step brings the reading down to 9 GiB first, so the dismissal applies
    // to the elevated level and not to the critical one before it.
    fixture.stepAt(9 * kBannerGiB);
    fixture.monitor.dismissBanner();
    EXPECT_FALSE(fixture.banner.isVisible());
}

TEST(MemoryWarningBanner, TwoLinesAtMostThenElided) {
    MemoryBannerFixture fixture;
    fixture.stepAt(9 * kBannerGiB);
    // Rounded up to whole pixels, as the expected heights below are built from this integer.
    const int lineHeight = int(std::ceil(QFontMetricsF(fontFor(TypeScale::text.medium())).height()));
    // The lines depend on the current width, so every width is applied before messageLines() is
    // read.
    fixture.banner.resize(1400, fixture.banner.heightForWidth(1400));
    EXPECT_EQ(fixture.banner.messageLines().size(), 1);
    // One line is at least 22 high, plus 16 of padding. With a line height of 17 that makes 38,
    // and two lines below make 2 * 17 + 16 = 50.
    EXPECT_EQ(fixture.banner.heightForWidth(1400), std::max(lineHeight, 22) + 16);
    fixture.banner.resize(700, fixture.banner.heightForWidth(700));
    const QStringList two = fixture.banner.messageLines();
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(fixture.banner.heightForWidth(700), 2 * lineHeight + 16);
    fixture.banner.resize(560, fixture.banner.heightForWidth(560));
    const QStringList cut = fixture.banner.messageLines();
    ASSERT_EQ(cut.size(), 2);
    // U+2026 is the ellipsis: at 560 the text no longer fits two lines, so the second is cut and
    // no third is added.
    EXPECT_TRUE(cut.back().endsWith(QChar(0x2026)));
}

// --- The window over a fake scan ---

struct MemoryRootFixture {
    test::ScanRunFixture scans;
    FixedMemoryProbes fixed;
    std::unique_ptr<WorkspaceView> view;

    MemoryRootFixture() {
        // Animations are off so that the frame can be read right after a step, without waiting for
        // a banner to slide in.
        view = std::make_unique<WorkspaceView>(scans.services(), standardWorkspaceFeatures());
        view->setAnimationsEnabled(false);
        view->memoryMonitor().setProbes(fixed.probes());
        view->resize(1280, 800);
    }
    // A fake scan may still be held. It is released first, then the wait lets the session leave
    // its scanning state, and the view goes last because the wait still reads its view model.
    ~MemoryRootFixture() {
        scans.runner->releaseAll();
        test::waitUntil([this] { return !view->viewModel().scanSession().isScanning(); });
        view.reset();
    }
    WorkspaceViewModel& model() { return view->viewModel(); }
    void stepAt(std::int64_t bytes) {
        fixed.footprint = bytes;
        view->memoryMonitor().step();
    }
};

// The pause is tied to the crossing into critical, not to being there. The steps go 12, 13, 9, 12
// GiB: the first and last cross the line and pause, 13 stays above it and does not.
TEST(MemoryRoot, ARiseToCriticalPausesTheRunningScanEachTime) {
    MemoryRootFixture fixture;
    fixture.view->show();
    EXPECT_TRUE(fixture.view->memoryMonitor().isStarted()); // the start-up task's step 2
    fixture.model().startScan("/t/root");
    const auto token = fixture.model().scanCancellation();
    ASSERT_TRUE(token);
    fixture.stepAt(12 * kBannerGiB);
    EXPECT_TRUE(fixture.model().scanSession().isScanPaused());
    EXPECT_TRUE(token->isPaused());
    EXPECT_TRUE(fixture.view->memoryBanner()->isVisible());
    EXPECT_EQ(fixture.view->memoryBanner()->content().symbol, "pause.circle.fill");
    EXPECT_EQ(fixture.view->frame().memoryBanner.height(), fixture.view->memoryBanner()->heightForWidth(1280));
    // The banner pushes the header down instead of covering it.
    EXPECT_EQ(fixture.view->frame().header.top(), fixture.view->frame().memoryBanner.bottom());

    // Staying critical does not pause again: a resume holds.
    fixture.view->resumePausedScan();
    EXPECT_FALSE(token->isPaused());
    fixture.stepAt(13 * kBannerGiB);
    EXPECT_FALSE(fixture.model().scanSession().isScanPaused());
    // Down to elevated and up again: paused a second time.
    fixture.stepAt(9 * kBannerGiB);
    fixture.stepAt(12 * kBannerGiB);
    EXPECT_TRUE(fixture.model().scanSession().isScanPaused());
    EXPECT_TRUE(token->isPaused());

    // "Scan fortsetzen" resumes; the banner stays while the monitor still wants it.
    QTest::mouseClick(fixture.view->memoryBanner()->resumeButton(), Qt::LeftButton);
    EXPECT_FALSE(fixture.model().scanSession().isScanPaused());
    EXPECT_FALSE(token->isPaused());
    EXPECT_TRUE(fixture.view->memoryBanner()->isVisible());
    EXPECT_FALSE(fixture.view->memoryBanner()->resumeButton()->isVisible());
    // A thousand bytes is far below any warning level, so the banner goes and its strip in the
    // frame shrinks to zero height.
    fixture.stepAt(1000);
    EXPECT_FALSE(fixture.view->memoryBanner()->isVisible());
    EXPECT_EQ(fixture.view->frame().memoryBanner.height(), 0);
}

// The level is already critical when the scan starts, so the extra byte gives a new reading but no
// new rise, and the scan keeps running.
TEST(MemoryRoot, CriticalWithoutAScanChangesNothingAndALaterScanRunsOn) {
    MemoryRootFixture fixture;
    fixture.stepAt(12 * kBannerGiB);
    EXPECT_FALSE(fixture.model().scanSession().isScanPaused());
    fixture.model().startScan("/t/root");
    fixture.stepAt(12 * kBannerGiB + 1);
    EXPECT_FALSE(fixture.model().scanSession().isScanPaused());
    EXPECT_FALSE(fixture.model().scanCancellation()->isPaused());
}

TEST(MemoryRoot, ResumeActsOnlyOnAPausedScan) {
    MemoryRootFixture fixture;
    fixture.model().startScan("/t/root");
    const auto token = fixture.model().scanCancellation();
    // Not paused: the token is left alone (a pause set on it elsewhere stays).
    token->pause();
    fixture.view->resumePausedScan();
    EXPECT_TRUE(token->isPaused());
    EXPECT_FALSE(fixture.model().scanSession().isScanPaused());
    token->resume();

    // Paused without a token (the simulated refresh): the flag clears.
    MemoryRootFixture refresh;
    refresh.model().setSimulatedRefreshInterval(std::chrono::milliseconds(50));
    // The second fixture has started no scan, so this refresh is simulated and creates no token.
    // Resuming must cope with the null token and still clear the flag.
    refresh.model().repeatScan();
    refresh.model().pauseScan();
    ASSERT_TRUE(refresh.model().scanSession().isScanPaused());
    ASSERT_EQ(refresh.model().scanCancellation(), nullptr);
    refresh.view->resumePausedScan();
    EXPECT_FALSE(refresh.model().scanSession().isScanPaused());
}

TEST(MemoryRoot, QuitClosesTheWindow) {
    MemoryRootFixture fixture;
    fixture.view->show();
    // The banner has to be up before its quit button can take the click.
    fixture.stepAt(12 * kBannerGiB);
    ASSERT_TRUE(fixture.view->isVisible());
    QTest::mouseClick(fixture.view->memoryBanner()->quitButton(), Qt::LeftButton);
    EXPECT_FALSE(fixture.view->isVisible());
}

} // namespace
} // namespace quorvane::app
