#include "app/features/cleanup/batch_cleanup_jobs.h"

#include "app/core/background_run.h"
#include "app/core/shown_text.h"
#include "app/features/cleanup/batch_refusal.h"
#include "app/features/cleanup/cleanup_failure_text.h"
#include "app/features/cleanup/same_action_id.h"
#include "engine/cleanup/cleanup_batch_execution_error.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

std::optional<std::string> repeatedActionError(const std::vector<NextBestAction>& actions) {
    if (const auto repeated = repeatedActionID(actions))
        return CleanupBatchExecutionError::duplicateActionID(*repeated).description();
    return std::nullopt;
}

CleanupJob<PreparedCleanupBatch> batchPreparationJob(std::shared_ptr<CleanupRunner> runner,
                                                     std::vector<NextBestAction> actions,
                                                     std::map<std::string, std::string> keeperTargetIDs,
                                                     bool verifyChecksums,
                                                     std::function<void(const std::string&)> onDisproved) {
    CleanupJob<PreparedCleanupBatch> job;
    job.work = [runner = std::move(runner), actions = std::move(actions), keepers = std::move(keeperTargetIDs),
                verifyChecksums](const CleanupProgress& progress) {
        return prepareBatchNamingTheAction(*runner, actions, keepers, verifyChecksums, true, progress);
    };
    job.alwaysFailed = [onDisproved = std::move(onDisproved)](const std::exception_ptr& thrown) {
        if (!onDisproved) return;
        if (const auto id = disprovedActionID(thrown)) onDisproved(*id);
    };
    return job;
}

CleanupJob<CleanupBatchRun> batchExecutionJob(std::shared_ptr<CleanupRunner> runner,
                                              std::vector<NextBestAction> actions, PreparedCleanupBatch batch,
                                              std::map<std::string, CleanupExecutionMethod> methods,
                                              std::string journalDirectory,
                                              std::function<void(const std::vector<std::string>&)> onExecuted) {
    CleanupJob<CleanupBatchRun> job;
    job.work = [runner = std::move(runner), actions = std::move(actions), batch = std::move(batch),
                methods = std::move(methods), folder = std::move(journalDirectory)](const CleanupProgress& progress) {
        return runner->executeBatch(actions, batch, methods, folder, progress);
    };
    job.always = [onExecuted = std::move(onExecuted)](const CleanupBatchRun& run) {
        if (const auto report = executedReport(run.journals); report && onExecuted) onExecuted(*report);
    };
    return job;
}

BatchRunOutcome batchRunOutcome(const CleanupBatchRun& run, const PreparedCleanupBatch& batch,
                                const std::vector<NextBestAction>& actions) {
    BatchRunOutcome outcome;
    if (run.errorDescription) {
        // The batch keeps its error only as text: a failed file operation's system words become German
        // (the English original goes to the log), its path shown as a name.
        translatedErrorText(*run.errorDescription);
        outcome.refusal =
            batchRefusalText(shownCleanupFailure(*run.errorDescription), run.journals.size(), batch, actions);
        outcome.nothingRan = run.journals.empty();
    }
    return outcome;
}

std::optional<std::string> takeBatchRun(CleanupBatchRun run, const PreparedCleanupBatch& batch,
                                        const std::vector<NextBestAction>& actions, BatchRunFields fields) {
    BatchRunOutcome outcome = batchRunOutcome(run, batch, actions);
    if (outcome.nothingRan) return std::move(outcome.refusal);
    if (outcome.refusal) {
        // Plans before the refused one ran: the sheet is done, the refusal shown beside them.
        fields.error = std::move(outcome.refusal);
        fields.wasRefused = true;
    }
    fields.journals = std::move(run.journals);
    // A plan that stopped on a failed operation says why beside the outcome, not only in its journal.
    if (!fields.error) fields.error = stoppedPlanReason(fields.journals, actions);
    fields.isExecuting = false;
    return std::nullopt;
}

std::optional<std::string> stoppedPlanReason(const std::vector<CleanupExecutionJournal>& journals,
                                             const std::vector<NextBestAction>& actions) {
    for (const CleanupExecutionJournal& journal : journals) {
        if (journal.status == CleanupExecutionStatus::completed) continue;
        const auto reason = journalFailureReason(journal);
        if (!reason) continue;
        for (const NextBestAction& action : actions) {
            if (!sameActionID(action.id, journal.actionID)) continue;
            return QVStrings::format("cleanup.error.action_refused", "%@: %@",
                                     {shownLine(QVStrings::text(action.title, action.title)), *reason});
        }
        return reason;
    }
    return std::nullopt;
}

} // namespace quorvane::app
