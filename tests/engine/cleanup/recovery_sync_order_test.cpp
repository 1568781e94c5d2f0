/*
 * Runs duplicate cleanups through sync and move hooks and checks that the recovery data is on disk
 * before an item is touched. The sync hook does the real sync first and then re-reads the record
 * or notes the journal, so the watch lags behind the files and holds just what a sync has covered.
 * The hook before each item compares that state with the item's path and collects mismatches as
 * text, which the tests expect to be empty once the run completes. The hooks keep a pointer to the
 * watch, so it must outlive the run.
 */
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "cleanup_execution_fixture.h"
#include "engine/cleanup/cleanup_executor.h"

using namespace quorvane;
using namespace quorvane::test;

namespace {

// The sync hook gets only a descriptor, so the kernel is asked for its path. readlink writes no
// terminator, hence the string built from the returned length; a failed call gives an empty
// string, which counts as neither record nor journal.
std::string descriptorPath(int fd) {
    char target[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Watches a run through its seams: what the record held at its last sync, whether a journal was
// synced, and, at each item's move, what was durable by then.
struct SyncWatch {
    std::string durableRecord;
    bool journalSynced = false;
    std::vector<std::string> failures;

    CleanupExecutorSeams seams() {
        CleanupExecutorSeams out;
        out.fileOperations.sync = [this](int fd, bool dataOnly) {
            const int result = dataOnly ? ::fdatasync(fd) : ::fsync(fd);
            const std::string path = descriptorPath(fd);
            if (endsWith(path, ".record")) {
                durableRecord = readWholeFile(path).value_or("");
            } else if (path.find(".json") != std::string::npos) {
                // Matched anywhere in the path, so a name that goes on after .json counts too.
                journalSynced = true;
            }
            return result;
        };
        out.beforeAct = [this](const std::string& path) {
            if (!journalSynced) {
                failures.push_back("journal not durable before " + path);
            }
            // The quotes demand a whole JSON string: /x/a is not taken as planned because /x/a2
            // is.
            if (durableRecord.find("\"" + path + "\"") == std::string::npos) {
                failures.push_back("plan not durable before " + path);
            }
        };
        return out;
    }
};

class RecoverySyncOrderTest : public CleanupExecutionFixture {};

} // namespace

TEST_F(RecoverySyncOrderTest, TheJournalAndTheRecordsPlanAreDurableBeforeAnItemMovesToTheTrash) {
    const NextBestAction action = duplicateAction("sync", 3);
    SyncWatch watch;
    const auto journal = CleanupExecutor::execute(action, prepared(action), CleanupExecutionMethod::moveToTrash,
                                                  journals, watch.seams());
    EXPECT_EQ(journal.status, CleanupExecutionStatus::completed);
    EXPECT_TRUE(watch.failures.empty()) << ::testing::PrintToString(watch.failures);
}

TEST_F(RecoverySyncOrderTest, AHeldAsideLineIsDurableBeforeTheItemIsRenamedAside) {
    const NextBestAction action = duplicateAction("aside", 3);
    SyncWatch watch;
    CleanupExecutorSeams seams = watch.seams();
    int moves = 0;
    seams.afterMove = [&](const std::string& asidePath) {
        ++moves;
        // The rename has happened: the only line naming the private name must already be on disk.
        EXPECT_NE(watch.durableRecord.find("\"heldAside\""), std::string::npos) << asidePath;
        EXPECT_NE(watch.durableRecord.find("\"" + asidePath + "\""), std::string::npos) << asidePath;
    };
    const auto journal =
        CleanupExecutor::execute(action, prepared(action), CleanupExecutionMethod::deletePermanently, journals, seams);
    EXPECT_EQ(journal.status, CleanupExecutionStatus::completed);
    // Three copies, one of them kept, make two renames. Without this count the checks inside
    // afterMove could pass by never running.
    EXPECT_EQ(moves, 2);
    EXPECT_TRUE(watch.failures.empty()) << ::testing::PrintToString(watch.failures);
}
