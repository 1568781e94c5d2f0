/*
 * Tests the assembled workspace window from outside: where it places its parts, what it paints,
 * and how clicks, keys and model changes reach it. A test builds a fixture over fake services,
 * changes state through the view model, and then reads back widget geometry, visibility or grabbed
 * pixels. Layout changes that travel through posted events need the event loop to run first, so
 * such tests process events or wait on a condition. Animations are off unless a test steps them
 * itself, which makes the expected rectangles exact.
 */
#include <gtest/gtest.h>

#include "pixel_probe.h"
#include "recording_desktop.h"
#include "support/temp_tree.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QRadialGradient>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "app/app/appearance_controller.h"
#include "app/app/quorvane_shell.h"
#include "app/app/standard_features.h"
#include "app/core/animation_clock.h"
#include "app/design/app_theme.h"
#include "app/features/shared/views/node_context_menu.h"
#include "app/features/shared/views/quick_look_dialog.h"
#include "app/features/shared/views/sheet_chrome_views.h"
#include "app/features/shared/views/storage_treemap.h"
#include "app/features/treemap/views/nested_treemap_renderer.h"
#include "app/features/workspace/action_list_model.h"
#include "app/features/workspace/views/action_list_view.h"
#include "app/features/workspace/views/header_bar.h"
#include "app/features/workspace/views/header_status_capsule.h"
#include "app/features/workspace/views/kpi_rail.h"
#include "app/features/workspace/views/next_best_actions_panel.h"
#include "app/features/workspace/views/scope_banner.h"
#include "app/features/workspace/views/treemap_panel.h"
#include "app/features/workspace/views/window_decor_views.h"
#include "app/features/workspace/views/workspace_view.h"
#include "app/features/workspace/window_decor.h"
#include "app/services/keychain_credential_store.h"
#include "app/state/workspace_view_model.h"
#include "app_core_fixture.h"
#include "engine/net/http_client.h"
#include "engine/scan/compact_children.h"

namespace quorvane::app {
namespace {

using test::near;
using test::over;

using test::waitUntil;

// The view is declared after the services, so it is destroyed first and never outlives what it was
// built over.
struct ViewFixture {
    test::WorkspaceFixture services;
    std::unique_ptr<WorkspaceView> view;

