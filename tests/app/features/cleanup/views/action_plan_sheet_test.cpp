/*
 * Drives the cleanup sheet for one action with real clicks over a real scan, then compares the
 * disk, the trash and the journal with what the sheet claims. In the flow tests SetUp scans a
 * temporary tree, open() presents the action through the router, prepareKeepingSecond() chooses a
 * keeper and prepares, and confirm() acknowledges and executes; the helpers depend on that order.
 * The map `before` is the shared reference for the disk, and a test that alters a file itself
 * takes it again, so that a difference can come only from the sheet. The closing test builds a
 * sheet directly over a made-up action of a thousand targets, without scan or router.
 */
#include <cerrno>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QUrl>

#include "app/app/appearance_controller.h"
#include "app/app/standard_sheets.h"
#include "app/core/shown_text.h"
#include "app/design/app_theme.h"
#include "app/features/cleanup/action_plan_sheet_state.h"
#include "app/features/cleanup/views/action_plan_sheet.h"
#include "app/features/shared/sheet_chrome.h"
#include "app/features/shared/views/cleanup_sheet_parts.h"
#include "app/features/workspace/views/sheet_router.h"
#include "app/state/workspace_view_model.h"
#include "app_core_fixture.h"
#include "engine/cleanup/cleanup_execution_journal.h"
#include "engine/cleanup/cleanup_plan_preparation_error.h"
#include "engine/platform/file_path.h"
#include "engine/scan/native_file_scanner.h"
#include "engine/support/json.h"
#include "engine/text/system_error_text.h"
#include "support/file_checks.h"
#include "support/scan_fixture.h"

namespace quorvane::app {
namespace {

using quorvane::test::filesUnder;
using quorvane::test::namesIn;
using quorvane::test::readFile;

// Three copies of a 3 MB file among unrelated files, scanned as the application scans, with the
// data folder (trash, journals) inside the same temporary folder; the router of a host window over
// a view model of that scan, with the standard sheets.
class ActionPlanSheetFlow : public ::testing::Test {
protected:
    void SetUp() override {
        // Kept so that TearDown can put the value back; the variable belongs to the whole process
        // and would otherwise carry over into later tests.
        if (const char* previous = std::getenv("XDG_DATA_HOME")) previousData = previous;
        // One string goes into three files, which makes them byte-identical, 3,145,728 bytes each.
        // The other two files differ from them and must come through a run untouched.
        const std::string bytes = quorvane::test::patternedContents('q', 3 * 1024 * 1024);
        fixture.tree.write("scope/a/film.mov", bytes);
        fixture.tree.write("scope/b/film-kopie.mov", bytes);
        fixture.tree.write("scope/c/film (1).mov", bytes);
        fixture.tree.write("scope/other/notes.txt", "notes");
        fixture.tree.write("scope/other/data.bin", quorvane::test::patternedContents('z', 200000));
        fixture.tree.mkdir("data");
        // The tests compare paths as strings with those from the scan, the trash info files and
        // the journal, so the folders are resolved first; a temporary folder behind a symbolic
        // link would otherwise give two spellings.
        scope = *platform::realPath(fixture.tree.path("scope"));
        data = *platform::realPath(fixture.tree.path("data"));
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);

        const NativeScanCancellation token;
        // The scan runs before any sheet exists, so a change a test makes later is a change since
        // the scan, which is what the sheet has to notice.
        snapshot = NativeFileScanner::scan(scope, quorvane::test::scanOptions(), token);
        for (const NextBestAction& candidate : snapshot->actions) {
            if (candidate.verificationKind == ActionVerificationKind::exactFile && candidate.targets.size() == 3) {
                action = candidate;
            }
        }
        // A fatal failure in SetUp keeps the test body from running, so the tests and helpers may
        // dereference `action` without checking it.
        ASSERT_TRUE(action) << "the scan found no three-copy action";
        before = filesUnder(scope, data);

