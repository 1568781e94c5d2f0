/*
 * Runs the quick duplicate cleanup sheet against real files: duplicate pairs are written, scanned
 * and put into a view model, the sheet is driven by clicks, and the outcome is read back from the
 * disk, the trash and the journals. A cleanup has two asynchronous stages, a check that ends in a
 * confirmation box and a run started from that box, so a test waits for the sheet to go idle after
 * each before looking at anything. The file contents recorded before a cleanup are the yardstick
 * for what may have changed after it. The later tests work without a scan, on preview data or
 * hand-made groups, and look at texts, locks and layout.
 */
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

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

#include "app/app/appearance_controller.h"
#include "app/app/standard_sheets.h"
#include "app/design/app_theme.h"
#include "app/features/cleanup/action_plan_sheet_content.h"
#include "app/features/cleanup/views/quick_duplicate_cleanup_sheet.h"
#include "app/features/shared/sheet_chrome.h"
#include "app/features/shared/views/cleanup_sheet_parts.h"
#include "app/features/workspace/views/sheet_router.h"
#include "app/state/workspace_view_model.h"
#include "app_core_fixture.h"
#include "checked_model.h"
#include "engine/cleanup/cleanup_execution_journal.h"
#include "engine/cleanup/cleanup_plan_preparation_error.h"
#include "engine/platform/file_path.h"
#include "engine/scan/native_file_scanner.h"
#include "engine/support/json.h"
#include "pixel_probe.h"
#include "support/file_checks.h"
#include "support/scan_fixture.h"

namespace quorvane::app {
namespace {

using quorvane::test::filesUnder;
using quorvane::test::namesIn;
using quorvane::test::readFile;

// Four duplicate groups of two copies each among unrelated files, scanned with the application's
// options, the data folder (trash, journals) in the same temporary folder; a view model over the
// scan and the sheet in a window-modal dialog of a host window, built as the router builds it.
class QuickCleanupFlow : public ::testing::Test {
protected:
    // The order matters: the old data folder setting is saved before it is overwritten, the tree
    // is written before the scan, and the journal folder is put into the services before the view
    // model is made from them.
    void SetUp() override {
        if (const char* previous = std::getenv("XDG_DATA_HOME")) previousData = previous;
        const char seeds[] = {'a', 'b', 'c', 'd'};
        // Each pair gets its own seed and its own length, 4096 bytes apart: group 0 has 1048576
        // bytes, group 1 has 1052672, up to 1060864 for group 3. Two pairs can therefore not be
        // taken for one group of four.
        for (int i = 0; i < 4; ++i) {
            const std::string bytes = quorvane::test::patternedContents(seeds[i], std::size_t(1024 * 1024 + i * 4096));
            fixture.tree.write("scope/one/file" + std::to_string(i) + ".bin", bytes);
            fixture.tree.write("scope/two/file" + std::to_string(i) + " Kopie.bin", bytes);
        }
        // A file without a twin, so that the scan also meets something that must not turn up as a
        // group.
        fixture.tree.write("scope/other/notes.txt", "notes");
        fixture.tree.mkdir("data");
        // Both folders have to exist by now, since the results are dereferenced without a check.
        // Working with resolved paths lets the tests compare path strings directly, for example
        // with the target of a link.
        scope = *platform::realPath(fixture.tree.path("scope"));
        data = *platform::realPath(fixture.tree.path("data"));
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);

        const NativeScanCancellation token;
        snapshot = NativeFileScanner::scan(scope, quorvane::test::scanOptions(), token);
        // Taken before any sheet exists, so it holds the untouched state. Its keys are full paths,
        // which is why a test can erase copy(g, 1) from it to get the expected state after a
        // cleanup.
        before = filesUnder(scope, data);

        WorkspaceServices services = fixture.services();
        services.locations.cleanupJournalDirectory = journals();
        model = std::make_unique<WorkspaceViewModel>(services, *snapshot);
        // A copy of the groups, kept by the fixture: the tests go on naming ids, titles and paths
        // through it after the view model has dropped the groups that were cleaned.
        groups = model->actionSelection().duplicateCleanupActions();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can index
        // groups 0 to 3 without checking the size again.
        ASSERT_EQ(groups.size(), 4u) << "the scan found other than four duplicate groups";
        window.resize(1200, 900);
        window.show();
    }
    // The dialog with its sheet goes first, then the router that refers to the view model, and
    // then the workers are joined. All of this happens while the view model and the temporary
    // tree, being members, are still alive. Deleting a null dialog does nothing, which covers the
    // test that opens its sheet through the router.
    void TearDown() override {
        delete dialog.data();
        router.reset();
        BackgroundRun::joinRetiredWorkers(false);
        if (previousData) ::setenv("XDG_DATA_HOME", previousData->c_str(), 1);
    }

    std::string journals() const { return data + "/Quorvane/Cleanup Journals"; }
    std::string trashFiles() const { return data + "/Trash/files"; }
    // Index 0 is the copy the sheet keeps by default and index 1 the one it cleans away. The hint
    // goes through fullPath so that the result can be compared with paths found on the disk.
    std::string copy(std::size_t group, std::size_t index) const {
        return fullPath(QString::fromStdString(groups[group].targets[index].pathHint)).toStdString();
    }

