#include <gtest/gtest.h>

#include <limits>

#include "engine/duplicates/duplicate_verification_depth.h"
#include "engine/duplicates/exact_duplicate_analysis.h"
#include "engine/duplicates/hash_io.h"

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