        WorkspaceServices services = fixture.services();
        // Journals are sent into the temporary data folder, where the tests count them.
        services.locations.cleanupJournalDirectory = journals();
        model = std::make_unique<WorkspaceViewModel>(services, *snapshot);
        window.resize(1000, 900);
        window.show();
        router = std::make_unique<SheetRouter>(*model, &window);
        registerStandardSheets(*router);
    }
    void TearDown() override {
        // The router goes first, then the workers are joined, and the variable is restored last,
        // so that a worker still finishing does not meet a different data folder.
        router.reset();
        BackgroundRun::joinRetiredWorkers(false);
        if (previousData) ::setenv("XDG_DATA_HOME", previousData->c_str(), 1);
    }

    std::string journals() const { return data + "/Quorvane/Cleanup Journals"; }
    // The desktop trash under XDG_DATA_HOME keeps the items themselves in `files` and one
    // .trashinfo per item in `info`.
    std::string trashFiles() const { return data + "/Trash/files"; }
    // Path on disk of a copy, by its place in the action's targets (0 to 2, not checked). The hint
    // goes through fullPath because the result must match the keys of `before`.
    std::string copy(int index) const {
        return fullPath(QString::fromStdString(action->targets[std::size_t(index)].pathHint)).toStdString();
    }

    // Presents the action in the view model and lets the event loop run, so that the router can
    // put up its dialog in answer. Gives null when no dialog or no plan sheet in it is found,
    // which callers assert on. To get a fresh sheet in the same test, clear the presented action
    // first.
    ActionPlanSheet* open() {
        model->actionSelection().setPresentedAction(*action);
        QCoreApplication::processEvents();
        QDialog* dialog = router->currentSheet();
        return dialog ? dialog->findChild<ActionPlanSheet*>() : nullptr;
    }

    // Preparing and executing go on after the click returns, so the tests wait here before they
    // look at results. True means merely that neither is running; whether the step succeeded is
    // told by the phase and the error.
    static bool waitIdle(ActionPlanSheet* sheet) {
        return test::waitUntil([&] { return !sheet->state().isPreparing() && !sheet->state().isExecuting(); });
    }

    // Clicks a copy's row in the list.
    static void clickCopy(ActionPlanSheet* sheet, int row) {
        ActionPlanTargetList* list = sheet->targetList();
        // Scrolled into view first: the click lands at a position in the viewport, and a row
        // outside it cannot be hit.
        list->scrollTo(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(row).center());
    }

    // Keeps the second copy and prepares.
    static void prepareKeepingSecond(ActionPlanSheet* sheet) {
        clickCopy(sheet, 1);
        // Proves that the click reached the list before anything is prepared; otherwise the plan
        // could be built around another keeper. A failed ASSERT leaves only this helper, not the
        // test that called it.
        ASSERT_EQ(sheet->state().keeperTargetID(), sheet->state().action().targets[1].id);
        QTest::mouseClick(sheet->mainButton(), Qt::LeftButton);
        ASSERT_TRUE(waitIdle(sheet));
    }

    // Acknowledges, presses the execute button and confirms in the box.
    static void confirm(ActionPlanSheet* sheet) {
        // The execute button stays disabled until this box is checked. The same main button
        // prepares, executes, checks again or closes depending on the phase, so a click means
        // something only after the phase is known.
        sheet->acknowledgementBox()->setChecked(true);
        ASSERT_TRUE(sheet->mainButton()->isEnabled());
        QTest::mouseClick(sheet->mainButton(), Qt::LeftButton);
        // The click returns while the box is still open, so the helper can inspect it and answer
        // it from here instead of being stuck in a nested event loop.
        QMessageBox* box = sheet->confirmation();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        EXPECT_EQ(box->text(), QStringLiteral("Bereinigungsplan ausführen?"));
        EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Abbrechen"));
        // Return and Escape both land on "Abbrechen", so neither key on its own can start the
        // removal.
        EXPECT_EQ(box->escapeButton(), box->defaultButton());
        QAbstractButton* destructive = nullptr;
        for (QAbstractButton* button : box->buttons()) {
            // Found by role rather than by label, so that a wrong label fails the text check below
            // instead of hiding the button.
            if (box->buttonRole(button) == QMessageBox::DestructiveRole) destructive = button;
        }
        ASSERT_TRUE(destructive);
        EXPECT_EQ(destructive->text(), QStringLiteral("In den Papierkorb"));
        destructive->click();
        ASSERT_TRUE(waitIdle(sheet));
    }

