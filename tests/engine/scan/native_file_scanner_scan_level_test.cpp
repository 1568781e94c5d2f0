#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/scan/duplicate_actions.h"
#include "engine/scan/native_file_scanner.h"
#include "engine/support/cancellation.h"
#include "engine/vocabulary/native_scan_error.h"
#include "support/scan_fixture.h"
#include "support/temp_tree.h"
#include "support/tmpfs_mount.h"
#include "support/unprivileged_child.h"

using namespace quorvane;
using namespace std::chrono_literals;

// Whole scans against what only a real system shows: permissions, a second file system inside the
// tree, a volume's own capacity, and a pause that has to hold threads the caller never sees.

namespace {

// The application's options with the values a test varies.
NativeScanOptions scanLevelOptions(std::int64_t minimumExactDuplicateFileSize = 65536,
                                   DuplicateVerificationDepth depth = DuplicateVerificationDepth::exact) {
    NativeScanOptions o = test::scanOptions();
    o.minimumExactDuplicateFileSize = minimumExactDuplicateFileSize;
    o.duplicateVerification = depth;
    return o;
}

std::string scanLevelContents(char seed, std::size_t size) { return test::patternedContents(seed, size); }

// `size` bytes that differ from those of every other index.
std::string numberedContents(int index, std::size_t size) {
    std::string s = "content #" + std::to_string(index) + " ";
    s.resize(size, static_cast<char>('a' + index % 26));
    return s;
}

std::int64_t allocatedBytesOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return static_cast<std::int64_t>(st.st_blocks) * 512;
}

const KPIValue* kpi(const ScanSnapshot& snapshot, std::string_view id) {
    const auto it =
        std::find_if(snapshot.kpis.begin(), snapshot.kpis.end(), [id](const KPIValue& k) { return k.id == id; });
    return it == snapshot.kpis.end() ? nullptr : &*it;
}

const ScanNode* scanLevelNode(const ScanSnapshot& snapshot, std::string_view name) {
    const auto it = std::find_if(snapshot.nodes.begin(), snapshot.nodes.end(),
                                 [name](const ScanNode& n) { return n.name == name; });
    return it == snapshot.nodes.end() ? nullptr : &*it;
}

const ScanNode* nodeWithID(const ScanSnapshot& snapshot, std::string_view id) {
    const auto it =
        std::find_if(snapshot.nodes.begin(), snapshot.nodes.end(), [id](const ScanNode& n) { return n.id == id; });
    return it == snapshot.nodes.end() ? nullptr : &*it;
}

} // namespace

// ----- Folders the scanning user may not list -----

TEST(NativeFileScannerScanLevel, UnlistableSubfolderIsCountedAndLowersCoverage) {
    test::TempTree tree;
    tree.write("open/a.txt", scanLevelContents('a', 3000));
    tree.write("b.txt", scanLevelContents('b', 100));
    tree.write("closed/secret.txt", scanLevelContents('s', 5000));
    tree.chmod("closed", 0);
    // mkdtemp made the root 0700; the unprivileged child has to get in.
    tree.chmod("", 0755);
    const std::int64_t readableAllocated =
        allocatedBytesOf(tree.path("open/a.txt")) + allocatedBytesOf(tree.path("b.txt"));

    for (const std::size_t prefetchWorkers : {std::size_t{0}, std::size_t{4}}) {
        SCOPED_TRACE("read-ahead workers " + std::to_string(prefetchWorkers));
        test::runAsUnprivilegedUser([&] {
            ASSERT_EQ(::access(tree.root().c_str(), R_OK | X_OK), 0)
                << "uid 65534 cannot reach " << tree.root() << ": TMPDIR must be world-traversable";
            ASSERT_NE(::access(tree.path("closed").c_str(), R_OK), 0) << "the folder is readable: nothing to test";
            NativeScanCancellation token;
            const ScanSnapshot snapshot =
                NativeFileScanner::scan(tree.root(), scanLevelOptions(), token, {}, {}, prefetchWorkers);

            // "closed" itself is seen from its readable parent: a folder like any other, only empty.
            EXPECT_EQ(snapshot.totalFolderCount, 2);
            EXPECT_EQ(snapshot.totalFileCount, 2);
            EXPECT_EQ(snapshot.scannedAllocatedBytes, readableAllocated);
            const ScanNode* closed = scanLevelNode(snapshot, "closed");
            ASSERT_NE(closed, nullptr);
            EXPECT_EQ(closed->kind, NodeKind::directory);
            EXPECT_EQ(closed->fileCount, 0);
            EXPECT_EQ(closed->sizes.allocatedBytes, 0);
            EXPECT_EQ(scanLevelNode(snapshot, "secret.txt"), nullptr);

            // Four items accepted, one folder that could not be listed.
            const KPIValue* coverage = kpi(snapshot, "coverage");
            ASSERT_NE(coverage, nullptr);
            EXPECT_LT(coverage->value, 100.0);
            EXPECT_DOUBLE_EQ(coverage->value, 80.0);
            EXPECT_EQ(coverage->deltaLabel, "1 Element übersprungen");
        });
    }
}

