/*
 * Checks that scan options are raised to their lower limits by clamped(), that equality and
 * hashing cover the cache path, and that stage names are matched exactly. The options helper
 * builds complete values from a few numbers, and the tests compare these before and after
 * clamping. Clamping is a separate step that returns a new value: neither construction nor
 * comparison does it.
 */
#include <gtest/gtest.h>

#include "engine/vocabulary/native_scan_options.h"
#include "engine/vocabulary/native_scan_stage.h"

using namespace quorvane;

namespace {

// The last parameter fills all six remaining limits at once, so one number per case tests them
// together. Its default of 30000 lies above their floor and stays untouched by clamping.
NativeScanOptions options(std::int64_t depth, std::int64_t children, std::int64_t minimumSize,
                          std::optional<std::string> cache = std::nullopt, std::int64_t other = 30000) {
    return NativeScanOptions{.includeHidden = false,
                             .crossMounts = false,
                             .analyzeExactDuplicates = true,
                             .maximumVisualDepth = depth,
                             .maximumChildrenPerDirectory = children,
                             .maximumVisualDirectoryNodes = other,
                             .maximumVisualFileNodes = other,
                             .maximumExactDuplicateCandidates = other,
                             .maximumDirectoryFingerprintEntries = other,
                             .minimumExactDuplicateFileSize = minimumSize,
                             .duplicateVerification = DuplicateVerificationDepth::quick,
                             .contentHashCachePath = std::move(cache),
                             .advisoryMinimumColdBytes = other,
                             .advisoryMinimumOutlierBytes = other};
}

} // namespace

// The floor is 4 for children per directory and 1 for every other limit. The row -5, 3, -1, -7
// therefore becomes 1, 4, 1, 1. The rows at the floor and just above it must come back unchanged.
TEST(NativeScanOptions, ClampedRaisesEveryLimitToItsFloor) {
    struct Case {
        std::int64_t depth, children, minimumSize, other;
        std::int64_t wantDepth, wantChildren, wantMinimumSize, wantOther;
    };
    const Case cases[] = {
        {4, 80, 65536, 30000, 4, 80, 65536, 30000},
        {0, 0, 0, 0, 1, 4, 1, 1},
        {-5, 3, -1, -7, 1, 4, 1, 1},
        {1, 4, 1, 1, 1, 4, 1, 1},
        {2, 5, 2, 2, 2, 5, 2, 2},
    };
    for (const Case& c : cases) {
        const NativeScanOptions o = options(c.depth, c.children, c.minimumSize, std::nullopt, c.other).clamped();
        EXPECT_EQ(o.maximumVisualDepth, c.wantDepth);
        EXPECT_EQ(o.maximumChildrenPerDirectory, c.wantChildren);
        EXPECT_EQ(o.minimumExactDuplicateFileSize, c.wantMinimumSize);
        // Each of the six fields filled from the same number is checked by itself, so a limit left
        // out of the clamping is noticed.
        for (const std::int64_t v :
             {o.maximumVisualDirectoryNodes, o.maximumVisualFileNodes, o.maximumExactDuplicateCandidates,
              o.maximumDirectoryFingerprintEntries, o.advisoryMinimumColdBytes, o.advisoryMinimumOutlierBytes}) {
            EXPECT_EQ(v, c.wantOther);
        }
    }
}

TEST(NativeScanOptions, EqualityAndHashCoverTheCacheLocation) {
    const NativeScanOptions without = options(4, 80, 65536);
    const NativeScanOptions withEmpty = options(4, 80, 65536, std::string());
    const NativeScanOptions with = options(4, 80, 65536, std::string("/tmp/cache.sqlite"));
    // No cache path and an empty one are different settings.
    EXPECT_NE(without, withEmpty);
    EXPECT_NE(without, with);
    EXPECT_EQ(with, options(4, 80, 65536, std::string("/tmp/cache.sqlite")));
    // Unequal values may share a hash by the language's rules, so this holds only if the hash
    // tells an absent path from an empty one.
    EXPECT_NE(std::hash<NativeScanOptions>{}(without), std::hash<NativeScanOptions>{}(withEmpty));
    // Clamped values compare as stored.
    EXPECT_EQ(options(0, 0, 0).clamped(), options(1, 4, 1));
    EXPECT_EQ(options(0, 0, 0).clamped(), options(1, 4, 1).clamped());
    // Without clamping the raw numbers are compared, although both would lead to the same limits.
    EXPECT_NE(options(0, 0, 0), options(1, 4, 1));
    EXPECT_EQ(std::hash<NativeScanOptions>{}(options(0, 0, 0).clamped()),
              std::hash<NativeScanOptions>{}(options(1, 4, 1)));
}

TEST(NativeScanOptions, FlagsDepthAndCacheAreStoredUnchanged) {
    // Every flag is set to a definite value and then sent through clamped(), which must copy what
    // is not a limit as it is.
    const NativeScanOptions o = NativeScanOptions{.includeHidden = true,
                                                  .crossMounts = true,
                                                  .analyzeExactDuplicates = false,
                                                  .maximumVisualDepth = 4,
                                                  .maximumChildrenPerDirectory = 80,
                                                  .duplicateVerification = DuplicateVerificationDepth::none,
                                                  .contentHashCachePath = std::string("/x")}
                                    .clamped();
    EXPECT_TRUE(o.includeHidden);
    EXPECT_TRUE(o.crossMounts);
    EXPECT_FALSE(o.analyzeExactDuplicates);
    EXPECT_EQ(o.duplicateVerification, DuplicateVerificationDepth::none);
    EXPECT_EQ(o.contentHashCachePath, std::optional<std::string>("/x"));
}

// There is no trimming and no case folding: a trailing space or a capital letter gives no stage.
TEST(NativeScanStage, OnlyExactTextValuesMakeAStage) {
    for (const char* text : {"Counting", "", "counting ", "ENUMERATING"}) {
        EXPECT_FALSE(nativeScanStage(text)) << text;
    }
    EXPECT_EQ(nativeScanStage("counting"), NativeScanStage::counting);
    EXPECT_EQ(nativeScanStage("aggregating"), NativeScanStage::aggregating);
}
