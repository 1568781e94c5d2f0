#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "cleanup_execution_fixture.h"
#include "engine/cleanup/cleanup_batch_execution_error.h"
#include "engine/cleanup/cleanup_batch_executor.h"
#include "engine/cleanup/cleanup_batch_plan_preparer.h"
#include "engine/cleanup/cleanup_execution_error.h"
#include "engine/cleanup/cleanup_plan_preparation_error.h"

using namespace quorvane;
using namespace quorvane::test;

namespace {

using Call = std::tuple<std::int64_t, std::int64_t, std::string>;

class CleanupBatchExecution : public CleanupExecutionFixture {
protected:
    void SetUp() override {
        CleanupExecutionFixture::SetUp();
        actions = {duplicateAction("a", 2), duplicateAction("b", 3), duplicateAction("c", 2)};
        batch.emplace(CleanupBatchPlanPreparer::prepare(actions, {{"a", "a-t0"}, {"b", "b-t0"}, {"c", "c-t0"}}, false,
                                                        false, {}));
    }

    CleanupProgress record() {
        return [this](std::int64_t done, std::int64_t total, const std::string& title) {
            calls.emplace_back(done, total, title);
        };
    }

    bool untouched(const NextBestAction& action) const {
        for (std::size_t i = 0; i < action.targets.size(); ++i) {
            if (readWholeFile(copyPath(action, static_cast<int>(i))) != "same bytes\n") {
                return false;
            }
        }
        return true;
    }

    std::vector<NextBestAction> actions;
    std::optional<PreparedCleanupBatch> batch;
    std::vector<Call> calls;
};

TEST_F(CleanupBatchExecution, EveryPlanRunsWithItsMethodAndProgressPerPlan) {
    const auto runs = CleanupBatchExecutor::execute(
        actions, *batch,
        {{"a", CleanupExecutionMethod::deletePermanently}, {"nobody", CleanupExecutionMethod::replaceWithSymbolicLink}},
        journals, record());
    EXPECT_EQ(calls, (std::vector<Call>{
                         {0, 3, actions[0].title}, {1, 3, actions[1].title}, {2, 3, actions[2].title}, {3, 3, ""}}));
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].method, CleanupExecutionMethod::deletePermanently);
    EXPECT_FALSE(runs[0].entries[0].trashedPath);
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(runs[i].method, CleanupExecutionMethod::moveToTrash);
        EXPECT_EQ(runs[i].status, CleanupExecutionStatus::completed);
        EXPECT_EQ(runs[i].planID, batch->plans()[i].id);
    }
    EXPECT_EQ(journalFiles().size(), 3u);
}

TEST_F(CleanupBatchExecution, APlanWhoseActionIsMissingIsSkippedWithoutTrace) {
    const auto runs = CleanupBatchExecutor::execute({actions[0], actions[2]}, *batch, {}, journals, record());
    EXPECT_EQ(calls, (std::vector<Call>{{0, 3, actions[0].title}, {2, 3, actions[2].title}, {3, 3, ""}}));
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].actionID, "c");
    EXPECT_TRUE(untouched(actions[1]));

    calls.clear();
    EXPECT_TRUE(CleanupBatchExecutor::execute({}, *batch, {}, journals, record()).empty());
    EXPECT_EQ(calls, (std::vector<Call>{{3, 3, ""}}));
}

TEST_F(CleanupBatchExecution, TheShortFormMovesEveryPlanToTheTrash) {
    const auto runs = CleanupBatchExecutor::execute(actions, *batch, journals);
    ASSERT_EQ(runs.size(), 3u);
    for (const auto& journal : runs) {
        EXPECT_EQ(journal.method, CleanupExecutionMethod::moveToTrash);
        EXPECT_TRUE(journal.entries[0].trashedPath);
    }
}

