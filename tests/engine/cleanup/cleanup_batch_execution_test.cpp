/*
 * Runs prepared batches of cleanup plans against real files and checks what each plan did and what
 * was reported. The fixture makes three groups of identical copies and prepares one batch from
 * them; a test passes the actions, the batch, the methods by action id and the journal folder to
 * CleanupBatchExecutor. It then compares the returned journals and refused plans, the recorded
 * progress calls and the files on disk. A plan that fails or is refused leaves the others running,
 * while a repeated action id stops the whole batch before it starts.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "cleanup_execution_fixture.h"
#include "engine/cleanup/cleanup_batch_execution_error.h"
#include "engine/cleanup/cleanup_batch_executor.h"
#include "engine/cleanup/cleanup_batch_plan_preparer.h"
#include "engine/cleanup/cleanup_execution_error.h"
#include "engine/cleanup/cleanup_plan_preparation_error.h"
#include "support/unprivileged_child.h"

using namespace quorvane;
using namespace quorvane::test;

namespace {

using Call = std::tuple<std::int64_t, std::int64_t, std::string>;

// Holds three groups "a", "b" and "c" with 2, 3 and 2 copies. Copy 0 of each group is the one that
// stays, so a full run removes 1 + 2 + 1 = 4 copies. Actions and batch belong together: the plans
// find their actions by id.
class CleanupBatchExecution : public CleanupExecutionFixture {
protected:
    void SetUp() override {
        CleanupExecutionFixture::SetUp();
        actions = {duplicateAction("a", 2), duplicateAction("b", 3), duplicateAction("c", 2)};
        batch.emplace(CleanupBatchPlanPreparer::prepare(actions, {{"a", "a-t0"}, {"b", "b-t0"}, {"c", "c-t0"}}, false,
                                                        false, {}));
    }

    // The callback appends to the fixture's list, so two runs in one test add up unless the list
    // is cleared between them.
    CleanupProgress record() {
        return [this](std::int64_t done, std::int64_t total, const std::string& title) {
            calls.emplace_back(done, total, title);
        };
    }

    // True only if every copy of the group, the kept one included, still has its first content. An
    // empty optional from readWholeFile() differs from any text and therefore counts as touched.
    bool untouched(const NextBestAction& action) const {
        for (std::size_t i = 0; i < action.targets.size(); ++i) {
            if (readWholeFile(copyPath(action, static_cast<int>(i))) != "same bytes\n") {
                return false;
            }
        }
        return true;
    }

    std::vector<NextBestAction> actions;
    // Optional because the batch can only be prepared in SetUp(), after the actions exist.
    std::optional<PreparedCleanupBatch> batch;
    std::vector<Call> calls;
};

TEST_F(CleanupBatchExecution, EveryPlanRunsWithItsMethodAndProgressPerPlan) {
    const CleanupBatchRun run = CleanupBatchExecutor::execute(
        actions, *batch,
        {{"a", CleanupExecutionMethod::deletePermanently}, {"nobody", CleanupExecutionMethod::replaceWithSymbolicLink}},
        journals, record());
    // Each plan is announced before it runs, with its index from 0 and its title; a last call with
    // the full count and an empty title marks the end. Three plans therefore make four calls.
    EXPECT_EQ(calls, (std::vector<Call>{
                         {0, 3, actions[0].title}, {1, 3, actions[1].title}, {2, 3, actions[2].title}, {3, 3, ""}}));
    const auto& runs = run.journals;
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_TRUE(run.refusedPlans.empty());
    EXPECT_FALSE(run.errorDescription);
    EXPECT_EQ(runs[0].method, CleanupExecutionMethod::deletePermanently);
    // A permanently deleted copy has no place in the trash that the journal could name.
    EXPECT_FALSE(runs[0].entries[0].trashedPath);
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(runs[i].method, CleanupExecutionMethod::moveToTrash);
        EXPECT_EQ(runs[i].status, CleanupExecutionStatus::completed);
        EXPECT_EQ(runs[i].planID, batch->plans()[i].id);
    }
    EXPECT_EQ(journalFiles().size(), 3u);
}

TEST_F(CleanupBatchExecution, APlanWhoseActionIsMissingIsSkippedWithoutTrace) {
    const auto runs = CleanupBatchExecutor::execute({actions[0], actions[2]}, *batch, {}, journals, record()).journals;
    // The skipped plan makes no call, so the count jumps from 0 to 2, but the total stays at 3
    // because it counts the plans of the batch and not the actions passed in.
    EXPECT_EQ(calls, (std::vector<Call>{{0, 3, actions[0].title}, {2, 3, actions[2].title}, {3, 3, ""}}));
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].actionID, "c");
    EXPECT_TRUE(untouched(actions[1]));

    calls.clear();
    // With no actions at all only the closing call is left, and a missing action is not reported
    // as a refusal either.
    const CleanupBatchRun none = CleanupBatchExecutor::execute({}, *batch, {}, journals, record());
    EXPECT_TRUE(none.journals.empty());
    EXPECT_TRUE(none.refusedPlans.empty());
    EXPECT_EQ(calls, (std::vector<Call>{{3, 3, ""}}));
}

TEST_F(CleanupBatchExecution, TheShortFormMovesEveryPlanToTheTrash) {
    const auto runs = CleanupBatchExecutor::execute(actions, *batch, journals).journals;
    ASSERT_EQ(runs.size(), 3u);
    for (const auto& journal : runs) {
        EXPECT_EQ(journal.method, CleanupExecutionMethod::moveToTrash);
        EXPECT_TRUE(journal.entries[0].trashedPath);
    }
}

// Each plan is its own action: one whose operation fails ends in its journal, and the next runs.
TEST_F(CleanupBatchExecution, AFailedOperationDoesNotStopTheNextPlan) {
    // The first plan trashes one copy, the second fails on its second.
    CleanupExecutorSeams seams;
    // The counter lives in the lambda and runs on across the plans: "a" makes call 1, "b" calls 2
    // and 3, "c" call 4. Only call 3 fails, with errno set as rename() would set it, so the
    // failure hits the second copy of "b".
    seams.fileOperations.trashRename = [calls_ = 0](const char* from, const char* to) mutable {
        if (++calls_ == 3) {
            errno = EIO;
            return -1;
        }
        return ::rename(from, to);
    };
    const CleanupBatchRun run = CleanupBatchExecutor::execute(actions, *batch, {}, journals, record(), seams);
    EXPECT_EQ(calls, (std::vector<Call>{
                         {0, 3, actions[0].title}, {1, 3, actions[1].title}, {2, 3, actions[2].title}, {3, 3, ""}}));
    ASSERT_EQ(run.journals.size(), 3u);
    EXPECT_TRUE(run.refusedPlans.empty());
    EXPECT_EQ(run.journals[0].status, CleanupExecutionStatus::completed);
    // Partial, because the first copy of "b" was already in the trash when the second one failed.
    EXPECT_EQ(run.journals[1].status, CleanupExecutionStatus::partialFailure);
    EXPECT_EQ(run.journals[2].actionID, "c");
    EXPECT_EQ(run.journals[2].status, CleanupExecutionStatus::completed);
    EXPECT_FALSE(std::filesystem::exists(copyPath(actions[2], 1)));
    EXPECT_EQ(readWholeFile(copyPath(actions[2], 0)), "same bytes\n");
    EXPECT_EQ(journalFiles().size(), 3u);
}

// A plan the executor refuses (its copy gone since the preparation) is reported with its reason;
// the plans before and after it run, whichever form is called.
TEST_F(CleanupBatchExecution, ARefusedPlanIsReportedAndThePlansAroundItRun) {
    ASSERT_EQ(::unlink(copyPath(actions[1], 2).c_str()), 0); // the second plan no longer matches the disk
    // The expected reason is built from the error type itself, so the test checks that the text is
    // passed on unchanged without repeating its wording.
    const std::string reason =
        CleanupPlanPreparationError(CleanupPlanPreparationError::Kind::pathUnavailable, actions[1].targets[2].pathHint)
            .description();
    const CleanupBatchRun run = CleanupBatchExecutor::run(actions, *batch, {}, journals, record());
    EXPECT_FALSE(run.errorDescription);
    EXPECT_EQ(run.refusedPlans, (std::vector<CleanupBatchRefusedPlan>{
                                    {.actionID = "b", .planID = batch->plans()[1].id, .reason = reason}}));
    ASSERT_EQ(run.journals.size(), 2u);
    EXPECT_EQ(run.journals[0].actionID, "a");
    EXPECT_EQ(run.journals[1].actionID, "c");
    for (const auto& journal : run.journals) {
        EXPECT_EQ(journal.status, CleanupExecutionStatus::completed);
    }
    // Unlike a plan without an action, a refused plan is still announced: the call with index 1 is
    // there.
    EXPECT_EQ(calls, (std::vector<Call>{
                         {0, 3, actions[0].title}, {1, 3, actions[1].title}, {2, 3, actions[2].title}, {3, 3, ""}}));
    // The refused plan's copies stay where they were; its journal was never begun.
    EXPECT_EQ(readWholeFile(copyPath(actions[1], 1)), "same bytes\n");
    EXPECT_EQ(journalFiles().size(), 2u);
}

// A method the plan does not take refuses that plan alone: the home trash is only ever emptied.
TEST_F(CleanupBatchExecution, AMethodAPlanDoesNotTakeRefusesThatPlanAlone) {
    // A trash folder keeps each item under files/ and its origin in a matching .trashinfo under
    // info/, so both are needed for a realistic entry.
    tree.write("data/Trash/files/old.jpg", "old\n");
    tree.write("data/Trash/info/old.jpg.trashinfo", "[Trash Info]\nPath=/old.jpg\n");
    NextBestAction emptying;
    emptying.id = "trash";
    emptying.title = "Papierkorb leeren";
    emptying.verificationKind = ActionVerificationKind::reclaimableDirectory;
    // The only target is the trash folder itself, and its 4 bytes are the length of "old\n".
    emptying.targets = {ActionTarget{
        .id = "trash-t", .nodeID = std::nullopt, .pathHint = data + "/Trash", .logicalBytes = 4, .affectedItems = 1}};
    const NextBestAction pair = duplicateAction("p", 2);
    const PreparedCleanupBatch both =
        CleanupBatchPlanPreparer::prepare({emptying, pair}, {{"trash", "trash-t"}, {"p", "p-t0"}}, false, false, {});
    // The preparation takes both plans; the refusal can only come at the run, because the method
    // is chosen there.
    ASSERT_EQ(both.plans().size(), 2u);
    // No method named for the trash: it would be moved into a trash.
    const CleanupBatchRun run = CleanupBatchExecutor::execute({emptying, pair}, both, {}, journals, {});
    ASSERT_EQ(run.refusedPlans.size(), 1u);
    EXPECT_EQ(run.refusedPlans[0].actionID, "trash");
    // Looks only for the deciding words, so the rest of the sentence may change; the full reason
    // is printed on failure.
    EXPECT_NE(run.refusedPlans[0].reason.find("nur endgültig geleert"), std::string::npos)
        << run.refusedPlans[0].reason;
    ASSERT_EQ(run.journals.size(), 1u);
    EXPECT_EQ(run.journals[0].actionID, "p");
    EXPECT_EQ(run.journals[0].status, CleanupExecutionStatus::completed);
    EXPECT_EQ(readWholeFile(data + "/Trash/files/old.jpg"), "old\n");
}

// On disk, as another user for whom permissions hold: the middle action's folder takes no change,
// so its run fails; the actions before and after it complete, and each says how it went.
TEST_F(CleanupBatchExecution, AnActionFailingAtTheRunBetweenTwoGoodOnesLeavesThemDone) {
    // Each group gets a folder and a content of its own, so that one folder can be closed without
    // touching the other two groups.
    const std::vector<NextBestAction> three = {duplicateAction("x", 2, "x bytes\n", "fx"),
                                               duplicateAction("y", 2, "y bytes\n", "fy"),
                                               duplicateAction("z", 2, "z bytes\n", "fz")};
    // The whole tree belongs to the child's user (before the preparation, whose plans note the
    // items' times); the child then closes the middle folder to writing.
    if (::geteuid() == 0) {
        // Only root can give files to another user, and without this the child could not change
        // anything in the tree. When the test does not run as root, the files keep their owner.
        ASSERT_EQ(std::system(("chown -R " + std::to_string(kUnprivilegedID) + ":" + std::to_string(kUnprivilegedID) +
                               " '" + tree.root() + "'")
                                  .c_str()),
                  0);
    }
    const PreparedCleanupBatch prepared =
        CleanupBatchPlanPreparer::prepare(three, {{"x", "x-t0"}, {"y", "y-t0"}, {"z", "z-t0"}}, false, false, {});
    // Deleting a file needs write permission on its folder, so a closed folder is enough to make
    // this method fail.
    const std::map<std::string, CleanupExecutionMethod> methods = {{"x", CleanupExecutionMethod::deletePermanently},
                                                                   {"y", CleanupExecutionMethod::deletePermanently},
                                                                   {"z", CleanupExecutionMethod::deletePermanently}};
    runAsUnprivilegedUser([&] {
        // Mode 0555 still allows listing and reading, so the plan passes its checks and begins a
        // journal; only the removal fails. A folder closed to reading could lead to a refusal
        // instead.
        ASSERT_EQ(::chmod((home + "/fy").c_str(), 0555), 0);
        const CleanupBatchRun run = CleanupBatchExecutor::run(three, prepared, methods, journals, {});
        EXPECT_FALSE(run.errorDescription);
        // Every plan has to end up in one of the two lists. The next line then demands three
        // journals and prints the reason if a plan was refused.
        ASSERT_EQ(run.journals.size() + run.refusedPlans.size(), 3u);
        ASSERT_EQ(run.journals.size(), 3u) << (run.refusedPlans.empty() ? "" : run.refusedPlans[0].reason);
        EXPECT_EQ(run.journals[0].status, CleanupExecutionStatus::completed);
        EXPECT_EQ(run.journals[1].actionID, "y");
        // Failed and not partial: the plan had a single copy to delete, and that one stayed.
        EXPECT_EQ(run.journals[1].status, CleanupExecutionStatus::failed);
        ASSERT_FALSE(run.journals[1].entries.empty());
        EXPECT_TRUE(run.journals[1].entries.back().errorMessage);
        EXPECT_EQ(run.journals[2].status, CleanupExecutionStatus::completed);
    });
    // Looks at the disk again outside the lambda, so the result does not rest on the journals
    // alone.
    EXPECT_FALSE(std::filesystem::exists(copyPath(three[0], 1)));
    EXPECT_EQ(readWholeFile(copyPath(three[1], 1)), "y bytes\n");
    EXPECT_FALSE(std::filesystem::exists(copyPath(three[2], 1)));
    for (const NextBestAction& action : three) {
        EXPECT_TRUE(std::filesystem::exists(copyPath(action, 0)));
    }
    // The failed plan leaves a journal file too, unlike a refused one.
    EXPECT_EQ(journalFiles().size(), 3u);
}

TEST_F(CleanupBatchExecution, TwoActionsWithOneIdAreRefusedBeforeAnything) {
    // The third action takes over the id "b", so the list holds "a", "b", "b" and the plan for "b"
    // would have two candidates.
    NextBestAction twin = actions[2];
    twin.id = "b";
    // Taken before the call, so that the comparison at the end covers the whole tree and not just
    // the copies.
    const auto before = treeState(tree.root());
    try {
        (void)CleanupBatchExecutor::execute({actions[0], actions[1], twin}, *batch, {}, journals, record());
        FAIL() << "ran";
    } catch (const CleanupBatchExecutionError& error) {
        EXPECT_EQ(error.kind(), CleanupBatchExecutionError::Kind::duplicateActionID);
        EXPECT_EQ(error.actionID(), "b");
        EXPECT_EQ(error.description(), "Eine Aktion ist mehrfach ausgewählt: b");
    }
    // The check for repeated ids comes before the first progress call, so not even plan "a", whose
    // id is unique, was announced.
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(treeState(tree.root()), before);
}

} // namespace
