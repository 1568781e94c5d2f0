#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <vector>

#include "engine/platform/directory_walker.h"
#include "engine/scan/native_file_scanner.h"
#include "engine/support/cancellation.h"
#include "engine/support/json.h"
#include "engine/vocabulary/native_scan_error.h"
#include "support/realistic_tree.h"
#include "support/scan_fixture.h"
#include "support/temp_tree.h"

using namespace quorvane;

// Reading folders ahead of the walk must not change the scan: the snapshots agree byte for byte
// apart from the scan's own identifier and time.

namespace {

NativeScanOptions readAheadOptions(DuplicateVerificationDepth depth, std::int64_t fingerprintEntries = 75000) {
    NativeScanOptions v = test::scanOptions();
    v.duplicateVerification = depth;
    v.maximumDirectoryFingerprintEntries = fingerprintEntries;
    return v;
}

std::string readAheadContents(char seed, std::size_t size) { return test::patternedContents(seed, size); }

std::string comparable(const ScanSnapshot& snapshot) {
    ScanSnapshot s = snapshot;
    s.scanID = "scan";
    s.scannedAt = Timestamp{0};
    return dumpCompact(s.toJson());
}

void buildFixture(test::TempTree& tree) {
    test::buildMixedTree(tree);
    // Many folders and files, beyond the per-folder child cap, several levels deep (past the
    // visual depth too), with photos and caches for categories and reclaimable folders.
    for (int a = 0; a < 6; ++a) {
        for (int b = 0; b < 9; ++b) {
            const std::string folder = "bulk/a" + std::to_string(a) + "/b" + std::to_string(b);
            for (int f = 0; f < 30; ++f) {
                tree.write(folder + "/img" + std::to_string(f) + ".jpg",
                           std::string(static_cast<std::size_t>((a * 31 + b * 7 + f) * 37), 'p'));
            }
            tree.write(folder + "/c/d/e/f/deep.txt", readAheadContents('d', static_cast<std::size_t>(100 + a + b)));
        }
        tree.write("bulk/a" + std::to_string(a) + "/Caches/blob.bin", readAheadContents('c', 20000));
    }
    // More subfolders in one folder than are queued for the readers at once: topped up in batches.
    for (int m = 0; m < 600; ++m) {
        const std::string sub = "many/sub" + std::to_string(m);
        tree.write(sub + "/f.txt", readAheadContents('m', static_cast<std::size_t>(m % 7) * 300));
        if (m % 89 == 0) {
            tree.write(sub + "/Backup/inner/deep.bin", readAheadContents('b', static_cast<std::size_t>(m + 1)));
        }
    }
}

// Both tree shapes: the fixture above (wide folders, caches, photos) and a realistic tree of small
// folders, 16 levels deep, with hard links (counted once, at the first name the walk meets, so the
// walk order shows in the sizes), symbolic links, sparse files and odd names. Each is built, with
// its snapshots without read-ahead, when a test first needs it: CTest runs every test in a process
// of its own, where building both shapes would double the work.
class ScanReadAheadOverTreeShapes : public ::testing::TestWithParam<std::tuple<const char*, std::size_t>> {
public:
    static void SetUpTestSuite() {
        s_trees = new std::map<std::string, test::TempTree>;
        s_plain = new std::map<std::pair<std::string, DuplicateVerificationDepth>, std::string>;
    }
    static void TearDownTestSuite() {
        delete s_trees;
        s_trees = nullptr;
        delete s_plain;
        s_plain = nullptr;
    }
    // The tree of `shape`, and its snapshots without read-ahead at both depths.
    static const test::TempTree& treeOfShape(const std::string& shape) {
        if (!s_trees->contains(shape)) {
            test::TempTree& tree = (*s_trees)[shape];
            if (shape == "wide") {
                buildFixture(tree);
            } else {
                test::RealisticTreeShape realistic;
                realistic.entries = 4000;
                test::RealisticTreeCounts counts;
                EXPECT_TRUE(test::buildRealisticTree(tree.path("home"), realistic, counts));
            }
            NativeScanCancellation token;
            for (const auto depth : {DuplicateVerificationDepth::none, DuplicateVerificationDepth::exact}) {
                (*s_plain)[{shape, depth}] =
                    comparable(NativeFileScanner::scan(tree.root(), readAheadOptions(depth), token, {}, {}, 0));
            }
        }
        return s_trees->at(shape);
    }
    static std::map<std::string, test::TempTree>* s_trees;
    static std::map<std::pair<std::string, DuplicateVerificationDepth>, std::string>* s_plain;
};

std::map<std::string, test::TempTree>* ScanReadAheadOverTreeShapes::s_trees = nullptr;
std::map<std::pair<std::string, DuplicateVerificationDepth>, std::string>* ScanReadAheadOverTreeShapes::s_plain =
    nullptr;

} // namespace