// ----- Other file systems below the root -----

TEST(NativeFileScannerScanLevel, MountedFileSystemBelowTheRootCountsOnlyWhenCrossingMounts) {
    if (!test::TmpfsMount::canMount()) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    test::TempTree tree;
    tree.write("a/x.txt", scanLevelContents('x', 3000));
    tree.write("b.txt", scanLevelContents('b', 100));
    NativeScanCancellation token;
    // The same tree without the mount point at all.
    const ScanSnapshot without = NativeFileScanner::scan(tree.root(), scanLevelOptions(), token);
    ASSERT_EQ(without.totalFolderCount, 1);
    ASSERT_EQ(without.totalFileCount, 2);

    test::TmpfsMount mount(tree.mkdir("mnt"), "size=8m");
    tree.write("mnt/inner/y.txt", scanLevelContents('y', 5000));
    const std::int64_t mountedAllocated = allocatedBytesOf(tree.path("mnt/inner/y.txt"));
    ASSERT_GT(mountedAllocated, 0);

    struct Case {
        bool crossMounts;
        std::size_t prefetchWorkers;
    };
    for (const Case c : {Case{false, 0}, Case{false, 4}, Case{true, 0}, Case{true, 4}}) {
        SCOPED_TRACE("crossMounts " + std::to_string(c.crossMounts) + ", read-ahead workers " +
                     std::to_string(c.prefetchWorkers));
        NativeScanOptions v = test::scanOptions();
        v.crossMounts = c.crossMounts;
        const ScanSnapshot snapshot = NativeFileScanner::scan(tree.root(), v, token, {}, {}, c.prefetchWorkers);
        if (c.crossMounts) {
            EXPECT_EQ(snapshot.totalFolderCount, *without.totalFolderCount + 2); // mnt, mnt/inner
            EXPECT_EQ(snapshot.totalFileCount, without.totalFileCount + 1);
            EXPECT_EQ(snapshot.scannedAllocatedBytes, without.scannedAllocatedBytes + mountedAllocated);
            const ScanNode* mnt = scanLevelNode(snapshot, "mnt");
            ASSERT_NE(mnt, nullptr);
            EXPECT_EQ(mnt->sizes.allocatedBytes, mountedAllocated);
            EXPECT_NE(scanLevelNode(snapshot, "y.txt"), nullptr);
        } else {
            EXPECT_EQ(snapshot.totalFolderCount, without.totalFolderCount);
            EXPECT_EQ(snapshot.totalFileCount, without.totalFileCount);
            EXPECT_EQ(snapshot.scannedAllocatedBytes, without.scannedAllocatedBytes);
            // Named as another file system, without size, and nothing of it walked.
            const ScanNode* mnt = scanLevelNode(snapshot, "mnt");
            ASSERT_NE(mnt, nullptr);
            EXPECT_TRUE(mnt->otherFileSystem);
            EXPECT_EQ(mnt->sizes.allocatedBytes, 0);
            EXPECT_EQ(scanLevelNode(snapshot, "inner"), nullptr);
            EXPECT_EQ(scanLevelNode(snapshot, "y.txt"), nullptr);
            // Left out, so the coverage does not claim the whole tree.
            const KPIValue* coverage = kpi(snapshot, "coverage");
            ASSERT_NE(coverage, nullptr);
            EXPECT_LT(coverage->value, 100.0);
            EXPECT_EQ(coverage->deltaLabel, "1 Element übersprungen");
        }
    }
}

// ----- A volume's capacity and free space -----

