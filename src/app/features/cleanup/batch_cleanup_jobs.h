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
// When the proof finds a group's copies different, `onDisproved` gets its action's id in `alwaysFailed`:
// also when the sheet has closed meanwhile.
CleanupJob<PreparedCleanupBatch> batchPreparationJob(std::shared_ptr<CleanupRunner> runner,
                                                     std::vector<NextBestAction> actions,
                                                     std::map<std::string, std::string> keeperTargetIDs,
                                                     bool verifyChecksums,
                                                     std::function<void(const std::string&)> onDisproved);

// The batch execution on a worker, with the methods as they stand at its start, and the window's
// report of what ran (executedReport) made in `always`: also when the sheet has closed meanwhile,
// and also for plans done before a failing one (their files have moved).
CleanupJob<CleanupBatchRun> batchExecutionJob(std::shared_ptr<CleanupRunner> runner,
                                              std::vector<NextBestAction> actions, PreparedCleanupBatch batch,
                                              std::map<std::string, CleanupExecutionMethod> methods,
                                              std::string journalDirectory,
                                              std::function<void(const std::vector<std::string>&)> onExecuted);

// What an ended batch run leaves its sheet: the refusal to show (batchRefusalText), if any, and
// whether nothing ran, so that the prepared batch no longer matches the disk and is dropped.
struct BatchRunOutcome {
    std::optional<std::string> refusal;
    bool nothingRan = false;
};
BatchRunOutcome batchRunOutcome(const CleanupBatchRun& run, const PreparedCleanupBatch& batch,
                                const std::vector<NextBestAction>& actions);

// The parts of a batch sheet's state that an ended run sets.
struct BatchRunFields {
    std::optional<std::string>& error;
    bool& wasRefused;
    std::vector<CleanupExecutionJournal>& journals;
    bool& isExecuting;
};

// Takes an ended batch run into a sheet's state. When nothing ran it returns the refusal, for the
// sheet to apply as a refusal before execution, and changes nothing. Otherwise the run's journals
// become the sheet's, a refusal that stopped the later plans, else the reason a plan stopped
// (stoppedPlanReason), stands beside them, and the execution has ended.
// Why the first plan that did not complete stopped: its failed operation's reason in German
// (journalFailureReason), led by its action's title; none when no journal names a failure.
std::optional<std::string> stoppedPlanReason(const std::vector<CleanupExecutionJournal>& journals,
                                             const std::vector<NextBestAction>& actions);

std::optional<std::string> takeBatchRun(CleanupBatchRun run, const PreparedCleanupBatch& batch,
                                        const std::vector<NextBestAction>& actions, BatchRunFields fields);

} // namespace quorvane::app
