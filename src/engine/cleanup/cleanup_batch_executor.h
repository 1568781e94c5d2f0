#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/cleanup/cleanup_execution_journal.h"
#include "engine/cleanup/cleanup_execution_method.h"
#include "engine/cleanup/cleanup_executor.h"
#include "engine/cleanup/cleanup_progress.h"
#include "engine/cleanup/prepared_cleanup_batch.h"
#include "engine/model/next_best_action.h"

namespace quorvane {

// What a batch run leaves: the journals of the plans that ran, in plan order, and, when a plan's
// execution threw, that error's description (German, paths shown: cleanupFailureText) beside the
// journals of the plans before it.
struct CleanupBatchRun {
    std::vector<CleanupExecutionJournal> journals;
    std::optional<std::string> errorDescription;
};

// Carries out a prepared batch, plan after plan, each through the cleanup executor.
namespace CleanupBatchExecutor {

// Runs each plan whose action is among `actions` (others are skipped without trace) with the method
// `methodsByActionID` names for it, else moveToTrash; progress(i, n, title) before plan i and
// (n, n, "") at the end, i a position in the batch. Stops after the first journal that is not
// completed and returns the journals so far, that one last. Throws CleanupBatchExecutionError when
// two actions share an id, and CleanupPlanPreparationError when a plan's method would move a trash
// or a folder holding one into a trash (CleanupPlanPreparer::requireMethodFits), both before any
// progress call or disk access; otherwise passes the executor's first error on unchanged (earlier
// plans stay done, later ones untouched).
std::vector<CleanupExecutionJournal> execute(const std::vector<NextBestAction>& actions,
                                             const PreparedCleanupBatch& batch,
                                             const std::map<std::string, CleanupExecutionMethod>& methodsByActionID,
                                             const std::string& journalDirectory, const CleanupProgress& progress);

// Every plan to the trash, no progress.
std::vector<CleanupExecutionJournal> execute(const std::vector<NextBestAction>& actions,
                                             const PreparedCleanupBatch& batch, const std::string& journalDirectory);

// The full form with the executor's seams, for tests.
std::vector<CleanupExecutionJournal> execute(const std::vector<NextBestAction>& actions,
                                             const PreparedCleanupBatch& batch,
                                             const std::map<std::string, CleanupExecutionMethod>& methodsByActionID,
                                             const std::string& journalDirectory, const CleanupProgress& progress,
                                             const CleanupExecutorSeams& seams);

// As the full form of execute, but an error does not lose what ran before it: it comes back as
// errorDescription beside the journals of the plans executed before the failing one (no final
// progress call then). A sheet reports only the completed journals of such a run.
CleanupBatchRun run(const std::vector<NextBestAction>& actions, const PreparedCleanupBatch& batch,
                    const std::map<std::string, CleanupExecutionMethod>& methodsByActionID,
                    const std::string& journalDirectory, const CleanupProgress& progress,
                    const CleanupExecutorSeams& seams = {});

} // namespace CleanupBatchExecutor

} // namespace quorvane
