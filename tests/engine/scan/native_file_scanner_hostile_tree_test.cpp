// Whole scans of trees an unlucky or hostile user can make in seconds: folder chains thousands of
// levels deep (paths far beyond PATH_MAX) and sparse files whose sizes add past 2^63.

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <malloc.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "engine/scan/native_file_scanner.h"
#include "engine/support/cancellation.h"
#include "engine/vocabulary/native_scan_error.h"
#include "support/scan_fixture.h"
#include "support/temp_tree.h"
#include "support/tmpfs_mount.h"

using namespace quorvane;

namespace {

NativeScanOptions hostileOptions() { return test::scanOptions(); }

// A place for a generated tree: a tmpfs of its own when the test may mount one (fast, and it
// allows sparse files of any size), else a plain temporary folder.
class Scratch {
public:
    Scratch() {
        if (test::TmpfsMount::canMount()) {
            m_mount = std::make_unique<test::TmpfsMount>(m_tree.mkdir("fs"), "size=512m,nr_inodes=400k");
            m_root = m_mount->path();
        } else {
            m_root = m_tree.mkdir("fs");
        }
    }
    const std::string& root() const { return m_root; }
    bool onTmpfs() const { return m_mount != nullptr; }

private:
    test::TempTree m_tree;
    std::unique_ptr<test::TmpfsMount> m_mount;
    std::string m_root;
};

int openFolder(int at, const char* name) { return ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }

void writeAt(int folder, const char* name, const std::string& contents) {
    const int fd = ::openat(folder, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(::write(fd, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
    ::close(fd);
}

// A chain of `levels` folders named "dir" below `root`, built step by step through descriptors (a
// path beyond PATH_MAX cannot be made in one call). `atLevel` is called with the folder at each
// level (1 = the first "dir") to put files in it.
template <class AtLevel>
void buildChain(const std::string& root, int levels, AtLevel atLevel) {
    int fd = openFolder(AT_FDCWD, root.c_str());
    ASSERT_GE(fd, 0);
    for (int level = 1; level <= levels; ++level) {
        ASSERT_EQ(::mkdirat(fd, "dir", 0755), 0) << level;
        const int next = openFolder(fd, "dir");
        ::close(fd);
        ASSERT_GE(next, 0) << level;
        fd = next;
        atLevel(fd, level);
    }
    ::close(fd);
}

const ScanNode* nodeNamed(const ScanSnapshot& snapshot, const std::string& name) {
    for (const ScanNode& node : snapshot.nodes) {
        if (node.name == name) {
            return &node;
        }
    }
    return nullptr;
}

} // namespace

TEST(NativeFileScannerHostileTree, SparseSizesPastTwoToTheSixtyThirdSaturate) {
    Scratch scratch;
    if (!scratch.onTmpfs()) {
        GTEST_SKIP() << "needs a tmpfs (root) for files of 2^62 bytes";
    }
    const std::string folder = scratch.root() + "/big";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    constexpr off_t kSize = (off_t{1} << 62) + 1;
    for (const char* name : {"/one.img", "/two.img"}) {
        const int fd = ::open((folder + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, kSize), 0) << errno;
        ::close(fd);
    }
    NativeScanCancellation token;
    NativeScanOptions v = test::scanOptions();
    v.duplicateVerification = DuplicateVerificationDepth::none;
    const ScanSnapshot snapshot = NativeFileScanner::scan(scratch.root(), v, token);
    const ScanNode* big = nodeNamed(snapshot, "big");
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->sizes.logicalBytes, std::numeric_limits<std::int64_t>::max());
    EXPECT_GE(snapshot.scannedAllocatedBytes, 0);
    EXPECT_EQ(snapshot.totalFileCount, 2);
}

TEST(NativeFileScannerHostileTree, CancelInADeepChainWhileReadingAhead) {
    Scratch scratch;
    buildChain(scratch.root(), 20000, [](int, int) {});
    for (const std::size_t readAhead : {std::size_t{0}, std::size_t{4}}) {
        // Cancelled at the first report, while the readers are far down the chain.
        NativeScanCancellation token;
        const auto cancel = [&token](const NativeScanProgress&) { token.cancel(); };
        try {
            NativeFileScanner::scan(scratch.root(), hostileOptions(), token, cancel, {}, readAhead);
            ADD_FAILURE() << "not cancelled with read-ahead " << readAhead;
        } catch (const NativeScanError& error) {
            EXPECT_EQ(error.kind(), NativeScanError::Kind::cancelled);
        }
    }
}

TEST(NativeFileScannerHostileTree, DeepChainBeyondPathMaxIsTheSameAtEveryThreadCount) {
    // 2,000 levels: paths of up to 8,000 bytes, twice PATH_MAX. Files and links at every 250th level and at the
    // bottom; a duplicate pair at the bottom and in the middle.
    Scratch scratch;
    const std::string big = test::patternedContents('q', 70000);
    buildChain(scratch.root(), 2000, [&](int fd, int level) {
        if (level % 250 == 0 || level == 2000) {
            writeAt(fd, "f.txt", "level " + std::to_string(level));
            ASSERT_EQ(::symlinkat(("target-" + std::to_string(level)).c_str(), fd, "link"), 0);
        }
        if (level == 1000 || level == 2000) {
            writeAt(fd, "copy.bin", big);
        }
    });
    std::optional<ScanSnapshot> first;
    for (const std::size_t readAhead : {std::size_t{0}, std::size_t{1}, std::size_t{4}}) {
        NativeScanCancellation token;
        ScanSnapshot snapshot = NativeFileScanner::scan(scratch.root(), hostileOptions(), token, {}, {}, readAhead);
        EXPECT_EQ(snapshot.totalFileCount, 8 + 2) << readAhead;
        EXPECT_EQ(snapshot.totalFolderCount, 2000) << readAhead;
        // The pair far below PATH_MAX's reach was read and found.
        int reviews = 0;
        for (const NextBestAction& action : snapshot.actions) {
            reviews += action.id.rfind("review-", 0) == 0 ? 1 : 0;
        }
        EXPECT_EQ(reviews, 1) << readAhead;
        EXPECT_FALSE(snapshot.kpis.empty());
        if (first) {
            // Only the scan's own identifier and time may differ.
            snapshot.scanID = first->scanID;
            snapshot.scannedAt = first->scannedAt;
            EXPECT_TRUE(snapshot.nodes == first->nodes) << readAhead;
            EXPECT_TRUE(snapshot.kpis == first->kpis) << readAhead;
            EXPECT_TRUE(snapshot.actions == first->actions) << readAhead;
        } else {
            first = std::move(snapshot);
        }
    }
}

TEST(NativeFileScannerHostileTree, ChainTooDeepForTheFolderAnalysisEndsItWithTheNote) {
    // 12,000 levels: the entries' full paths would take about 290 MB, past what the folder-tree
    // analysis may hold. The scan still completes with every folder counted.
    Scratch scratch;
    buildChain(scratch.root(), 12000, [](int, int) {});
    NativeScanCancellation token;
    const ScanSnapshot snapshot = NativeFileScanner::scan(scratch.root(), hostileOptions(), token);
    EXPECT_EQ(snapshot.totalFolderCount, 12000);
    ASSERT_TRUE(snapshot.analysisNotes);
    bool noted = false;
    for (const std::string& note : *snapshot.analysisNotes) {
        noted = noted || note.rfind("Die Prüfung identischer Ordnerbäume wurde bei ", 0) == 0;
    }
    EXPECT_TRUE(noted);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
namespace {

constexpr const char* kOutOfMemoryChildRoot = "QV_TEST_OUT_OF_MEMORY_ROOT";
// Not 0: a program that ran no test at all must not pass for the child.
constexpr int kGotTheMemoryError = 10;

// The child's part, in a program image of its own: scans `root` with its address space ending
// shortly above what it uses now, and exits with kGotTheMemoryError when the scan ended with the
// memory error.
[[noreturn]] void scanWithLittleMemory(const char* root) {
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1) {
            pages = 0;
        }
        std::fclose(f);
    }
    const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (48u << 20);
    const rlimit r{limit, limit};
    ::setrlimit(RLIMIT_AS, &r);
    ::mallopt(M_MMAP_THRESHOLD, 0);
    int status = 3;
    try {
        NativeScanCancellation token;
        NativeFileScanner::scan(root, hostileOptions(), token, {}, {}, 0);
        status = 2; // the scan fit after all: nothing shown
    } catch (const NativeScanError&) {
        status = 4;
    } catch (const Error& error) {
        status = std::string(error.what()).find("Arbeitsspeicher") != std::string::npos ? kGotTheMemoryError : 5;
    } catch (...) {
        status = 6;
    }
    ::_exit(status);
}

} // namespace

TEST(NativeFileScannerHostileTree, RunningOutOfMemoryEndsTheScanWithAnError) {
    if (const char* root = std::getenv(kOutOfMemoryChildRoot)) {
        scanWithLittleMemory(root);
    }
    // 5,400 levels: the folder-tree analysis would hold about 58 MB of paths, several times over. A child whose address
    // space ends shortly above what it uses now must get the scan's error, not a crash.
    Scratch scratch;
    buildChain(scratch.root(), 5400, [](int, int) {});
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child starts this program anew: memory the tests before freed stays mapped in a
        // forked child and would serve the scan within the limit.
        ::setenv(kOutOfMemoryChildRoot, scratch.root().c_str(), 1);
        if (const int devNull = ::open("/dev/null", O_WRONLY); devNull >= 0) {
            ::dup2(devNull, STDOUT_FILENO);
        }
        ::execl("/proc/self/exe", "/proc/self/exe",
                "--gtest_filter=NativeFileScannerHostileTree.RunningOutOfMemoryEndsTheScanWithAnError", nullptr);
        ::_exit(7);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the scan crashed";
    EXPECT_EQ(WEXITSTATUS(status), kGotTheMemoryError);
}
#endif