    // Compares disk, trash, journals and action list with the state before any run. It holds only
    // while no earlier step of the test has executed a plan, and `before` must be current: a test
    // that grows a file takes the map again before calling this.
    void expectNothingDone() {
        EXPECT_EQ(filesUnder(scope, data), before);
        EXPECT_TRUE(namesIn(trashFiles()).empty());
        EXPECT_TRUE(namesIn(journals()).empty());
        EXPECT_TRUE(executedActionStillListed());
    }

    // Looks in the view model's current snapshot, not in the fixture's own `snapshot`, since an
    // executed action is dropped from the view model.
    bool executedActionStillListed() const {
        for (const NextBestAction& listed : model->scanSession().snapshot().actions) {
            if (listed.id == action->id) return true;
        }
        return false;
    }

    test::WorkspaceFixture fixture;
    // Empty when the variable was not set before the test.
    std::optional<std::string> previousData;
    std::string scope;
    std::string data;
    std::optional<ScanSnapshot> snapshot;
    std::optional<NextBestAction> action;
    // File contents by full path, as found after the scan or after the test's own last change.
    std::map<std::string, std::string> before;
    // Members are destroyed in reverse order, so the router, which was given both the model and
    // the window, goes before either of them.
    std::unique_ptr<WorkspaceViewModel> model;
    QWidget window;
    std::unique_ptr<SheetRouter> router;
};

// Runs the whole way from choosing to closing. The second copy is kept rather than the first, so a
// sheet that ignored the choice and kept some default would be caught.
TEST_F(ActionPlanSheetFlow, KeepingTheSecondCopyTrashesExactlyTheOtherTwo) {
    ActionPlanSheet* sheet = open();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->state().phase(), ActionPlanPhase::choosing);
    prepareKeepingSecond(sheet);
    ASSERT_EQ(sheet->state().phase(), ActionPlanPhase::prepared) << sheet->state().preparationError().value_or("");
    EXPECT_EQ(sheet->mainButton()->text(), QStringLiteral("Bestätigte Kopien in den Papierkorb"));
    // Prepared but not yet acknowledged: the button names the removal and cannot be pressed.
    EXPECT_FALSE(sheet->mainButton()->isEnabled());
    confirm(sheet);

    ASSERT_EQ(sheet->state().phase(), ActionPlanPhase::done) << sheet->state().preparationError().value_or("");
    EXPECT_EQ(sheet->mainButton()->text(), QStringLiteral("Schließen"));
    EXPECT_TRUE(sheet->mainButton()->isDefault());
    // One way out of the done sheet: "Schließen" alone, no "Abbrechen" beside it.
    EXPECT_FALSE(sheet->cancelButton()->isVisibleTo(sheet));
    // Gathers the visible buttons from all children instead of asking the known accessors, so an
    // unexpected extra button would show up in the list too.
    QStringList footerButtons;
    for (const QPushButton* button : sheet->findChildren<QPushButton*>()) {
        if (button->isVisibleTo(sheet)) footerButtons << button->text();
    }
    EXPECT_EQ(footerButtons, QStringList{QStringLiteral("Schließen")});
    EXPECT_FALSE(executedActionStillListed()); // onExecuted reached the view model with the id
    // What ran is not rechosen: the copies and the method are locked, a click changes nothing.
    EXPECT_FALSE(sheet->methodPicker()->isEnabled());
    EXPECT_FALSE(sheet->targetList()->isEnabled());
    // The list is disabled, so this click on the first row must leave the second copy as keeper
    // and the phase at done.
    clickCopy(sheet, 0);
    EXPECT_EQ(sheet->state().keeperTargetID(), action->targets[1].id);
    EXPECT_EQ(sheet->state().phase(), ActionPlanPhase::done);