    // The sheet as the router builds it, its reports recorded before they reach the view model.
    QuickDuplicateCleanupSheet* open() {
        // The host window owns the dialog, while the member only observes it. A second call
        // overwrites that member, so a test that opens the sheet twice deletes the first dialog
        // before.
        dialog = new QDialog(&window);
        dialog->setWindowModality(Qt::WindowModal);
        auto* layout = new QVBoxLayout(dialog);
        layout->setContentsMargins(0, 0, 0, 0);
        SheetRequest request{SheetContent::quickCleanup, model->sheetContext(), std::nullopt, groups, {}, {}};
        // The ids are recorded here and then passed on, so a test sees exactly what the sheet
        // reported, and the view model still reacts as it does to a real run.
        request.onExecuted = [this](const std::vector<std::string>& ids) {
            reported.push_back(ids);
            model->cleanupRunEnded(ids);
        };
        // The callback holds a guarded pointer because it may outlive the dialog; called after the
        // dialog's deletion it does nothing.
        request.dismiss = [guarded = QPointer<QDialog>(dialog)] {
            if (QDialog* shown = guarded.data()) shown->reject();
        };
        QWidget* content = makeQuickDuplicateCleanupSheet(request);
        layout->addWidget(content);
        // open() returns at once, unlike exec(), so the test keeps control; the events processed
        // next let the dialog be shown and laid out before anything is clicked.
        dialog->open();
        QCoreApplication::processEvents();
        // Gives null if the factory returned some other widget, hence the check on the pointer at
        // the start of each test that calls this.
        return qobject_cast<QuickDuplicateCleanupSheet*>(content);
    }

    // Serves for the check as well as for the run, as both count as busy. The result has to be
    // asserted, or a test would go on reading a state that is still changing.
    static bool waitIdle(QuickDuplicateCleanupSheet* sheet) {
        return test::waitUntil([&] { return !sheet->state().isBusy(); });
    }

    // Presses "Jetzt bereinigen" and waits for the check it starts.
    static bool pressCleanUp(QuickDuplicateCleanupSheet* sheet) {
        // A disabled button ignores the click, and a sheet at rest then counts as idle at once. A
        // true result alone does not show that a check took place, so callers go on to look at the
        // confirmation or the error.
        QTest::mouseClick(sheet->executeButton(), Qt::LeftButton);
        return waitIdle(sheet);
    }

    // The row geometry is in viewport coordinates, and an item view receives its mouse events
    // through the viewport, so the click goes there and not to the list widget itself.
    static void clickAt(QuickDuplicateCleanupSheet* sheet, const QRectF& field) {
        QTest::mouseClick(sheet->list()->viewport(), Qt::LeftButton, {}, field.center().toPoint());
    }

    // Chooses a method through the row's menu, as a click on the field opens it.
    static void chooseMethod(QuickDuplicateCleanupSheet* sheet, int row, const QString& title) {
        // The click must come before openMenu() is asked, as it is what creates the menu. The
        // titles are compared with their order, and a title that matches no entry triggers
        // nothing, so the caller checks the resulting method itself.
        clickAt(sheet, sheet->list()->geometryOf(row).method);
        QMenu* menu = sheet->openMenu();
        ASSERT_TRUE(menu);
        QStringList titles;
        for (QAction* action : menu->actions()) titles << action->text();
        EXPECT_EQ(titles, (QStringList{QStringLiteral("Papierkorb"), QStringLiteral("Symbolischer Link"),
                                       QStringLiteral("Endgültig")}));
        for (QAction* action : menu->actions()) {
            if (action->text() == title) action->trigger();
        }
        // Triggering an action from code does not close the popup the way a user's click would,
        // and an open popup would catch the clicks that follow.
        menu->close();
    }

    // Presses "Jetzt bereinigen", waits for the check and confirms in the box.
    static void runAndConfirm(QuickDuplicateCleanupSheet* sheet, const std::string& expectedMessage) {
        ASSERT_TRUE(sheet->executeButton()->isEnabled());
        ASSERT_TRUE(pressCleanUp(sheet));
        QMessageBox* box = sheet->confirmation();
        // No box means the check was refused; the refusal's text goes into the failure message,
        // since the missing box alone would not tell why.
        ASSERT_TRUE(box) << sheet->state().preparationError().value_or("");
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        EXPECT_EQ(box->text(), QStringLiteral("Ausgewählte Duplikate jetzt bereinigen?"));
        EXPECT_EQ(box->informativeText().toStdString(), expectedMessage);
        // Both Enter and Escape have to land on the harmless button, so the default button must be
        // the cancelling one and the escape button the same object.
        EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Abbrechen"));
        EXPECT_EQ(box->escapeButton(), box->defaultButton());
        // Found by its role and not by its place or text, because the order of buttons in a
        // message box depends on the platform style. The text is then checked separately.
        QAbstractButton* destructive = nullptr;
        for (QAbstractButton* button : box->buttons()) {
            if (box->buttonRole(button) == QMessageBox::DestructiveRole) destructive = button;
        }
        ASSERT_TRUE(destructive);
        EXPECT_EQ(destructive->text(), QStringLiteral("Jetzt bereinigen"));
        destructive->click();
        ASSERT_TRUE(waitIdle(sheet));
    }

    // The original paths the trash's info files name.
    std::set<std::string> trashedOriginals() const {
        // Starts from the names in the trash's files folder and looks up the info file of each. A
        // file whose info is missing or has no path line is left out, so the set comes out smaller
        // than the test expects and the comparison fails.
        std::set<std::string> out;
        for (const std::string& name : namesIn(trashFiles())) {
            const auto info = readFile(data + "/Trash/info/" + name + ".trashinfo").value_or("");
            const auto start = info.find("Path=");
            if (start == std::string::npos) continue;
            // Takes what lies between "Path=" and the end of its line. After a first line "[Trash
            // Info]" the key starts at 13 and the value at 18; with the line break at 60 the
            // length is 60 - 13 - 5 = 42. Without a line break the length is huge and substr stops
            // at the end of the text.
            const std::string encoded = info.substr(start + 5, info.find('\n', start) - start - 5);
            // The trash format stores paths percent-encoded: "file0%20Kopie.bin" has to become
            // "file0 Kopie.bin" before it can equal a path from copy().
            out.insert(QUrl::fromPercentEncoding(QByteArray::fromStdString(encoded)).toStdString());
        }
        return out;
    }

