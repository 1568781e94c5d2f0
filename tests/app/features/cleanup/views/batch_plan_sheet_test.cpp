/*
 * Drives the sheet that runs several cleanup actions as one batch, and checks disk, trash,
 * journals and the reported action ids after real clicks. SetUp scans a temporary tree and picks
 * out four groups; a test opens the sheet either alone through openAlone(), which records reports
 * in `executed`, or through the router when the tie to the view model's selection matters. After
 * that the main button prepares, waitIdle() waits and confirm() executes. Expected disk states are
 * derived from `before` or a later map by taking out what the plans removed. The last test uses a
 * ready-made sheet over a preview snapshot instead of a scan.
 */
#include <cerrno>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

#include "app/app/appearance_controller.h"
#include "app/app/standard_sheets.h"
#include "app/core/shown_text.h"
#include "app/design/app_theme.h"
#include "app/features/cleanup/action_plan_sheet_content.h"
#include "app/features/cleanup/batch_plan_sheet_state.h"
#include "app/features/cleanup/views/batch_plan_sheet.h"
#include "app/features/shared/sheet_chrome.h"
#include "app/features/workspace/actions_panel_content.h"
#include "app/features/workspace/views/sheet_router.h"
#include "app/state/workspace_view_model.h"
#include "app_core_fixture.h"
#include "checked_model.h"
#include "engine/cleanup/cleanup_batch_preparation_error.h"
#include "engine/cleanup/cleanup_plan_preparation_error.h"
#include "engine/platform/file_path.h"
#include "engine/scan/native_file_scanner.h"
#include "engine/support/json.h"
#include "engine/text/byte_format.h"
#include "engine/text/system_error_text.h"
#include "support/file_checks.h"
#include "support/scan_fixture.h"

namespace quorvane::app {
namespace {

using quorvane::test::filesUnder;
using quorvane::test::namesIn;
using quorvane::test::readFile;

// The statuses of the journal files in a folder.
std::vector<std::string> journalStatuses(const std::string& folder) {
    // One status per journal, in the order namesIn gives. A journal that cannot be read or has no
    // status adds an empty string instead of being dropped, so comparing the whole list also
    // checks the number of journals.
    std::vector<std::string> statuses;
    for (const std::string& name : namesIn(folder)) {
        if (!name.ends_with(".json")) continue;
        const Json json = Json::parse(readFile(folder + "/" + name).value_or("{}"));
        statuses.push_back(json.value("status", std::string()));
    }
    return statuses;
}

// Two groups of duplicate files (three copies of one, two of another) and a pair of identical
// folders among unrelated files, scanned as the application scans, with the data folder (trash,
// journals) inside the same temporary folder.
class BatchPlanSheetFlow : public ::testing::Test {
protected:
    void SetUp() override {
        // Remembered for TearDown, because the variable outlives the test in the process.
        if (const char* previous = std::getenv("XDG_DATA_HOME")) previousData = previous;
        // Three identical files of 921,600 bytes; the keeper leaves two for removal.
        const std::string first = quorvane::test::patternedContents('q', 900 * 1024);
        fixture.tree.write("scope/a/film.mov", first);
        fixture.tree.write("scope/b/film-kopie.mov", first);
        fixture.tree.write("scope/c/film (1).mov", first);
        const std::string second = quorvane::test::patternedContents('r', 500 * 1024);
        fixture.tree.write("scope/d/album.zip", second);
        fixture.tree.write("scope/e/album.zip", second);
        // Both files of the folder are the same in one and two, so the scan offers the folders as
        // a group and data.bin inside them as a group of files. The overlap test needs both.
        fixture.tree.write("scope/pair/one/data.bin", quorvane::test::patternedContents('x', 200 * 1024));
        fixture.tree.write("scope/pair/one/notes.txt", "hello");
        fixture.tree.write("scope/pair/two/data.bin", quorvane::test::patternedContents('x', 200 * 1024));
        fixture.tree.write("scope/pair/two/notes.txt", "hello");
        fixture.tree.write("scope/other/notes.txt", "notes");
        fixture.tree.mkdir("data");
        // Resolved, so that the paths compared as strings later have one spelling even if the
        // temporary folder lies behind a symbolic link.
        scope = *platform::realPath(fixture.tree.path("scope"));
        data = *platform::realPath(fixture.tree.path("data"));
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);

