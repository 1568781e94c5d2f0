/*
 * Exercises duplicate detection on files that are mostly holes, from the choice of hashing method
 * up to the groups a scan reports. The helpers build files with chosen data runs, then pass them
 * to the analyzer, the scanner or the digest functions while a watchdog thread can cancel the
 * shared token. Files in the exbibyte range and the fully written gigabyte live on a tmpfs, so
 * those tests are skipped where mounting is not possible; the others use the ordinary temporary
 * tree. A digest built from data extents carries a prefix, which keeps it apart from the plain
 * 64-digit SHA-256 of a fully read file.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "engine/duplicates/candidate_fixture.h"
#include "engine/duplicates/exact_directory_analyzer.h"
#include "engine/duplicates/exact_duplicate_analyzer.h"
#include "engine/scan/native_file_scanner.h"
#include "engine/store/content_hash_cache.h"
#include "engine/support/cancellation.h"
#include "engine/support/file_reader.h"
#include "engine/support/sha256.h"
#include "engine/vocabulary/native_scan_error.h"
#include "support/scan_fixture.h"
#include "support/temp_tree.h"
#include "support/tmpfs_mount.h"

using namespace quorvane;

namespace {

constexpr std::int64_t kMiB = std::int64_t{1} << 20;
constexpr std::int64_t kGiB = std::int64_t{1} << 30;
// The largest size used below is 4 * kEiB = 2^62, which still fits a signed 64-bit offset; 8 *
// kEiB would overflow it.
constexpr std::int64_t kEiB = std::int64_t{1} << 60;

// One written stretch of a sparse file. It should end at or before the file's size, because a
// write past the end would make the file longer than asked.
struct DataRun {
    std::int64_t offset;
    std::string bytes;
};

// A file of `size` bytes, holes everywhere but the given runs.
std::string sparseFile(const std::string& path, std::int64_t size, const std::vector<DataRun>& runs) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // Truncating a freshly emptied file up to `size` sets its length without writing data, so
    // whatever the runs leave untouched can stay a hole.
    if (fd < 0 || ::ftruncate(fd, size) != 0) {
        throw std::runtime_error("cannot make " + path);
    }
    for (const DataRun& run : runs) {
        // A short write counts as a failure too, for example when a small tmpfs is full, so a test
        // never goes on with half a run.
        if (::pwrite(fd, run.bytes.data(), run.bytes.size(), run.offset) != static_cast<ssize_t>(run.bytes.size())) {
            ::close(fd);
            throw std::runtime_error("cannot write " + path);
        }
    }
    ::close(fd);
    return path;
}

// `size` bytes of zeros, every one of them written.
std::string writtenZeros(const std::string& path, std::int64_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const std::string chunk(static_cast<std::size_t>(4 * kMiB), '\0');
    for (std::int64_t written = 0; fd >= 0 && written < size;) {
        // The last piece is cut to what remains. For 1 GiB the loop makes 256 full writes of 4
        // MiB. Writing the zeros, unlike truncating to the size, gives the file allocated data
        // with the same logical content as a hole.
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(size - written, 4 * kMiB));
        if (::write(fd, chunk.data(), n) != static_cast<ssize_t>(n)) {
            break;
        }
        written += static_cast<std::int64_t>(n);
    }
    // The test for a failed open comes first, so close is only called on a real descriptor.
    if (fd < 0 || ::close(fd) != 0) {
        throw std::runtime_error("cannot write " + path);
    }
    return path;
}

using test::candidateFor;

// Cancels the token when the body has not ended after a minute: a scan that reads the holes of an
// exbibyte file then fails with "cancelled" instead of running until the test's timeout.
class Watchdog {
public:
    // Keeps a reference to the token, so the token must outlive this object; callers declare it
    // first.
    explicit Watchdog(NativeScanCancellation& token)
        : m_thread([this, &token] {
              std::unique_lock lock(m_lock);
              // The predicate guards against spurious wakeups and against a notification sent
              // before the wait began. The wait returns false only if the minute passes with
              // m_finished still unset, and only then is the token cancelled.
              if (!m_done.wait_for(lock, std::chrono::seconds(60), [this] { return m_finished; })) {
                  token.cancel();
              }
          }) {}
    // Sets the flag under the lock, wakes the thread and joins it, so a body that ends early does
    // not wait out the minute and the thread cannot touch the token afterwards.
    ~Watchdog() {
        {
            std::lock_guard lock(m_lock);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_done;
    bool m_finished = false;
    // Declared last because members are initialised in declaration order: the thread uses the
    // mutex, the condition variable and the flag as soon as it starts.
    std::thread m_thread;
};

// Runs an exact analysis of the given paths. A volume name is passed only along with a cache;
// without one both are absent. The watchdog is destroyed after the result has been produced, so it
// covers the whole analysis.
ExactDuplicateAnalysis analyzeWithWatchdog(const std::vector<std::string>& paths, ContentHashCache* cache = nullptr) {
    std::vector<DuplicateFileCandidate> candidates;
    for (const auto& path : paths) {
        candidates.push_back(candidateFor(path));
    }
    NativeScanCancellation token;
    Watchdog watchdog(token);
    return ExactDuplicateAnalyzer::analyze(candidates, DuplicateVerificationDepth::exact, 2, cache,
                                           cache ? std::optional<std::string>("volume") : std::nullopt, token, {});
}

std::vector<std::string> sparseGroupPaths(const ExactDuplicateGroup& group) {
    std::vector<std::string> out;
    for (const auto& m : group.members) {
        out.push_back(m.path);
    }
    return out;
}

std::string hexOf(std::string_view text) {
    Sha256 hasher;
    hasher.update(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    return hasher.finishHex();
}

// Mounts on a directory inside the tree. Callers declare the tree before the mount, so the mount
// object is destroyed first, while the tree still exists.
std::unique_ptr<test::TmpfsMount> mountTmpfs(test::TempTree& tree, const std::string& options) {
    return std::make_unique<test::TmpfsMount>(tree.mkdir("fs"), options);
}

} // namespace

TEST(SparseFiles, ExbibyteFilesAreComparedByTheirDataExtents) {
    if (!test::TmpfsMount::canMount()) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    test::TempTree tree;
    // 64 MiB is enough for files of 4 EiB because holes take no space; only the few written pages
    // of each file count.
    const auto fs = mountTmpfs(tree, "size=64m");
    const std::string data(8192, 'q');
    // The last run starts five bytes before the end and is five bytes long, so it finishes exactly
    // at 4 EiB and leaves the size unchanged.
    const std::vector<DataRun> runs{{0, "head"}, {kGiB, data}, {4 * kEiB - 5, "tail!"}};
    const std::string a = sparseFile(fs->path() + "/a.img", 4 * kEiB, runs);
    const std::string b = sparseFile(fs->path() + "/b.img", 4 * kEiB, runs);
    // Same layout, one byte different between the samples; and the same bytes at another place.
    std::string changed = data;
    // Only the byte at 1 GiB + 4000 differs; the sizes and the extents stay the same, so only
    // reading the data can tell the files apart.
    changed[4000] = 'r';
    const std::string other =
        sparseFile(fs->path() + "/c.img", 4 * kEiB, {{0, "head"}, {kGiB, changed}, {4 * kEiB - 5, "tail!"}});
    const std::string moved =
        sparseFile(fs->path() + "/d.img", 4 * kEiB, {{0, "head"}, {2 * kGiB, data}, {4 * kEiB - 5, "tail!"}});

    const ExactDuplicateAnalysis analysis = analyzeWithWatchdog({a, b, other, moved});
    ASSERT_EQ(analysis.groups.size(), 1u);
    const ExactDuplicateGroup& group = analysis.groups.front();
    EXPECT_EQ(sparseGroupPaths(group), (std::vector<std::string>{a, b}));
    EXPECT_TRUE(group.isByteVerified);
    EXPECT_TRUE(group.contentHash.starts_with("sparse-sha256:")) << group.contentHash;
    EXPECT_TRUE(group.id.starts_with("duplicate-sparse-")) << group.id;
    EXPECT_EQ(group.logicalBytesPerCopy, 4 * kEiB);
    EXPECT_EQ(analysis.unreadableFiles, 0);
    EXPECT_TRUE(analysis.contentHashesByPath.at(a).starts_with(sparseDigestPrefix));
    EXPECT_NE(analysis.contentHashesByPath.at(other), analysis.contentHashesByPath.at(a));
    // The moved file has the same bytes in the same order, so this holds only if the digest also
    // depends on where the data lies. Using at() also demands that files without a match have a
    // recorded digest.
    EXPECT_NE(analysis.contentHashesByPath.at(moved), analysis.contentHashesByPath.at(a));
}

TEST(SparseFiles, ScanOfExbibyteFilesEndsWithTheirGroupAndTheirIdenticalFolders) {
    if (!test::TmpfsMount::canMount()) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    test::TempTree tree;
    const auto fs = mountTmpfs(tree, "size=64m");
    ASSERT_EQ(::mkdir((fs->path() + "/left").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((fs->path() + "/right").c_str(), 0755), 0);
    const std::vector<DataRun> runs{{kMiB, "disk header"}, {3 * kEiB, "partition table"}};
    sparseFile(fs->path() + "/left/disk.img", 4 * kEiB, runs);
    sparseFile(fs->path() + "/right/disk.img", 4 * kEiB, runs);

    for (const auto depth : {DuplicateVerificationDepth::quick, DuplicateVerificationDepth::exact}) {
        SCOPED_TRACE(static_cast<int>(depth));
        NativeScanOptions options = test::scanOptions();
        options.duplicateVerification = depth;
        // A fresh token for each depth, so a cancellation in one round cannot carry over into the
        // next.
        NativeScanCancellation token;
        ScanSnapshot snapshot;
        {
            // The inner block ends the watchdog as soon as the scan returns; the snapshot is
            // declared outside it so the checks can still use it.
            Watchdog watchdog(token);
            snapshot = NativeFileScanner::scan(fs->path(), options, token);
        }
        // The two folders hold the same bytes: one identical-tree group, whose files were hashed by extents.
        std::size_t folderMatches = 0;
        std::set<std::string> groupIDs;
        std::size_t duplicateFiles = 0;
        for (const auto& node : snapshot.nodes) {
            folderMatches += node.folderMatch.has_value() ? 1u : 0u;
            if (node.duplicate) {
                ++duplicateFiles;
                groupIDs.insert(node.duplicate->groupID);
            }
        }
        EXPECT_EQ(folderMatches, 2u);
        EXPECT_EQ(duplicateFiles, 2u);
        // Must be an ASSERT, since the next check dereferences begin(), which is invalid on an
        // empty set.
        ASSERT_EQ(groupIDs.size(), 1u);
        // Quick screens files of this size by samples only; exact proves them by their extents.
        EXPECT_TRUE(groupIDs.begin()->starts_with(depth == DuplicateVerificationDepth::exact ? "duplicate-sparse-"
                                                                                             : "probable-"))
            << *groupIDs.begin();
    }
}

TEST(SparseFiles, SparseFileAndWrittenZerosAreNeverOneGroup) {
    if (!test::TmpfsMount::canMount()) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    test::TempTree tree;
    // The written file needs 1024 MiB, which leaves 76 MiB for the rest; the two files of holes
    // need next to nothing. The cache database lies outside this mount.
    const auto fs = mountTmpfs(tree, "size=1100m");
    const std::string holes = sparseFile(fs->path() + "/holes.img", kGiB, {});
    const std::string moreHoles = sparseFile(fs->path() + "/more-holes.img", kGiB, {});
    const std::string zeros = writtenZeros(fs->path() + "/zeros.img", kGiB);

    ContentHashCache cache(tree.path("cache.sqlite"));
    const ExactDuplicateAnalysis first = analyzeWithWatchdog({holes, moreHoles, zeros}, &cache);
    // A missed match (the written copy) but never a false one: the two sparse files agree.
    ASSERT_EQ(first.groups.size(), 1u);
    EXPECT_EQ(sparseGroupPaths(first.groups.front()), (std::vector<std::string>{holes, moreHoles}));
    EXPECT_EQ(first.contentHashesByPath.at(zeros).size(), 64u); // the plain digest of the written file
    EXPECT_TRUE(first.contentHashesByPath.at(holes).starts_with(sparseDigestPrefix));

    // The extent digests come back from the cache as they went in, and group alike.
    const ExactDuplicateAnalysis warm = analyzeWithWatchdog({holes, moreHoles, zeros}, &cache);
    // Three hits and no hashing show that both kinds of digest, two by extents and one plain,
    // survive the round trip through the cache.
    EXPECT_EQ(warm.hashCacheHits, 3);
    EXPECT_EQ(warm.hashedFiles, 0);
    EXPECT_EQ(warm.groups, first.groups);
    EXPECT_EQ(warm.contentHashesByPath, first.contentHashesByPath);
}

TEST(SparseFiles, TwoHundredMebibyteSparseFileMatchesItsSparseCopy) {
    test::TempTree tree; // the working file system, whatever reports holes there
    const std::string head(std::size_t{65536}, 'h');
    const std::string tail(std::size_t{65536}, 't');
    // The tail starts 64 KiB before the end and is 64 KiB long, so it fills the file to exactly
    // 200 MiB. Only 128 KiB is written in total, far below a quarter of the size.
    const std::vector<DataRun> runs{{0, head}, {200 * kMiB - 64 * 1024, tail}};
    const std::string original = sparseFile(tree.path("vm.img"), 200 * kMiB, runs);
    const std::string copy = sparseFile(tree.path("vm-copy.img"), 200 * kMiB, runs);
    const std::string changed = sparseFile(tree.path("vm-changed.img"), 200 * kMiB, {{0, head}, {100 * kMiB, "x"}});

    const ExactDuplicateAnalysis analysis = analyzeWithWatchdog({original, copy, changed});
    ASSERT_EQ(analysis.groups.size(), 1u);
    // The copy comes first because '-' sorts before '.', so "vm-copy.img" precedes "vm.img".
    EXPECT_EQ(sparseGroupPaths(analysis.groups.front()), (std::vector<std::string>{copy, original})); // path order
    EXPECT_TRUE(analysis.groups.front().isByteVerified);
}

TEST(SparseFiles, OnlyLargeMostlyEmptyFilesAreHashedByExtents) {
    struct Case {
        std::int64_t logical;
        std::int64_t allocated;
        bool byExtents;
    };
    // Both limits are strict. The size must exceed 64 MiB, so exactly 64 MiB fails and one byte
    // more passes. Less than a quarter may be allocated: of 100 MiB, 25 MiB is too much and one
    // byte less is accepted.
    for (const Case& c : std::vector<Case>{{64 * kMiB, 0, false},
                                           {64 * kMiB + 1, 0, true},
                                           {100 * kMiB, 25 * kMiB - 1, true},
                                           {100 * kMiB, 25 * kMiB, false},
                                           {4 * kEiB, 4096, true},
                                           {kGiB, kGiB, false}}) {
        EXPECT_EQ(hashesByExtents(c.logical, c.allocated), c.byExtents) << c.logical << " " << c.allocated;
    }

    // A file with holes but more than a quarter of it written keeps the plain digest, as does a small one.
    test::TempTree tree;
    const std::string written(static_cast<std::size_t>(40 * kMiB), 'w');
    const std::string partly = sparseFile(tree.path("partly.img"), 100 * kMiB, {{0, written}});
    const std::string small = sparseFile(tree.path("small.img"), kMiB, {{0, "x"}});
    Sha256 hasher;
    std::vector<std::uint8_t> buffer;
    for (const std::string& path : {partly, small}) {
        const WholeFileDigest plain = sha256OfWholeFile(path, std::nullopt, hasher, buffer);
        const WholeFileDigest content = contentDigestOfWholeFile(path, std::nullopt, hasher, buffer);
        // Checked before the comparison because two empty optionals compare equal, so two failed
        // reads would otherwise pass.
        ASSERT_TRUE(content.hexDigest.has_value());
        EXPECT_EQ(content.hexDigest, plain.hexDigest) << path;
    }
}

TEST(SparseFiles, ExtentDigestFollowsTheFileAndIsRefusedWhenTheFileChanged) {
    test::TempTree tree;
    const std::string path = sparseFile(tree.path("disk.img"), 100 * kMiB, {{10 * kMiB, "data"}});
    Sha256 hasher;
    std::vector<std::uint8_t> buffer;
    std::vector<std::int64_t> chunks;
    const WholeFileDigest digest = contentDigestOfWholeFile(path, WalkedFile{100 * kMiB, std::nullopt}, hasher, buffer,
                                                            nullptr, [&](std::int64_t n) { chunks.push_back(n); });
    ASSERT_TRUE(digest.hexDigest.has_value()) << digest.error;
    // A bare 64-digit digest means the file was hashed in full, so the extent checks below would
    // not apply.
    if (digest.hexDigest->size() == 64) {
        GTEST_SKIP() << "this file system reports no holes";
    }
    EXPECT_TRUE(ContentHashCache::isDigestText(*digest.hexDigest));
    EXPECT_LT(digest.bytesRead, kMiB); // the data extent only (one block or a few)
    std::int64_t reported = 0;
    for (const std::int64_t n : chunks) {
        reported += n;
    }
    // Progress is reported for bytes actually read; skipped holes must not be counted.
    EXPECT_EQ(reported, digest.bytesRead);

    // Walked at another size: not the file the caller means.
    const WholeFileDigest stale =
        contentDigestOfWholeFile(path, WalkedFile{100 * kMiB + 1, std::nullopt}, hasher, buffer);
    EXPECT_FALSE(stale.hexDigest.has_value());
    EXPECT_EQ(stale.error, ESTALE);

    // A cancelled token stops before anything is read.
    NativeScanCancellation cancelled;
    cancelled.cancel();
    const WholeFileDigest stopped = contentDigestOfWholeFile(path, std::nullopt, hasher, buffer, &cancelled);
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_FALSE(stopped.hexDigest.has_value());
}

TEST(SparseFiles, CacheAcceptsExtentDigestsAndNothingLikeThem) {
    const std::string hex = hexOf("x");
    EXPECT_TRUE(ContentHashCache::isDigestText(hex));
    EXPECT_TRUE(ContentHashCache::isDigestText("sparse:" + hex));
    // Dropping one character leaves 63 hex digits, so the length after the prefix is checked as
    // well. The cases after it reject a doubled prefix, a different prefix and a prefix with
    // nothing behind it.
    EXPECT_FALSE(ContentHashCache::isDigestText("sparse:" + hex.substr(1)));
    EXPECT_FALSE(ContentHashCache::isDigestText("sparse:sparse:" + hex));
    EXPECT_FALSE(ContentHashCache::isDigestText("sample:" + hex));
    EXPECT_FALSE(ContentHashCache::isDigestText("sparse:"));
}