    // Without arguments the window starts as if launched by the bare program name. The constructor
    // does not show the window, so a test can still change settings or model state before start-up
    // work runs on the first show.
    explicit ViewFixture(QSize size = {1440, 940}, std::optional<std::vector<std::string>> arguments = {}) {
        auto record = services.services();
        record.launch =
            launchModeFrom(arguments ? *arguments : std::vector<std::string>{"quorvane"}, currentWorkingDirectory());
        view = std::make_unique<WorkspaceView>(record, standardWorkspaceFeatures());
        view->setAnimationsEnabled(false);
        view->resize(size);
    }
    WorkspaceViewModel& model() { return view->viewModel(); }
};

// The numbers follow from an 18 px margin and 14 px gaps. At 1440 wide the rail takes 272 px and
// ends at 1422, so it starts at 1150; the panel ends 14 px before it, at 1136, and is 1118 wide.
// Without the rail it takes the full 1440 - 36 = 1404. Vertically the toolbar ends at 176, the
// panel runs from 190 to 670, and the actions card from 684 to 922, which is 940 - 18.
TEST(WorkspaceView, PlacesTheFrameAndWidensThePanelWithoutTheRail) {
    ViewFixture f;
    WorkspaceView& view = *f.view;
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(view.headerBar()->geometry(), QRect(0, 0, 1440, 72));
    EXPECT_EQ(view.toolbarSlot()->geometry(), QRect(18, 91, 1404, 85));
    EXPECT_EQ(view.panelSlot()->geometry(), QRect(18, 190, 1118, 480));
    EXPECT_EQ(view.kpiRail()->geometry().x(), 1150);
    EXPECT_EQ(view.kpiRail()->geometry().width(), 272);
    EXPECT_EQ(view.actionsPanel()->geometry(), QRect(18, 684, 1404, 238));
    EXPECT_FALSE(view.scanErrorBanner()->isVisibleTo(&view));
    EXPECT_FALSE(view.scopeNoticeBanner()->isVisibleTo(&view));

    f.model().viewState().setShowsKPIs(false);
    EXPECT_EQ(view.panelSlot()->geometry(), QRect(18, 190, 1404, 480));
    EXPECT_FALSE(view.kpiRail()->isVisibleTo(&view));
    f.model().viewState().setShowsKPIs(true);
    EXPECT_EQ(view.panelSlot()->geometry(), QRect(18, 190, 1118, 480));
    EXPECT_TRUE(view.kpiRail()->isVisibleTo(&view));

    // A smaller window takes its height from the panel alone: the actions card keeps its 238 px
    // and the panel shrinks from 480 to 260, since 190 + 260 + 14 = 464 and 464 + 238 = 702 = 720
    // - 18.
    view.resize(1100, 720);
    EXPECT_EQ(view.panelSlot()->geometry(), QRect(18, 190, 778, 260));
    EXPECT_EQ(view.kpiRail()->geometry().x(), 810);
    EXPECT_EQ(view.actionsPanel()->geometry(), QRect(18, 464, 1064, 238));
}

// Whether a widget lies in a scroll area's content, where it may reach past the area's edge.
bool insideScrolledContent(const QWidget* widget, const QWidget* top) {
    // The walk starts at the parent, so a scroll area itself does not count as scrolled content
    // and is still checked against the window's edge. It stops at top, so scroll areas outside the
    // tested window play no part.
    for (const QWidget* w = widget->parentWidget(); w && w != top; w = w->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea*>(w)) return true;
    }
    return false;
}

TEST(WorkspaceView, ReflowsFromTheNarrowestWindowWithoutCuttingOrScrollingSideways) {
    for (const QSize size : {QSize(1000, 650), QSize(1440, 900)}) {
        SCOPED_TRACE(size.width());
        ViewFixture f(size);
        WorkspaceView& view = *f.view;
        f.model().scanSession().setSnapshot(ScanSnapshot::preview());
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        // The snapshot's tiles and texts change size hints, and the layout requests they post must
        // be handled before positions are read.
        QCoreApplication::processEvents();
        // With no tiles the rail checks further down would pass without testing anything.
        ASSERT_FALSE(f.model().scanSession().snapshot().kpis.empty());

        for (const QWidget* child : view.findChildren<QWidget*>()) {
            if (!child->isVisibleTo(&view) || insideScrolledContent(child, &view)) continue;
            // A child's geometry is relative to its parent, so it is mapped to the window before
            // being compared with the window's rectangle.
            const QRect inView(child->mapTo(&view, QPoint(0, 0)), child->size());
            EXPECT_TRUE(view.rect().contains(inView))
                << child->objectName().toStdString() << " at " << inView.x() << "," << inView.y() << " "
                << inView.width() << "×" << inView.height();
        }
        for (const QScrollBar* bar : view.findChildren<QScrollBar*>()) {
            if (bar->orientation() == Qt::Horizontal) {
                EXPECT_FALSE(bar->isVisibleTo(&view));
            }
        }

        // Every header control is in the bar or in its "…" menu, and the bar's controls do not overlap.
        HeaderBar& header = *view.headerBar();
        // The menu is filled by hand so that its actions match the current width without the menu
        // being opened.
        header.fillOverflowMenu();
        const int folded = int(header.overflowMenu()->actions().size());
        int shown = 0;
        std::vector<QRect> controls;
        for (const char* name : {"chooseButton", "compareButton", "diffButton", "appearanceButton"}) {
            const auto* control = header.findChild<QWidget*>(QString::fromLatin1(name));
            ASSERT_NE(control, nullptr) << name;
            if (control->isVisibleTo(&header)) ++shown;
        }
        // A control is either shown or folded, so the two counts must add up to the four names. A
        // control lost from both, or present in both, changes the sum.
        EXPECT_EQ(shown + folded, 4);
        EXPECT_EQ(header.overflowButton()->isVisibleTo(&header), folded > 0);
        // Only direct children are compared: their geometries share the header's coordinates,
        // while a nested child would overlap its own parent by nature.
        for (const QWidget* child : header.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child->isVisibleTo(&header)) controls.push_back(child->geometry());
        }
        for (std::size_t i = 0; i < controls.size(); ++i) {
            for (std::size_t j = i + 1; j < controls.size(); ++j) EXPECT_FALSE(controls[i].intersects(controls[j]));
        }

        // The rail shows every tile whole; where it has no room they scroll, never cut.
        const KPIRail& rail = *view.kpiRail();
        EXPECT_LE(rail.geometry().bottom(), view.panelSlot()->geometry().bottom());
        EXPECT_EQ(rail.tiles().size(), f.model().scanSession().snapshot().kpis.size());
        // When the rail scrolls, tiles may lie past its edge and are reached by scrolling, so
        // wholeness is required only when it does not.
        if (!rail.railLayout().scrolls) {
            for (const KPIView* tile : rail.tiles()) {
                const QRect inRail(tile->mapTo(&rail, QPoint(0, 0)), tile->size());
                EXPECT_TRUE(rail.rect().contains(inRail));
            }
        }
    }
}

// The window's own reference size shows the rail whole.
TEST(WorkspaceView, TheRailIsWholeAtTheReferenceSize) {
    ViewFixture f(QSize(1280, 800));
    WorkspaceView& view = *f.view;
    f.model().scanSession().setSnapshot(ScanSnapshot::preview());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.kpiRail()->railLayout().scrolls);
    // The layout's height may be fractional and is rounded up, since rounding down would cut the
    // last tile: 300.2 would need 301 px.
    EXPECT_EQ(view.kpiRail()->geometry().height(), int(std::ceil(view.kpiRail()->railLayout().height)));
}

