/*
 * Builds the whole workspace view over test services and checks it by geometry, by behaviour and
 * by the pixels it paints. The tests change the view model and read the result off the view: where
 * the panel, rail, banners and actions card lie, when the startup task runs, and which colours
 * appear at chosen points. Animations are off in the fixture so that positions can be read right
 * after a change; the test of the sliding rail turns them on again. One test leaves the view aside
 * and looks at how the real services are wired.
 */
#include <gtest/gtest.h>

#include "pixel_probe.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <QToolButton>

#include "app/app/appearance_controller.h"
#include "app/app/quorvane_shell.h"
#include "app/core/app_core_fixture.h"
#include "app/design/app_theme.h"
#include "app/features/workspace/views/header_bar.h"
#include "app/features/workspace/views/kpi_rail.h"
#include "app/features/workspace/views/scope_banner.h"
#include "app/features/workspace/views/workspace_view.h"
#include "app/features/workspace/workspace_view_model.h"
#include "app/services/keychain_credential_store.h"
#include "engine/net/http_client.h"

namespace quorvane::app {
namespace {

using test::near;
using test::over;

using test::waitUntil;

// The services are declared first and so outlive the view that works on them.
struct ViewFixture {
    test::WorkspaceFixture services;
    std::unique_ptr<WorkspaceView> view;