TEST_F(CleanupBatchExecution, AFailedOperationStopsTheBatchAfterItsPlan) {
    // The first plan trashes one copy, the second fails on its second.
    CleanupExecutorSeams seams;
    seams.fileOperations.trashRename = [calls_ = 0](const char* from, const char* to) mutable {
        if (++calls_ == 3) {
            errno = EIO;
            return -1;
        }
        return ::rename(from, to);
    };
    const auto runs = CleanupBatchExecutor::execute(actions, *batch, {}, journals, record(), seams);
    EXPECT_EQ(calls, (std::vector<Call>{{0, 3, actions[0].title}, {1, 3, actions[1].title}, {3, 3, ""}}));
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].status, CleanupExecutionStatus::partialFailure);
    EXPECT_TRUE(untouched(actions[2]));
}

TEST_F(CleanupBatchExecution, AThrowingPlanStopsTheBatchAndKeepsWhatWasDone) {
    ASSERT_EQ(::unlink(copyPath(actions[1], 2).c_str()), 0); // the second plan no longer matches the disk
    try {
        CleanupBatchExecutor::execute(actions, *batch, {}, journals, record());
        FAIL() << "ran";
    } catch (const CleanupPlanPreparationError& error) {
        EXPECT_EQ(error.kind(), CleanupPlanPreparationError::Kind::pathUnavailable);
    }
    EXPECT_EQ(calls, (std::vector<Call>{{0, 3, actions[0].title}, {1, 3, actions[1].title}}));
    const auto first = onlyJournal();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->actionID, "a");
    EXPECT_EQ(first->status, CleanupExecutionStatus::completed);
    EXPECT_TRUE(untouched(actions[2]));
    EXPECT_EQ(readWholeFile(copyPath(actions[1], 1)), "same bytes\n");
}

TEST_F(CleanupBatchExecution, RunReturnsTheErrorBesideTheJournalsBeforeIt) {
    ASSERT_EQ(::unlink(copyPath(actions[1], 2).c_str()), 0); // the second plan no longer matches the disk
    const CleanupBatchRun run = CleanupBatchExecutor::run(actions, *batch, {}, journals, record());
    ASSERT_EQ(run.journals.size(), 1u);
    EXPECT_EQ(run.journals[0].actionID, "a");
    EXPECT_EQ(run.journals[0].status, CleanupExecutionStatus::completed);
    EXPECT_EQ(run.errorDescription, CleanupPlanPreparationError(CleanupPlanPreparationError::Kind::pathUnavailable,
                                                                actions[1].targets[2].pathHint)
                                        .description());
    EXPECT_EQ(calls, (std::vector<Call>{{0, 3, actions[0].title}, {1, 3, actions[1].title}}));
    EXPECT_TRUE(untouched(actions[2]));

    // Without a failure the run is the full form's.
    calls.clear();
    const CleanupBatchRun rest = CleanupBatchExecutor::run({actions[2]}, *batch, {}, journals, record());
    EXPECT_FALSE(rest.errorDescription);
    ASSERT_EQ(rest.journals.size(), 1u);
    EXPECT_EQ(rest.journals[0].actionID, "c");
    EXPECT_EQ(calls, (std::vector<Call>{{2, 3, actions[2].title}, {3, 3, ""}}));
}

TEST_F(CleanupBatchExecution, TwoActionsWithOneIdAreRefusedBeforeAnything) {
    NextBestAction twin = actions[2];
    twin.id = "b";
    const auto before = treeState(tree.root());
    try {
        CleanupBatchExecutor::execute({actions[0], actions[1], twin}, *batch, {}, journals, record());
        FAIL() << "ran";
    } catch (const CleanupBatchExecutionError& error) {
        EXPECT_EQ(error.kind(), CleanupBatchExecutionError::Kind::duplicateActionID);
        EXPECT_EQ(error.actionID(), "b");
        EXPECT_EQ(error.description(), "Eine Aktion ist mehrfach ausgewählt: b");
    }
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(treeState(tree.root()), before);
}

} // namespace
