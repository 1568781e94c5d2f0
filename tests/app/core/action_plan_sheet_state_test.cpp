/*
 * Drives ActionPlanSheetState through preparing, confirming and executing a cleanup plan against a
 * fake runner, and checks what the sheet offers at each step. Results come back through a
 * WorkerBridge, so a test starts a step and then waits with waitUntil until the state is no longer
 * busy before it reads the outcome. Holding the runner keeps a step unfinished, which lets a test
 * look at the busy phase or change the keeper during it. Two tests also turn the state into sheet
 * content to check where its texts appear, and the last one runs a CleanupRun without any sheet
 * state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <QObject>

#include "app/core/worker_bridge.h"
#include "app/features/cleanup/action_plan_sheet_content.h"
#include "app/features/cleanup/action_plan_sheet_state.h"
#include "app_core_fixture.h"
#include "engine/cleanup/cleanup_execution_error.h"
#include "fake_cleanup_runner.h"
#include "support/language_scope.h"

using namespace quorvane;
using namespace quorvane::app;
using namespace quorvane::app::test;

namespace {

// Builds one action with the targets t0, t1 and t2 of 3 bytes each. Their order matters: the sheet
// state preselects the first one as keeper, which the tests expect to be t0.
NextBestAction threeCopies(ActionVerificationKind kind = ActionVerificationKind::exactFile) {
    NextBestAction action;
    action.id = "dup-1";
    action.title = "Doppelte Dateien";
    action.verificationKind = kind;
    for (const char* id : {"t0", "t1", "t2"}) {
        action.targets.push_back(ActionTarget{.id = id,
                                              .nodeID = std::nullopt,
                                              .pathHint = std::string("~/dup/") + id,
                                              .logicalBytes = 3,
                                              .affectedItems = 1});
    }
    return action;
}

// The operations are counted apart from the action's targets, so a test can ask for 1234
// operations from an action with three targets.
PreparedCleanupPlan planFor(const NextBestAction& action, const std::string& keeping, std::size_t operations) {
    PreparedCleanupPlan plan;
    plan.id = "plan-1";
    plan.actionID = action.id;
    plan.preparedAt = Timestamp::now();
    // Just the reclaimable kind is carried over. Any other kind becomes exactFile, so a
    // probableFile action gets an exactFile plan too.
    plan.verificationKind = action.verificationKind == ActionVerificationKind::reclaimableDirectory
                                ? CleanupVerificationKind::reclaimableDirectory
                                : CleanupVerificationKind::exactFile;
    plan.canonicalTargetID = keeping;
    plan.canonicalPath = "/home/u/dup/" + keeping;
    for (std::size_t i = 0; i < operations; ++i) {
        plan.operations.push_back(PreparedCleanupOperation{.id = "op-" + std::to_string(i),
                                                           .originalPath = "/x/" + std::to_string(i),
                                                           .logicalBytes = 3,
                                                           .affectedItems = 1});
    }
    // A folder plan has no kept copy beside it, so its canonical path is replaced by that of the
    // first operation, "/x/0". The call to front() needs at least one operation for this kind.
    if (plan.verificationKind == CleanupVerificationKind::reclaimableDirectory) {
        plan.canonicalPath = plan.operations.front().originalPath;
    }
    return plan;
}

// The entry identifiers op-0, op-1 and so on match the operations made by planFor, and the action
// identifier matches threeCopies. The journal identifier is fixed because a test compares whole
// messages that contain it.
CleanupExecutionJournal journalWith(CleanupExecutionStatus status, std::size_t entries) {
    CleanupExecutionJournal journal;
    journal.id = "cleanup-00000000-0000-4000-8000-000000000001";
    journal.actionID = "dup-1";
    journal.status = status;
    for (std::size_t i = 0; i < entries; ++i) {
        journal.entries.push_back(CleanupJournalEntry{.id = "op-" + std::to_string(i),
                                                      .originalPath = "/x",
                                                      .trashedPath = std::nullopt,
                                                      .symbolicLinkCreated = false,
                                                      .errorMessage = std::nullopt});
    }
    return journal;
}

class ActionPlanSheetStateTest : public ::testing::Test {
protected:
    // Sets the default answers: a plan with two operations, then a completed journal with two
    // entries. A test that needs another answer replaces the callback before it starts the step
    // that uses it.
    void SetUp() override {
        runner = std::make_shared<FakeCleanupRunner>();
        runner->onPrepare = [](const NextBestAction& action, const std::string& keeping, bool) {
            return planFor(action, keeping, 2);
        };
        runner->onExecute = [](const NextBestAction&, const PreparedCleanupPlan&, CleanupExecutionMethod,
                               const std::string&) { return journalWith(CleanupExecutionStatus::completed, 2); };
    }
    void TearDown() override {
        // No worker may stay held: the program's end joins them.
        runner->releasePreparation();
        runner->releaseExecution();
        // The join comes after both releases, since a held worker could not finish. TearDown runs
        // before the fixture's members are destroyed, so the bridge and the list of reports still
        // exist at this point.
        BackgroundRun::joinRetiredWorkers(false);
    }

    // The callback writes to the fixture's list and not to anything owned by the state, so a
    // report can still be recorded after the state has been destroyed.
    std::unique_ptr<ActionPlanSheetState> open(NextBestAction action = threeCopies()) {
        return std::make_unique<ActionPlanSheetState>(
            std::move(action), [this](const std::vector<std::string>& ids) { executed.push_back(ids); }, runner,
            "/journals", bridge.poster());
    }

    // Prepared with the first copy kept, acknowledged.
    std::unique_ptr<ActionPlanSheetState> prepared(NextBestAction action = threeCopies()) {
        auto state = open(std::move(action));
        state->preparePlan();
        // EXPECT is used instead of ASSERT because this function returns a value, and a failing
        // ASSERT returns without one, which does not compile here.
        EXPECT_TRUE(waitUntil([&] { return !state->isPreparing(); }));
        EXPECT_TRUE(state->preparedPlan());
        // Without the acknowledgement a prepared plan leaves the confirmation disabled.
        state->setUnderstandsExecution(true);
        return state;
    }

    QObject window; // stands for the view model, which outlives the sheet
    // The bridge is given a pointer to the window, so the window is declared first: members are
    // built in this order and destroyed in reverse.
    WorkerBridge bridge{&window};
    std::shared_ptr<FakeCleanupRunner> runner;
    // Holds one inner list for each call of the callback. A value of {{"dup-1"}} therefore means a
    // single report naming a single action.
    std::vector<std::vector<std::string>> executed;
};

// Takes one state through a whole cycle and compares the phase and five flags at each stop. The
// rows build on each other, so a step cannot be moved without changing the rows after it.
TEST_F(ActionPlanSheetStateTest, AvailabilityFollowsThePhase) {
    struct Row {
        ActionPlanPhase phase;
        bool prepareOffered, prepareEnabled, confirmationOffered, confirmationEnabled, closeOffered;
    };
    auto state = open();
    const auto check = [&](const Row& row) {
        // Failures inside the lambda point to the same lines whichever row was checked, so the
        // phase number is attached to tell them apart.
        SCOPED_TRACE(static_cast<int>(row.phase));
        EXPECT_EQ(state->phase(), row.phase);
        EXPECT_EQ(state->prepareOffered(), row.prepareOffered);
        EXPECT_EQ(state->prepareEnabled(), row.prepareEnabled);
        EXPECT_EQ(state->confirmationOffered(), row.confirmationOffered);
        EXPECT_EQ(state->confirmationEnabled(), row.confirmationEnabled);
        EXPECT_EQ(state->closeOffered(), row.closeOffered);
    };
    EXPECT_EQ(state->keeperTargetID(), "t0");
    check({ActionPlanPhase::choosing, true, true, false, false, false});

    // Held before the start, so the preparation cannot finish while the row for the preparing
    // phase is checked.
    runner->holdPreparation();
    state->preparePlan();
    check({ActionPlanPhase::preparing, true, false, false, false, false});
    runner->releasePreparation();
    ASSERT_TRUE(waitUntil([&] { return !state->isPreparing(); }));
    // Enabled and offered are separate answers: preparing is still enabled here although it is no
    // longer offered. A caller has to look at both.
    check({ActionPlanPhase::prepared, false, true, true, false, false});
    state->setUnderstandsExecution(true);
    check({ActionPlanPhase::prepared, false, true, true, true, false});

    runner->holdExecution();
    state->requestConfirmation();
    EXPECT_TRUE(state->showsExecutionConfirmation());
    state->setShowsExecutionConfirmation(false);
    // The run does not depend on the confirmation having been requested; other tests call
    // executePlan directly after preparing.
    state->executePlan();
    // The acknowledgement was given before, yet the confirmation is disabled for as long as the
    // run lasts.
    check({ActionPlanPhase::executing, false, true, true, false, false});
    runner->releaseExecution();
    ASSERT_TRUE(waitUntil([&] { return !state->isExecuting(); }));
    check({ActionPlanPhase::done, false, true, false, true, true});

    // The keeper chosen again: the plan goes, the journal stays; a new plan offers only closing.
    state->chooseKeeper("t0");
    check({ActionPlanPhase::choosing, true, true, false, true, false});
    EXPECT_TRUE(state->executionJournal());
    state->preparePlan();
    ASSERT_TRUE(waitUntil([&] { return !state->isPreparing(); }));
    // The phase follows from which results are held. A plan alone gives prepared, a journal alone
    // gives choosing, and both together give done, so this plan reaches done without a run of its
    // own.
    check({ActionPlanPhase::done, false, true, false, true, true});
}

TEST_F(ActionPlanSheetStateTest, AnActionWithoutTargetsCannotBePrepared) {
    NextBestAction bare = threeCopies();
    bare.targets.clear();
    auto state = open(bare);
    EXPECT_FALSE(state->keeperTargetID());
    EXPECT_FALSE(state->prepareEnabled());
    // The call must be harmless even if a caller ignores prepareEnabled: no preparation starts and
    // the runner is not reached.
    state->preparePlan();
    EXPECT_FALSE(state->isPreparing());
    EXPECT_EQ(runner->prepareCount(), 0u);
}

TEST_F(ActionPlanSheetStateTest, ThePreparationTakesTheKeeperAndTheChecksumSwitchOfItsStart) {
    auto state = open(threeCopies(ActionVerificationKind::probableFile));
    state->chooseKeeper("t1");
    state->setVerifyChecksumsOnExecution(false);
    state->preparePlan();
    ASSERT_TRUE(waitUntil([&] { return !state->isPreparing(); }));
    ASSERT_EQ(runner->prepareCalls.size(), 1u);
    EXPECT_EQ(runner->prepareCalls[0].keeping, "t1");
    EXPECT_FALSE(runner->prepareCalls[0].verifyChecksums);
    // planFor copies the keeper it was given into the plan, so t1 here shows that the choice went
    // through the runner and came back.
    EXPECT_EQ(state->preparedPlan()->canonicalTargetID, "t1");
    // The switch and the method keep the plan.
    state->setVerifyChecksumsOnExecution(true);
    state->setExecutionMethod(CleanupExecutionMethod::replaceWithSymbolicLink);
    EXPECT_TRUE(state->preparedPlan());
    // Permanent deletion is never taken here.
    state->setExecutionMethod(CleanupExecutionMethod::deletePermanently);
    // The refused method leaves the earlier choice in place; it does not fall back to moving to
    // the trash.
    EXPECT_EQ(state->executionMethod(), CleanupExecutionMethod::replaceWithSymbolicLink);
}

TEST_F(ActionPlanSheetStateTest, APlanArrivingForAKeeperNoLongerChosenIsDropped) {
    auto state = open();
    runner->holdPreparation();
    state->preparePlan();
    // The preparation under way was started for t0. Choosing t2 does not end it: the state stays
    // busy until the answer arrives, and the answer then no longer fits the chosen keeper.
    state->chooseKeeper("t2");
    EXPECT_TRUE(state->isPreparing());
    runner->releasePreparation();
    ASSERT_TRUE(waitUntil([&] { return !state->isPreparing(); }));
    EXPECT_FALSE(state->preparedPlan());
    EXPECT_EQ(state->phase(), ActionPlanPhase::choosing);
    EXPECT_TRUE(state->prepareEnabled());
}

TEST_F(ActionPlanSheetStateTest, AFailedPreparationShowsItsTextAndKeepsNoPlan) {
    runner->onPrepare = [](const NextBestAction&, const std::string&, bool) -> PreparedCleanupPlan {
        throw CleanupPlanPreparationError(CleanupPlanPreparationError::Kind::targetsChanged);
    };
    auto state = open();
    state->preparePlan();
    ASSERT_TRUE(waitUntil([&] { return !state->isPreparing(); }));
    EXPECT_FALSE(state->preparedPlan());
    // The expected text is taken from the same error kind, so its wording can change without
    // touching this test.
    EXPECT_EQ(state->preparationError(),
              CleanupPlanPreparationError(CleanupPlanPreparationError::Kind::targetsChanged).description());
    // Choosing another keeper also clears the error, since it belonged to the preparation for the
    // earlier one.
    state->chooseKeeper("t1");
    EXPECT_FALSE(state->preparationError());
}

TEST_F(ActionPlanSheetStateTest, ACompletedRunReportsTheActionOnceAndStaysOpen) {
    auto state = prepared();
    state->executePlan();
    ASSERT_TRUE(waitUntil([&] { return !state->isExecuting(); }));
    EXPECT_EQ(executed, (std::vector<std::vector<std::string>>{{"dup-1"}}));
    EXPECT_EQ(runner->executeFolders, std::vector<std::string>{"/journals"});
    // No method was set in this test, so moving to the trash is the default.
    EXPECT_EQ(runner->executeMethods, std::vector<CleanupExecutionMethod>{CleanupExecutionMethod::moveToTrash});
    EXPECT_EQ(state->phase(), ActionPlanPhase::done);
    EXPECT_FALSE(state->preparationError());
}

TEST_F(ActionPlanSheetStateTest, AStoppedRunShowsTheOutcomeLineAndHidesTheRetryText) {
    runner->onExecute = [](const NextBestAction&, const PreparedCleanupPlan&, CleanupExecutionMethod,
                           const std::string&) { return journalWith(CleanupExecutionStatus::partialFailure, 2); };
    auto state = prepared();
    state->executePlan();
    ASSERT_TRUE(waitUntil([&] { return !state->isExecuting(); }));
    // A partial failure does not count as executed: the callback is not called, although the
    // journal exists and the phase becomes done.
    EXPECT_TRUE(executed.empty());
    EXPECT_EQ(state->phase(), ActionPlanPhase::done);
    EXPECT_EQ(state->preparationError(), "Ausführung mit Status teilweise fehlgeschlagen gestoppt. Vor dem nächsten "
                                         "Versuch Protokoll cleanup-00000000-0000-4000-8000-000000000001 prüfen.");
    // The state keeps the longer retry text, but the content built from it shows the shorter
    // outcome line instead. Both places where the retry text could appear, the error line and the
    // status strip, must stay empty, or the user would read the same failure twice.
    const auto content = actionPlanSheetContent(ActionPlanSheetInput::of(*state), ColorScheme::dark);
    ASSERT_TRUE(content.prepared);
    ASSERT_TRUE(content.prepared->outcome);
    EXPECT_EQ(content.prepared->outcome->text,
              "Mit Status teilweise fehlgeschlagen gestoppt. Protokoll cleanup-00000000-0000-4000-8000-000000000001 "
              "prüfen.");
    EXPECT_FALSE(content.prepared->errorLine);
    EXPECT_FALSE(content.statusStrip);
    EXPECT_EQ(content.mainButton, ActionPlanMainButton::close);

    // The plan dropped while the run was going on: the retry text shows in the status strip, and
    // preparing is offered again.
    auto dropped = prepared();
    runner->holdExecution();
    dropped->executePlan();
    // Choosing a keeper during the run drops the plan but does not stop the run. When it ends
    // there is a journal without a plan, so the prepared section with its outcome line is missing
    // and the text needs another place.
    dropped->chooseKeeper("t1");
    runner->releaseExecution();
    ASSERT_TRUE(waitUntil([&] { return !dropped->isExecuting(); }));
    const auto choosing = actionPlanSheetContent(ActionPlanSheetInput::of(*dropped), ColorScheme::dark);
    EXPECT_FALSE(choosing.prepared);
    EXPECT_EQ(choosing.statusStrip, dropped->preparationError());
    EXPECT_EQ(choosing.mainButton, ActionPlanMainButton::prepare);
}

TEST_F(ActionPlanSheetStateTest, AThrowingRunShowsItsErrorAndKeepsThePlan) {
    runner->onExecute = [](const NextBestAction&, const PreparedCleanupPlan&, CleanupExecutionMethod,
                           const std::string&) -> CleanupExecutionJournal {
        throw CleanupExecutionError::planChanged();
    };
    auto state = prepared();
    state->executePlan();
    ASSERT_TRUE(waitUntil([&] { return !state->isExecuting(); }));
    EXPECT_TRUE(executed.empty());
    EXPECT_TRUE(state->preparedPlan());
    // No journal was returned, so the phase goes back to prepared. The plan and the
    // acknowledgement are both kept, which is why the confirmation is enabled again at once.
    EXPECT_FALSE(state->executionJournal());
    EXPECT_EQ(state->preparationError(), "Der vorbereitete Plan ist veraltet. Bitte vor der Ausführung erneut prüfen.");
    EXPECT_EQ(state->phase(), ActionPlanPhase::prepared);
    EXPECT_TRUE(state->confirmationEnabled());
    const auto content = actionPlanSheetContent(ActionPlanSheetInput::of(*state), ColorScheme::light);
    ASSERT_TRUE(content.prepared);
    EXPECT_EQ(content.prepared->errorLine, state->preparationError());
}

TEST_F(ActionPlanSheetStateTest, ClosingDuringTheRunStillReportsTheExecutedAction) {
    auto state = prepared();
    runner->holdExecution();
    state->executePlan();
    // Waits until the run has reached the runner, so that the state is destroyed during the run
    // and not before it.
    ASSERT_TRUE(waitUntil([&] { return runner->executeCount() == 1; }));
    state.reset(); // the sheet closes
    runner->releaseExecution();
    // The state is gone and can no longer be asked whether it is busy, so the report itself is
    // awaited.
    ASSERT_TRUE(waitUntil([&] { return !executed.empty(); }));
    EXPECT_EQ(executed, (std::vector<std::vector<std::string>>{{"dup-1"}}));
}

TEST_F(ActionPlanSheetStateTest, TheSummaryCountsTheOperationsWithTheLocalesGrouping) {
    // Fixes the locale for this test, because the expected text has a dot as the thousands
    // separator: 1234 becomes 1.234.
    quorvane::test::LanguageScope language("de_DE.UTF-8");
    runner->onPrepare = [](const NextBestAction& action, const std::string& keeping, bool) {
        return planFor(action, keeping, 1234);
    };
    auto state = open();
    // The summary can be read before any plan exists and then counts 0 operations.
    EXPECT_EQ(state->preparedSummary(), "Erneute Prüfung bestanden: Eine Kopie bleibt erhalten; 0 Kandidaten sind für "
                                        "die abschließende Einzelprüfung bereit.");
    state->preparePlan();
    ASSERT_TRUE(waitUntil([&] { return !state->isPreparing(); }));
    EXPECT_EQ(state->preparedSummary(), "Erneute Prüfung bestanden: Eine Kopie bleibt erhalten; 1.234 Kandidaten sind "
                                        "für die abschließende Einzelprüfung bereit.");
}

TEST_F(ActionPlanSheetStateTest, AReclaimableFolderIsOfferedOnlyTheTrash) {
    NextBestAction folder = threeCopies(ActionVerificationKind::reclaimableDirectory);
    // One target is enough for a folder. The plan still gets two operations from the default
    // answer in SetUp, so planFor can read the first one.
    folder.targets.resize(1);
    auto state = prepared(folder);
    EXPECT_EQ(state->offeredMethods(), std::vector<CleanupExecutionMethod>{CleanupExecutionMethod::moveToTrash});
    auto files = prepared();
    EXPECT_EQ(files->offeredMethods(),
              (std::vector<CleanupExecutionMethod>{CleanupExecutionMethod::moveToTrash,
                                                   CleanupExecutionMethod::replaceWithSymbolicLink}));
}

// The engine call's own run: a burst of progress reaches the owner as its newest values, in order,
// and nothing after the outcome; `always` runs before the owner's part.
TEST_F(ActionPlanSheetStateTest, ACleanupRunHandsOverTheNewestProgressAndNothingAfterTheOutcome) {
    QObject owner;
    CleanupRun run(&owner, bridge.poster());
    std::vector<std::int64_t> seen;
    std::vector<std::string> order;
    bool done = false;
    CleanupJob<int> job;
    job.work = [](const CleanupProgress& progress) {
        // The calls follow each other without a pause, so newer values can replace older ones
        // before the owner gets to see them.
        for (std::int64_t i = 0; i < 500; ++i) progress(i, 500, "Aktion");
        return 7;
    };
    job.always = [&](const int& value) { order.push_back("always " + std::to_string(value)); };
    job.finished = [&](int value) {
        order.push_back("finished " + std::to_string(value));
        done = true;
    };
    job.progress = [&](const CleanupProgressValue& value) {
        EXPECT_FALSE(done);
        EXPECT_EQ(value.title, "Aktion");
        seen.push_back(value.completed);
    };
    ASSERT_TRUE(run.start(std::move(job)));
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // Gives a late progress value one more chance to arrive. If one did, the check on done in the
    // progress callback would fail.
    QCoreApplication::processEvents();
    EXPECT_EQ(order, (std::vector<std::string>{"always 7", "finished 7"}));
    // How many values arrive depends on timing, so just the upper bound is checked; even none
    // would pass.
    EXPECT_LE(seen.size(), 500u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // Sorted order still permits equal neighbours. Together with this check the values must rise
    // strictly, so no value is handed over twice.
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}

} // namespace
