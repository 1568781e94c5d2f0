// What the scan proposes on Linux trees: protected places, the reclaimable and candidate limits
// that must keep what holds the space, and files with several names.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engine/platform/directory_walker.h"
#include "engine/platform/file_path.h"
#include "engine/scan/native_file_scanner.h"
#include "engine/support/cancellation.h"
#include "engine/vocabulary/scan_identity.h"
#include "support/scan_fixture.h"
#include "support/temp_tree.h"
#include "support/tmpfs_mount.h"

using namespace quorvane;

namespace {

constexpr std::int64_t kMiB = 1024 * 1024;

NativeScanOptions linuxRulesOptions() { return test::scanOptions(); }

// The direct children of `root` named in `names`, in the order the walk meets them. Sibling order
// is the file system's, so tests that depend on it put their contents where the walk goes first.
std::vector<std::string> walkOrder(const std::string& root, const std::vector<std::string>& names) {
    platform::DirectoryWalker walker(root, platform::DirectoryWalkerOptions{});
    std::vector<std::string> order;
    while (walker.next()) {
        if (walker.depth() == 0 && std::find(names.begin(), names.end(), walker.name()) != names.end()) {
            order.emplace_back(walker.name());
        }
    }
    return order;
}

std::vector<const NextBestAction*> actionsWithPrefix(const ScanSnapshot& snapshot, std::string_view prefix) {
    std::vector<const NextBestAction*> out;
    for (const NextBestAction& action : snapshot.actions) {
        if (action.id.rfind(prefix, 0) == 0) {
            out.push_back(&action);
        }
    }
    return out;
}

bool hasReclaimAction(const ScanSnapshot& snapshot, const std::string& path) {
    return std::any_of(snapshot.actions.begin(), snapshot.actions.end(),
                       [&](const NextBestAction& a) { return a.id == "reclaim-" + NativeFileScanner::stableID(path); });
}

std::int64_t allocatedOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return static_cast<std::int64_t>(st.st_blocks) * 512;
}

// A temporary folder below `parent` (which must exist and be writable), removed afterwards.
class FolderBelow {
public:
    explicit FolderBelow(const std::string& parent) {
        std::string pattern = parent + "/qv-test-XXXXXX";
        if (::mkdtemp(pattern.data())) {
            m_path = pattern;
        }
    }
    ~FolderBelow() {
        if (!m_path.empty()) {
            test::removeTree(m_path);
        }
    }
    FolderBelow(const FolderBelow&) = delete;
    FolderBelow& operator=(const FolderBelow&) = delete;
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

} // namespace

TEST(ReclaimableMatch, ProtectedPlacesAndPersistentTemporaryFoldersAreNeverMatches) {
    using K = ReclaimableKind;
    struct Case {
        const char* path;
        std::int64_t rootComponents;
        std::optional<K> want;
    };
    const Case cases[] = {
        // What a scan of "/" met on a Debian system.
        {"/usr/lib/node_modules", 1, std::nullopt},
        {"/usr/share/perl5/Dpkg/Build", 1, std::nullopt},
        {"/usr/lib/llvm-14/build", 1, std::nullopt},
        {"/var/lib/docker/tmp", 1, std::nullopt},
        {"/var/lib/flatpak/repo/tmp", 1, std::nullopt},
        {"/opt/tool/node_modules", 1, std::nullopt},
        // Systems without a merged /usr.
        {"/lib/modules/build", 1, std::nullopt},
        {"/lib64/x/tmp", 1, std::nullopt},
        {"/bin/tmp", 1, std::nullopt},
        {"/sbin/cache/.cache", 1, std::nullopt},
        {"/lib32/target", 1, std::nullopt},
        {"/libx32/dist", 1, std::nullopt},
        // A protected root protects everything below it.
        {"/usr/lib/node_modules", 3, std::nullopt},
        {"/home/u/Fotos.photoslibrary/cache/tmp", 3, std::nullopt},
        // /var/tmp survives restarts; /tmp does not.
        {"/var/tmp", 1, std::nullopt},
        {"/tmp", 1, K::temporary},
        // Ordinary places keep their matches.
        {"/home/u/project/node_modules", 1, K::buildArtifacts},
        {"/home/u/project/node_modules", 4, K::buildArtifacts},
        {"/home/u/.cache", 1, K::cache},
        {"/var/tmp/job/tmp", 1, K::temporary},
        {"/srv/usr/lib/node_modules", 1, K::buildArtifacts},
        // Not the outermost match below the root.
        {"/home/u/project/node_modules/x/node_modules", 3, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NativeFileScanner::reclaimableMatch(c.path, NodeKind::directory, c.rootComponents), c.want)
            << c.path << " below " << c.rootComponents << " components";
    }
}