    // Parses the journals from the disk instead of asking the sheet, so the tests check what was
    // really written. The order follows the file names and says nothing about the order of the
    // groups, so callers compare ids as a set or one by one.
    std::vector<CleanupExecutionJournal> writtenJournals() const {
        std::vector<CleanupExecutionJournal> out;
        for (const std::string& name : namesIn(journals())) {
            out.push_back(
                CleanupExecutionJournal::fromJson(Json::parse(readFile(journals() + "/" + name).value_or(""))));
        }
        return out;
    }

    // Declared first and so destroyed last: the temporary tree and the services outlive the view
    // model and the widgets that were built on them.
    test::WorkspaceFixture fixture;
    // Empty when the variable was not set before the test, which is different from being set to an
    // empty text.
    std::optional<std::string> previousData;
    std::string scope;
    std::string data;
    std::optional<ScanSnapshot> snapshot;
    std::vector<NextBestAction> groups;
    std::map<std::string, std::string> before;
    std::unique_ptr<WorkspaceViewModel> model;
    QWidget window;
    // Becomes null by itself when the dialog is deleted, whether by a test, by its parent or in
    // TearDown, so no second delete can happen.
    QPointer<QDialog> dialog;
    // Filled only by the test that opens the sheet through the router. It stands after the model
    // and the window it was given, so it would be destroyed before them even without TearDown.
    std::unique_ptr<SheetRouter> router;
    // One entry for each report, not for each group: a run over three groups must give one list of
    // three ids, and three separate reports would fail the comparison.
    std::vector<std::vector<std::string>> reported;
};

// Follows one full run from selection to closing, with group 0 and 3 on the trash, group 1 left
// out and group 2 replaced by a link, so that each kind of outcome can be told apart on the disk
// afterwards.
TEST_F(QuickCleanupFlow, TheSelectedGroupsAreCleanedTheLinkPointsAtTheKeeperAndTheRowsLeave) {
    QuickDuplicateCleanupSheet* sheet = open();
    ASSERT_TRUE(sheet);
    const test::CheckedModel checked(sheet->list()->model());
    EXPECT_EQ(sheet->list()->model()->rowCount(), 4);
    EXPECT_EQ(sheet->headerCounts(), QStringLiteral("4 von 4 Gruppen"));
    EXPECT_GE(sheet->minimumSizeHint().width(), 900);
    EXPECT_GE(sheet->minimumSizeHint().height(), 580);

    // Group 1 off by its checkbox; group 3 off and on again by Space; group 2 on the link method.
    clickAt(sheet, sheet->list()->geometryOf(1).checkbox);
    EXPECT_FALSE(sheet->state().isSelected(groups[1].id));
    sheet->list()->setFocus();
    // Space acts on the current row, so row 3 is made current and the list gets the focus first.
    // Before the run, row numbers and group indexes are the same.
    sheet->list()->setCurrentIndex(sheet->list()->model()->index(3, 0));
    QTest::keyClick(sheet->list(), Qt::Key_Space);
    EXPECT_FALSE(sheet->state().isSelected(groups[3].id));
    QTest::keyClick(sheet->list(), Qt::Key_Space);
    EXPECT_TRUE(sheet->state().isSelected(groups[3].id));
    chooseMethod(sheet, 2, QStringLiteral("Symbolischer Link"));
    EXPECT_EQ(sheet->state().method(groups[2].id), CleanupExecutionMethod::replaceWithSymbolicLink);
    EXPECT_EQ(sheet->headerCounts(), QStringLiteral("3 von 4 Gruppen"));
    ASSERT_TRUE(sheet->symlinkNote()->isVisibleTo(sheet));
    EXPECT_TRUE(sheet->checksumBox()->isChecked());

    runAndConfirm(sheet,
                  "3 Gruppen wurden erneut geprüft. 2 Gruppen verwenden den Papierkorb. 1 Gruppe erhält zusätzlich "
                  "einen symbolischen Link. Schlägt eine Gruppe fehl, geht es mit der nächsten weiter; jede "
                  "Gruppe erhält ein Wiederherstellungsprotokoll.");
    ASSERT_FALSE(sheet->state().preparationError()) << *sheet->state().preparationError();

    // Exactly the other copies of the selected groups lie in the trash, with info files.
    EXPECT_EQ(trashedOriginals(), (std::set<std::string>{copy(0, 1), copy(2, 1), copy(3, 1)}));
    EXPECT_EQ(namesIn(trashFiles()).size(), 3u);
    // The link group's old path is now a link to its kept copy.
    EXPECT_TRUE(std::filesystem::is_symlink(copy(2, 1)));
    EXPECT_EQ(std::filesystem::read_symlink(copy(2, 1)).string(), copy(2, 0));
    // The deselected group and every kept copy byte for byte as before.
    std::map<std::string, std::string> expected = before;
    // Group 2's old path is erased as well, although a link now stands there: the comparison
    // relies on filesUnder leaving symbolic links out. Group 1 stays in the map with both copies
    // and must still match byte for byte.
    for (const std::size_t g : {0u, 2u, 3u}) expected.erase(copy(g, 1));
    EXPECT_EQ(filesUnder(scope, data), expected);

    const auto written = writtenJournals();
    ASSERT_EQ(written.size(), 3u);
    // Three journals could still mean one group written twice; collecting the ids in a set and
    // comparing it with the three expected ones rules that out.
    std::set<std::string> journalled;
    for (const auto& journal : written) {
        EXPECT_EQ(journal.status, CleanupExecutionStatus::completed);
        journalled.insert(journal.actionID);
    }
    EXPECT_EQ(journalled, (std::set<std::string>{groups[0].id, groups[2].id, groups[3].id}));
    EXPECT_EQ(reported, (std::vector<std::vector<std::string>>{{groups[0].id, groups[2].id, groups[3].id}}));

    // The window drops the executed groups; the finished sheet keeps listing what it did and
    // offers only "Schließen".
    QCoreApplication::processEvents();
    // The view model has been told of the run by now, so a list that followed the model would have
    // shrunk to one row. Four rows show that the finished sheet holds its own record.
    ASSERT_EQ(sheet->list()->model()->rowCount(), 4);
    EXPECT_EQ(sheet->list()->rowModel()->row(1).actionID, groups[1].id);
    EXPECT_TRUE(sheet->outcomeLine()->isVisibleTo(sheet));
    EXPECT_EQ(sheet->outcomeLine()->symbol(), "checkmark.shield.fill");
    EXPECT_EQ(sheet->outcomeLine()->color(), AppTheme::teal());
    // The second number counts the groups selected for the run, not the rows listed: group 1 was
    // switched off, so it reads 3 of 3 and not 3 of 4.
    EXPECT_EQ(sheet->outcomeLine()->text(),
              QStringLiteral("3 von 3 ausgewählten Gruppen abgeschlossen und protokolliert."));
    EXPECT_FALSE(sheet->executeButton()->isVisibleTo(sheet));
    EXPECT_TRUE(sheet->finishButton()->isVisibleTo(sheet));
    EXPECT_TRUE(sheet->finishButton()->isDefault());
    // The rows are locked now: a click on the remaining row's checkbox changes nothing.
    clickAt(sheet, sheet->list()->geometryOf(0).checkbox);
    EXPECT_FALSE(sheet->state().isSelected(groups[1].id));
    // Goes past the mouse and asks for the menu directly, so the lock must hold in the sheet's own
    // method and not just in the handling of clicks.
    sheet->openMethodMenu(0);
    EXPECT_FALSE(sheet->openMenu());

    QTest::mouseClick(sheet->finishButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    // Accepts both ways of closing: the dialog may be hidden and still exist, or be deleted
    // already, in which case the guarded pointer is null.
    EXPECT_FALSE(dialog && dialog->isVisible());
}

// "Abbrechen" in the box drops the prepared batch: nothing moves, and the next run checks again.
TEST_F(QuickCleanupFlow, CancellingTheConfirmationDropsThePreparedBatchAndMovesNothing) {
    QuickDuplicateCleanupSheet* sheet = open();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(pressCleanUp(sheet));
    QMessageBox* box = sheet->confirmation();
    ASSERT_TRUE(box) << sheet->state().preparationError().value_or("");
    // Makes sure that a batch exists while the box is open; without this the later check that it
    // is gone would also pass if none had ever been prepared.
    ASSERT_TRUE(sheet->state().preparedBatch());
    box->defaultButton()->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(sheet->state().showsConfirmation());
    EXPECT_FALSE(sheet->state().preparedBatch());
    // The box may be deleted or merely hidden after the click, and either is fine as long as it is
    // not on the screen.
    EXPECT_FALSE(sheet->confirmation() && sheet->confirmation()->isVisible());
    EXPECT_TRUE(namesIn(trashFiles()).empty());
    EXPECT_EQ(filesUnder(scope, data), before);
    EXPECT_TRUE(sheet->executeButton()->isEnabled());
}

// The edit falls between the check and the run, after the check has already passed all four
// groups. The run therefore has to look at each group again just before it acts, and a refusal
// must stop that group alone.
TEST_F(QuickCleanupFlow, ACopyEditedUnderTheAlertRefusesItsGroupAndTheOthersRun) {
    QuickDuplicateCleanupSheet* sheet = open();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(pressCleanUp(sheet));
    QMessageBox* box = sheet->confirmation();
    ASSERT_TRUE(box) << sheet->state().preparationError().value_or("");

    // The second group's other copy is edited at its size, its times put back, while the alert shows.
    const std::string edited = copy(1, 1);
    struct stat was {};
    // The times are read before the write, because the write itself would change the modification
    // time that has to be restored.
    ASSERT_EQ(::stat(edited.c_str(), &was), 0);
    // Opened without truncating, and four bytes are overwritten at offset 1000 of a file larger
    // than a megabyte, so the length stays as it was.
    const int fd = ::open(edited.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "EDIT", 4, 1000), 4);
    ::close(fd);
    // The first entry is the access time, the second the modification time. With both put back and
    // the size unchanged, a comparison of size and modification time would not notice the edit.
    // The inode's change time cannot be set this way and still moves.
    const timespec times[2] = {was.st_atim, was.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, edited.c_str(), times, 0), 0);
    // Recorded after the edit, so that the final comparison expects the edited bytes in group 1
    // and would notice if the run had touched or restored them.
    const auto afterEdit = filesUnder(scope, data);

