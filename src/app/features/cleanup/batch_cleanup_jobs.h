#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/features/cleanup/cleanup_run.h"
#include "app/services/cleanup_runner.h"
#include "engine/cleanup/cleanup_execution_method.h"
#include "engine/cleanup/prepared_cleanup_batch.h"
#include "engine/model/next_best_action.h"

// The engine calls and outcome rules that the batch and the quick cleanup sheet share.
namespace quorvane::app {

// The refusal a batch sheet shows before any engine call for a list that names one action twice
// (by sameActionID): the engine's maps are keyed by identifier and could not tell the two apart.
std::optional<std::string> repeatedActionError(const std::vector<NextBestAction>& actions);

// The batch preparation on a worker (prepareBatchNamingTheAction), proving sampled groups byte for
// byte whatever `verifyChecksums` says. Progress reaches the job's `progress` when the sheet sets one.
// With `leaveOutRefused`, an action whose preparation is refused stays out of the batch with its
// reason (PreparedCleanupBatch::leftOut) and the others are prepared; without it the first such
// refusal fails the preparation (refuseLeftOutActions). When the proof finds a group's copies
// different, `onDisproved` gets its action's id (in `always` for each left out, in `alwaysFailed`
// for the refusal): also when the sheet has closed meanwhile.
CleanupJob<PreparedCleanupBatch>
batchPreparationJob(std::shared_ptr<CleanupRunner> runner, std::vector<NextBestAction> actions,
                    std::map<std::string, std::string> keeperTargetIDs, bool verifyChecksums,
                    std::function<void(const std::string&)> onDisproved, bool leaveOutRefused = false);

// The batch execution on a worker, with the methods as they stand at its start, and the window's
// report of what ran (executedReport) made in `always`: also when the sheet has closed meanwhile,
// and also for plans done before a failing one (their files have moved).
CleanupJob<CleanupBatchRun> batchExecutionJob(std::shared_ptr<CleanupRunner> runner,
                                              std::vector<NextBestAction> actions, PreparedCleanupBatch batch,
                                              std::map<std::string, CleanupExecutionMethod> methods,
                                              std::string journalDirectory,
                                              std::function<void(const std::vector<std::string>&)> onExecuted);

// What an ended batch run leaves its sheet: the text of its failures (batchFailureText), if any,
// whether any was a refusal (a plan the executor refused, or the run refused as a whole), and
// whether nothing ran, so that the prepared batch no longer matches the disk and is dropped.
struct BatchRunOutcome {
    std::optional<std::string> refusal;
    bool nothingRan = false;
    bool refused = false;
};
BatchRunOutcome batchRunOutcome(const CleanupBatchRun& run, const PreparedCleanupBatch& batch,
                                const std::vector<NextBestAction>& actions);

// The parts of a batch sheet's state that an ended run sets; `refusedPlans` where the sheet keeps
// them.
struct BatchRunFields {
    std::optional<std::string>& error;
    bool& wasRefused;
    std::vector<CleanupExecutionJournal>& journals;
    bool& isExecuting;
    std::vector<CleanupBatchRefusedPlan>* refusedPlans = nullptr;
};

// Why the first plan that did not complete stopped: its failed operation's reason in German
// (journalFailureReason), led by its action's title; none when no journal names a failure.
std::optional<std::string> stoppedPlanReason(const std::vector<CleanupExecutionJournal>& journals,
                                             const std::vector<NextBestAction>& actions);

// Every failure of a run, in the batch's order, each led by its action's title: a plan the
// executor refused (its reason), a plan whose operation failed (journalFailureReason).
std::vector<std::string> batchRunFailures(const CleanupBatchRun& run, const PreparedCleanupBatch& batch,
                                          const std::vector<NextBestAction>& actions);

// The first failure, and how many more there were ("(und 2 weitere Aktionen)"); none without any.
std::optional<std::string> batchFailureText(const std::vector<std::string>& failures);

// Takes an ended batch run into a sheet's state. When nothing ran it returns the refusal, for the
// sheet to apply as a refusal before execution, and changes nothing. Otherwise the run's journals
// (and refused plans) become the sheet's, the text of its failures stands beside them, and the
// execution has ended. A run goes on after a failed plan, so the journals may follow a failure.
std::optional<std::string> takeBatchRun(CleanupBatchRun run, const PreparedCleanupBatch& batch,
                                        const std::vector<NextBestAction>& actions, BatchRunFields fields);

} // namespace quorvane::app
