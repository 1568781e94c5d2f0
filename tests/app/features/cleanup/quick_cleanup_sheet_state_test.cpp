/*
 * Drives QuickCleanupSheetState through choosing, preparing, confirming and running a batch, and
 * checks the selection, texts, errors and row locks it ends up with. A scripted runner stands in
 * for the engine: it records what it was asked and returns the batches, journals or failures a
 * test has set. One test runs the engine's own runner over a tree on disk instead. Runner calls
 * happen on worker threads and their results come back through the bridge, so a test starts a step
 * and waits until the sheet is idle before it reads the outcome. A batch must be prepared before
 * it can run and a changed choice drops it, so choices come before preparation.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "app/core/worker_bridge.h"
#include "app/features/cleanup/quick_cleanup_row_content.h"
#include "app/features/cleanup/quick_cleanup_sheet_state.h"
#include "app_core_fixture.h"
#include "cleanup_sampled_tree.h"
#include "engine/cleanup/cleanup_batch_execution_error.h"
#include "engine/cleanup/cleanup_plan_preparation_error.h"
#include "engine/support/json.h"
#include "home_trash.h"
#include "support/language_scope.h"

using namespace quorvane;
using namespace quorvane::app;
using namespace quorvane::app::test;

namespace {

// Builds a group whose texts and paths follow from its id, so expectations can spell them out:
// group("g1", exactFile, 3) is titled "Gruppe g1" and has targets g1-t0 to g1-t2 at /data/g1/copy0
// to copy2.
NextBestAction group(const std::string& id, ActionVerificationKind kind = ActionVerificationKind::exactFile,
                     std::size_t copies = 2, std::int64_t bytes = 1000) {
    NextBestAction action;
    action.id = id;
    action.title = "Gruppe " + id;
    action.verificationKind = kind;
    // The savings figure is the value passed in, not a product of copies and size. A group of
    // three copies with 2500 bytes therefore counts 2500, and a group without targets still
    // carries its default 1000.
    action.savingsExpectedBytes = bytes;
    // With zero copies the loop does not run and the group has no target that could serve as
    // keeper.
    for (std::size_t i = 0; i < copies; ++i) {
        action.targets.push_back(ActionTarget{.id = id + "-t" + std::to_string(i),
                                              .nodeID = std::nullopt,
                                              .pathHint = "/data/" + id + "/copy" + std::to_string(i),
                                              .logicalBytes = bytes,
                                              .affectedItems = 1});
    }
    return action;
}

// Makes one plan per action, in the order of the actions, and builds the batch from its JSON form.
// The default run walks these plans, so the order here is also the order of its journals.
PreparedCleanupBatch batchOf(const std::vector<NextBestAction>& actions,
                             const std::map<std::string, std::string>& keepers) {
    std::vector<PreparedCleanupPlan> plans;
    for (const NextBestAction& action : actions) {
        PreparedCleanupPlan plan;
        plan.id = "plan-" + action.id;
        plan.actionID = action.id;
        plan.preparedAt = Timestamp::now();
        const auto keeper = keepers.find(action.id);
        // A group without targets has no entry in the keeper map; its plan gets an empty keeper id
        // instead of failing the lookup.
        plan.canonicalTargetID = keeper == keepers.end() ? std::string() : keeper->second;
        plan.canonicalPath = "/data/" + action.id + "/kept";
        plan.verificationFingerprint = "sha256:test";
        plans.push_back(std::move(plan));
    }
    Json json = Json::object();
    put(json, "id", std::string("batch-00000000-0000-4000-8000-000000000000"));
    put(json, "preparedAt", Timestamp::now());
    put(json, "plans", plans);
    return PreparedCleanupBatch::fromJson(json);
}

// Sets just the fields that tie a journal to its group and give its outcome; the others keep their
// defaults. Leaving out the status means the group completed.
CleanupExecutionJournal journalFor(const std::string& actionID,
                                   CleanupExecutionStatus status = CleanupExecutionStatus::completed) {
    CleanupExecutionJournal journal;
    journal.id = "cleanup-" + actionID;
    journal.actionID = actionID;
    journal.status = status;
    return journal;
}

// The batch calls of the cleanup engine on a script. Preparation reports progress like the engine;
// with `handshake` each report waits until the main thread has stored the one before it, so the
// newest-wins mailbox drops none. Calls run on workers; records are read once they ended.
class BatchRunner final : public CleanupRunner {
public:
    // The arguments of one preparation. The two flags are stored apart because the sheet sets them
    // independently: the first follows the proof box, the second stays on for a selection with
    // sampled groups even when the box is off.
    struct PrepareCall {
        std::vector<std::string> ids;
        std::map<std::string, std::string> keepers;
        bool verifyChecksums = false;
        bool requireProof = false;
    };
    // The arguments of one run, with the ids in the order in which the groups were passed.
    struct ExecuteCall {
        std::vector<std::string> ids;
        std::map<std::string, CleanupExecutionMethod> methods;
        std::string folder;
    };

    // The sheet is expected to work in batches, even for one group. A call for a single plan
    // throws, so it cannot pass unnoticed as a success.
    PreparedCleanupPlan prepare(const NextBestAction&, const std::string&, bool) override {
        throw std::logic_error("not a batch call");
    }
    CleanupExecutionJournal execute(const NextBestAction&, const PreparedCleanupPlan&, CleanupExecutionMethod,
                                    const std::string&) override {
        throw std::logic_error("not a batch call");
    }
    // Records the call first, then reports progress, and throws or returns last. A preparation
    // that fails is therefore still listed in prepareCalls and has still sent every report.
    PreparedCleanupBatch prepareBatch(const std::vector<NextBestAction>& actions,
                                      const std::map<std::string, std::string>& keepers, bool verify, bool proof,
                                      const CleanupProgress& progress) override {
        PrepareCall call{{}, keepers, verify, proof};
        for (const NextBestAction& action : actions) call.ids.push_back(action.id);
        {
            // The lock covers just the append. It has to be released before the reports below,
            // because report() takes the same non-recursive mutex and would otherwise block on
            // itself.
            std::lock_guard lock(m_mutex);
            prepareCalls.push_back(call);
        }
        const auto n = static_cast<std::int64_t>(actions.size());
        // One report before each group and a closing one with an empty title, so n groups give n +
        // 1 reports: two groups send (0, 2, first title), (1, 2, second title) and (2, 2, "").
        for (std::int64_t i = 0; i < n; ++i) report(progress, i, n, actions[std::size_t(i)].title);
        report(progress, n, n, "");
        // Throws a copy and leaves the script in place, so each later preparation fails as well
        // until the test resets prepareError.
        if (prepareError) throw *prepareError;
        return batchOf(actions, keepers);
    }
    // Sends no progress. The call is recorded before the script is consulted, so a run that the
    // script refuses still counts in executeCalls.
    CleanupBatchRun executeBatch(const std::vector<NextBestAction>& actions, const PreparedCleanupBatch& batch,
                                 const std::map<std::string, CleanupExecutionMethod>& methods,
                                 const std::string& folder, const CleanupProgress&) override {
        ExecuteCall call{{}, methods, folder};
        for (const NextBestAction& action : actions) call.ids.push_back(action.id);
        {
            std::lock_guard lock(m_mutex);
            executeCalls.push_back(call);
        }
        // The script replaces the whole result and runs after the lock is released. Without one,
        // each plan in the batch yields a completed journal and there is no failure text.
        if (onExecute) return onExecute(actions, batch);
        CleanupBatchRun run;
        for (const PreparedCleanupPlan& plan : batch.plans()) run.journals.push_back(journalFor(plan.actionID));
        return run;
    }

    // Called on the main thread when the state stored a progress record.
    void observed() {
        {
            // The count changes under the mutex so that a worker between testing its condition and
            // going to sleep cannot miss the notification.
            std::lock_guard lock(m_mutex);
            ++m_observed;
        }
        m_changed.notify_all();
    }

    // The scripts below are written on the main thread and read by the worker without a lock, so
    // they must be set before the step that uses them is started and left alone until the sheet is
    // idle again.
    bool handshake = false;
    std::optional<CleanupPlanPreparationError> prepareError;
    std::function<CleanupBatchRun(const std::vector<NextBestAction>&, const PreparedCleanupBatch&)> onExecute;
    std::vector<PrepareCall> prepareCalls;
    std::vector<ExecuteCall> executeCalls;

private:
    // Sends one report and, with the handshake on, blocks the worker until observed() has been
    // called once more than before the report.
    void report(const CleanupProgress& progress, std::int64_t i, std::int64_t n, const std::string& title) {
        std::unique_lock lock(m_mutex);
        // The target is taken before the report goes out. With m_observed at 2 it is 3; if the
        // main thread stores the record and raises the count before this worker starts to wait,
        // the condition already holds. Read afterwards, the target would be 4 and the worker would
        // wait for a record that is never sent.
        const int target = m_observed + 1;
        // Unlocked for the callback, so observed() can take the mutex as soon as the record
        // arrives.
        lock.unlock();
        progress(i, n, title);
        if (!handshake) return;
        lock.lock();
        // The limit keeps a missing observed() from hanging the worker for good. The result is
        // ignored: after 20 seconds the preparation simply goes on, and the test fails on the
        // records it collected.
        m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_observed >= target; });
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Guarded by m_mutex and never reset; report() compares against a value relative to it, so
    // several preparations can share one runner.
    int m_observed = 0;
};

class QuickCleanupSheetStateTest : public ::testing::Test {
protected:
    void SetUp() override { runner = std::make_shared<BatchRunner>(); }
    // The sheets are locals of the test bodies and already destroyed here, while the runner, the
    // bridge and the executed list still exist. Joining at this point lets leftover workers end
    // before the fixture's members go.
    void TearDown() override { BackgroundRun::joinRetiredWorkers(false); }

    // Every sheet opened in a test shares the one runner and reports into the one executed list,
    // so records add up across sheets; tests look at the last call or clear the list. The callback
    // captures the fixture, which outlives the sheet.
    std::unique_ptr<QuickCleanupSheetState> open(std::vector<NextBestAction> actions) {
        return std::make_unique<QuickCleanupSheetState>(
            std::move(actions), [this](const std::vector<std::string>& ids) { executed.push_back(ids); }, runner,
            "/journals", bridge.poster());
    }

    // Both flags have to be down, so the same condition serves for waiting on a preparation and on
    // a run.
    static bool idle(const QuickCleanupSheetState& state) { return !state.isPreparing() && !state.isExecuting(); }

    // Prepared with the current choices; the confirmation is open.
    static void prepare(QuickCleanupSheetState& state) {
        state.prepareAndConfirm();
        ASSERT_TRUE(waitUntil([&] { return idle(state); }));
        ASSERT_TRUE(state.preparedBatch()) << state.preparationError().value_or("");
        ASSERT_TRUE(state.showsConfirmation());
    }

    // Declared before the bridge, which is given its address: members are destroyed in reverse
    // order, so the bridge goes first and never holds a dead window.
    QObject window; // stands for the view model, which outlives the sheet
    WorkerBridge bridge{&window};
    std::shared_ptr<BatchRunner> runner;
    // One inner list per callback, so a test can tell a single report of three groups from three
    // reports of one group.
    std::vector<std::vector<std::string>> executed;
};

TEST_F(QuickCleanupSheetStateTest, ANewSheetSelectsEveryGroupKeepsFirstCopiesAndTrashesWithProof) {
    // A group without targets is still selected and has a method, but it gets no keeper entry, and
    // asking for its keeper gives an empty string.
    NextBestAction empty = group("g3", ActionVerificationKind::exactFile, 0);
    auto state = open({group("g1"), group("g2", ActionVerificationKind::probableFile, 3, 2500), empty});
    EXPECT_EQ(state->selectedActionIDs(), (std::set<std::string>{"g1", "g2", "g3"}));
    EXPECT_EQ(state->keeperTargetIDs(), (std::map<std::string, std::string>{{"g1", "g1-t0"}, {"g2", "g2-t0"}}));
    EXPECT_EQ(state->keeperTargetID(empty), "");
    for (const char* id : {"g1", "g2", "g3"}) EXPECT_EQ(state->method(id), CleanupExecutionMethod::moveToTrash);
    EXPECT_EQ(state->methodsByActionID().size(), 3u);
    EXPECT_TRUE(state->verifyChecksumsOnExecution());
    EXPECT_FALSE(state->preparedBatch());
    EXPECT_FALSE(state->batchProgress());
    EXPECT_FALSE(state->preparationError());
    EXPECT_FALSE(state->rowsLocked());
    EXPECT_TRUE(state->allSelected());
    // Adds up the groups' own savings figures: g2 counts 2500 once although it has three copies,
    // and the group without targets counts its 1000.
    EXPECT_EQ(state->selectedExpectedBytes(), 1000 + 2500 + 1000);
    EXPECT_TRUE(state->selectionHasSampledGroups());
}

// A write counts as a change whatever its value. The first two rows write back the current value,
// the third ends at the selection it started from, and select-all clears the selection because
// both groups are selected.
TEST_F(QuickCleanupSheetStateTest, EveryBindingWriteDropsTheBatchAndTheErrorAlsoWithTheSameValue) {
    const NextBestAction g1 = group("g1");
    struct Row {
        const char* name;
        std::function<void(QuickCleanupSheetState&)> write;
    };
    const std::vector<Row> rows{
        {"re-picking the keeper", [&](QuickCleanupSheetState& s) { s.setKeeperTargetID("g1", s.keeperTargetID(g1)); }},
        {"re-picking the method", [](QuickCleanupSheetState& s) { s.setMethod("g1", s.method("g1")); }},
        {"toggling twice",
         [](QuickCleanupSheetState& s) {
             s.setSelected("g1", false);
             s.setSelected("g1", true);
         }},
        {"select-all", [](QuickCleanupSheetState& s) { s.toggleAll(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto state = open({g1, group("g2")});
        // An error first: a group set off would fail; then a good batch over it.
        runner->prepareError = CleanupPlanPreparationError(CleanupPlanPreparationError::Kind::targetsChanged);
        state->prepareAndConfirm();
        ASSERT_TRUE(waitUntil([&] { return idle(*state); }));
        ASSERT_TRUE(state->preparationError());
        // The scripted error would otherwise be thrown again by the next preparation.
        runner->prepareError.reset();
        state->cancelConfirmation();
        prepare(*state);
        state->cancelConfirmation();
        ASSERT_FALSE(state->preparedBatch()); // "Abbrechen" already drops it; prepare again
        prepare(*state);
        // Closes the confirmation but keeps the batch, unlike cancelConfirmation(). That way the
        // batch is still there for the row's write to drop.
        state->setShowsConfirmation(false);
        row.write(*state);
        EXPECT_FALSE(state->preparedBatch());
        EXPECT_TRUE(state->preparedMethods().empty());
        EXPECT_FALSE(state->preparationError());
    }
}

TEST_F(QuickCleanupSheetStateTest, SelectAllComparesCountsAlsoWithAStaleIdentifierAfterARefresh) {
    auto state = open({group("g1"), group("g2"), group("g3")});
    state->toggleAll();
    EXPECT_TRUE(state->selectedActionIDs().empty());
    state->toggleAll();
    EXPECT_EQ(state->selectedActionIDs().size(), 3u);
    state->setSelected("g2", false);
    state->toggleAll(); // 2 of 3: all
    EXPECT_EQ(state->selectedActionIDs().size(), 3u);

    // g3 leaves the list (executed elsewhere) while it is still in the set: 3 ids, 2 groups.
    state->setSelected("g2", false);
    // A refresh replaces the list but does not prune the selection: g3 stays selected without a
    // group, and g2 stays deselected.
    state->setActions({group("g1"), group("g2")});
    EXPECT_EQ(state->selectedActionIDs(), (std::set<std::string>{"g1", "g3"}));
    // The selected groups are the listed ones whose id is in the set. Of g1 and g3 just g1 is
    // listed, so one group remains although the set holds two ids.
    EXPECT_EQ(state->selectedActions().size(), 1u);
    // Two identifiers for two groups count as all selected, although one of them is stale.
    EXPECT_TRUE(state->allSelected());
    // Since the counts match, the first toggle clears the set, the stale g3 included. The second
    // fills it from the current list, so g3 does not return.
    state->toggleAll();
    EXPECT_TRUE(state->selectedActionIDs().empty());
    state->toggleAll();
    EXPECT_EQ(state->selectedActionIDs(), (std::set<std::string>{"g1", "g2"}));
}

// Sampled groups are always proved; the box decides only whether groups hashed whole are read again.
TEST_F(QuickCleanupSheetStateTest, SampledGroupsAreProvedWhateverTheProofBox) {
    for (const bool proof : {true, false}) {
        SCOPED_TRACE(proof);
        auto state = open({group("g1"), group("g2", ActionVerificationKind::probableFile)});
        state->setVerifyChecksumsOnExecution(proof);
        prepare(*state);
        // Stops the test here on an empty list, because back() on it would be undefined.
        ASSERT_FALSE(runner->prepareCalls.empty());
        EXPECT_EQ(runner->prepareCalls.back().verifyChecksums, proof);
        // Expected in both passes: g2 is a sampled group, so proof is demanded even when the flag
        // above is false.
        EXPECT_TRUE(runner->prepareCalls.back().requireProof);
        EXPECT_EQ(runner->prepareCalls.back().keepers,
                  (std::map<std::string, std::string>{{"g1", "g1-t0"}, {"g2", "g2-t0"}}));
    }
}

// Covers the four combinations of the box and a sampled group in the selection; each has its own
// text.
TEST_F(QuickCleanupSheetStateTest, TheExplanationSaysWhatTheProofBoxDecides) {
    struct Row {
        bool proof;
        bool sampled;
        std::string text;
    };
    const std::vector<Row> rows = {
        {false, true,
         "Stichprobengruppen werden vor dem Verschieben immer vollständig byte-genau (SHA-256) geprüft. Ohne Häkchen "
         "werden nur bereits vollständig geprüfte Gruppen nicht erneut gelesen."},
        {true, true, "Schnellprüfungs-Gruppen werden vor dem Verschieben byte-genau (SHA-256) bestätigt."},
        {true, false, "Keeper bleibt erhalten · Änderungen werden protokolliert"},
        {false, false,
         "Ohne Prüfsummen gelten weiterhin: Existenz-, Identitäts- und Größenprüfung, Keeper, Protokoll."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        auto state = open({group("g1"), group("g2", ActionVerificationKind::probableFile)});
        // g2 is the one sampled group. Deselecting it is enough to change the answer, because the
        // text follows the selection and not the whole list.
        if (!row.sampled) state->setSelected("g2", false);
        state->setVerifyChecksumsOnExecution(row.proof);
        EXPECT_EQ(state->selectionHasSampledGroups(), row.sampled);
        EXPECT_EQ(state->checksumExplanation(), row.text);
    }
}

// Each figure of the confirmation has its own sentence, whose noun and verb follow that figure:
// "1 Kopie wird endgültig gelöscht", never "1 werden endgültig gelöscht".
TEST_F(QuickCleanupSheetStateTest, TheConfirmationCountsTrashLinksAndPermanentCopiesInTheirOwnNumber) {
    // Sets German for the scope of the test, since the expected sentences depend on the language
    // in effect.
    quorvane::test::LanguageScope language("de_DE.UTF-8");
    using M = CleanupExecutionMethod;
    // The methods map lists just the groups that differ from the default; a group left out of it
    // goes to the trash.
    struct Row {
        const char* name;
        std::vector<NextBestAction> groups;
        std::map<std::string, M> methods;
        std::string message;
    };
    // The closing sentence depends on the number of groups, not of copies: one group with two
    // copies to delete still gets the singular form.
    const std::string one = " Die Gruppe erhält ein Wiederherstellungsprotokoll.";
    const std::string many = " Schlägt eine Gruppe fehl, geht es mit der nächsten weiter; jede Gruppe erhält ein "
                             "Wiederherstellungsprotokoll.";
    // Trash and link figures count groups, the permanent figure counts copies without the keeper.
    // A group of three copies therefore deletes 2. In the last row g4 is left at the trash (1), g1
    // and g2 get links (2), and g3 with two copies deletes 1.
    const std::vector<Row> rows = {
        {"all to the trash",
         {group("g1"), group("g2"), group("g3")},
         {},
         "3 Gruppen wurden erneut geprüft. 3 Gruppen verwenden den Papierkorb." + many},
        {"one link",
         {group("g1"), group("g2"), group("g3")},
         {{"g2", M::replaceWithSymbolicLink}},
         "3 Gruppen wurden erneut geprüft. 2 Gruppen verwenden den Papierkorb. 1 Gruppe erhält zusätzlich einen "
         "symbolischen Link." +
             many},
        {"one copy for good",
         {group("g1"), group("g2"), group("g3")},
         {{"g3", M::deletePermanently}},
         "3 Gruppen wurden erneut geprüft. 2 Gruppen verwenden den Papierkorb. 1 Kopie wird endgültig gelöscht – "
         "ohne Papierkorb, ohne Wiederherstellung." +
             many},
        {"one group of three copies for good",
         {group("g1", ActionVerificationKind::exactFile, 3)},
         {{"g1", M::deletePermanently}},
         "1 Gruppe wurde erneut geprüft. 2 Kopien werden endgültig gelöscht – ohne Papierkorb, ohne "
         "Wiederherstellung." +
             one},
        {"one group in the trash",
         {group("g1")},
         {},
         "1 Gruppe wurde erneut geprüft. 1 Gruppe verwendet den Papierkorb." + one},
        {"every method",
         {group("g1"), group("g2"), group("g3"), group("g4")},
         {{"g1", M::replaceWithSymbolicLink}, {"g2", M::replaceWithSymbolicLink}, {"g3", M::deletePermanently}},
         "4 Gruppen wurden erneut geprüft. 1 Gruppe verwendet den Papierkorb. 2 Gruppen erhalten zusätzlich "
         "symbolische Links. 1 Kopie wird endgültig gelöscht – ohne Papierkorb, ohne Wiederherstellung." +
             many},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto state = open(row.groups);
        // The methods have to be set before preparing, because setMethod() drops a prepared batch
        // and the message describes the prepared one.
        for (const auto& [id, method] : row.methods) state->setMethod(id, method);
        prepare(*state);
        EXPECT_EQ(state->confirmationMessage(), row.message);
    }
}

// The footer's warning counts the copies the selected groups set to "Endgültig" would delete.
TEST_F(QuickCleanupSheetStateTest, PermanentCopiesCountTheSelectedGroupsCopiesButTheKeeper) {
    auto state = open({group("g1", ActionVerificationKind::exactFile, 3), group("g2"), group("g3")});
    EXPECT_EQ(state->permanentCopyCount(), 0);
    // No preparation is needed for this figure. g1 has three copies and keeps one, which gives 2;
    // g2 adds 1 for a total of 3; deselecting g1 takes its 2 away again and leaves 1.
    state->setMethod("g1", CleanupExecutionMethod::deletePermanently);
    EXPECT_EQ(state->permanentCopyCount(), 2);
    state->setMethod("g2", CleanupExecutionMethod::deletePermanently);
    EXPECT_EQ(state->permanentCopyCount(), 3);
    state->setSelected("g1", false);
    EXPECT_EQ(state->permanentCopyCount(), 1);
    quorvane::test::LanguageScope language("de_DE.UTF-8");
    EXPECT_EQ(quickCleanupPermanentWarning(1),
              "1 Kopie wird endgültig gelöscht — kein Papierkorb, keine Wiederherstellung");
    EXPECT_EQ(quickCleanupPermanentWarning(3),
              "3 Kopien werden endgültig gelöscht — kein Papierkorb, keine Wiederherstellung");
}

TEST_F(QuickCleanupSheetStateTest, LargeFiguresCarryTheLocalesGrouping) {
    quorvane::test::LanguageScope language("de_DE.UTF-8");
    std::vector<NextBestAction> groups;
    // More than a thousand groups are needed before a thousands separator appears, which is a
    // point in German.
    for (int i = 0; i < 1234; ++i) groups.push_back(group("g" + std::to_string(i)));
    auto state = open(groups);
    prepare(*state);
    // Compares just the beginning, where the figures stand.
    EXPECT_TRUE(state->confirmationMessage().starts_with(
        "1.234 Gruppen wurden erneut geprüft. 1.234 Gruppen verwenden den Papierkorb."))
        << state->confirmationMessage();
    state->setShowsConfirmation(false);
    state->executePreparedBatch();
    ASSERT_TRUE(waitUntil([&] { return idle(*state); }));
    EXPECT_EQ(state->executionSummary(), "1.234 von 1.234 ausgewählten Gruppen abgeschlossen und protokolliert.");
}

TEST_F(QuickCleanupSheetStateTest, PreparationStoresEveryProgressRecordThenClearsIt) {
    // Has to be on before the preparation starts. Without it the worker could send the next report
    // before the main thread had stored the last one, and a record would be missing from the list.
    runner->handshake = true;
    auto state = open({group("g1"), group("g2"), group("g3"), group("g4")});
    // Holds each distinct state of the progress in order; an empty optional stands for progress
    // that has been cleared.
    std::vector<std::optional<CleanupProgressValue>> seen;
    QObject::connect(state.get(), &QuickCleanupSheetState::changed, [&] {
        const auto& now = state->batchProgress();
        // The signal also fires for changes other than progress, so a value equal to the last one
        // is skipped. The handshake relies on this too: a second observed() for the same record
        // would release the worker too early.
        const bool same = !seen.empty() && seen.back().has_value() == now.has_value() &&
                          (!now || (seen.back()->completed == now->completed && seen.back()->total == now->total &&
                                    seen.back()->title == now->title));
        if (same) return;
        seen.push_back(now);
        // Every record after the first is the engine's: let its next report go.
        if (now && seen.size() > 1) runner->observed();
    });
    prepare(*state);
    // The first record comes from the sheet itself when it starts, before the runner has reported
    // anything. The other five are the runner's n + 1 reports for four groups.
    const std::vector<std::tuple<std::int64_t, std::int64_t, std::string>> expected{
        {0, 4, ""}, {0, 4, "Gruppe g1"}, {1, 4, "Gruppe g2"}, {2, 4, "Gruppe g3"}, {3, 4, "Gruppe g4"}, {4, 4, ""}};
    // One more than the records, for the final clearing. It is an assertion because the loop below
    // indexes the list by the expected size.
    ASSERT_EQ(seen.size(), expected.size() + 1);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_TRUE(seen[i]);
        EXPECT_EQ(std::tie(seen[i]->completed, seen[i]->total, seen[i]->title),
                  std::tie(std::get<0>(expected[i]), std::get<1>(expected[i]), std::get<2>(expected[i])));
    }
    EXPECT_FALSE(seen.back());
}

TEST_F(QuickCleanupSheetStateTest, AbbrechenInTheAlertKeepsTheErrorAndEveryChoice) {
    auto state = open({group("g1", ActionVerificationKind::exactFile, 3), group("g2"), group("g3")});
    state->setSelected("g3", false);
    state->setKeeperTargetID("g1", "g1-t2");
    state->setMethod("g2", CleanupExecutionMethod::replaceWithSymbolicLink);
    prepare(*state);
    // g3 was deselected and does not reach the runner at all.
    EXPECT_EQ(runner->prepareCalls.back().ids, (std::vector<std::string>{"g1", "g2"}));
    EXPECT_EQ(state->preparedMethods(),
              (std::map<std::string, CleanupExecutionMethod>{{"g1", CleanupExecutionMethod::moveToTrash},
                                                             {"g2", CleanupExecutionMethod::replaceWithSymbolicLink}}));
    // Copies taken before cancelling, so the comparison below is with the earlier choices and not
    // with the live ones.
    const auto selection = state->selectedActionIDs();
    const auto keepers = state->keeperTargetIDs();
    const auto methods = state->methodsByActionID();
    state->cancelConfirmation();
    EXPECT_FALSE(state->showsConfirmation());
    EXPECT_FALSE(state->preparedBatch());
    EXPECT_TRUE(state->preparedMethods().empty());
    EXPECT_EQ(state->selectedActionIDs(), selection);
    EXPECT_EQ(state->keeperTargetIDs(), keepers);
    EXPECT_EQ(state->methodsByActionID(), methods);

    // An error from an earlier run stays through "Abbrechen" as well.
    runner->onExecute = [](const std::vector<NextBestAction>&, const PreparedCleanupBatch&) -> CleanupBatchRun {
        // No journals together with a failure text: the run stopped at its first group, which is
        // why the error expected below starts with the title of g1.
        return {{}, std::string("Das Ziel ist nicht mehr verfügbar: /data/g1/copy1")};
    };
    prepare(*state);
    state->setShowsConfirmation(false);
    state->executePreparedBatch();
    ASSERT_TRUE(waitUntil([&] { return idle(*state); }));
    EXPECT_EQ(state->preparationError(), "Gruppe g1: Das Ziel ist nicht mehr verfügbar: /data/g1/copy1");
    EXPECT_TRUE(state->journals().empty());
    EXPECT_FALSE(state->rowsLocked());
    // With no completed group the callback is not called at all, not even with an empty list.
    EXPECT_TRUE(executed.empty());
    // An empty script brings back the default run.
    runner->onExecute = nullptr;
    prepare(*state);
    EXPECT_FALSE(state->preparationError()); // a new preparation clears it
    state->cancelConfirmation();
    EXPECT_FALSE(state->preparationError());
}

// A run refused before any group ran leaves the sheet choosing: the batch gone (never offered
// again), the refusal shown naming its group, the rows free and the button the re-check.
TEST_F(QuickCleanupSheetStateTest, ARunRefusedBeforeAnyGroupDropsTheBatchAndOffersTheRecheck) {
    const std::string stale = "Der vorbereitete Plan ist veraltet. Bitte vor der Ausführung erneut prüfen.";
    runner->onExecute = [&](const std::vector<NextBestAction>&, const PreparedCleanupBatch&) {
        // The runner gives just the sentence; the sheet puts the group's title in front of it.
        // With zero journals the group concerned is the first one.
        return CleanupBatchRun{{}, stale};
    };
    auto state = open({group("g1"), group("g2")});
    prepare(*state);
    state->setShowsConfirmation(false);
    state->executePreparedBatch();
    ASSERT_TRUE(waitUntil([&] { return idle(*state); }));
    EXPECT_EQ(state->preparationError(), "Gruppe g1: " + stale);
    EXPECT_TRUE(state->wasRefused());
    EXPECT_FALSE(state->preparedBatch());
    EXPECT_TRUE(state->preparedMethods().empty());
    EXPECT_FALSE(state->showsConfirmation());
    EXPECT_TRUE(state->journals().empty());
    EXPECT_FALSE(state->rowsLocked());
    EXPECT_FALSE(state->batchProgress());
    EXPECT_TRUE(executed.empty());
    // Nothing runs without the re-check.
    state->executePreparedBatch();
    // Checked without waiting, since the call has to return without starting a worker when there
    // is no batch. The call count after it confirms that the runner was asked just once.
    EXPECT_FALSE(state->isExecuting());
    ASSERT_EQ(runner->executeCalls.size(), 1u);

    runner->onExecute = nullptr;
    prepare(*state);
    EXPECT_FALSE(state->wasRefused());
    EXPECT_FALSE(state->preparationError());
}

TEST_F(QuickCleanupSheetStateTest, ARunReportsCompletedGroupsOnceInPlanOrderAndLocksTheRows) {
    auto state = open({group("g1"), group("g2"), group("g3")});
    state->setMethod("g3", CleanupExecutionMethod::replaceWithSymbolicLink);
    prepare(*state);
    state->setShowsConfirmation(false);
    state->executePreparedBatch();
    // Read right after the call, before any result can be awaited: the rows lock when the run
    // starts, not when it ends.
    EXPECT_TRUE(state->rowsLocked());
    ASSERT_TRUE(waitUntil([&] { return idle(*state); }));
    ASSERT_EQ(runner->executeCalls.size(), 1u);
    EXPECT_EQ(runner->executeCalls[0].folder, "/journals");
    EXPECT_EQ(runner->executeCalls[0].methods.at("g3"), CleanupExecutionMethod::replaceWithSymbolicLink);
    // One callback for the whole run with the three ids together, not one for each group.
    EXPECT_EQ(executed, (std::vector<std::vector<std::string>>{{"g1", "g2", "g3"}}));
    EXPECT_EQ(state->journals().size(), 3u);
    EXPECT_TRUE(state->rowsLocked());
    EXPECT_TRUE(state->runFullyCompleted());
    EXPECT_FALSE(state->batchProgress());
    EXPECT_EQ(state->executionSummary(), "3 von 3 ausgewählten Gruppen abgeschlossen und protokolliert.");

    // The window drops the groups that are done: the finished sheet still lists them with figures.
    state->setActions({});
    EXPECT_EQ(state->actions().size(), 3u);
    EXPECT_EQ(state->selectedActions().size(), 3u);

    // After the run a selection change drops the batch: the summary then counts the journals.
    state->setSelected("g1", false);
    EXPECT_FALSE(state->preparedBatch());
    EXPECT_EQ(state->executionSummary(), "3 von 3 ausgewählten Gruppen abgeschlossen und protokolliert.");
    // The rows stay locked although the batch is gone, so the lock does not depend on the batch.
    EXPECT_TRUE(state->rowsLocked());
}

TEST_F(QuickCleanupSheetStateTest, AFailureAfterSomeGroupsKeepsAndReportsTheirJournals) {
    auto state = open({group("g1"), group("g2"), group("g3")});
    const std::string failure = "Der vorbereitete Plan ist veraltet. Bitte vor der Ausführung erneut prüfen.";
    runner->onExecute = [&](const std::vector<NextBestAction>&, const PreparedCleanupBatch&) {
        // One journal out of three plans: the number of journals gives the position of the group
        // that failed, here index 1, which is g2.
        return CleanupBatchRun{{journalFor("g1")}, failure};
    };
    prepare(*state);
    state->setShowsConfirmation(false);
    state->executePreparedBatch();
    ASSERT_TRUE(waitUntil([&] { return idle(*state); }));
    EXPECT_EQ(executed, (std::vector<std::vector<std::string>>{{"g1"}}));
    ASSERT_EQ(state->journals().size(), 1u);
    EXPECT_EQ(state->preparationError(), "Gruppe g2: " + failure); // the group after the one that ran
    EXPECT_TRUE(state->wasRefused());
    // Unlike a run refused before its first group, this one has already changed something, so the
    // rows do not become free again.
    EXPECT_TRUE(state->rowsLocked());
    EXPECT_FALSE(state->runFullyCompleted());
    EXPECT_EQ(state->executionSummary(), "1 von 3 ausgewählten Gruppen abgeschlossen und protokolliert.");

    // A journal that did not complete is shown but not reported.
    auto partial = open({group("g1"), group("g2")});
    runner->onExecute = [&](const std::vector<NextBestAction>&, const PreparedCleanupBatch&) {
        // The second field is empty, so the run itself did not fail; just the journal of g2 says
        // that its group did not complete.
        return CleanupBatchRun{{journalFor("g1"), journalFor("g2", CleanupExecutionStatus::partialFailure)}, {}};
    };
    // Both sheets report into this list, and the first one has already left its entry there.
    executed.clear();
    prepare(*partial);
    partial->setShowsConfirmation(false);
    partial->executePreparedBatch();
    ASSERT_TRUE(waitUntil([&] { return idle(*partial); }));
    EXPECT_EQ(executed, (std::vector<std::vector<std::string>>{{"g1"}}));
    EXPECT_FALSE(partial->runFullyCompleted());
    // An incomplete journal alone is not an error of the run, so there is no error text, yet the
    // run does not count as fully completed.
    EXPECT_FALSE(partial->preparationError());
}

TEST_F(QuickCleanupSheetStateTest, NothingRunsWithoutSelectionWithoutBatchOrWithARepeatedIdentifier) {
    auto state = open({group("g1"), group("g2")});
    // Everything is selected at first, so this clears the selection. Preparing then does nothing,
    // and without a batch neither does running.
    state->toggleAll();
    state->prepareAndConfirm();
    EXPECT_FALSE(state->isPreparing());
    state->executePreparedBatch();
    EXPECT_FALSE(state->isExecuting());

    // The repeated id is caught before a worker starts, so the error can be read at once without
    // waiting.
    auto repeated = open({group("g1"), group("g1"), group("g2")});
    repeated->prepareAndConfirm();
    EXPECT_FALSE(repeated->isPreparing());
    EXPECT_EQ(repeated->preparationError(), CleanupBatchExecutionError::duplicateActionID("g1").description());
    // One action for the engine also when spelt apart in Unicode (precomposed and decomposed "é").
    auto spelt = open({group("caf\u00e9"), group("cafe\u0301")});
    spelt->prepareAndConfirm();
    EXPECT_FALSE(spelt->isPreparing());
    EXPECT_EQ(spelt->preparationError(), CleanupBatchExecutionError::duplicateActionID("cafe\u0301").description());
    // The call lists are read after the join, so a call made by a leftover worker would show up in
    // them.
    BackgroundRun::joinRetiredWorkers(false);
    EXPECT_TRUE(runner->prepareCalls.empty());
    EXPECT_TRUE(runner->executeCalls.empty());
}

TEST_F(QuickCleanupSheetStateTest, ARefreshKeepsChoicesByIdentifierAndAJoiningGroupGetsItsKeeper) {
    auto state = open({group("g1", ActionVerificationKind::exactFile, 3), group("g2")});
    state->setKeeperTargetID("g1", "g1-t1");
    state->setMethod("g1", CleanupExecutionMethod::deletePermanently);
    int changes = 0;
    // Connected after the choices are made, so the counter sees just the refreshes.
    QObject::connect(state.get(), &QuickCleanupSheetState::changed, [&] { ++changes; });
    state->setActions({group("g1", ActionVerificationKind::exactFile, 3), group("g2")});
    EXPECT_EQ(changes, 0); // the same list changes nothing
    // g2 leaves and g4 joins in one step, which gives a single signal. g1 keeps its keeper and
    // method because they are stored under its id.
    state->setActions({group("g1", ActionVerificationKind::exactFile, 3), group("g4")});
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(state->keeperTargetIDs().at("g1"), "g1-t1");
    EXPECT_EQ(state->method("g1"), CleanupExecutionMethod::deletePermanently);
    EXPECT_EQ(state->keeperTargetIDs().at("g4"), "g4-t0");
    // A joining group gets a default keeper but is not selected; a refresh must not add to what
    // the user has chosen to remove. Of the listed groups just g1 is therefore selected.
    EXPECT_FALSE(state->isSelected("g4"));
    EXPECT_EQ(state->selectedActions().size(), 1u);
}

// The engine over a tree the quick scan misjudged (cleanup_sampled_tree.h), the box off: the sampled
// pair that differs where no sample looked is refused before any confirmation, and nothing moves;
// the pair hashed whole is not read again (its copy edited since the scan goes unseen).
TEST_F(QuickCleanupSheetStateTest, OnDiskTheBoxOffStillProvesASampledGroup) {
    SampledDuplicateTree disk;
    // Both optionals are dereferenced from here on, so the test stops if the tree did not yield
    // one of the groups.
    ASSERT_TRUE(disk.probable && disk.exact);
    // Built by hand because open() passes the scripted runner; the callback and the journal folder
    // are the same.
    auto state = std::make_unique<QuickCleanupSheetState>(
        std::vector<NextBestAction>{*disk.probable, *disk.exact},
        [this](const std::vector<std::string>& ids) { executed.push_back(ids); },
        std::make_shared<EngineCleanupRunner>(), "/journals", bridge.poster());
    state->setVerifyChecksumsOnExecution(false);
    // rfind() with position 0 can match just at the start, so a result of 0 means the text begins
    // with these words.
    EXPECT_EQ(state->checksumExplanation().rfind("Stichprobengruppen werden", 0), 0u);

    // Leaves the sampled group alone in the selection, so the refusal can concern no other group.
    // The prepare() helper would not do here, since it expects a batch.
    state->setSelected(disk.exact->id, false);
    state->prepareAndConfirm();
    ASSERT_TRUE(waitUntil([&] { return idle(*state); }));
    EXPECT_FALSE(state->preparedBatch());
    EXPECT_FALSE(state->showsConfirmation());
    // The proof's own error, led by the group it concerns.
    EXPECT_EQ(state->preparationError(),
              disk.probable->title + ": " +
                  CleanupPlanPreparationError(CleanupPlanPreparationError::Kind::notIdentical).description());

    // Now the other way round: the group hashed whole is prepared by itself and gets its batch
    // with the box still off.
    state->setSelected(disk.exact->id, true);
    state->setSelected(disk.probable->id, false);
    state->prepareAndConfirm();
    ASSERT_TRUE(waitUntil([&] { return idle(*state); }));
    EXPECT_TRUE(state->preparedBatch()) << state->preparationError().value_or("");
    state->cancelConfirmation();

    // Two preparations, one refused and one cancelled, must leave the files on disk as they were
    // before.
    EXPECT_EQ(disk.files(), disk.before);
    EXPECT_TRUE(executed.empty());
}

} // namespace

// A group that pairs a copy in a trash with a live one (a snapshot stored before scans left trashes
// out) is never preselected, and the keeper offered is the live copy; "all" leaves it out as well.
TEST_F(QuickCleanupSheetStateTest, AGroupWithACopyInATrashIsNotPreselectedAndKeepsItsLiveCopy) {
    HomeTrash home;
    NextBestAction trashedFirst = group("g1", ActionVerificationKind::exactFile, 3);
    // The first copy, normally the default keeper, lies in the trash, so the keeper moves on to
    // the next one, g1-t1.
    trashedFirst.targets[0].pathHint = home.trash + "/files/report.pdf";
    NextBestAction volumeTrash = group("g2");
    // Here the trashed copy is the second one and the default keeper g2-t0 can stay, but the group
    // is still left out of the selection.
    volumeTrash.targets[1].pathHint = home.trash + "/files/urlaub.jpg";
    auto state = open({trashedFirst, volumeTrash, group("g3")});
    EXPECT_EQ(state->selectedActionIDs(), (std::set<std::string>{"g3"}));
    EXPECT_EQ(state->keeperTargetID(trashedFirst), "g1-t1");
    EXPECT_EQ(state->keeperTargetID(volumeTrash), "g2-t0");
    // One of three groups is selected and this still counts as all, because groups with a copy in
    // the trash are not part of the comparison. The next toggle therefore clears the selection,
    // and the one after it brings back just g3.
    EXPECT_TRUE(state->allSelected());
    state->toggleAll();
    EXPECT_TRUE(state->selectedActionIDs().empty());
    state->toggleAll();
    EXPECT_EQ(state->selectedActionIDs(), (std::set<std::string>{"g3"}));
}
