/*
 * Builds a home folder with a filled trash, scans it through a WorkspaceViewModel and checks what
 * cleanup offers for that trash. A test first calls scan(), which replaces model and snapshot;
 * trashAction() then picks the trash's own action out of the snapshot, so it needs a finished
 * scan. One test carries that action into the single-action sheet, opened through the router, and
 * into the combined sheet. The other scans at three depths and reads the derived actions panel.
 * XDG_DATA_HOME belongs to the whole process, so the fixture redirects it for each test and puts
 * it back afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDialog>
#include <QTest>

#include "app/app/standard_sheets.h"
#include "app/core/shown_text.h"
#include "app/features/cleanup/action_plan_sheet_state.h"
#include "app/features/cleanup/batch_plan_sheet_state.h"
#include "app/features/cleanup/views/action_plan_sheet.h"
#include "app/features/cleanup/views/batch_plan_sheet.h"
#include "app/features/shared/sheet_chrome.h"
#include "app/features/shared/views/cleanup_sheet_parts.h"
#include "app/features/workspace/actions_panel_content.h"
#include "app/features/workspace/views/sheet_router.h"
#include "app/state/workspace_view_model.h"
#include "app_core_fixture.h"
#include "engine/platform/file_path.h"
#include "engine/scan/native_file_scanner.h"
#include "engine/text/byte_format.h"
#include "support/file_checks.h"
#include "support/scan_fixture.h"

namespace quorvane::app {
namespace {

// A home whose trash holds two copies of a photo that also lies, live, in the pictures folder,
// scanned as the application scans it, the trash where the platform looks for the home trash.
class TrashCleanupSheets : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before the override below. The optional keeps "not set" apart from "set but
        // empty", so TearDown can unset the variable or restore its exact text.
        if (const char* previous = std::getenv("XDG_DATA_HOME")) previousData = previous;
        // One string is written to all three places, which makes the files byte-identical at
        // 307,200 bytes each.
        const std::string photo = quorvane::test::patternedContents('u', 300 * 1024);
        fixture.tree.write("home/Bilder/urlaub.jpg", photo);
        fixture.tree.write("home/.local/share/Trash/files/urlaub.jpg", photo);
        fixture.tree.write("home/.local/share/Trash/files/urlaub (1).jpg", photo);
        // Each trashed photo gets its own info file, so the trash holds 2 + 2 = 4 files, the
        // number the sheets must name.
        fixture.tree.write("home/.local/share/Trash/info/urlaub.jpg.trashinfo", "[Trash Info]\nPath=/x\n");
        fixture.tree.write("home/.local/share/Trash/info/urlaub (1).jpg.trashinfo", "[Trash Info]\nPath=/y\n");
        // The path is resolved first because trashAction() compares whole path strings; a symbolic
        // link in the temporary path could otherwise keep an equal folder from matching.
        home = *platform::realPath(fixture.tree.path("home"));
        trash = home + "/.local/share/Trash";
        ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        // Taken after all files are written. The later comparison passes the same two arguments,
        // so any difference comes from the steps between.
        before = quorvane::test::filesUnder(home, home + "/journals");
    }
    void TearDown() override {
        // The sheets go first, while the model they were built on still exists, since fixture
        // members are destroyed only after TearDown. Workers are joined before the environment
        // changes, so none of them runs while the variable is being rewritten.
        router.reset();
        batch.reset();
        BackgroundRun::joinRetiredWorkers(false);
        if (previousData) {
            ::setenv("XDG_DATA_HOME", previousData->c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
    }

    // The scan of `root` as the window runs it (hidden folders included), in a view model of its own.
    void scan(const std::string& root) {
        WorkspaceServices services = fixture.services();
        // Journals go into the temporary home rather than to the location the services came with.
        services.locations.cleanupJournalDirectory = home + "/journals";
        // Each call destroys the previous model, so a router or sheet built on it must not outlive
        // a second scan.
        model = std::make_unique<WorkspaceViewModel>(services, std::nullopt);
        model->startScan(root);
        // The scan finishes in the background, so the snapshot may be read only after this wait. A
        // failed ASSERT leaves only this helper, which is why callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(test::waitUntil([&] { return !model->scanSession().isScanning(); }));
        ASSERT_FALSE(model->scanSession().scanErrorMessage()) << *model->scanSession().scanErrorMessage();
        snapshot = model->scanSession().snapshot();
    }

    std::optional<NextBestAction> trashAction() const {
        for (const NextBestAction& action : snapshot->actions) {
            // Kind, a single target and the path must all agree. The path hint goes through
            // fullPath() before it is compared with the absolute trash path.
            if (action.verificationKind == ActionVerificationKind::reclaimableDirectory && action.targets.size() == 1 &&
                fullPath(QString::fromStdString(action.targets[0].pathHint)).toStdString() == trash)
                return action;
        }
        return std::nullopt;
    }

    // Members are destroyed in reverse order: sheets, then window, then model, and the fixture
    // with its files last.
    test::WorkspaceFixture fixture;
    std::optional<std::string> previousData;
    std::string home;
    std::string trash;
    std::map<std::string, std::string> before;
    std::optional<ScanSnapshot> snapshot;
    std::unique_ptr<WorkspaceViewModel> model;
    QWidget window;
    std::unique_ptr<SheetRouter> router;
    std::unique_ptr<BatchPlanSheet> batch;
};

TEST_F(TrashCleanupSheets, TheTrashIsOfferedOnlyItsEmptyingAndNoTrashedCopyIsOffered) {
    ASSERT_NO_FATAL_FAILURE(scan(home));
    const auto action = trashAction();
    // Collected only for the failure message, so a missing trash action shows which titles were
    // offered instead.
    std::string offered;
    for (const NextBestAction& each : snapshot->actions) offered += "\n" + each.title;
    ASSERT_TRUE(action) << "the scan offered no action for the trash; it offered:" << offered;
    for (const NextBestAction& other : snapshot->actions) {
        for (const ActionTarget& target : other.targets) {
            if (other.id == action->id) continue;
            // The slash after Trash limits the match to things inside the folder, such as
            // ".../Trash/files/urlaub.jpg"; a path ending in "/Trash" would pass.
            EXPECT_EQ(target.pathHint.find("/Trash/"), std::string::npos) << other.title;
        }
    }

    window.resize(1000, 900);
    window.show();
    router = std::make_unique<SheetRouter>(*model, &window);
    registerStandardSheets(*router);
    // Nothing opens the sheet directly: presenting the action in the model is what the router
    // reacts to, and processing events lets pending work run before the sheet is looked up.
    model->actionSelection().setPresentedAction(*action);
    QCoreApplication::processEvents();
    ASSERT_TRUE(router->currentSheet());
    auto* sheet = router->currentSheet()->findChild<ActionPlanSheet*>();
    ASSERT_TRUE(sheet);
    // This first click only prepares the plan. The same button carries the deletion wording
    // afterwards, so a second click here would be a different step.
    QTest::mouseClick(sheet->mainButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !sheet->state().isPreparing(); }));
    ASSERT_TRUE(sheet->state().preparedPlan()) << sheet->state().preparationError().value_or("");

    // One segment, the emptying; the red warning names the trash's files (the trashed ones and their
    // info files) and size.
    ASSERT_EQ(sheet->methodPicker()->segments().size(), 1u);
    EXPECT_EQ(sheet->methodPicker()->segments()[0].label, "Endgültig löschen (Papierkorb leeren)");
    EXPECT_EQ(sheet->state().executionMethod(), CleanupExecutionMethod::deletePermanently);
    // isVisibleTo() asks whether the line would show whenever the sheet does, so the result
    // doesn't depend on the window being on screen.
    ASSERT_TRUE(sheet->permanentWarningLine()->isVisibleTo(sheet));
    EXPECT_EQ(sheet->permanentWarningLine()->text().toStdString(),
              "4 Dateien · " + formatBytes(action->savingsExpectedBytes) +
                  " werden endgültig gelöscht — kein Papierkorb, keine Wiederherstellung");
    EXPECT_EQ(sheet->mainButton()->text(), QStringLiteral("Papierkorb endgültig leeren"));
    // Preparing changed nothing.
    EXPECT_EQ(quorvane::test::filesUnder(home, home + "/journals"), before);

    // The combined sheet says the same of its card.
    auto state = std::make_unique<BatchPlanSheetState>(std::vector<NextBestAction>{*action}, nullptr, nullptr,
                                                       home + "/journals", model->workerPoster());
    // The sheet takes over the state, which is reached through batch->state() from here on. The
    // state holds the model's worker poster, so TearDown drops the sheet before the model goes.
    batch = std::make_unique<BatchPlanSheet>(std::move(state), nullptr);
    batch->show();
    const BatchPlanSheetContent& content = batch->content();
    ASSERT_EQ(content.cards.size(), 1u);
    ASSERT_EQ(content.cards[0].methodEntries.size(), 1u);
    EXPECT_EQ(content.cards[0].selectedMethodLabel(), "Endgültig löschen (Papierkorb leeren)");
    // Only the start is compared, up to the separator before the size: one action, four files.
    EXPECT_TRUE(batch->warningText().startsWith(QStringLiteral("1 Aktion löscht 4 Dateien · ")))
        << batch->warningText().toStdString();
    EXPECT_EQ(batch->state().confirmationDestructiveLabel(), "Papierkorb endgültig leeren");
}

// A scan of the trash itself offers the trash's own emptying and never says that the check found
// no copies: the two identical photos in it are not copies. A scan of its files/ offers the same
// emptying; a scan of a folder deeper inside the trash says why it shows none.
TEST_F(TrashCleanupSheets, ScanningTheTrashOffersItsEmptyingAndNeverCallsItFreeOfCopies) {
    ASSERT_NO_FATAL_FAILURE(scan(trash));
    const auto action = trashAction();
    ASSERT_TRUE(action) << "a scan of the trash offered no action for it";
    EXPECT_EQ(action->title, "Papierkorb leeren: Trash");
    // The scanned root is the trash itself, so emptying it is expected to free everything the scan
    // measured.
    EXPECT_EQ(action->savingsExpectedBytes, snapshot->scannedAllocatedBytes);
    for (const NextBestAction& other : snapshot->actions) {
        EXPECT_NE(other.verificationKind, ActionVerificationKind::exactFile) << other.title;
        EXPECT_NE(other.verificationKind, ActionVerificationKind::probableFile) << other.title;
    }
    // The panel is derived from the model, not from the copied snapshot, so it must be derived
    // again after every scan.
    auto content = deriveCleanupActionsPanel(*model, std::nullopt);
    EXPECT_FALSE(content.status);
    bool listed = false;
    for (const ActionPanelRow& row : content.rows) listed = listed || row.id == action->id;
    EXPECT_TRUE(listed);
    // The test selects nothing itself, so the action must come preselected from the scan.
    EXPECT_TRUE(model->actionSelection().selectedActionIDs().contains(action->id));

    // The title still names Trash and not files, which shows that the action targets the trash
    // even when the scan starts one level below it.
    ASSERT_NO_FATAL_FAILURE(scan(trash + "/files"));
    ASSERT_EQ(snapshot->actions.size(), 1u);
    EXPECT_EQ(snapshot->actions[0].title, "Papierkorb leeren: Trash");
    EXPECT_EQ(snapshot->actions[0].method, "Endgültig löschen (Papierkorb leeren)");

    // Only the top-level entry album gets an info file, not the picture inside it. Adding files
    // here is harmless because this test never compares against the before map.
    fixture.tree.write("home/.local/share/Trash/files/album/bild.jpg", "ein Bild");
    fixture.tree.write("home/.local/share/Trash/info/album.trashinfo", "[Trash Info]\nPath=/z\n");
    ASSERT_NO_FATAL_FAILURE(scan(trash + "/files/album"));
    EXPECT_TRUE(snapshot->actions.empty());
    content = deriveCleanupActionsPanel(*model, std::nullopt);
    ASSERT_TRUE(content.status);
    EXPECT_EQ(content.status->title, "Papierkorb als Bereich");
    // The explanation must not speak of byte-identical files, since that would read as the result
    // of a search for copies.
    EXPECT_EQ(content.status->explanation.find("byte-identischen"), std::string::npos);
}

} // namespace
} // namespace quorvane::app