// Only the first duplicate groups become actions, and the scan lets the others go before its
// snapshot is made: the key figures still count every group and every copy's space.
TEST(NativeFileScannerScanLevel, KeyFiguresCountTheGroupsBeyondThoseThatBecomeActions) {
    test::TempTree tree;
    tree.mkdir("d");
    constexpr int kGroups = 450;
    std::int64_t redundant = 0; // keeping the larger copy of each pair
    for (int g = 0; g < kGroups; ++g) {
        const std::string contents = numberedContents(g, 100 + static_cast<std::size_t>(g));
        const std::string a = "d/a-" + std::to_string(g);
        const std::string b = "d/b-" + std::to_string(g);
        tree.write(a, contents);
        tree.write(b, contents);
        redundant += std::min(allocatedBytesOf(tree.path(a)), allocatedBytesOf(tree.path(b)));
    }
    NativeScanCancellation token;
    const ScanSnapshot snapshot = NativeFileScanner::scan(tree.root(), scanLevelOptions(1), token);

    const KPIValue* groups = kpi(snapshot, "exact-groups");
    ASSERT_NE(groups, nullptr);
    EXPECT_EQ(groups->value, kGroups);
    const KPIValue* ratio = kpi(snapshot, "duplicate-ratio");
    ASSERT_NE(ratio, nullptr);
    ASSERT_GT(redundant, 0);
    EXPECT_DOUBLE_EQ(ratio->value, std::min(100.0, static_cast<double>(redundant) /
                                                       static_cast<double>(snapshot.scannedAllocatedBytes) * 100.0));
    const auto reviews = std::count_if(snapshot.actions.begin(), snapshot.actions.end(),
                                       [](const NextBestAction& a) { return a.id.starts_with("review-duplicate-"); });
    EXPECT_EQ(reviews, static_cast<std::ptrdiff_t>(NativeFileScanner::maximumFileGroupActions));
}

TEST(NativeFileScannerScanLevel, VolumeRootGetsCapacityAndFreeSpaceNodeButItsSubfolderDoesNot) {
    if (!test::TmpfsMount::canMount()) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    test::TempTree tree;
    test::TmpfsMount mount(tree.mkdir("vol"), "size=64m");
    tree.write("vol/top.txt", scanLevelContents('t', 20000));
    tree.write("vol/sub/data.bin", scanLevelContents('d', 100000));
    NativeScanCancellation token;

    const ScanSnapshot volume = NativeFileScanner::scan(mount.path(), scanLevelOptions(), token);
    struct statvfs vfs {};
    ASSERT_EQ(::statvfs(mount.path().c_str(), &vfs), 0);
    const auto total = static_cast<std::int64_t>(vfs.f_blocks * vfs.f_frsize);
    const auto available = static_cast<std::int64_t>(vfs.f_bavail * vfs.f_frsize);
    ASSERT_EQ(total, 64 * 1024 * 1024);
    ASSERT_GT(available, 0);

    EXPECT_EQ(volume.freeImmediateBytes, available);
    EXPECT_EQ(volume.totalCapacityBytes, std::max(total, volume.scannedAllocatedBytes + available));
    EXPECT_EQ(volume.totalCapacityBytes, total);
    EXPECT_EQ(volume.scannedAllocatedBytes,
              allocatedBytesOf(tree.path("vol/top.txt")) + allocatedBytesOf(tree.path("vol/sub/data.bin")));
    // A tmpfs has no label: the volume is named after its mount point.
    EXPECT_EQ(volume.volumeName, "vol");

    ASSERT_FALSE(volume.nodes.empty());
    const ScanNode& free = volume.nodes.back();
    EXPECT_EQ(free.id, "capacity-free");
    EXPECT_EQ(free.kind, NodeKind::capacityFree);
    EXPECT_EQ(free.category, FileCategory::freeSpace);
    EXPECT_EQ(free.parentID, "root");
    EXPECT_EQ(free.name, "Freier Speicher");
    EXPECT_EQ(free.pathHint, "Verfügbarer Speicher auf vol");
    EXPECT_EQ(free.sizes.logicalBytes, available);
    EXPECT_EQ(free.sizes.allocatedBytes, available);
    EXPECT_EQ(free.risk, CleanupRisk::protected_);
    EXPECT_EQ(free.fileCount, 0);
    for (const ScanNode& node : volume.nodes) {
        EXPECT_EQ(node.volumeID, free.volumeID) << node.id;
    }
    EXPECT_EQ(std::count_if(volume.nodes.begin(), volume.nodes.end(),
                            [](const ScanNode& n) { return n.kind == NodeKind::capacityFree; }),
              1);

    const ScanSnapshot folder = NativeFileScanner::scan(tree.path("vol/sub"), scanLevelOptions(), token);
    EXPECT_EQ(nodeWithID(folder, "capacity-free"), nullptr);
    EXPECT_EQ(folder.freeImmediateBytes, 0);
    EXPECT_EQ(folder.totalCapacityBytes, folder.scannedAllocatedBytes);
    EXPECT_EQ(folder.scannedAllocatedBytes, allocatedBytesOf(tree.path("vol/sub/data.bin")));
    EXPECT_EQ(folder.volumeName, "vol");
}

