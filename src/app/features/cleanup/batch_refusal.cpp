/*
 * Turns errors of a cleanup batch into texts and exceptions that name the action concerned. During
 * preparation, a wrapped progress callback remembers which action was announced last, so an
 * exception that names no action can be rethrown as a BatchActionRefusal with title, id and proof
 * flag; disprovedActionID later reads that id back from the stored exception. For a run that
 * stopped, the action is found by counting plans instead. Nothing is kept between calls.
 */
#include "app/features/cleanup/batch_refusal.h"

#include "app/core/background_run.h"
#include "app/core/shown_text.h"
#include "app/features/cleanup/cleanup_run.h"
#include "app/features/cleanup/same_action_id.h"
#include "engine/cleanup/cleanup_batch_preparation_error.h"
#include "engine/support/error.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

namespace {

// The result points into `actions`, so it holds only while that vector is unchanged; null means
// the plan's action was not handed over.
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
        // With plansRun 2 and plans A, B, C, D, where B has no action here, A and C use up the
        // count (ran 0 and 1), B is passed over uncounted, and D is named.
        if (ran++ < plansRun) continue;
        return QVStrings::format("cleanup.error.action_refused", "%@: %@",
                                 {shownLine(QVStrings::text(action->title, action->title)), error});
    }
    return error;
}

std::string ledByActionTitle(const std::string& text, const std::string& actionID,
                             const std::vector<NextBestAction>& actions) {
    for (const NextBestAction& action : actions) {
        if (!sameActionID(action.id, actionID)) continue;
        return QVStrings::format("cleanup.error.action_refused", "%@: %@",
                                 {shownLine(QVStrings::text(action.title, action.title)), text});
    }
    return text;
}

void refuseLeftOutActions(const PreparedCleanupBatch& batch, const std::vector<NextBestAction>& actions) {
    if (batch.leftOut().empty()) return;
    const LeftOutCleanupAction& first = batch.leftOut().front();
    throw BatchActionRefusal(ledByActionTitle(first.reason, first.actionID, actions), first.actionID,
                             first.provedDifferent);
}

// Rethrowing is how the type behind an exception_ptr is reached; whatever else is thrown ends in
// the catch-all, so no exception leaves here.
std::optional<std::string> disprovedActionID(const std::exception_ptr& thrown) {
    if (!thrown) return std::nullopt;
    try {
        std::rethrow_exception(thrown);
    } catch (const BatchActionRefusal& refusal) {
        if (refusal.provedDifferent()) return refusal.actionID();
    } catch (...) {
    }
    return std::nullopt;
}

PreparedCleanupBatch prepareBatchNamingTheAction(CleanupRunner& runner, const std::vector<NextBestAction>& actions,
                                                 const std::map<std::string, std::string>& keeperTargetIDs,
                                                 bool verifyChecksums, bool requireProofForSampledGroups,
                                                 const CleanupProgress& progress) {
    // The preparer announces each action by its index before it prepares it, and ends with an
    // empty title; the index tells the action where its title may repeat.
    std::string current;
    std::optional<std::size_t> index;
    const CleanupProgress tracking = [&](std::int64_t completed, std::int64_t total, const std::string& title) {
        // Copied because the handler below reads it after the runner's call has unwound.
        current = title;
        index.reset();
        // With 3 actions, 0 to 2 give an index; a closing call with 3 of 3 fails the bound and
        // leaves it empty.
        if (completed >= 0 && completed < total && std::size_t(completed) < actions.size())
            index = std::size_t(completed);
        if (progress) progress(completed, total, title);
    };
    try {
        return runner.prepareBatch(actions, keeperTargetIDs, verifyChecksums, requireProofForSampledGroups, tracking);
    } catch (const CleanupBatchPreparationError&) {
        // Caught ahead of the general handler, which would put an action's title before the text.
        throw;
    } catch (const std::exception& error) {
        // Without a current title no action can be blamed, so the exception goes on with its own
        // type.
        if (current.empty()) throw;
        std::string text = QVStrings::format("cleanup.error.action_refused", "%@: %@",
                                             {shownLine(QVStrings::text(current, current)), describe(error)});
        // Without an index the id stays empty and the proof flag false, so disprovedActionID
        // reports none.
        throw BatchActionRefusal(std::move(text), index ? actions[*index].id : std::string(),
                                 index && provedDifferent(std::current_exception()));
    }
}

} // namespace quorvane::app