    // The launch mode is part of the record the view is built from, so it has to be set before the
    // view is made. Without arguments it is derived from the bare program name.
    explicit ViewFixture(QSize size = {1440, 940}, std::optional<std::vector<std::string>> arguments = {}) {
        auto record = services.services();
        record.launch =
            launchModeFrom(arguments ? *arguments : std::vector<std::string>{"quorvane"}, currentWorkingDirectory());
        view = std::make_unique<WorkspaceView>(record);
        view->setAnimationsEnabled(false);
        view->resize(size);
    }
    WorkspaceViewModel& model() { return view->viewModel(); }
};

// The numbers follow from a margin of 18 and gaps of 14. At 1440 wide, 1404 remain between the
// margins; the panel takes 1118, then come the gap and the rail's 272, which puts the rail at 18 +
// 1118 + 14 = 1150. Downwards the panel ends at 105 + 565 = 670, the actions card starts at 684
// and ends at 922, again 18 from the edge.
TEST(WorkspaceView, PlacesTheFrameAndWidensThePanelWithoutTheRail) {
    ViewFixture f;
    WorkspaceView& view = *f.view;
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(view.headerBar()->geometry(), QRect(0, 0, 1440, 72));
    EXPECT_EQ(view.toolbarSlot()->geometry().height(), 0);
    EXPECT_EQ(view.panelSlot()->geometry(), QRect(18, 105, 1118, 565));
    EXPECT_EQ(view.kpiRail()->geometry().x(), 1150);
    EXPECT_EQ(view.kpiRail()->geometry().width(), 272);
    EXPECT_EQ(view.actionsPanel()->geometry(), QRect(18, 684, 1404, 238));
    EXPECT_FALSE(view.scanErrorBanner()->isVisibleTo(&view));
    EXPECT_FALSE(view.scopeNoticeBanner()->isVisibleTo(&view));

    f.model().setShowsKPIs(false);
    // The panel gains the rail and the gap beside it: 1118 + 14 + 272 = 1404. Its height does not
    // change.
    EXPECT_EQ(view.panelSlot()->geometry(), QRect(18, 105, 1404, 565));
    EXPECT_FALSE(view.kpiRail()->isVisibleTo(&view));
    f.model().setShowsKPIs(true);
    EXPECT_EQ(view.panelSlot()->geometry(), QRect(18, 105, 1118, 565));
    EXPECT_TRUE(view.kpiRail()->isVisibleTo(&view));

    view.resize(1100, 720);
    // The smaller window shrinks the panel alone. Rail and card keep their 272 and 238, so the
    // panel gets 1064 - 272 - 14 = 778 across and 464 - 14 - 105 = 345 down.
    EXPECT_EQ(view.panelSlot()->geometry(), QRect(18, 105, 778, 345));
    EXPECT_EQ(view.kpiRail()->geometry().x(), 810);
    EXPECT_EQ(view.actionsPanel()->geometry(), QRect(18, 464, 1064, 238));
}

TEST(WorkspaceView, TheRailGrowsWhenAScanBringsItsTiles) {
    ViewFixture f;
    WorkspaceView& view = *f.view;
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Taken with the view already shown, so the growth measured below comes from the new tiles and
    // not from the first layout.
    const int emptyHeight = view.kpiRail()->geometry().height();
    // Works on a copy; the view learns of the tiles when the snapshot is set on the model.
    ScanSnapshot snapshot = f.model().snapshot();
    snapshot.kpis.clear();
    for (const char* id : {"a", "b", "c", "d"})
        snapshot.kpis.push_back(KPIValue{id, id, 1, "GB", {}, "internaldrive", {}});
    f.model().setSnapshot(snapshot);
    // The rail's new size hint reaches the frame through the posted layout request.
    ASSERT_TRUE(waitUntil([&] { return view.kpiRail()->geometry().height() > emptyHeight; }));
    EXPECT_EQ(view.kpiRail()->geometry().height(), view.kpiRail()->sizeHint().height());
}

TEST(WorkspaceView, BothBannersErrorAboveNoticeAndDismissingOneKeepsTheOther) {
    ViewFixture f;
    WorkspaceView& view = *f.view;
    // The notice is set first and still ends up below the error, so the order depends on the kind
    // of banner and not on when it came.
    f.model().setScopeNoticeMessage("Der abgelegte Pfad ist nicht erreichbar.");
    f.model().setScanErrorMessage("Der Ordner ist nicht lesbar.");
    ScopeBanner* error = view.scanErrorBanner();
    ScopeBanner* notice = view.scopeNoticeBanner();
    // The view is not shown yet, so isVisible() would be false for both; isVisibleTo() tells
    // whether they would show along with the view.
    ASSERT_TRUE(error->isVisibleTo(&view));
    ASSERT_TRUE(notice->isVisibleTo(&view));
    EXPECT_EQ(error->shownMessage(), QString("Der Ordner ist nicht lesbar."));
    // A banner is 48 high with a gap of 14 below, so each moves the panel down by 62: from 105 to
    // 229 with two, and to 167 with one. The panel's bottom edge stays at 670, hence the heights
    // 565, 441 and 503.
    EXPECT_EQ(error->geometry(), QRect(18, 91, 1404, 48));
    EXPECT_EQ(notice->geometry(), QRect(18, 153, 1404, 48));
    EXPECT_EQ(view.panelSlot()->geometry(), QRect(18, 229, 1118, 441));

    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QTest::mouseClick(error->dismissButton(), Qt::LeftButton);
    EXPECT_FALSE(f.model().scanErrorMessage());
    EXPECT_EQ(f.model().scopeNoticeMessage(), "Der abgelegte Pfad ist nicht erreichbar.");
    EXPECT_FALSE(error->isVisible());
    // The notice has moved up into the row the error left.
    EXPECT_EQ(notice->geometry(), QRect(18, 91, 1404, 48));
    EXPECT_EQ(view.panelSlot()->geometry(), QRect(18, 167, 1118, 503));

    // A new error goes back on top of the notice that is still there, so dismissing the notice
    // afterwards must leave the error in the first row.
    f.model().setScanErrorMessage("Noch einmal");
    QTest::mouseClick(notice->dismissButton(), Qt::LeftButton);
    EXPECT_FALSE(f.model().scopeNoticeMessage());
    EXPECT_EQ(f.model().scanErrorMessage(), "Noch einmal");
    EXPECT_EQ(error->geometry(), QRect(18, 91, 1404, 48));
}

TEST(WorkspaceView, TheRailSlidesOnTheSpringWhenAnimated) {
    ViewFixture f;
    WorkspaceView& view = *f.view;
    // The fixture switched them off, and with them off the rail would be at its end position at
    // once.
    view.setAnimationsEnabled(true);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    f.model().setShowsKPIs(false);
    // Not there at once: the rail is still (partly) in.
    EXPECT_GT(view.railProgress(), 0.5);
    // Proves that at least one step on the way was seen. Without it, a rail that jumped from 1 to
    // 0 would skip the checks in between and still pass.
    bool sawBetween = false;
    ASSERT_TRUE(waitUntil([&] {
        const double p = view.railProgress();
        // The progress runs from 1, fully in, to 0, fully out. The bounds inside are the rest
        // positions widened by one pixel: 1150 to 1440 for the rail's left edge, 1118 to 1404 for
        // the panel's width.
        if (p > 0.01 && p < 0.99) {
            sawBetween = true;
            const QRect rail = view.kpiRail()->geometry();
            // Between its place and the window's edge, and the panel between its two widths.
            EXPECT_GT(rail.x(), 1149);
            EXPECT_LT(rail.x(), 1441);
            EXPECT_GT(view.panelSlot()->width(), 1117);
            EXPECT_LT(view.panelSlot()->width(), 1405);
        }
        // Compared exactly, so the animation has to land on its end value and not just come near
        // it.
        return p == 0;
    }));
    EXPECT_TRUE(sawBetween);
    EXPECT_FALSE(view.kpiRail()->isVisible());
    EXPECT_EQ(view.panelSlot()->geometry(), QRect(18, 105, 1404, 565));

    // The way back has to end at the same geometry as before the slide.
    f.model().setShowsKPIs(true);
    ASSERT_TRUE(waitUntil([&] { return view.railProgress() == 1; }));
    EXPECT_TRUE(view.kpiRail()->isVisible());
    EXPECT_EQ(view.kpiRail()->geometry().x(), 1150);
    EXPECT_EQ(view.panelSlot()->geometry(), QRect(18, 105, 1118, 565));
}

TEST(WorkspaceView, StartupRunsOnFirstShowOnly) {
    ViewFixture f({1440, 940}, std::vector<std::string>{"quorvane", "--view-mode", "icicle"});
    WorkspaceView& view = *f.view;
    // Building the view must not handle the arguments yet; that waits for the first show.
    EXPECT_FALSE(f.model().didHandleLaunchArguments());
    EXPECT_FALSE(view.startupTask().hasRun());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_TRUE(view.startupTask().hasRun());
    EXPECT_EQ(f.model().viewMode(), TreemapViewMode::icicle);
    // Differs from the mode the arguments ask for. If the second show ran the startup again, the
    // mode would return to icicle.
    f.model().setViewMode(TreemapViewMode::flat);
    view.hide();
    view.show();
    EXPECT_EQ(f.model().viewMode(), TreemapViewMode::flat);
}

// Looks at the wiring only: which concrete types stand behind the interfaces and that the given
// settings and launch mode are passed on. The test itself starts no scan and sends no request.
TEST(WorkspaceView, RealServicesScanNativelyAndKeepKeysInTheSystemStore) {
    const auto settings = std::make_shared<MemorySettingsStore>();
    QWidget parent;
    const WorkspaceServices services =
        realWorkspaceServices(settings, launchModeFrom({"quorvane", "--view-mode", "flat"}, "/"), &parent);
    EXPECT_EQ(services.launch.viewMode, TreemapViewMode::flat);
    EXPECT_EQ(services.settings, settings);
    // Stops the test when one is missing, before the casts below look at the objects behind the
    // pointers.
    ASSERT_TRUE(services.scopeAccess && services.credentials && services.folderChooser && services.scanRunner);
    EXPECT_NE(dynamic_cast<NativeScanRunner*>(services.scanRunner.get()), nullptr);
    ASSERT_TRUE(services.comparisonRunner && services.http);
    EXPECT_NE(dynamic_cast<CurlHttpClient*>(services.http.get()), nullptr);
    EXPECT_NE(dynamic_cast<SystemCredentialStore*>(services.credentials.get()), nullptr);
    EXPECT_EQ(services.locations.scanDatabasePath, AppDataLocations::standard().scanDatabasePath);
}

// The frame at 1440 × 940 in both schemes, probing what the frame itself paints: the background,
// the rule under the header, and the banner's amber fill.
TEST(WorkspaceView, RendersBackgroundRuleAndBannerFillPerScheme) {
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const bool dark = scheme == ColorScheme::dark;
        SCOPED_TRACE(dark ? "dark" : "light");
        ViewFixture f;
        // The stored mode is set before the controller is made and the window joins it before
        // being shown, so the first frame is already painted in the wanted scheme.
        f.services.settings->setText(kAppearanceModeKey, dark ? "dark" : "light");
        AppearanceController appearance(f.services.settings);
        appearance.addWindow(f.view.get());
        // Without the muted palette's drifting lights, which have their own test.
        f.model().setPalette(AppTheme::TreemapPalette::klassisch);
        f.model().setScanErrorMessage("Der Ordner ist nicht lesbar.");
        ASSERT_EQ(colorSchemeOf(f.view.get()), scheme);
        f.view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f.view.get()));

