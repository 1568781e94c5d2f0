#include "engine/cleanup/method_fit.h"

#include "engine/cleanup/cleanup_execution_error.h"
#include "engine/cleanup/cleanup_plan_preparation_error.h"
#include "engine/cleanup/prepared_cleanup_plan.h"
#include "engine/support/unicode.h"

namespace quorvane::methodfit {

using Kind = CleanupPlanPreparationError::Kind;

namespace {

// A move into a trash that would not take the item away: a lower layer's item would be copied up,
// a folder holding another file system would take it along where no emptying enters it. Only a
// permanent deletion runs such a plan.
void requireStaysInPlace(const CleanupConfirmation& confirmation) {
    if (!confirmation.lowerLayerItems.empty()) {
        throw CleanupPlanPreparationError(Kind::lowerLayerIntoTrash, confirmation.lowerLayerItems.front());
    }
    if (!confirmation.otherFileSystems.empty()) {
        throw CleanupPlanPreparationError(Kind::otherFileSystemIntoTrash, confirmation.otherFileSystems.front());
    }
}

} // namespace

void requireFits(const PreparedCleanupPlan& plan, CleanupExecutionMethod method) {
    if (!plan.confirmation) {
        return;
    }
    if (method == CleanupExecutionMethod::replaceWithSymbolicLink && plan.confirmation->linksUnsupportedOn) {
        throw CleanupPlanPreparationError(Kind::linksUnsupported, *plan.confirmation->linksUnsupportedOn);
    }
    const bool forGood = method == CleanupExecutionMethod::deletePermanently;
    switch (plan.confirmation->trashRole) {
    case TrashRole::emptied:
        if (!forGood) throw CleanupPlanPreparationError(Kind::trashIntoTrash, plan.canonicalPath);
        break;
    case TrashRole::holdsTrash:
        // No method removes a trash whole: moved, it would go into itself; deleted, with every item
        // in it, not only the ones its trash lists.
        throw CleanupPlanPreparationError(forGood ? Kind::targetHoldsTrash : Kind::folderWithTrashIntoTrash,
                                          plan.canonicalPath);
    case TrashRole::none:
        break;
    }
    if (!forGood) {
        requireStaysInPlace(*plan.confirmation);
    }
}

bool linkWouldPointIntoItself(const PreparedCleanupPlan& plan) {
    const std::string kept = unicode::nfc(plan.canonicalPath);
    for (const PreparedCleanupOperation& operation : plan.operations) {
        const std::string removed = unicode::nfc(operation.originalPath);
        const std::string inside = removed.ends_with('/') ? removed : removed + "/";
        if (kept == removed || kept.starts_with(inside)) {
            return true;
        }
    }
    return false;
}

bool accepts(const PreparedCleanupPlan& plan, CleanupExecutionMethod method) {
    try {
        requireFits(plan, method);
    } catch (const CleanupPlanPreparationError&) {
        return false;
    }
    return method != CleanupExecutionMethod::replaceWithSymbolicLink || !linkWouldPointIntoItself(plan);
}

std::optional<std::string> refusal(const PreparedCleanupPlan& plan, CleanupExecutionMethod method) {
    try {
        requireFits(plan, method);
    } catch (const CleanupPlanPreparationError& refused) {
        return std::string(refused.what());
    }
    if (!accepts(plan, method)) return std::string(CleanupExecutionError::methodNotApplicable().what());
    return std::nullopt;
}

} // namespace quorvane::methodfit

namespace quorvane {

// The plan answers its callers by this rule; defined here so that the plan's own file needs nothing above it.
bool PreparedCleanupPlan::acceptsMethod(CleanupExecutionMethod method) const {
    return methodfit::accepts(*this, method);
}

std::optional<std::string> PreparedCleanupPlan::methodRefusal(CleanupExecutionMethod method) const {
    return methodfit::refusal(*this, method);
}

} // namespace quorvane
