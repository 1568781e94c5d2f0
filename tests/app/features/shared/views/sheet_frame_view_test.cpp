/*
 * Opens the app's modal sheets over small windows and checks how they are sized, placed, scrolled,
 * painted and closed. Each test makes a model from the preview snapshot, shows a window, and
 * builds a SheetRouter on both. A sheet is then opened by changing model or router state, never by
 * constructing a dialog directly, and is fetched through the router's current sheet. Geometry is
 * read only after the dialog is exposed and, in the loops over sheets, after pending events have
 * run. A sheet must also be closed and its deferred deletion delivered before the next one opens,
 * because those loops reuse one router.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QDialog>
#include <QImage>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "app/app/standard_sheets.h"
#include "app/design/color_scheme.h"
#include "app/features/shared/sheet_chrome.h"
#include "app/features/shared/sheet_frame.h"
#include "app/features/workspace/views/sheet_router.h"
#include "app/state/workspace_view_model.h"
#include "app_core_fixture.h"
#include "engine/model/scan_snapshot.h"

namespace quorvane::app {
namespace {

using test::WorkspaceFixture;

// Picks the first action of the wanted sort, in snapshot order, and returns a copy. An ordinary
// action counts only if it has targets, while an advisory one is accepted without them. If nothing
// matches, the result is empty and the caller presents no action, which the tests then notice as a
// missing dialog.
std::optional<NextBestAction> firstAction(const ScanSnapshot& snapshot, bool advisory) {
    for (const NextBestAction& action : snapshot.actions) {
        const bool isAdvisory = action.verificationKind == ActionVerificationKind::advisory;
        // With advisory false, an ordinary action without targets passes the first comparison but
        // fails the bracket, so the search goes on. With advisory true the bracket always holds.
        if (isAdvisory == advisory && (advisory || !action.targets.empty())) return action;
    }
    return std::nullopt;
}

// Both sides are the same preview snapshot and differ only in the right root's name. The single
// group, one 10,000,000-byte file on each side, gives the comparison sheet a row to lay out.
PathComparisonResult twoScopes() {
    PathComparisonResult result;
    result.left = ScanSnapshot::preview();
    result.right = ScanSnapshot::preview();
    result.right.rootName = "Kopie";
    CrossScopeDuplicateGroup group;
    group.id = "cross-1";
    group.logicalBytesPerFile = 10'000'000;
    group.leftPaths = {"/a/film.mov"};
    group.rightPaths = {"/b/film.mov"};
    result.exactGroups = {group};
    return result;
}

// One modified entry, 10 bytes against 12, is enough to fill a row. Keeping it to one also matters
// to the opacity test, which samples a point near the bottom of the list and expects bare ground
// there rather than a row.
FolderDiffResult twoFolders() {
    FolderDiffResult result;
    result.leftRoot = "/srv/Alt";
    result.rightRoot = "/srv/Neu";
    FolderDiffEntry entry;
    entry.relativePath = "a.txt";
    entry.status = FolderDiffEntry::Status::modified;
    entry.leftBytes = 10;
    entry.rightBytes = 12;
    result.entries = {entry};
    return result;
}

// Every part of `widget` that shows lies inside `frame` (in the dialog's own coordinates).
void expectChildrenInside(const QDialog& dialog) {
    // rect() starts at 0,0, the same origin that mapTo(&dialog, ...) yields below, so the two can
    // be compared without regard to where the dialog lies on the screen.
    const QRect frame = dialog.rect();
    for (const QWidget* child : dialog.findChildren<QWidget*>()) {
        // Hidden parts may keep stale geometry and are skipped. Children that are windows of their
        // own, such as popups, are placed on the screen and not inside the dialog, so the
        // containment rule does not apply to them.
        if (!child->isVisibleTo(&dialog) || child->isWindow()) continue;
        const QRect placed(child->mapTo(&dialog, QPoint(0, 0)), child->size());
        // Children of a scroll area's viewport may scroll out of sight; their viewport is checked instead.
        if (child->parentWidget() && child->parentWidget()->objectName() == QLatin1String("qt_scrollarea_viewport"))
            continue;
        EXPECT_TRUE(frame.contains(placed))
            << "outside: " << child->metaObject()->className() << " " << child->objectName().toStdString() << " at "
            << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();
    }
}

TEST(SheetsOnASmallWindow, EverySheetFitsTheWindowOrScreenWithoutSpillingOrScrollingSideways) {
    WorkspaceFixture fixture;
    const ScanSnapshot snapshot = ScanSnapshot::preview();
    auto model = fixture.make(snapshot);
    QWidget window;
    window.resize(1000, 650);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Declared after the model and the window it is built on, so it is destroyed before either of
    // them.
    SheetRouter router(*model, &window);
    registerStandardSheets(router);
    UpdateManifest::Release release;
    release.version = "2.0";
    release.highlights = std::vector<UpdateManifest::Highlight>{};
    // The lambda captures the release by value, so the source does not depend on the local
    // variable. Its highlights are set to an empty list, which is different from leaving them
    // unset.
    router.setWhatsNewReleaseSource([release] { return std::optional(release); });
    // Both results are stored before any case raises its presented flag, so the two sheets have
    // data at the moment they open.
    model->comparisonSession().setComparison(twoScopes());
    model->comparisonSession().setFolderDiff(twoFolders());

    std::set<std::string> selected;
    // The filter is the one firstAction uses for ordinary actions, but every match is collected
    // here, so that the batch plan has a selection to show.
    for (const NextBestAction& action : snapshot.actions) {
        if (action.verificationKind != ActionVerificationKind::advisory && !action.targets.empty())
            selected.insert(action.id);
    }
    model->actionSelection().setSelectedActionIDs(selected);

    // The openers capture the test's locals by reference, so the cases may not outlive the test
    // body.
    struct Case {
        const char* name;
        SheetContent kind;
        std::function<void()> open;
    };
    const std::vector<Case> cases = {
        {"quick cleanup", SheetContent::quickCleanup,
         [&] { model->actionSelection().setIsQuickCleanupPresented(true); }},
        {"single action plan", SheetContent::actionPlan,
         [&] { model->actionSelection().setPresentedAction(firstAction(snapshot, false)); }},
        {"advisory", SheetContent::advisoryDetail,
         [&] { model->actionSelection().setPresentedAction(firstAction(snapshot, true)); }},
        {"batch plan", SheetContent::batchPlan, [&] { model->actionSelection().setIsBatchPlanPresented(true); }},
        {"comparison", SheetContent::comparison, [&] { model->comparisonSession().setIsComparisonPresented(true); }},
        {"folder diff", SheetContent::folderDiff, [&] { model->comparisonSession().setIsFolderDiffPresented(true); }},
        {"AI advice", SheetContent::aiAdvice, [&] { model->advisor().setIsAIAdvicePresented(true); }},
        {"AI settings", SheetContent::aiSettings, [&] { model->advisor().setIsAISettingsPresented(true); }},
        {"what's new", SheetContent::whatsNew, [&] { router.setShowsWhatsNew(true); }},
    };
    // The available geometry leaves out areas reserved by the desktop, such as a task bar, so it
    // can be smaller than the full screen.
    const QRect screen = window.screen()->availableGeometry();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        // No events are processed between open() and this call, so the router has to create the
        // sheet while the state changes, not in a queued step.
        QDialog* dialog = router.currentSheet();
        ASSERT_TRUE(dialog);
        // Guards against checking the wrong sheet, for example one left over from the case before.
        ASSERT_EQ(router.currentKind(), c.kind);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        // Layout and resize handling can post further events, so a few rounds let the geometry
        // settle before it is read.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();

        // Every sheet stays within a window of the least size the window lays out for, and within
        // the screen; what its content needs beyond that scrolls inside it.
        const QRect frame = dialog->geometry();
        // Both are top-level widgets, so both geometries are in screen coordinates and need no
        // mapping.
        EXPECT_TRUE(window.geometry().contains(frame))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        EXPECT_LE(frame.width(), screen.width());
        EXPECT_LE(frame.height(), screen.height());
        // A scroll area owns its bars even while they are not needed. Finding one therefore proves
        // nothing, and the check has to ask whether it shows.
        for (const QScrollBar* bar : dialog->findChildren<QScrollBar*>()) {
            if (bar->orientation() == Qt::Horizontal) {
                EXPECT_FALSE(bar->isVisibleTo(dialog)) << "horizontal scroll bar";
            }
        }
        // A screen smaller than the content's least size squeezes it below what its parts need; only
        // at that size or more do they all fit.
        const QWidget* content = dialog->layout()->itemAt(0)->widget();
        // A scroll area's own minimum hint says little about what it holds. Where the sheet is
        // wrapped in one, the widget inside is asked instead, since its hint tells whether the
        // parts can fit at all.
        if (const auto* scroller = qobject_cast<const QScrollArea*>(content)) content = scroller->widget();
        // Both axes must suffice. Content that needs 690 points of height in a dialog lower than
        // that is squeezed or scrolled, and its parts may then rightly reach past the frame.
        if (dialog->width() >= content->minimumSizeHint().width() &&
            dialog->height() >= content->minimumSizeHint().height())
            expectChildrenInside(*dialog);

        QTest::keyClick(dialog, Qt::Key_Escape);
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        // processEvents() does not deliver deferred deletions when no event loop is running, so
        // they are sent explicitly, for all objects. After this the dialog pointer may dangle and
        // is not used again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(router.currentSheet()) << "Escape left it open";
    }
}

// Whether `widget` lies in a scrolling list of its own (or a scroll bar), not the sheet's scroller.
bool insideAListOtherThan(const QWidget* widget, const QScrollArea* scroller) {
    // The walk starts at the parent, so the widget itself is never tested, and the nearest
    // viewport on the way up decides. A button in a list nested in the sheet's scroller meets the
    // list's viewport first and yields true, while one directly in the scroller's content yields
    // false. With a null scroller every viewport counts as a list.
    for (const QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
        if (up->inherits("QScrollBar")) return true;
        if (up->objectName() == QLatin1String("qt_scrollarea_viewport")) return !scroller || up != scroller->viewport();
    }
    return false;
}

// At 1000 x 650 the cleanup sheets stay inside the window: the single action's plan, whose parts
// need 690 points, is as high as the window less its margins and scrolls inside; every button of
// each sheet can be scrolled into the sheet's frame.
TEST(SheetsOnASmallWindow, TheCleanupSheetsStayInsideTheWindowAndScrollToEveryButton) {
    WorkspaceFixture fixture;
    const ScanSnapshot snapshot = ScanSnapshot::preview();
    auto model = fixture.make(snapshot);
    QWidget window;
    window.resize(1000, 650);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    SheetRouter router(*model, &window);
    registerStandardSheets(router);
    std::set<std::string> selected;
    for (const NextBestAction& action : snapshot.actions) {
        if (action.verificationKind != ActionVerificationKind::advisory && !action.targets.empty())
            selected.insert(action.id);
    }
    model->actionSelection().setSelectedActionIDs(selected);
    struct Case {
        const char* name;
        std::function<void()> open;
        // True demands the full height and a visible vertical bar. False demands nothing either
        // way, so such a sheet may still scroll.
        bool scrolls;
    };
    const std::vector<Case> cases = {
        {"single action", [&] { model->actionSelection().setPresentedAction(firstAction(snapshot, false)); }, true},
        {"batch plan", [&] { model->actionSelection().setIsBatchPlanPresented(true); }, false},
        {"quick cleanup", [&] { model->actionSelection().setIsQuickCleanupPresented(true); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        QDialog* dialog = router.currentSheet();
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        const QRect frame = dialog->geometry();
        EXPECT_TRUE(window.geometry().contains(frame))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        // Null for a sheet without a scroller of this name. The button loop below copes with that,
        // and only the case marked as scrolling insists on having one.
        auto* scroller = dialog->findChild<QScrollArea*>(QStringLiteral("sheetScroller"));
        if (c.scrolls) {
            // 650 is the window height set above, and the margin is taken off twice, once at the
            // top and once at the bottom.
            EXPECT_EQ(dialog->height(), 650 - 2 * kSheetWindowMargin);
            ASSERT_TRUE(scroller);
            EXPECT_TRUE(scroller->verticalScrollBar()->isVisibleTo(dialog));
            EXPECT_FALSE(scroller->horizontalScrollBar()->isVisibleTo(dialog));
        }
        int buttons = 0;
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
            // Only the sheet's scroller is moved below. A button inside a list of its own could
            // stay out of sight however far that scroller goes, so it is left out.
            if (!button->isVisibleTo(dialog) || insideAListOtherThan(button, scroller)) continue;
            // Zero margins ask for just enough scrolling to bring the button in. Its position is
            // mapped only afterwards, because scrolling changes it.
            if (scroller) scroller->ensureWidgetVisible(button, 0, 0);
            QCoreApplication::processEvents();
            const QRect placed(button->mapTo(dialog, QPoint(0, 0)), button->size());
            EXPECT_TRUE(dialog->rect().contains(placed)) << button->text().toStdString();
            ++buttons;
        }
        // Without this the loop would pass for a sheet in which no button was examined.
        EXPECT_GT(buttons, 0);
        QTest::keyClick(dialog, Qt::Key_Escape);
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Fatal here, since a sheet that stays open could be taken for the next case's, and this
        // test does not compare the sheet kind.
        ASSERT_FALSE(router.currentSheet()) << "Escape left it open";
    }
}

// How far the centres of two rectangles lie apart, on the longer axis.
int centreOffset(const QRect& a, const QRect& b) {
    // Offsets of 3 and -5 give 5, so a limit on the result bounds both axes at once.
    const QPoint d = a.center() - b.center();
    return std::max(std::abs(d.x()), std::abs(d.y()));
}

// A sheet's content that has a designed and a least size, as the comparison and folder-diff sheets do.
class DesignedContent final : public QWidget {
public:
    // The steps of the resize test expect exactly 500 x 400 wherever the window has room, so the
    // two must change together.
    QSize sizeHint() const override { return {500, 400}; }
    // Has to stay below the smallest sheet the tests expect, or the dialog could not shrink to the
    // window less its margins.
    QSize minimumSizeHint() const override { return {200, 150}; }
};

// An open sheet follows its window: every resize sizes it again (its designed size where the window
// has room, else the window less the margins) and centres it over the window.
TEST(SheetsFollowTheWindow, AnOpenSheetIsResizedAndCentredOnEveryResizeOfItsWindow) {
    WorkspaceFixture fixture;
    auto model = fixture.make(ScanSnapshot::preview());
    QWidget window;
    window.setGeometry(40, 30, 400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    SheetRouter router(*model, &window);
    // Only this kind gets a factory, and its content has fixed hints, so the expected sizes do not
    // depend on a real sheet's layout.
    router.setFactory(SheetContent::comparison, [](const SheetRequest&) -> QWidget* { return new DesignedContent; });
    model->comparisonSession().setComparison(twoScopes());
    model->comparisonSession().setIsComparisonPresented(true);
    QDialog* dialog = router.currentSheet();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    struct Step {
        QRect window;
        QSize sheet;
    };
    const int m = 2 * kSheetWindowMargin;
    // The first step repeats the geometry the window already has and so checks the size at
    // opening. The rest grow, shrink and grow again while also moving the window, which shows that
    // a sheet once made small regains its designed size.
    for (const Step& step : {Step{{40, 30, 400, 300}, {400 - m, 300 - m}}, Step{{10, 10, 700, 560}, {500, 400}},
                             Step{{100, 50, 300, 250}, {300 - m, 250 - m}}, Step{{60, 40, 640, 480}, {500, 400}}}) {
        SCOPED_TRACE(std::to_string(step.window.width()) + "x" + std::to_string(step.window.height()));
        window.setGeometry(step.window);
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        // The same dialog pointer serves all steps, so the open sheet itself has to change size
        // and may not be replaced by a new one.
        EXPECT_EQ(dialog->size(), step.sheet);
        // Centres are whole numbers, so when window and sheet differ by an odd length one point of
        // rounding is unavoidable.
        EXPECT_LE(centreOffset(dialog->geometry(), window.geometry()), 1);
        EXPECT_TRUE(window.geometry().contains(dialog->geometry()));
    }
    dialog->reject();
}

// The router is made for the workspace before the workspace is put into its window, as the shell
// does: the sheet follows the window it ends up in, not the widget it was made for.
TEST(SheetsFollowTheWindow, TheSheetFollowsTheWindowItsRoutersWidgetWasPutIntoLater) {
    WorkspaceFixture fixture;
    auto model = fixture.make(ScanSnapshot::preview());
    QWidget window;
    // Created without a parent, so until the layout takes it in, its window() is the workspace
    // itself. Afterwards `window` owns and deletes it.
    auto* workspace = new QWidget;
    // Owned by its widget, as in the shell.
    auto* router = new SheetRouter(*model, workspace);
    router->setFactory(SheetContent::comparison, [](const SheetRequest&) -> QWidget* { return new DesignedContent; });
    auto* layout = new QVBoxLayout(&window);
    // Reparents the workspace into `window` after the router has been built, which is the order
    // under test.
    layout->addWidget(workspace);
    window.setGeometry(40, 30, 400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    model->comparisonSession().setComparison(twoScopes());
    model->comparisonSession().setIsComparisonPresented(true);
    QDialog* dialog = router->currentSheet();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    EXPECT_EQ(dialog->size(), QSize(400 - 2 * kSheetWindowMargin, 300 - 2 * kSheetWindowMargin));
    // Only the outer window is resized, so the sheet can follow only if the router tracks that
    // window.
    window.setGeometry(10, 10, 700, 560);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(dialog->size(), QSize(500, 400));
    EXPECT_LE(centreOffset(dialog->geometry(), window.geometry()), 1);
    dialog->reject();
}

// At the size the folder-diff and comparison sheets open at over a small window, their surface is
// opaque: every pixel of the dialog is drawn by the sheet, the list's empty area below its rows in
// the sheet's own ground.
TEST(SheetsFollowTheWindow, TheComparisonSheetsAreOpaqueOverASmallWindow) {
    WorkspaceFixture fixture;
    auto model = fixture.make(ScanSnapshot::preview());
    QWidget window;
    window.resize(1000, 650);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    SheetRouter router(*model, &window);
    registerStandardSheets(router);
    model->comparisonSession().setComparison(twoScopes());
    model->comparisonSession().setFolderDiff(twoFolders());
    // Each function takes the flag's value, so the same entry opens the sheet and later closes it
    // through the model instead of by Escape.
    const std::vector<std::pair<const char*, std::function<void(bool)>>> cases = {
        {"comparison", [&](bool on) { model->comparisonSession().setIsComparisonPresented(on); }},
        {"folder diff", [&](bool on) { model->comparisonSession().setIsFolderDiffPresented(on); }},
    };
    for (const auto& [name, present] : cases) {
        SCOPED_TRACE(name);
        present(true);
        QDialog* dialog = router.currentSheet();
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        // The grabbed image keeps its alpha channel, so a spot that nothing painted, or that was
        // painted translucently, shows up with an alpha below 255.
        const QImage image = dialog->grab().toImage();
        int seeThrough = 0;
        // Sampling every fifth pixel on both axes reads about one pixel in 25, which keeps the
        // check quick but can miss gaps narrower than that.
        for (int y = 0; y < image.height(); y += 5) {
            for (int x = 0; x < image.width(); x += 5) seeThrough += image.pixelColor(x, y).alpha() < 255;
        }
        EXPECT_EQ(seeThrough, 0);
        // A sheet without a list of this name gets the alpha check alone.
        if (const auto* list = dialog->findChild<QAbstractScrollArea*>(QStringLiteral("folderDiffList"))) {
            const QWidget* viewport = list->viewport();
            // Halfway across and 4 points above the viewport's lower edge, well clear of the
            // single row at the top.
            const QPoint below = viewport->mapTo(dialog, QPoint(viewport->width() / 2, viewport->height() - 4));
            // Widget positions are in logical points but the image is in device pixels. At a ratio
            // of 2 the point 100,50 is read from pixel 200,100.
            const qreal ratio = image.devicePixelRatio();
            const QColor shown = image.pixelColor(int(below.x() * ratio), int(below.y() * ratio));
            const QColor ground = sheetBackground(colorSchemeOf(dialog));
            // The three channel differences are summed, so being off by one in each still passes,
            // while a difference of 4 in a single channel fails.
            EXPECT_LE(std::abs(shown.red() - ground.red()) + std::abs(shown.green() - ground.green()) +
                          std::abs(shown.blue() - ground.blue()),
                      3)
                << shown.name().toStdString() << " over " << ground.name().toStdString();
        }
        present(false);
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
} // namespace quorvane::app