    for (QAbstractButton* button : box->buttons()) {
        if (box->buttonRole(button) == QMessageBox::DestructiveRole) button->click();
    }
    ASSERT_TRUE(waitIdle(sheet));

    // Every group but the edited one is done and reported: the run went on after it.
    EXPECT_EQ(reported, (std::vector<std::vector<std::string>>{{groups[0].id, groups[2].id, groups[3].id}}));
    EXPECT_EQ(trashedOriginals(), (std::set<std::string>{copy(0, 1), copy(2, 1), copy(3, 1)}));
    const auto written = writtenJournals();
    ASSERT_EQ(written.size(), 3u);
    for (const auto& journal : written) {
        EXPECT_NE(journal.actionID, groups[1].id);
        EXPECT_EQ(journal.status, CleanupExecutionStatus::completed);
    }
    // The edited group untouched.
    std::map<std::string, std::string> expected = afterEdit;
    for (const std::size_t g : {0u, 2u, 3u}) expected.erase(copy(g, 1));
    EXPECT_EQ(filesUnder(scope, data), expected);

    // The error line gives the re-check's refusal, naming the group it stopped at; the outcome is amber.
    const std::string refusal =
        groups[1].title + ": " +
        CleanupPlanPreparationError(CleanupPlanPreparationError::Kind::targetsChanged).description();
    // The expected text is put together from the group's title and the error class's own
    // description, so the test pins which error is shown and for which group, not its wording.
    EXPECT_EQ(sheet->state().preparationError(), refusal);
    ASSERT_TRUE(sheet->errorLine()->isVisibleTo(sheet));
    EXPECT_EQ(sheet->errorLine()->text().toStdString(), refusal);
    EXPECT_EQ(sheet->outcomeLine()->symbol(), "exclamationmark.triangle.fill");
    EXPECT_EQ(sheet->outcomeLine()->color(), AppTheme::amber());
    // The refused group still counts as selected, so it reads 3 of 4, and the amber warning goes
    // with a run that was completed only in part.
    EXPECT_EQ(sheet->outcomeLine()->text(),
              QStringLiteral("3 von 4 ausgewählten Gruppen abgeschlossen und protokolliert."));
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet->list()->model()->rowCount(), 4); // the finished sheet keeps every group it ran
}

