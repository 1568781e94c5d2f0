#include <gtest/gtest.h>

#include <limits>

#include "engine/duplicates/directory_fingerprint_entry.h"
#include "engine/duplicates/exact_directory_analysis.h"
#include "engine/duplicates/exact_duplicate_analysis.h"
#include "engine/duplicates/hash_io.h"
#include "engine/vocabulary/duplicate_verification_depth.h"

using namespace quorvane;

namespace {

DuplicateFileCandidate file(std::string path, std::int64_t bytes) {
    return {std::move(path), bytes, bytes, "id:" + std::to_string(bytes), std::nullopt};
}

ExactDuplicateGroup group(std::int64_t bytesPerCopy, std::size_t members) {
    ExactDuplicateGroup g{"duplicate-0123456789abcdef0123", "sha256:x", bytesPerCopy, {}, true};
    for (std::size_t i = 0; i < members; ++i) {
        g.members.push_back(file("/f" + std::to_string(i), bytesPerCopy));
    }
    return g;
}

} // namespace

TEST(DuplicateRecords, RedundantBytesOfGroupsAndAnalysis) {
    EXPECT_EQ(group(1000, 3).logicalRedundantBytes(), 2000);
    EXPECT_EQ(group(1000, 0).logicalRedundantBytes(), 0);
    EXPECT_EQ(group(1000, 1).logicalRedundantBytes(), 0);
    // Absurd sizes clamp instead of wrapping negative.
    EXPECT_EQ(group(std::numeric_limits<std::int64_t>::max(), 3).logicalRedundantBytes(),
              std::numeric_limits<std::int64_t>::max());

    ExactDuplicateAnalysis empty;
    EXPECT_EQ(empty.logicalRedundantBytes(), 0);
    ExactDuplicateAnalysis two;
    two.groups = {group(1000, 3), group(1500, 2)};
    EXPECT_EQ(two.logicalRedundantBytes(), 3500);
}

TEST(DuplicateRecords, DepthWireTexts) {
    EXPECT_EQ(duplicateVerificationDepth("quick"), DuplicateVerificationDepth::quick);
    EXPECT_EQ(duplicateVerificationDepth("exact"), DuplicateVerificationDepth::exact);
    EXPECT_EQ(duplicateVerificationDepth("none"), DuplicateVerificationDepth::none);
    EXPECT_EQ(duplicateVerificationDepth("Quick"), std::nullopt);
    EXPECT_EQ(duplicateVerificationDepth(""), std::nullopt);
    EXPECT_TRUE(analyzesDuplicates(DuplicateVerificationDepth::quick));
    EXPECT_TRUE(analyzesDuplicates(DuplicateVerificationDepth::exact));
    EXPECT_FALSE(analyzesDuplicates(DuplicateVerificationDepth::none));
    EXPECT_EQ(toWire(DuplicateVerificationDepth::exact), "exact");
    EXPECT_EQ(HashIO::chunkBytes, 4194304u);
}

TEST(DuplicateRecords, EqualityAndHashCoverEveryField) {
    const auto a = file("/a", 10);
    auto b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<DuplicateFileCandidate>{}(a), std::hash<DuplicateFileCandidate>{}(b));
    b.modifiedAtNs = 0; // absent and 0 differ
    EXPECT_NE(a, b);
    EXPECT_NE(std::hash<DuplicateFileCandidate>{}(a), std::hash<DuplicateFileCandidate>{}(b));

    ExactDuplicateAnalysis x;
    x.contentHashesByPath = {{"/a", "1"}, {"/b", "2"}, {"/c", "3"}};
    ExactDuplicateAnalysis y;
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
    EXPECT_EQ(g.logicalRedundantBytes(), 0);

    ExactDirectoryAnalysis analysis;
    analysis.groups = {{"folder-1", "", "", {"/a"}, 1, 1, false}, {"folder-2", "", "", {"/b"}, 1, 1, false}};
    EXPECT_TRUE(analysis.maximalGroups().empty());
    analysis.groups[1].isMaximal = true;
    analysis.groups.push_back({"folder-3", "", "", {"/c"}, 1, 1, true});
    const auto maximal = analysis.maximalGroups();
    ASSERT_EQ(maximal.size(), 2u);
    EXPECT_EQ(maximal[0].id, "folder-2");
    EXPECT_EQ(maximal[1].id, "folder-3");
}

TEST(FolderTreeRecords, EntriesKeepTheirFieldsApart) {
    const DirectoryFingerprintEntry absent{"/r/l", "/r",         "l",          NodeKind::symlink,
                                           0,      std::nullopt, std::nullopt, std::nullopt};
    auto empty = absent;
    empty.symlinkTarget = "";
    EXPECT_NE(absent, empty);
    EXPECT_NE(std::hash<DirectoryFingerprintEntry>{}(absent), std::hash<DirectoryFingerprintEntry>{}(empty));
    // The name keeps the form it was given in.
    const DirectoryFingerprintEntry nfd{"/r/e\xCC\x81", "/r", "e\xCC\x81", NodeKind::file, 1, {}, {}, {}};
    EXPECT_EQ(nfd.name, "e\xCC\x81");
    auto nfc = nfd;
    nfc.name = "\xC3\xA9";
    EXPECT_NE(nfd, nfc);
}
