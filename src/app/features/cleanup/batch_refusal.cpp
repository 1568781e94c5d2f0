#include "app/features/cleanup/batch_refusal.h"

#include "app/features/cleanup/same_action_id.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

namespace {

const NextBestAction* actionOf(const PreparedCleanupPlan& plan, const std::vector<NextBestAction>& actions) {
    for (const NextBestAction& action : actions) {
        if (sameActionID(action.id, plan.actionID)) return &action;
    }
    return nullptr;
}

} // namespace

std::string batchRefusalText(const std::string& error, std::size_t plansRun, const PreparedCleanupBatch& batch,
                             const std::vector<NextBestAction>& actions) {
    // A list holding an id twice is refused before any plan runs: no plan is to blame.
    if (repeatedActionID(actions)) return error;
    std::size_t ran = 0;
    for (const PreparedCleanupPlan& plan : batch.plans()) {
        const NextBestAction* action = actionOf(plan, actions);
        if (!action) continue;
        if (ran++ < plansRun) continue;
        return QVStrings::format("cleanup.error.action_refused", "%@: %@",
                                 {QVStrings::text(action->title, action->title), error});
    }
    return error;
}

} // namespace quorvane::app
