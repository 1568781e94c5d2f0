// A batch cut short, settled as the one run the user confirmed, and what a journal write cut short
// leaves in the journal folder.

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "cleanup_execution_fixture.h"
#include "engine/cleanup/cleanup_batch_executor.h"
#include "engine/cleanup/cleanup_batch_plan_preparer.h"
#include "engine/support/unique_fd.h"
#include "support/file_checks.h"

namespace quorvane::test {
namespace {

using Method = CleanupExecutionMethod;

class BatchRunSettling : public CleanupExecutionFixture {
protected:
    // Runs `batch` in a child that is killed just before it moves its `killAtItem`-th item (from 1),
    // or, with none, just before it takes up its plan `killBeforePlan` (from 0).
    void runKilledAt(const std::vector<NextBestAction>& actions, const PreparedCleanupBatch& batch,
                     const std::map<std::string, Method>& methods, int killAtItem, std::int64_t killBeforePlan) {
        const pid_t child = ::fork();
        if (child == 0) {
            int acted = 0;
            CleanupExecutorSeams seams;
            seams.beforeAct = [&](const std::string&) {
                if (++acted == killAtItem) {
                    ::kill(::getpid(), SIGKILL);
                }
            };
            const auto progress = [&](std::int64_t plan, std::int64_t, const std::string&) {
                if (plan == killBeforePlan) {
                    ::kill(::getpid(), SIGKILL);
                }
            };
            try {
                CleanupBatchExecutor::execute(actions, batch, methods, journals, progress, seams);
            } catch (...) {
                ::_exit(4);
            }
            ::_exit(3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    }
};

// Three groups, 1 + 3 + 2 copies, killed before the third item (the second group's second copy) or
// between the second plan and the third. The first group's journal is finished and the last group
// never began; settling tells one run of the whole batch, counting what every plan did, by each
// method. Killed between two plans, no journal is left started: the batch's own file tells of it.
TEST_F(BatchRunSettling, ABatchKilledAfterItsFirstPlanIsToldAsTheWholeBatch) {
    struct Case {
        std::string name;
        std::map<std::string, Method> methods;
        int killAtItem;
        std::int64_t killBeforePlan;
        std::int64_t done;
        Method method;
        std::vector<SettledItem::MethodCount> shares;
    };
    const std::vector<Case> cases{
        {"one method", {}, 3, -1, 2, Method::moveToTrash, {}},
        {"two methods",
         {{"a", Method::deletePermanently}, {"c", Method::deletePermanently}},
         3,
         -1,
         2,
         Method::moveToTrash,
         {{.method = Method::moveToTrash, .items = 1}, {.method = Method::deletePermanently, .items = 1}}},
        {"between two plans", {}, 0, 2, 4, Method::moveToTrash, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(journals);
        const std::vector<NextBestAction> actions = {duplicateAction("a", 2), duplicateAction("b", 4),
                                                     duplicateAction("c", 3)};
        const PreparedCleanupBatch batch =
            CleanupBatchPlanPreparer::prepare(actions, {{"a", "a-t0"}, {"b", "b-t0"}, {"c", "c-t0"}}, false, false, {});
        ASSERT_EQ(batch.operationCount(), 6);
        runKilledAt(actions, batch, c.methods, c.killAtItem, c.killBeforePlan);
        // a's journal, b's, the batch's own file, and b's record when b was cut short.
        ASSERT_EQ(journalFiles().size(), c.killBeforePlan < 0 ? 4u : 3u);
        // A link named like a batch's file is no batch's.
        const std::string planted = journals + "/run-0b1c2d3e-4f50-4a6b-8c7d-9e0f1a2b3c4d.batch";
        ASSERT_EQ(::symlink((journals + "/" + journalFiles().front()).c_str(), planted.c_str()), 0);

        const std::vector<SettledItem> settled = CleanupExecutor::settleInterruptedRuns(journals);
        ASSERT_EQ(settled.size(), 1u);
        const SettledItem& run = settled.front();
        EXPECT_EQ(run.outcome, SettledItem::Outcome::interrupted);
        EXPECT_EQ(run.itemsDone, c.done);
        EXPECT_EQ(run.itemsPlanned, 6);
        EXPECT_TRUE(run.copies);
        EXPECT_EQ(run.method, c.method);
        EXPECT_EQ(run.doneByMethod, c.shares);
        ASSERT_TRUE(run.batchRun);
        EXPECT_EQ(run.batchRun->items, 6);
        EXPECT_EQ(exists(copyPath(actions[1], 2)), c.killBeforePlan < 0);
        EXPECT_FALSE(exists(copyPath(actions[1], 1)));
        EXPECT_TRUE(exists(copyPath(actions[2], 1)));
        // Told once: settling again finds nothing to close, and the planted link stays.
        EXPECT_TRUE(CleanupExecutor::settleInterruptedRuns(journals).empty());
        const std::vector<std::string> left = journalFiles();
        EXPECT_EQ(
            std::count_if(left.begin(), left.end(), [](const std::string& name) { return name.ends_with(".json"); }),
            2);
        EXPECT_EQ(left.size(), 3u);
        struct stat facts {};
        EXPECT_TRUE(::lstat(planted.c_str(), &facts) == 0 && S_ISLNK(facts.st_mode));
    }
}

// Every journal of one batch run carries the same mark; a plan run alone carries none, and the
// journals of a finished batch are no news to settling.
TEST_F(BatchRunSettling, EveryJournalOfOneBatchRunCarriesItsMark) {
    const std::vector<NextBestAction> actions = {duplicateAction("a", 2), duplicateAction("b", 3)};
    const PreparedCleanupBatch batch =
        CleanupBatchPlanPreparer::prepare(actions, {{"a", "a-t0"}, {"b", "b-t0"}}, false, false, {});
    const CleanupBatchRun run = CleanupBatchExecutor::execute(actions, batch, journals);
    ASSERT_EQ(run.journals.size(), 2u);
    ASSERT_TRUE(run.journals[0].batchRun);
    EXPECT_TRUE(run.journals[0].batchRun->id.starts_with("run-"));
    EXPECT_EQ(run.journals[0].batchRun, run.journals[1].batchRun);
    EXPECT_EQ(run.journals[0].batchRun->items, 3);
    EXPECT_TRUE(run.journals[0].batchRun->copies);
    for (const CleanupExecutionJournal& journal : run.journals) {
        const auto text = readWholeFile(journals + "/" + journalFileName(journal));
        ASSERT_TRUE(text);
        EXPECT_EQ(*text, encodeJournal(journal));
        EXPECT_EQ(CleanupExecutionJournal::fromJson(Json::parse(*text)).batchRun, journal.batchRun);
        EXPECT_NE(text->find("\n  \"batchRunID\": \"" + journal.batchRun->id + "\""), std::string::npos);
    }
    // The batch's own file went with its end: only the journals are left.
    EXPECT_EQ(journalFiles().size(), 2u);
    EXPECT_TRUE(CleanupExecutor::settleInterruptedRuns(journals).empty());

    const NextBestAction alone = duplicateAction("alone", 2);
    EXPECT_FALSE(CleanupExecutor::execute(alone, prepared(alone), Method::moveToTrash, journals).batchRun);
}

// A journal write cut short leaves ".cleanup-<uuid>.json.XXXXXX": the next settling removes it, however
// young, once it holds the folder alone; a link, a folder or another name of that look stays, and so
// does anything outside the folder itself.
TEST_F(BatchRunSettling, ATemporaryJournalFileLeftByAKillGoesAtTheNextSettling) {
    const std::string uuid = "0b1c2d3e-4f50-4a6b-8c7d-9e0f1a2b3c4d";
    const std::string ours = tree.write("home/journals/.cleanup-" + uuid + ".json.Ab3dE9", "{\"half");
    const std::string outside = tree.write("home/target.txt", "kept");
    const std::string link = journals + "/.cleanup-" + uuid + ".json.Zz9yX1";
    ASSERT_EQ(::symlink(outside.c_str(), link.c_str()), 0);
    const std::vector<std::string> kept = {
        link,
        tree.mkdir("home/journals/.cleanup-" + uuid + ".json.Qq1234"),
        tree.write("home/journals/.cleanup-0b1c.json.Ab3dE9", "short id"),
        tree.write("home/journals/.cleanup-0B1C2D3E-4F50-4A6B-8C7D-9E0F1A2B3C4D.json.Ab3dE9", "upper case"),
        tree.write("home/journals/.cleanup-" + uuid + ".json.Ab3d-9", "no letter"),
        tree.write("home/journals/.cleanup-" + uuid + ".json.Ab3dE9x", "longer"),
        tree.write("home/journals/cleanup-" + uuid + ".json.Ab3dE9", "no dot"),
        tree.write("home/journals/.settings.json.Ab3dE9", "another file's"),
        tree.write("home/journals/sub/.cleanup-" + uuid + ".json.Ab3dE9", "below the folder"),
    };

    {
        // A run holds the folder: its write may be under way, and nothing is removed.
        const UniqueFd held(::open(journals.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_EQ(::flock(held.get(), LOCK_SH), 0);
        CleanupExecutor::settleInterruptedRuns(journals);
        EXPECT_TRUE(exists(ours));
    }
    EXPECT_TRUE(CleanupExecutor::settleInterruptedRuns(journals).empty());
    EXPECT_FALSE(exists(ours));
    for (const std::string& path : kept) {
        struct stat facts {};
        EXPECT_EQ(::lstat(path.c_str(), &facts), 0) << path;
    }
    EXPECT_EQ(readWholeFile(outside), "kept");
}

} // namespace
} // namespace quorvane::test