TEST(NativeFileScanner, ProtectedRootOffersNoReclaimableFolder) {
    NativeScanCancellation token;

    // A /usr-like tree below a root whose path is rated protected: under /var/lib where the test
    // may write there, and always inside a photo library (protected by name, writable anywhere).
    std::vector<std::string> roots;
    FolderBelow varLib("/var/lib");
    if (!varLib.path().empty()) {
        roots.push_back(varLib.path());
    }
    test::TempTree library;
    roots.push_back(library.mkdir("Fotos.photoslibrary"));
    for (const std::string& root : roots) {
        ASSERT_EQ(::mkdir((root + "/usr").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((root + "/usr/lib").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((root + "/usr/lib/node_modules").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((root + "/usr/lib/tmp").c_str(), 0755), 0);
        for (const char* file : {"/usr/lib/node_modules/index.js", "/usr/lib/tmp/state"}) {
            FILE* f = std::fopen((root + file).c_str(), "w");
            ASSERT_NE(f, nullptr);
            std::fputs("module.exports = 1;\n", f);
            std::fclose(f);
        }
        const ScanSnapshot snapshot = NativeFileScanner::scan(root, linuxRulesOptions(), token);
        EXPECT_TRUE(actionsWithPrefix(snapshot, "reclaim-").empty()) << root;
        EXPECT_EQ(snapshot.totalFileCount, 2) << root;
    }

    test::TempTree home;
    home.write("home/u/project/node_modules/index.js", "module.exports = 1;\n");
    const ScanSnapshot snapshot = NativeFileScanner::scan(home.root(), linuxRulesOptions(), token);
    EXPECT_TRUE(hasReclaimAction(snapshot, home.path("home/u/project/node_modules")));
}

TEST(NativeFileScanner, DeepMatchesDoNotUseUpTheReclaimableLimit) {
    // 210 __pycache__ folders below the visual depth, met before a node_modules folder at depth 1:
    // only matches that can become actions count toward the 200.
    test::TempTree tree;
    tree.mkdir("a");
    tree.mkdir("b");
    const std::vector<std::string> order = walkOrder(tree.root(), {"a", "b"});
    ASSERT_EQ(order.size(), 2u);
    const std::string& first = order[0];
    const std::string& second = order[1];
    for (int i = 0; i < 210; ++i) {
        tree.write(first + "/d1/d2/d3/d4/p" + std::to_string(i) + "/__pycache__/m.pyc", "x");
    }
    tree.write(second + "/node_modules/big.bin", test::patternedContents('n', 200000));

    NativeScanCancellation token;
    NativeScanOptions v = test::scanOptions();
    v.duplicateVerification = DuplicateVerificationDepth::none;
    const ScanSnapshot snapshot = NativeFileScanner::scan(tree.root(), v, token);
    EXPECT_TRUE(hasReclaimAction(snapshot, tree.path(second + "/node_modules")));
    EXPECT_EQ(actionsWithPrefix(snapshot, "reclaim-").size(), 1u);
}

TEST(NativeFileScanner, ReclaimableLimitCountsOnlyFoldersThatHoldBytes) {
    // 205 empty caches before one with contents: the empty ones become no action and keep no slot.
    test::TempTree tree;
    tree.mkdir("a");
    tree.mkdir("b");
    const std::vector<std::string> order = walkOrder(tree.root(), {"a", "b"});
    ASSERT_EQ(order.size(), 2u);
    for (int i = 0; i < 205; ++i) {
        tree.mkdir(order[0] + "/p" + std::to_string(i) + "/.cache");
    }
    tree.write(order[1] + "/.cache/blob", test::patternedContents('c', 50000));

    NativeScanCancellation token;
    NativeScanOptions v = test::scanOptions();
    v.includeHidden = true;
    v.duplicateVerification = DuplicateVerificationDepth::none;
    const ScanSnapshot snapshot = NativeFileScanner::scan(tree.root(), v, token);
    EXPECT_TRUE(hasReclaimAction(snapshot, tree.path(order[1] + "/.cache")));
}

TEST(NativeFileScanner, CandidateLimitKeepsTheLargestFiles) {
    // Pairs of 1, 9 and 5 MiB copies met in that order under a limit of 4: the two larger pairs
    // hold the space and must be the ones compared.
    test::TempTree tree;
    for (const char* name : {"p", "q", "r"}) {
        tree.mkdir(name);
    }
    const std::vector<std::string> order = walkOrder(tree.root(), {"p", "q", "r"});
    ASSERT_EQ(order.size(), 3u);
    const std::int64_t sizes[] = {1 * kMiB, 9 * kMiB, 5 * kMiB};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string contents =
            test::patternedContents(static_cast<char>('a' + i), static_cast<std::size_t>(sizes[i]));
        tree.write(order[i] + "/one.bin", contents);
        tree.write(order[i] + "/two.bin", contents);
    }

    NativeScanCancellation token;
    NativeScanOptions v = test::scanOptions();
    v.maximumExactDuplicateCandidates = 4;
    const ScanSnapshot snapshot = NativeFileScanner::scan(tree.root(), v, token);

    std::vector<std::int64_t> groupSizes;
    for (const NextBestAction* action : actionsWithPrefix(snapshot, "review-")) {
        ASSERT_FALSE(action->targets.empty());
        groupSizes.push_back(action->targets.front().logicalBytes);
    }
    std::sort(groupSizes.begin(), groupSizes.end());
    EXPECT_EQ(groupSizes, (std::vector<std::int64_t>{5 * kMiB, 9 * kMiB}));
    ASSERT_TRUE(snapshot.analysisNotes);
    EXPECT_EQ(snapshot.analysisNotes->front().rfind("Die exakte Duplikatprüfung wurde zum Schutz des "
                                                    "Arbeitsspeichers auf 4 Dateien begrenzt.",
                                                    0),
              0u);

    // Ties go to the file met first, and a limit the files fit in leaves no note.
    v.maximumExactDuplicateCandidates = 6;
    const ScanSnapshot all = NativeFileScanner::scan(tree.root(), v, token);
    EXPECT_EQ(actionsWithPrefix(all, "review-").size(), 3u);
    EXPECT_FALSE(all.analysisNotes);
}

// Two fresh tmpfs mounts number their inodes alike, so a file on each has the same inode number:
// the hard-link identity must hold the device too, or the second file's space would vanish as a
// "link" of the first.
TEST(NativeFileScanner, HardLinksOnTwoFileSystemsWithCollidingInodesCountOncePerFileSystem) {
    if (!test::TmpfsMount::canMount()) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    test::TempTree tree;
    test::TmpfsMount first(tree.mkdir("one"), "size=8m");
    test::TmpfsMount second(tree.mkdir("two"), "size=8m");
    tree.write("one/data.bin", test::patternedContents('a', static_cast<std::size_t>(kMiB)));
    tree.write("two/data.bin", test::patternedContents('b', static_cast<std::size_t>(2 * kMiB)));
    tree.hardlink("one/link.bin", "one/data.bin");
    tree.hardlink("two/link.bin", "two/data.bin");
    struct stat a {};
    struct stat b {};
    ASSERT_EQ(::stat(tree.path("one/data.bin").c_str(), &a), 0);
    ASSERT_EQ(::stat(tree.path("two/data.bin").c_str(), &b), 0);
    ASSERT_EQ(a.st_ino, b.st_ino) << "the two mounts must number their inodes alike for this test";
    ASSERT_NE(a.st_dev, b.st_dev);
    const std::int64_t firstSpace = allocatedOf(tree.path("one/data.bin"));
    const std::int64_t secondSpace = allocatedOf(tree.path("two/data.bin"));
    ASSERT_GT(firstSpace, 0);
    ASSERT_GT(secondSpace, firstSpace);

    NativeScanCancellation token;
    NativeScanOptions v = test::scanOptions();
    v.crossMounts = true;
    v.duplicateVerification = DuplicateVerificationDepth::none;
    for (const std::size_t readAhead : {std::size_t{0}, std::size_t{4}}) {
        SCOPED_TRACE("read-ahead workers " + std::to_string(readAhead));
        const ScanSnapshot snapshot = NativeFileScanner::scan(tree.root(), v, token, {}, {}, readAhead);
        EXPECT_EQ(snapshot.totalFileCount, 4);
        EXPECT_EQ(snapshot.scannedAllocatedBytes, firstSpace + secondSpace);
        const auto folderSpace = [&](const std::string& name) {
            for (const ScanNode& node : snapshot.nodes) {
                if (node.name == name && node.kind == NodeKind::directory) return node.sizes.allocatedBytes;
            }
            return std::int64_t{-1};
        };
        EXPECT_EQ(folderSpace("one"), firstSpace);
        EXPECT_EQ(folderSpace("two"), secondSpace);
    }
}

TEST(NativeFileScanner, HardLinkedFileTakesItsSpaceOnce) {
    test::TempTree tree;
    tree.write("a/data.bin", test::patternedContents('h', static_cast<std::size_t>(kMiB)));
    tree.hardlink("b/data.bin", "a/data.bin");
    tree.write("c/other.txt", "other");
    const std::int64_t fileSpace = allocatedOf(tree.path("a/data.bin"));
    const std::int64_t otherSpace = allocatedOf(tree.path("c/other.txt"));
    ASSERT_GT(fileSpace, 0);

    NativeScanCancellation token;
    NativeScanOptions v = test::scanOptions();
    v.duplicateVerification = DuplicateVerificationDepth::none;
    std::optional<ScanSnapshot> first;
    for (const std::size_t readAhead : {std::size_t{0}, std::size_t{1}, std::size_t{4}}) {
        const ScanSnapshot snapshot = NativeFileScanner::scan(tree.root(), v, token, {}, {}, readAhead);
        EXPECT_EQ(snapshot.scannedAllocatedBytes, fileSpace + otherSpace) << readAhead;
        EXPECT_EQ(snapshot.totalFileCount, 3) << readAhead;

        // Both names stay files of their full logical size; one of them carries the space.
        std::int64_t logical = 0;
        std::int64_t allocated = 0;
        for (const ScanNode& node : snapshot.nodes) {
            if (node.name == "data.bin") {
                logical += node.sizes.logicalBytes;
                allocated += node.sizes.allocatedBytes;
            }
        }
        EXPECT_EQ(logical, 2 * kMiB) << readAhead;
        EXPECT_EQ(allocated, fileSpace) << readAhead;
        if (first) {
            EXPECT_EQ(snapshot.nodes, first->nodes) << readAhead;
        } else {
            first = snapshot;
        }
    }
}