// ----- Pausing the analyses -----

namespace {

// Pauses the token from inside the progress callback on the first report of one stage, then
// records what arrives while the pause lasts and after it ends. The callback may run on hashing
// threads.
class PauseProbe {
public:
    PauseProbe(NativeScanStage stage, NativeScanCancellation& token) : m_stage(stage), m_token(token) {}

    NativeScanProgressHandler handler() {
        return [this](const NativeScanProgress& p) {
            std::lock_guard lock(m_mutex);
            if (!m_paused) {
                if (p.stage == m_stage) {
                    m_token.pause();
                    m_paused = true;
                    m_pausedAtFiles = p.discoveredFiles;
                    m_changed.notify_all();
                }
                return;
            }
            if (!m_resumed) {
                m_whilePaused.push_back(p);
            } else if (p.stage == m_stage) {
                m_highestFilesAfterResume = std::max(m_highestFilesAfterResume, p.discoveredFiles);
            }
        };
    }

    bool waitForPause(std::chrono::seconds limit) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [this] { return m_paused; });
    }

    // Reports count as "while paused" until this call; the token is resumed after it.
    void resume() {
        {
            std::lock_guard lock(m_mutex);
            m_resumed = true;
        }
        m_token.resume();
    }

    std::vector<NativeScanProgress> whilePaused() {
        std::lock_guard lock(m_mutex);
        return m_whilePaused;
    }
    std::int64_t pausedAtFiles() {
        std::lock_guard lock(m_mutex);
        return m_pausedAtFiles;
    }
    std::int64_t highestFilesAfterResume() {
        std::lock_guard lock(m_mutex);
        return m_highestFilesAfterResume;
    }

private:
    const NativeScanStage m_stage;
    NativeScanCancellation& m_token;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_paused = false;
    bool m_resumed = false;
    std::int64_t m_pausedAtFiles = -1;
    std::int64_t m_highestFilesAfterResume = -1;
    std::vector<NativeScanProgress> m_whilePaused;
};

// One scan on its own thread. Leaving the scope unpauses and cancels a scan that is still running,
// so a failing test never hangs on the join.
class BackgroundScan {
public:
    BackgroundScan(std::string root, NativeScanOptions scanOptions, NativeScanCancellation& token,
                   NativeScanProgressHandler progress)
        : m_token(token) {
        m_thread = std::thread(
            [this, root = std::move(root), scanOptions = std::move(scanOptions), progress = std::move(progress)] {
                std::optional<ScanSnapshot> result;
                std::exception_ptr error;
                try {
                    result = NativeFileScanner::scan(root, scanOptions, m_token, progress);
                } catch (...) {
                    error = std::current_exception();
                }
                std::lock_guard lock(m_mutex);
                m_result = std::move(result);
                m_error = error;
                m_done = true;
                m_finished.notify_all();
            });
    }
    ~BackgroundScan() {
        if (!done()) {
            m_token.cancel();
            m_token.resume();
        }
        m_thread.join();
    }
    BackgroundScan(const BackgroundScan&) = delete;
    BackgroundScan& operator=(const BackgroundScan&) = delete;

    bool done() {
        std::lock_guard lock(m_mutex);
        return m_done;
    }
    bool waitUntilDone(std::chrono::seconds limit) {
        std::unique_lock lock(m_mutex);
        return m_finished.wait_for(lock, limit, [this] { return m_done; });
    }
    // After waitUntilDone: the snapshot, or the scan's error rethrown.
    ScanSnapshot result() {
        std::lock_guard lock(m_mutex);
        if (m_error) {
            std::rethrow_exception(m_error);
        }
        return *m_result;
    }

private:
    NativeScanCancellation& m_token;
    std::mutex m_mutex;
    std::condition_variable m_finished;
    bool m_done = false;
    std::optional<ScanSnapshot> m_result;
    std::exception_ptr m_error;
    std::thread m_thread;
};

