// The record's one writer: its plan written a piece at a time, byte for byte what encodeHead makes;
// facts gathered until the record's next sync, a durable fact on disk with every fact before it, and
// a written fact in the file at once.

#include <gtest/gtest.h>

#include <cstddef>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engine/cleanup/cleanup_record.h"
#include "engine/support/unique_fd.h"
#include "support/temp_tree.h"

namespace quorvane {
namespace {

using namespace cleanuprecord;

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Counts the writes, and keeps what the record held at each sync.
struct WatchedWrites {
    int writes = 0;
    std::vector<std::string> synced;
    std::string path;

    platform::FileOperationSeams seams() {
        platform::FileOperationSeams out;
        out.write = [this](int fd, const void* bytes, std::size_t size) -> ssize_t {
            ++writes;
            return ::write(fd, bytes, size);
        };
        out.sync = [this](int fd, bool dataOnly) {
            const int result = dataOnly ? ::fdatasync(fd) : ::fsync(fd);
            struct stat facts {};
            if (::fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode)) {
                synced.push_back(fileText(path));
            }
            return result;
        };
        return out;
    }
};

CleanupJournalEntry removedEntry(const std::string& path) {
    return CleanupJournalEntry{.id = "operation-trash",
                               .originalPath = path,
                               .trashedPath = std::nullopt,
                               .symbolicLinkCreated = false,
                               .errorMessage = std::nullopt,
                               .keptOtherFileSystems = std::nullopt};
}

TEST(RecordWriter, GathersFactsUntilItsSyncAndADurableOneTakesThemAlong) {
    test::TempTree tree;
    const UniqueFd folder(::open(tree.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    WatchedWrites watch;
    watch.path = tree.root() + "/cleanup-w.record";
    const platform::FileOperationSeams seams = watch.seams();

    // A plan of over a megabyte, some of its paths needing escapes or their exact bytes beside them.
    std::vector<RecordedPlanItem> plan;
    for (int i = 0; i < 20000; ++i) {
        std::string path = "/home/a/.local/share/Trash/files/item-" + std::to_string(i);
        if (i % 5000 == 0) path += "\"quoted\" \xff";
        plan.push_back(RecordedPlanItem{.id = "operation-trash", .path = path, .device = 2049, .inode = 1000 + i});
    }
    const RecordHead head{.copies = false, .emptiesTrash = true, .files = RecordedFolder{.device = 2049, .inode = 7}};
    std::string expected = encodeHead("cleanup-w", head, plan);

    RecordWriter writer(folder.get(), tree.root(), "cleanup-w", seams);
    writer.begin(head, PlanItems::of(plan));
    EXPECT_EQ(fileText(watch.path), expected);
    EXPECT_GE(watch.writes, 2) << "written a piece at a time";
    ASSERT_FALSE(watch.synced.empty());
    EXPECT_EQ(watch.synced.back(), expected) << "durable before any item is touched";

    // Gathered facts: a write only with a sync (one a second at most), none per fact.
    const int writesBefore = watch.writes;
    const std::size_t syncsBefore = watch.synced.size();
    for (std::size_t i = 0; i < 2000; ++i) {
        const std::string line = i % 10 == 0 ? std::string(skipLine()) : entryLine(removedEntry(plan[i].path));
        writer.append(line, LineTiming::gathered);
        expected += line;
    }
    EXPECT_LE(static_cast<std::size_t>(watch.writes - writesBefore), watch.synced.size() - syncsBefore);

    // A durable fact: on disk, after every fact gathered before it, when append returns.
    const std::string held = heldAsideLine(HeldAsideItem{.id = "operation-trash",
                                                         .originalPath = plan[2000].path,
                                                         .heldAsidePath = "/home/a/.files.x",
                                                         .device = 2049,
                                                         .inode = 3000,
                                                         .type = "file"});
    writer.append(held, LineTiming::durable);
    expected += held;
    EXPECT_EQ(watch.synced.back(), expected);

    // A written fact is in the file at once, synced or not.
    writer.append(skipLine(), LineTiming::written);
    expected += skipLine();
    EXPECT_EQ(fileText(watch.path), expected);

    writer.append(skipLine(), LineTiming::gathered);
    expected += skipLine();
    writer.flush();
    EXPECT_EQ(watch.synced.back(), expected);
    writer.remove();
    EXPECT_FALSE(std::ifstream(watch.path).good());
}

// A run that ends by an error leaves the facts it gathered written, as settling reads them.
TEST(RecordWriter, FactsStillGatheredAreWrittenWhenTheWriterGoes) {
    test::TempTree tree;
    const UniqueFd folder(::open(tree.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const platform::FileOperationSeams seams;
    const std::vector<RecordedPlanItem> plan = {
        RecordedPlanItem{.id = "operation-trash", .path = "/t/files/a", .device = 1, .inode = 2}};
    std::string expected = encodeHead("cleanup-g", RecordHead{}, plan);
    {
        RecordWriter writer(folder.get(), tree.root(), "cleanup-g", seams);
        writer.begin(RecordHead{}, PlanItems::of(plan));
        const std::string line = entryLine(removedEntry("/t/files/a"));
        writer.append(line, LineTiming::gathered);
        expected += line;
    }
    EXPECT_EQ(fileText(tree.root() + "/cleanup-g.record"), expected);
}

} // namespace
} // namespace quorvane
