/*
 * Prepares next-best actions as one batch, each action going through CleanupPlanPreparer with the
 * keeper chosen for it. An action its preparer refuses ends up among the left-out ones, while a
 * missing keeper or overlapping plans end the whole call with an exception. Overlaps can be judged
 * only once every plan exists, so that check follows the loop, and the batch gets its id and
 * timestamp last.
 */
#include "engine/cleanup/cleanup_batch_plan_preparer.h"

#include <cstdint>
#include <unordered_map>

#include "engine/cleanup/cleanup_batch_preparation_error.h"
#include "engine/cleanup/cleanup_failure_text.h"
#include "engine/cleanup/cleanup_plan_preparation_error.h"
#include "engine/cleanup/cleanup_plan_preparer.h"
#include "engine/cleanup/overlapping_paths.h"
#include "engine/support/cancellation.h"
#include "engine/support/unicode.h"
#include "engine/support/uuid.h"

namespace quorvane {

// The one maker of batches besides decoding.
class PreparedCleanupBatchMaker {
public:
    static PreparedCleanupBatch make(std::vector<PreparedCleanupPlan> plans,
                                     std::vector<LeftOutCleanupAction> leftOut) {
        return PreparedCleanupBatch("batch-" + randomUUID(), Timestamp::now(), std::move(plans), std::move(leftOut));
    }
};

namespace CleanupBatchPlanPreparer {

namespace {

// One action's refusal, said as every cleanup failure is said.
LeftOutCleanupAction leftOutBy(const NextBestAction& action, const Error& error) {
    // The cast gives null for an engine error of another type, so provedDifferent is true only for
    // the preparer's notIdentical refusal; every other refusal keeps just its reason text.
    const auto* refusal = dynamic_cast<const CleanupPlanPreparationError*>(&error);
    return LeftOutCleanupAction{.actionID = action.id,
                                .reason = cleanupFailureText(error),
                                .provedDifferent =
                                    refusal && refusal->kind() == CleanupPlanPreparationError::Kind::notIdentical};
}

// `actionOfPlan` maps a plan's position to its action's position, since the two drift apart once
// an action is left out. With three actions and the second refused it holds {0, 2}, so an overlap
// at plan 1 names action 2.
void refuseOverlaps(const std::vector<NextBestAction>& actions, const std::vector<PreparedCleanupPlan>& plans,
                    const std::vector<std::size_t>& actionOfPlan) {
    std::vector<std::string> overlaps = overlappingPaths(plans);
    if (overlaps.empty()) {
        return;
    }
    // Named by the actions' rows, which the user unticks, not by paths.
    std::vector<std::string> ids;
    std::vector<std::string> titles;
    // Ids and titles are filled in one pass, which keeps them in the same order as
    // overlappingActions expects.
    for (const std::size_t index : overlappingPlans(plans)) {
        ids.push_back(actions[actionOfPlan[index]].id);
        titles.push_back(actions[actionOfPlan[index]].title);
    }
    throw CleanupBatchPreparationError::overlappingActions(std::move(overlaps), std::move(ids), titles);
}

} // namespace

PreparedCleanupBatch prepare(const std::vector<NextBestAction>& actions,
                             const std::map<std::string, std::string>& keeperTargetIDs, bool verifyChecksums,
                             bool requireProofForSampledGroups, const CleanupProgress& progress) {
    // Keys compare by canonical equivalence.
    std::unordered_map<std::string, const std::string*> keepers;
    for (const auto& [actionID, targetID] : keeperTargetIDs) {
        // The stored pointer refers into the caller's map, which outlives this call. emplace
        // leaves an existing entry alone, so of two ids that normalise alike the first in map
        // order wins.
        keepers.emplace(unicode::nfc(actionID), &targetID);
    }
    const auto count = static_cast<std::int64_t>(actions.size());
    std::vector<PreparedCleanupPlan> plans;
    std::vector<std::size_t> actionOfPlan;
    std::vector<LeftOutCleanupAction> leftOut;
    plans.reserve(actions.size());
    for (std::size_t i = 0; i < actions.size(); ++i) {
        const NextBestAction& action = actions[i];
        const auto keeper = keepers.find(unicode::nfc(action.id));
        if (keeper == keepers.end()) {
            // Thrown outside the try below: inside it, this engine Error would be caught and only
            // leave the action out. Plans already prepared are dropped with the exception.
            throw CleanupBatchPreparationError::missingKeeper(action.id);
        }
        if (progress) {
            progress(static_cast<std::int64_t>(i), count, action.title);
        }
        const bool proof = verifyChecksums || (requireProofForSampledGroups &&
                                               action.verificationKind == ActionVerificationKind::probableFile);
        // Private to this action: nobody outside can cancel or pause a batch preparation.
        const NativeScanCancellation cancellation;
        try {
            plans.push_back(CleanupPlanPreparer::prepare(action, *keeper->second, proof, cancellation));
            // Reached only when prepare returned, so both lists grow together and a refused action
            // leaves neither a plan nor an index.
            actionOfPlan.push_back(i);
        } catch (const Error& error) {
            // One action's refusal is its own: the others are prepared and run without it.
            leftOut.push_back(leftOutBy(action, error));
        }
    }
    if (progress) {
        // The count covers left-out actions too: three actions with one refused still end in (3,
        // 3, ""). An overlap refusal can still follow this call.
        progress(count, count, "");
    }
    refuseOverlaps(actions, plans, actionOfPlan);
    return PreparedCleanupBatchMaker::make(std::move(plans), std::move(leftOut));
}

} // namespace CleanupBatchPlanPreparer

} // namespace quorvane