    // Exactly the first and third copy are in the trash, with their old paths in the info files.
    const std::vector<std::string> trashed = namesIn(trashFiles());
    // Asserted before the loop, because the checks inside it would pass unnoticed on an empty
    // trash.
    ASSERT_EQ(trashed.size(), 2u);
    std::set<std::string> infoPaths;
    for (const std::string& name : trashed) {
        // The copies were identical, so the contents of the first serve for either item, but they
        // cannot tell which copy it was. That comes from the info file.
        EXPECT_EQ(readFile(trashFiles() + "/" + name), before.at(copy(0)));
        const auto info = readFile(data + "/Trash/info/" + name + ".trashinfo").value_or("");
        const auto start = info.find("Path=");
        ASSERT_NE(start, std::string::npos);
        // Cuts out the value between "Path=" (5 characters) and the end of the line. With "[Trash
        // Info]" and a line break ahead, start is 13; for the value /a/b the line ends at 22, so
        // the cut begins at 18 and is 22 - 13 - 5 = 4 long.
        const std::string encoded = info.substr(start + 5, info.find('\n', start) - start - 5);
        // The path stands percent-encoded in the info file; "film (1).mov" holds a space, so it
        // has to be decoded before it can equal a path on disk.
        infoPaths.insert(QUrl::fromPercentEncoding(QByteArray::fromStdString(encoded)).toStdString());
    }
    EXPECT_EQ(infoPaths, (std::set<std::string>{copy(0), copy(2)}));

    // The keeper and everything else byte for byte as before.
    std::map<std::string, std::string> expected = before;
    // Taking just the two removed paths out of the full map makes the comparison strict both ways:
    // a further missing file, a changed byte or a new file under the scope would fail it.
    expected.erase(copy(0));
    expected.erase(copy(2));
    EXPECT_EQ(filesUnder(scope, data), expected);

    // One completed journal with two entries.
    const std::vector<std::string> written = namesIn(journals());
    ASSERT_EQ(written.size(), 1u);
    const auto journal =
        CleanupExecutionJournal::fromJson(Json::parse(readFile(journals() + "/" + written[0]).value_or("")));
    EXPECT_EQ(journal.status, CleanupExecutionStatus::completed);
    EXPECT_EQ(journal.entries.size(), 2u);
    // The journal records the kept copy as the canonical one, here the second, as chosen in the
    // list.
    EXPECT_EQ(journal.canonicalPath, copy(1));

    // "Schließen" closes the sheet and clears the presented action.
    QTest::mouseClick(sheet->mainButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(router->currentSheet());
    EXPECT_FALSE(model->actionSelection().presentedAction());
}

// Changes a copy at three moments or in three ways: grown before preparing, grown between
// preparing and executing, and edited without a change of size or modification time. In each case
// the sheet must fall back to choosing with the same error.
TEST_F(ActionPlanSheetFlow, AChangedCopyIsRefusedAndNothingIsTouched) {
    const std::string changed =
        CleanupPlanPreparationError(CleanupPlanPreparationError::Kind::targetsChanged).description();
    // Appends four bytes, which changes the size as well as the modification time. The temporary
    // stream closes at the end of the statement, so the bytes are written when the lambda returns.
    const auto grow = [&](const std::string& path) { std::ofstream(path, std::ios::binary | std::ios::app) << "more"; };
    // Overwrites four bytes at offset 1000 and puts the old times back. Size and modification time
    // then look as they did when the plan was prepared, so a check that compared just those two
    // would let the edited copy through.
    const auto editInPlace = [&](const std::string& path) {
        struct stat was {};
        ASSERT_EQ(::stat(path.c_str(), &was), 0);
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, "EDIT", 4, 1000), 4);
        ::close(fd);
        // utimensat expects the access time first and the modification time second.
        const timespec times[2] = {was.st_atim, was.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };

