/*
 * Checks that atomicWriteFile either replaces a file's whole content or leaves the old file
 * untouched. The tests work in temporary folders and look at content, mode and the names present
 * afterwards, the last of which reveals leftover temporary files. Trouble is injected through a
 * substitute write function that still passes accepted bytes to the real system call, so
 * continuation and cleanup act on real files.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engine/platform/atomic_write.h"
#include "engine/support/platform_error.h"
#include "support/file_checks.h"
#include "support/temp_tree.h"

using namespace quorvane;

using quorvane::test::contentsOf;
using quorvane::test::modeOf;
using quorvane::test::namesIn;

namespace {

// A write that takes at most `chunk` bytes per call, is interrupted before every accepted call and
// runs out of space at the `failAt`-th accepted call (0: never).
platform::FileOperationSeams troubledWrites(std::size_t chunk, int failAt, int& calls) {
    platform::FileOperationSeams seams;
    // The interrupted flag lives in the closure, while calls belongs to the test, which must keep
    // it alive as long as the seams are used.
    seams.write = [chunk, failAt, &calls, interrupted = false](int fd, const void* data,
                                                               std::size_t size) mutable -> ssize_t {
        // The flag flips on entry, so the first, third and fifth calls fail with EINTR and the
        // ones between go on. Interrupted calls are not counted.
        interrupted = !interrupted;
        if (interrupted) {
            errno = EINTR;
            return -1;
        }
        // Counting comes before comparing, so the failing call is included and a failAt of 0 can
        // never match.
        if (++calls == failAt) {
            errno = ENOSPC;
            return -1;
        }
        return ::write(fd, data, std::min(size, chunk));
    };
    return seams;
}

} // namespace

TEST(AtomicWriteFile, CreatesAndReplacesWithPrivateMode) {
    for (const bool durable : {false, true}) {
        SCOPED_TRACE(durable ? "durable" : "not durable");
        test::TempTree tree;
        platform::atomicWriteFile(tree.root(), "new.json", "first", durable);
        EXPECT_EQ(contentsOf(tree.path("new.json")), "first");
        EXPECT_EQ(modeOf(tree.path("new.json")), 0600u);

        tree.write("old.json", "old content that is longer");
        tree.chmod("old.json", 0644);
        // The explicit length keeps the embedded null: 3 + 1 + 5 = 9 bytes. Built from the literal
        // alone, the string would end at "new".
        platform::atomicWriteFile(tree.root(), "old.json", std::string("new\0bytes", 9), durable);
        EXPECT_EQ(contentsOf(tree.path("old.json")), std::string("new\0bytes", 9));
        EXPECT_EQ(modeOf(tree.path("old.json")), 0600u);

        platform::atomicWriteFile(tree.root(), "old.json", "", durable);
        EXPECT_EQ(contentsOf(tree.path("old.json")), "");
        EXPECT_EQ(namesIn(tree.root()).size(), 2u) << "no temporary file stays behind";
    }
}

TEST(AtomicWriteFile, ShortAndInterruptedWritesAreContinued) {
    test::TempTree tree;
    int calls = 0;
    const std::string bytes(1000, 'b');
    platform::atomicWriteFile(tree.root(), "file", bytes, true, troubledWrites(7, 0, calls));
    EXPECT_EQ(contentsOf(tree.path("file")), bytes);
    // That is 142 full writes of 7 bytes, 994 in all, and a last one of 6.
    EXPECT_EQ(calls, 143); // ceil(1000 / 7)
}

TEST(AtomicWriteFile, FullDiskKeepsTheOldContentAndNoTemporaryFile) {
    // Failing at 1 stops before any byte lands; failing at 3 stops after 4 + 4 = 8 of the 11
    // bytes.
    for (const int failAt : {1, 3}) {
        SCOPED_TRACE(failAt);
        test::TempTree tree;
        tree.write("journal.json", "old");
        int calls = 0;
        try {
            platform::atomicWriteFile(tree.root(), "journal.json", "new content", false,
                                      troubledWrites(4, failAt, calls));
            ADD_FAILURE() << "the write should fail";
        } catch (const PlatformError& error) {
            EXPECT_EQ(error.errorNumber(), ENOSPC);
            // Searching backwards from position 0 can match only at the start, making this a
            // prefix test. The message must name the final path.
            EXPECT_EQ(std::string(error.what()).rfind("write '" + tree.path("journal.json") + "': ", 0), 0u);
        }
        EXPECT_EQ(calls, failAt);
        EXPECT_EQ(contentsOf(tree.path("journal.json")), "old");
        EXPECT_EQ(namesIn(tree.root()), std::vector<std::string>{"journal.json"});
    }
}

TEST(AtomicWriteFile, MissingFolderFails) {
    test::TempTree tree;
    try {
        platform::atomicWriteFile(tree.path("missing"), "file", "x", true);
        ADD_FAILURE() << "the write should fail";
    } catch (const PlatformError& error) {
        EXPECT_EQ(error.errorNumber(), ENOENT);
    }
}