// A refusal leaves nothing prepared, whether the check refused a copy that grew before it or the
// run refused one that grew while the alert showed: nothing moves, the red "Jetzt bereinigen" is
// disabled and "Erneut prüfen" is offered; a re-check that passes brings the confirmation back.
TEST_F(QuickCleanupFlow, ARefusalLeavesNothingPreparedAndOffersOnlyTheRecheck) {
    // Both rounds work on the same tree, so the growth from the first round is still there in the
    // second. That is why each round has its own group: 0 for the check, 1 for the run.
    for (const bool atExecution : {false, true}) {
        SCOPED_TRACE(atExecution ? "refused by the run" : "refused by the check");
        // Each round grows a group of its own; the second leaves out the first one's.
        const std::size_t g = atExecution ? 1 : 0;
        // Appending four bytes changes the size, so this is an easier change to notice than an
        // edit in place. The stream is local to the lambda and is flushed and closed when it
        // returns, so the bytes are on the disk before the next step.
        const auto grow = [&] {
            std::ofstream grown(copy(g, 1), std::ios::binary | std::ios::app);
            grown << "more";
        };
        QuickDuplicateCleanupSheet* sheet = open();
        ASSERT_TRUE(sheet);
        // Refused by the run, the grown group is the only one selected: nothing else runs beside it.
        if (atExecution) {
            for (std::size_t other = 0; other < groups.size(); ++other) {
                if (other != g) sheet->state().setSelected(groups[other].id, false);
            }
        }
        EXPECT_FALSE(sheet->recheckButton()->isVisibleTo(sheet));
        // The moment of growth is the one difference between the rounds: here before the check,
        // which then refuses by itself, or further down while the box is open, so that the check
        // passes and the run refuses.
        if (!atExecution) grow();
        ASSERT_TRUE(pressCleanUp(sheet));
        if (atExecution) {
            QMessageBox* box = sheet->confirmation();
            ASSERT_TRUE(box) << sheet->state().preparationError().value_or("");
            grow();
            for (QAbstractButton* button : box->buttons()) {
                if (box->buttonRole(button) == QMessageBox::DestructiveRole) button->click();
            }
            ASSERT_TRUE(waitIdle(sheet));
        }
        // Taken after the refusal, as the state that the re-check and its cancelled confirmation
        // have to leave alone.
        const auto afterGrowth = filesUnder(scope, data);

        EXPECT_FALSE(sheet->confirmation());
        EXPECT_TRUE(namesIn(trashFiles()).empty());
        EXPECT_TRUE(reported.empty());
        EXPECT_FALSE(sheet->state().preparedBatch());
        EXPECT_TRUE(sheet->state().wasRefused());
        EXPECT_EQ(sheet->errorLine()->text().toStdString(),
                  groups[g].title + ": " +
                      CleanupPlanPreparationError(CleanupPlanPreparationError::Kind::targetsChanged).description());
        // The outcome line reports on groups that were carried out. Here none were, so only the
        // error line speaks, and the list stays unlocked so that the selection can be changed.
        EXPECT_FALSE(sheet->outcomeLine()->isVisibleTo(sheet));
        EXPECT_FALSE(sheet->list()->isLocked());
        EXPECT_EQ(sheet->executeButton()->text(), QStringLiteral("Jetzt bereinigen"));
        EXPECT_TRUE(sheet->executeButton()->isVisibleTo(sheet));
        EXPECT_FALSE(sheet->executeButton()->isEnabled());
        ASSERT_TRUE(sheet->recheckButton()->isVisibleTo(sheet));
        EXPECT_EQ(sheet->recheckButton()->text(), QStringLiteral("Erneut prüfen"));
        EXPECT_TRUE(sheet->recheckButton()->isEnabled());
        EXPECT_TRUE(sheet->cancelButton()->isVisibleTo(sheet));

        // The re-check with the grown group left out passes: the confirmation opens, the cleanup is
        // offered again, and nothing has moved yet.
        sheet->state().setSelected(groups[g].id, false);
        // In the second round the grown group was the only one selected, so leaving it out would
        // leave nothing to check; group 2 takes its place. In the first round groups 1 to 3 are
        // still selected.
        if (atExecution) sheet->state().setSelected(groups[g + 1].id, true);
        // Taking out the refused group is not enough to allow the cleanup again: a new check has
        // to pass first.
        EXPECT_FALSE(sheet->executeButton()->isEnabled());
        QTest::mouseClick(sheet->recheckButton(), Qt::LeftButton);
        ASSERT_TRUE(waitIdle(sheet));
        QMessageBox* box = sheet->confirmation();
        ASSERT_TRUE(box) << sheet->state().preparationError().value_or("");
        EXPECT_FALSE(sheet->state().wasRefused());
        EXPECT_FALSE(sheet->recheckButton()->isVisibleTo(sheet));
        EXPECT_TRUE(sheet->executeButton()->isEnabled());
        // Leaves through the cancelling button this time, so the comparison that follows shows
        // that a passed re-check alone moves nothing.
        for (QAbstractButton* button : box->buttons()) {
            if (box->buttonRole(button) == QMessageBox::RejectRole) button->click();
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(filesUnder(scope, data), afterGrowth);
        // The next round opens a new sheet and overwrites the pointer; without this the old dialog
        // would stay open on the host window, still modal to it.
        delete dialog.data();
        QCoreApplication::processEvents();
    }
}

// Builds the sheet through the real router instead of the fixture's open(), to show that the
// presented flag opens it and that cancelling it clears the flag again.
TEST_F(QuickCleanupFlow, DuplikateBereinigenOpensTheSheetThroughTheRouter) {
    router = std::make_unique<SheetRouter>(*model, &window);
    // The kinds of sheet have to be registered before the flag is set, since the router needs to
    // know how to build the one it is asked for.
    registerStandardSheets(*router);
    model->actionSelection().setIsQuickCleanupPresented(true);
    QCoreApplication::processEvents();
    ASSERT_EQ(router->currentKind(), SheetContent::quickCleanup);
    auto* sheet = router->currentSheet()->findChild<QuickDuplicateCleanupSheet*>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->list()->model()->rowCount(), 4);
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(router->currentSheet());
    EXPECT_FALSE(model->actionSelection().isQuickCleanupPresented());
}