    {
        SCOPED_TRACE("grown before preparing");
        ActionPlanSheet* sheet = open();
        ASSERT_TRUE(sheet);
        // The copy no longer matches the scan, so preparing itself has to refuse and no plan comes
        // about.
        grow(copy(2));
        before = filesUnder(scope, data);
        prepareKeepingSecond(sheet);
        EXPECT_EQ(sheet->state().phase(), ActionPlanPhase::choosing);
        EXPECT_EQ(sheet->state().preparationError(), changed);
        expectNothingDone();
        // Clearing the presented action takes the sheet down, so the next open() starts with a new
        // state instead of the refused one.
        model->actionSelection().setPresentedAction(std::nullopt);
        QCoreApplication::processEvents();
    }
    // The copy back as it was scanned, for the next two.
    {
        // Same bytes again but a new modification time. The next block asserts that preparing
        // succeeds, so a newer time on an unchanged copy does not count as a change.
        std::ofstream(copy(2), std::ios::binary | std::ios::trunc) << before.at(copy(0));
        before = filesUnder(scope, data);
    }
    {
        SCOPED_TRACE("grown after preparing");
        ActionPlanSheet* sheet = open();
        ASSERT_TRUE(sheet);
        prepareKeepingSecond(sheet);
        ASSERT_EQ(sheet->state().phase(), ActionPlanPhase::prepared);
        // The plan is already prepared, so this change can be caught only by the check made when
        // the plan is executed.
        grow(copy(0));
        before = filesUnder(scope, data);
        confirm(sheet);
        // Refused: the plan is gone, the re-check offered in the execute button's place.
        EXPECT_EQ(sheet->state().phase(), ActionPlanPhase::choosing);
        EXPECT_EQ(sheet->state().preparationError(), changed);
        EXPECT_EQ(sheet->mainButton()->text(), QStringLiteral("Erneut prüfen"));
        EXPECT_TRUE(sheet->mainButton()->isEnabled());
        EXPECT_FALSE(sheet->acknowledgementBox()->isVisibleTo(sheet));
        EXPECT_FALSE(sheet->methodPicker()->isVisibleTo(sheet));
        expectNothingDone();
        // The re-check sees the grown copy too: still nothing to execute.
        QTest::mouseClick(sheet->mainButton(), Qt::LeftButton);
        ASSERT_TRUE(waitIdle(sheet));
        EXPECT_EQ(sheet->state().phase(), ActionPlanPhase::choosing);
        EXPECT_EQ(sheet->state().preparationError(), changed);
        // The label tells the two refusals apart: "Erneut prüfen" follows a refused execution,
        // this longer one a refused preparation.
        EXPECT_EQ(sheet->mainButton()->text(), QStringLiteral("Erneut prüfen und vorbereiten"));
        expectNothingDone();
        model->actionSelection().setPresentedAction(std::nullopt);
        QCoreApplication::processEvents();
        // Restored from the kept copy, which no block has touched. The entry for the first copy in
        // `before` is the grown one by now and would not bring the old contents back.
        std::ofstream(copy(0), std::ios::binary | std::ios::trunc) << before.at(copy(1));
        before = filesUnder(scope, data);
    }
    {
        SCOPED_TRACE("edited at its size after preparing");
        ActionPlanSheet* sheet = open();
        ASSERT_TRUE(sheet);
        prepareKeepingSecond(sheet);
        ASSERT_EQ(sheet->state().phase(), ActionPlanPhase::prepared);
        editInPlace(copy(2));
        before = filesUnder(scope, data);
        confirm(sheet);
        EXPECT_EQ(sheet->state().phase(), ActionPlanPhase::choosing);
        EXPECT_EQ(sheet->state().preparationError(), changed);
        expectNothingDone();
    }
}