// Records every rectangle of the actions band with all actions selected, with none, and with all
// again, at a narrow window where a shifting text or button would have the least room. Any
// difference between the three records is a jump under the user's pointer.
TEST(WorkspaceView, TheBandStaysPutWhenTheSelectionChanges) {
    ViewFixture f(QSize(1000, 650));
    WorkspaceView& view = *f.view;
    f.model().scanSession().setSnapshot(ScanSnapshot::preview());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    CleanupActionsPanel& cleanup = *view.actionsPanel()->cleanupPanel();
    // The panel is refreshed explicitly and its posted layout work handled, so geometry is read
    // from the settled state and not from the one before the selection changed.
    const auto settle = [&] {
        cleanup.refresh();
        QCoreApplication::processEvents();
    };
    settle();
    // Without rows the comparison would cover only the fixed buttons.
    ASSERT_GT(cleanup.listModel()->rowCount(), 0);
    // The row rectangles come after the fixed ones, so comparing two vectors also catches a change
    // in the number of rows.
    const auto geometry = [&] {
        std::vector<QRect> rects{cleanup.list()->viewport()->geometry(), cleanup.allButton()->geometry(),
                                 cleanup.noneButton()->geometry(), cleanup.planButton()->geometry(),
                                 cleanup.duplicatesButton()->geometry()};
        for (int row = 0; row < cleanup.listModel()->rowCount(); ++row) {
            rects.push_back(cleanup.list()->checkboxRect(row));
            rects.push_back(cleanup.list()->detailsRect(row));
        }
        return rects;
    };
    f.model().actionSelection().selectAllActions();
    settle();
    const std::vector<QRect> all = geometry();
    f.model().actionSelection().setSelectedActionIDs({});
    settle();
    EXPECT_EQ(geometry(), all);
    // Going back to the full selection catches a layout that keeps a size it took on while nothing
    // was selected.
    f.model().actionSelection().selectAllActions();
    settle();
    EXPECT_EQ(geometry(), all);
}

TEST(WorkspaceView, TheRailGrowsWhenAScanBringsItsTiles) {
    ViewFixture f;
    WorkspaceView& view = *f.view;
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const int emptyHeight = view.kpiRail()->geometry().height();
    // A copy of the current snapshot with only its tiles replaced, so the tiles are the one thing
    // in it that can make the rail grow.
    ScanSnapshot snapshot = f.model().scanSession().snapshot();
    snapshot.kpis.clear();
    for (const char* id : {"a", "b", "c", "d"})
        snapshot.kpis.push_back(KPIValue{id, id, 1, "GB", {}, "internaldrive", {}});
    f.model().scanSession().setSnapshot(snapshot);
    // The rail's new size hint reaches the frame through the posted layout request.
    ASSERT_TRUE(waitUntil([&] { return view.kpiRail()->geometry().height() > emptyHeight; }));
    EXPECT_EQ(view.kpiRail()->geometry().height(), view.kpiRail()->sizeHint().height());
}

// Without a file manager, "Im Dateimanager anzeigen" is told in the window's notice, in German;
// a reveal that works leaves the window alone.
TEST(WorkspaceView, ARevealWithoutFileManagerIsToldInTheNotice) {
    quorvane::test::TempTree tree;
    const std::string file = tree.write("Musik/lied.mp3", "la");
    ViewFixture f;
    WorkspaceView& view = *f.view;
    ScanNode node;
    node.id = "lied";
    node.name = "lied.mp3";
    node.kind = NodeKind::file;
    node.pathHint = file;
    // The working reveal must come first. Both passes share one window, and a notice left by the
    // failing pass would still be showing when the other expects none.
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "no file manager" : "file manager");
        // A fresh recorder for each pass keeps its calls down to the one reveal under test. It is
        // declared before the menu, so the menu that uses it is destroyed first.
        test::RecordingDesktop desktop;
        desktop.revealFails = fails;
        std::unique_ptr<QMenu> menu(makeNodeContextMenu(node, desktop, nullptr, &view));
        ASSERT_TRUE(menu);
        QAction* reveal = nullptr;
        for (QAction* action : menu->actions()) {
            // The entry is found by its symbol property, so the lookup does not depend on the
            // wording of the menu.
            if (action->property("symbol").toString() == QStringLiteral("folder")) reveal = action;
        }
        ASSERT_TRUE(reveal);
        reveal->trigger();
        EXPECT_EQ(desktop.calls, std::vector<std::string>{"reveal " + file});
        ScopeBanner* notice = view.scopeNoticeBanner();
        EXPECT_EQ(notice->isVisibleTo(&view), fails);
        if (!fails) continue;
        EXPECT_EQ(f.model().scope().scopeNoticeMessage(), "Der Dateimanager konnte nicht geöffnet werden.");
        EXPECT_EQ(notice->shownMessage(), QStringLiteral("Der Dateimanager konnte nicht geöffnet werden."));
        EXPECT_EQ(notice->title(), QStringLiteral("Im Dateimanager anzeigen"));
    }
}

// Each visible banner pushes what lies below it down by its 48 px plus a 14 px gap, 62 in all. The
// panel therefore starts at 190 without banners, at 252 with one and at 314 with two. Its bottom
// stays at 670, so its height falls from 480 to 418 and 356.
TEST(WorkspaceView, BothBannersErrorAboveNoticeAndDismissingOneKeepsTheOther) {
    ViewFixture f;
    WorkspaceView& view = *f.view;
    f.model().scope().setScopeNoticeMessage("Der abgelegte Pfad ist nicht erreichbar.");
    f.model().scanSession().setScanErrorMessage("Der Ordner ist nicht lesbar.");
    ScopeBanner* error = view.scanErrorBanner();
    ScopeBanner* notice = view.scopeNoticeBanner();
    // The window is not shown yet, so isVisible() would be false for every child. isVisibleTo()
    // asks whether the banner would appear along with the window.
    ASSERT_TRUE(error->isVisibleTo(&view));
    ASSERT_TRUE(notice->isVisibleTo(&view));
    EXPECT_EQ(error->shownMessage(), QStringLiteral("Der Ordner ist nicht lesbar."));
    EXPECT_EQ(error->geometry(), QRect(18, 91, 1404, 48));
    EXPECT_EQ(notice->geometry(), QRect(18, 153, 1404, 48));
    EXPECT_EQ(view.panelSlot()->geometry(), QRect(18, 314, 1118, 356));

    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Dismissing a banner must clear the message in the model, not just hide the widget; the
    // notice then moves up into the free slot at 91.
    QTest::mouseClick(error->dismissButton(), Qt::LeftButton);
    EXPECT_FALSE(f.model().scanSession().scanErrorMessage());
    EXPECT_EQ(f.model().scope().scopeNoticeMessage(), "Der abgelegte Pfad ist nicht erreichbar.");
    EXPECT_FALSE(error->isVisible());
    EXPECT_EQ(notice->geometry(), QRect(18, 91, 1404, 48));
    EXPECT_EQ(view.panelSlot()->geometry(), QRect(18, 252, 1118, 418));

    // The error takes the upper slot again although the notice was there first: the order is fixed
    // by kind, not by time of arrival.
    f.model().scanSession().setScanErrorMessage("Noch einmal");
    QTest::mouseClick(notice->dismissButton(), Qt::LeftButton);
    EXPECT_FALSE(f.model().scope().scopeNoticeMessage());
    EXPECT_EQ(f.model().scanSession().scanErrorMessage(), "Noch einmal");
    EXPECT_EQ(error->geometry(), QRect(18, 91, 1404, 48));
}

