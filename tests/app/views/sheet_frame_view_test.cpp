/*
 * Opens the standard sheets one after another over a 1000 by 650 window and checks that each one
 * stays within its limits. The model is first filled with a snapshot, a comparison, a folder diff
 * and a selection so that the sheets have content to lay out. Each round then sets one flag or
 * value, takes the dialog the router opened, measures it and closes it with Escape. The closing is
 * part of the order: the router shows one sheet at a time, so one left open would hold up the
 * next.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDialog>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QWidget>

#include "app/app/standard_sheets.h"
#include "app/core/app_core_fixture.h"
#include "app/features/workspace/views/sheet_router.h"
#include "app/state/workspace_view_model.h"
#include "engine/model/scan_snapshot.h"

namespace quorvane::app {
namespace {

using test::WorkspaceFixture;

// Gives the first action of the wanted sort, or none if the snapshot has none. An advisory action
// qualifies without targets; any other needs at least one.
std::optional<NextBestAction> firstAction(const ScanSnapshot& snapshot, bool advisory) {
    for (const NextBestAction& action : snapshot.actions) {
        const bool isAdvisory = action.verificationKind == ActionVerificationKind::advisory;
        if (isAdvisory == advisory && (advisory || !action.targets.empty())) return action;
    }
    return std::nullopt;
}

// Both sides are the same preview, told apart by the right one's root name, with one duplicate
// group that has a single file on each side.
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

// One changed file, 10 bytes on the left and 12 on the right.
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
    // This rectangle starts at (0, 0), and the children below are mapped to the dialog, so both
    // are in the same coordinates.
    const QRect frame = dialog.rect();
    for (const QWidget* child : dialog.findChildren<QWidget*>()) {
        // Hidden parts take no room that counts. Children that are windows of their own, such as
        // popups, are not laid out inside the dialog.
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
    SheetRouter router(*model, &window);
    registerStandardSheets(router);
    // Without a release the router would open an empty sheet in place of this kind, and the check
    // of the kind below would fail. The comparison needs its data for the same reason.
    UpdateManifest::Release release;
    release.version = "2.0";
    release.highlights = std::vector<UpdateManifest::Highlight>{};
    // The release is copied into the function, which therefore does not depend on the local
    // variable.
    router.setWhatsNewReleaseSource([release] { return std::optional(release); });
    model->comparisonSession().setComparison(twoScopes());
    model->comparisonSession().setFolderDiff(twoFolders());

    // The batch plan works on the selection, so the actions that are not advisory and have targets
    // are selected beforehand.
    std::set<std::string> selected;
    for (const NextBestAction& action : snapshot.actions) {
        if (action.verificationKind != ActionVerificationKind::advisory && !action.targets.empty())
            selected.insert(action.id);
    }
    model->actionSelection().setSelectedActionIDs(selected);

    struct Case {
        const char* name;
        SheetKind kind;
        std::function<void()> open;
    };
    // The functions hold the model, snapshot and router by reference, which is enough because they
    // run within this test.
    const std::vector<Case> cases = {
        {"quick cleanup", SheetKind::quickCleanup, [&] { model->actionSelection().setIsQuickCleanupPresented(true); }},
        {"single action plan", SheetKind::actionPlan,
         [&] { model->actionSelection().setPresentedAction(firstAction(snapshot, false)); }},
        {"advisory", SheetKind::advisoryDetail,
         [&] { model->actionSelection().setPresentedAction(firstAction(snapshot, true)); }},
        {"batch plan", SheetKind::batchPlan, [&] { model->actionSelection().setIsBatchPlanPresented(true); }},
        {"comparison", SheetKind::comparison, [&] { model->comparisonSession().setIsComparisonPresented(true); }},
        {"folder diff", SheetKind::folderDiff, [&] { model->comparisonSession().setIsFolderDiffPresented(true); }},
        {"AI advice", SheetKind::aiAdvice, [&] { model->advisor().setIsAIAdvicePresented(true); }},
        {"AI settings", SheetKind::aiSettings, [&] { model->advisor().setIsAISettingsPresented(true); }},
        {"what's new", SheetKind::whatsNew, [&] { router.setShowsWhatsNew(true); }},
    };
    // The available geometry leaves out what panels and task bars take up.
    const QRect screen = window.screen()->availableGeometry();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        QDialog* dialog = router.currentSheet();
        ASSERT_TRUE(dialog);
        ASSERT_EQ(router.currentKind(), c.kind);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        // Showing the dialog posts layout requests, and handling those can post more, so a single
        // round might measure an unfinished layout.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();

        // Every sheet can be as narrow as a window of the least width the window lays out for; no
        // wider than the screen unless the content's own minimum demands it; not taller than the
        // window unless its minimum demands it.
        const QRect frame = dialog->geometry();
        const int least = dialog->minimumSizeHint().width();
        EXPECT_LE(frame.width(), window.width());
        // Dialog and window are both top-level, so both geometries are in screen coordinates and
        // can be compared directly.
        EXPECT_GE(frame.left(), window.geometry().left());
        EXPECT_LE(frame.right(), window.geometry().right());
        // With a screen 800 wide and a least width of 900, a sheet may be up to 900 wide; with a
        // least width of 600 the limit stays 800.
        EXPECT_LE(frame.width(), std::max(screen.width(), least));
        EXPECT_LE(frame.height(), std::max(window.height(), dialog->minimumSizeHint().height()));
        EXPECT_LE(frame.height(), std::max(screen.height(), dialog->minimumSizeHint().height()));
        for (const QScrollBar* bar : dialog->findChildren<QScrollBar*>()) {
            // Vertical scrolling is allowed, as a sheet may hold more than fits the window's
            // height.
            if (bar->orientation() == Qt::Horizontal) {
                EXPECT_FALSE(bar->isVisibleTo(dialog)) << "horizontal scroll bar";
            }
        }
        // A screen smaller than the content's least size squeezes it below what its parts need; only
        // at that size or more do they all fit.
        const QWidget* content = dialog->layout()->itemAt(0)->widget();
        if (dialog->width() >= content->minimumSizeHint().width()) expectChildrenInside(*dialog);

        QTest::keyClick(dialog, Qt::Key_Escape);
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        // processEvents() called outside an event loop does not deliver deletions queued with
        // deleteLater(), so they are sent by hand before the next sheet opens.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(router.currentSheet()) << "Escape left it open";
    }
}

} // namespace
} // namespace quorvane::app
