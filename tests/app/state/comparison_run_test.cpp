/*
 * Drives the workspace model's two comparing tools, the scope comparison and the folder diff, and
 * checks what their runs leave in the session, the messages and the folder access log. Most tests
 * use a fake runner that numbers its runs from 0 in start order and holds each one until the test
 * reports progress, a result or a failure for that number; two use the runner from
 * makeComparisonRunner on real folders. Both tools share one slot, so starting one supersedes the
 * other. Outcomes reach the model through the event loop, so tests wait for a state before reading
 * it, and prove that a stale run changed nothing by first letting its queued calls run.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/state/comparison_runner.h"
#include "engine/compare/path_comparison_error.h"
#include "workspace_fakes.h"

namespace quorvane::app {
namespace {

using test::BackgroundFixture;
using test::FakeFolderChooser;
using test::waitUntil;

// Both tools show this text in each of their panels, and the panel checks compare it whole, so a
// change of wording in the model must be made here too.
constexpr const char* kPanelMessage =
    "Beide Bereiche werden nur gelesen. Exakte Überschneidungen werden Byte für Byte geprüft.";

// The id is all a test needs to tell which run's result was published.
PathComparisonResult comparisonResult(const std::string& id) {
    PathComparisonResult result;
    result.id = id;
    return result;
}

// The right root follows from the left, "/l" gives "/l-right", so checking leftRoot is enough to
// identify a result. It need not match the folders the run was started with.
FolderDiffResult diffResult(const std::string& leftRoot) {
    FolderDiffResult result;
    result.leftRoot = leftRoot;
    result.rightRoot = leftRoot + "-right";
    return result;
}

// Starts a comparison of /a and /b through the two panels and waits until its run is held.
void startComparison(BackgroundFixture& fixture, WorkspaceViewModel& model, std::size_t runsBefore) {
    // One answer per panel, in the order the panels open.
    fixture.chooser->answers = {std::string("/a"), std::string("/b")};
    model.chooseComparisonScopes();
    // Set by the call itself, before the event loop has run. ASSERT macros need a function
    // returning void, hence no return value here.
    ASSERT_TRUE(model.comparisonSession().isComparing());
    // Waits for a total, not for one more run: with runsBefore 2 it waits for three runs, and the
    // new one is then addressed as run 2.
    ASSERT_TRUE(fixture.runner->waitForRuns(runsBefore + 1));
}

// A run stops its access after it posted its outcome: once the stop is seen, the outcome is queued.
bool waitForStops(const BackgroundFixture& fixture, const std::string& path, long count) {
    // Counts the whole log since the fixture was made, so count is a total for that path and not
    // the number of new stops.
    return waitUntil([&] {
        const auto stopped = fixture.lockedAccess->stopped();
        return std::count(stopped.begin(), stopped.end(), path) >= count;
    });
}

// The paths go straight to the model and no panel opens, so the chooser's panel count stays as it
// was. A comparison may be running: the diff then takes its slot.
void startDiff(BackgroundFixture& fixture, WorkspaceViewModel& model, std::size_t runsBefore) {
    model.startFolderDiff("/l", "/r");
    ASSERT_TRUE(model.comparisonSession().isDiffing());
    ASSERT_TRUE(fixture.runner->waitForRuns(runsBefore + 1));
}

TEST(ComparisonRun, SameFolderTwiceFailsWithTheEnginesMessageAndOpensNoSheet) {
    BackgroundFixture fixture;
    WorkspaceServices services = fixture.backgroundServices();
    // Takes the place of the fixture's runner and has to be set before the model is built from
    // these services.
    services.comparisonRunner = makeComparisonRunner();
    WorkspaceViewModel model(services);
    const std::string folder = fixture.tree.mkdir("scope");
    fixture.tree.write("scope/a.txt", "inhalt");
    fixture.chooser->answers = {folder, folder};

    model.chooseComparisonScopes();
    EXPECT_TRUE(model.comparisonSession().isComparing());
    // The start sets this label itself; the event loop has not run yet, so nothing from the run
    // can have replaced it.
    EXPECT_EQ(model.comparisonSession().comparisonProgressLabel(), "Vergleich wird vorbereitet");
    ASSERT_TRUE(waitUntil([&] { return !model.comparisonSession().isComparing(); }));

    EXPECT_EQ(model.scanSession().scanErrorMessage(), "Bitte zwei unterschiedliche Ordner oder Volumes auswählen.");
    EXPECT_FALSE(model.comparisonSession().isComparisonPresented());
    EXPECT_FALSE(model.comparisonSession().comparison().has_value());
    EXPECT_FALSE(model.comparisonSession().comparisonProgressLabel().has_value());
    using Panel = FakeFolderChooser::Panel;
    EXPECT_EQ(fixture.chooser->panels,
              (std::vector<Panel>{{"Ersten Ordner oder erstes Volume auswählen", kPanelMessage, "Auswählen"},
                                  {"Zweiten Ordner oder zweites Volume auswählen", kPanelMessage, "Vergleichen"}}));
    // Access is started once per chosen panel, even for equal paths, so two stops have to follow.
    EXPECT_EQ(fixture.lockedAccess->started(), (std::vector<std::string>{folder, folder}));
    // The run posts its outcome before it stops its access, so isComparing can already be false
    // while a stop is still to come.
    ASSERT_TRUE(waitUntil([&] { return fixture.lockedAccess->stopped().size() == 2; }));
}

TEST(ComparisonRun, ResultIsPublishedWithItsProgressAndOpensTheSheet) {
    BackgroundFixture fixture;
    auto model = fixture.makeModel();
    // An old error, so that the check after the start shows that starting clears it.
    model->scanSession().setScanErrorMessage("alter Fehler");
    startComparison(fixture, *model, 0);
    EXPECT_FALSE(model->scanSession().scanErrorMessage().has_value());

    fixture.runner->progress(0, "Linker Bereich wird gescannt");
    // The label has to be seen before the run is finished, because the end of the run clears it.
    ASSERT_TRUE(waitUntil(
        [&] { return model->comparisonSession().comparisonProgressLabel() == "Linker Bereich wird gescannt"; }));
    fixture.runner->finish(0, comparisonResult("comparison-1"));
    ASSERT_TRUE(waitUntil([&] { return !model->comparisonSession().isComparing(); }));

    ASSERT_TRUE(model->comparisonSession().comparison().has_value());
    EXPECT_EQ(model->comparisonSession().comparison()->id, "comparison-1");
    EXPECT_FALSE(model->comparisonSession().comparisonProgressLabel().has_value());
    EXPECT_TRUE(model->comparisonSession().isComparisonPresented());
    // Compares the whole log: each folder is stopped once, in the order of the panels.
    ASSERT_TRUE(waitUntil([&] { return fixture.lockedAccess->stopped() == std::vector<std::string>{"/a", "/b"}; }));
}

TEST(ComparisonRun, CancelEndsTheRunQuietlyAndKeepsThePreviousResult) {
    BackgroundFixture fixture;
    auto model = fixture.makeModel();
    startComparison(fixture, *model, 0);
    fixture.runner->finish(0, comparisonResult("comparison-1"));
    ASSERT_TRUE(waitUntil([&] { return !model->comparisonSession().isComparing(); }));
    // Closes the sheet the first result opened. Otherwise the check after the cancel could not
    // tell whether the cancelled run had opened it again.
    model->comparisonSession().setIsComparisonPresented(false);

    startComparison(fixture, *model, 1);
    model->cancelComparison();
    ASSERT_TRUE(waitUntil([&] { return !model->comparisonSession().isComparing(); }));
    // The test neither finished nor failed run 1, so an idle runner shows that the cancel alone
    // ended it.
    EXPECT_TRUE(fixture.runner->waitIdle());

    EXPECT_FALSE(model->comparisonSession().comparisonProgressLabel().has_value());
    EXPECT_FALSE(model->scanSession().scanErrorMessage().has_value());
    EXPECT_FALSE(model->comparisonSession().isComparisonPresented());
    // The second start did not clear the earlier result either. A diff differs here: its start
    // drops the previous folderDiff.
    ASSERT_TRUE(model->comparisonSession().comparison().has_value());
    EXPECT_EQ(model->comparisonSession().comparison()->id, "comparison-1");
}

TEST(ComparisonRun, ClosedPanelOrRunningToolShowsNothingAndChangesNothing) {
    struct Case {
        const char* name;
        // An empty entry stands for a panel closed without a choice.
        std::deque<std::optional<std::string>> answers;
        // Panels one tool opens before it gives up.
        std::size_t panels;
    };
    const std::vector<Case> cases = {
        {"first panel cancelled", {std::nullopt}, 1},
        {"second panel cancelled", {std::string("/a"), std::nullopt}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BackgroundFixture fixture;
        auto model = fixture.makeModel();
        test::ConcernChanges spy(*model);
        fixture.chooser->answers = c.answers;
        model->chooseComparisonScopes();
        fixture.chooser->answers = c.answers;
        model->chooseFolderDiffScopes();
        EXPECT_EQ(spy.count(), 0);
        // Both tools ran with the same answers: closing the first panel gives 2 * 1 = 2 panels in
        // all, closing the second 2 * 2 = 4.
        EXPECT_EQ(fixture.chooser->panels.size(), 2 * c.panels);
        // Choosing /a alone starts no access; that waits until both folders are known.
        EXPECT_TRUE(fixture.lockedAccess->started().empty());
    }

    // While a tool runs, its own panels stay closed.
    BackgroundFixture fixture;
    auto model = fixture.makeModel();
    startComparison(fixture, *model, 0);
    model->chooseComparisonScopes();
    // These two are the panels of startComparison; the refused call added none.
    EXPECT_EQ(fixture.chooser->panels.size(), 2u);
    startDiff(fixture, *model, 1);
    model->chooseFolderDiffScopes();
    EXPECT_EQ(fixture.chooser->panels.size(), 2u);
}

TEST(ComparisonRun, SupersededComparisonsLateProgressAndResultChangeNothing) {
    BackgroundFixture fixture;
    auto model = fixture.makeModel();
    // The first comparison is pushed out of the slot (a diff takes it, then a second comparison)
    // but runs on past its token.
    startComparison(fixture, *model, 0);
    // Has to come before the diff takes the slot: a run that obeys its token would end there and
    // could send nothing late.
    fixture.runner->ignoreCancellation(0);
    startDiff(fixture, *model, 1);
    startComparison(fixture, *model, 2);
    // From here run 0 is the superseded comparison, run 1 the ended diff and run 2 the live
    // comparison.
    ASSERT_TRUE(waitUntil([&] { return !model->comparisonSession().isDiffing(); }));

    fixture.runner->progress(0, "spät");
    fixture.runner->fail(0, PathComparisonError(PathComparisonError::Kind::nestedScopes));
    // Run 2 uses /a as well but is still held, so the first stop of /a can only come from run 0.
    ASSERT_TRUE(waitForStops(fixture, "/a", 1));
    // The stale run posted before it stopped its access: its calls are queued and run now.
    QCoreApplication::processEvents();
    // Run 2 has not reported yet, so its start label must still stand. A stale call getting
    // through would show "spät" or clear the label.
    EXPECT_EQ(model->comparisonSession().comparisonProgressLabel(), "Vergleich wird vorbereitet");
    EXPECT_TRUE(model->comparisonSession().isComparing());
    EXPECT_FALSE(model->scanSession().scanErrorMessage().has_value());
    fixture.runner->progress(2, "Rechter Bereich wird gescannt");
    ASSERT_TRUE(waitUntil(
        [&] { return model->comparisonSession().comparisonProgressLabel() == "Rechter Bereich wird gescannt"; }));

    fixture.runner->finish(2, comparisonResult("comparison-new"));
    ASSERT_TRUE(waitUntil([&] { return !model->comparisonSession().isComparing(); }));
    EXPECT_EQ(model->comparisonSession().comparison()->id, "comparison-new");
    EXPECT_FALSE(model->scanSession().scanErrorMessage().has_value());
}

TEST(ComparisonRun, ComparisonStartedDuringADiffEndsTheDiffQuietly) {
    BackgroundFixture fixture;
    auto model = fixture.makeModel();
    // An earlier result, so that the start of the diff has something to clear.
    model->comparisonSession().setFolderDiff(diffResult("/before"));
    startDiff(fixture, *model, 0);
    EXPECT_FALSE(model->comparisonSession().folderDiff().has_value());
    EXPECT_EQ(model->comparisonSession().diffProgressLabel(), "Vergleich wird vorbereitet");
    fixture.runner->progress(0, "Dateien werden verglichen");
    ASSERT_TRUE(
        waitUntil([&] { return model->comparisonSession().diffProgressLabel() == "Dateien werden verglichen"; }));

    startComparison(fixture, *model, 1);
    ASSERT_TRUE(waitUntil([&] { return !model->comparisonSession().isDiffing(); }));
    EXPECT_TRUE(fixture.runner->isCancelled(0));

    // A diff ended by its token is not a failure, so no text appears here as it does for a failed
    // one.
    EXPECT_FALSE(model->scope().scopeNoticeMessage().has_value());
    EXPECT_FALSE(model->comparisonSession().folderDiff().has_value());
    EXPECT_FALSE(model->comparisonSession().diffProgressLabel().has_value());
    EXPECT_TRUE(model->comparisonSession().isComparing());
    // Run 1 is the comparison that took the slot.
    EXPECT_FALSE(fixture.runner->isCancelled(1));
}

TEST(ComparisonRun, DiffStartedDuringAComparisonTakesTheSlot) {
    BackgroundFixture fixture;
    auto model = fixture.makeModel();
    startComparison(fixture, *model, 0);
    fixture.runner->ignoreCancellation(0);

    startDiff(fixture, *model, 1);
    // No wait is needed: the model lets go of the comparison as the diff starts, although run 0
    // goes on.
    EXPECT_FALSE(model->comparisonSession().isComparing());
    EXPECT_FALSE(model->comparisonSession().comparisonProgressLabel().has_value());
    // Reports the state of the token, not whether the run obeys it.
    EXPECT_TRUE(fixture.runner->isCancelled(0));
    // The header's cancel belongs to comparisons: it no longer reaches the diff.
    model->cancelComparison();
    EXPECT_FALSE(fixture.runner->isCancelled(1));

    // The comparison finishes anyway; its outcome is ignored.
    fixture.runner->finish(0, comparisonResult("comparison-stale"));
    // Makes sure the stale outcome is queued before the diff's, so waiting for the diff to end
    // gets past the stale one too.
    ASSERT_TRUE(waitForStops(fixture, "/a", 1));
    fixture.runner->finish(1, diffResult("/l"));
    ASSERT_TRUE(waitUntil([&] { return !model->comparisonSession().isDiffing(); }));
    EXPECT_FALSE(model->comparisonSession().comparison().has_value());
    EXPECT_FALSE(model->comparisonSession().isComparisonPresented());
    EXPECT_FALSE(model->comparisonSession().isComparing());
    ASSERT_TRUE(model->comparisonSession().folderDiff().has_value());
    EXPECT_EQ(model->comparisonSession().folderDiff()->leftRoot, "/l");
    EXPECT_FALSE(model->comparisonSession().diffProgressLabel().has_value());
    // A diff publishes its result without opening its sheet, unlike a comparison.
    EXPECT_FALSE(model->comparisonSession().isFolderDiffPresented());
    // The diff starts and stops access itself, on its worker.
    ASSERT_TRUE(waitUntil([&] {
        const auto stopped = fixture.lockedAccess->stopped();
        return std::count(stopped.begin(), stopped.end(), "/l") == 1 &&
               std::count(stopped.begin(), stopped.end(), "/r") == 1;
    }));
}

TEST(ComparisonRun, DiffSupersededByANewerDiffAppliesNothing) {
    BackgroundFixture fixture;
    auto model = fixture.makeModel();
    startDiff(fixture, *model, 0);
    fixture.runner->ignoreCancellation(0);
    // startFolderDiff replaces a running diff, whereas chooseFolderDiffScopes does nothing while
    // one runs.
    startDiff(fixture, *model, 1);
    EXPECT_TRUE(fixture.runner->isCancelled(0));

    fixture.runner->finish(0, diffResult("/old"));
    // Both diffs use /l, but run 1 is still held, so this stop belongs to run 0.
    ASSERT_TRUE(waitForStops(fixture, "/l", 1));
    QCoreApplication::processEvents();
    EXPECT_TRUE(model->comparisonSession().isDiffing());
    EXPECT_FALSE(model->comparisonSession().folderDiff().has_value());
    // Shows that the stale outcome did not cut off the newer run: its progress still arrives.
    fixture.runner->progress(1, "neu");
    ASSERT_TRUE(waitUntil([&] { return model->comparisonSession().diffProgressLabel() == "neu"; }));
    EXPECT_TRUE(model->comparisonSession().isDiffing());
    EXPECT_FALSE(model->comparisonSession().folderDiff().has_value());

    fixture.runner->finish(1, diffResult("/new"));
    ASSERT_TRUE(waitUntil([&] { return !model->comparisonSession().isDiffing(); }));
    EXPECT_EQ(model->comparisonSession().folderDiff()->leftRoot, "/new");
}

TEST(ComparisonRun, FailedDiffPutsItsTextIntoTheScopeNotice) {
    BackgroundFixture fixture;
    WorkspaceServices services = fixture.backgroundServices();
    services.comparisonRunner = makeComparisonRunner();
    WorkspaceViewModel model(services);
    const std::string folder = fixture.tree.mkdir("same");
    fixture.chooser->answers = {folder, folder};
    model.chooseFolderDiffScopes();
    ASSERT_TRUE(waitUntil([&] { return !model.comparisonSession().isDiffing(); }));

    // A failed diff reports in the scope notice, with a prefix before the engine's text. A failed
    // comparison puts the engine's text alone into the scan error message, which has to stay empty
    // here.
    EXPECT_EQ(model.scope().scopeNoticeMessage(),
              "Der Ordnervergleich ist fehlgeschlagen: " +
                  PathComparisonError(PathComparisonError::Kind::identicalScopes).description());
    EXPECT_FALSE(model.comparisonSession().diffProgressLabel().has_value());
    EXPECT_FALSE(model.comparisonSession().folderDiff().has_value());
    EXPECT_FALSE(model.scanSession().scanErrorMessage().has_value());
    using Panel = FakeFolderChooser::Panel;
    EXPECT_EQ(fixture.chooser->panels,
              (std::vector<Panel>{{"Linken Ordner auswählen", kPanelMessage, "Als links verwenden"},
                                  {"Rechten Ordner auswählen", kPanelMessage, "Als rechts verwenden"}}));
}

TEST(ComparisonRun, DestructionDuringRunsLeavesTheDeadObjectAlone) {
    BackgroundFixture fixture;
    {
        auto model = fixture.makeModel();
        startComparison(fixture, *model, 0);
        // Passing 0 again asks for a total of one run, which is already there.
        startComparison(fixture, *model, 0); // refused while running: still one run
        fixture.runner->progress(0, "läuft");
        ASSERT_TRUE(waitUntil([&] { return model->comparisonSession().comparisonProgressLabel() == "läuft"; }));
        model->startFolderDiff("/l", "/r");
        ASSERT_TRUE(fixture.runner->waitForRuns(2));
        fixture.runner->ignoreCancellation(0);
        // No wait follows, so this call may still be queued when the model is destroyed.
        fixture.runner->progress(1, "vorher");
    }
    // Destruction neither cancels nor waits: the diff's token is untouched, and what the runs
    // post now goes nowhere.
    EXPECT_FALSE(fixture.runner->isCancelled(1));
    fixture.runner->progress(0, "danach");
    fixture.runner->finish(0, comparisonResult("late"));
    fixture.runner->finish(1, diffResult("/late"));
    EXPECT_TRUE(fixture.runner->waitIdle());
    // Two runs with two folders each give 2 * 2 = 4 stops; the refused start added no access.
    EXPECT_TRUE(waitUntil([&] { return fixture.lockedAccess->stopped().size() == 4; }));
    // Runs whatever is still queued while the model is gone, so a call that reached for it would
    // do so within this test.
    QCoreApplication::processEvents();
}

} // namespace
} // namespace quorvane::app