// Here the error and the history warning fill the two slots. Dismissing the warning frees one slot
// of 62 px, so the panel goes from 314 back to 252 while the error stays.
TEST(WorkspaceView, TheHistoryWarningStandsBelowTheOtherBannersUntilDismissed) {
    ViewFixture f;
    WorkspaceView& view = *f.view;
    const std::string warning = WorkspaceViewModel::historyWarningText("Schreibgeschützter Ordner");
    EXPECT_EQ(warning, "Der Scan konnte nicht im Verlauf gespeichert werden: Schreibgeschützter Ordner");
    f.model().scanSession().setScanErrorMessage("Der Ordner ist nicht lesbar.");
    f.model().scanSession().setHistoryWarningMessage(warning);
    ScopeBanner* history = view.historyWarningBanner();
    ASSERT_TRUE(history->isVisibleTo(&view));
    EXPECT_EQ(history->shownMessage(), QString::fromStdString(warning));
    EXPECT_EQ(history->title(), QStringLiteral("Verlauf nicht gespeichert"));
    EXPECT_EQ(view.scanErrorBanner()->geometry(), QRect(18, 91, 1404, 48));
    EXPECT_EQ(history->geometry(), QRect(18, 153, 1404, 48));
    EXPECT_EQ(view.panelSlot()->geometry(), QRect(18, 314, 1118, 356));

    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QTest::mouseClick(history->dismissButton(), Qt::LeftButton);
    EXPECT_EQ(f.model().scanSession().historyWarningMessage(), std::nullopt);
    EXPECT_FALSE(history->isVisible());
    EXPECT_EQ(view.panelSlot()->geometry(), QRect(18, 252, 1118, 418));
}

// railProgress() runs from 1 with the rail in place to 0 with it out of the window. The test hides
// the rail, checks the frames on the way, and shows it again, ending at the same rectangles as
// without animation.
TEST(WorkspaceView, TheRailSlidesOnTheSpringWhenAnimated) {
    ViewFixture f;
    WorkspaceView& view = *f.view;
    view.setAnimationsEnabled(true);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The spring moves only when the test steps its clock, frame by frame, however loaded the machine.
    SteppedAnimationClock clock;

    f.model().viewState().setShowsKPIs(false);
    clock.step(0);
    // Not there at once: the rail is still (partly) in.
    EXPECT_GT(view.railProgress(), 0.5);
    int between = 0;
    int frames = 0;
    // At 16 ms a frame, 600 frames bound the wait to 9.6 s of stepped time, so a spring that never
    // settles fails the test instead of hanging it. The loop ends on exactly 0, so the spring has
    // to land on its end value and not merely come close.
    for (; frames < 600 && view.railProgress() != 0; ++frames) {
        clock.step(16);
        const double p = view.railProgress();
        if (p > 0.01 && p < 0.99) {
            ++between;
            const QRect rail = view.kpiRail()->geometry();
            // Between its place and the window's edge, and the panel between its two widths.
            EXPECT_GT(rail.x(), 1149);
            EXPECT_LT(rail.x(), 1441);
            EXPECT_GT(view.panelSlot()->width(), 1117);
            EXPECT_LT(view.panelSlot()->width(), 1405);
        }
    }
    EXPECT_EQ(view.railProgress(), 0);
    // Several frames between start and end, and the spring settles within its time.
    EXPECT_GT(between, 5);
    EXPECT_LT(frames, 600);
    EXPECT_FALSE(view.kpiRail()->isVisible());
    EXPECT_EQ(view.panelSlot()->geometry(), QRect(18, 190, 1404, 480));

    f.model().viewState().setShowsKPIs(true);
    clock.step(0);
    EXPECT_LT(view.railProgress(), 0.5);
    for (frames = 0; frames < 600 && view.railProgress() != 1; ++frames) clock.step(16);
    EXPECT_EQ(view.railProgress(), 1);
    EXPECT_TRUE(view.kpiRail()->isVisible());
    EXPECT_EQ(view.kpiRail()->geometry().x(), 1150);
    EXPECT_EQ(view.panelSlot()->geometry(), QRect(18, 190, 1118, 480));
}

