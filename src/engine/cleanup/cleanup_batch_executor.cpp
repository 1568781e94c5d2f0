#include "engine/cleanup/cleanup_batch_executor.h"

#include <cstdint>
#include <unordered_map>

#include "engine/cleanup/batch_run_file.h"
#include "engine/cleanup/cleanup_batch_execution_error.h"
#include "engine/cleanup/cleanup_failure_text.h"
#include "engine/support/error.h"
#include "engine/support/unicode.h"
#include "engine/support/uuid.h"

namespace quorvane::CleanupBatchExecutor {

CleanupBatchRun execute(const std::vector<NextBestAction>& actions, const PreparedCleanupBatch& batch,
                        const std::map<std::string, CleanupExecutionMethod>& methodsByActionID,
                        const std::string& journalDirectory, const CleanupProgress& progress) {
    return execute(actions, batch, methodsByActionID, journalDirectory, progress, CleanupExecutorSeams{});
}

CleanupBatchRun execute(const std::vector<NextBestAction>& actions, const PreparedCleanupBatch& batch,
                        const std::string& journalDirectory) {
    return execute(actions, batch, {}, journalDirectory, CleanupProgress{}, CleanupExecutorSeams{});
}

namespace {

// Ids compare by canonical equivalence; two actions under one id would leave open which of them a
// plan belongs to.
std::unordered_map<std::string, const NextBestAction*> indexByID(const std::vector<NextBestAction>& actions) {
    std::unordered_map<std::string, const NextBestAction*> actionsByID;
    for (const NextBestAction& action : actions) {
        if (!actionsByID.emplace(unicode::nfc(action.id), &action).second) {
            throw CleanupBatchExecutionError::duplicateActionID(action.id);
        }
    }
    return actionsByID;
}

// How many items a plan's run takes up, as its record counts them: each item of the trash it
// empties, else each operation's item.
std::int64_t batchItemsOf(const PreparedCleanupPlan& plan) {
    const bool emptiesTrash = plan.emptiesTrash() && plan.operations.size() == 1;
    return static_cast<std::int64_t>(emptiesTrash ? plan.trashItemCount() : plan.operations.size());
}

// The mark every journal of this run carries: the items of all plans that run, told after a kill
// as the one run the user confirmed.
CleanupBatchRunMark markOf(const PreparedCleanupBatch& batch,
                           const std::unordered_map<std::string, const NextBestAction*>& actionsByID) {
    CleanupBatchRunMark mark{.id = "run-" + randomUUID(), .items = 0, .copies = true};
    for (const PreparedCleanupPlan& plan : batch.plans()) {
        if (actionsByID.contains(unicode::nfc(plan.actionID))) {
            mark.items += batchItemsOf(plan);
            mark.copies = mark.copies && plan.verificationKind != CleanupVerificationKind::reclaimableDirectory;
        }
    }
    return mark;
}

// Runs one plan into `out`: its journal, or its refusal. The executor checks the method against the
// plan (requireMethodFits) before anything else.
void runPlan(const NextBestAction& action, const PreparedCleanupPlan& plan, CleanupExecutionMethod method,
             const std::string& journalDirectory, const CleanupExecutorSeams& seams, const CleanupBatchRunMark& mark,
             CleanupBatchRun& out) {
    try {
        out.journals.push_back(CleanupExecutor::execute(action, plan, method, journalDirectory, seams, mark));
    } catch (const Error& error) {
        out.refusedPlans.push_back(
            CleanupBatchRefusedPlan{.actionID = action.id, .planID = plan.id, .reason = cleanupFailureText(error)});
    }
}

// Runs the plans, adding each journal or refusal to `out` as it comes, so a caller that catches
// still has those of the plans before.
void runPlans(const std::vector<NextBestAction>& actions, const PreparedCleanupBatch& batch,
              const std::map<std::string, CleanupExecutionMethod>& methodsByActionID,
              const std::string& journalDirectory, const CleanupProgress& progress, const CleanupExecutorSeams& seams,
              CleanupBatchRun& out) {
    const std::unordered_map<std::string, const NextBestAction*> actionsByID = indexByID(actions);
    std::unordered_map<std::string, CleanupExecutionMethod> methods;
    for (const auto& [actionID, method] : methodsByActionID) {
        methods.emplace(unicode::nfc(actionID), method);
    }
    const CleanupBatchRunMark mark = markOf(batch, actionsByID);
    // While the batch runs, word of it in the journal folder: a kill between two plans leaves no
    // journal started, and this then tells of the run.
    batchrunfile::Holder holder(journalDirectory, mark, seams.fileOperations);
    const std::vector<PreparedCleanupPlan>& plans = batch.plans();
    const auto count = static_cast<std::int64_t>(plans.size());
    for (std::size_t i = 0; i < plans.size(); ++i) {
        const std::string key = unicode::nfc(plans[i].actionID);
        const auto found = actionsByID.find(key);
        if (found == actionsByID.end()) {
            continue;
        }
        if (progress) {
            progress(static_cast<std::int64_t>(i), count, found->second->title);
        }
        const auto chosen = methods.find(key);
        const CleanupExecutionMethod method =
            chosen == methods.end() ? CleanupExecutionMethod::moveToTrash : chosen->second;
        holder.hold(method);
        // A plan that fails does not stop the others: each is its own action with its own journal.
        runPlan(*found->second, plans[i], method, journalDirectory, seams, mark, out);
    }
    if (progress) {
        progress(count, count, "");
    }
}

} // namespace

CleanupBatchRun execute(const std::vector<NextBestAction>& actions, const PreparedCleanupBatch& batch,
                        const std::map<std::string, CleanupExecutionMethod>& methodsByActionID,
                        const std::string& journalDirectory, const CleanupProgress& progress,
                        const CleanupExecutorSeams& seams) {
    CleanupBatchRun out;
    runPlans(actions, batch, methodsByActionID, journalDirectory, progress, seams, out);
    return out;
}

CleanupBatchRun run(const std::vector<NextBestAction>& actions, const PreparedCleanupBatch& batch,
                    const std::map<std::string, CleanupExecutionMethod>& methodsByActionID,
                    const std::string& journalDirectory, const CleanupProgress& progress,
                    const CleanupExecutorSeams& seams) {
    CleanupBatchRun out;
    try {
        runPlans(actions, batch, methodsByActionID, journalDirectory, progress, seams, out);
    } catch (const std::exception& error) {
        out.errorDescription = cleanupFailureText(error);
    }
    return out;
}

} // namespace quorvane::CleanupBatchExecutor
