#include "engine/cleanup/cleanup_batch_executor.h"

#include <cstdint>
#include <unordered_map>

#include "engine/cleanup/cleanup_batch_execution_error.h"
#include "engine/cleanup/cleanup_failure_text.h"
#include "engine/cleanup/cleanup_plan_preparer.h"
#include "engine/support/unicode.h"

namespace quorvane::CleanupBatchExecutor {

std::vector<CleanupExecutionJournal> execute(const std::vector<NextBestAction>& actions,
                                             const PreparedCleanupBatch& batch,
                                             const std::map<std::string, CleanupExecutionMethod>& methodsByActionID,
                                             const std::string& journalDirectory, const CleanupProgress& progress) {
    return execute(actions, batch, methodsByActionID, journalDirectory, progress, CleanupExecutorSeams{});
}

std::vector<CleanupExecutionJournal> execute(const std::vector<NextBestAction>& actions,
                                             const PreparedCleanupBatch& batch, const std::string& journalDirectory) {
    return execute(actions, batch, {}, journalDirectory, CleanupProgress{}, CleanupExecutorSeams{});
}

namespace {

// Runs the plans, appending each journal to `journals` as it comes, so a caller that catches still
// has the journals of the plans before the failing one.
void runPlans(const std::vector<NextBestAction>& actions, const PreparedCleanupBatch& batch,
              const std::map<std::string, CleanupExecutionMethod>& methodsByActionID,
              const std::string& journalDirectory, const CleanupProgress& progress, const CleanupExecutorSeams& seams,
              std::vector<CleanupExecutionJournal>& journals) {
    // Ids compare by canonical equivalence; two actions under one id would leave open which of
    // them a plan belongs to.
    std::unordered_map<std::string, const NextBestAction*> actionsByID;
    for (const NextBestAction& action : actions) {
        if (!actionsByID.emplace(unicode::nfc(action.id), &action).second) {
            throw CleanupBatchExecutionError::duplicateActionID(action.id);
        }
    }
    std::unordered_map<std::string, CleanupExecutionMethod> methods;
    for (const auto& [actionID, method] : methodsByActionID) {
        methods.emplace(unicode::nfc(actionID), method);
    }

    const std::vector<PreparedCleanupPlan>& plans = batch.plans();
    const auto methodOf = [&](const std::string& key) {
        const auto method = methods.find(key);
        return method == methods.end() ? CleanupExecutionMethod::moveToTrash : method->second;
    };
    // A trash, or a folder holding one, never goes into a trash: refused for the whole batch before any
    // plan runs, not after the plans before it.
    for (const PreparedCleanupPlan& plan : plans) {
        const std::string key = unicode::nfc(plan.actionID);
        if (actionsByID.contains(key)) {
            CleanupPlanPreparer::requireMethodFits(plan, methodOf(key));
        }
    }
    const auto count = static_cast<std::int64_t>(plans.size());
    for (std::size_t i = 0; i < plans.size(); ++i) {
        const std::string key = unicode::nfc(plans[i].actionID);
        const auto found = actionsByID.find(key);
        if (found == actionsByID.end()) {
            continue;
        }
        const NextBestAction& action = *found->second;
        if (progress) {
            progress(static_cast<std::int64_t>(i), count, action.title);
        }
        journals.push_back(CleanupExecutor::execute(action, plans[i], methodOf(key), journalDirectory, seams));
        if (journals.back().status != CleanupExecutionStatus::completed) {
            break;
        }
    }
    if (progress) {
        progress(count, count, "");
    }
}

} // namespace

std::vector<CleanupExecutionJournal> execute(const std::vector<NextBestAction>& actions,
                                             const PreparedCleanupBatch& batch,
                                             const std::map<std::string, CleanupExecutionMethod>& methodsByActionID,
                                             const std::string& journalDirectory, const CleanupProgress& progress,
                                             const CleanupExecutorSeams& seams) {
    std::vector<CleanupExecutionJournal> journals;
    runPlans(actions, batch, methodsByActionID, journalDirectory, progress, seams, journals);
    return journals;
}

CleanupBatchRun run(const std::vector<NextBestAction>& actions, const PreparedCleanupBatch& batch,
                    const std::map<std::string, CleanupExecutionMethod>& methodsByActionID,
                    const std::string& journalDirectory, const CleanupProgress& progress,
                    const CleanupExecutorSeams& seams) {
    CleanupBatchRun out;
    try {
        runPlans(actions, batch, methodsByActionID, journalDirectory, progress, seams, out.journals);
    } catch (const std::exception& error) {
        out.errorDescription = cleanupFailureText(error);
    }
    return out;
}

} // namespace quorvane::CleanupBatchExecutor