        const NativeScanCancellation token;
        snapshot = NativeFileScanner::scan(scope, quorvane::test::scanOptions(), token);
        for (const NextBestAction& candidate : snapshot->actions) {
            // The number of copies is enough to recognise this group, as no other file was written
            // three times.
            if (candidate.verificationKind == ActionVerificationKind::exactFile && candidate.targets.size() == 3)
                threeCopies = candidate;
            // Two copies alone would also fit data.bin in the folder pair, so the name decides.
            if (candidate.verificationKind == ActionVerificationKind::exactFile && candidate.targets.size() == 2 &&
                candidate.targets[0].pathHint.ends_with("album.zip"))
                twoCopies = candidate;
            if (candidate.verificationKind == ActionVerificationKind::exactDirectory &&
                candidate.targets[0].pathHint.ends_with("pair/one"))
                folders = candidate;
            // The file group inside the folder pair. It is left out of selection(), since it
            // cannot run in one batch with the folders.
            if (candidate.verificationKind == ActionVerificationKind::exactFile &&
                candidate.targets[0].pathHint.ends_with("data.bin"))
                insideFolders = candidate;
        }
        // Stops the test before its body, so the tests may dereference the four groups unchecked.
        ASSERT_TRUE(threeCopies && twoCopies && folders && insideFolders) << "the scan found not every group";
        before = filesUnder(scope, data);

        WorkspaceServices services = fixture.services();
        services.locations.cleanupJournalDirectory = journals();
        model = std::make_unique<WorkspaceViewModel>(services, *snapshot);
        window.resize(1000, 900);
        window.show();
    }
    void TearDown() override {
        // Both ways a sheet can have been opened are taken down before the workers are joined, and
        // the environment is restored after that.
        router.reset();
        sheet.reset();
        BackgroundRun::joinRetiredWorkers(false);
        if (previousData) ::setenv("XDG_DATA_HOME", previousData->c_str(), 1);
    }

    std::string journals() const { return data + "/Quorvane/Cleanup Journals"; }
    std::string trashFiles() const { return data + "/Trash/files"; }
    // Turns a target's hint into the full path under which the file stands in `before` and in the
    // plans.
    static std::string pathOf(const ActionTarget& target) {
        return fullPath(QString::fromStdString(target.pathHint)).toStdString();
    }

    // The three actions in snapshot order, as the selection hands them over.
    std::vector<NextBestAction> selection() const {
        // Keeps the snapshot's order, on which tests rely when they take the plan at index 1 for
        // the album's.
        std::vector<NextBestAction> out;
        for (const NextBestAction& action : snapshot->actions) {
            if (action.id == threeCopies->id || action.id == twoCopies->id || action.id == folders->id)
                out.push_back(action);
        }
        return out;
    }

    // A sheet of its own over the engine, recording what it reports.
    BatchPlanSheet* openAlone(std::vector<NextBestAction> actions) {
        // The callback keeps each report as a list of its own, so `executed` shows how often the
        // sheet reported as well as which ids. Nothing here removes actions from the view model,
        // as the sheet is not tied to it.
        auto state = std::make_unique<BatchPlanSheetState>(
            std::move(actions), [this](const std::vector<std::string>& ids) { executed.push_back(ids); }, nullptr,
            journals(), model->workerPoster());
        sheet = std::make_unique<BatchPlanSheet>(std::move(state), nullptr);
        sheet->show();
        // The fixture keeps ownership; the pointer is good until TearDown or the next openAlone().
        return sheet.get();
    }

    // Says only that no work is running. A refused preparation ends idle as well, so the tests
    // look at preparedBatch() afterwards.
    static bool waitIdle(BatchPlanSheet* open) {
        return test::waitUntil([&] { return !open->state().isPreparing() && !open->state().isExecuting(); });
    }

    // The row of an action's card.
    static int rowOf(BatchPlanSheet* open, const std::string& id) {
        // The cards' order in the model is the row order, so the index found is the row; -1 if the
        // action has no card.
        const auto& cards = open->cardList()->cardModel()->cards();
        for (std::size_t i = 0; i < cards.size(); ++i) {
            if (cards[i].id == id) return int(i);
        }
        return -1;
    }