// The icicle mode given at launch is applied on the first show. The model is then set to flat, so
// a second run of the start-up work would be seen as a return to icicle.
TEST(WorkspaceView, StartupRunsOnFirstShowOnly) {
    ViewFixture f({1440, 940}, std::vector<std::string>{"quorvane", "--view-mode", "icicle"});
    WorkspaceView& view = *f.view;
    EXPECT_FALSE(f.model().didHandleLaunchArguments());
    EXPECT_FALSE(view.startupTask().hasRun());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_TRUE(view.startupTask().hasRun());
    EXPECT_EQ(f.model().viewState().viewMode(), TreemapViewMode::icicle);
    f.model().viewState().setViewMode(TreemapViewMode::flat);
    view.hide();
    view.show();
    EXPECT_EQ(f.model().viewState().viewMode(), TreemapViewMode::flat);
}

// Builds the real services and checks the concrete type behind the interfaces, without starting a
// scan, sending a request or reading a key.
TEST(WorkspaceView, RealServicesScanNativelyAndKeepKeysInTheSystemStore) {
    const auto settings = std::make_shared<MemorySettingsStore>();
    // Declared before the services, so the parent widget is still alive when they are destroyed.
    QWidget parent;
    const WorkspaceServices services =
        realWorkspaceServices(settings, launchModeFrom({"quorvane", "--view-mode", "flat"}, "/"), &parent);
    EXPECT_EQ(services.launch.viewMode, TreemapViewMode::flat);
    EXPECT_EQ(services.settings, settings);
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
        // The mode is stored before the controller is created over the same settings and before
        // the window is added, so the first paint already has the wanted scheme.
        f.services.settings->setText(kAppearanceModeKey, dark ? "dark" : "light");
        AppearanceController appearance(f.services.settings);
        appearance.addWindow(f.view.get());
        // Without the muted palette's drifting lights, which have their own test.
        f.model().viewState().setPalette(AppTheme::TreemapPalette::klassisch);
        f.model().scanSession().setScanErrorMessage("Der Ordner ist nicht lesbar.");
        ASSERT_EQ(colorSchemeOf(f.view.get()), scheme);
        f.view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f.view.get()));

        const QImage frame = f.view->grab().toImage();
        ASSERT_EQ(frame.size(), QSize(1440, 940));
        const QColor background = WorkspaceView::backgroundColor(scheme);
        EXPECT_TRUE(near(background, dark ? QColor(13, 13, 13) : QColor(243, 245, 249)));
        // Each point lies where only the frame paints: in the left margin before 18, in the right
        // margin past 1422, between the header's rule and the banner at 91, and below the actions
        // card, which ends at 922.
        for (const QPoint at : {QPoint(8, 400), QPoint(1430, 120), QPoint(720, 80), QPoint(1431, 930)}) {
            EXPECT_TRUE(near(frame.pixelColor(at), background))
                << at.x() << "," << at.y() << " " << frame.pixelColor(at).name().toStdString();
        }
        const QColor rule = over(WorkspaceView::ruleColor(scheme), background);
        // If rule and background looked alike, the pixel checks below would pass even with no rule
        // painted. The banner's fill is guarded in the same way.
        EXPECT_FALSE(near(rule, background));
        // The rule is the single row right under the 72 px header, probed at both ends and in the
        // middle to show that it spans the whole width.
        for (const int x : {0, 720, 1439}) {
            EXPECT_TRUE(near(frame.pixelColor(x, 72), rule)) << frame.pixelColor(x, 72).name().toStdString();
        }

        // Inside the banner, below its stroke and away from its text and button.
        QColor amber = AppTheme::amber();
        amber.setAlphaF(dark ? 0.12f : 0.09f);
        const QColor fill = over(amber, background);
        EXPECT_FALSE(near(fill, background));
        for (const QPoint at : {QPoint(18 + 700, 91 + 4), QPoint(18 + 900, 91 + 44), QPoint(18 + 3, 91 + 24)}) {
            EXPECT_TRUE(near(frame.pixelColor(at), fill))
                << at.x() << "," << at.y() << " " << frame.pixelColor(at).name().toStdString();
        }
        // The stroke, on the banner's top edge, is stronger than the fill.
        QColor stroke = AppTheme::amber();
        stroke.setAlphaF(0.25f);
        // The stroke is translucent, so its pixel depends on whether the fill reaches beneath it;
        // either result is accepted.
        EXPECT_TRUE(near(frame.pixelColor(718, 91), over(stroke, fill)) ||
                    near(frame.pixelColor(718, 91), over(stroke, background)))
            << frame.pixelColor(718, 91).name().toStdString();
    }
}