        const QImage frame = f.view->grab().toImage();
        // Equal sizes mean one image pixel per widget unit, so the geometry's coordinates can be
        // used for probing as they are.
        ASSERT_EQ(frame.size(), QSize(1440, 940));
        const QColor background = WorkspaceView::backgroundColor(scheme);
        // Pins the colour to fixed values; the probes below then compare the frame with it.
        EXPECT_TRUE(near(background, dark ? QColor(13, 13, 13) : QColor(243, 245, 249)));
        // Points the frame leaves bare: the left margin, the right margin beyond 1422, the strip
        // between the header and the banner at 91, and the corner below the actions card, which
        // ends at 922.
        for (const QPoint at : {QPoint(8, 400), QPoint(1430, 120), QPoint(720, 80), QPoint(1431, 930)}) {
            EXPECT_TRUE(near(frame.pixelColor(at), background))
                << at.x() << "," << at.y() << " " << frame.pixelColor(at).name().toStdString();
        }
        const QColor rule = over(WorkspaceView::ruleColor(scheme), background);
        // Rule and background must differ by more than the tolerance, or the probes below would
        // pass without any rule drawn.
        EXPECT_FALSE(near(rule, background));
        // The first, middle and last column, since the rule has to run across the whole width.
        for (const int x : {0, 720, 1439}) {
            EXPECT_TRUE(near(frame.pixelColor(x, 72), rule)) << frame.pixelColor(x, 72).name().toStdString();
        }