    // Clicks a field and picks the menu entry with `text`.
    static void pick(BatchPlanSheet* open, const QRect& field, const QString& text) {
        // The field's rectangle is in the coordinates of the list's viewport, so the click goes
        // there.
        QTest::mouseClick(open->cardList()->viewport(), Qt::LeftButton, {}, field.center());
        QMenu* menu = open->cardList()->openMenu();
        ASSERT_TRUE(menu);
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            // Compares the whole text, so the caller must give the entry exactly as the menu shows
            // it: the path hint for a keeper, the full label for a method.
            if (action->text() == text) chosen = action;
        }
        ASSERT_TRUE(chosen) << text.toStdString();
        chosen->trigger();
        // trigger() runs the entry without closing the menu as a click would, so the menu is
        // closed here; otherwise it would stay in the way of the next click.
        menu->close();
    }

    // Acknowledges, presses the execute button and confirms in the box.
    static void confirm(BatchPlanSheet* open, const QString& label) {
        open->acknowledgementBox()->setChecked(true);
        ASSERT_TRUE(open->mainButton()->isEnabled());
        QTest::mouseClick(open->mainButton(), Qt::LeftButton);
        // The box is open but does not block, so it can be read and answered in the lines that
        // follow.
        QMessageBox* box = open->confirmation();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        EXPECT_EQ(box->text(), QStringLiteral("Alle Bereinigungsaktionen ausführen?"));
        EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Abbrechen"));
        // Neither Return nor Escape may start a batch, so both belong to the button that cancels.
        EXPECT_EQ(box->escapeButton(), box->defaultButton());
        QAbstractButton* destructive = nullptr;
        for (QAbstractButton* button : box->buttons()) {
            if (box->buttonRole(button) == QMessageBox::DestructiveRole) destructive = button;
        }
        ASSERT_TRUE(destructive);
        EXPECT_EQ(destructive->text(), label);
        destructive->click();
        ASSERT_TRUE(waitIdle(open));
    }

    test::WorkspaceFixture fixture;
    std::optional<std::string> previousData;
    std::string scope;
    std::string data;
    std::optional<ScanSnapshot> snapshot;
    // Filled by SetUp from the scan; the first three make up selection().
    std::optional<NextBestAction> threeCopies, twoCopies, folders, insideFolders;
    // Contents by full path, the starting point for each expected state of the disk.
    std::map<std::string, std::string> before;
    std::unique_ptr<WorkspaceViewModel> model;
    QWidget window;
    // Stays null in tests that open the sheet alone.
    std::unique_ptr<SheetRouter> router;
    std::unique_ptr<BatchPlanSheet> sheet;
    // One inner list per report of the sheet.
    std::vector<std::vector<std::string>> executed;
};

