/*
 * Drives ActionPlanSheetState through preparing, acknowledging, running and closing, and compares
 * its answers with the sheet content built from it by ActionPlanSheetInput::of. FakeCleanupRunner
 * supplies plans and journals through its hooks and can hold a worker midway, while a few tests
 * run EngineCleanupRunner on real folders. Results return from the workers through the fixture's
 * WorkerBridge, so a test waits with waitUntil before it reads them. A run needs a plan and then a
 * tick given to that plan; choosing another keeper or a refused run drops the plan, and the cycle
 * starts again. Finished runs are noted in `executed`, which belongs to the fixture and therefore
 * outlives a closed sheet.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QObject>

#include "app/core/shown_text.h"
#include "app/core/worker_bridge.h"
#include "app/design/app_theme.h"
#include "app/features/cleanup/action_plan_sheet_content.h"
#include "app/features/cleanup/action_plan_sheet_state.h"
#include "app_core_fixture.h"
#include "cleanup_sampled_tree.h"
#include "engine/cleanup/cleanup_execution_error.h"
#include "engine/cleanup/cleanup_plan_preparation_error.h"
#include "engine/support/platform_error.h"
#include "engine/text/byte_format.h"
#include "fake_cleanup_runner.h"
#include "home_trash.h"
#include "support/language_scope.h"

using namespace quorvane;
using namespace quorvane::app;
using namespace quorvane::app::test;

namespace {

// An action with three equal copies, t0 to t2. The sheet keeps the first target until told
// otherwise, which is why tests expect "t0" without having chosen it.
NextBestAction threeCopies(ActionVerificationKind kind = ActionVerificationKind::exactFile) {
    NextBestAction action;
    action.id = "dup-1";
    action.title = "Doppelte Dateien";
    action.verificationKind = kind;
    // The ids are plain character pointers, so the path has to start from a std::string for the +
    // to join them.
    for (const char* id : {"t0", "t1", "t2"}) {
        action.targets.push_back(ActionTarget{.id = id,
                                              .nodeID = std::nullopt,
                                              .pathHint = std::string("~/dup/") + id,
                                              .logicalBytes = 3,
                                              .affectedItems = 1});
    }
    return action;
}

// Builds the plan the fake runner hands back. The number of operations is free and need not fit
// the action's targets, which lets a test ask for 1234 of them.
PreparedCleanupPlan planFor(const NextBestAction& action, const std::string& keeping, std::size_t operations) {
    PreparedCleanupPlan plan;
    plan.id = "plan-1";
    plan.actionID = action.id;
    plan.preparedAt = Timestamp::now();
    // Any kind other than a reclaimable folder becomes exactFile, a probable file included, so
    // this plan does not tell sampled and hashed groups apart.
    plan.verificationKind = action.verificationKind == ActionVerificationKind::reclaimableDirectory
                                ? CleanupVerificationKind::reclaimableDirectory
                                : CleanupVerificationKind::exactFile;
    plan.canonicalTargetID = keeping;
    plan.canonicalPath = "/home/u/dup/" + keeping;
    for (std::size_t i = 0; i < operations; ++i) {
        // The ids op-0, op-1 and so on are the ones journalWith writes. Entries and operations are
        // matched by them, so both helpers must keep the same scheme. Each operation stands for
        // one file of 3 bytes.
        plan.operations.push_back(PreparedCleanupOperation{.id = "op-" + std::to_string(i),
                                                           .originalPath = "/x/" + std::to_string(i),
                                                           .logicalBytes = 3,
                                                           .affectedItems = 1});
    }
    // For a folder the plan's path is that of the folder being removed, not of a kept copy.
    // front() needs at least one operation, so a folder plan must not be asked for with zero.
    if (plan.verificationKind == CleanupVerificationKind::reclaimableDirectory) {
        plan.canonicalPath = plan.operations.front().originalPath;
    }
    return plan;
}

// A trash's plan as the engine prepares one: it empties the trash of `items` listed items.
PreparedCleanupPlan trashPlanFor(const NextBestAction& action, std::size_t items) {
    // Always two operations, however many items are listed: the operations supply the file and
    // byte figures, the items the size of the trash. The action needs at least one target for
    // front().
    PreparedCleanupPlan plan = planFor(action, action.targets.front().id, 2);
    plan.confirmation = CleanupConfirmation{};
    plan.confirmation->trashRole = TrashRole::emptied;
    plan.confirmation->trash = TrashContents{};
    plan.confirmation->trash->items.resize(items);
    return plan;
}

// A journal whose entries all succeeded: none has an error message or a folder that stayed. Tests
// for failures change single entries afterwards.
CleanupExecutionJournal journalWith(CleanupExecutionStatus status, std::size_t entries) {
    CleanupExecutionJournal journal;
    // Fixed, because the expected texts of a stopped run quote this id.
    journal.id = "cleanup-00000000-0000-4000-8000-000000000001";
    journal.actionID = "dup-1";
    journal.status = status;
    for (std::size_t i = 0; i < entries; ++i) {
        // With more entries than the plan has operations, the surplus ids would match nothing, so
        // callers ask for the same number or fewer.
        journal.entries.push_back(CleanupJournalEntry{.id = "op-" + std::to_string(i),
                                                      .originalPath = "/x",
                                                      .trashedPath = std::nullopt,
                                                      .symbolicLinkCreated = false,
                                                      .errorMessage = std::nullopt,
                                                      .keptOtherFileSystems = std::nullopt});
    }
    return journal;
}

// Holds what a sheet needs from outside: the runner, the bridge back to the test's thread and the
// list of reported runs. Tests replace the two hooks set here when they need another plan or
// result.
class ActionPlanSheetStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        runner = std::make_shared<FakeCleanupRunner>();
        // By default every preparation succeeds with two operations and every run completes with
        // two matching entries.
        runner->onPrepare = [](const NextBestAction& action, const std::string& keeping, bool) {
            return planFor(action, keeping, 2);
        };
        runner->onExecute = [](const NextBestAction&, const PreparedCleanupPlan&, CleanupExecutionMethod,
                               const std::string&) { return journalWith(CleanupExecutionStatus::completed, 2); };
    }
    void TearDown() override {
        // No worker may stay held: the program's end joins them.
        runner->releasePreparation();
        // Both are released whatever the test did itself, since a failed ASSERT leaves the test
        // body early and may skip its own release.
        runner->releaseExecution();
        // Has to come after the releases: a worker still held in the runner could not end, and
        // joining it would block.
        BackgroundRun::joinRetiredWorkers(false);
    }

    // Opens a sheet over the fake runner without preparing anything. The callback writes into the
    // fixture and not into the state, so a report still arrives after the state has been
    // destroyed.
    std::unique_ptr<ActionPlanSheetState> open(NextBestAction action = threeCopies()) {
        return std::make_unique<ActionPlanSheetState>(
            std::move(action), [this](const std::vector<std::string>& ids) { executed.push_back(ids); }, runner,
            "/journals", bridge.poster());
    }

    // The same over the given runner (the engine's, for a real tree).
    std::unique_ptr<ActionPlanSheetState> openWith(std::shared_ptr<CleanupRunner> engine, NextBestAction action) {
        return std::make_unique<ActionPlanSheetState>(
            std::move(action), [this](const std::vector<std::string>& ids) { executed.push_back(ids); },
            std::move(engine), "/journals", bridge.poster());
    }

    // Prepared with the first copy kept, acknowledged.
    std::unique_ptr<ActionPlanSheetState> prepared(NextBestAction action = threeCopies()) {
        // Brings a sheet to the point where it may be run. The checks are EXPECT and not ASSERT
        // because ASSERT returns without a value, which a function returning a pointer cannot do.
        // The action needs a target, and the preparation has to succeed.
        auto state = open(std::move(action));
        state->preparePlan();
        EXPECT_TRUE(waitUntil([&] { return !state->isPreparing(); }));
        EXPECT_TRUE(state->preparedPlan());
        state->setUnderstandsExecution(true);
        return state;
    }

    QObject window; // stands for the view model, which outlives the sheet
    // Declared after `window`, whose address it takes: members are built in this order and
    // destroyed in reverse, so the bridge never outlives its object.
    WorkerBridge bridge{&window};
    std::shared_ptr<FakeCleanupRunner> runner;
    // One inner list for each report. It holds the ids of the actions to drop, and an empty inner
    // list means the window was told of a run without an action to remove.
    std::vector<std::vector<std::string>> executed;
};

// Goes through all phases on one state and checks at each stop which controls are offered and
// which are enabled.
TEST_F(ActionPlanSheetStateTest, AvailabilityFollowsThePhase) {
    struct Row {
        ActionPlanPhase phase;
        // Offered and enabled are separate answers, and enabled may stay true for a button that is
        // not on offer. A caller has to look at both.
        bool prepareOffered, prepareEnabled, confirmationOffered, confirmationEnabled, closeOffered;
        bool keeperChoice, methodChoice;
    };
    auto state = open();
    // Also builds the content from the same state, so the sheet's own flags for the targets and
    // the method cannot drift away from the state's.
    const auto check = [&](const Row& row) {
        SCOPED_TRACE(static_cast<int>(row.phase));
        EXPECT_EQ(state->phase(), row.phase);
        EXPECT_EQ(state->prepareOffered(), row.prepareOffered);
        EXPECT_EQ(state->prepareEnabled(), row.prepareEnabled);
        EXPECT_EQ(state->confirmationOffered(), row.confirmationOffered);
        EXPECT_EQ(state->confirmationEnabled(), row.confirmationEnabled);
        EXPECT_EQ(state->closeOffered(), row.closeOffered);
        EXPECT_EQ(state->keeperChoiceEnabled(), row.keeperChoice);
        EXPECT_EQ(state->methodChoiceEnabled(), row.methodChoice);
        const auto content = actionPlanSheetContent(ActionPlanSheetInput::of(*state), ColorScheme::dark);
        EXPECT_EQ(content.targetsEnabled, row.keeperChoice);
        // The method picker exists only within the prepared section, so it is compared only where
        // there is one.
        if (content.prepared) {
            EXPECT_EQ(content.prepared->methodEnabled, row.methodChoice);
        }
    };
    EXPECT_EQ(state->keeperTargetID(), "t0");
    check({ActionPlanPhase::choosing, true, true, false, false, false, true, false});

    // The hold has to come first. Otherwise the fake could answer before the preparing phase has
    // been looked at.
    runner->holdPreparation();
    state->preparePlan();
    // The preparation has taken away its own button, but the keeper can still be changed. What
    // then becomes of the plan is tested separately.
    check({ActionPlanPhase::preparing, true, false, false, false, false, true, false});
    runner->releasePreparation();
    ASSERT_TRUE(waitUntil([&] { return !state->isPreparing(); }));
    check({ActionPlanPhase::prepared, false, true, true, false, false, true, true});
    state->setUnderstandsExecution(true);
    // The tick changes a single flag, confirmationEnabled, and leaves the phase as it was.
    check({ActionPlanPhase::prepared, false, true, true, true, false, true, true});

    runner->holdExecution();
    state->requestConfirmation();
    EXPECT_TRUE(state->showsExecutionConfirmation());
    // Dismissing the question and running are independent: executePlan looks at the plan and the
    // tick and does not need the question to be open.
    state->setShowsExecutionConfirmation(false);
    state->executePlan();
    // While it runs, the confirmation stays on offer but cannot be pressed, and both choices are
    // locked.
    check({ActionPlanPhase::executing, false, true, true, false, false, false, false});
    // What runs is not rechosen: neither the keeper nor the method moves.
    state->chooseKeeper("t2");
    state->setExecutionMethod(CleanupExecutionMethod::replaceWithSymbolicLink);
    EXPECT_EQ(state->keeperTargetID(), "t0");
    EXPECT_TRUE(state->preparedPlan());
    EXPECT_EQ(state->executionMethod(), CleanupExecutionMethod::moveToTrash);
    // From here the worker can finish. All checks of the executing phase must stand above this
    // line.
    runner->releaseExecution();
    ASSERT_TRUE(waitUntil([&] { return !state->isExecuting(); }));
    // confirmationEnabled is true again because nothing runs any more, yet the button is not
    // offered in this phase; only closing is.
    check({ActionPlanPhase::done, false, true, false, true, true, false, false});

    // After the run the sheet only closes: the keeper stays locked with the outcome shown.
    state->chooseKeeper("t1");
    check({ActionPlanPhase::done, false, true, false, true, true, false, false});
    EXPECT_EQ(state->keeperTargetID(), "t0");
    const auto done = actionPlanSheetContent(ActionPlanSheetInput::of(*state), ColorScheme::dark);
    // The prepared section is still there after the run, because the outcome is shown inside it.
    ASSERT_TRUE(done.prepared);
    EXPECT_TRUE(done.prepared->outcome);
    EXPECT_EQ(done.mainButton, ActionPlanMainButton::close);
}

// Without targets there is no keeper to start from, so a preparation must not begin even when it
// is called directly.
TEST_F(ActionPlanSheetStateTest, AnActionWithoutTargetsCannotBePrepared) {
    NextBestAction bare = threeCopies();
    bare.targets.clear();
    auto state = open(bare);
    EXPECT_FALSE(state->keeperTargetID());
    EXPECT_FALSE(state->prepareEnabled());
    state->preparePlan();
    EXPECT_FALSE(state->isPreparing());
    // Shows that the call was stopped in the state and did not reach the runner.
    EXPECT_EQ(runner->prepareCount(), 0u);
}

// The sheet's switch is only one part of the decision: preparationProvesBytes combines it with the
// kind, and the runner must receive that combined answer instead of the switch.
TEST_F(ActionPlanSheetStateTest, ASampledGroupIsProvedWhateverTheSwitchAHashedOneOnlyWithIt) {
    struct Row {
        ActionVerificationKind kind;
        bool checksumSwitch;
        bool proved;
    };
    const std::vector<Row> rows = {
        {ActionVerificationKind::exactFile, true, true},
        {ActionVerificationKind::exactFile, false, false}, // hashed whole by the scan: not read again
        {ActionVerificationKind::probableFile, true, true},
        {ActionVerificationKind::probableFile, false, true}, // only sampled: proved all the same
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(toWire(row.kind)) + (row.checksumSwitch ? " on" : " off"));
        auto state = open(threeCopies(row.kind));
        state->setVerifyChecksumsOnExecution(row.checksumSwitch);
        EXPECT_EQ(state->preparationProvesBytes(), row.proved);
        // The runner is shared by all rows and its list of calls keeps growing, so each row
        // compares with the count at its own start.
        const std::size_t calls = runner->prepareCount();
        state->preparePlan();
        ASSERT_TRUE(waitUntil([&] { return !state->isPreparing(); }));
        // Stops the row if no call was made, because back() on an empty list would be undefined.
        ASSERT_EQ(runner->prepareCalls.size(), calls + 1);
        EXPECT_EQ(runner->prepareCalls.back().verifyChecksums, row.proved);
        // The note under the switch says so where the switch is off over a sampled group.
        const auto content = actionPlanSheetContent(ActionPlanSheetInput::of(*state), ColorScheme::light);
        EXPECT_EQ(content.samplingNote.has_value(),
                  row.kind == ActionVerificationKind::probableFile && !row.checksumSwitch);
    }
}

// The values are taken when the preparation starts. A change made while the worker runs must not
// reach it, or the plan would not match what was asked for.
TEST_F(ActionPlanSheetStateTest, ThePreparationTakesTheKeeperAndTheChecksumSwitchOfItsStart) {
    auto state = open();
    state->chooseKeeper("t1");
    state->setVerifyChecksumsOnExecution(false);
    // Keeps the worker busy so that the switch can be turned while the preparation is under way.
    runner->holdPreparation();
    state->preparePlan();
    state->setVerifyChecksumsOnExecution(true); // after the start: not this preparation's
    runner->releasePreparation();
    ASSERT_TRUE(waitUntil([&] { return !state->isPreparing(); }));
    ASSERT_EQ(runner->prepareCalls.size(), 1u);
    EXPECT_EQ(runner->prepareCalls[0].keeping, "t1");
    EXPECT_FALSE(runner->prepareCalls[0].verifyChecksums);
    // The keeper went the whole way, from the choice through the runner's argument into the plan.
    EXPECT_EQ(state->preparedPlan()->canonicalTargetID, "t1");
    // The switch and the method keep the plan.
    state->setVerifyChecksumsOnExecution(true);
    state->setExecutionMethod(CleanupExecutionMethod::replaceWithSymbolicLink);
    // Unlike the keeper, these two do not change what was checked, so the plan remains valid.
    EXPECT_TRUE(state->preparedPlan());
    // Permanent deletion is never taken here.
    state->setExecutionMethod(CleanupExecutionMethod::deletePermanently);
    EXPECT_EQ(state->executionMethod(), CleanupExecutionMethod::replaceWithSymbolicLink);
}

// The preparation starts for t0, the default, and the choice moves to t2 while it is held. A plan
// that keeps t0 would then remove the copy just chosen, so it must not be taken over.
TEST_F(ActionPlanSheetStateTest, APlanArrivingForAKeeperNoLongerChosenIsDropped) {
    auto state = open();
    runner->holdPreparation();
    state->preparePlan();
    state->chooseKeeper("t2");
    // Choosing does not cancel the worker. The state waits for the answer and only then discards
    // it.
    EXPECT_TRUE(state->isPreparing());
    runner->releasePreparation();
    ASSERT_TRUE(waitUntil([&] { return !state->isPreparing(); }));
    EXPECT_FALSE(state->preparedPlan());
    EXPECT_EQ(state->phase(), ActionPlanPhase::choosing);
    // A preparation for the new keeper does not start by itself, but it can be asked for at once.
    EXPECT_TRUE(state->prepareEnabled());
}

// An exception from the runner ends up as the text in preparationError, and the phase falls back
// to choosing.
TEST_F(ActionPlanSheetStateTest, AFailedPreparationShowsItsTextAndKeepsNoPlan) {
    // The return type has to be written out: the body only throws, so it would be deduced as void
    // and not fit the hook.
    runner->onPrepare = [](const NextBestAction&, const std::string&, bool) -> PreparedCleanupPlan {
        throw CleanupPlanPreparationError(CleanupPlanPreparationError::Kind::targetsChanged);
    };
    auto state = open();
    state->preparePlan();
    ASSERT_TRUE(waitUntil([&] { return !state->isPreparing(); }));
    EXPECT_FALSE(state->preparedPlan());
    EXPECT_EQ(state->preparationError(),
              CleanupPlanPreparationError(CleanupPlanPreparationError::Kind::targetsChanged).description());
    // The message belongs to the keeper it was tried with, so another choice clears it.
    state->chooseKeeper("t1");
    EXPECT_FALSE(state->preparationError());
}

// The comparison covers the whole list and so proves two things: the action was reported, and it
// was reported a single time.
TEST_F(ActionPlanSheetStateTest, ACompletedRunReportsTheActionOnceAndStaysOpen) {
    auto state = prepared();
    state->executePlan();
    ASSERT_TRUE(waitUntil([&] { return !state->isExecuting(); }));
    EXPECT_EQ(executed, (std::vector<std::vector<std::string>>{{"dup-1"}}));
    // The folder for the journals is the one given to the state in open and must reach the runner
    // unchanged.
    EXPECT_EQ(runner->executeFolders, std::vector<std::string>{"/journals"});
    EXPECT_EQ(runner->executeMethods, std::vector<CleanupExecutionMethod>{CleanupExecutionMethod::moveToTrash});
    EXPECT_EQ(state->phase(), ActionPlanPhase::done);
    EXPECT_FALSE(state->preparationError());
}

// A run that stopped partway still returned a journal, so it counts as done and not as refused.
// The difference matters, because files may already have moved.
TEST_F(ActionPlanSheetStateTest, AStoppedRunShowsTheOutcomeLineAndHidesTheRetryText) {
    runner->onExecute = [](const NextBestAction&, const PreparedCleanupPlan&, CleanupExecutionMethod,
                           const std::string&) { return journalWith(CleanupExecutionStatus::partialFailure, 2); };
    auto state = prepared();
    state->executePlan();
    ASSERT_TRUE(waitUntil([&] { return !state->isExecuting(); }));
    // Not completed, yet copies moved: the window is told, with no action to drop.
    EXPECT_EQ(executed, (std::vector<std::vector<std::string>>{{}}));
    EXPECT_EQ(state->phase(), ActionPlanPhase::done);
    // The state keeps this text although the journal exists. It is the content that leaves it out,
    // as the two checks for errorLine and statusStrip show.
    EXPECT_EQ(state->preparationError(), "Ausführung mit Status teilweise fehlgeschlagen gestoppt. Vor dem nächsten "
                                         "Versuch Protokoll cleanup-00000000-0000-4000-8000-000000000001 prüfen.");
    const auto content = actionPlanSheetContent(ActionPlanSheetInput::of(*state), ColorScheme::dark);
    ASSERT_TRUE(content.prepared);
    ASSERT_TRUE(content.prepared->outcome);
    EXPECT_EQ(content.prepared->outcome->text,
              "Mit Status teilweise fehlgeschlagen gestoppt. Protokoll cleanup-00000000-0000-4000-8000-000000000001 "
              "prüfen.");
    EXPECT_FALSE(content.prepared->errorLine);
    EXPECT_FALSE(content.statusStrip);
    // Closing is all that is left. Offering the run again would work with a plan that has been
    // carried out in part.
    EXPECT_EQ(content.mainButton, ActionPlanMainButton::close);

    // The status and the journal stay however the keeper is clicked afterwards.
    state->chooseKeeper("t1");
    EXPECT_EQ(state->phase(), ActionPlanPhase::done);
    EXPECT_TRUE(actionPlanSheetContent(ActionPlanSheetInput::of(*state), ColorScheme::dark).prepared->outcome);
}

// A run the executor refuses (a stale plan, a copy changed since, a proof that fails) leaves the
// sheet unprepared: no passed line, no execute button, the refusal shown and the re-check offered.
TEST_F(ActionPlanSheetStateTest, ARefusedRunDropsThePlanAndOffersTheRecheck) {
    // A refusal is told apart from a stopped run by the exception: there is no journal, because
    // nothing was carried out.
    struct Row {
        const char* name;
        // A function and not a stored error, so that each call throws afresh with its own type.
        std::function<CleanupExecutionJournal()> refuse;
    };
    const std::vector<Row> rows = {
        {"stale plan", []() -> CleanupExecutionJournal { throw CleanupExecutionError::planChanged(); }},
        {"changed copy",
         []() -> CleanupExecutionJournal {
             throw CleanupPlanPreparationError(CleanupPlanPreparationError::Kind::targetsChanged);
         }},
        {"failed proof",
         []() -> CleanupExecutionJournal {
             throw CleanupPlanPreparationError(CleanupPlanPreparationError::Kind::notIdentical);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string message;
        // The refusal is thrown once here just to read its message. The sheet is then expected to
        // show the same text without the row spelling it out.
        try {
            row.refuse();
        } catch (const std::exception& error) {
            message = error.what();
        }
        // Takes the row by reference, so the run has to end before the loop moves on. The wait for
        // isExecuting below sees to that.
        runner->onExecute = [&](const NextBestAction&, const PreparedCleanupPlan&, CleanupExecutionMethod,
                                const std::string&) { return row.refuse(); };
        auto state = prepared();
        state->executePlan();
        ASSERT_TRUE(waitUntil([&] { return !state->isExecuting(); }));
        // A refused run is not reported to the window at all, unlike a stopped one, which sends an
        // empty list.
        EXPECT_TRUE(executed.empty());
        EXPECT_FALSE(state->preparedPlan());
        EXPECT_FALSE(state->executionJournal());
        EXPECT_TRUE(state->wasRefused());
        EXPECT_EQ(state->preparationError(), message);
        // The phase goes back to choosing and not to prepared, so the old plan cannot be confirmed
        // a second time.
        EXPECT_EQ(state->phase(), ActionPlanPhase::choosing);
        EXPECT_FALSE(state->confirmationOffered());
        EXPECT_TRUE(state->prepareOffered());
        EXPECT_TRUE(state->prepareEnabled());
        EXPECT_TRUE(state->keeperChoiceEnabled());
        auto content = actionPlanSheetContent(ActionPlanSheetInput::of(*state), ColorScheme::light);
        EXPECT_FALSE(content.prepared); // no passed line, no method, no acknowledgement
        EXPECT_EQ(content.statusStrip, message);
        EXPECT_EQ(content.mainButton, ActionPlanMainButton::prepare);
        // Shorter than the usual label of the same button, "Erneut prüfen und vorbereiten".
        // wasRefused is what tells the two cases apart.
        EXPECT_EQ(content.mainLabel, "Erneut prüfen");
        EXPECT_TRUE(content.mainEnabled);

        // The re-check prepares afresh; the button is the preparation's own again.
        state->preparePlan();
        // Read before the wait: the mark and its text go when the preparation starts, not when it
        // succeeds.
        EXPECT_FALSE(state->wasRefused());
        EXPECT_FALSE(state->preparationError());
        ASSERT_TRUE(waitUntil([&] { return !state->isPreparing(); }));
        EXPECT_EQ(state->phase(), ActionPlanPhase::prepared);
        content = actionPlanSheetContent(ActionPlanSheetInput::of(*state), ColorScheme::light);
        // A prepared plan brings back the button for the run, but it stays disabled until this
        // plan gets a tick, as checked below.
        EXPECT_EQ(content.mainButton, ActionPlanMainButton::execute);
        // The tick was given to the refused plan: the new one waits for its own.
        EXPECT_FALSE(state->understandsExecution());
        EXPECT_FALSE(content.prepared->acknowledged);
        EXPECT_FALSE(content.mainEnabled);
    }
}

// Every plan is confirmed by a tick given to it: after a re-check, whether after a refusal (above)
// or by choosing the keeper again, the new plan starts with the acknowledgement off.
TEST_F(ActionPlanSheetStateTest, ARecheckedPlanStartsWithTheAcknowledgementOff) {
    // Starts with the tick already given. Without the check on the next line the test could pass
    // even if there had never been one.
    auto state = prepared();
    ASSERT_TRUE(state->understandsExecution());
    // The plan goes at once with the choice, before any new preparation, because it was made for
    // keeping t0.
    state->chooseKeeper("t1");
    EXPECT_FALSE(state->preparedPlan());
    state->preparePlan();
    ASSERT_TRUE(waitUntil([&] { return !state->isPreparing(); }));
    ASSERT_TRUE(state->preparedPlan());
    EXPECT_FALSE(state->understandsExecution());
    EXPECT_FALSE(state->confirmationEnabled());
    // Ticked for this plan, it may be confirmed.
    state->setUnderstandsExecution(true);
    EXPECT_TRUE(state->confirmationEnabled());
}

// The run belongs to the files and not to the sheet: closing must not lose the report, or the
// window would go on showing an action that has been carried out.
TEST_F(ActionPlanSheetStateTest, ClosingDuringTheRunStillReportsTheExecutedAction) {
    auto state = prepared();
    runner->holdExecution();
    state->executePlan();
    // Waits until the worker is inside the runner. Closing earlier would test a run that had
    // perhaps not begun.
    ASSERT_TRUE(waitUntil([&] { return runner->executeCount() == 1; }));
    state.reset(); // the sheet closes
    runner->releaseExecution();
    // isExecuting can no longer be asked, since the state is gone, so the arrival of the report is
    // the only sign to wait for.
    ASSERT_TRUE(waitUntil([&] { return !executed.empty(); }));
    EXPECT_EQ(executed, (std::vector<std::vector<std::string>>{{"dup-1"}}));
}

// The candidates are counted by the plan's operations. 1234 is used because the grouping sign
// appears only from a thousand on.
TEST_F(ActionPlanSheetStateTest, TheSummaryCountsTheOperationsWithTheLocalesGrouping) {
    // Sets the language for as long as this object lives, so it must stay in scope until the last
    // text has been read.
    quorvane::test::LanguageScope language("de_DE.UTF-8");
    runner->onPrepare = [](const NextBestAction& action, const std::string& keeping, bool) {
        return planFor(action, keeping, 1234);
    };
    auto state = open();
    // The summary can be asked for without a plan and then counts zero candidates.
    EXPECT_EQ(state->preparedSummary(), "Erneute Prüfung bestanden: Eine Kopie bleibt erhalten; 0 Kandidaten sind für "
                                        "die abschließende Einzelprüfung bereit.");
    state->preparePlan();
    ASSERT_TRUE(waitUntil([&] { return !state->isPreparing(); }));
    EXPECT_EQ(state->preparedSummary(), "Erneute Prüfung bestanden: Eine Kopie bleibt erhalten; 1.234 Kandidaten sind "
                                        "für die abschließende Einzelprüfung bereit.");
}

// A link in place of a removed folder makes no sense for an action that keeps nothing, so only
// groups of copies get the second method.
TEST_F(ActionPlanSheetStateTest, AReclaimableFolderIsOfferedOnlyTheTrash) {
    NextBestAction folder = threeCopies(ActionVerificationKind::reclaimableDirectory);
    folder.targets.resize(1);
    auto state = prepared(folder);
    EXPECT_EQ(state->offeredMethods(), std::vector<CleanupExecutionMethod>{CleanupExecutionMethod::moveToTrash});
    // The counterpart with the default action shows that the short list above comes from the kind
    // and not from the fixture.
    auto files = prepared();
    EXPECT_EQ(files->offeredMethods(),
              (std::vector<CleanupExecutionMethod>{CleanupExecutionMethod::moveToTrash,
                                                   CleanupExecutionMethod::replaceWithSymbolicLink}));
}

// A trash is never moved into a trash: its action offers only its emptying, behind the red warning
// that names its files and size, and runs with that method whatever is asked of the picker.
TEST_F(ActionPlanSheetStateTest, ATrashIsOnlyEverEmptiedForGood) {
    // Provides the paths of a trash and of the data folder around it, which the actions below
    // point at.
    HomeTrash home;
    runner->onPrepare = [](const NextBestAction& action, const std::string&, bool) {
        // One hook serves both parts of the test and tells them apart by the action's id. Only the
        // trash gets a plan with a confirmation; the other folder gets a plain plan with one
        // operation.
        return action.id == "reclaim-trash" ? trashPlanFor(action, 2) : planFor(action, action.targets[0].id, 1);
    };
    // Three files and 12,000 bytes are the action's own figures. The warning below quotes them,
    // since this plan carries no measured space.
    auto state = prepared(HomeTrash::folderAction("reclaim-trash", home.trash, 3, 12'000));
    EXPECT_EQ(state->runEffect().kind, CleanupRunEffect::Kind::trashEmptied);
    EXPECT_EQ(state->offeredMethods(), std::vector<CleanupExecutionMethod>{CleanupExecutionMethod::deletePermanently});
    EXPECT_EQ(state->executionMethod(), CleanupExecutionMethod::deletePermanently);
    // Both requests are ignored instead of being replaced by a default, because neither method is
    // among those offered.
    state->setExecutionMethod(CleanupExecutionMethod::moveToTrash);
    state->setExecutionMethod(CleanupExecutionMethod::replaceWithSymbolicLink);
    EXPECT_EQ(state->executionMethod(), CleanupExecutionMethod::deletePermanently);

    const auto content = actionPlanSheetContent(ActionPlanSheetInput::of(*state), ColorScheme::light);
    ASSERT_TRUE(content.prepared);
    ASSERT_EQ(content.prepared->segments.size(), 1u);
    EXPECT_EQ(content.prepared->segments[0].method, CleanupExecutionMethod::deletePermanently);
    EXPECT_EQ(content.prepared->segments[0].label, "Endgültig löschen (Papierkorb leeren)");
    EXPECT_EQ(content.prepared->permanentWarning,
              "3 Dateien · " + formatBytes(12'000) +
                  " werden endgültig gelöscht — kein Papierkorb, keine Wiederherstellung");
    EXPECT_EQ(content.mainLabel, "Papierkorb endgültig leeren");
    EXPECT_EQ(content.confirmationDestructive, "Papierkorb endgültig leeren");

    state->executePlan();
    ASSERT_TRUE(waitUntil([&] { return !state->isExecuting(); }));
    // What counts is the method the runner received, not only the one the sheet displayed.
    EXPECT_EQ(runner->executeMethods, std::vector<CleanupExecutionMethod>{CleanupExecutionMethod::deletePermanently});
    // Done, it says what went by the plan's figures of the operations the journal names as done.
    const auto done = actionPlanSheetContent(ActionPlanSheetInput::of(*state), ColorScheme::light);
    ASSERT_TRUE(done.prepared && done.prepared->outcome);
    // Here the figures change their source: two operations of one file and 3 bytes each give 2
    // files and 6 bytes, not the 3 files and 12,000 bytes announced before.
    EXPECT_EQ(done.prepared->outcome->text,
              "Papierkorb geleert und protokolliert: 2 Dateien · " + formatBytes(6) + " endgültig gelöscht.");

    // An emptying writes an entry per item of the trash under its one operation: the operation's
    // figures count once, however many items went.
    runner->onExecute = [](const NextBestAction&, const PreparedCleanupPlan&, CleanupExecutionMethod,
                           const std::string&) {
        // Starts from an empty journal because journalWith would give each entry an id of its own,
        // and here all of them have to share op-0.
        CleanupExecutionJournal journal = journalWith(CleanupExecutionStatus::completed, 0);
        for (const char* item : {"files/a", "files/b", "files/c"}) {
            journal.entries.push_back(CleanupJournalEntry{.id = "op-0",
                                                          .originalPath = item,
                                                          .trashedPath = std::nullopt,
                                                          .symbolicLinkCreated = false,
                                                          .errorMessage = std::nullopt,
                                                          .keptOtherFileSystems = std::nullopt});
        }
        return journal;
    };
    // A second sheet is needed, since the first one is done and only closes.
    auto again = prepared(HomeTrash::folderAction("reclaim-trash", home.trash, 3, 12'000));
    again->executePlan();
    ASSERT_TRUE(waitUntil([&] { return !again->isExecuting(); }));
    const auto emptied = actionPlanSheetContent(ActionPlanSheetInput::of(*again), ColorScheme::light);
    ASSERT_TRUE(emptied.prepared && emptied.prepared->outcome);
    // Three entries name the same operation, and the second operation is not named at all. This
    // leaves one file and 3 bytes; adding up per entry would give 3 files and 9 bytes.
    EXPECT_EQ(emptied.prepared->outcome->text,
              "Papierkorb geleert und protokolliert: 1 Datei · " + formatBytes(3) + " endgültig gelöscht.");

    // A folder holding the trash, or any other reclaimable folder, is no trash of its own (the
    // trash's files/ stands for the trash: its emptying).
    for (const std::string& path : {home.data}) {
        SCOPED_TRACE(path);
        auto other = prepared(HomeTrash::folderAction("reclaim-other", path, 1, 1'000));
        // The plan without a confirmation yields the ordinary folder effect, and the method falls
        // back to the trash.
        EXPECT_EQ(other->runEffect().kind, CleanupRunEffect::Kind::folderLeaves);
        EXPECT_EQ(other->executionMethod(), CleanupExecutionMethod::moveToTrash);
        const auto shown = actionPlanSheetContent(ActionPlanSheetInput::of(*other), ColorScheme::light);
        EXPECT_FALSE(shown.prepared->permanentWarning);
    }
}

// A refusal at preparation stands in the sheet before the acknowledgement, on one line: a line feed
// in the name it carries is a mark.
TEST_F(ActionPlanSheetStateTest, APreparationRefusalNamingANameWithALineFeedStaysOneLine) {
    quorvane::test::TempTree tree;
    // The folder is not created, so the engine has to refuse it, and its name contains the line
    // feed that the message will carry.
    const std::string gone = tree.root() + "/Neu\nOrdner";
    auto state = openWith(std::make_shared<EngineCleanupRunner>(), HomeTrash::folderAction("reclaim-x", gone, 1, 10));
    state->preparePlan();
    ASSERT_TRUE(waitUntil([&] { return !state->isPreparing(); }));
    EXPECT_FALSE(state->preparedPlan());
    const auto content = actionPlanSheetContent(ActionPlanSheetInput::of(*state), ColorScheme::light);
    // The text must be there before it is searched. No prepared section exists, so the strip is
    // the only place where the refusal can appear.
    ASSERT_TRUE(content.statusStrip);
    EXPECT_FALSE(content.prepared);
    EXPECT_EQ(content.statusStrip->find('\n'), std::string::npos) << *content.statusStrip;
    // The line feed must be shown as [U+000A] and not dropped, or the path would name a folder
    // that does not exist. The other half of the check, that no real line feed is left, stands
    // just above.
    EXPECT_NE(content.statusStrip->find(tree.root() + "/Neu[U+000A]Ordner"), std::string::npos) << *content.statusStrip;
}

// A run that stopped says why in German beside its outcome, on one line whatever the name holds;
// a run that removed nothing is not called done.
TEST_F(ActionPlanSheetStateTest, AStoppedRunSaysWhyAndARunThatRemovedNothingIsNotDone) {
    // The message as the engine phrases it for EACCES, with a line feed in the path. The sheet has
    // to turn it into the German sentence below and not pass it on.
    const std::string english = PlatformError("trash", "/home/u/Neu\nOrdner/a.txt", EACCES).description();
    runner->onExecute = [&](const NextBestAction&, const PreparedCleanupPlan&, CleanupExecutionMethod,
                            const std::string&) {
        // One entry with an error and the status failed: nothing was moved, but a journal exists,
        // so an outcome is shown instead of a refusal.
        CleanupExecutionJournal journal = journalWith(CleanupExecutionStatus::failed, 1);
        journal.entries[0].originalPath = "/home/u/Neu\nOrdner/a.txt";
        journal.entries[0].errorMessage = english;
        return journal;
    };
    auto state = prepared();
    state->executePlan();
    ASSERT_TRUE(waitUntil([&] { return !state->isExecuting(); }));
    // Expected in two places, as the failure reason and at the start of preparationError, so it is
    // written once. The path is quoted and the system's error number appears as words.
    const std::string reason =
        "„/home/u/Neu[U+000A]Ordner/a.txt“ konnte nicht in den Papierkorb gelegt werden: Zugriff verweigert";
    auto content = actionPlanSheetContent(ActionPlanSheetInput::of(*state), ColorScheme::dark);
    ASSERT_TRUE(content.prepared && content.prepared->outcome);
    EXPECT_EQ(content.prepared->outcome->color, AppTheme::amber());
    // The sentence for success must not appear in any form, so the search looks for its first word
    // and not for the full text.
    EXPECT_EQ(content.prepared->outcome->text.find("Abgeschlossen"), std::string::npos);
    EXPECT_EQ(content.prepared->failureReason, reason);
    // The text the status strip shows once the plan is dropped leads with the same reason.
    ASSERT_TRUE(state->preparationError());
    // Only the beginning is compared; the status sentence after the reason goes on beyond it.
    EXPECT_TRUE(state->preparationError()->starts_with(reason + " Ausführung mit Status fehlgeschlagen gestoppt."))
        << *state->preparationError();

    // Completed with nothing left to act on: amber, and never "Abgeschlossen … verarbeitet".
    runner->onExecute = [](const NextBestAction&, const PreparedCleanupPlan&, CleanupExecutionMethod,
                           const std::string&) { return journalWith(CleanupExecutionStatus::completed, 0); };
    // Uses the hook just set, which returns a completed journal with no entries. The status alone
    // would look like a success.
    auto empty = prepared();
    empty->executePlan();
    ASSERT_TRUE(waitUntil([&] { return !empty->isExecuting(); }));
    content = actionPlanSheetContent(ActionPlanSheetInput::of(*empty), ColorScheme::dark);
    ASSERT_TRUE(content.prepared && content.prepared->outcome);
    EXPECT_EQ(content.prepared->outcome->text, "Nichts entfernt: Der Plan enthielt kein Element mehr.");
    EXPECT_EQ(content.prepared->outcome->color, AppTheme::amber());
    // An empty plan is no failure, so there is an outcome but no reason to go with it.
    EXPECT_FALSE(content.prepared->failureReason);
}

// The engine over a tree the quick scan misjudged: a sampled pair that differs where no sample
// looked is refused whatever the switch says; a pair hashed whole is read again only with the
// switch on (its copy edited since the scan shows whether it was). Nothing moves.
TEST_F(ActionPlanSheetStateTest, OnDiskNoSwitchLetsASampledCopyGoUnproved) {
    // The sheet, the engine's preparation and real files together: the table says what must be
    // refused for each pair and switch position.
    SampledDuplicateTree disk;
    // The tree may fail to yield one of the pairs. The rows below read through both pointers, so
    // the test has to stop here in that case.
    ASSERT_TRUE(disk.probable && disk.exact);
    using Kind = CleanupPlanPreparationError::Kind;
    struct Row {
        // Refers to actions held by `disk`, which must therefore live longer than the rows.
        const NextBestAction& action;
        bool checksumSwitch;
        // Empty means that a plan is expected. Otherwise it names the exact refusal, so a pair
        // turned down for a different reason fails the test.
        std::optional<Kind> refusal;
    };
    const std::vector<Row> rows = {
        {*disk.probable, false, Kind::notIdentical},
        {*disk.probable, true, Kind::notIdentical},
        {*disk.exact, false, std::nullopt},
        {*disk.exact, true, Kind::targetsChanged},
    };
    const auto engine = std::make_shared<EngineCleanupRunner>();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.action.targets[0].pathHint + (row.checksumSwitch ? " on" : " off"));
        // Each row gets its own state over the shared engine, so neither a plan nor an error
        // carries over from the row before.
        auto state = openWith(engine, row.action);
        state->setVerifyChecksumsOnExecution(row.checksumSwitch);
        state->preparePlan();
        // Allows 60 seconds, since the engine really reads files here, while the fake answers at
        // once.
        ASSERT_TRUE(waitUntil([&] { return !state->isPreparing(); }, std::chrono::seconds(60)));
        if (row.refusal) {
            EXPECT_FALSE(state->preparedPlan());
            // Compares the whole text for the expected kind. This keeps the two refusals apart,
            // which look the same from a missing plan.
            EXPECT_EQ(state->preparationError(), CleanupPlanPreparationError(*row.refusal).description());
            EXPECT_FALSE(state->confirmationOffered());
            const auto content = actionPlanSheetContent(ActionPlanSheetInput::of(*state), ColorScheme::dark);
            EXPECT_EQ(content.statusStrip, state->preparationError());
            EXPECT_EQ(content.mainButton, ActionPlanMainButton::prepare);
        } else {
            // Adds the engine's message to the failure, as a missing plan would otherwise say
            // nothing about its cause.
            EXPECT_TRUE(state->preparedPlan()) << state->preparationError().value_or("");
        }
    }
    // `before` is the tree's state from its creation, so this covers all four rows in one
    // comparison.
    EXPECT_EQ(disk.files(), disk.before);
    EXPECT_TRUE(executed.empty());
}

// The engine refuses a plan older than it takes; the sheet drops it and prepares a fresh one.
TEST_F(ActionPlanSheetStateTest, OnDiskAStalePlanIsRefusedUntouchedAndPreparedAfresh) {
    // Takes the pair the engine has nothing to object to, so the plan's age remains the only
    // possible reason for a refusal.
    SampledDuplicateTree disk;
    ASSERT_TRUE(disk.intact);
    // The executor's clock 901 s after the preparer's.
    CleanupExecutorSeams seams;
    // Replaces the clock for the executor only. The plan is stamped with the real time when it is
    // prepared and so appears 901 seconds old, or slightly more, when the run begins.
    seams.now = [] { return Timestamp{Timestamp::now().secondsSince1970 + 901}; };
    auto state = openWith(std::make_shared<EngineCleanupRunner>(seams), *disk.intact);
    state->preparePlan();
    ASSERT_TRUE(waitUntil([&] { return !state->isPreparing(); }));
    // The preparation has to pass first, or the refusal checked below might come from it and not
    // from the run.
    ASSERT_TRUE(state->preparedPlan()) << state->preparationError().value_or("");
    state->setUnderstandsExecution(true);
    state->executePlan();
    ASSERT_TRUE(waitUntil([&] { return !state->isExecuting(); }));
    // The engine's exception arrives as text, with neither plan nor journal left, just as with the
    // fake's refusals.
    EXPECT_EQ(state->preparationError(), CleanupExecutionError::planChanged().description());
    EXPECT_FALSE(state->preparedPlan());
    EXPECT_FALSE(state->executionJournal());
    // A plan that is too old must be turned down before the first file is moved.
    EXPECT_EQ(disk.files(), disk.before);
    EXPECT_TRUE(executed.empty());
    const auto refused = actionPlanSheetContent(ActionPlanSheetInput::of(*state), ColorScheme::dark);
    EXPECT_EQ(refused.mainLabel, "Erneut prüfen");
    EXPECT_TRUE(refused.mainEnabled);

    // Preparing works again because only the executor's clock is ahead. The test stops short of a
    // second run, which this clock would refuse as well.
    state->preparePlan();
    ASSERT_TRUE(waitUntil([&] { return !state->isPreparing(); }));
    EXPECT_TRUE(state->preparedPlan());
    // The fresh plan waits for a tick of its own.
    EXPECT_FALSE(state->confirmationEnabled());
    state->setUnderstandsExecution(true);
    EXPECT_TRUE(state->confirmationEnabled());
}

// The engine call's own run: a burst of progress reaches the owner as its newest values, in order,
// and nothing after the outcome; `always` runs before the owner's part.
TEST_F(ActionPlanSheetStateTest, ACleanupRunHandsOverTheNewestProgressAndNothingAfterTheOutcome) {
    // Uses CleanupRun directly, without a sheet, to look at the handover between the worker and
    // its owner.
    QObject owner;
    CleanupRun run(&owner, bridge.poster());
    std::vector<std::int64_t> seen;
    std::vector<std::string> order;
    bool done = false;
    CleanupJob<int> job;
    // Runs on the worker and reports the values 0 to 499 without a pause, faster than the owner
    // needs to take each one.
    job.work = [](const CleanupProgress& progress) {
        for (std::int64_t i = 0; i < 500; ++i) progress(i, 500, "Aktion");
        return 7;
    };
    job.always = [&](const int& value) { order.push_back("always " + std::to_string(value)); };
    job.finished = [&](int value) {
        // The order of this entry and the one from `always` is compared below; 7 is the result of
        // the work and must reach both.
        order.push_back("finished " + std::to_string(value));
        done = true;
    };
    job.progress = [&](const CleanupProgressValue& value) {
        // Fails if a value arrives late. An owner that has already dealt with the result would
        // otherwise show progress again.
        EXPECT_FALSE(done);
        EXPECT_EQ(value.title, "Aktion");
        seen.push_back(value.completed);
    };
    ASSERT_TRUE(run.start(std::move(job)));
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // Runs the events still waiting after `finished`, so a progress value that was posted too late
    // would be delivered now and be caught.
    QCoreApplication::processEvents();
    EXPECT_EQ(order, (std::vector<std::string>{"always 7", "finished 7"}));
    // Values may be skipped when several pile up, so the number is only bounded. The test must not
    // insist on all 500.
    EXPECT_LE(seen.size(), 500u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // Sorted and without equal neighbours means strictly rising: no value goes back and none is
    // delivered twice.
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}

} // namespace

// A folder holding a trash goes into no trash: its plan takes neither the trash nor a link, so the
// sheet offers no method, says why where the outcome would stand, and never runs it.
TEST_F(ActionPlanSheetStateTest, AFolderHoldingATrashOffersNoMethodAndSaysWhy) {
    // The default hooks know nothing of trashes, so the role is put into the plan's confirmation
    // by the hook below.
    NextBestAction folder = threeCopies(ActionVerificationKind::reclaimableDirectory);
    folder.targets.resize(1);
    runner->onPrepare = [](const NextBestAction& action, const std::string& keeping, bool) {
        PreparedCleanupPlan plan = planFor(action, keeping, 1);
        plan.confirmation = CleanupConfirmation{};
        plan.confirmation->trashRole = TrashRole::holdsTrash;
        return plan;
    };
    auto state = prepared(folder);
    // The effect comes from the role in the confirmation. The action itself looks like that of any
    // other folder.
    EXPECT_EQ(state->runEffect().kind, CleanupRunEffect::Kind::holdsTrash);
    EXPECT_TRUE(state->offeredMethods().empty());
    // Built with the path of the plan, here /x/0 from its first operation, because the reason
    // names the folder.
    const std::string reason = CleanupPlanPreparationError(CleanupPlanPreparationError::Kind::folderWithTrashIntoTrash,
                                                           state->preparedPlan()->canonicalPath)
                                   .description();
    EXPECT_EQ(state->noMethodReason(), reason);
    // prepared() has already given the tick, so it is the missing method that blocks the run.
    EXPECT_FALSE(state->confirmationEnabled());

    const auto c = actionPlanSheetContent(ActionPlanSheetInput::of(*state), ColorScheme::light);
    ASSERT_TRUE(c.prepared);
    EXPECT_TRUE(c.prepared->segments.empty());
    // The sheet shows the reason through shownLine, so the expected text has to pass through it
    // too.
    EXPECT_EQ(c.prepared->errorLine, shownLine(reason));
    EXPECT_FALSE(c.mainEnabled);

    // Called directly, past the disabled button: the state has to refuse by itself, and the runner
    // must see no call.
    state->executePlan();
    EXPECT_FALSE(state->isExecuting());
    EXPECT_EQ(runner->executeCount(), 0u);
}

// Copies on a volume that holds no links: the choice lacks the link, the note under it says why, and
// the trash stays on offer.
TEST_F(ActionPlanSheetStateTest, CopiesOnAVolumeWithoutLinksAreOfferedTheTrashAndTold) {
    // The preparation finds out about the volume and writes it into the plan. The state only reads
    // the name from there.
    runner->onPrepare = [](const NextBestAction& action, const std::string& keeping, bool) {
        PreparedCleanupPlan plan = planFor(action, keeping, 2);
        plan.confirmation = CleanupConfirmation{};
        plan.confirmation->linksUnsupportedOn = "exFAT";
        return plan;
    };
    auto state = prepared();
    EXPECT_EQ(state->offeredMethods(), std::vector<CleanupExecutionMethod>{CleanupExecutionMethod::moveToTrash});
    // One method is left, so no reason for a missing choice is due. The explanation goes into the
    // note and not into the error line.
    EXPECT_EQ(state->noMethodReason(), std::nullopt);
    // The link is not offered, so asking for it leaves the trash selected.
    state->setExecutionMethod(CleanupExecutionMethod::replaceWithSymbolicLink);
    EXPECT_EQ(state->executionMethod(), CleanupExecutionMethod::moveToTrash);

    const auto c = actionPlanSheetContent(ActionPlanSheetInput::of(*state), ColorScheme::light);
    ASSERT_TRUE(c.prepared);
    ASSERT_EQ(c.prepared->segments.size(), 1u);
    // The same field warns of the effects of a link when one is chosen. Here it is filled although
    // the trash is selected, because it explains why the second segment is missing.
    EXPECT_EQ(c.prepared->linkWarning, "Dieser Datenträger kann keine symbolischen Links speichern (exFAT).");
}

// A folder holding another file system: before the run the sheet names each folder that stays (the
// plan takes no move, so it also says why nothing is offered); after a permanent deletion the
// outcome says how many stayed, and the notice is gone.
TEST_F(ActionPlanSheetStateTest, WhatStaysOnAnotherFileSystemIsNamedBeforeAndCountedAfterTheRun) {
    NextBestAction folder = threeCopies(ActionVerificationKind::reclaimableDirectory);
    folder.targets.resize(1);
    PreparedCleanupPlan plan = planFor(folder, "t0", 1);
    plan.confirmation = CleanupConfirmation{};
    auto state = open(folder);
    // seed puts a plan, and if wanted a journal, straight into the state without a runner, so the
    // same sheet can be shown before and after a run.
    state->seed(plan, std::nullopt);
    auto c = actionPlanSheetContent(ActionPlanSheetInput::of(*state), ColorScheme::light);
    ASSERT_TRUE(c.prepared);
    EXPECT_FALSE(c.prepared->staysNote); // nothing lies on another file system

    // Both folders lie below /x/0, the folder of the plan. The second name holds a line feed to
    // check that it does not split its notice.
    plan.confirmation->otherFileSystems = {"/x/0/cache/nested", "/x/0/mnt\nzwei"};
    state->seed(plan, std::nullopt);
    c = actionPlanSheetContent(ActionPlanSheetInput::of(*state), ColorScheme::light);
    ASSERT_TRUE(c.prepared && c.prepared->staysNote);
    // One line per folder; a line feed in a name is a mark, never a further line.
    const std::vector<std::string> notices = plan.staysNotices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0], "„/x/0/cache/nested“ bleibt auf einem anderen Dateisystem und wird nicht entfernt.");
    EXPECT_EQ(notices[1].find('\n'), std::string::npos);
    // The only line break is the one between the two notices, so two folders give exactly two
    // lines.
    EXPECT_EQ(*c.prepared->staysNote, notices[0] + "\n" + notices[1]);
    ASSERT_TRUE(c.prepared->errorLine);
    EXPECT_NE(c.prepared->errorLine->find("anderen Dateisystem"), std::string::npos) << *c.prepared->errorLine;

    // Covers singular and plural, which differ in more than the number: the noun, its case and the
    // verb change too.
    for (const auto& [kept, sentence] : {std::pair{1, " 1 Ordner auf einem anderen Dateisystem bleibt erhalten."},
                                         std::pair{2, " 2 Ordner auf anderen Dateisystemen bleiben erhalten."}}) {
        CleanupExecutionJournal journal = journalWith(CleanupExecutionStatus::completed, 1);
        // The number is read from the journal entry. With a value of 1 the sentence names one
        // folder although the plan lists two, so the plan's list is not what is counted.
        journal.entries[0].keptOtherFileSystems = kept;
        state->seed(plan, journal);
        c = actionPlanSheetContent(ActionPlanSheetInput::of(*state), ColorScheme::light);
        ASSERT_TRUE(c.prepared && c.prepared->outcome);
        EXPECT_EQ(c.prepared->outcome->text,
                  std::string("Abgeschlossen und protokolliert: 1 Kopie verarbeitet.") + sentence);
        // The notice says what will stay, and after the run the outcome takes over from it.
        // Showing both would say the same thing twice.
        EXPECT_FALSE(c.prepared->staysNote);
    }
    // A run that kept none says nothing of it.
    state->seed(plan, journalWith(CleanupExecutionStatus::completed, 1));
    c = actionPlanSheetContent(ActionPlanSheetInput::of(*state), ColorScheme::light);
    EXPECT_EQ(c.prepared->outcome->text, "Abgeschlossen und protokolliert: 1 Kopie verarbeitet.");
}
