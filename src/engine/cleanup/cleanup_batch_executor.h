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

// A plan of a batch run that the executor refused instead of returning its journal (changed or
// too old since its preparation, a method it does not take, its journal unavailable).
struct CleanupBatchRefusedPlan {
    std::string actionID;
    std::string planID;
    std::string reason; // German, one line, paths shown (cleanupFailureText)

    bool operator==(const CleanupBatchRefusedPlan&) const = default;
};

// What a batch run leaves: the journals of the plans that ran, in plan order (those whose operation
// failed among them, with status partialFailure or failed); when the run was refused as a whole
// before anything (two actions under one id), that error's description (German, paths shown:
// cleanupFailureText); and the plans the executor refused, in plan order. Every plan whose action
// was handed in has a journal or a refusal, unless the run was refused as a whole.
struct CleanupBatchRun {
    std::vector<CleanupExecutionJournal> journals;
    std::optional<std::string> errorDescription;
    std::vector<CleanupBatchRefusedPlan> refusedPlans{};
};

// Carries out a prepared batch, plan after plan, each through the cleanup executor.
namespace CleanupBatchExecutor {

// Runs each plan whose action is among `actions` (others are skipped without trace) with the method
// `methodsByActionID` names for it, else moveToTrash; progress(i, n, title) before plan i and
// (n, n, "") at the end, i a position in the batch. A plan that fails does not stop the batch: a
// failed operation ends its own run in its journal, and a plan the executor refuses (any engine
// Error it throws, CleanupPlanPreparer::requireMethodFits' refusal of a trash or a folder holding
// one moved into a trash included) is reported among refusedPlans; either way the next plan runs.
// Every journal of the run carries one mark (CleanupBatchRunMark: a new id, the items of all plans
// that run), so a run cut short is told as the whole batch after settling.
// Throws CleanupBatchExecutionError when two actions share an id, before any progress call or disk
// access; anything thrown that is no engine Error passes on and ends the batch.
CleanupBatchRun execute(const std::vector<NextBestAction>& actions, const PreparedCleanupBatch& batch,
                        const std::map<std::string, CleanupExecutionMethod>& methodsByActionID,
                        const std::string& journalDirectory, const CleanupProgress& progress);

// Every plan to the trash, no progress.
CleanupBatchRun execute(const std::vector<NextBestAction>& actions, const PreparedCleanupBatch& batch,
                        const std::string& journalDirectory);

// The full form with the executor's seams, for tests.
CleanupBatchRun execute(const std::vector<NextBestAction>& actions, const PreparedCleanupBatch& batch,
                        const std::map<std::string, CleanupExecutionMethod>& methodsByActionID,
                        const std::string& journalDirectory, const CleanupProgress& progress,
                        const CleanupExecutorSeams& seams);

// As the full form of execute, but nothing is thrown: a refusal of the whole batch, or anything
// else that ends it, comes back as errorDescription beside the journals and refusals so far (no
// final progress call then).
CleanupBatchRun run(const std::vector<NextBestAction>& actions, const PreparedCleanupBatch& batch,
                    const std::map<std::string, CleanupExecutionMethod>& methodsByActionID,
                    const std::string& journalDirectory, const CleanupProgress& progress,
                    const CleanupExecutorSeams& seams = {});

} // namespace CleanupBatchExecutor

} // namespace quorvane