TEST_F(QuickCleanupFlow, RowsAndWarningsRenderInBothSchemes) {
    QuickDuplicateCleanupSheet* sheet = open();
    ASSERT_TRUE(sheet);
    sheet->state().setSelected(groups[1].id, false);
    // Gives the three rows that are looked at different appearances: row 0 selected with the
    // trash, row 1 unselected, row 2 with permanent deletion.
    sheet->state().setMethod(groups[2].id, CleanupExecutionMethod::deletePermanently);
    for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
        SCOPED_TRACE(scheme == ColorScheme::dark ? "dark" : "light");
        applyColorScheme(dialog, scheme);
        QCoreApplication::processEvents();
        const QImage image = sheet->grab().toImage();
        ASSERT_FALSE(image.isNull());
        const double ratio = image.devicePixelRatio();
        // Takes sheet coordinates and scales them to the image's real pixels: at a device ratio of
        // 2 the point (10, 5) is read at pixel (20, 10).
        const auto pixel = [&](QPointF at) { return image.pixelColor((at * ratio).toPoint()); };
        // Row geometry counts from the viewport's corner, but the image shows the whole sheet, so
        // this offset has to be added to each point taken from a row.
        const QPoint origin = sheet->list()->viewport()->mapTo(sheet, QPoint(0, 0));
        EXPECT_EQ(pixel(QPointF(sheet->width() - 4, 2)).rgb(), sheetBackground(scheme).rgb());
        // A selected row's card, and the unselected row's card at 45 % under 62 % opacity.
        const auto card = [&](int row) {
            const QRectF c = sheet->list()->geometryOf(row).card;
            return pixel(QPointF(origin) + QPointF(c.left() + 4, c.center().y()));
        };
        EXPECT_TRUE(test::near(card(0), sheetCardFill(scheme))) << card(0).name().toStdString();
        QColor faint = sheetCardFill(scheme);
        // The two opacities multiply to 0.45 * 0.62 = 0.279, so the expected colour is about 28 %
        // card fill over 72 % sheet background.
        faint.setAlphaF(float(0.45 * 0.62));
        EXPECT_TRUE(test::near(card(1), test::over(faint, sheetBackground(scheme)))) << card(1).name().toStdString();
        // The method fields' symbols: cyan for the trash, amber for permanent deletion.
        const auto methodSymbol = [&](int row) {
            const QRectF m = sheet->list()->geometryOf(row).method;
            const QRectF symbol(QPointF(origin) + QPointF(m.left() + 9, m.top()), QSizeF(14, m.height()));
            // The glyph's most vivid pixel (its edges are blended with the field).
            QColor best;
            for (int y = int(symbol.top()); y < int(symbol.bottom()); ++y) {
                for (int x = int(symbol.left()); x < int(symbol.right()); ++x) {
                    const QColor c = pixel(QPointF(x, y));
                    // Saturation times value is the spread between the strongest and the weakest
                    // colour channel: 0 for white, grey and black, 1 for pure cyan. The highest
                    // product therefore picks the glyph's own colour and not a bright but
                    // colourless pixel of the field.
                    if (!best.isValid() || c.saturationF() * c.valueF() > best.saturationF() * best.valueF()) best = c;
                }
            }
            return best;
        };
        EXPECT_GT(methodSymbol(0).blueF(), 0.8f); // cyan
        EXPECT_GT(methodSymbol(2).redF(), 0.8f);  // amber
        // The low blue is what separates amber from the cyan of row 0 and from a plain white
        // pixel, which would also pass the test for red.
        EXPECT_LT(methodSymbol(2).blueF(), 0.4f);
    }
}

