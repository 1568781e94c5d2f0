/*
 * Drives the state behind the batch cleanup sheet from choosing through preparing and executing to
 * done, and checks that state together with the display content computed from it. Many tests
 * replace the engine with a scripted runner whose two callbacks decide what a preparation or a run
 * returns; others put the real preparer or the whole engine over a temporary tree. Preparations
 * and runs end asynchronously, so a test waits for isPreparing() or isExecuting() to turn false
 * before it reads results or the calls the runner recorded. Content is a snapshot and has to be
 * built again after a state change. Completed action ids arrive through a callback in one list
 * shared by the fixture, which needs clearing between runs whose reports are compared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QObject>
#include <QSignalSpy>

#include "app/core/shown_text.h"
#include "app/core/worker_bridge.h"
#include "app/design/app_theme.h"
#include "app/features/cleanup/action_plan_sheet_content.h"
#include "app/features/cleanup/action_plan_sheet_state.h"
#include "app/features/cleanup/batch_plan_sheet_content.h"
#include "app/features/cleanup/batch_plan_sheet_state.h"
#include "app_core_fixture.h"
#include "cleanup_sampled_tree.h"
#include "engine/cleanup/cleanup_batch_execution_error.h"
#include "engine/cleanup/cleanup_batch_plan_preparer.h"
#include "engine/cleanup/cleanup_batch_preparation_error.h"
#include "engine/cleanup/cleanup_execution_error.h"
#include "engine/cleanup/cleanup_plan_preparation_error.h"
#include "engine/platform/file_path.h"
#include "engine/platform/trash.h"
#include "engine/support/platform_error.h"
#include "engine/text/byte_format.h"
#include "home_trash.h"
#include "support/tmpfs_mount.h"

using namespace quorvane;
using namespace quorvane::app;
using namespace quorvane::app::test;

namespace {

using Method = CleanupExecutionMethod;

// Target ids are derived from the action id: "f" with two targets gives "f-t0" and "f-t1", with
// hints "~/x/f-t0" and "~/x/f-t1". The order matters, since the sheet keeps the first target by
// default. With zero targets the loop adds nothing and the action has no possible keeper. The
// title "Aktion f" is what the error lines lead with.
NextBestAction actionOf(const std::string& id, std::optional<ActionVerificationKind> kind, int targets = 2,
                        std::int64_t expected = 1000) {
    NextBestAction action;
    action.id = id;
    action.title = "Aktion " + id;
    action.verificationKind = kind;
    action.savingsExpectedBytes = expected;
    for (int i = 0; i < targets; ++i) {
        const std::string target = id + "-t" + std::to_string(i);
        // Each target weighs one byte while the action expects 1000 by default, so a shown figure
        // such as 1000 or 2000 can be told to come from the expected savings and not from the
        // target sizes.
        action.targets.push_back(ActionTarget{
            .id = target, .nodeID = std::nullopt, .pathHint = "~/x/" + target, .logicalBytes = 1, .affectedItems = 1});
    }
    return action;
}

// The usual case: two identical copies, one kept and one to go, with 1000 bytes expected. Many
// expected texts count on these defaults, for example 2000 bytes for two such actions.
NextBestAction fileAction(const std::string& id) { return actionOf(id, ActionVerificationKind::exactFile); }

// Builds a plan without looking at a disk; its paths are invented. The number of operations is the
// caller's choice and is not tied to the action's targets, so a two-target action may carry two
// operations although only one copy would go. Tests use that gap to tell which of the two figures
// a text is built from.
PreparedCleanupPlan batchPlanFor(const NextBestAction& action, const std::string& keeping, std::size_t operations) {
    PreparedCleanupPlan plan;
    plan.id = "plan-" + action.id;
    plan.actionID = action.id;
    plan.preparedAt = Timestamp::now();
    // Fixed whatever the kind of the action passed in, so a plan made here for a folder action
    // would still call itself an exact file plan.
    plan.verificationKind = CleanupVerificationKind::exactFile;
    plan.canonicalTargetID = keeping;
    plan.canonicalPath = "/x/" + keeping;
    for (std::size_t i = 0; i < operations; ++i) {
        // Operation ids start again at "op-0" in every plan, so they are unique only within one.
        // The paths carry the action id and stay distinct across plans: action "a" gives "/x/a0"
        // and "/x/a1".
        plan.operations.push_back(PreparedCleanupOperation{.id = "op-" + std::to_string(i),
                                                           .originalPath = "/x/" + action.id + std::to_string(i),
                                                           .logicalBytes = 1,
                                                           .affectedItems = 1});
    }
    return plan;
}

// A batch as the preparer makes one, through its JSON form (its only other maker).
PreparedCleanupBatch stateBatchOf(const std::vector<PreparedCleanupPlan>& plans) {
    Json json = Json::object();
    json["id"] = "batch-00000000-0000-4000-8000-000000000000";
    // The time is borrowed from the JSON of a throwaway plan, so it has the form the plan's own
    // serializer writes. Only this one field is read, hence the zero operations.
    json["preparedAt"] = batchPlanFor(fileAction("a"), "a-t0", 0).toJson()["preparedAt"];
    json["plans"] = Json::array();
    for (const PreparedCleanupPlan& plan : plans) json["plans"].push_back(plan.toJson());
    return PreparedCleanupBatch::fromJson(json);
}

// The journal has no entries, so it says that an action failed but not why. A test that checks a
// failure's reason has to add an entry with an error message.
CleanupExecutionJournal journalOf(const std::string& actionID, CleanupExecutionStatus status) {
    CleanupExecutionJournal journal;
    journal.id = "cleanup-" + actionID;
    journal.actionID = actionID;
    journal.status = status;
    return journal;
}

// The batch calls of the cleanup engine on a script; each waits while its kind is held.
class BatchFakeRunner final : public CleanupRunner {
public:
    // What one prepareBatch call was given, copied at the time of the call, so later changes to
    // the sheet's state do not alter what a test compares.
    struct PrepareCall {
        std::vector<std::string> actionIDs;
        std::map<std::string, std::string> keepers;
        bool verifyChecksums = false;
        bool requireProof = false;
    };

    // Writes the flag under the mutex that the waiting call holds while it tests that flag.
    // Without it, a release could fall between the test and the sleep, and the waiter would miss
    // its wake-up. The gate has to be one of this runner's two hold flags.
    void hold(bool& gate, bool value) {
        {
            std::lock_guard lock(m_mutex);
            gate = value;
        }
        // Both kinds of call sleep on the same condition variable, so all are woken and each tests
        // its own flag again. Waking a single one might pick a call whose gate is still closed.
        m_changed.notify_all();
    }
    // Changed through hold(), because a worker may be reading the flag at the same moment. A gate
    // has to be closed before the call is started, or the call can run past it.
    bool holdPrepare = false;
    bool holdExecute = false;

    // Runs on the worker after the mutex is released. It must be set before the call comes, as an
    // empty std::function throws when invoked. It is looked up at call time, so a test may
    // exchange it after the sheet is opened.
    std::function<PreparedCleanupBatch(const std::vector<NextBestAction>&, const std::map<std::string, std::string>&)>
        onPrepareBatch;
    std::function<CleanupBatchRun(const std::vector<NextBestAction>&, const PreparedCleanupBatch&)> onExecuteBatch;

    // No test scripts a single-action preparation, so one that was requested by mistake would end
    // in an error and not in a plan that looks usable.
    PreparedCleanupPlan prepare(const NextBestAction&, const std::string&, bool) override {
        throw CleanupPlanPreparationError(CleanupPlanPreparationError::Kind::notExecutable);
    }
    CleanupExecutionJournal execute(const NextBestAction&, const PreparedCleanupPlan&, CleanupExecutionMethod,
                                    const std::string&) override {
        // Same idea as in prepare(): an unscripted single-action run reports a changed plan and
        // cannot pass for a completed one.
        throw CleanupExecutionError::planChanged();
    }
    PreparedCleanupBatch prepareBatch(const std::vector<NextBestAction>& actions,
                                      const std::map<std::string, std::string>& keepers, bool verifyChecksums,
                                      bool requireProof, const CleanupProgress&) override {
        std::unique_lock lock(m_mutex);
        PrepareCall call{{}, keepers, verifyChecksums, requireProof};
        for (const NextBestAction& action : actions) call.actionIDs.push_back(action.id);
        // Recorded before the wait, so the arguments are those of the start even when the call is
        // held for a while. The lock covers the recording, and the wait below gives it up while
        // sleeping.
        prepareCalls.push_back(call);
        m_changed.wait(lock, [&] { return !holdPrepare; });
        // The script runs unlocked: it may take long or throw, and hold() must still be able to
        // take the mutex meanwhile. An exception from it leaves through this call as one from the
        // engine would.
        lock.unlock();
        return onPrepareBatch(actions, keepers);
    }
    CleanupBatchRun executeBatch(const std::vector<NextBestAction>& actions, const PreparedCleanupBatch& batch,
                                 const std::map<std::string, CleanupExecutionMethod>& methods,
                                 const std::string& folder, const CleanupProgress&) override {
        std::unique_lock lock(m_mutex);
        // The map as handed over at the start of the run. Comparing it afterwards shows whether a
        // later write to the sheet leaked into a run under way.
        executeMethods.push_back(methods);
        executeFolders.push_back(folder);
        m_changed.wait(lock, [&] { return !holdExecute; });
        lock.unlock();
        return onExecuteBatch(actions, batch);
    }

    // Read once the calls ended.
    std::vector<PrepareCall> prepareCalls;
    // One entry per executeBatch call, at the same index as the folder in the list below.
    std::vector<std::map<std::string, CleanupExecutionMethod>> executeMethods;
    std::vector<std::string> executeFolders;

private:
    // Guards the two gates and, while calls are under way, the recorded lists. It is not held
    // while a script runs.
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

// Gives each test a fresh runner with a script under which everything succeeds; a test then
// overrides only the callback it is about. The sheets opened here hold a callback into the
// fixture, which therefore has to outlive them and their workers.
class BatchPlanSheetStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        runner = std::make_shared<BatchFakeRunner>();
        // Two operations per plan, the chosen keeper kept.
        runner->onPrepareBatch = [](const std::vector<NextBestAction>& actions,
                                    const std::map<std::string, std::string>& keepers) {
            std::vector<PreparedCleanupPlan> plans;
            // Looks the keeper up with at(), which throws for an action without an entry. This
            // default script therefore suits only actions with at least one target.
            for (const NextBestAction& action : actions)
                plans.push_back(batchPlanFor(action, keepers.at(action.id), 2));
            return stateBatchOf(plans);
        };
        // Every plan completes.
        runner->onExecuteBatch = [](const std::vector<NextBestAction>&, const PreparedCleanupBatch& batch) {
            CleanupBatchRun run;
            // Journals are added in plan order, which is what lets the tests expect the reported
            // ids in batch order.
            for (const PreparedCleanupPlan& plan : batch.plans())
                run.journals.push_back(journalOf(plan.actionID, CleanupExecutionStatus::completed));
            return run;
        };
    }
    // Opens both gates before joining. A test that stopped early on a failed assertion may leave a
    // call waiting at a closed gate, and joining its worker would then hang.
    void TearDown() override {
        runner->hold(runner->holdPrepare, false);
        runner->hold(runner->holdExecute, false);
        BackgroundRun::joinRetiredWorkers(false);
    }

    // Creates the state and starts nothing, so the phase is still choosing. The folder "/journals"
    // is merely passed to the scripted runner, which records it and writes no file there.
    std::unique_ptr<BatchPlanSheetState> open(std::vector<NextBestAction> actions) {
        return std::make_unique<BatchPlanSheetState>(
            std::move(actions), [this](const std::vector<std::string>& ids) { executed.push_back(ids); }, runner,
            "/journals", bridge.poster());
    }
    // Takes a sheet to the point where execute() may start: prepared without an error and
    // acknowledged. It uses EXPECT and not ASSERT because the fatal macros return without a value,
    // which does not compile in a function that returns one. After a failure here the test
    // therefore goes on with an unprepared state.
    std::unique_ptr<BatchPlanSheetState> prepared(std::vector<NextBestAction> actions) {
        auto state = open(std::move(actions));
        state->prepare();
        EXPECT_TRUE(waitUntil([&] { return !state->isPreparing(); }));
        EXPECT_TRUE(state->preparedBatch()) << state->preparationError().value_or("");
        // Ticked after the preparation, because a newly prepared batch starts without an
        // acknowledgement.
        state->setUnderstandsExecution(true);
        return state;
    }

    QObject window; // stands for the view model, which outlives the sheet
    // Takes the address of window and is therefore declared after it: members are built in
    // declaration order and destroyed in reverse, so the bridge goes first.
    WorkerBridge bridge{&window};
    std::shared_ptr<BatchFakeRunner> runner;
    // One inner list per report. A run that completed three actions gives {{"a", "b", "c"}}, two
    // reporting runs give two inner lists, and an empty outer list means nothing was reported.
    std::vector<std::vector<std::string>> executed;
};

// An action without targets has no first target to keep, so it gets a method entry but no keeper
// entry. The state still starts the preparation, as the one recorded call shows; it is the
// preparer that refuses, and its error text ends up as the sheet's.
TEST_F(BatchPlanSheetStateTest, InitialMapsSkipAnActionWithoutTargetsWhosePreparationThenFailsNamingIt) {
    // The real preparer: it refuses the missing keeper before touching the disk.
    runner->onPrepareBatch = [](const std::vector<NextBestAction>& actions,
                                const std::map<std::string, std::string>& keepers) {
        // Ignores the flags the sheet sent and passes fixed ones. What the sheet itself asked for
        // is checked further down on the recorded call.
        return CleanupBatchPlanPreparer::prepare(actions, keepers, true, true, {});
    };
    const NextBestAction bare = actionOf("bare", ActionVerificationKind::exactFile, 0);
    auto state = open({bare, fileAction("f"), actionOf("d", ActionVerificationKind::exactDirectory)});
    EXPECT_EQ(state->keeperTargetIDs(), (std::map<std::string, std::string>{{"f", "f-t0"}, {"d", "d-t0"}}));
    EXPECT_EQ(state->methodsByActionID(),
              (std::map<std::string, Method>{
                  {"bare", Method::moveToTrash}, {"f", Method::moveToTrash}, {"d", Method::moveToTrash}}));
    // Asking for the keeper of an action without an entry gives an empty string and does not fail.
    EXPECT_EQ(state->keeper(bare), "");
    EXPECT_EQ(state->phase(), BatchPlanPhase::choosing);

    state->prepare();
    ASSERT_TRUE(waitUntil([&] { return !state->isPreparing(); }));
    EXPECT_FALSE(state->preparedBatch());
    EXPECT_EQ(state->preparationError(), CleanupBatchPreparationError::missingKeeper("bare").description());
    EXPECT_NE(state->preparationError()->find("bare"), std::string::npos);
    // Fatal on purpose: the lines below index the first call, which would be out of bounds if none
    // was recorded.
    ASSERT_EQ(runner->prepareCalls.size(), 1u);
    // Proof always on, also for sampled groups.
    EXPECT_TRUE(runner->prepareCalls[0].verifyChecksums);
    EXPECT_TRUE(runner->prepareCalls[0].requireProof);
}

// What runs is what was checked and acknowledged: a keeper or a method written to a prepared batch
// drops it (the pickers are locked then; only the state's own callers can still write).
TEST_F(BatchPlanSheetStateTest, AKeeperOrMethodWriteDropsTheBatchAndTheError) {
    const NextBestAction f = fileAction("f");
    // Each write gets its own freshly prepared sheet in the loop below, since the first write
    // already drops the batch and would leave the second nothing to prove.
    const std::vector<std::pair<const char*, std::function<void(BatchPlanSheetState&)>>> writes = {
        {"keeper", [&](BatchPlanSheetState& s) { s.setKeeper(f, "f-t1"); }},
        {"method", [&](BatchPlanSheetState& s) { s.setMethod(f, Method::deletePermanently); }},
    };
    for (const auto& [name, write] : writes) {
        SCOPED_TRACE(name);
        auto state = prepared({f, fileAction("g")});
        // Both passes use the same runner, so the last recorded call is the one that belongs to
        // this pass.
        EXPECT_EQ(runner->prepareCalls.back().keepers,
                  (std::map<std::string, std::string>{{"f", "f-t0"}, {"g", "g-t0"}}));
        EXPECT_FALSE(state->keeperChoiceEnabled());
        EXPECT_FALSE(state->methodChoiceEnabled());
        // In the prepared phase the pickers are disabled but the setters still take effect. That
        // differs from the preparing, executing and done phases, where a write is ignored.
        write(*state);
        EXPECT_FALSE(state->preparedBatch());
        EXPECT_FALSE(state->preparationError());
        // The write clears the batch and leaves the tick as it was.
        EXPECT_TRUE(state->understandsExecution());
        EXPECT_EQ(state->phase(), BatchPlanPhase::choosing);
        EXPECT_TRUE(state->keeperChoiceEnabled());
        EXPECT_TRUE(state->methodChoiceEnabled());
    }
}

// Label and message follow different rules. The label depends on whether all actions share one
// method, the message on how many delete permanently. Five actions with {P, T, L, P, T} are mixed,
// so the label is the neutral one, and two of them delete, so the message starts with "2
// Aktionen".
TEST_F(BatchPlanSheetStateTest, TheConfirmationFollowsTheMethodMap) {
    struct Row {
        std::vector<Method> methods;
        std::string label;
        std::string message;
    };
    // A failed action does not stop the others: the texts say so.
    const std::string calm = "Jede Aktion wird unmittelbar vor der Ausführung erneut geprüft. Schlägt eine fehl, "
                             "geht es mit der nächsten weiter; jede Aktion schreibt ein eigenes "
                             "Wiederherstellungsprotokoll.";
    // The wording is fixed in the plural, so it fits the counts used here, five and two, but would
    // not suit a single action.
    const auto permanent = [](int count) {
        return std::to_string(count) +
               " Aktionen löschen endgültig ohne Papierkorb — diese Dateien lassen sich nicht wiederherstellen. "
               "Schlägt eine Aktion fehl, geht es mit der nächsten weiter; jede Aktion schreibt ein Protokoll der "
               "entfernten Pfade.";
    };
    const Method T = Method::moveToTrash, L = Method::replaceWithSymbolicLink, P = Method::deletePermanently;
    // The last row has no permanent deletion and so gets the calm message, yet its links keep it
    // from the label that promises the trash for all.
    const std::vector<Row> rows = {
        {{T, T, T, T, T}, "Alle in den Papierkorb verschieben", calm},
        {{P, P, P, P, P}, "Ausgewählte Kopien endgültig löschen", permanent(5)},
        {{P, T, L, P, T}, "Ausgewählte Aktionen ausführen", permanent(2)},
        {{L, T, L, T, T}, "Ausgewählte Aktionen ausführen", calm},
    };
    for (const Row& row : rows) {
        std::vector<NextBestAction> actions;
        // The ids have to differ, because methods are stored by action id; five actions with one
        // id would share a single entry.
        for (std::size_t i = 0; i < row.methods.size(); ++i) actions.push_back(fileAction("a" + std::to_string(i)));
        auto state = open(actions);
        for (std::size_t i = 0; i < actions.size(); ++i) state->setMethod(actions[i], row.methods[i]);
        // The last two rows have the same label, so the first two characters of the message are
        // added to tell them apart in a failure report.
        SCOPED_TRACE(row.label + " / " + row.message.substr(0, 2));
        EXPECT_EQ(state->confirmationDestructiveLabel(), row.label);
        EXPECT_EQ(state->confirmationMessage(), row.message);
        // The content must carry the very strings the state computes, so that the dialog and the
        // state cannot disagree.
        const auto content = batchPlanSheetContent(*state, ColorScheme::dark);
        EXPECT_EQ(content.confirmationTitle, "Alle Bereinigungsaktionen ausführen?");
        EXPECT_EQ(content.confirmationDestructive, row.label);
        EXPECT_EQ(content.confirmationCancel, "Abbrechen");
    }
}

// A permanent deletion requested for an action that does not offer it is ignored without an error.
// Of the five actions asked here only "f" and "p" accept, so the count is two and the label stays
// the one for mixed methods.
TEST_F(BatchPlanSheetStateTest, AFolderActionKeepsTheTrashSoTheListIsNeverAllPermanent) {
    const NextBestAction f = fileAction("f");
    const NextBestAction p = actionOf("p", ActionVerificationKind::probableFile);
    const NextBestAction d = actionOf("d", ActionVerificationKind::exactDirectory);
    // One target only: the whole folder goes and no copy is kept, unlike the groups around it.
    const NextBestAction r = actionOf("r", ActionVerificationKind::reclaimableDirectory, 1);
    const NextBestAction none = actionOf("n", std::nullopt);
    auto state = open({f, p, d, r, none});
    for (const NextBestAction& action : state->actions()) state->setMethod(action, Method::deletePermanently);
    EXPECT_EQ(state->permanentSelectionCount(), 2);
    // An action without a verification kind is treated like the folders here: it keeps the trash,
    // whatever is asked for.
    for (const NextBestAction& action : {d, r, none}) EXPECT_EQ(state->method(action), Method::moveToTrash);
    EXPECT_EQ(state->confirmationDestructiveLabel(), "Ausgewählte Aktionen ausführen");

    const auto content = batchPlanSheetContent(*state, ColorScheme::light);
    // Cards follow the order of the actions, so the indexes 0 to 4 below stand for f, p, d, r and
    // none. The size is checked fatally because they are used unguarded.
    ASSERT_EQ(content.cards.size(), 5u);
    EXPECT_TRUE(content.cards[0].showsMethod);
    EXPECT_TRUE(content.cards[1].showsMethod);
    EXPECT_FALSE(content.cards[2].showsMethod);
    EXPECT_FALSE(content.cards[3].showsMethod);
    EXPECT_FALSE(content.cards[4].showsMethod);
    // The reclaimable folder says it goes; its keeper entry stays for the preparer.
    EXPECT_EQ(content.cards[3].removalTitle, "Wird entfernt");
    EXPECT_EQ(content.cards[3].removalPath, "~/x/r-t0");
    EXPECT_EQ(state->keeperTargetIDs().at("r"), "r-t0");
    // A duplicate folder group keeps one copy and shows its keeper, so it has no line naming a
    // folder that goes.
    EXPECT_FALSE(content.cards[2].removalTitle);
    ASSERT_EQ(content.cards[0].methodEntries.size(), 3u);
    EXPECT_EQ(content.cards[0].methodEntries[0].label, "Papierkorb");
    EXPECT_EQ(content.cards[0].methodEntries[1].label, "Papierkorb + symbolischer Link");
    EXPECT_EQ(content.cards[0].methodEntries[2].label, "Endgültig löschen (ohne Papierkorb)");
    EXPECT_EQ(content.cards[0].selectedMethodLabel(), "Endgültig löschen (ohne Papierkorb)");
    // Keeper entries are listed in target order and labelled with the path hint, so index 1 is the
    // second target.
    EXPECT_EQ(content.cards[0].keeperEntries[1].label, "~/x/f-t1");
}

// The sum takes in every action, whatever its kind and even without targets: 100 + 20 + 3 + 4000 =
// 4123.
TEST_F(BatchPlanSheetStateTest, ExpectedBytesCountEveryKindAndSaturate) {
    auto state = open({actionOf("f", ActionVerificationKind::exactFile, 2, 100),
                       actionOf("d", ActionVerificationKind::exactDirectory, 2, 20),
                       actionOf("r", ActionVerificationKind::reclaimableDirectory, 1, 3),
                       actionOf("a", ActionVerificationKind::advisory, 0, 4000)});
    EXPECT_EQ(state->expectedBytes(), 4123);
    const auto max = std::numeric_limits<std::int64_t>::max();
    // Two actions at the largest 64-bit value. Adding them plainly would overflow a signed
    // integer, which is undefined in C++, so the sum has to stop at the maximum.
    auto huge = open({actionOf("x", ActionVerificationKind::exactFile, 2, max),
                      actionOf("y", ActionVerificationKind::exactFile, 2, max)});
    EXPECT_EQ(huge->expectedBytes(), max);
    // An empty list is still summed and worded, with the plural for zero. The temporary state
    // lives until the end of this full expression, so it is still there while the content is built
    // from it.
    EXPECT_EQ(batchPlanSheetContent(*open({}), ColorScheme::dark).summary,
              "0 Aktionen · " + formatBytes(0) + " logische oder erwartete Einsparung");
}

// While a preparation runs, a write is dropped and not stored for later. The keeper stays "f-t0"
// both right after the write and in the plan that comes back.
TEST_F(BatchPlanSheetStateTest, KeepersAndMethodsAreLockedFromThePreparationOn) {
    const NextBestAction f = fileAction("f");
    auto state = open({f});
    // Closed before prepare(); otherwise the worker might finish before the checks on the
    // preparing phase are made.
    runner->hold(runner->holdPrepare, true);
    state->prepare();
    EXPECT_EQ(state->phase(), BatchPlanPhase::preparing);
    EXPECT_FALSE(state->keeperChoiceEnabled());
    EXPECT_FALSE(state->methodChoiceEnabled());
    state->setKeeper(f, "f-t1");
    EXPECT_EQ(state->keeper(f), "f-t0");
    state->setMethod(f, Method::replaceWithSymbolicLink);
    EXPECT_EQ(state->method(f), Method::moveToTrash);
    const auto busy = batchPlanSheetContent(*state, ColorScheme::dark);
    EXPECT_FALSE(busy.cards[0].keeperEnabled);
    EXPECT_FALSE(busy.cards[0].methodEnabled);
    // Busy and disabled together: the button shows the work going on and cannot start a second
    // preparation.
    EXPECT_TRUE(busy.mainBusy);
    EXPECT_FALSE(busy.mainEnabled);
    runner->hold(runner->holdPrepare, false);
    ASSERT_TRUE(waitUntil([&] { return !state->isPreparing(); }));
    // The plan holds the keeper of the start, which shows that the refused write did not reach the
    // worker either.
    EXPECT_EQ(state->preparedBatch()->plans()[0].canonicalTargetID, "f-t0");
    // Prepared ("Alle erneut prüfen" done): both pickers stay locked.
    const auto ready = batchPlanSheetContent(*state, ColorScheme::dark);
    EXPECT_FALSE(ready.cards[0].keeperEnabled);
    EXPECT_FALSE(ready.cards[0].methodEnabled);
}

// The check for repeated ids is made inside prepare() itself, so the error is there when the call
// returns and the test needs no wait. Methods and keepers are stored by id, so two actions with
// one id could not be told apart.
TEST_F(BatchPlanSheetStateTest, ARepeatedIdentifierIsRefusedBeforeAnyEngineCall) {
    // Also when the two spell it apart in Unicode (precomposed and decomposed "é").
    for (const auto& [first, second] : {std::pair{"f", "f"}, std::pair{"caf\u00e9", "cafe\u0301"}}) {
        SCOPED_TRACE(second);
        // Another action stands between the two, so comparing neighbours only would not find the
        // pair. In the second pass the two ids are different byte strings that Unicode treats as
        // equal: one code point U+00E9 against "e" followed by U+0301.
        auto state = open({fileAction(first), fileAction("g"), fileAction(second)});
        state->prepare();
        EXPECT_FALSE(state->isPreparing());
        // The error carries the later of the two ids, in its own spelling, which matters when the
        // two are written differently.
        EXPECT_EQ(state->preparationError(), CleanupBatchExecutionError::duplicateActionID(second).description());
        EXPECT_TRUE(runner->prepareCalls.empty());
    }
}

// The methods a run uses are fixed when it starts. The gate keeps the run open long enough to try
// a change in the middle of it, and the recorded map shows that the change was not taken.
TEST_F(BatchPlanSheetStateTest, ARunReportsItsCompletedActionsInBatchOrderWithTheMethodsOfItsStart) {
    const NextBestAction a = fileAction("a"), b = fileAction("b"), c = fileAction("c");
    auto state = open({a, b, c});
    state->setMethod(b, Method::replaceWithSymbolicLink);
    // Prepared by hand and not through prepared(), because the method of "b" has to be set first:
    // the same write after the preparation would drop the batch.
    state->prepare();
    ASSERT_TRUE(waitUntil([&] { return !state->isPreparing(); }));
    state->setUnderstandsExecution(true);
    runner->hold(runner->holdExecute, true);
    state->execute();
    EXPECT_EQ(state->phase(), BatchPlanPhase::executing);
    // Not taken while the run goes on.
    state->setMethod(c, Method::deletePermanently);
    runner->hold(runner->holdExecute, false);
    ASSERT_TRUE(waitUntil([&] { return !state->isExecuting(); }));
    ASSERT_EQ(runner->executeMethods.size(), 1u);
    EXPECT_EQ(runner->executeMethods[0],
              (std::map<std::string, Method>{
                  {"a", Method::moveToTrash}, {"b", Method::replaceWithSymbolicLink}, {"c", Method::moveToTrash}}));
    EXPECT_EQ(runner->executeFolders, std::vector<std::string>{"/journals"});
    // One report for the whole run, not one for each action.
    EXPECT_EQ(executed, (std::vector<std::vector<std::string>>{{"a", "b", "c"}}));
    EXPECT_EQ(state->journals().size(), 3u);
    // A finished run keeps its batch, so the sheet can go on showing the prepared line beside the
    // outcome.
    EXPECT_TRUE(state->preparedBatch());
    EXPECT_EQ(state->phase(), BatchPlanPhase::done);
    // Locked once journals exist.
    EXPECT_FALSE(state->methodChoiceEnabled());
    state->setMethod(a, Method::deletePermanently);
    EXPECT_EQ(state->method(a), Method::moveToTrash);

    const auto content = batchPlanSheetContent(*state, ColorScheme::dark);
    ASSERT_TRUE(content.outcome);
    EXPECT_EQ(content.outcome->text, "3/3 Aktionen abgeschlossen und protokolliert.");
    EXPECT_EQ(content.outcome->symbol, "checkmark.circle.fill");
    EXPECT_EQ(content.outcome->color, AppTheme::teal());
    // When done, the main button only closes the sheet and becomes the default, and there is
    // nothing left to cancel.
    EXPECT_EQ(content.mainButton, BatchPlanMainButton::close);
    EXPECT_TRUE(content.mainIsDefault);
    EXPECT_FALSE(content.showsCancel);
    EXPECT_FALSE(content.cards[0].methodEnabled);
    EXPECT_FALSE(content.cards[0].keeperEnabled);
    ASSERT_TRUE(content.preparedLine);
    EXPECT_FALSE(content.errorLine);

    // The window drops the executed actions from its selection: the finished sheet still lists what
    // it ran, with its figures.
    state->setActions({});
    EXPECT_EQ(state->actions().size(), 3u);
    const auto after = batchPlanSheetContent(*state, ColorScheme::dark);
    EXPECT_EQ(after.cards.size(), 3u);
    // Three actions at the default 1000 expected bytes each. The figure would be zero if the empty
    // list had been taken.
    EXPECT_EQ(after.summary, "3 Aktionen · " + formatBytes(3000) + " logische oder erwartete Einsparung");
    EXPECT_EQ(after.outcome->text, "3/3 Aktionen abgeschlossen und protokolliert.");
}

// One journal out of three plans, then a refusal. Since something ran, the sheet goes to done and
// keeps its outcome; a refusal with no journal at all leads back to choosing.
TEST_F(BatchPlanSheetStateTest, APlanFailingMidRunKeepsWhatRanBeforeIt) {
    // The second plan throws: the first one's journal comes back beside the error.
    runner->onExecuteBatch = [](const std::vector<NextBestAction>&, const PreparedCleanupBatch&) {
        CleanupBatchRun run;
        run.journals.push_back(journalOf("a", CleanupExecutionStatus::completed));
        // This error text names no action. The state has to work out the name from the journals:
        // one came back, so the plan at index 1, "b", was the one refused.
        run.errorDescription = CleanupExecutionError::planChanged().description();
        return run;
    };
    auto state = prepared({fileAction("a"), fileAction("b"), fileAction("c")});
    state->execute();
    ASSERT_TRUE(waitUntil([&] { return !state->isExecuting(); }));
    // The completed action is reported although the run ended with an error, so the window learns
    // that its files are gone.
    EXPECT_EQ(executed, (std::vector<std::vector<std::string>>{{"a"}}));
    EXPECT_EQ(state->phase(), BatchPlanPhase::done);
    // The refusal names the action whose plan was refused: the one after those that ran.
    EXPECT_EQ(state->preparationError(), "Aktion b: " + CleanupExecutionError::planChanged().description());
    EXPECT_TRUE(state->wasRefused());
    const auto content = batchPlanSheetContent(*state, ColorScheme::dark);
    ASSERT_TRUE(content.outcome);
    // Counted against the whole batch of three, including "c", which was not reached.
    EXPECT_EQ(content.outcome->text, "1/3 Aktionen abgeschlossen und protokolliert.");
    EXPECT_EQ(content.outcome->color, AppTheme::amber());
    ASSERT_TRUE(content.errorLine);
    EXPECT_EQ(content.errorLine->text, *state->preparationError());
    EXPECT_FALSE(content.preparedLine); // no "passed" beside a refusal
    EXPECT_EQ(content.mainButton, BatchPlanMainButton::close);
    EXPECT_FALSE(content.cards[1].methodEnabled);

    // A journal that did not complete: stopped there, amber, not reported.
    runner->onExecuteBatch = [](const std::vector<NextBestAction>&, const PreparedCleanupBatch&) {
        CleanupBatchRun run;
        // Only a completed status counts. The journal of "c" exists but is a partial failure, so
        // the report lists "a" and "b" and the outcome says 2/3.
        run.journals = {journalOf("a", CleanupExecutionStatus::completed),
                        journalOf("b", CleanupExecutionStatus::completed),
                        journalOf("c", CleanupExecutionStatus::partialFailure)};
        return run;
    };
    // The list still holds the report of the first run, which would otherwise stand in front of
    // the second.
    executed.clear();
    auto partly = prepared({fileAction("a"), fileAction("b"), fileAction("c")});
    partly->execute();
    ASSERT_TRUE(waitUntil([&] { return !partly->isExecuting(); }));
    EXPECT_EQ(executed, (std::vector<std::vector<std::string>>{{"a", "b"}}));
    const auto stopped = batchPlanSheetContent(*partly, ColorScheme::dark);
    EXPECT_EQ(stopped.outcome->text, "2/3 Aktionen abgeschlossen und protokolliert.");
    EXPECT_EQ(stopped.outcome->symbol, "exclamationmark.triangle.fill");
}

// A run refused before any plan ran (stale, changed, not proved) leaves the sheet unprepared: no
// passed line, no execute button, the refusal shown naming its action, the pickers free and the
// re-check offered; whether the refusal came back beside the journals or was thrown.
TEST_F(BatchPlanSheetStateTest, ARunRefusedBeforeAnyPlanDropsTheBatchAndOffersTheRecheck) {
    const std::string stale = CleanupExecutionError::planChanged().description();
    struct Row {
        const char* name;
        // Returns a run or throws, so that both ways a refusal can come back go through the same
        // checks below.
        std::function<CleanupBatchRun()> run;
        std::string shown;
    };
    // The two rows differ in the text. A refusal beside the journals can be placed: none ran, so
    // it belongs to the first plan and gets its title in front. A thrown error says nothing about
    // a plan and is shown as it is.
    const std::vector<Row> rows = {
        {"beside the journals",
         [&] {
             // The struct is filled by position: an empty list of journals first, then the error
             // text.
             return CleanupBatchRun{{}, stale};
         },
         "Aktion a: " + stale},
        {"thrown", []() -> CleanupBatchRun { throw CleanupExecutionError::planChanged(); }, stale},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Captures the row by reference, so the script must not be called after its pass has
        // ended. The next pass replaces it before running anything.
        runner->onExecuteBatch = [&](const std::vector<NextBestAction>&, const PreparedCleanupBatch&) {
            return row.run();
        };
        const NextBestAction a = fileAction("a");
        auto state = prepared({a, fileAction("b")});
        state->execute();
        ASSERT_TRUE(waitUntil([&] { return !state->isExecuting(); }));
        EXPECT_TRUE(executed.empty());
        EXPECT_FALSE(state->preparedBatch());
        EXPECT_TRUE(state->journals().empty());
        EXPECT_EQ(state->phase(), BatchPlanPhase::choosing);
        EXPECT_EQ(state->preparationError(), row.shown);
        EXPECT_TRUE(state->keeperChoiceEnabled());
        EXPECT_TRUE(state->methodChoiceEnabled());
        const auto content = batchPlanSheetContent(*state, ColorScheme::dark);
        EXPECT_FALSE(content.preparedLine);
        EXPECT_FALSE(content.showsAcknowledgement);
        EXPECT_FALSE(content.outcome);
        ASSERT_TRUE(content.errorLine);
        EXPECT_EQ(content.errorLine->text, row.shown);
        EXPECT_EQ(content.mainButton, BatchPlanMainButton::prepare);
        EXPECT_EQ(content.mainLabel, "Alle erneut prüfen");
        EXPECT_TRUE(content.mainEnabled);
        EXPECT_TRUE(content.cards[0].keeperEnabled);
        EXPECT_TRUE(content.cards[0].methodEnabled);
        // Nothing to execute until the re-check.
        state->execute();
        EXPECT_FALSE(state->isExecuting());
        // The re-check is the ordinary prepare(). The preparation script was left at its default,
        // so it succeeds and clears the error and the refused mark with it.
        state->prepare();
        ASSERT_TRUE(waitUntil([&] { return !state->isPreparing(); }));
        EXPECT_TRUE(state->preparedBatch());
        EXPECT_FALSE(state->preparationError());
        EXPECT_FALSE(state->wasRefused());
        const auto rechecked = batchPlanSheetContent(*state, ColorScheme::dark);
        EXPECT_TRUE(rechecked.preparedLine);
        // The tick was given to the refused batch: the new one waits for its own.
        EXPECT_FALSE(state->understandsExecution());
        EXPECT_FALSE(rechecked.acknowledged);
        // The button changes to execute as soon as a batch stands, but it stays disabled until the
        // new tick is given.
        EXPECT_EQ(rechecked.mainButton, BatchPlanMainButton::execute);
        EXPECT_FALSE(rechecked.mainEnabled);
    }
}

// The acknowledgement says what becomes of the copies: all into the trash (links too move them
// there first), or how many are deleted for good.
TEST_F(BatchPlanSheetStateTest, TheAcknowledgementNamesWhatCannotBeRecovered) {
    const std::string trash = "Ich habe jede beizubehaltende Kopie geprüft und verstehe, dass alle bestätigten Kopien "
                              "in den Papierkorb verschoben werden.";
    const Method T = Method::moveToTrash, L = Method::replaceWithSymbolicLink, P = Method::deletePermanently;
    struct Row {
        const char* name;
        std::vector<Method> methods;
        std::string text;
    };
    // Each plan removes two copies.
    const std::vector<Row> rows = {
        {"trash only", {T, T, T}, trash},
        {"links", {L, T, L}, trash},
        {"one permanent",
         {T, P, L},
         "Ich habe jede beizubehaltende Kopie geprüft und verstehe, dass 2 bestätigte Kopien endgültig gelöscht "
         "werden – ohne Papierkorb, ohne Wiederherstellung – und alle übrigen in den Papierkorb verschoben werden."},
        {"all permanent",
         {P, P, P},
         "Ich habe jede beizubehaltende Kopie geprüft und verstehe, dass alle 6 bestätigten Kopien endgültig "
         "gelöscht werden – ohne Papierkorb, ohne Wiederherstellung."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<NextBestAction> actions;
        for (std::size_t i = 0; i < row.methods.size(); ++i) actions.push_back(fileAction("a" + std::to_string(i)));
        auto state = open(actions);
        for (std::size_t i = 0; i < actions.size(); ++i) state->setMethod(actions[i], row.methods[i]);
        // The methods are set before this call, since changing one afterwards would drop the batch
        // whose operations the text counts.
        state->prepare();
        ASSERT_TRUE(waitUntil([&] { return !state->isPreparing(); }));
        ASSERT_TRUE(state->preparedBatch());
        EXPECT_EQ(state->acknowledgementText(), row.text);
        const auto content = batchPlanSheetContent(*state, ColorScheme::dark);
        EXPECT_TRUE(content.showsAcknowledgement);
        EXPECT_EQ(content.acknowledgement, row.text);
    }
}

// Choices are stored by action id and follow the list. "b" keeps its second target and its link
// method, "d" arrives with the defaults, and the choices of "a" and "c" go with them. That is why
// the permanent count falls from one to zero while the link count stays at one.
TEST_F(BatchPlanSheetStateTest, ANewerListKeepsTheChoicesOfTheActionsThatStay) {
    const NextBestAction a = fileAction("a"), b = fileAction("b"), c = fileAction("c");
    auto state = open({a, b, c});
    state->setKeeper(b, "b-t1");
    state->setMethod(b, Method::replaceWithSymbolicLink);
    state->setMethod(a, Method::deletePermanently);
    // Created after the choices were made, so the changes they signal are not counted.
    QSignalSpy changes(state.get(), &BatchPlanSheetState::changed);
    state->setActions({a, b, c});
    // A list equal to the present one is no change and must not signal one; a listener would
    // otherwise rebuild the sheet for nothing.
    EXPECT_EQ(changes.count(), 0);
    state->setActions({b, fileAction("d")});
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(state->keeper(b), "b-t1");
    EXPECT_EQ(state->method(b), Method::replaceWithSymbolicLink);
    EXPECT_EQ(state->keeperTargetIDs(), (std::map<std::string, std::string>{{"b", "b-t1"}, {"d", "d-t0"}}));
    EXPECT_EQ(state->permanentSelectionCount(), 0);
    EXPECT_EQ(state->symlinkSelectionCount(), 1);
}

// Walks one sheet through choosing, preparing and acknowledging. The content is rebuilt into the
// same variable after each step, because an earlier snapshot does not follow the state.
TEST_F(BatchPlanSheetStateTest, TheContentFollowsThePhases) {
    const NextBestAction f = fileAction("f"), g = fileAction("g");
    auto state = open({f, g});
    auto c = batchPlanSheetContent(*state, ColorScheme::dark);
    EXPECT_EQ(c.title, "Kombinierter Bereinigungsplan");
    EXPECT_EQ(c.summary, "2 Aktionen · " + formatBytes(2000) + " logische oder erwartete Einsparung");
    EXPECT_EQ(c.mainButton, BatchPlanMainButton::prepare);
    EXPECT_EQ(c.mainLabel, "Alle erneut prüfen");
    EXPECT_TRUE(c.mainEnabled);
    EXPECT_TRUE(c.showsCancel);
    EXPECT_FALSE(c.mainIsDefault);
    EXPECT_FALSE(c.preparedLine);
    EXPECT_FALSE(c.warning);
    EXPECT_TRUE(c.cards[0].keeperEnabled);

    // Permanent deletion wins over links; back to the trash, the link warning shows.
    state->setMethod(f, Method::deletePermanently);
    state->setMethod(g, Method::replaceWithSymbolicLink);
    c = batchPlanSheetContent(*state, ColorScheme::dark);
    ASSERT_TRUE(c.warning);
    // It names what goes: the copy that is not kept, and the bytes the action frees.
    EXPECT_EQ(c.warning->text, "1 Aktion löscht 1 Datei · " + formatBytes(1000) +
                                   " endgültig — kein Papierkorb, keine Wiederherstellung");
    EXPECT_EQ(c.warning->color, actionPlanDestructiveTint());
    EXPECT_TRUE(c.warning->semibold);
    state->setMethod(f, Method::moveToTrash);
    c = batchPlanSheetContent(*state, ColorScheme::dark);
    // There is room for one warning only. The link of "g" was there all along and becomes visible
    // once "f" no longer deletes.
    EXPECT_EQ(c.warning->text, "1 Aktion ersetzt die Kopien durch symbolische Links");
    EXPECT_EQ(c.warning->symbol, "link");
    EXPECT_EQ(c.warning->color, AppTheme::amber());

    state->prepare();
    ASSERT_TRUE(waitUntil([&] { return !state->isPreparing(); }));
    c = batchPlanSheetContent(*state, ColorScheme::dark);
    ASSERT_TRUE(c.preparedLine);
    // Two plans with two operations each, as the default script makes them. The count covers the
    // batch as a whole.
    EXPECT_EQ(c.preparedLine->text, "Alle Pläne erneut geprüft · 4 Vorgänge · keine überlappenden Ziele");
    EXPECT_TRUE(c.showsAcknowledgement);
    EXPECT_FALSE(c.acknowledged);
    EXPECT_EQ(c.mainButton, BatchPlanMainButton::execute);
    EXPECT_EQ(c.mainLabel, "Bestätigte Aktionen ausführen");
    EXPECT_FALSE(c.mainEnabled);
    EXPECT_FALSE(c.cards[0].keeperEnabled);
    EXPECT_FALSE(c.cards[0].methodEnabled);
    state->setUnderstandsExecution(true);
    EXPECT_TRUE(batchPlanSheetContent(*state, ColorScheme::dark).mainEnabled);

    // With no actions there is nothing to check, so even the prepare button is disabled.
    auto empty = open({});
    EXPECT_FALSE(batchPlanSheetContent(*empty, ColorScheme::dark).mainEnabled);
}

} // namespace

// The sheet over a scanned tree on disk. It opens with nothing prepared and nothing refused: the
// re-check is the first step offered, not a sign that anything changed. A batch prepared on the
// unchanged disk stands ready and runs; a copy edited after the preparation refuses its own action,
// which the sheet names with why, while the other action runs.
// A trash folder's card offers one method, its emptying; it starts so and stays so, and the red
// warning names the files and the size that go for good.
TEST_F(BatchPlanSheetStateTest, ATrashCardOffersOnlyItsEmptying) {
    HomeTrash home;
    // The figures 3 and 12'000 are the ones the warning below has to repeat as files and bytes.
    const NextBestAction trash = HomeTrash::folderAction("reclaim-trash", home.trash, 3, 12'000);
    // Real copies and the real preparer: the prepared plans say what their runs do.
    NextBestAction f = fileAction("f");
    for (std::size_t i = 0; i < f.targets.size(); ++i) {
        // Both files get the same 70'000 bytes, so the real preparer finds an actual pair of
        // duplicates. The hints are replaced with the paths just written, because the invented
        // ones do not exist on disk.
        f.targets[i].pathHint = home.tree.write("copies/" + std::to_string(i) + "/x.bin", std::string(70'000, 'c'));
        f.targets[i].logicalBytes = 70'000;
    }
    runner->onPrepareBatch = [](const std::vector<NextBestAction>& actions,
                                const std::map<std::string, std::string>& keepers) {
        return CleanupBatchPlanPreparer::prepare(actions, keepers, false, true, {});
    };
    auto state = open({trash, f});
    // The effect is known before any preparation, and the method offered on the card follows from
    // it.
    EXPECT_EQ(state->runEffect(trash).kind, CleanupRunEffect::Kind::trashEmptied);
    EXPECT_EQ(state->runEffect(f).kind, CleanupRunEffect::Kind::copiesLeave);
    EXPECT_EQ(state->method(trash), Method::deletePermanently);
    EXPECT_EQ(state->offeredMethods(trash), std::vector<Method>{Method::deletePermanently});
    // Neither method is offered for a trash folder, so both writes are dropped and the emptying
    // stays selected.
    state->setMethod(trash, Method::moveToTrash);
    state->setMethod(trash, Method::replaceWithSymbolicLink);
    EXPECT_EQ(state->method(trash), Method::deletePermanently);

    auto c = batchPlanSheetContent(*state, ColorScheme::light);
    ASSERT_EQ(c.cards.size(), 2u);
    ASSERT_TRUE(c.cards[0].showsMethod);
    ASSERT_EQ(c.cards[0].methodEntries.size(), 1u);
    EXPECT_EQ(c.cards[0].methodEntries[0].method, Method::deletePermanently);
    EXPECT_EQ(c.cards[0].methodEntries[0].label, "Endgültig löschen (Papierkorb leeren)");
    EXPECT_EQ(c.cards[0].selectedMethodLabel(), "Endgültig löschen (Papierkorb leeren)");
    EXPECT_FALSE(c.cards[0].methodEnabled); // one method is no choice
    EXPECT_EQ(c.cards[0].removalTitle, "Wird geleert");
    // The restriction belongs to the trash card alone; the pair of copies beside it still offers
    // all three methods.
    EXPECT_EQ(c.cards[1].methodEntries.size(), 3u);
    ASSERT_TRUE(c.warning);
    // Only the trash action counts here: the pair still moves its copy to the trash and adds
    // neither a file nor bytes to the warning.
    EXPECT_EQ(c.warning->text, "1 Aktion löscht 3 Dateien · " + formatBytes(12'000) +
                                   " endgültig — kein Papierkorb, keine Wiederherstellung");
    EXPECT_EQ(c.warning->color, actionPlanDestructiveTint());

    // A trash holding names of files linked elsewhere: what goes, and what of it stays held.
    NextBestAction linked = trash;
    // The bytes held by links are added to the expected ones for the total: 12'000 + 30'000 =
    // 42'000 go from the trash, of which 30'000 stay in use through other names. The warning must
    // give both, or the space freed would be overstated.
    linked.keptByLinksBytes = 30'000;
    auto held = open({linked});
    const auto heldContent = batchPlanSheetContent(*held, ColorScheme::light);
    ASSERT_TRUE(heldContent.warning);
    EXPECT_EQ(heldContent.warning->text, "1 Aktion löscht 3 Dateien · " + formatBytes(42'000) +
                                             " endgültig — kein Papierkorb, keine Wiederherstellung · davon " +
                                             formatBytes(30'000) + " bleiben über harte Verknüpfungen belegt");

    // The trash alone: its confirmation empties it.
    auto alone = open({trash});
    // With a single kind of effect in the list the label can name it exactly and need not fall
    // back on the neutral wording.
    EXPECT_EQ(alone->confirmationDestructiveLabel(), "Papierkorb endgültig leeren");

    // The acknowledgement names the trash's emptying apart from the copies, which go to the trash.
    alone->prepare();
    ASSERT_TRUE(waitUntil([&] { return !alone->isPreparing(); }));
    EXPECT_EQ(alone->acknowledgementText(), "Ich habe die Auswahl geprüft und verstehe, dass der Inhalt jedes "
                                            "gewählten Papierkorbs endgültig gelöscht wird – ohne Wiederherstellung.");
    state->prepare();
    ASSERT_TRUE(waitUntil([&] { return !state->isPreparing(); }));
    // With copies and a trash in one batch the two sentences are joined. Each says what happens to
    // its own part, since one part can be recovered from the trash and the other cannot.
    EXPECT_EQ(state->acknowledgementText(),
              "Ich habe jede beizubehaltende Kopie geprüft und verstehe, dass alle bestätigten Kopien in den "
              "Papierkorb verschoben werden. Der Inhalt jedes gewählten Papierkorbs wird endgültig gelöscht – ohne "
              "Wiederherstellung.");
    state->setUnderstandsExecution(true);
    // The run is the scripted one: it answers with completed journals and removes nothing. What is
    // tested is the method map it receives.
    state->execute();
    ASSERT_TRUE(waitUntil([&] { return !state->isExecuting(); }));
    // One entry, although two sheets were prepared with this runner: the sheet holding only the
    // trash was not executed.
    ASSERT_EQ(runner->executeMethods.size(), 1u);
    EXPECT_EQ(runner->executeMethods[0].at(trash.id), Method::deletePermanently);
    EXPECT_EQ(runner->executeMethods[0].at(f.id), Method::moveToTrash);
}

// A plan that stopped on a failed operation says why, in German and led by its action's title,
// beside the outcome; a run that removed nothing is not called done.
TEST_F(BatchPlanSheetStateTest, AStoppedPlanSaysWhyAndARunThatRemovedNothingIsNotDone) {
    // An English text as the platform layer words it, for a path with a line break in it. The
    // sheet has to translate the reason and keep the path on one line.
    const std::string english = PlatformError("trash", "/x/Neu\nOrdner", EINVAL).description();
    runner->onExecuteBatch = [&](const std::vector<NextBestAction>&, const PreparedCleanupBatch& batch) {
        CleanupBatchRun run;
        CleanupExecutionJournal journal = journalOf(batch.plans()[0].actionID, CleanupExecutionStatus::failed);
        // The reason of a failure sits in the entry, not in the journal's status. Without this
        // entry the sheet would have no text to translate.
        journal.entries.push_back(CleanupJournalEntry{.id = "op-0",
                                                      .originalPath = "/x/Neu\nOrdner",
                                                      .trashedPath = std::nullopt,
                                                      .symbolicLinkCreated = false,
                                                      .errorMessage = english,
                                                      .keptOtherFileSystems = std::nullopt});
        run.journals.push_back(journal);
        return run;
    };
    auto state = prepared({fileAction("f")});
    state->execute();
    ASSERT_TRUE(waitUntil([&] { return !state->isExecuting(); }));
    // The plan was started and left a journal, so the sheet is done and does not go back to
    // choosing, even though nothing was removed.
    EXPECT_EQ(state->phase(), BatchPlanPhase::done);
    const auto c = batchPlanSheetContent(*state, ColorScheme::dark);
    ASSERT_TRUE(c.outcome);
    // The singular follows the total of one. Having removed nothing is worded differently from a
    // partly completed run.
    EXPECT_EQ(c.outcome->text, "0/1 Aktion ausgeführt – nichts entfernt.");
    EXPECT_EQ(c.outcome->color, AppTheme::amber());
    ASSERT_TRUE(c.errorLine);
    // The line break in the name is shown as [U+000A], so a file name cannot split the line or
    // pose as further text.
    EXPECT_EQ(c.errorLine->text, "Aktion f: „/x/Neu[U+000A]Ordner“ konnte nicht in den Papierkorb gelegt werden: "
                                 "Ungültige Angabe");
    EXPECT_TRUE(executed.empty());
}

TEST_F(BatchPlanSheetStateTest, OnDiskAnUnchangedTreeOpensFreshPreparesReadyAndAnEditedCopyIsNamed) {
    struct Row {
        const char* name;
        bool editCopy;
    };
    // Both passes scan, prepare and run through the engine. The only difference is the edit
    // between preparation and run, so a different result can be traced to it.
    for (const Row row : {Row{"unchanged", false}, Row{"copy edited after the preparation", true}}) {
        SCOPED_TRACE(row.name);
        quorvane::test::TempTree tree;
        // Two pairs with different contents and sizes, so the scan finds two separate groups and
        // one can be refused while the other runs.
        const std::string first = quorvane::test::patternedContents('p', 300 * 1024);
        const std::string second = quorvane::test::patternedContents('q', 200 * 1024);
        tree.write("scope/a/report.pdf", first);
        tree.write("scope/b/report.pdf", first);
        tree.write("scope/c/photo.raw", second);
        tree.write("scope/d/photo.raw", second);
        // Resolved first, so that the paths the scan reports can be compared with those collected
        // under the same folder later, even if the temporary directory is reached through a link.
        const std::string scope = *platform::realPath(tree.path("scope"));
        const NativeScanCancellation token;
        const ScanSnapshot snapshot = NativeFileScanner::scan(scope, quorvane::test::scanOptions(), token);
        std::vector<NextBestAction> actions;
        for (const NextBestAction& action : snapshot.actions) {
            // The scan may propose other kinds of action for this tree. Only pairs that offer a
            // choice of method are kept, as the test needs one copy to stay and one to go
            // permanently.
            if (batchPlanOffersMethod(action) && action.targets.size() == 2) actions.push_back(action);
        }
        ASSERT_EQ(actions.size(), 2U);

        // Built here and not with open(), because it needs the engine's runner and a journal
        // folder inside the temporary tree.
        auto state = std::make_unique<BatchPlanSheetState>(
            actions, [this](const std::vector<std::string>& ids) { executed.push_back(ids); },
            std::make_shared<EngineCleanupRunner>(), tree.path("journals"), bridge.poster());
        const auto opened = batchPlanSheetContent(*state, ColorScheme::light);
        EXPECT_EQ(state->phase(), BatchPlanPhase::choosing);
        EXPECT_FALSE(state->preparationError());
        EXPECT_FALSE(state->wasRefused());
        EXPECT_FALSE(opened.errorLine);
        EXPECT_FALSE(opened.preparedLine);
        EXPECT_EQ(opened.mainButton, BatchPlanMainButton::prepare);
        EXPECT_TRUE(opened.mainEnabled);

        // Deleted for good: nothing leaves the temporary tree for a trash folder.
        for (const NextBestAction& action : actions) state->setMethod(action, Method::deletePermanently);
        state->prepare();
        // A longer limit than elsewhere, as the engine reads real files here.
        ASSERT_TRUE(waitUntil([&] { return !state->isPreparing(); }, std::chrono::seconds(60)));
        ASSERT_TRUE(state->preparedBatch()) << state->preparationError().value_or("");
        EXPECT_TRUE(batchPlanSheetContent(*state, ColorScheme::light).preparedLine);

        const NextBestAction& edited = actions.front();
        // Edits the copy that is to go, since the first target is the default keeper. It must come
        // after the preparation: an edit before it would already change what the check finds.
        if (row.editCopy) SampledDuplicateTree::editInPlace(edited.targets[1].pathHint);
        const auto before = quorvane::test::filesUnder(scope, tree.path("journals"));
        state->setUnderstandsExecution(true);
        state->execute();
        ASSERT_TRUE(waitUntil([&] { return !state->isExecuting(); }, std::chrono::seconds(60)));
        const auto after = quorvane::test::filesUnder(scope, tree.path("journals"));
        if (!row.editCopy) {
            // The error is dereferenced only when the expectation fails, that is, when there is
            // one. A successful check does not evaluate what is streamed into it.
            EXPECT_FALSE(state->preparationError()) << *state->preparationError();
            EXPECT_EQ(state->phase(), BatchPlanPhase::done);
            ASSERT_EQ(executed.size(), 1U);
            EXPECT_EQ(executed.back(), (std::vector<std::string>{actions[0].id, actions[1].id}));
            for (const NextBestAction& action : actions) {
                // The first target of each group is kept by default and the second one goes, which
                // is checked on the files themselves and not only on the journals.
                EXPECT_TRUE(after.contains(action.targets[0].pathHint));
                EXPECT_FALSE(after.contains(action.targets[1].pathHint));
            }
            // The list belongs to the fixture and lives through both passes, so the report of this
            // one has to go.
            executed.clear();
        } else {
            // The edited group is refused at the run and named; the other one runs all the same.
            ASSERT_TRUE(state->preparationError());
            EXPECT_TRUE(state->preparationError()->starts_with(edited.title + ": ")) << *state->preparationError();
            // Longer than the title plus the two characters of ": ", so an actual reason follows
            // the name.
            EXPECT_GT(state->preparationError()->size(), edited.title.size() + 2);
            EXPECT_EQ(state->phase(), BatchPlanPhase::done);
            // A refused plan leaves no journal; the only one belongs to the group that ran.
            ASSERT_EQ(state->journals().size(), 1U);
            EXPECT_EQ(state->journals()[0].actionID, actions[1].id);
            EXPECT_EQ(executed, (std::vector<std::vector<std::string>>{{actions[1].id}}));
            EXPECT_TRUE(after.contains(edited.targets[0].pathHint));
            // The edited copy must survive. It no longer matches its twin, so deleting it would
            // lose its contents for good.
            EXPECT_TRUE(after.contains(edited.targets[1].pathHint));
            EXPECT_FALSE(after.contains(actions[1].targets[1].pathHint));
            const auto refused = batchPlanSheetContent(*state, ColorScheme::light);
            ASSERT_TRUE(refused.errorLine);
            ASSERT_TRUE(refused.outcome);
            EXPECT_EQ(refused.outcome->text, "1/2 Aktionen abgeschlossen und protokolliert.");
            // Cards follow the list given to the sheet, so index 0 is the edited group and index 1
            // the one that ran.
            ASSERT_TRUE(refused.cards[0].outcome);
            EXPECT_TRUE(refused.cards[0].outcome->text.starts_with("Nicht ausgeführt: "))
                << refused.cards[0].outcome->text;
            ASSERT_TRUE(refused.cards[1].outcome);
            EXPECT_EQ(refused.cards[1].outcome->text, "Abgeschlossen und protokolliert.");
            EXPECT_EQ(refused.mainButton, BatchPlanMainButton::close);
            executed.clear();
        }
    }
}

// A folder holding a trash goes into no trash: once its plan says so, its card says why it is left
// out, and the run goes on with the other actions, through the engine, on disk.
TEST_F(BatchPlanSheetStateTest, AFolderHoldingATrashIsLeftOutWithItsReasonAndTheRestRuns) {
    HomeTrash home;
    const std::string bytes(70'000, 'q');
    home.tree.write("copies/a/x.bin", bytes);
    home.tree.write("copies/b/x.bin", bytes);
    // Resolved before it goes into the hints, so the plan works on the real location and not on a
    // path that leads through a link.
    const std::string copies = *platform::realPath(home.tree.path("copies"));
    NextBestAction pair = fileAction("pair");
    for (std::size_t i = 0; i < 2; ++i) {
        pair.targets[i].pathHint = copies + (i == 0 ? "/a/x.bin" : "/b/x.bin");
        pair.targets[i].logicalBytes = 70'000;
        pair.targets[i].affectedItems = 1;
    }
    // This folder contains the home trash. Moving it into that trash would put the trash inside
    // itself, which is why the plan leaves it out.
    const NextBestAction holder = HomeTrash::folderAction("holder", home.data, 2, 30);
    auto state = std::make_unique<BatchPlanSheetState>(
        std::vector<NextBestAction>{holder, pair},
        [this](const std::vector<std::string>& ids) { executed.push_back(ids); },
        std::make_shared<EngineCleanupRunner>(), home.tree.path("journals"), bridge.poster());
    state->prepare();
    ASSERT_TRUE(waitUntil([&] { return !state->isPreparing(); }));
    ASSERT_TRUE(state->preparedBatch()) << state->preparationError().value_or("");

    // Known from the prepared batch. The action stays in the list and keeps its card; only its
    // plan is missing.
    EXPECT_EQ(state->runEffect(holder).kind, CleanupRunEffect::Kind::holdsTrash);
    const auto reason = state->leftOutReason(holder);
    ASSERT_TRUE(reason);
    EXPECT_EQ(*reason,
              CleanupPlanPreparationError(CleanupPlanPreparationError::Kind::folderWithTrashIntoTrash, home.data)
                  .description());
    EXPECT_FALSE(state->leftOutReason(pair));
    EXPECT_EQ(state->runnablePlanCount(), 1);

    const auto c = batchPlanSheetContent(*state, ColorScheme::light);
    ASSERT_EQ(c.cards.size(), 2u);
    EXPECT_TRUE(c.cards[0].leftOut);
    EXPECT_EQ(c.cards[0].removalTitle, "Wird ausgelassen");
    // The reason contains a path, so it goes through the display form before it is compared with
    // the card.
    EXPECT_EQ(c.cards[0].removalPath, shownLine(*reason));
    EXPECT_FALSE(c.cards[1].leftOut);

    state->setUnderstandsExecution(true);
    // One action left out does not block the others: a single runnable plan is enough to enable
    // the button.
    EXPECT_TRUE(batchPlanSheetContent(*state, ColorScheme::light).mainEnabled);
    state->execute();
    ASSERT_TRUE(waitUntil([&] { return !state->isExecuting(); }));
    EXPECT_FALSE(state->preparationError()) << *state->preparationError();
    // No journal for the folder that was left out, since it was not handed over as a plan.
    ASSERT_EQ(state->journals().size(), 1u);
    EXPECT_EQ(state->journals()[0].actionID, "pair");
    EXPECT_EQ(state->journals()[0].status, CleanupExecutionStatus::completed);
    EXPECT_EQ(executed, std::vector<std::vector<std::string>>{{"pair"}});
    // The kept copy stays, the other went; the folder holding the trash and the trash's items stay.
    EXPECT_TRUE(std::filesystem::exists(copies + "/a/x.bin"));
    EXPECT_FALSE(std::filesystem::exists(copies + "/b/x.bin"));
    EXPECT_TRUE(std::filesystem::exists(home.trash + "/files/urlaub.jpg"));
    const auto done = batchPlanSheetContent(*state, ColorScheme::light);
    ASSERT_TRUE(done.outcome);
    // The total counts runnable plans only, so the outcome reads 1/1 and not 1/2. An action left
    // out beforehand is no failure of the run.
    EXPECT_EQ(done.outcome->text, "1/1 Aktion abgeschlossen und protokolliert.");
}

// The sheets know a trash by what it is, not by its spelling: reached through a link to the folder
// above it, the home trash is still only ever emptied. By the path alone it would be a plain folder.
TEST_F(BatchPlanSheetStateTest, ATrashReachedUnderAnotherSpellingIsStillOnlyEmptied) {
    HomeTrash home;
    // A second way to the same folder: the trash is then also reachable as "alias/Trash", with a
    // path that differs from the known one.
    home.tree.symlink("alias", home.data);
    const std::string spelled = home.tree.path("alias") + "/Trash";
    // The precondition of the test. If the path alone were recognised, the checks below would pass
    // without the folder itself being looked at.
    ASSERT_FALSE(platform::KnownTrashes::current().isTrashFolderByPath(spelled));
    const NextBestAction trash = HomeTrash::folderAction("trash", spelled, 2, 30);

    auto batch = open({trash});
    EXPECT_EQ(batch->runEffect(trash).kind, CleanupRunEffect::Kind::trashEmptied);
    EXPECT_EQ(batch->method(trash), Method::deletePermanently);
    EXPECT_EQ(batch->offeredMethods(trash), std::vector<Method>{Method::deletePermanently});

    // The sheet for a single action must reach the same decision as the batch sheet. It gets no
    // completion callback, as nothing is run here.
    ActionPlanSheetState single(trash, nullptr, runner, "/journals", bridge.poster());
    EXPECT_EQ(single.runEffect().kind, CleanupRunEffect::Kind::trashEmptied);
    EXPECT_EQ(single.executionMethod(), Method::deletePermanently);
    EXPECT_EQ(single.offeredMethods(), std::vector<Method>{Method::deletePermanently});
}

// Each action of a run says what became of it; a refused or failed one does not stop the next, and
// the line beneath counts what completed and names the first failure and how many more there were.
TEST_F(BatchPlanSheetStateTest, EveryActionOfARunReportsItsOwnOutcome) {
    const std::string stale = CleanupExecutionError::planChanged().description();
    const std::string english = PlatformError("remove", "/x/c-copy", EACCES).description();
    runner->onExecuteBatch = [&](const std::vector<NextBestAction>&, const PreparedCleanupBatch& batch) {
        CleanupBatchRun run;
        run.journals.push_back(journalOf("a", CleanupExecutionStatus::completed));
        // Here the refusal carries its own action id, so the name shown does not depend on how
        // many journals came back.
        run.refusedPlans.push_back({.actionID = "b", .planID = batch.plans()[1].id, .reason = stale});
        CleanupExecutionJournal failed = journalOf("c", CleanupExecutionStatus::failed);
        failed.entries.push_back(CleanupJournalEntry{.id = "op-0",
                                                     .originalPath = "/x/c-copy",
                                                     .trashedPath = std::nullopt,
                                                     .symbolicLinkCreated = false,
                                                     .errorMessage = english,
                                                     .keptOtherFileSystems = std::nullopt});
        run.journals.push_back(failed);
        run.journals.push_back(journalOf("d", CleanupExecutionStatus::completed));
        return run;
    };
    auto state = prepared({fileAction("a"), fileAction("b"), fileAction("c"), fileAction("d")});
    state->execute();
    ASSERT_TRUE(waitUntil([&] { return !state->isExecuting(); }));
    EXPECT_EQ(state->phase(), BatchPlanPhase::done);
    // Only completed actions are reported. "d" is among them although two before it went wrong,
    // which shows that the run did not stop there.
    EXPECT_EQ(executed, (std::vector<std::vector<std::string>>{{"a", "d"}}));
    const auto c = batchPlanSheetContent(*state, ColorScheme::dark);
    ASSERT_TRUE(c.outcome);
    EXPECT_EQ(c.outcome->text, "2/4 Aktionen abgeschlossen und protokolliert.");
    EXPECT_EQ(c.outcome->color, AppTheme::amber());
    ASSERT_TRUE(c.errorLine);
    // Two actions went wrong. The first in batch order is spelled out, and the failed "c" is the
    // one further action counted behind it, in the singular.
    EXPECT_EQ(c.errorLine->text, "Aktion b: " + stale + " (und 1 weitere Aktion)");
    EXPECT_FALSE(c.preparedLine); // a refusal stands beside the outcome, not a pass

    ASSERT_EQ(c.cards.size(), 4u);
    for (const std::size_t done : {0u, 3u}) {
        ASSERT_TRUE(c.cards[done].outcome);
        EXPECT_EQ(c.cards[done].outcome->text, "Abgeschlossen und protokolliert.");
        EXPECT_EQ(c.cards[done].outcome->color, AppTheme::teal());
    }
    ASSERT_TRUE(c.cards[1].outcome);
    EXPECT_EQ(c.cards[1].outcome->text, "Nicht ausgeführt: " + stale);
    EXPECT_EQ(c.cards[1].outcome->color, AppTheme::amber());
    ASSERT_TRUE(c.cards[2].outcome);
    // A refusal reads "Nicht ausgeführt", a failure "Fehlgeschlagen". The difference matters to
    // the user: a refused plan touched nothing, a failed one had started.
    EXPECT_TRUE(c.cards[2].outcome->text.starts_with("Fehlgeschlagen: „/x/c-copy“")) << c.cards[2].outcome->text;
    // The system's English text for the error must not show through in the German card.
    EXPECT_EQ(c.cards[2].outcome->text.find("Permission denied"), std::string::npos) << c.cards[2].outcome->text;
    // The action is built anew for this lookup, so the outcome is found by what the action says
    // and not by the object the sheet holds.
    EXPECT_EQ(state->actionOutcome(fileAction("c"))->kind, BatchActionOutcome::Kind::failed);

    // Before a run no card tells an outcome.
    auto fresh = prepared({fileAction("a")});
    EXPECT_FALSE(fresh->actionOutcome(fileAction("a")));
    EXPECT_FALSE(batchPlanSheetContent(*fresh, ColorScheme::dark).cards[0].outcome);
}

// When the executor refuses every plan handed to it, nothing ran: the batch no longer matches the
// disk and the re-check is offered, naming the first refusal and counting the rest.
TEST_F(BatchPlanSheetStateTest, ARunWhoseEveryPlanWasRefusedOffersTheRecheck) {
    const std::string stale = CleanupExecutionError::planChanged().description();
    runner->onExecuteBatch = [&](const std::vector<NextBestAction>&, const PreparedCleanupBatch& batch) {
        CleanupBatchRun run;
        // No journal is added for any plan, and that makes the difference: with at least one the
        // sheet would be done, with none it drops the batch and returns to choosing.
        for (const PreparedCleanupPlan& plan : batch.plans())
            run.refusedPlans.push_back({.actionID = plan.actionID, .planID = plan.id, .reason = stale});
        return run;
    };
    auto state = prepared({fileAction("a"), fileAction("b"), fileAction("c")});
    state->execute();
    ASSERT_TRUE(waitUntil([&] { return !state->isExecuting(); }));
    EXPECT_TRUE(executed.empty());
    EXPECT_FALSE(state->preparedBatch());
    EXPECT_EQ(state->phase(), BatchPlanPhase::choosing);
    // The first of three is named and the other two are counted, now in the plural.
    EXPECT_EQ(state->preparationError(), "Aktion a: " + stale + " (und 2 weitere Aktionen)");
    EXPECT_EQ(batchPlanSheetContent(*state, ColorScheme::dark).mainButton, BatchPlanMainButton::prepare);
}

// Through the engine, on disk: this user's trash whose files/ is a link is refused at the check and
// left out with its reason; the unrelated copy pair beside it is prepared and runs.
TEST_F(BatchPlanSheetStateTest, ATrashThatCannotBeReadIsLeftOutAndTheCopyPairRuns) {
    HomeTrash home;
    // Moves the real folder aside and puts a link under its old name. The items still exist, but
    // the trash's files/ is no longer a folder of its own.
    std::filesystem::rename(home.trash + "/files", home.data + "/elsewhere");
    std::filesystem::create_directory_symlink(home.data + "/elsewhere", home.trash + "/files");
    const std::string bytes(70'000, 'q');
    home.tree.write("copies/a/x.bin", bytes);
    home.tree.write("copies/b/x.bin", bytes);
    const std::string copies = *platform::realPath(home.tree.path("copies"));
    NextBestAction pair = fileAction("pair");
    for (std::size_t i = 0; i < 2; ++i) {
        pair.targets[i].pathHint = copies + (i == 0 ? "/a/x.bin" : "/b/x.bin");
        pair.targets[i].logicalBytes = 70'000;
        pair.targets[i].affectedItems = 1;
    }
    const NextBestAction trash = HomeTrash::folderAction("trash", home.trash, 2, 30);
    std::vector<std::string> disproved;
    auto state = std::make_unique<BatchPlanSheetState>(
        std::vector<NextBestAction>{trash, pair},
        [this](const std::vector<std::string>& ids) { executed.push_back(ids); },
        std::make_shared<EngineCleanupRunner>(), home.tree.path("journals"), bridge.poster());
    // Collects ids of groups proved different. It has to stay empty here: a trash that cannot be
    // read says nothing about whether copies are identical.
    state->setOnDisproved([&](const std::string& id) { disproved.push_back(id); });
    // The home trash, its files/ a link, takes no copy in: the pair goes for good.
    state->setMethod(pair, Method::deletePermanently);
    state->prepare();
    ASSERT_TRUE(waitUntil([&] { return !state->isPreparing(); }));
    ASSERT_TRUE(state->preparedBatch()) << state->preparationError().value_or("");
    // A trash that is left out is not an error of the preparation as a whole. Its reason stands on
    // its card and the batch is still usable.
    EXPECT_FALSE(state->preparationError());
    const std::string reason =
        CleanupPlanPreparationError(CleanupPlanPreparationError::Kind::trashUnreadable, home.trash + "/files")
            .description();
    EXPECT_EQ(state->leftOutReason(trash), reason);
    EXPECT_EQ(state->runnablePlanCount(), 1);
    const auto c = batchPlanSheetContent(*state, ColorScheme::light);
    EXPECT_TRUE(c.cards[0].leftOut);
    EXPECT_EQ(c.cards[0].removalTitle, "Wird ausgelassen");
    EXPECT_EQ(c.cards[0].removalPath, shownLine(reason));
    EXPECT_FALSE(c.cards[1].leftOut);

    state->setUnderstandsExecution(true);
    state->execute();
    ASSERT_TRUE(waitUntil([&] { return !state->isExecuting(); }));
    EXPECT_FALSE(state->preparationError()) << *state->preparationError();
    EXPECT_EQ(executed, std::vector<std::vector<std::string>>{{"pair"}});
    EXPECT_TRUE(std::filesystem::exists(copies + "/a/x.bin"));
    EXPECT_FALSE(std::filesystem::exists(copies + "/b/x.bin"));
    // The item behind the link is untouched, so the refusal did not follow the link and empty the
    // folder it leads to.
    EXPECT_TRUE(std::filesystem::exists(home.data + "/elsewhere/urlaub.jpg"));
    const auto done = batchPlanSheetContent(*state, ColorScheme::light);
    // The title changes to the past tense once the run is over. There is no outcome beside it,
    // because this action was not part of the run.
    EXPECT_EQ(done.cards[0].removalTitle, "Ausgelassen");
    EXPECT_FALSE(done.cards[0].outcome);
    ASSERT_TRUE(done.cards[1].outcome);
    EXPECT_EQ(done.cards[1].outcome->text, "Abgeschlossen und protokolliert.");
    EXPECT_TRUE(disproved.empty());
}

// A group whose copies the full comparison proves different is left out and reported to the window,
// as a refused preparation was; the other groups stay prepared.
TEST_F(BatchPlanSheetStateTest, AGroupProvedDifferentIsLeftOutAndReported) {
    // The batch is made for the first action and the second is entered as left out through the
    // JSON form. The provedDifferent entry is what sets this case apart from a plain omission and
    // leads to the report.
    runner->onPrepareBatch = [](const std::vector<NextBestAction>& actions,
                                const std::map<std::string, std::string>& keepers) {
        Json json = stateBatchOf({batchPlanFor(actions[0], keepers.at(actions[0].id), 2)}).toJson();
        json["leftOut"] = Json::array({Json{
            {"actionID", actions[1].id},
            {"reason", CleanupPlanPreparationError(CleanupPlanPreparationError::Kind::notIdentical).description()},
            {"provedDifferent", true}}});
        return PreparedCleanupBatch::fromJson(json);
    };
    std::vector<std::string> disproved;
    auto state = open({fileAction("a"), fileAction("b")});
    state->setOnDisproved([&](const std::string& id) { disproved.push_back(id); });
    state->prepare();
    // Waits for both the end of the preparation and the report, so the test does not depend on
    // which of them arrives first.
    ASSERT_TRUE(waitUntil([&] { return !state->isPreparing() && !disproved.empty(); }));
    EXPECT_EQ(disproved, std::vector<std::string>{"b"});
    ASSERT_TRUE(state->preparedBatch());
    EXPECT_FALSE(state->preparationError());
    const auto c = batchPlanSheetContent(*state, ColorScheme::light);
    EXPECT_TRUE(c.cards[1].leftOut);
    EXPECT_EQ(c.cards[1].removalPath,
              CleanupPlanPreparationError(CleanupPlanPreparationError::Kind::notIdentical).description());
    // One of two actions remains, so the sheet can still run although a group was disproved.
    EXPECT_EQ(state->runnableActions().size(), 1u);
}

// A node_modules holding a mounted volume, through the engine on disk: before the run the status
// names the folder that stays on the other file system (the card says why the folder is left out).
TEST_F(BatchPlanSheetStateTest, WhatStaysOnAnotherFileSystemIsNamedBeforeTheRun) {
    if (!quorvane::test::TmpfsMount::canMount()) GTEST_SKIP() << "mounting a tmpfs needs root";
    HomeTrash home;
    home.tree.write("app/node_modules/left-pad/index.js", "module.exports = 1;\n");
    // Declared after home and therefore destroyed before it, so the mount object is gone by the
    // time the temporary tree is.
    const quorvane::test::TmpfsMount mount(home.tree.mkdir("app/node_modules/mnt"), "size=1m");
    // Written after mounting, so the file lies on the mounted volume. Written earlier, it would be
    // hidden beneath the mount and belong to the outer file system.
    home.tree.write("app/node_modules/mnt/kept.bin", "bleibt");
    const std::string modules = *platform::realPath(home.tree.path("app/node_modules"));
    const NextBestAction folder = HomeTrash::folderAction("modules", modules, 1, 4096);
    auto state = std::make_unique<BatchPlanSheetState>(
        std::vector<NextBestAction>{folder}, [this](const std::vector<std::string>& ids) { executed.push_back(ids); },
        std::make_shared<EngineCleanupRunner>(), home.tree.path("journals"), bridge.poster());
    state->prepare();
    ASSERT_TRUE(waitUntil([&] { return !state->isPreparing(); }));
    ASSERT_TRUE(state->preparedBatch()) << state->preparationError().value_or("");

    const auto c = batchPlanSheetContent(*state, ColorScheme::light);
    // Available right after the preparation, so the user reads it before deciding on the run.
    ASSERT_TRUE(c.staysLine);
    EXPECT_EQ(c.staysLine->text, "„" + modules + "/mnt“ bleibt auf einem anderen Dateisystem und wird nicht entfernt.");
    ASSERT_EQ(c.cards.size(), 1u);
    EXPECT_TRUE(c.cards[0].leftOut);
    // Only a preparation took place, so this checks that looking at the folder left the mounted
    // files alone.
    EXPECT_TRUE(std::filesystem::exists(modules + "/mnt/kept.bin"));
}

// After a run, the outcome says how many folders on another file system stayed; a run that kept
// none says nothing of it.
TEST_F(BatchPlanSheetStateTest, TheOutcomeSaysWhatStayedOnAnotherFileSystem) {
    for (const auto& [kept, sentence] :
         {std::pair{0, ""}, std::pair{1, " 1 Ordner auf einem anderen Dateisystem bleibt erhalten."},
          std::pair{3, " 3 Ordner auf anderen Dateisystemen bleiben erhalten."}}) {
        // Copies the value into the callback, so the script does not depend on the loop variable
        // of its pass.
        runner->onExecuteBatch = [kept = kept](const std::vector<NextBestAction>&, const PreparedCleanupBatch& batch) {
            CleanupBatchRun run;
            for (const PreparedCleanupPlan& plan : batch.plans()) {
                CleanupExecutionJournal journal = journalOf(plan.actionID, CleanupExecutionStatus::completed);
                CleanupJournalEntry entry;
                entry.id = "op-0";
                entry.originalPath = "/x/a0";
                // Left unset for zero, so the first pass covers a journal that says nothing about
                // other file systems; the outcome then gets no extra sentence.
                if (kept > 0) entry.keptOtherFileSystems = kept;
                journal.entries = {entry};
                run.journals.push_back(journal);
            }
            return run;
        };
        auto state = prepared({fileAction("a")});
        // The scripted plan names no folder that stays, so nothing is announced before the run.
        // The sentence afterwards comes from the journal entries alone.
        EXPECT_FALSE(batchPlanSheetContent(*state, ColorScheme::light).staysLine);
        state->execute();
        ASSERT_TRUE(waitUntil([&] { return !state->isExecuting(); }));
        const auto c = batchPlanSheetContent(*state, ColorScheme::light);
        ASSERT_TRUE(c.outcome);
        // The passes use 0, 1 and 3 to cover the empty, the singular and the plural wording. The
        // first literal is turned into a std::string because two C strings cannot be added.
        EXPECT_EQ(c.outcome->text, std::string("1/1 Aktion abgeschlossen und protokolliert.") + sentence);
    }
}
