/*
 * Builds the background jobs that prepare and execute a batch of cleanup actions, and turns a
 * finished run into the texts and field values a sheet shows. The prepared batch from the first
 * job is the input of the second, whose run then goes to takeBatchRun together with the same batch
 * and actions. The functions share no state: each job owns what it captures, and the failure texts
 * are built anew from the run, with the action's title in front.
 */
#include "app/features/cleanup/batch_cleanup_jobs.h"

#include "app/core/background_run.h"
#include "app/core/shown_text.h"
#include "app/features/cleanup/batch_refusal.h"
#include "app/features/cleanup/cleanup_failure_text.h"
#include "app/features/cleanup/cleanup_text.h"
#include "app/features/cleanup/same_action_id.h"
#include "engine/cleanup/cleanup_batch_execution_error.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

// Returns the duplicate as text instead of throwing it, so a caller can test the list before it
// starts a job; nullopt means no id was found twice.
std::optional<std::string> repeatedActionError(const std::vector<NextBestAction>& actions) {
    if (const auto repeated = repeatedActionID(actions))
        return CleanupBatchExecutionError::duplicateActionID(*repeated).description();
    return std::nullopt;
}

// Fills in the work and the two disproof reports; `finished` and `failed` stay unset for the
// caller to add.
CleanupJob<PreparedCleanupBatch>
batchPreparationJob(std::shared_ptr<CleanupRunner> runner, std::vector<NextBestAction> actions,
                    std::map<std::string, std::string> keeperTargetIDs, bool verifyChecksums,
                    std::function<void(const std::string&)> onDisproved, bool leaveOutRefused) {
    CleanupJob<PreparedCleanupBatch> job;
    job.work = [runner = std::move(runner), actions = std::move(actions), keepers = std::move(keeperTargetIDs),
                verifyChecksums, leaveOutRefused](const CleanupProgress& progress) {
        PreparedCleanupBatch batch =
            prepareBatchNamingTheAction(*runner, actions, keepers, verifyChecksums, true, progress);
        // Called inside the work, so an exception from here would end the job as a failed
        // preparation, not as a finished one.
        if (!leaveOutRefused) refuseLeftOutActions(batch, actions);
        return batch;
    };
    // Copies the callback, because alwaysFailed below moves it away; with the two assignments
    // swapped, this one could capture an emptied function.
    job.always = [onDisproved](const PreparedCleanupBatch& batch) {
        if (!onDisproved) return;
        // A preparation that succeeds can still have disproved single actions: of three left out,
        // one of them proved different, only that one is reported.
        for (const LeftOutCleanupAction& entry : batch.leftOut()) {
            if (entry.provedDifferent) onDisproved(entry.actionID);
        }
    };
    // When the whole preparation throws, only an exception that disprovedActionID can tie to an
    // action is reported here.
    job.alwaysFailed = [onDisproved = std::move(onDisproved)](const std::exception_ptr& thrown) {
        if (!onDisproved) return;
        if (const auto id = disprovedActionID(thrown)) onDisproved(*id);
    };
    return job;
}

// Takes the batch by value, so the job keeps its own plans for as long as it runs.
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
    // A batch error stored in the run's errorDescription does not skip this: the run was still
    // returned, so the journals written before the error are reported.
    job.always = [onExecuted = std::move(onExecuted)](const CleanupBatchRun& run) {
        if (const auto report = executedReport(run.journals); report && onExecuted) onExecuted(*report);
    };
    return job;
}

// Walks the batch's plans on the outside, so the failures follow plan order, whatever order the
// run recorded them in: with plans A, B, C, a refused C and a stopped A give A's text, then C's.
// Entries matching no plan add nothing, nor does a stopped journal without a reason.
std::vector<std::string> batchRunFailures(const CleanupBatchRun& run, const PreparedCleanupBatch& batch,
                                          const std::vector<NextBestAction>& actions) {
    std::vector<std::string> failures;
    for (const PreparedCleanupPlan& plan : batch.plans()) {
        for (const CleanupBatchRefusedPlan& refused : run.refusedPlans) {
            if (!sameActionID(refused.actionID, plan.actionID)) continue;
            // The system's words become German, the English original going to the log.
            translatedErrorText(refused.reason);
            failures.push_back(ledByActionTitle(shownCleanupFailure(refused.reason), refused.actionID, actions));
        }
        for (const CleanupExecutionJournal& journal : run.journals) {
            if (!sameActionID(journal.actionID, plan.actionID) || journal.status == CleanupExecutionStatus::completed)
                continue;
            if (const auto reason = journalFailureReason(journal))
                failures.push_back(ledByActionTitle(*reason, journal.actionID, actions));
        }
    }
    return failures;
}