TEST(QuickCleanupSheet, TheSnapshotSheetSaysSampledGroupsAreProvedWithTheBoxOff) {
    auto widget = quickCleanupSnapshotSheet(ScanSnapshot::preview(Timestamp::now()), false);
    auto* sheet = qobject_cast<QuickDuplicateCleanupSheet*>(widget.get());
    ASSERT_TRUE(sheet);
    // The snapshot's sampled group is the unselected one: select it.
    sheet->state().toggleAll();
    ASSERT_TRUE(sheet->state().selectionHasSampledGroups());
    EXPECT_EQ(sheet->explanationLine()->symbol(), "lock.shield");
    sheet->checksumBox()->setChecked(false);
    // No warning that sampled groups go unproved: they never do.
    EXPECT_EQ(sheet->explanationLine()->symbol(), "lock.shield");
    EXPECT_NE(sheet->explanationLine()->color(), AppTheme::amber());
    EXPECT_TRUE(sheet->explanationLine()->text().startsWith(QStringLiteral("Stichprobengruppen werden")));
    sheet->checksumBox()->setChecked(true);
    EXPECT_EQ(sheet->explanationLine()->symbol(), "lock.shield");
    // Select-all with all selected clears, and the execute button follows.
    EXPECT_TRUE(sheet->executeButton()->isEnabled());
    // An empty selection has to disable the execute button, and the toggle's tooltip now names the
    // opposite action, because the next click would select all again.
    QTest::mouseClick(sheet->selectAllButton(), Qt::LeftButton);
    EXPECT_TRUE(sheet->state().selectedActionIDs().empty());
    EXPECT_FALSE(sheet->executeButton()->isEnabled());
    EXPECT_EQ(sheet->selectAllButton()->toolTip(), QStringLiteral("Alle auswählen"));

    // The same preview shown in the middle of a run: the progress text counts groups done against
    // groups in the run, and the list is locked while it lasts.
    auto running = quickCleanupSnapshotSheet(ScanSnapshot::preview(Timestamp::now()), true);
    auto* busy = qobject_cast<QuickDuplicateCleanupSheet*>(running.get());
    ASSERT_TRUE(busy);
    EXPECT_TRUE(busy->progressBlock()->isVisibleTo(busy));
    EXPECT_EQ(busy->progressText(), QStringLiteral("Bereinigung läuft · 1/2 Gruppen"));
    EXPECT_TRUE(busy->list()->isLocked());
}

// Pairs of visible sibling widgets under `root` whose rectangles overlap.
std::vector<std::string> overlappingSiblings(const QWidget& root) {
    std::vector<std::string> found;
    std::vector<const QWidget*> parents{&root};
    // Looks at the root and at all widgets below it as possible parents, so overlaps are found at
    // any depth and not just among the root's own children.
    for (const QWidget* child : root.findChildren<QWidget*>()) parents.push_back(child);
    for (const QWidget* parent : parents) {
        std::vector<const QWidget*> shown;
        for (const QObject* object : parent->children()) {
            const auto* widget = qobject_cast<const QWidget*>(object);
            // Windows such as menus are left out because they float above the layout, and empty
            // widgets because they cover nothing. Visibility is asked relative to the root, so the
            // result does not depend on the root being on the screen.
            if (widget && !widget->isWindow() && widget->isVisibleTo(&root) && !widget->size().isEmpty())
                shown.push_back(widget);
        }
        for (std::size_t i = 0; i < shown.size(); ++i) {
            for (std::size_t j = i + 1; j < shown.size(); ++j) {
                // Siblings share their parent's coordinates, so their rectangles can be compared
                // directly. Touching is allowed: one that starts at 0 with width 10 covers 0 to 9
                // and does not meet one that starts at 10.
                if (shown[i]->geometry().intersects(shown[j]->geometry())) {
                    found.push_back(std::string(shown[i]->metaObject()->className()) + " " +
                                    shown[i]->objectName().toStdString() + " / " + shown[j]->metaObject()->className() +
                                    " " + shown[j]->objectName().toStdString());
                }
            }
        }
    }
    return found;
}

bool inside(const QRectF& outer, const QRectF& inner) {
    // Half a pixel of slack absorbs rounding: against an outer edge at 100, an inner edge at 100.4
    // passes and one at 100.6 does not. Empty rectangles are accepted first, because
    // QRectF::contains says no to them although they draw nothing.
    return inner.isEmpty() || outer.adjusted(-0.5, -0.5, 0.5, 0.5).contains(inner);
}