TEST_P(ScanReadAheadOverTreeShapes, SameSnapshotForAnyReaderCount) {
    const auto [shape, readers] = GetParam();
    const std::string& root = treeOfShape(shape).root();
    NativeScanCancellation token;
    for (const auto depth : {DuplicateVerificationDepth::none, DuplicateVerificationDepth::exact}) {
        const std::string& plain = s_plain->at({shape, depth});
        EXPECT_GT(plain.size(), 10000u);
        EXPECT_EQ(comparable(NativeFileScanner::scan(root, readAheadOptions(depth), token, {}, {}, readers)), plain)
            << "depth " << static_cast<int>(depth);
    }
}

INSTANTIATE_TEST_SUITE_P(ReaderCounts, ScanReadAheadOverTreeShapes,
                         ::testing::Combine(::testing::Values("wide", "realistic"),
                                            ::testing::Values(std::size_t{0}, std::size_t{1}, std::size_t{2},
                                                              std::size_t{4}, std::size_t{7}, std::size_t{16})));

TEST(NativeFileScannerReadAhead, SameSnapshotWithAndWithoutReadAhead) {
    test::TempTree tree;
    buildFixture(tree);
    NativeScanCancellation token;
    for (const auto depth : {DuplicateVerificationDepth::none, DuplicateVerificationDepth::exact}) {
        for (const std::int64_t entries : {std::int64_t{75000}, std::int64_t{300}}) {
            std::vector<ScanSnapshot> partials;
            auto keep = [&partials](const ScanSnapshot& s) { partials.push_back(s); };
            const ScanSnapshot plain =
                NativeFileScanner::scan(tree.root(), readAheadOptions(depth, entries), token, {}, keep, 0);
            const ScanSnapshot ahead =
                NativeFileScanner::scan(tree.root(), readAheadOptions(depth, entries), token, {}, keep, 6);
            const ScanSnapshot byDefault =
                NativeFileScanner::scan(tree.root(), readAheadOptions(depth, entries), token);
            ASSERT_EQ(partials.size(), 2u);
            EXPECT_EQ(comparable(ahead), comparable(plain));
            EXPECT_EQ(comparable(byDefault), comparable(plain));
            EXPECT_EQ(comparable(partials[1]), comparable(partials[0]));
            EXPECT_GT(plain.nodes.size(), 60u);
            if (depth == DuplicateVerificationDepth::exact && entries == 75000) {
                EXPECT_FALSE(plain.actions.empty());
            }
        }
    }
}

TEST(NativeFileScannerReadAhead, CancellationStopsTheReadAhead) {
    test::TempTree tree;
    buildFixture(tree);
    NativeScanCancellation token;
    bool partial = false;
    try {
        NativeFileScanner::scan(
            tree.root(), readAheadOptions(DuplicateVerificationDepth::exact), token,
            [&token](const NativeScanProgress&) { token.cancel(); },
            [&partial](const ScanSnapshot&) { partial = true; }, 4);
        FAIL() << "expected cancellation";
    } catch (const NativeScanError& e) {
        EXPECT_EQ(e.kind(), NativeScanError::Kind::cancelled);
    }
    EXPECT_FALSE(partial);
}

// The fingerprint entries the walk collects carry each link's target and each file's identity:
// folders that differ only in a link target are no match, hard links inside one folder pair do.
TEST(NativeFileScannerReadAhead, FolderMatchesSeeLinkTargetsAndNames) {
    test::TempTree tree;
    for (const char* folder : {"same-a", "same-b", "other-target", "other-name"}) {
        const std::string f(folder);
        tree.write(f + "/data.bin", readAheadContents('q', 90000));
        tree.write(f + "/sub/notes.txt", "notes");
        tree.symlink(f + (f == "other-name" ? "/renamed" : "/link"), f == "other-target" ? "elsewhere" : "data.bin");
    }
    NativeScanCancellation token;
    const ScanSnapshot snapshot =
        NativeFileScanner::scan(tree.root(), readAheadOptions(DuplicateVerificationDepth::exact), token, {}, {}, 3);
    std::map<std::string, bool> matched;
    for (const ScanNode& node : snapshot.nodes) {
        if (node.kind == NodeKind::directory && node.parentID == std::optional<std::string>("root")) {
            matched[node.name] = node.folderMatch.has_value();
        }
    }
    EXPECT_TRUE(matched["same-a"]);
    EXPECT_TRUE(matched["same-b"]);
    EXPECT_FALSE(matched["other-target"]);
    EXPECT_FALSE(matched["other-name"]);
}