// Mixes a changed keeper, a changed method and an untouched folder pair in one batch, so a setting
// that slipped from one card to another would show in the result on disk.
TEST_F(BatchPlanSheetFlow, ThreeActionsRunAsOneBatchWithALinkForOneGroup) {
    BatchPlanSheet* open = openAlone(selection());
    const test::CheckedModel checked(open->cardList()->model());
    ASSERT_EQ(open->state().actions().size(), 3u);
    const std::string film = threeCopies->id, album = twoCopies->id, pair = folders->id;
    EXPECT_EQ(open->state().actions()[0].id, film);
    EXPECT_EQ(open->state().actions()[1].id, album);
    EXPECT_EQ(open->state().actions()[2].id, pair);
    // Folders are offered no choice of method, so their card has no such field.
    EXPECT_TRUE(open->cardList()->methodFieldRect(rowOf(open, pair)).isEmpty());

    // The film's second copy stays; the album's removed copy becomes a link to the kept one.
    pick(open, open->cardList()->keeperFieldRect(rowOf(open, film)),
         QString::fromStdString(threeCopies->targets[1].pathHint));
    // Chosen through the menu rather than set in the state, which also tests that the click on the
    // field finds the right card.
    pick(open, open->cardList()->methodFieldRect(rowOf(open, album)), QStringLiteral("Papierkorb + symbolischer Link"));
    EXPECT_EQ(open->state().keeper(*threeCopies), threeCopies->targets[1].id);
    EXPECT_EQ(open->state().method(*twoCopies), CleanupExecutionMethod::replaceWithSymbolicLink);
    EXPECT_EQ(open->warningText(), QStringLiteral("1 Aktion ersetzt die Kopien durch symbolische Links"));

    QTest::mouseClick(open->mainButton(), Qt::LeftButton);
    ASSERT_TRUE(waitIdle(open));
    ASSERT_TRUE(open->state().preparedBatch()) << open->state().preparationError().value_or("");
    // A copy, so the planned operations can still be compared after the run, whatever the state
    // does with its batch.
    const PreparedCleanupBatch batch = *open->state().preparedBatch();
    // Two film copies, one album copy and one folder make four operations.
    EXPECT_EQ(batch.operationCount(), 4);
    // Prepared: what was checked is what runs, both pickers are locked and open no menu.
    EXPECT_FALSE(open->content().cards[0].keeperEnabled);
    EXPECT_FALSE(open->content().cards[0].methodEnabled);
    // A locked field must ignore the click: no menu opens and the album keeps its link method.
    QTest::mouseClick(open->cardList()->viewport(), Qt::LeftButton, {},
                      open->cardList()->methodFieldRect(rowOf(open, album)).center());
    EXPECT_FALSE(open->cardList()->openMenu());
    EXPECT_EQ(open->state().method(*twoCopies), CleanupExecutionMethod::replaceWithSymbolicLink);
    confirm(open, QStringLiteral("Ausgewählte Aktionen ausführen"));

    // Exactly the plans' operations are in the trash.
    std::set<std::string> removed;
    for (const PreparedCleanupPlan& plan : batch.plans()) {
        for (const PreparedCleanupOperation& operation : plan.operations) removed.insert(operation.originalPath);
    }
    // Four items in the trash for four operations. A folder counts once, as it is moved whole.
    EXPECT_EQ(namesIn(trashFiles()).size(), removed.size());
    EXPECT_EQ(removed.size(), 4u);
    // The album's keeper was not changed, so its first copy stays and the second becomes the link.
    const std::string kept = pathOf(twoCopies->targets[0]);
    const std::string linked = pathOf(twoCopies->targets[1]);
    std::error_code error;
    EXPECT_TRUE(std::filesystem::is_symlink(linked, error));
    // The link has to hold the full path of the kept copy.
    EXPECT_EQ(std::filesystem::read_symlink(linked, error).string(), kept);
    // Kept copies and everything else byte-identical; the removed items gone.
    auto expected = before;
    // Drops a removed path and what lay beneath it. The slash matters: without it the removal of
    // pair/two would also excuse a missing neighbour such as pair/two-old.
    std::erase_if(expected, [&](const auto& entry) {
        for (const std::string& path : removed) {
            if (entry.first == path || entry.first.starts_with(path + "/")) return true;
        }
        return false;
    });
    // The link now standing at the album's removed path is not expected here, so filesUnder must
    // not count it as a file; it is checked separately above.
    EXPECT_EQ(filesUnder(scope, data), expected);
    EXPECT_TRUE(expected.contains(pathOf(threeCopies->targets[1])));
    EXPECT_TRUE(expected.contains(kept));

    // Each plan writes a journal of its own, so a batch of three leaves three.
    EXPECT_EQ(journalStatuses(journals()), (std::vector<std::string>{"completed", "completed", "completed"}));
    // The three ids arrive in a single report and in batch order.
    EXPECT_EQ(executed, (std::vector<std::vector<std::string>>{{film, album, pair}}));
    EXPECT_EQ(open->outcomeText(), QStringLiteral("3/3 Aktionen abgeschlossen und protokolliert."));
    ASSERT_TRUE(open->content().outcome);
    EXPECT_EQ(open->content().outcome->color, AppTheme::teal());
    EXPECT_TRUE(open->errorText().isEmpty());
    EXPECT_EQ(open->mainButton()->text(), QStringLiteral("Schließen"));
    EXPECT_TRUE(open->mainButton()->isDefault());
    EXPECT_FALSE(open->cancelButton()->isVisible());
}