// A group whose first copy has a 250-byte name, its copies in folders as long, one set to
// "Endgültig": at the sheet's least size no part of a row reaches into another, every text stays in
// its column or field, the names are elided in their middle and whole in the tooltip and the
// keeper's menu, and the footer warns in red of the copy deleted for good.
TEST(QuickCleanupSheet, A250ByteNameStaysInItsColumnAtTheLeastSizeAndEndgueltigIsWarnedOf) {
    // 13 characters at the front, 233 in the middle and 4 for the ending make 250, just under the
    // usual Linux limit of 255 bytes for a file name. It has no spaces, so it cannot be wrapped
    // between words.
    const std::string longName = std::string("Urlaubsvideo_") + std::string(233, 'x') + ".mov";
    ASSERT_EQ(longName.size(), 250u);
    const std::string folder = "/data/" + std::string(120, 'f') + "/";
    const auto group = [&](const std::string& id, const std::string& name, std::size_t copies) {
        NextBestAction action;
        action.id = id;
        action.title = "Identische Dateien";
        action.verificationKind = ActionVerificationKind::exactFile;
        action.savingsExpectedBytes = 9'200'000'000'000;
        // One copy of each group is kept, so a group of three has two affected items. The savings
        // of 9.2 terabytes give the last column a long text to fit in as well.
        action.affectedItems = std::int64_t(copies - 1);
        for (std::size_t i = 0; i < copies; ++i) {
            action.targets.push_back(ActionTarget{.id = id + "-" + std::to_string(i),
                                                  .nodeID = std::nullopt,
                                                  .pathHint = folder + std::to_string(i) + "/" + name,
                                                  .logicalBytes = 1,
                                                  .affectedItems = 1});
        }
        return action;
    };
    // The second name is the opposite case: it is made of words and can wrap, so both ways of
    // breaking a long name are laid out. Its three copies also make the numbers in the warning
    // differ from the first group's.
    const std::vector<NextBestAction> groups{group("long", longName, 2), group("words",
                                                                               "ein Name aus vielen "
                                                                               "Wörtern, der umbricht und "
                                                                               "dann noch weiter geht.txt",
                                                                               3)};
    // The state gets just the groups, with its other arguments null or empty. The paths are made
    // up, so the test keeps to layout, menus and warnings and does not press the execute button.
    auto state =
        std::make_unique<QuickCleanupSheetState>(groups, nullptr, nullptr, std::string(), WorkerBridge::Poster());
    state->setMethod("long", CleanupExecutionMethod::deletePermanently);
    QuickDuplicateCleanupSheet sheet(std::move(state), nullptr);
    applyColorScheme(&sheet, ColorScheme::light);
    sheet.resize(sheet.minimumSizeHint());
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    QCoreApplication::processEvents();
    // The measurements below are meant for the tightest layout, so the width has to be exactly the
    // minimum; a wider sheet could hide an overlap.
    ASSERT_EQ(sheet.width(), 900);

    // Reports each overlapping pair as a failure of its own and goes on, so that one run shows all
    // of them.
    for (const std::string& pair : overlappingSiblings(sheet)) ADD_FAILURE() << "overlap: " << pair;

    QuickCleanupListView* list = sheet.list();
    ASSERT_EQ(list->rowModel()->rowCount(), 2);
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        const QuickCleanupRowGeometry g = list->geometryOf(row);
        // The five parts of a row must lie within the card and be clear of each other, which the
        // inner loop checks once for each of the ten pairs.
        const QRectF parts[] = {g.checkbox, g.group, g.keeper, g.method, g.savings};
        for (std::size_t i = 0; i < std::size(parts); ++i) {
            EXPECT_TRUE(inside(g.card, parts[i])) << i;
            for (std::size_t j = i + 1; j < std::size(parts); ++j)
                EXPECT_FALSE(parts[i].intersects(parts[j])) << i << j;
        }
        EXPECT_TRUE(inside(QRectF(list->viewport()->rect()), g.card));
        const QuickCleanupRowContent& content = list->rowModel()->row(row);
        // Asks for the placed pieces of text directly, so their rectangles can be checked without
        // reading pixels.
        const QuickCleanupRowText text = QuickCleanupRowText::make(g, content);
        // The last piece is the count line and those before it are the name, so at least two are
        // needed for the name put together below to hold anything.
        ASSERT_GE(text.group.size(), 2u);
        EXPECT_LE(text.group.size(), 3u) << "two lines of name and the count line";
        for (const auto& piece : text.group) EXPECT_TRUE(inside(g.group, piece.rect)) << piece.text.toStdString();
        ASSERT_FALSE(text.keeper.empty());
        EXPECT_LE(text.keeper.size(), 2u);
        for (const auto& piece : text.keeper) EXPECT_TRUE(inside(text.keeperText, piece.rect));
        EXPECT_TRUE(inside(g.keeper, text.keeperText));
        EXPECT_TRUE(inside(text.methodText, text.method.rect));
        EXPECT_TRUE(inside(g.method, text.methodText));
        EXPECT_TRUE(inside(g.savings, text.savings.rect));
        // Start and end of the name and the path stay; their middle gives way.
        QString name;
        // Stops before the last piece to leave out the count line: with three pieces it joins
        // numbers 0 and 1. Adding to i instead of subtracting from the unsigned size avoids a
        // wrap-around.
        for (std::size_t i = 0; i + 1 < text.group.size(); ++i) name += text.group[i].text;
        QString path;
        for (const auto& piece : text.keeper) path += piece.text;
        if (row == 0) {
            EXPECT_TRUE(name.startsWith(QStringLiteral("Urlaubsvideo_"))) << name.toStdString();
            EXPECT_TRUE(name.endsWith(QStringLiteral(".mov"))) << name.toStdString();
            // The character is the ellipsis. Together with the checks on start and end it shows
            // that the name was shortened in the middle, so the file's ending stays readable.
            EXPECT_TRUE(name.contains(QChar(0x2026)));
            EXPECT_TRUE(path.startsWith(QStringLiteral("/data/"))) << path.toStdString();
            EXPECT_TRUE(path.endsWith(QStringLiteral(".mov"))) << path.toStdString();
        }
        // The whole path in the row's tooltip and in the keeper's menu.
        EXPECT_EQ(content.groupPath, groups[std::size_t(row)].targets.front().pathHint);
        sheet.openKeeperMenu(row);
        ASSERT_TRUE(sheet.openMenu());
        const QList<QAction*> items = sheet.openMenu()->actions();
        // The menu lists all copies of the group, as any of them can be made the one to keep, and
        // it gives the first path in full where the row shortens it.
        ASSERT_EQ(std::size_t(items.size()), groups[std::size_t(row)].targets.size());
        EXPECT_EQ(items.front()->text(), QString::fromStdString(groups[std::size_t(row)].targets.front().pathHint));
        // The menu has to be closed before the next row is opened, so that openMenu() then returns
        // that row's menu and not this one.
        sheet.openMenu()->close();
        QCoreApplication::processEvents();
    }

    // The footer warns of the copy "Endgültig" deletes, in red, as the combined sheet does.
    SymbolLine* warning = sheet.permanentWarning();
    ASSERT_TRUE(warning->isVisibleTo(&sheet));
    // One copy of the group is kept, so two copies give one deletion. Once the second group with
    // its three copies is switched over too, the count is 1 + 2 = 3 and the sentence changes to
    // the plural.
    EXPECT_EQ(warning->text(),
              QStringLiteral("1 Kopie wird endgültig gelöscht — kein Papierkorb, keine Wiederherstellung"));
    EXPECT_EQ(warning->color(), actionPlanDestructiveTint());
    EXPECT_EQ(warning->symbol(), "exclamationmark.triangle.fill");
    sheet.state().setMethod("words", CleanupExecutionMethod::deletePermanently);
    EXPECT_EQ(warning->text(),
              QStringLiteral("3 Kopien werden endgültig gelöscht — kein Papierkorb, keine Wiederherstellung"));
    sheet.state().setMethod("long", CleanupExecutionMethod::moveToTrash);
    sheet.state().setMethod("words", CleanupExecutionMethod::moveToTrash);
    // The same line follows each change of method at once, and it goes away when no group is left
    // on permanent deletion.
    EXPECT_FALSE(warning->isVisibleTo(&sheet));
}

} // namespace
} // namespace quorvane::app
