#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "engine/scan/native_file_scanner.h"
#include "engine/scan/sparse_copies_fixture.h"
#include "engine/support/cancellation.h"
#include "engine/vocabulary/scan_identity.h"

using namespace quorvane;

namespace {

const KPIValue& tile(const ScanSnapshot& snapshot, std::string_view id) {
    const auto it =
        std::find_if(snapshot.kpis.begin(), snapshot.kpis.end(), [id](const KPIValue& kpi) { return kpi.id == id; });
    if (it == snapshot.kpis.end()) {
        throw std::runtime_error("no tile " + std::string(id));
    }
    return *it;
}

// The action of the given kinds whose first target is the path.
std::optional<NextBestAction> actionFor(const ScanSnapshot& snapshot, const std::string& path,
                                        std::initializer_list<ActionVerificationKind> kinds) {
    const std::string hint = NativeFileScanner::pathHint(path);
    for (const NextBestAction& action : snapshot.actions) {
        const bool kindMatches =
            action.verificationKind && std::find(kinds.begin(), kinds.end(), *action.verificationKind) != kinds.end();
        if (kindMatches && !action.targets.empty() && action.targets.front().pathHint == hint) {
            return action;
        }
    }
    return std::nullopt;
}

} // namespace

// Three 8 GiB images of 64 KiB data each and an ordinary pair, scanned for real at both depths:
// the share and every saving are measured in the space the copies occupy, so the share stays
// within 100 % and no saving exceeds what the scan holds.
TEST(SparseCopiesScan, ShareAndSavingsCountTheSpaceTheCopiesOccupy) {
    test::TempTree tree;
    const test::SparseCopiesTree built = test::buildSparseCopiesTree(tree);
    if (!test::isSparse(built)) {
        GTEST_SKIP() << "the temporary file system keeps no holes";
    }
    const test::RedundantSpace images = test::redundantAllocatedBytes(built.images);
    const test::RedundantSpace ordinary = test::redundantAllocatedBytes(built.ordinary);

    for (const auto depth : {DuplicateVerificationDepth::quick, DuplicateVerificationDepth::exact}) {
        SCOPED_TRACE(toWire(depth));
        NativeScanOptions options = test::scanOptions();
        options.duplicateVerification = depth;
        NativeScanCancellation token;
        const ScanSnapshot snapshot = NativeFileScanner::scan(tree.root(), options, token);
        const std::int64_t scanned = snapshot.scannedAllocatedBytes;
        ASSERT_GT(scanned, 0);
        ASSERT_LT(scanned, test::kSparseImageBytes); // the whole scan is far smaller than one image

        const KPIValue& share = tile(snapshot, "duplicate-ratio");
        EXPECT_LE(share.value, 100.0);
        // The quick depth only samples the images as files, but their folders are identical trees:
        // the share holds them at both depths, once.
        EXPECT_DOUBLE_EQ(share.value, static_cast<double>(images.keepingLargest + ordinary.keepingLargest) /
                                          static_cast<double>(scanned) * 100.0);

        const auto imageFiles = actionFor(snapshot, built.images[0],
                                          {ActionVerificationKind::exactFile, ActionVerificationKind::probableFile});
        ASSERT_TRUE(imageFiles);
        EXPECT_EQ(imageFiles->savingsBasis, SavingsBasis::physicalEstimate);
        EXPECT_EQ(imageFiles->savingsExpectedBytes, images.keepingLargest);
        EXPECT_EQ(imageFiles->savingsUpperBoundBytes, images.keepingSmallest);
        EXPECT_EQ(imageFiles->targets.front().logicalBytes, test::kSparseImageBytes);

        const auto imageFolders = actionFor(snapshot, tree.path("vm-a"), {ActionVerificationKind::exactDirectory});
        ASSERT_TRUE(imageFolders);
        EXPECT_EQ(imageFolders->savingsBasis, SavingsBasis::physicalEstimate);
        EXPECT_EQ(imageFolders->savingsExpectedBytes, images.keepingLargest);
        EXPECT_EQ(imageFolders->savingsUpperBoundBytes, images.keepingSmallest);

        const auto pair = actionFor(snapshot, built.ordinary[1], {ActionVerificationKind::exactFile});
        ASSERT_TRUE(pair);
        EXPECT_EQ(pair->savingsBasis, SavingsBasis::physicalEstimate);
        EXPECT_EQ(pair->savingsExpectedBytes, ordinary.keepingLargest);

        for (const NextBestAction& action : snapshot.actions) {
            EXPECT_LE(action.savingsExpectedBytes, scanned) << action.id;
            EXPECT_LE(action.savingsUpperBoundBytes, scanned) << action.id;
        }
    }
}