// A run whose first move fails (a file stands where the trash belongs) says why, in German, under
// its amber outcome; its English words stand only in the journal. Nothing moved, and it is not
// called done.
TEST_F(ActionPlanSheetFlow, AFailedRunSaysWhyInGermanAndIsNotCalledDone) {
    ActionPlanSheet* sheet = open();
    ASSERT_TRUE(sheet);
    prepareKeepingSecond(sheet);
    ASSERT_EQ(sheet->state().phase(), ActionPlanPhase::prepared);
    // Placed after preparing, so that the failure comes from the run. A plain file at the trash's
    // path makes opening anything beneath it fail with ENOTDIR.
    fixture.tree.write("data/Trash", "kein Ordner");
    before = filesUnder(scope, data);
    confirm(sheet);

    // The phase done says that the run is over, not that it succeeded; the outcome is in the
    // journal's status.
    ASSERT_EQ(sheet->state().phase(), ActionPlanPhase::done) << sheet->state().preparationError().value_or("");
    const auto& journal = sheet->state().executionJournal();
    ASSERT_TRUE(journal);
    EXPECT_EQ(journal->status, CleanupExecutionStatus::failed);
    ASSERT_FALSE(journal->entries.empty());
    const std::string english = journal->entries.back().errorMessage.value_or("");
    EXPECT_EQ(sheet->resultLine()->color(), AppTheme::amber());
    EXPECT_FALSE(sheet->resultLine()->text().contains(QStringLiteral("Abgeschlossen")));
    ASSERT_TRUE(sheet->reasonLine()->isVisibleTo(sheet));
    // The expected line is put together from the shown trash path and the text for ENOTDIR. The
    // journal's English message is printed only if the comparison fails.
    EXPECT_EQ(sheet->reasonLine()->text().toStdString(), "Der Papierkorb kann nicht genutzt werden („" +
                                                             shownPath(data + "/Trash") +
                                                             "“): " + text::systemErrorCause(ENOTDIR))
        << english;
    EXPECT_EQ(filesUnder(scope, data), before);
    EXPECT_TRUE(executedActionStillListed());
}

TEST_F(ActionPlanSheetFlow, PreparedTheCopiesAreInViewAndTheFooterStaysInTheSheet) {
    ActionPlanSheet* sheet = open();
    ASSERT_TRUE(sheet);
    prepareKeepingSecond(sheet);
    ASSERT_EQ(sheet->state().phase(), ActionPlanPhase::prepared);
    // Preparing changes what the sheet shows; the pending layout has to run before positions are
    // measured.
    QCoreApplication::processEvents();
    auto* area = sheet->findChild<QScrollArea*>();
    ASSERT_TRUE(area);
    // Every copy (up to four) lies whole in the plan area's visible part.
    ActionPlanTargetList* list = sheet->targetList();
    const int rows = list->model()->rowCount();
    ASSERT_GE(rows, 3);
    // The list's rectangle in the coordinates of the plan area's viewport. Lying inside the
    // viewport's own rectangle means the list can be seen whole without scrolling the area.
    const QRect listOnViewport(list->mapTo(area->viewport(), QPoint(0, 0)), list->size());
    EXPECT_TRUE(area->viewport()->rect().contains(listOnViewport))
        << "viewport " << area->viewport()->height() << " high";
    // The list scrolls on its own as well, so its being visible is not enough: the first rows must
    // also lie inside the list's own viewport.
    for (int i = 0; i < std::min(rows, 4); ++i) EXPECT_TRUE(list->viewport()->rect().contains(list->rowRect(i))) << i;
    // The room comes from the plan area, not from below the sheet's edge.
    const QRect main(sheet->mainButton()->mapTo(sheet, QPoint(0, 0)), sheet->mainButton()->size());
    // A footer pushed out of the sheet would still exist and could still be clicked by a test, so
    // its place is checked by geometry.
    EXPECT_TRUE(sheet->rect().contains(main));
}