// With the muted palette the backdrop shows in both schemes and the overlay only in the dark one;
// with another palette both are hidden. One pixel is probed with the lights on and again with them
// off.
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
        ASSERT_EQ(f.model().viewState().palette(), AppTheme::TreemapPalette::opsCockpit);
        EXPECT_TRUE(f.view->backdrop()->isVisible());
        EXPECT_EQ(f.view->glowOverlay()->isVisible(), dark);
        EXPECT_TRUE(f.view->backdrop()->testAttribute(Qt::WA_TransparentForMouseEvents));
        EXPECT_TRUE(f.view->glowOverlay()->testAttribute(Qt::WA_TransparentForMouseEvents));

        // Over the background between the panel and the actions card, near the first light.
        const QPoint at(int(0.28 * 1440), 677);
        const QColor background = WorkspaceView::backgroundColor(scheme);
        const QColor lit = f.view->grab().toImage().pixelColor(at);
        if (dark) {
            // The margin of 2 asks for a real brightening and not a rounding difference.
            EXPECT_GT(lit.lightness(), background.lightness() + 2) << lit.name().toStdString();
        } else {
            // White lights over a near-white background: lighter or equal, never darker.
            EXPECT_GE(lit.lightness(), background.lightness()) << lit.name().toStdString();
        }

        // A click where the lights lie reaches the widget beneath.
        EXPECT_NE(f.view->childAt(QPoint(720, 300)), f.view->glowOverlay());
        EXPECT_NE(f.view->childAt(QPoint(720, 300)), f.view->backdrop());

        f.model().viewState().setPalette(AppTheme::TreemapPalette::tiefsee);
        EXPECT_FALSE(f.view->backdrop()->isVisible());
        EXPECT_FALSE(f.view->glowOverlay()->isVisible());
        // The same pixel falls back to the plain background, so the brightening seen before came
        // from the lights.
        EXPECT_TRUE(near(f.view->grab().toImage().pixelColor(at), background));
    }
}

TEST(WorkspaceView, ALightsTickRepaintsOnlyWhenAPixelWouldChange) {
    ViewFixture f;
    double t = 8.0e8;
    // The clock reads t by reference, so changing t moves the lights' time without any waiting.
    f.view->setDecorClock([&t] { return Timestamp{978'307'200.0 + t}; });
    applyColorScheme(f.view.get(), ColorScheme::dark);
    // The image has the window's full size, so this render counts as the whole repaint that later
    // ticks are measured against.
    QImage image(1440, 940, QImage::Format_ARGB32_Premultiplied);
    f.view->render(&image);
    AmbientLightBackdrop* lights = f.view->backdrop();
    // After a whole repaint, a twelfth of a second later nothing would change; thirty seconds later it would.
    t += 1.0 / 12;
    EXPECT_FALSE(lights->tick());
    t += 30;
    EXPECT_TRUE(lights->tick());
    // A repaint of part of the window is no new reference: the rest still shows the old lights.
    lights->repaint(QRect(0, 0, 10, 10));
    EXPECT_TRUE(lights->tick());
}

// For white at opacity a over a ground d, screening gives 1 - (1 - a)(1 - d), which is a + (1 -
// a)d, the formula for laying it over. With alpha 90 of 255 on a red of 200, both give about 219.
// The equality holds for white only; a coloured light would need real screening.
TEST(WorkspaceView, ScreeningWhiteLightEqualsLayingItOver) {
    // The overlay lays its white lights over the content: for white that is what screening gives.
    for (const QColor ground : {QColor(5, 5, 5), QColor(200, 40, 90), QColor(250, 250, 250)}) {
        QImage screened(64, 64, QImage::Format_ARGB32_Premultiplied);
        screened.fill(ground);
        // The copy is taken before either painter runs, so both modes start from the same ground.
        QImage laid = screened;
        for (const auto mode : {QPainter::CompositionMode_Screen, QPainter::CompositionMode_SourceOver}) {
            QPainter painter(mode == QPainter::CompositionMode_Screen ? &screened : &laid);
            painter.setCompositionMode(mode);
            QRadialGradient gradient(QPointF(32, 32), 30);
            gradient.setColorAt(0, QColor(255, 255, 255, 90));
            gradient.setColorAt(1, QColor(255, 255, 255, 0));
            painter.fillRect(QRect(0, 0, 64, 64), gradient);
        }
        for (int y = 0; y < 64; y += 7) {
            for (int x = 0; x < 64; x += 7) {
                const QColor a = screened.pixelColor(x, y);
                const QColor b = laid.pixelColor(x, y);
                // The limit covers the three channels together, which leaves about one rounding
                // step for each.
                EXPECT_LE(std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()),
                          3);
            }
        }
    }
}

TEST(WorkspaceView, TheIconTileCarriesTheWhiteLogoGlyph) {
    ViewFixture f;
    f.view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.view.get()));
    const QImage frame = f.view->headerBar()->grab().toImage();
    // The 38 x 38 indigo tile: the bounding box of its colour in the header.
    const QColor indigo = AppTheme::indigo();
    QRect tile;
    for (int y = 0; y < frame.height(); ++y) {
        // Only the left quarter of the header is searched, so indigo used further right cannot
        // stretch the box.
        for (int x = 0; x < frame.width() / 4; ++x) {
            // Uniting with the initially null rectangle gives the pixel itself, so the first match
            // starts the box and later ones extend it.
            if (near(frame.pixelColor(x, y), indigo)) tile |= QRect(x, y, 1, 1);
        }
    }
    ASSERT_NEAR(tile.width(), 38, 1);
    ASSERT_NEAR(tile.height(), 38, 1);
    // The glyph is laid out in an 18 x 18 box centred on the tile, so its origin lies 9 px left of
    // and above the centre. Each part is then probed at its own middle, away from softened edges.
    const QPointF glyphOrigin = QRectF(tile).center() - QPointF(9, 9);
    for (const GlyphTile& glyph : treemapGlyphTiles(QSizeF(18, 18))) {
        const QPoint centre = (glyph.rect.center() + glyphOrigin).toPoint();
        EXPECT_TRUE(near(frame.pixelColor(centre), Qt::white)) << frame.pixelColor(centre).name().toStdString();
    }

    // The sweep crosses the status capsule only while a scan runs.
    auto* capsule = dynamic_cast<header_detail::StatusCapsule*>(
        f.view->headerBar()->findChild<QWidget*>(QStringLiteral("statusCapsule")));
    ASSERT_NE(capsule, nullptr);
    EXPECT_FALSE(capsule->isSweeping());
    f.model().scanSession().setIsScanning(true);
    // Events are handled after each change of the scan state, so the capsule has taken it up
    // before it is asked.
    QApplication::processEvents();
    EXPECT_TRUE(capsule->isSweeping());
    f.model().scanSession().setIsScanning(false);
    QApplication::processEvents();
    EXPECT_FALSE(capsule->isSweeping());
}

