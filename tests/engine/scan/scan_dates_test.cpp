#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/stat.h>

#include "engine/scan/native_file_scanner.h"
#include "engine/store/scan_snapshot_store.h"
#include "engine/support/cancellation.h"
#include "engine/vocabulary/scan_identity.h"
#include "support/scan_fixture.h"
#include "support/temp_tree.h"
#include "support/tmpfs_mount.h"

using namespace quorvane;

namespace {

constexpr double kFirstWritable = -62135596800; // 0001-01-01T00:00:00Z
constexpr double kLastWritable = 253402300799;  // 9999-12-31T23:59:59Z

// Sets the modification time to whole seconds, past what a double-based helper could say exactly.
void setModifiedSeconds(const std::string& path, std::int64_t seconds) {
    struct timespec times[2]{};
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(seconds);
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0)
        << path << ": " << std::strerror(errno);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    ASSERT_EQ(st.st_mtim.tv_sec, seconds) << "the file system did not keep the time of " << path;
}

std::map<std::string, const ScanNode*> nodesByPathHint(const ScanSnapshot& snapshot) {
    std::map<std::string, const ScanNode*> out;
    for (const ScanNode& node : snapshot.nodes) {
        out[node.pathHint] = &node;
    }
    return out;
}

} // namespace

// Files and folders dated far outside the years 0001–9999 (a tmpfs keeps such times) still give a
// scan that the history stores: their nodes carry the nearest date it can write.
TEST(ScanDates, DatesOutsideTheWritableYearsAreClampedInTheStoredScan) {
    if (!test::TmpfsMount::canMount()) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    test::TempTree tree;
    const std::string root = tree.mkdir("mounted");
    // A tmpfs keeps 64-bit file times, which most disk file systems cut down.
    const test::TmpfsMount mount(root, "size=16m,mode=0755");

    tree.write("mounted/future.txt", "from far ahead");
    tree.write("mounted/ordinary.txt", "today");
    tree.write("mounted/past/old.txt", "from long ago");
    // An identical pair, so the duplicate and folder-tree analyses meet the dates too.
    const std::string big = test::patternedContents('d', 70000);
    tree.write("mounted/twins/one/data.bin", big);
    tree.write("mounted/twins/two/data.bin", big);

    const std::string future = root + "/future.txt";
    const std::string past = root + "/past";
    setModifiedSeconds(future, 300000000000);
    setModifiedSeconds(root + "/ordinary.txt", 1700000000);
    setModifiedSeconds(past + "/old.txt", -300000000000);
    setModifiedSeconds(past, -300000000000);
    for (const char* twin : {"/twins/one/data.bin", "/twins/two/data.bin", "/twins/one", "/twins/two", "/twins"}) {
        setModifiedSeconds(root + twin, 300000000000);
    }

    NativeScanOptions values = test::scanOptions();
    values.contentHashCachePath = tree.path("history/content-hashes.sqlite");
    NativeScanCancellation token;
    const ScanSnapshot scanned = NativeFileScanner::scan(root, values, token);

    ScanSnapshotStore store(tree.path("history/scan-index.sqlite"));
    ASSERT_NO_THROW(store.save(scanned));
    const auto back = store.snapshot(scanned.scanID);
    ASSERT_TRUE(back);
    const auto nodes = nodesByPathHint(*back);

    const struct {
        std::string path;
        double modifiedAt;
    } expected[] = {
        {future, kLastWritable},
        {root + "/ordinary.txt", 1700000000},
        {past, kFirstWritable},
        {past + "/old.txt", kFirstWritable},
        {root + "/twins", kLastWritable},
        {root + "/twins/one/data.bin", kLastWritable},
        {root + "/twins/two/data.bin", kLastWritable},
    };
    for (const auto& e : expected) {
        const auto it = nodes.find(NativeFileScanner::pathHint(e.path));
        ASSERT_NE(it, nodes.end()) << e.path;
        ASSERT_TRUE(it->second->modifiedAt) << e.path;
        EXPECT_EQ(it->second->modifiedAt->secondsSince1970, e.modifiedAt) << e.path;
    }
    // The analyses still ran on these files.
    const ScanNode* twin = nodes.at(NativeFileScanner::pathHint(root + "/twins/one/data.bin"));
    EXPECT_TRUE(twin->duplicate);
}