// Each plan is checked again on its own when the batch runs. The changed plan sits in the middle,
// which shows that the ones before and after it still run.
TEST_F(BatchPlanSheetFlow, ACopyGrownAfterPreparingRefusesItsOwnPlanAndTheOthersRun) {
    BatchPlanSheet* open = openAlone(selection());
    QTest::mouseClick(open->mainButton(), Qt::LeftButton);
    ASSERT_TRUE(waitIdle(open));
    ASSERT_TRUE(open->state().preparedBatch()) << open->state().preparationError().value_or("");
    // The album's copy that the plan removes grows.
    const std::string grown = open->state().preparedBatch()->plans()[1].operations[0].originalPath;
    {
        // The inner block closes the stream, so the added bytes are on disk before the map below
        // is taken.
        std::ofstream out(grown, std::ios::binary | std::ios::app);
        out << "more";
    }
    // The grown copy must stay as it is now, so this map and not `before` is the reference.
    const auto afterGrowth = filesUnder(scope, data);
    confirm(open, QStringLiteral("Alle in den Papierkorb verschieben"));

    // The film's plan and the one after the album's ran and are reported; the album's stayed untouched.
    const auto& plans = open->state().preparedBatch()->plans();
    ASSERT_EQ(plans.size(), 3u);
    // The refused action is missing from the report; otherwise the view model would drop an action
    // that was never carried out.
    EXPECT_EQ(executed, (std::vector<std::vector<std::string>>{{threeCopies->id, plans[2].actionID}}));
    // Two film copies and one folder.
    EXPECT_EQ(namesIn(trashFiles()).size(), 3u);
    // The refused plan leaves no journal, not even a failed one.
    EXPECT_EQ(journalStatuses(journals()), (std::vector<std::string>{"completed", "completed"}));
    auto expected = afterGrowth;
    // Plans 0 and 2 ran; plan 1, the album's, is skipped so that its files stay in the expected
    // map.
    for (const std::size_t ran : {0u, 2u}) {
        for (const PreparedCleanupOperation& operation : plans[ran].operations) {
            for (auto it = expected.begin(); it != expected.end();) {
                const bool inside =
                    it->first == operation.originalPath || it->first.starts_with(operation.originalPath + "/");
                // erase() invalidates the iterator it is given and returns the next one, so the
                // loop moves on by one or the other.
                it = inside ? expected.erase(it) : std::next(it);
            }
        }
    }
    EXPECT_EQ(filesUnder(scope, data), expected);
    // The refusal names the album's action, whose plan the grown copy stopped.
    EXPECT_EQ(open->errorText().toStdString(),
              twoCopies->title + ": " +
                  CleanupPlanPreparationError(CleanupPlanPreparationError::Kind::targetsChanged).description());
    EXPECT_EQ(open->outcomeText(), QStringLiteral("2/3 Aktionen abgeschlossen und protokolliert."));
    ASSERT_TRUE(open->content().outcome);
    EXPECT_EQ(open->content().outcome->color, AppTheme::amber());
    // A batch that ran in part counts as finished; the amber colour and the error text carry the
    // difference.
    EXPECT_EQ(open->state().phase(), BatchPlanPhase::done);
}

TEST_F(BatchPlanSheetFlow, AFileActionInsideAFolderActionOverlapsAndNothingIsPrepared) {
    // Both groups keep their first target, so the folder plan would remove pair/two while the file
    // plan would remove a file inside it. Run one after the other, the second would no longer find
    // its file.
    BatchPlanSheet* open = openAlone({*folders, *insideFolders});
    QTest::mouseClick(open->mainButton(), Qt::LeftButton);
    ASSERT_TRUE(waitIdle(open));
    EXPECT_FALSE(open->state().preparedBatch());
    // The folder plan removes pair/two, the file plan pair/two/data.bin inside it: both rows named.
    const std::string removedFolder = pathOf(folders->targets[1]);
    // The expected text comes from the error type itself, given the path as well as the ids and
    // titles of both actions.
    EXPECT_EQ(open->errorText().toStdString(),
              CleanupBatchPreparationError::overlappingActions({removedFolder}, {folders->id, insideFolders->id},
                                                               {folders->title, insideFolders->title})
                  .description());
    // The path is handed to the error but must not appear in its text, which names the actions by
    // title.
    EXPECT_EQ(open->errorText().toStdString().find(removedFolder), std::string::npos);
    // The main button now offers another check instead of execution, as there is no batch to run.
    EXPECT_EQ(open->mainButton()->text(), QStringLiteral("Alle erneut prüfen"));
    EXPECT_EQ(filesUnder(scope, data), before);
    EXPECT_TRUE(namesIn(trashFiles()).empty());
    EXPECT_TRUE(executed.empty());
}