// The preview snapshot with its smallest top-level items folded into a roll-up node by the scanner's
// own compaction.
ScanSnapshot previewWithRollUp() {
    ScanSnapshot snapshot = ScanSnapshot::preview();
    snapshot.nodes = NativeFileScanner::compactChildren(snapshot.nodes, 8, NumberLocale::posix());
    return snapshot;
}

// Returns null when the panel has no treemap host or when the host currently draws with another
// renderer, so callers check the result before using it.
NestedTreemapRenderer* nestedTreemapOf(WorkspaceView& view) {
    StorageTreemap* host = view.treemapPanel()->host();
    return host ? dynamic_cast<NestedTreemapRenderer*>(host->renderer()) : nullptr;
}

// The centre of a node's tile in the workspace's coordinates; none when it is not drawn.
std::optional<QPoint> tileCentre(WorkspaceView& view, const std::string& id) {
    NestedTreemapRenderer* map = nestedTreemapOf(view);
    if (!map) return std::nullopt;
    for (const auto& tile : map->tiles()) {
        // Tile rectangles are relative to the canvas, which may sit inside the renderer's widget,
        // so the canvas origin is added before mapping to the window.
        if (tile.id == id) return map->mapTo(&view, (tile.rect.center() + map->canvasRect().topLeft()).toPoint());
    }
    return std::nullopt;
}

TEST(WorkspaceView, DoubleClickOnARollUpTileDoesNotZoom) {
    ViewFixture f;
    WorkspaceView& view = *f.view;
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    f.model().scanSession().setSnapshot(previewWithRollUp());
    QApplication::processEvents();
    // The begin and end come from separate calls, so the search relies on snapshot() handing out
    // the same node list each time.
    const auto rollUp =
        std::find_if(f.model().scanSession().snapshot().nodes.begin(), f.model().scanSession().snapshot().nodes.end(),
                     [](const ScanNode& node) { return isRollUpNode(node); });
    ASSERT_NE(rollUp, f.model().scanSession().snapshot().nodes.end());
    // The id is copied because the iterator is good only while the snapshot's node list stays
    // unchanged.
    const std::string rollUpID = rollUp->id;
    const auto rollUpAt = tileCentre(view, rollUpID);
    ASSERT_TRUE(rollUpAt.has_value());
    NestedTreemapRenderer* map = nestedTreemapOf(view);
    // Makes sure the point really hits the roll-up tile; otherwise a double click that does not
    // zoom would prove nothing.
    ASSERT_EQ(map->nodeIDAt(map->mapFrom(&view, *rollUpAt)), rollUpID);

    QTest::mouseDClick(map, Qt::LeftButton, {}, map->mapFrom(&view, *rollUpAt));
    QApplication::processEvents();
    EXPECT_EQ(f.model().viewState().zoomRootID(), std::nullopt);

    // A folder's tile still zooms: a point of it that no child covers (its title strip).
    std::optional<std::string> folder;
    QPoint folderAt;
    for (const auto& tile : map->tiles()) {
        // Four pixels in from the tile's corner, in the renderer's own coordinates. That is why
        // the click on the folder below needs no mapping, unlike the roll-up's point, which is in
        // window coordinates.
        const QPoint corner = (tile.rect.topLeft() + map->canvasRect().topLeft() + QPointF(4, 4)).toPoint();
        const auto node = std::find_if(f.model().scanSession().snapshot().nodes.begin(),
                                       f.model().scanSession().snapshot().nodes.end(),
                                       [&](const ScanNode& each) { return each.id == tile.id; });
        // The hit test must return the folder itself: where a child covers the corner, the double
        // click would go to the child.
        if (node->kind == NodeKind::directory && !isRollUpNode(*node) && map->nodeIDAt(corner) == node->id) {
            folder = node->id;
            folderAt = corner;
            break;
        }
    }
    ASSERT_TRUE(folder.has_value());
    QTest::mouseDClick(map, Qt::LeftButton, {}, folderAt);
    QApplication::processEvents();
    EXPECT_EQ(f.model().viewState().zoomRootID(), folder);
}

// The name is the part after the last slash and has to be taken before the path is moved away. A
// path without a slash is used whole, since npos + 1 wraps to 0. Anything but a file counts two
// files, which fits the one folder built here.
ScanNode localNode(std::string id, std::string parent, std::string path, NodeKind kind, std::int64_t bytes) {
    ScanNode node;
    node.id = std::move(id);
    node.parentID = std::move(parent);
    node.name = path.substr(path.rfind('/') + 1);
    node.pathHint = std::move(path);
    node.kind = kind;
    node.fileCount = kind == NodeKind::file ? 1 : 2;
    node.sizes.logicalBytes = bytes;
    node.sizes.allocatedBytes = bytes;
    return node;
}

