#include "engine/cleanup/cleanup_batch_plan_preparer.h"

#include <cstdint>
#include <unordered_map>

#include "engine/cleanup/cleanup_batch_preparation_error.h"
#include "engine/cleanup/cleanup_plan_preparer.h"
#include "engine/cleanup/overlapping_paths.h"
#include "engine/support/cancellation.h"
#include "engine/support/unicode.h"
#include "engine/support/uuid.h"

namespace quorvane {

// The one maker of batches besides decoding.
class PreparedCleanupBatchMaker {
public:
    static PreparedCleanupBatch make(std::vector<PreparedCleanupPlan> plans) {
        return PreparedCleanupBatch("batch-" + randomUUID(), Timestamp::now(), std::move(plans));
    }
};

namespace CleanupBatchPlanPreparer {

PreparedCleanupBatch prepare(const std::vector<NextBestAction>& actions,
                             const std::map<std::string, std::string>& keeperTargetIDs, bool verifyChecksums,
                             bool requireProofForSampledGroups, const CleanupProgress& progress) {
    // Keys compare by canonical equivalence.
    std::unordered_map<std::string, const std::string*> keepers;
    for (const auto& [actionID, targetID] : keeperTargetIDs) {
        keepers.emplace(unicode::nfc(actionID), &targetID);
    }
    const auto count = static_cast<std::int64_t>(actions.size());
    std::vector<PreparedCleanupPlan> plans;
    plans.reserve(actions.size());
    for (std::size_t i = 0; i < actions.size(); ++i) {
        const NextBestAction& action = actions[i];
        const auto keeper = keepers.find(unicode::nfc(action.id));
        if (keeper == keepers.end()) {
            throw CleanupBatchPreparationError::missingKeeper(action.id);
        }
        if (progress) {
            progress(static_cast<std::int64_t>(i), count, action.title);
        }
        const bool proof = verifyChecksums || (requireProofForSampledGroups &&
                                               action.verificationKind == ActionVerificationKind::probableFile);
        // Private to this action: nobody outside can cancel or pause a batch preparation.
        const NativeScanCancellation cancellation;
        plans.push_back(CleanupPlanPreparer::prepare(action, *keeper->second, proof, cancellation));
    }
    if (progress) {
        progress(count, count, "");
    }
    std::vector<std::string> overlaps = overlappingPaths(plans);
    if (!overlaps.empty()) {
        // Named by the actions' rows, which the user unticks, not by paths.
        std::vector<std::string> ids;
        std::vector<std::string> titles;
        for (const std::size_t index : overlappingPlans(plans)) {
            ids.push_back(actions[index].id);
            titles.push_back(actions[index].title);
        }
        throw CleanupBatchPreparationError::overlappingActions(std::move(overlaps), std::move(ids), titles);
    }
    return PreparedCleanupBatchMaker::make(std::move(plans));
}

} // namespace CleanupBatchPlanPreparer

} // namespace quorvane