TEST_F(BatchPlanSheetFlow, TheFinishedSheetKeepsListingWhatItRanAfterTheSelectionDropsIt) {
    // Opened through the router, as here the sheet has to follow the view model's selection and
    // the selection has to react to the run.
    router = std::make_unique<SheetRouter>(*model, &window);
    registerStandardSheets(*router);
    model->actionSelection().setSelectedActionIDs({threeCopies->id, twoCopies->id});
    // Set after the selection, so that the sheet finds its two actions when it opens.
    model->actionSelection().setIsBatchPlanPresented(true);
    QCoreApplication::processEvents();
    QDialog* dialog = router->currentSheet();
    ASSERT_TRUE(dialog);
    auto* open = dialog->findChild<BatchPlanSheet*>();
    ASSERT_TRUE(open);
    EXPECT_EQ(dialog->size(), QSize(720, 650));
    EXPECT_EQ(open->cardList()->cardModel()->rowCount(), 2);
    // "2 Aktionen " is 11 bytes long; the figures after it are checked once the run is over.
    EXPECT_EQ(open->summaryText().toStdString().substr(0, 11), "2 Aktionen ");

    // A change of the view model that keeps the selection rebuilds nothing.
    QSignalSpy resets(open->cardList()->cardModel(), &QAbstractItemModel::modelReset);
    // Sets the same two ids again. The spy was created just before, so a single reset would come
    // from this line.
    model->actionSelection().setSelectedActionIDs({threeCopies->id, twoCopies->id});
    QCoreApplication::processEvents();
    EXPECT_EQ(resets.count(), 0);

    QTest::mouseClick(open->mainButton(), Qt::LeftButton);
    ASSERT_TRUE(waitIdle(open));
    confirm(open, QStringLiteral("Alle in den Papierkorb verschieben"));
    // The executed actions left the selection; the finished sheet still lists them with their figures.
    EXPECT_TRUE(model->actionSelection().selectedActionIDs().empty());
    // Gives the sheet the chance to act on the emptied selection; without this the checks below
    // could pass simply because the change had not arrived.
    QCoreApplication::processEvents();
    EXPECT_EQ(open->cardList()->cardModel()->rowCount(), 2);
    EXPECT_EQ(open->summaryText().toStdString().substr(0, 11), "2 Aktionen ");
    // Rebuilt from the state for comparison, so the shown summary cannot be a stale text from
    // before the run.
    EXPECT_EQ(open->summaryText().toStdString(), batchPlanSheetContent(open->state(), ColorScheme::light).summary);
    EXPECT_NE(open->summaryText().toStdString().find(
                  formatBytes(threeCopies->savingsExpectedBytes + twoCopies->savingsExpectedBytes)),
              std::string::npos);
    EXPECT_EQ(open->outcomeText(), QStringLiteral("2/2 Aktionen abgeschlossen und protokolliert."));
    EXPECT_EQ(open->content().outcome->color, AppTheme::teal());
    // Return closes the sheet.
    QTest::keyClick(dialog, Qt::Key_Return);
    QCoreApplication::processEvents();
    // Closing has to clear the flag in the view model too, or it would go on saying that the sheet
    // is presented.
    EXPECT_FALSE(model->actionSelection().isBatchPlanPresented());
}

