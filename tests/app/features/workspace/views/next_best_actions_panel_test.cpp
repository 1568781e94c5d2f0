/*
 * Tests the band of two cards under the workspace, cleanup actions on one side and advisories on
 * the other, from layout and selection to keyboard, accessibility and the sheets it opens. Most
 * tests use the band alone over a view model, so a click ends in a flag or selection that can be
 * read back. Others put it in a full window or shell, where the same flags open real sheets.
 * Changes reach the view model at once but the cards later, so a test lets events run before it
 * looks at a card. The last test covers the risk badge by itself.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include "app/app/quorvane_shell.h"
#include "app/app/standard_features.h"
#include "app/design/typography.h"
#include "app/features/shared/risk_badge.h"
#include "app/features/shared/views/sheet_chrome_views.h"
#include "app/features/sheets/views/advisory_detail_sheet.h"
#include "app/features/workspace/action_list_model.h"
#include "app/features/workspace/actions_panel_content.h"
#include "app/features/workspace/views/action_list_view.h"
#include "app/features/workspace/views/next_best_actions_panel.h"
#include "app/features/workspace/views/sheet_router.h"
#include "app/features/workspace/views/workspace_view.h"
#include "app/state/workspace_view_model.h"
#include "app_core_fixture.h"
#include "engine/text/qv_strings.h"
#include "support/file_checks.h"

namespace quorvane::app {
namespace {

using test::action;
using test::waitUntil;

// Handling one event can post another, such as a refresh followed by a layout, so one pass may not
// be enough. Three passes drain such chains; it does not wait for timers.
void settlePanel() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// The band over a view model holding the eight-action fixture, shown at the window's size.
struct BandFixture {
    // The band holds a reference to the model, and the model is made by the services, so the order
    // of these members keeps each alive until its user is gone.
    test::WorkspaceFixture services;
    std::unique_ptr<WorkspaceViewModel> model;
    std::unique_ptr<NextBestActionsPanel> band;

    explicit BandFixture(ScanSnapshot snapshot = test::actionFixture()) {
        model = services.make(std::move(snapshot));
        band = std::make_unique<NextBestActionsPanel>(*model);
        band->resize(1404, NextBestActionsPanel::kHeight);
        band->show();
        // The result is dropped on purpose: a platform that reports no exposure should not stop
        // tests that merely need the widgets.
        static_cast<void>(QTest::qWaitForWindowExposed(band.get()));
        settlePanel();
    }
    CleanupActionsPanel& cleanup() { return *band->cleanupPanel(); }
    AdvisoryInsightsPanel& advisory() { return *band->advisoryPanel(); }
    ActionListView& list() { return *cleanup().list(); }
    // Gives a row of the list model, where section headers count as rows too.
    int rowOf(const std::string& id) { return cleanup().listModel()->indexOf(id); }
    // Scrolls first, because the checkbox rectangle is in viewport coordinates and a row out of
    // sight could not take the click. The rectangle is asked for after the scroll for the same
    // reason.
    void clickCheckbox(const std::string& id) {
        list().scrollTo(list().model()->index(rowOf(id), 0));
        QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, list().checkboxRect(rowOf(id)).center());
        settlePanel();
    }
    // Takes the view as a parameter so that it serves both the cleanup list and the advisory list.
    void clickDetails(ActionListView& view, int row) {
        view.scrollTo(view.model()->index(row, 0));
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.detailsRect(row).center());
        settlePanel();
    }
};

// Follows the header buttons through three selections: everything at the start, nothing, and
// everything again. A button that would change nothing is disabled, and the plan button is hidden
// while nothing is selected.
TEST(NextBestActionsPanel, LaysOutTwoCardsAndTheCleanupCardsButtonsFollowTheSelection) {
    BandFixture f;
    // Of the 1404 pixels the advisory card takes 390 at the right and the gap 14, which leaves
    // 1000 for the cleanup card; the advisory card then starts at 1014.
    EXPECT_EQ(f.cleanup().geometry(), QRect(0, 0, 1404 - 14 - 390, 238));
    EXPECT_EQ(f.advisory().geometry(), QRect(1404 - 390, 0, 390, 238));
    EXPECT_TRUE(f.cleanup().allButton()->isVisible());
    EXPECT_FALSE(f.cleanup().allButton()->isEnabled());
    EXPECT_TRUE(f.cleanup().noneButton()->isEnabled());
    EXPECT_TRUE(f.cleanup().duplicatesButton()->isVisible());
    EXPECT_TRUE(f.cleanup().planButton()->isVisible());
    // Five selectable actions and two section headers. The other three of the eight actions are
    // advisories, one of them cold and hidden by default.
    EXPECT_EQ(f.cleanup().listModel()->rowCount(), 7);

    QTest::mouseClick(f.cleanup().noneButton(), Qt::LeftButton);
    // The selection is already empty here, before events run; the buttons below need the settling
    // to catch up.
    EXPECT_TRUE(f.model->actionSelection().selectedActionIDs().empty());
    settlePanel();
    EXPECT_TRUE(f.cleanup().allButton()->isEnabled());
    EXPECT_FALSE(f.cleanup().noneButton()->isEnabled());
    EXPECT_FALSE(f.cleanup().planButton()->isVisible());

    QTest::mouseClick(f.cleanup().allButton(), Qt::LeftButton);
    EXPECT_EQ(f.model->actionSelection().selectedActionIDs().size(), 5u);
    settlePanel();
    EXPECT_TRUE(f.cleanup().planButton()->isVisible());

    // The depth is read again when the header is rebuilt, not observed.
    f.services.settings->setText(std::string(kVerificationDepthKey), "none");
    settlePanel();
    EXPECT_FALSE(f.cleanup().content().displayOnly);
    // Any change of selection would do: it makes the card rebuild its header, and the rebuild
    // picks up the depth stored above. Before it, displayOnly is still false although the setting
    // has changed.
    f.model->actionSelection().setSelectedActionIDs({"kindless"});
    settlePanel();
    EXPECT_TRUE(f.cleanup().content().displayOnly);
    EXPECT_EQ(f.cleanup().content().subtitle, "Nur-Anzeige-Modus — Duplikatsuche in den Einstellungen aktivierbar");
}

// Tab focus must give the list a current row, pass over the header on top and draw a ring that can
// be seen. The last part is measured by comparing the viewport's pixels before and after.
TEST(NextBestActionsPanel, TabIntoTheListStandsOnTheFirstActingRowAndShowsIt) {
    BandFixture f;
    ActionListView& list = f.list();
    list.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(list.window()));
    // The activated window may hand its first stop the focus: start from nowhere.
    list.clearFocus();
    ASSERT_FALSE(list.hasFocus());
    // Taken while the list has no focus, so the focus is what differs between the two pictures.
    const QImage before = list.viewport()->grab().toImage();
    list.setFocus(Qt::TabFocusReason);
    settlePanel();
    ASSERT_TRUE(list.hasFocus());
    ASSERT_TRUE(list.currentIndex().isValid());
    const int row = list.currentIndex().row();
    EXPECT_NE(f.cleanup().listModel()->row(row).kind, ActionRowKind::sectionHeader);
    // With nothing but headers above it, the current row is the first one that can act.
    for (int earlier = 0; earlier < row; ++earlier)
        EXPECT_EQ(f.cleanup().listModel()->row(earlier).kind, ActionRowKind::sectionHeader);
    // The keyboard's place shows: the row is ringed, not just a faint tint.
    const QImage after = list.viewport()->grab().toImage();
    // The loop reads both pictures at the same coordinates, so their sizes must match.
    ASSERT_EQ(before.size(), after.size());
    // Counts pixels whose red or blue moves by more than 40 of 255, which a faint tint stays
    // under. The bound is one viewport width: the top and bottom edges of a ring come to nearly
    // twice that, while a small mark or a changed checkbox falls short.
    int changed = 0;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (qAbs(qRed(before.pixel(x, y)) - qRed(after.pixel(x, y))) > 40 ||
                qAbs(qBlue(before.pixel(x, y)) - qBlue(after.pixel(x, y))) > 40)
                ++changed;
    EXPECT_GT(changed, list.viewport()->width());
}

// Every element under `element` whose state says it has the focus.
void collectFocused(QAccessibleInterface* element, std::vector<QAccessibleInterface*>& out) {
    if (!element) return;
    if (element->state().focused) out.push_back(element);
    for (int i = 0; i < element->childCount(); ++i) collectFocused(element->child(i), out);
}

// Tab after Tab over the band, assistive technology finds the focus where the ring is drawn, and only
// there: the ringed row while a list has the focus (the list's focused child), the button itself
// while a button has it, and no row of a list the keyboard has left.
TEST(NextBestActionsPanel, TheAccessibleFocusFollowsTabWhereTheRingIs) {
    BandFixture f;
    f.band->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.band.get()));
    // The activated window may hand its first stop the focus: start from nowhere.
    if (QWidget* first = QApplication::focusWidget()) first->clearFocus();
    f.list().setFocus(Qt::TabFocusReason);
    settlePanel();

    std::set<QWidget*> visited;
    // Twelve presses are meant to be enough to go through both lists and some buttons. The band is
    // its own window here, so the focus wraps round inside it, and the assertion below stops the
    // test if it ever leaves.
    for (int step = 0; step < 12; ++step) {
        SCOPED_TRACE(step);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused);
        ASSERT_TRUE(f.band->isAncestorOf(focused)) << focused->metaObject()->className();
        visited.insert(focused);

        // The focused widget says it is focused, and besides it only the ringed row.
        std::vector<QAccessibleInterface*> reported;
        collectFocused(QAccessible::queryAccessibleInterface(f.band.get()), reported);
        std::vector<QAccessibleInterface*> besides;
        bool widgetReported = false;
        for (QAccessibleInterface* element : reported) {
            // A list row is an element of its own and does not return the list widget as its
            // object, so it lands in the second group.
            if (element->object() == focused)
                widgetReported = true;
            else
                besides.push_back(element);
        }
        EXPECT_TRUE(widgetReported);
        if (auto* list = qobject_cast<ActionListView*>(focused)) {
            // The ringed row is the one current row, the list's focused child and its one focused element.
            const QModelIndex current = list->currentIndex();
            ASSERT_TRUE(current.isValid());
            const QString name = current.data(Qt::AccessibleTextRole).toString();
            // Asserted, not merely expected, because front() on an empty vector would be
            // undefined.
            ASSERT_EQ(besides.size(), 1u);
            EXPECT_EQ(besides.front()->text(QAccessible::Name), name);
            // Reaches the row by a second way: the tree walk found it by its state, this asks the
            // list for its focused child, and both must name the current row.
            QAccessibleInterface* row = QAccessible::queryAccessibleInterface(list)->focusChild();
            ASSERT_TRUE(row);
            EXPECT_EQ(row->text(QAccessible::Name), name);
        } else {
            // The streamed text is evaluated on failure alone, so front() is not called on an
            // empty vector.
            EXPECT_TRUE(besides.empty()) << besides.front()->text(QAccessible::Name).toStdString();
        }
        // A list without the focus must give up its current row as well; a leftover one would
        // still be announced as the focused child.
        for (ActionListView* beside : {f.cleanup().list(), f.advisory().list()}) {
            if (beside == focused) continue;
            EXPECT_FALSE(beside->currentIndex().isValid());
            EXPECT_EQ(QAccessible::queryAccessibleInterface(beside)->focusChild(), nullptr);
        }
        // The key goes to the widget that has the focus now, and the settling lets the focus move
        // before the next round reads it.
        QTest::keyClick(focused, Qt::Key_Tab);
        settlePanel();
    }
    // The walk went over both lists and at least one button.
    EXPECT_TRUE(visited.contains(f.cleanup().list()));
    EXPECT_TRUE(visited.contains(f.advisory().list()));
    // Two lists and at least one button make three.
    EXPECT_GE(visited.size(), 3u);

    // Back in the list, the keyboard stands on the row it left, by Tab or by a click before.
    f.list().setFocus(Qt::TabFocusReason);
    settlePanel();
    const int row = f.rowOf("reclaimable");
    // Chosen by hand so that coming back to it cannot be confused with landing on the first acting
    // row.
    f.list().setCurrentIndex(f.list().model()->index(row, 0));
    f.cleanup().noneButton()->setFocus(Qt::TabFocusReason);
    settlePanel();
    ASSERT_TRUE(f.cleanup().noneButton()->hasFocus());
    // Leaving the list clears the current row, so the list has to remember the row elsewhere for
    // the return below.
    EXPECT_FALSE(f.list().currentIndex().isValid());
    // Coming back by Shift+Tab restores the remembered row just as Tab does.
    f.list().setFocus(Qt::BacktabFocusReason);
    settlePanel();
    ASSERT_TRUE(f.list().currentIndex().isValid());
    EXPECT_EQ(f.list().currentIndex().row(), row);
    f.cleanup().noneButton()->setFocus(Qt::TabFocusReason);
    settlePanel();
    ASSERT_TRUE(f.cleanup().noneButton()->hasFocus());
    const int clicked = f.rowOf("probable-file");
    f.list().scrollTo(f.list().model()->index(clicked, 0));
    // Press and release are sent apart so that the state between them can be checked: the press
    // must not give the list a current row, and with it a ring, while the keyboard is on the
    // button. The row clicked is still remembered, as the Tab afterwards shows.
    QTest::mousePress(f.list().viewport(), Qt::LeftButton, {},
                      f.list().visualRect(f.list().model()->index(clicked, 0)).center());
    EXPECT_FALSE(f.list().currentIndex().isValid());
    QTest::mouseRelease(f.list().viewport(), Qt::LeftButton, {},
                        f.list().visualRect(f.list().model()->index(clicked, 0)).center());
    f.list().setFocus(Qt::TabFocusReason);
    settlePanel();
    ASSERT_TRUE(f.list().currentIndex().isValid());
    EXPECT_EQ(f.list().currentIndex().row(), clicked);
}

// Covers the three parts of a row, checkbox, details and plain text, then the keys that stand for
// the first two. Each step reads the result from the view model, not from the drawing.
TEST(NextBestActionsPanel, RowsToggleAndOpenDetailsByMouseAndKeyboard) {
    BandFixture f;
    f.clickCheckbox("kindless");
    EXPECT_FALSE(f.model->actionSelection().selectedActionIDs().contains("kindless"));
    // The model's check state is what the row paints, so it has to follow the selection.
    EXPECT_EQ(
        f.cleanup().listModel()->data(f.cleanup().listModel()->index(f.rowOf("kindless")), Qt::CheckStateRole).toInt(),
        int(Qt::Unchecked));
    f.clickCheckbox("kindless");
    EXPECT_TRUE(f.model->actionSelection().selectedActionIDs().contains("kindless"));

    // A click on a row's text does nothing.
    f.list().scrollTo(f.list().model()->index(f.rowOf("probable-file"), 0));
    const QRect text = f.list().visualRect(f.list().model()->index(f.rowOf("probable-file"), 0));
    // The centre of the row lies between the checkbox and the details button. All five actions are
    // still selected and nothing is presented.
    QTest::mouseClick(f.list().viewport(), Qt::LeftButton, {}, text.center());
    settlePanel();
    EXPECT_EQ(f.model->actionSelection().selectedActionIDs().size(), 5u);
    EXPECT_FALSE(f.model->actionSelection().presentedAction().has_value());

    f.clickDetails(f.list(), f.rowOf("probable-file"));
    ASSERT_TRUE(f.model->actionSelection().presentedAction().has_value());
    EXPECT_EQ(f.model->actionSelection().presentedAction()->id, "probable-file");
    // Cleared so that the action found after Return can only come from that key press.
    f.model->actionSelection().setPresentedAction(std::nullopt);

    // Space and Return act on the current row, although the window would take Space for a preview.
    f.list().setFocus();
    // Set after the focus, since a list without the focus keeps no current row.
    f.list().setCurrentIndex(f.list().model()->index(f.rowOf("reclaimable"), 0));
    QTest::keyClick(&f.list(), Qt::Key_Space);
    settlePanel();
    EXPECT_FALSE(f.model->actionSelection().selectedActionIDs().contains("reclaimable"));
    // Return opens the details of a row that Space has just deselected, so the two keys do not
    // depend on each other.
    QTest::keyClick(&f.list(), Qt::Key_Return);
    ASSERT_TRUE(f.model->actionSelection().presentedAction().has_value());
    EXPECT_EQ(f.model->actionSelection().presentedAction()->id, "reclaimable");

    // No sheet router exists in this fixture, so the flags stay set and can be read without a
    // sheet opening.
    QTest::mouseClick(f.cleanup().duplicatesButton(), Qt::LeftButton);
    EXPECT_TRUE(f.model->actionSelection().isQuickCleanupPresented());
    QTest::mouseClick(f.cleanup().planButton(), Qt::LeftButton);
    EXPECT_TRUE(f.model->actionSelection().isBatchPlanPresented());
}

// The cold data setting is observed, unlike the verification depth: a change alone, with no new
// selection, adds the third row and removes it again.
TEST(NextBestActionsPanel, AdvisoryCardButtonsAndTheColdDataSetting) {
    BandFixture f;
    AdvisoryInsightsPanel& card = f.advisory();
    EXPECT_EQ(card.listModel()->rowCount(), 2);
    f.services.settings->setFlag(std::string(kIncludeColdDataKey), true);
    settlePanel();
    EXPECT_EQ(card.listModel()->rowCount(), 3);
    f.services.settings->setFlag(std::string(kIncludeColdDataKey), false);
    settlePanel();
    EXPECT_EQ(card.listModel()->rowCount(), 2);

    f.clickDetails(*card.list(), 0);
    ASSERT_TRUE(f.model->actionSelection().presentedAction().has_value());
    EXPECT_EQ(f.model->actionSelection().presentedAction()->id, "advisory-outlier-b");

    // The band itself opens no settings; it emits a signal that its owner acts on, which is what
    // the spy counts.
    QSignalSpy settings(f.band.get(), &NextBestActionsPanel::settingsRequested);
    QTest::mouseClick(card.settingsButton(), Qt::LeftButton);
    EXPECT_EQ(settings.count(), 1);
    EXPECT_EQ(card.settingsButton()->toolTip(), QStringLiteral("Hinweise konfigurieren"));
    EXPECT_EQ(card.settingsButton()->accessibleName(), QStringLiteral("Hinweise in den Einstellungen konfigurieren"));

    // While a request runs the button turns and takes no press.
    f.model->advisor().setIsRequestingAIAdvice(true);
    settlePanel();
    EXPECT_TRUE(card.adviceButton()->isBusy());
    EXPECT_FALSE(card.adviceButton()->isEnabled());
    // Ending the request must bring the button back, since the click further down relies on it.
    f.model->advisor().setIsRequestingAIAdvice(false);
    settlePanel();
    EXPECT_FALSE(card.adviceButton()->isBusy());

    // The advisor is off: the request opens its settings sheet.
    EXPECT_TRUE(card.adviceButton()->isEnabled());
    QTest::mouseClick(card.adviceButton(), Qt::LeftButton);
    EXPECT_TRUE(f.model->advisor().isAISettingsPresented());
}

// A reset makes a view drop its current row and may move its scrolling, so progress during a scan
// must not cause one. A selection change has to arrive as changed data for the same reason.
TEST(NextBestActionsPanel, ProgressTicksResetNoModelAndASelectionChangeIsADataChange) {
    BandFixture f;
    // The spies are attached after the fixture has settled, so the first filling of the lists is
    // not counted.
    QSignalSpy resets(f.cleanup().listModel(), &QAbstractItemModel::modelReset);
    QSignalSpy changes(f.cleanup().listModel(), &QAbstractItemModel::dataChanged);
    QSignalSpy advisoryResets(f.advisory().listModel(), &QAbstractItemModel::modelReset);
    f.model->scanSession().setIsScanning(true);
    for (int i = 0; i < 100; ++i) {
        NativeScanProgress progress;
        progress.discoveredItems = i;
        progress.verifiedDuplicateGroups = i;
        f.model->scanSession().setScanProgress(progress);
        // Events run after every tick; otherwise a hundred updates could merge into one and hide a
        // reset that each of them causes.
        QApplication::processEvents();
    }
    settlePanel();
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(advisoryResets.count(), 0);

    f.model->actionSelection().toggleAction(f.model->scanSession().snapshot().actions[1]);
    settlePanel();
    EXPECT_EQ(resets.count(), 0);
    // Exactly one signal: the toggle is not announced once per row.
    EXPECT_EQ(changes.count(), 1);
}

// With no actions the list and its buttons give way to a status text, which must move with the
// scan's progress.
TEST(NextBestActionsPanel, TheStatusLineFollowsProgressWhileNothingIsListed) {
    BandFixture f(ScanSnapshot::empty());
    EXPECT_EQ(f.cleanup().content().status->title, "Noch kein Scan");
    EXPECT_FALSE(f.cleanup().allButton()->isVisible());
    EXPECT_FALSE(f.cleanup().list()->isVisible());
    f.model->scanSession().setIsScanning(true);
    NativeScanProgress progress;
    progress.verifiedDuplicateGroups = 3;
    f.model->scanSession().setScanProgress(progress);
    settlePanel();
    // Finding the text at position 0 means the title starts with it. The wording after the number
    // 3 is left open.
    EXPECT_EQ(f.cleanup().content().status->title.rfind("Analyse läuft · bereits 3 ", 0), 0u);
    EXPECT_EQ(f.advisory().content().empty->title, "Kalte Daten ausgeblendet");
}

// Reads every file under the root: path → contents.
std::map<std::string, std::string> treeContents(const std::string& root) {
    // As a map keyed by path, two results are equal only if no file was added, removed, renamed or
    // rewritten. Directories are skipped, so an empty one would go unnoticed.
    std::map<std::string, std::string> result;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        result[entry.path().string()] = quorvane::test::contentsOf(entry.path().string());
    }
    return result;
}

// Goes through the buttons, checkboxes and details of both cards over real files and then compares
// the tree with its state at the start. Opening or cancelling a sheet must leave every file as it
// was.
TEST(NextBestActionsPanel, NoButtonTouchesTheTargetsOnDisk) {
    quorvane::test::TempTree tree;
    // Two files with the same 70,000 bytes form a real duplicate pair, and the cache file gives
    // the reclaimable directory something to lose.
    const std::string a = tree.writeRepeated("Fotos/a.jpg", 'x', 70'000);
    const std::string b = tree.writeRepeated("Backup/a.jpg", 'x', 70'000);
    const std::string c = tree.writeRepeated("cache/blob", 'y', 1000);
    ScanSnapshot snapshot = ScanSnapshot::empty();
    snapshot.scanID = "scan-disk";
    snapshot.rootPath = tree.path("");
    NextBestAction duplicate = action("dup", ActionVerificationKind::exactFile, 0, 70'000);
    duplicate.targets = {ActionTarget{"t-a", std::nullopt, a, 70'000, 1},
                         ActionTarget{"t-b", std::nullopt, b, 70'000, 1}};
    NextBestAction reclaim = action("reclaim", ActionVerificationKind::reclaimableDirectory, 0, 1000);
    // The target is the directory, not the file in it, so acting on it would take cache/blob away.
    reclaim.targets = {ActionTarget{"t-c", std::nullopt, tree.path("cache"), 1000, 1}};
    NextBestAction advisory = action("advisory-x", ActionVerificationKind::advisory, 0, 1000);
    advisory.targets = reclaim.targets;
    snapshot.actions = {duplicate, reclaim, advisory};
    const auto before = treeContents(tree.path(""));
    // Guards the final comparison: two empty maps would be equal as well and prove nothing.
    ASSERT_EQ(before.size(), 3u);

    test::WorkspaceFixture services;
    auto record = services.services();
    WorkspaceView view(record, standardWorkspaceFeatures());
    view.setAnimationsEnabled(false);
    view.resize(1440, 940);
    view.viewModel().scanSession().setSnapshot(snapshot);
    view.viewModel().actionSelection().selectAllActions();
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    settlePanel();
    CleanupActionsPanel& cleanup = *view.actionsPanel()->cleanupPanel();
    // A header and an action for each of the two kinds, so the actions are rows 1 and 3, which the
    // loop further down uses. The advisory is not in this list.
    ASSERT_EQ(cleanup.listModel()->rowCount(), 4);
    // Cancels whatever sheet a click has opened and does nothing when there is none, so it can
    // follow any button.
    auto closeSheet = [&] {
        if (QDialog* sheet = view.sheetRouter().currentSheet()) sheet->reject();
        settlePanel();
    };
    // The order matters: clearing the selection hides the plan button, and selecting all brings it
    // back before its turn comes.
    for (SheetButton* button :
         {cleanup.noneButton(), cleanup.allButton(), cleanup.duplicatesButton(), cleanup.planButton()}) {
        QTest::mouseClick(button, Qt::LeftButton);
        settlePanel();
        closeSheet();
    }
    ActionListView& list = *cleanup.list();
    // The first click toggles the row's selection, the second opens its details, and the sheet is
    // closed before the next row is tried.
    for (int row : {1, 3}) {
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.checkboxRect(row).center());
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.detailsRect(row).center());
        settlePanel();
        closeSheet();
    }
    ActionListView& advisories = *view.actionsPanel()->advisoryPanel()->list();
    QTest::mouseClick(advisories.viewport(), Qt::LeftButton, {}, advisories.detailsRect(0).center());
    settlePanel();
    ASSERT_NE(view.sheetRouter().currentSheet(), nullptr);
    // Return is sent to the advisory's sheet, which must close on it without acting on the target
    // it shares with the reclaim action.
    QTest::keyClick(view.sheetRouter().currentSheet(), Qt::Key_Return);
    settlePanel();
    EXPECT_EQ(view.sheetRouter().currentSheet(), nullptr);
    EXPECT_EQ(treeContents(tree.path("")), before);
}

// Follows three clicks to three kinds of sheet: one action's plan, the batch plan and the advisory
// detail. Each sheet is rejected before the next click, because an open one would stand in the
// way.
TEST(NextBestActionsPanel, DetailsAndPlanOpenTheirRoutesInTheWindow) {
    test::WorkspaceFixture services;
    WorkspaceView view(services.services(), standardWorkspaceFeatures());
    view.setAnimationsEnabled(false);
    view.resize(1440, 940);
    view.viewModel().scanSession().setSnapshot(test::actionFixture());
    view.viewModel().actionSelection().selectAllActions();
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    settlePanel();
    CleanupActionsPanel& cleanup = *view.actionsPanel()->cleanupPanel();
    ActionListView& list = *cleanup.list();
    const int row = cleanup.listModel()->indexOf("kindless");
    list.scrollTo(list.model()->index(row, 0));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.detailsRect(row).center());
    settlePanel();
    // Asserted, since the next line uses the current sheet without a check for null.
    ASSERT_EQ(view.sheetRouter().currentKind(), SheetContent::actionPlan);
    view.sheetRouter().currentSheet()->reject();
    settlePanel();
    // Rejecting the sheet must also clear the presented action. Were it to stay set, the model
    // would claim a sheet that is no longer there.
    EXPECT_FALSE(view.viewModel().actionSelection().presentedAction().has_value());

    QTest::mouseClick(cleanup.planButton(), Qt::LeftButton);
    settlePanel();
    EXPECT_EQ(view.sheetRouter().currentKind(), SheetContent::batchPlan);
    view.sheetRouter().currentSheet()->reject();
    settlePanel();

    ActionListView& advisories = *view.actionsPanel()->advisoryPanel()->list();
    QTest::mouseClick(advisories.viewport(), Qt::LeftButton, {}, advisories.detailsRect(1).center());
    settlePanel();
    ASSERT_EQ(view.sheetRouter().currentKind(), SheetContent::advisoryDetail);
    // The router's sheet is a dialog around the content, so the advisory view is looked up among
    // its children.
    auto* sheet = view.sheetRouter().currentSheet()->findChild<AdvisoryDetailSheet*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->action().id, "advisory-x-advisory-cold-");
    EXPECT_EQ(view.sheetRouter().currentSheet()->size(), QSize(680, 620));
}

// Follows the gear through all its stages: the card's button, the band's signal, the workspace and
// the shell that owns the settings window.
TEST(NextBestActionsPanel, TheGearReachesTheSettingsWindow) {
    auto settings = std::make_shared<MemorySettingsStore>();
    QuorvaneShell shell(settings, false);
    test::WorkspaceFixture services;
    // Shell and workspace share one store, so a change in the settings window would reach the
    // cards.
    services.settings = settings;
    auto* workspace = new WorkspaceView(services.services(), standardWorkspaceFeatures());
    shell.setWorkspace(workspace);
    shell.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell.mainWindow()));
    // The settings window is made on first use, so it must still be null before the click.
    EXPECT_EQ(shell.settingsWindow(), nullptr);
    QTest::mouseClick(workspace->actionsPanel()->advisoryPanel()->settingsButton(), Qt::LeftButton);
    ASSERT_NE(shell.settingsWindow(), nullptr);
    EXPECT_TRUE(shell.settingsWindow()->isVisible());
    shell.settingsWindow()->close();
}

TEST(RiskBadge, PaintsItsCapsuleInItsSize) {
    const QSizeF size = riskBadgeSize(CleanupRisk::review);
    EXPECT_GT(size.width(), 12);
    EXPECT_GT(size.height(), 6);
    // Its words: 8 points, bold, tracked 0.4 points, padded 6 by 3.
    EXPECT_EQ(kRiskBadgeStyle, (TextStyle{8, QFont::Bold, 0.4}));
    const QFontMetricsF badge(fontFor(kRiskBadgeStyle));
    // The size is the text's advance plus 6 at the left and right, and the line height plus 3
    // above and below, hence 12 and 6.
    EXPECT_DOUBLE_EQ(
        size.width(),
        badge.horizontalAdvance(QString::fromStdString(riskBadge(CleanupRisk::review, ColorScheme::light).text)) + 12);
    EXPECT_DOUBLE_EQ(size.height(), badge.height() + 6);
    QImage image(200, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Painting returns the size it used, which must equal what riskBadgeSize() promised, because
    // rows reserve their room from that.
    EXPECT_EQ(paintRiskBadge(painter, QPointF(10, 10), CleanupRisk::review, ColorScheme::light), size);
    painter.end();
    // The capsule's tint inside, nothing outside.
    EXPECT_NE(image.pixelColor(int(10 + size.width() / 2), 11), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(int(10 + size.width() + 3), 20), QColor(Qt::white));
}

} // namespace
} // namespace quorvane::app