// One failure is returned as it is; three give the first followed by "(und 2 weitere Aktionen)".
std::optional<std::string> batchFailureText(const std::vector<std::string>& failures) {
    if (failures.empty()) return std::nullopt;
    if (failures.size() == 1) return failures.front();
    // Each card says its own; the line names the first and counts the rest.
    return failures.front() + " " +
           countedText("cleanup.batch.more_failures", static_cast<std::int64_t>(failures.size() - 1),
                       "(und %lld weitere Aktion)", "(und %lld weitere Aktionen)");
}

// An error of the whole batch takes precedence over refused plans. A run with neither leaves the
// outcome at its defaults, even if a journal stopped.
BatchRunOutcome batchRunOutcome(const CleanupBatchRun& run, const PreparedCleanupBatch& batch,
                                const std::vector<NextBestAction>& actions) {
    BatchRunOutcome outcome;
    if (run.errorDescription) {
        // The batch keeps its error only as text: a failed file operation's system words become German
        // (the English original goes to the log), its path shown as a name.
        translatedErrorText(*run.errorDescription);
        // The second argument counts the results recorded before the error: two journals and one
        // refused plan pass 3.
        outcome.refusal = batchRefusalText(shownCleanupFailure(*run.errorDescription),
                                           run.journals.size() + run.refusedPlans.size(), batch, actions);
        // Only journals count as having run, so a run made up of refusals alone still has
        // nothingRan set.
        outcome.nothingRan = run.journals.empty();
        outcome.refused = true;
        return outcome;
    }
    if (!run.refusedPlans.empty()) {
        outcome.refusal = batchFailureText(batchRunFailures(run, batch, actions));
        outcome.nothingRan = run.journals.empty();
        outcome.refused = true;
    }
    return outcome;
}

// Returns the refusal when nothing ran and leaves `fields` untouched, so ending the executing
// state is then up to the caller. Otherwise it moves the run into `fields` and returns nullopt.
std::optional<std::string> takeBatchRun(CleanupBatchRun run, const PreparedCleanupBatch& batch,
                                        const std::vector<NextBestAction>& actions, BatchRunFields fields) {
    BatchRunOutcome outcome = batchRunOutcome(run, batch, actions);
    if (outcome.nothingRan) return std::move(outcome.refusal);
    // Plans ran: the sheet is done, every failure of the run (a refused plan, a failed operation)
    // said beside their outcome, not only in the journals.
    fields.wasRefused = outcome.refused;
    // Must come before the moves below, since batchRunFailures reads both the refused plans and
    // the journals. Without a batch error the text is built here, because outcome.refusal is set
    // only when a plan was refused and would miss a run whose journals merely stopped.
    fields.error =
        run.errorDescription ? std::move(outcome.refusal) : batchFailureText(batchRunFailures(run, batch, actions));
    // The pointer may be null, for a caller that does not keep the refused plans.
    if (fields.refusedPlans) *fields.refusedPlans = std::move(run.refusedPlans);
    fields.journals = std::move(run.journals);
    fields.isExecuting = false;
    return std::nullopt;
}

// Gives the first reason in journal order, passing over stopped journals that have none. Refused
// plans do not show up here, as only journals are read.
std::optional<std::string> stoppedPlanReason(const std::vector<CleanupExecutionJournal>& journals,
                                             const std::vector<NextBestAction>& actions) {
    for (const CleanupExecutionJournal& journal : journals) {
        if (journal.status == CleanupExecutionStatus::completed) continue;
        if (const auto reason = journalFailureReason(journal))
            return ledByActionTitle(*reason, journal.actionID, actions);
    }
    return std::nullopt;
}

} // namespace quorvane::app
