/*
 * Checks the plain records of the duplicate search in memory, without touching the disk. The
 * helpers file and group build records with simple sizes, and the tests then change single fields
 * to see how the redundant bytes, equality and hash values respond. File groups and folder groups
 * are fed the same numbers where they must follow the same rule, and the analysis totals are
 * compared with sums over their groups. Wire texts of the verification depth and the choice of
 * maximal folder groups are covered too.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "engine/duplicates/directory_fingerprint_entry.h"
#include "engine/duplicates/exact_directory_analysis.h"
#include "engine/duplicates/exact_duplicate_analysis.h"
#include "engine/duplicates/hash_io.h"
#include "engine/vocabulary/duplicate_verification_depth.h"

using namespace quorvane;

namespace {

// Allocated bytes equal the logical ones unless a test overwrites them, and the modification time
// is absent. The identity is made from the size, so files of equal size share it.
DuplicateFileCandidate file(std::string path, std::int64_t bytes) {
    return {std::move(path), bytes, bytes, "id:" + std::to_string(bytes), std::nullopt};
}

// The members are /f0, /f1 and so on, all of the same size. Every group gets the same id and
// digest, so tests tell groups apart only by size and member count.
ExactDuplicateGroup group(std::int64_t bytesPerCopy, std::size_t members) {
    ExactDuplicateGroup g{"duplicate-0123456789abcdef0123", "sha256:x", bytesPerCopy, {}, true};
    for (std::size_t i = 0; i < members; ++i) {
        g.members.push_back(file("/f" + std::to_string(i), bytesPerCopy));
    }
    return g;
}

} // namespace

TEST(DuplicateRecords, RedundantBytesOfGroupsAndAnalysis) {
    // One copy stays, so the others count: 1000 * (3 - 1) = 2000.
    EXPECT_EQ(group(1000, 3).logicalRedundantBytes(), 2000);
    // With no members the factor must not become -1; the result is 0, not -1000.
    EXPECT_EQ(group(1000, 0).logicalRedundantBytes(), 0);
    EXPECT_EQ(group(1000, 1).logicalRedundantBytes(), 0);
    // Absurd sizes clamp instead of wrapping negative.
    EXPECT_EQ(group(std::numeric_limits<std::int64_t>::max(), 3).logicalRedundantBytes(),
              std::numeric_limits<std::int64_t>::max());

    ExactDuplicateAnalysis empty;
    EXPECT_EQ(empty.logicalRedundantBytes(), 0);
    ExactDuplicateAnalysis two;
    two.groups = {group(1000, 3), group(1500, 2)};
    // 2 * 1000 from the first group and 1 * 1500 from the second.
    EXPECT_EQ(two.logicalRedundantBytes(), 3500);
}

// The space freed on disk depends on which copy stays: keeping the one that occupies the most
// frees the least (the figure a scan expects), keeping the one that occupies the least frees the
// most. Logical bytes play no part: three 8 GiB sparse copies of 64 KiB of data free 128 KiB.
TEST(DuplicateRecords, AllocatedRedundantBytesByTheCopyKept) {
    // The 64-bit type matters: 8 * kGiB is 2^33, which does not fit into a 32-bit int.
    constexpr std::int64_t kGiB = std::int64_t{1} << 30;
    constexpr std::int64_t kKiB = 1024;
    // With the allocated sizes summed up, expected is the sum without the largest value and upper
    // is the sum without the smallest.
    struct Case {
        const char* name;
        std::vector<std::int64_t> allocated;
        std::int64_t expected;
        std::int64_t upper;
    };
    // In the mixed case, keeping the 8 GiB copy frees 2 * 64 KiB = 128 KiB, while keeping a sparse
    // one frees 8 GiB + 64 KiB. In the negative case -5 becomes 0, so keeping the 4096 copy frees
    // 0 and keeping the other frees 4096.
    const Case cases[] = {
        {"no copies", {}, 0, 0},
        {"one copy", {4096}, 0, 0},
        {"equal copies", {4096, 4096, 4096}, 8192, 8192},
        {"sparse copies", {64 * kKiB, 64 * kKiB, 64 * kKiB}, 128 * kKiB, 128 * kKiB},
        {"one written out, two sparse", {8 * kGiB, 64 * kKiB, 64 * kKiB}, 128 * kKiB, 8 * kGiB + 64 * kKiB},
        {"no blocks at all", {0, 0}, 0, 0},
        {"negative counts as nothing", {-5, 4096}, 0, 4096},
    };
    for (const Case& c : cases) {
        // Starts without members, because the loop adds them with their own allocated size. The
        // logical size stays at 8 GiB throughout and must not show in the results.
        ExactDuplicateGroup g = group(8 * kGiB, 0);
        ExactDirectoryGroup tree{"folder-x", "", "", {}, 8 * kGiB, 1, true};
        for (std::size_t i = 0; i < c.allocated.size(); ++i) {
            DuplicateFileCandidate member = file("/f" + std::to_string(i), 8 * kGiB);
            member.allocatedBytes = c.allocated[i];
            g.members.push_back(member);
            tree.paths.push_back("/d" + std::to_string(i));
            // This list runs parallel to paths: the value at an index belongs to the path at the
            // same index.
            tree.allocatedBytesPerPath.push_back(c.allocated[i]);
        }
        EXPECT_EQ(g.allocatedRedundantBytes(), c.expected) << c.name;
        EXPECT_EQ(g.allocatedRedundantUpperBytes(), c.upper) << c.name;
        EXPECT_EQ(tree.allocatedRedundantBytes(), c.expected) << c.name;
        EXPECT_EQ(tree.allocatedRedundantUpperBytes(), c.upper) << c.name;
    }

    // A root without a value counts nothing: a group built without the walk's space frees nothing.
    ExactDirectoryGroup bare{"folder-x", "", "", {"/a", "/b", "/c"}, 1000, 1, true};
    EXPECT_EQ(bare.allocatedRedundantBytes(), 0);
    // One value for three paths; the other two count as 0. Keeping /a therefore frees nothing, and
    // keeping /b or /c frees 4096.
    bare.allocatedBytesPerPath = {4096};
    EXPECT_EQ(bare.allocatedRedundantBytes(), 0);
    EXPECT_EQ(bare.allocatedRedundantUpperBytes(), 4096);

    // The analysis sums the expected figure of every group, probable ones included.
    ExactDuplicateAnalysis two;
    two.groups = {group(1000, 3), group(1500, 2)};
    two.groups[1].isByteVerified = false;
    // The second group now occupies 65536 and 1500 bytes. Keeping the larger copy frees 1500, so
    // the total is 2000 + 1500; the upper figure would have added 65536 instead.
    two.groups[1].members[0].allocatedBytes = 64 * kKiB;
    EXPECT_EQ(two.allocatedRedundantBytes(), 2000 + 1500);
    EXPECT_EQ(ExactDuplicateAnalysis{}.allocatedRedundantBytes(), 0);
}

TEST(DuplicateRecords, DepthWireTexts) {
    EXPECT_EQ(duplicateVerificationDepth("quick"), DuplicateVerificationDepth::quick);
    EXPECT_EQ(duplicateVerificationDepth("exact"), DuplicateVerificationDepth::exact);
    EXPECT_EQ(duplicateVerificationDepth("none"), DuplicateVerificationDepth::none);
    // The texts are case-sensitive, and an unknown or empty one gives no value instead of a
    // default depth.
    EXPECT_EQ(duplicateVerificationDepth("Quick"), std::nullopt);
    EXPECT_EQ(duplicateVerificationDepth(""), std::nullopt);
    EXPECT_TRUE(analyzesDuplicates(DuplicateVerificationDepth::quick));
    EXPECT_TRUE(analyzesDuplicates(DuplicateVerificationDepth::exact));
    // "none" is a valid depth, unlike an unknown text, but it asks for no duplicate analysis.
    EXPECT_FALSE(analyzesDuplicates(DuplicateVerificationDepth::none));
    EXPECT_EQ(toWire(DuplicateVerificationDepth::exact), "exact");
    // 4 * 1,048,576 bytes, which is 4 MiB.
    EXPECT_EQ(HashIO::chunkBytes, 4194304u);
}

TEST(DuplicateRecords, EqualityAndHashCoverEveryField) {
    const auto a = file("/a", 10);
    auto b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<DuplicateFileCandidate>{}(a), std::hash<DuplicateFileCandidate>{}(b));
    b.modifiedAtNs = 0; // absent and 0 differ
    EXPECT_NE(a, b);
    // Different values may in general share a hash; this pair must not, which shows that the
    // modification time goes into it.
    EXPECT_NE(std::hash<DuplicateFileCandidate>{}(a), std::hash<DuplicateFileCandidate>{}(b));

    ExactDuplicateAnalysis x;
    x.contentHashesByPath = {{"/a", "1"}, {"/b", "2"}, {"/c", "3"}};
    ExactDuplicateAnalysis y;
    // The larger reserve and the other insertion order can make the map iterate differently. Equal
    // content must still give equal hashes, so the hash may not depend on iteration order.
    y.contentHashesByPath.reserve(64);
    y.contentHashesByPath.emplace("/c", "3");
    y.contentHashesByPath.emplace("/a", "1");
    y.contentHashesByPath.emplace("/b", "2");
    EXPECT_EQ(x, y);
    EXPECT_EQ(std::hash<ExactDuplicateAnalysis>{}(x), std::hash<ExactDuplicateAnalysis>{}(y));
}

TEST(FolderTreeRecords, RedundantBytesAndMaximalGroups) {
    ExactDirectoryGroup g{"folder-x", "sha256:s", "sha256:e", {"/a", "/b"}, 1000, 1, true};
    EXPECT_EQ(g.logicalRedundantBytes(), 1000);
    g.paths.push_back("/c");
    EXPECT_EQ(g.logicalRedundantBytes(), 2000);
    g.paths.clear();
    // Without paths the count must not go below zero copies to free.
    EXPECT_EQ(g.logicalRedundantBytes(), 0);

    ExactDirectoryAnalysis analysis;
    analysis.groups = {{"folder-1", "", "", {"/a"}, 1, 1, false}, {"folder-2", "", "", {"/b"}, 1, 1, false}};
    EXPECT_TRUE(analysis.maximalGroups().empty());
    analysis.groups[1].isMaximal = true;
    analysis.groups.push_back({"folder-3", "", "", {"/c"}, 1, 1, true});
    const auto maximal = analysis.maximalGroups();
    // The groups come back in the order of the analysis, and folder-1, which is not maximal, is
    // left out.
    ASSERT_EQ(maximal.size(), 2u);
    EXPECT_EQ(maximal[0].id, "folder-2");
    EXPECT_EQ(maximal[1].id, "folder-3");
}

TEST(FolderTreeRecords, EntriesKeepTheirFieldsApart) {
    const DirectoryFingerprintEntry absent{"/r/l", "/r",         "l",          NodeKind::symlink,
                                           0,      std::nullopt, std::nullopt, std::nullopt};
    auto empty = absent;
    // A link target that is absent and one that is empty are different states, for equality as
    // well as for the hash.
    empty.symlinkTarget = "";
    EXPECT_NE(absent, empty);
    EXPECT_NE(std::hash<DirectoryFingerprintEntry>{}(absent), std::hash<DirectoryFingerprintEntry>{}(empty));
    auto occupying = absent;
    occupying.allocatedBytes = 4096;
    EXPECT_NE(absent, occupying);
    EXPECT_NE(std::hash<DirectoryFingerprintEntry>{}(absent), std::hash<DirectoryFingerprintEntry>{}(occupying));
    // The name keeps the form it was given in.
    const DirectoryFingerprintEntry nfd{"/r/e\xCC\x81", "/r", "e\xCC\x81", NodeKind::file, 1, {}, {}, {}};
    EXPECT_EQ(nfd.name, "e\xCC\x81");
    auto nfc = nfd;
    // The same letter as one code point instead of e and a combining accent. The entries differ
    // although the spellings are canonically equivalent, since names are compared as given.
    nfc.name = "\xC3\xA9";
    EXPECT_NE(nfd, nfc);
}