TEST_F(ActionPlanSheetFlow, EveryPhaseRendersInBothSchemes) {
    ActionPlanSheet* sheet = open();
    ASSERT_TRUE(sheet);
    // Renders the sheet as it stands in both schemes. The label is there for the trace, as the
    // same checks run six times in this test.
    const auto renderBoth = [&](const char* phase) {
        for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
            SCOPED_TRACE(std::string(phase) + (scheme == ColorScheme::dark ? " dark" : " light"));
            // Applied to the whole dialog, with the events run before the grab, so that the image
            // shows the new scheme.
            applyColorScheme(router->currentSheet(), scheme);
            QCoreApplication::processEvents();
            const QImage image = sheet->grab().toImage();
            ASSERT_FALSE(image.isNull());
            // The sheet's ground, right of the tiles and above the footer.
            EXPECT_EQ(image.pixelColor(image.width() - 4, 2).rgb(), sheetBackground(scheme).rgb());
        }
    };
    renderBoth("choosing");
    // The phases can be reached only in this order, so each rendering relies on the step before
    // it.
    prepareKeepingSecond(sheet);
    renderBoth("prepared");
    confirm(sheet);
    renderBoth("done");
}

} // namespace
} // namespace quorvane::app

namespace quorvane::app {
namespace {

// A group of a thousand copies: the keeper choice is a list as high as a few rows, not a column of
// a thousand rows; the last copy is reached by scrolling it and chosen by a click or the keyboard.
TEST(ActionPlanSheetCopies, AThousandCopiesAreAListOfBoundedHeight) {
    // Target i has the id "t" and i and stands in row i, so row 999 must choose t999 and row 500
    // must choose t500.
    NextBestAction action;
    action.id = "dup-many";
    action.title = "Tausend Kopien";
    action.verificationKind = ActionVerificationKind::exactDirectory;
    for (int i = 0; i < 1000; ++i) {
        action.targets.push_back(ActionTarget{.id = "t" + std::to_string(i),
                                              .nodeID = std::nullopt,
                                              .pathHint = "/data/copy-" + std::to_string(i) + "/node_modules",
                                              .logicalBytes = 1000,
                                              .affectedItems = 10});
    }
    // No callbacks and an empty poster: this test only chooses a keeper and never prepares or
    // executes.
    auto state =
        std::make_unique<ActionPlanSheetState>(action, nullptr, nullptr, std::string(), WorkerBridge::Poster());
    // The state moves into the sheet in the next statement; this pointer keeps it within reach
    // while the sheet lives.
    ActionPlanSheetState* chosen = state.get();
    ActionPlanSheet sheet(std::move(state), nullptr);
    sheet.resize(900, 800);
    sheet.show();
    QCoreApplication::processEvents();

    ActionPlanTargetList* list = sheet.targetList();
    ASSERT_EQ(list->model()->rowCount(), 1000);
    const int row = list->rowRect(0).height();
    ASSERT_GT(row, 0);
    EXPECT_LE(list->height(), 5 * row) << "the list is as high as a few rows";
    // A column of a thousand rows would break this limit even at 3 pixels a row, which makes 3000.
    EXPECT_LE(sheet.findChild<QScrollArea*>()->widget()->height(), 2000) << "no column of a thousand rows";

    list->scrollTo(list->model()->index(999, 0));
    QCoreApplication::processEvents();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(999).center());
    EXPECT_EQ(chosen->keeperTargetID(), "t999");

    list->setFocus();
    // Makes row 500 current while t999 is still the keeper, so the result shows that the Space key
    // chose it.
    list->setCurrentIndex(list->model()->index(500, 0));
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(chosen->keeperTargetID(), "t500");
}

} // namespace
} // namespace quorvane::app