// Full-content verification: 200 distinct files of one size plus four smaller pairs. The larger
// files are hashed first, so the first report is the 32nd file and no new group is found in the
// files still in flight when the pause starts.
void buildVerifyingTree(test::TempTree& tree) {
    for (int i = 0; i < 200; ++i) {
        tree.write("files/distinct-" + std::to_string(i), numberedContents(i, 8192));
    }
    for (int pair = 0; pair < 4; ++pair) {
        const std::string body = numberedContents(1000 + pair, static_cast<std::size_t>(2048 + pair));
        tree.write("files/pair-" + std::to_string(pair) + "-a", body);
        tree.write("files/pair-" + std::to_string(pair) + "-b", body);
    }
}

// Sampled screening of files above 512 KiB: 48 pairs of sparse files, one size per pair.
void buildScreeningTree(test::TempTree& tree) {
    for (int pair = 0; pair < 48; ++pair) {
        const std::int64_t size = 600 * 1024 + pair * 4096;
        tree.sparse("files/big-" + std::to_string(pair) + "-a", size);
        tree.sparse("files/big-" + std::to_string(pair) + "-b", size);
    }
}

// Two identical folders of 100 small files each, below the duplicate-candidate size, so the
// folder-tree analysis hashes all 200 itself.
void buildIdenticalFoldersTree(test::TempTree& tree) {
    for (int i = 0; i < 100; ++i) {
        const std::string body = numberedContents(i, static_cast<std::size_t>(500 + i));
        tree.write("left/f" + std::to_string(i), body);
        tree.write("right/f" + std::to_string(i), body);
    }
}

} // namespace

TEST(NativeFileScannerScanLevel, PauseHoldsHashingUntilResumed) {
    struct Case {
        const char* name;
        NativeScanStage stage;
        void (*build)(test::TempTree&);
        NativeScanOptions options;
        double expectedGroups; // duplicate groups plus maximal identical-folder groups
    };
    const Case cases[] = {
        {"verifying duplicates", NativeScanStage::verifyingDuplicates, buildVerifyingTree,
         scanLevelOptions(1, DuplicateVerificationDepth::exact), 4},
        {"screening duplicates", NativeScanStage::screeningDuplicates, buildScreeningTree,
         scanLevelOptions(65536, DuplicateVerificationDepth::quick), 48},
        {"fingerprinting folders", NativeScanStage::fingerprintingDirectories, buildIdenticalFoldersTree,
         scanLevelOptions(65536, DuplicateVerificationDepth::exact), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempTree tree;
        c.build(tree);
        NativeScanCancellation token;
        PauseProbe probe(c.stage, token);
        BackgroundScan scan(tree.root(), c.options, token, probe.handler());

        ASSERT_TRUE(probe.waitForPause(120s)) << "the stage never reported";
        // The pause must hold: no report of this stage or a later one, and no result.
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(token.isPaused());
        EXPECT_FALSE(scan.done()) << "the scan ran on while paused";
        const std::vector<NativeScanProgress> whilePaused = probe.whilePaused();
        EXPECT_TRUE(whilePaused.empty()) << whilePaused.size() << " reports while paused, the first in stage "
                                         << toWire(whilePaused.empty() ? c.stage : whilePaused.front().stage) << " at "
                                         << (whilePaused.empty() ? 0 : whilePaused.front().discoveredFiles)
                                         << " files (paused at " << probe.pausedAtFiles() << ")";

        probe.resume();
        ASSERT_TRUE(scan.waitUntilDone(120s)) << "the scan did not finish after resuming";
        const ScanSnapshot snapshot = scan.result();
        EXPECT_GT(probe.highestFilesAfterResume(), probe.pausedAtFiles()) << "the stage did not go on";
        const KPIValue* groups = kpi(snapshot, "exact-groups");
        ASSERT_NE(groups, nullptr);
        // Groups the quick depth only sampled are counted on a tile of their own.
        const KPIValue* sampled = kpi(snapshot, "probable-groups");
        EXPECT_EQ(groups->value + (sampled ? sampled->value : 0), c.expectedGroups);
        if (c.stage == NativeScanStage::fingerprintingDirectories) {
            const ScanNode* left = scanLevelNode(snapshot, "left");
            ASSERT_NE(left, nullptr);
            ASSERT_TRUE(left->folderMatch);
            EXPECT_TRUE(left->folderMatch->isMaximalRoot);
        }
    }
}