        // Inside the banner, below its stroke and away from its text and button.
        QColor amber = AppTheme::amber();
        // The fill is translucent, so its expected colour has to be worked out over the scheme's
        // background.
        amber.setAlphaF(dark ? 0.12f : 0.09f);
        const QColor fill = over(amber, background);
        EXPECT_FALSE(near(fill, background));
        // The banner starts at (18, 91) and is 48 high. The points lie 4 below its top, 4 above
        // its bottom and 3 in from its left edge.
        for (const QPoint at : {QPoint(18 + 700, 91 + 4), QPoint(18 + 900, 91 + 44), QPoint(18 + 3, 91 + 24)}) {
            EXPECT_TRUE(near(frame.pixelColor(at), fill))
                << at.x() << "," << at.y() << " " << frame.pixelColor(at).name().toStdString();
        }
        // The stroke, on the banner's top edge, is stronger than the fill.
        QColor stroke = AppTheme::amber();
        stroke.setAlphaF(0.25f);
        // The top row may show the stroke blended over the fill or straight over the background;
        // either result counts.
        EXPECT_TRUE(near(frame.pixelColor(718, 91), over(stroke, fill)) ||
                    near(frame.pixelColor(718, 91), over(stroke, background)))
            << frame.pixelColor(718, 91).name().toStdString();
    }
}

TEST(WorkspaceView, LightsBehindAndScreenedOverWithTheMutedPaletteOnly) {
    for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
        const bool dark = scheme == ColorScheme::dark;
        SCOPED_TRACE(dark ? "dark" : "light");
        ViewFixture f;
        f.services.settings->setText(kAppearanceModeKey, dark ? "dark" : "light");
        AppearanceController appearance(f.services.settings);
        appearance.addWindow(f.view.get());
        // At decor time 0 the first light stands at (0.28 w, 0.30 h).
        f.view->setDecorClock([] { return Timestamp{978'307'200.0}; });
        f.view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f.view.get()));
        // The test does not set a palette, so this confirms that the muted one is the default the
        // checks below rely on.
        ASSERT_EQ(f.model().palette(), AppTheme::TreemapPalette::opsCockpit);
        EXPECT_TRUE(f.view->backdrop()->isVisible());
        // The backdrop belongs to both schemes, the overlay to the dark one alone.
        EXPECT_EQ(f.view->glowOverlay()->isVisible(), dark);
        EXPECT_TRUE(f.view->backdrop()->testAttribute(Qt::WA_TransparentForMouseEvents));
        EXPECT_TRUE(f.view->glowOverlay()->testAttribute(Qt::WA_TransparentForMouseEvents));

        // Over the background between the panel and the actions card, near the first light.
        const QPoint at(int(0.28 * 1440), 677);
        const QColor background = WorkspaceView::backgroundColor(scheme);
        const QColor lit = f.view->grab().toImage().pixelColor(at);
        if (dark) {
            // The margin of 2 keeps a mere rounding difference from counting as light.
            EXPECT_GT(lit.lightness(), background.lightness() + 2) << lit.name().toStdString();
        } else {
            // White lights over a near-white background: lighter or equal, never darker.
            EXPECT_GE(lit.lightness(), background.lightness()) << lit.name().toStdString();
        }

        // A click where the lights lie reaches the widget beneath.
        EXPECT_NE(f.view->childAt(QPoint(720, 300)), f.view->glowOverlay());
        EXPECT_NE(f.view->childAt(QPoint(720, 300)), f.view->backdrop());

        // Changing the palette on the open view has to hide both layers, and the same pixel must
        // fall back to the plain background.
        f.model().setPalette(AppTheme::TreemapPalette::tiefsee);
        EXPECT_FALSE(f.view->backdrop()->isVisible());
        EXPECT_FALSE(f.view->glowOverlay()->isVisible());
        EXPECT_TRUE(near(f.view->grab().toImage().pixelColor(at), background));
    }
}

} // namespace
} // namespace quorvane::app