// Scan progress changes the same view model many times over, so the sheet must not rebuild its
// cards for it. Counters and signal spies measure that no work was done, which the look of the
// sheet would not reveal.
TEST_F(BatchPlanSheetFlow, AProgressTickReDerivesNoSheetListAndLaysOutNothing) {
    router = std::make_unique<SheetRouter>(*model, &window);
    registerStandardSheets(*router);
    model->actionSelection().setSelectedActionIDs({threeCopies->id, twoCopies->id});
    model->actionSelection().setIsBatchPlanPresented(true);
    QCoreApplication::processEvents();
    auto* open = router->currentSheet()->findChild<BatchPlanSheet*>();
    ASSERT_TRUE(open);
    // Taken after the sheet has opened, so offers made while opening do not count; the spies below
    // start at zero for the same reason.
    const int offers = open->state().actionListOffers();
    QSignalSpy derived(&open->state(), &BatchPlanSheetState::changed);
    QSignalSpy resets(open->cardList()->cardModel(), &QAbstractItemModel::modelReset);
    QSignalSpy layouts(open->cardList()->cardModel(), &QAbstractItemModel::layoutChanged);
    for (int tick = 0; tick < 5; ++tick) {
        NativeScanProgress progress;
        progress.stage = NativeScanStage::enumerating;
        progress.discoveredItems = 100 * (tick + 1);
        // Each tick carries a new number, 100 up to 500, and the events are run each time, so the
        // ticks cannot merge into one or pass as unchanged.
        model->scanSession().setScanProgress(progress);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(open->state().actionListOffers(), offers);
    EXPECT_EQ(derived.count(), 0);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(layouts.count(), 0);
    // The selection is what it follows.
    model->actionSelection().setSelectedActionIDs({threeCopies->id});
    QCoreApplication::processEvents();
    // Counterpart to the zeros above: a real change of the selection does arrive, so the spies are
    // known to work. One change may signal more than once, hence at least.
    EXPECT_GE(derived.count(), 1);
    EXPECT_EQ(open->cardList()->cardModel()->rowCount(), 1);
}

// A plan whose first move fails (a file stands where the trash belongs) says why, in German and led
// by its action's title, beside the outcome; a run that moved nothing is not called done.
TEST_F(BatchPlanSheetFlow, AFailedPlanSaysWhyInGermanAndARunThatMovedNothingIsNotDone) {
    BatchPlanSheet* open = openAlone({*twoCopies});
    QTest::mouseClick(open->mainButton(), Qt::LeftButton);
    ASSERT_TRUE(waitIdle(open));
    ASSERT_TRUE(open->state().preparedBatch()) << open->state().preparationError().value_or("");
    // Put there after preparing, so the plan is valid and the move itself fails with ENOTDIR.
    fixture.tree.write("data/Trash", "kein Ordner");
    before = filesUnder(scope, data);
    confirm(open, QStringLiteral("Alle in den Papierkorb verschieben"));

    EXPECT_EQ(open->state().phase(), BatchPlanPhase::done);
    // Unlike a refused plan, one that began and failed does leave a journal.
    EXPECT_EQ(journalStatuses(journals()), std::vector<std::string>{"failed"});
    // With nothing removed the line avoids "abgeschlossen", though the phase is done.
    EXPECT_EQ(open->outcomeText(), QStringLiteral("0/1 Aktion ausgeführt – nichts entfernt."));
    EXPECT_EQ(open->errorText().toStdString(),
              shownLine(twoCopies->title) + ": Der Papierkorb kann nicht genutzt werden („" +
                  shownPath(data + "/Trash") + "“): " + text::systemErrorCause(ENOTDIR));
    EXPECT_EQ(filesUnder(scope, data), before);
    // An action whose plan moved nothing is not reported, so it is not taken for executed.
    EXPECT_TRUE(executed.empty());
}

TEST_F(BatchPlanSheetFlow, RendersInBothSchemesWithTheCardFillBadgeAndRedWarning) {
    BatchPlanSheet* open = openAlone(selection());
    // Set directly in the state, as only the rendering matters here. Two of the three film copies
    // would be deleted for good, hence "2 Dateien" in the warning.
    open->state().setMethod(*threeCopies, CleanupExecutionMethod::deletePermanently);
    ASSERT_EQ(open->warningText().toStdString(), "1 Aktion löscht 2 Dateien · " +
                                                     formatBytes(threeCopies->savingsExpectedBytes) +
                                                     " endgültig — kein Papierkorb, keine Wiederherstellung");
    // Adds up the differences of the three channels, because smoothed text seldom has the exact
    // colour. Differences of 10, 12 and 15 make 37 and pass; 15 each make 45 and do not.
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 40;
    };
    for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
        SCOPED_TRACE(scheme == ColorScheme::dark ? "dark" : "light");
        applyColorScheme(open, scheme);
        QCoreApplication::processEvents();
        const QImage image = open->grab().toImage();
        ASSERT_FALSE(image.isNull());
        const double ratio = image.devicePixelRatio();
        // The grabbed image is in device pixels, the widget's points are not: at a ratio of 2 the
        // point (4, 4) is read at pixel (8, 8).
        const auto at = [&](QPoint point) { return image.pixelColor(int(point.x() * ratio), int(point.y() * ratio)); };
        // The ground, the first card's fill, and the footer's fill.
        EXPECT_EQ(at(QPoint(4, 4)).rgb(), sheetBackground(scheme).rgb());
        const QRect field = open->cardList()->keeperFieldRect(0);
        // Four points up and left of the keeper field lies the bare fill of the card, clear of the
        // field's own frame.
        const QPoint inCard = open->cardList()->viewport()->mapTo(open, QPoint(field.left() - 4, field.top() - 4));
        EXPECT_EQ(at(inCard).rgb(), sheetCardFill(scheme).rgb());
        EXPECT_EQ(at(QPoint(4, open->height() - 4)).rgb(), sheetCardFill(scheme).rgb());
        // The badge's text and the warning's text in their colours.
        const QColor badge = riskBadge(threeCopies->risk, scheme).color;
        const QColor red = actionPlanDestructiveTint();
        bool sawBadge = false, sawRed = false;
        // The badge is looked for in a strip across the sheet from 30 to 7 points above the keeper
        // field, where the first card has its heading.
        const QPoint cardTop = open->cardList()->viewport()->mapTo(open, QPoint(0, field.top() - 30));
        for (int y = cardTop.y(); y < cardTop.y() + 24; ++y) {
            for (int x = 0; x < open->width(); ++x) sawBadge = sawBadge || near(at(QPoint(x, y)), badge);
        }
        // The warning is looked for in the left half of the lowest 60 points. One pixel close to
        // the colour is enough, so the exact place of the text may shift.
        for (int y = open->height() - 60; y < open->height(); ++y) {
            for (int x = 0; x < open->width() / 2; ++x) sawRed = sawRed || near(at(QPoint(x, y)), red);
        }
        EXPECT_TRUE(sawBadge);
        EXPECT_TRUE(sawRed);
    }
}

