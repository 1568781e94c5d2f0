#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <sys/stat.h>

#include "engine/scan/native_file_scanner.h"
#include "engine/support/cancellation.h"
#include "support/sampled_pair_tree.h"

using namespace quorvane;

// The key figures call exact only what full digests proved: a pair the quick depth merely sampled
// (and that in truth differs in one byte) is counted apart, whatever its size.

namespace {

const KPIValue* sampledTile(const ScanSnapshot& snapshot, std::string_view id) {
    const auto it =
        std::find_if(snapshot.kpis.begin(), snapshot.kpis.end(), [id](const KPIValue& k) { return k.id == id; });
    return it == snapshot.kpis.end() ? nullptr : &*it;
}

std::int64_t sampledAllocatedBytesOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return static_cast<std::int64_t>(st.st_blocks) * 512;
}

ScanSnapshot scanSampledTreeAt(const std::string& root, DuplicateVerificationDepth depth) {
    NativeScanOptions options = test::scanOptions();
    options.duplicateVerification = depth;
    NativeScanCancellation token;
    return NativeFileScanner::scan(root, options, token);
}

} // namespace

TEST(SampledGroupFigures, QuickScanCountsTheSampledPairApartFromTheProvenGroups) {
    test::TempTree tree;
    const test::SampledPairTree t = test::buildSampledPairTree(tree);
    const ScanSnapshot snapshot = scanSampledTreeAt(tree.root(), DuplicateVerificationDepth::quick);

    // The sampled pair is a probable group with its own action.
    const auto probable = std::count_if(snapshot.actions.begin(), snapshot.actions.end(), [](const NextBestAction& a) {
        return a.verificationKind == ActionVerificationKind::probableFile;
    });
    ASSERT_EQ(probable, 1) << "the one differing byte must lie outside every sample";

    const KPIValue* groups = sampledTile(snapshot, "exact-groups");
    ASSERT_NE(groups, nullptr);
    EXPECT_EQ(groups->value, 2) << "the pair hashed whole and the folder pair";

    const KPIValue* ratio = sampledTile(snapshot, "duplicate-ratio");
    ASSERT_NE(ratio, nullptr);
    // The proven pair and the identical folders repeat; the sampled pair does not count.
    const auto redundant =
        static_cast<double>(std::min(sampledAllocatedBytesOf(t.exactA), sampledAllocatedBytesOf(t.exactB)) +
                            sampledAllocatedBytesOf(tree.path("folders/two/notes.txt")) +
                            sampledAllocatedBytesOf(tree.path("folders/two/more.txt")));
    EXPECT_DOUBLE_EQ(ratio->value, redundant / static_cast<double>(snapshot.scannedAllocatedBytes) * 100.0);

    const KPIValue* sampled = sampledTile(snapshot, "probable-groups");
    ASSERT_NE(sampled, nullptr);
    EXPECT_EQ(sampled->value, 1);
    EXPECT_EQ(sampled->label, "Wahrscheinliche Kopien");
    EXPECT_EQ(sampled->tone, CleanupRisk::review);
    // Coverage stays the last tile.
    EXPECT_EQ(snapshot.kpis.back().id, "coverage");
}

TEST(SampledGroupFigures, ExactScanProvesThePairDifferentAndHasNoSampledTile) {
    test::TempTree tree;
    test::buildSampledPairTree(tree);
    const ScanSnapshot snapshot = scanSampledTreeAt(tree.root(), DuplicateVerificationDepth::exact);

    EXPECT_EQ(sampledTile(snapshot, "probable-groups"), nullptr);
    ASSERT_NE(sampledTile(snapshot, "exact-groups"), nullptr);
    EXPECT_EQ(sampledTile(snapshot, "exact-groups")->value, 2);
    EXPECT_EQ(snapshot.kpis.size(), 5u);
}