// The duplicate candidates under a limit are the largest files (ties: the one met first), in walk
// order, each with its own size, identity and date, whatever was given up between them and for
// any reader count; of them, those that share their size with another. Sizes rise and fall along
// the walk, so candidates are given up throughout.
TEST(NativeFileScannerReadAhead, CandidatesUnderALimitAreTheLargestWithTheirOwnFacts) {
    test::TempTree tree;
    const int sizes[] = {30, 10, 50, 20, 50, 60, 10, 40, 70, 20, 30, 80, 50, 5};
    for (int i = 0; i < 14; ++i) {
        const std::string name =
            "f" + std::to_string(i / 5) + "/g" + std::to_string(i % 3) + "/file" + std::to_string(i);
        tree.write(name, std::string(static_cast<std::size_t>(sizes[i]), static_cast<char>('a' + i)));
        const struct timespec times[2] = {{1000000 + i, 0}, {1500000000 + i * 1000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, tree.path(name).c_str(), times, 0), 0);
    }

    struct Met {
        std::string path;
        std::int64_t size = 0;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t modifiedNs = 0;
    };
    std::vector<Met> met;
    platform::DirectoryWalker walker(tree.root(), platform::DirectoryWalkerOptions{});
    while (walker.next()) {
        if (walker.facts().type == platform::ItemType::regular) {
            struct stat st {};
            ASSERT_EQ(::lstat(walker.path().c_str(), &st), 0);
            met.push_back(Met{walker.path(), st.st_size, static_cast<std::uint64_t>(st.st_dev),
                              static_cast<std::uint64_t>(st.st_ino),
                              static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec});
        }
    }
    ASSERT_EQ(met.size(), 14u);

    for (const std::int64_t limit : {std::int64_t{1}, std::int64_t{5}, std::int64_t{14}}) {
        std::vector<std::size_t> ranked(met.size());
        for (std::size_t i = 0; i < ranked.size(); ++i) {
            ranked[i] = i;
        }
        std::stable_sort(ranked.begin(), ranked.end(),
                         [&](std::size_t a, std::size_t b) { return met[a].size > met[b].size; });
        ranked.resize(static_cast<std::size_t>(limit));
        std::sort(ranked.begin(), ranked.end());
        // Of those, only files whose size another kept file has are handed on.
        const std::vector<std::size_t> top = ranked;
        std::erase_if(ranked, [&](std::size_t i) {
            return std::count_if(top.begin(), top.end(), [&](std::size_t j) { return met[j].size == met[i].size; }) < 2;
        });

        NativeScanOptions v = readAheadOptions(DuplicateVerificationDepth::exact);
        v.minimumExactDuplicateFileSize = 1;
        v.maximumExactDuplicateCandidates = limit;
        for (const std::size_t readers : {std::size_t{0}, std::size_t{3}}) {
            NativeScanCancellation token;
            const DuplicateInputs inputs = NativeFileScanner::collectDuplicateInputs(tree.root(), v, token, readers);
            const std::vector<DuplicateFileCandidate>& kept = inputs.candidates();
            ASSERT_EQ(kept.size(), ranked.size()) << limit << " " << readers;
            EXPECT_EQ(inputs.candidateLimitReached(), limit < 14) << limit << " " << readers;
            for (std::size_t i = 0; i < kept.size(); ++i) {
                const Met& expected = met[ranked[i]];
                EXPECT_EQ(kept[i].path, expected.path) << limit << " " << readers << " " << i;
                EXPECT_EQ(kept[i].logicalBytes, expected.size) << expected.path;
                const std::string identity =
                    ":" + std::to_string(expected.device) + ":" + std::to_string(expected.inode);
                EXPECT_TRUE(kept[i].identityKey.ends_with(identity)) << kept[i].identityKey << " " << expected.path;
                EXPECT_EQ(kept[i].modifiedAtNs, expected.modifiedNs) << expected.path;
            }
        }
    }
}