// The prepared snapshot sets one file action to permanent deletion: the acknowledgement names the
// copies that cannot be recovered, wraps rather than cut off, and its text toggles the box.
TEST(BatchPlanSheet, ThePermanentAcknowledgementWrapsAndItsTextTogglesTheBox) {
    // Comes back as a plain widget, so the cast below also checks that it is the batch sheet.
    auto widget = batchPlanSnapshotSheet(ScanSnapshot::preview(Timestamp::now()), false);
    auto* sheet = qobject_cast<BatchPlanSheet*>(widget.get());
    ASSERT_TRUE(sheet);
    sheet->show();
    QCoreApplication::processEvents();
    // Without a permanent deletion the acknowledgement would have other words and the checks below
    // would test nothing.
    ASSERT_GT(sheet->state().permanentSelectionCount(), 0);
    EXPECT_EQ(sheet->acknowledgementText().toStdString(), sheet->state().acknowledgementText());
    EXPECT_NE(sheet->acknowledgementText().indexOf(QStringLiteral("endgültig gelöscht")), -1);
    // The snapshot sheet starts out acknowledged, so the click further down must switch the box
    // off.
    EXPECT_TRUE(sheet->acknowledgementBox()->isChecked());
    EXPECT_TRUE(sheet->mainButton()->isEnabled());

    QLabel* text = nullptr;
    for (QLabel* label : sheet->findChildren<QLabel*>()) {
        // The label is found by its text, which the box does not carry itself; that is why a click
        // on the words needs handling of its own.
        if (label->text() == sheet->acknowledgementText()) text = label;
    }
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->wordWrap());
    // For a line height of 17 the label must be higher than 32, which one line cannot reach; the 2
    // allows for rounding.
    EXPECT_GT(text->height(), 2 * text->fontMetrics().height() - 2); // two lines at 720 points
    QTest::mouseClick(text, Qt::LeftButton);
    // One click on the text has to arrive in three places: the box, the state and the execute
    // button.
    EXPECT_FALSE(sheet->acknowledgementBox()->isChecked());
    EXPECT_FALSE(sheet->state().understandsExecution());
    EXPECT_FALSE(sheet->mainButton()->isEnabled());
}

} // namespace
} // namespace quorvane::app