// A window whose folder chooser only counts, over a scan of real items: a folder with two files
// and a file beside it.
struct FocusFixture {
    test::WorkspaceFixture services;
    // Shared with the window, so a test can count the panels it was asked to open.
    std::shared_ptr<test::FakeFolderChooser> chooser = std::make_shared<test::FakeFolderChooser>();
    std::unique_ptr<WorkspaceView> view;
    std::string report;

    FocusFixture() {
        auto record = services.services();
        record.folderChooser = chooser;
        record.launch = launchModeFrom({"quorvane"}, "/");
        view = std::make_unique<WorkspaceView>(record, standardWorkspaceFeatures());
        view->setAnimationsEnabled(false);
        view->resize(1440, 940);
        // The items exist on disk at the paths the nodes carry, so a preview has a real file to
        // open. The folder's 8000 bytes are the sum of its two files, 6000 and 2000.
        const std::string folder = services.tree.mkdir("scope/Berichte");
        report = services.tree.write("scope/Berichte/bericht.txt", "Quartalszahlen\n");
        const std::string other = services.tree.write("scope/Berichte/notiz.txt", "x");
        const std::string loose = services.tree.write("scope/liste.txt", "y");
        ScanSnapshot snapshot = ScanSnapshot::empty();
        snapshot.scanID = "scan-focus";
        snapshot.nodes = {localNode("folder", "root", folder, NodeKind::directory, 8000),
                          localNode("report", "folder", report, NodeKind::file, 6000),
                          localNode("other", "folder", other, NodeKind::file, 2000),
                          localNode("loose", "root", loose, NodeKind::file, 4000)};
        view->viewModel().scanSession().setSnapshot(snapshot);
        view->show();
    }
    WorkspaceViewModel& model() { return view->viewModel(); }
    // The preview state is looked up among the direct children of the nested treemap; null means
    // that this renderer is not in use or has no such child.
    QuickLookState* preview() {
        NestedTreemapRenderer* map = nestedTreemapOf(*view);
        return map ? map->findChild<QuickLookState*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    }
};

TEST(WorkspaceView, SpaceAfterClickingATilePreviewsItAndNotTheFolderChooser) {
    FocusFixture f;
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.view.get()));
    QApplication::setDoubleClickInterval(120);
    auto* choose = f.view->headerBar()->findChild<QAbstractButton*>(QStringLiteral("chooseButton"));
    ASSERT_NE(choose, nullptr);
    // With Tab focus only, a mouse click does not leave the focus on the button. If it did, the
    // Space pressed after choosing a tile could press the button again and open the chooser a
    // second time.
    EXPECT_EQ(choose->focusPolicy(), Qt::TabFocus);

    // The chooser's neighbour: press it (the chooser answers nothing), then click the report's tile.
    QTest::mouseClick(choose, Qt::LeftButton);
    ASSERT_EQ(f.chooser->panels.size(), 1u);
    EXPECT_NE(QApplication::focusWidget(), choose);
    NestedTreemapRenderer* map = nestedTreemapOf(*f.view);
    ASSERT_NE(map, nullptr);
    const auto at = tileCentre(*f.view, "report");
    ASSERT_TRUE(at.has_value());
    QTest::mouseClick(map, Qt::LeftButton, {}, map->mapFrom(f.view.get(), *at));
    // The selection may arrive after the click has returned, so it is waited for before the focus
    // is checked.
    ASSERT_TRUE(waitUntil([&] { return f.model().viewState().selectedNodeID() == "report"; }));
    EXPECT_EQ(QApplication::focusWidget(), f.view->treemapPanel()->host());
    // With no hovered tile, the preview that follows can only come from the selection.
    f.model().viewState().hoverModel().setHoveredNodeID(std::nullopt);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_NE(f.preview(), nullptr);
    EXPECT_EQ(f.preview()->path(), f.report);
    // Still one panel: the key went to the treemap and not to the button clicked before.
    EXPECT_EQ(f.chooser->panels.size(), 1u);
    f.preview()->close();

    // With the focus on a header button by Tab (its ring shows), Space presses that button and
    // previews nothing.
    choose->setFocus(Qt::TabFocusReason);
    QTest::keyClick(choose, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return f.chooser->panels.size() == 2u; }));
    // The preview closed above must stay closed, which shows that the key served the button alone.
    EXPECT_EQ(f.preview()->path(), std::nullopt);
    // The interval belongs to the whole application, so later tests in this process see 400 ms and
    // not the 120 set above.
    QApplication::setDoubleClickInterval(400);
}

TEST(WorkspaceView, SpaceInATextFieldTypesASpace) {
    FocusFixture f;
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.view.get()));
    // With a node selected, Space has something to preview. The empty preview path below therefore
    // shows that the text field kept the key, not that there was nothing to show.
    f.model().viewState().setSelectedNodeID("report");
    // The toolbar slot is the field's parent and deletes it with the window.
    auto* field = new QLineEdit(f.view->toolbarSlot());
    field->show();
    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    QTest::keyClicks(field, QStringLiteral("a b"));
    EXPECT_EQ(field->text(), QStringLiteral("a b"));
    ASSERT_NE(f.preview(), nullptr);
    EXPECT_EQ(f.preview()->path(), std::nullopt);

    // Away from the field the same key previews the selected node.
    f.view->treemapPanel()->host()->setFocus();
    QTest::keyClick(f.view->treemapPanel()->host(), Qt::Key_Space);
    EXPECT_EQ(f.preview()->path(), f.report);
    f.preview()->close();
}

} // namespace
} // namespace quorvane::app
