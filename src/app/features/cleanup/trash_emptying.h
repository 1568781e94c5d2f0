#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/cleanup/cleanup_execution_method.h"
#include "engine/cleanup/prepared_cleanup_plan.h"
#include "engine/model/next_best_action.h"
#include "engine/platform/trash.h"

namespace quorvane::app {

// What a sheet expects an action's run to do before its plan is prepared: a reclaimable folder that
// is a trash by the engine's one trash rule (by its identity as well as its name) is emptied, any
// other reclaimable folder goes whole, a duplicate group's copies leave. Asking may look at the
// disk: a sheet asks once per action and keeps the answer; one judging many actions reads the
// known trashes once and passes them. A prepared plan's runEffect() answers for the plan itself.
CleanupRunEffect expectedRunEffect(const NextBestAction& action, const platform::KnownTrashes& trashes);
CleanupRunEffect expectedRunEffect(const NextBestAction& action);

// The methods a sheet offers for a run of `effect`: a trash's emptying (a permanent deletion) alone
// for a trash, never a move into a trash; `choices` otherwise; with a prepared plan, only those the
// plan takes (PreparedCleanupPlan::acceptsMethod), so a folder holding a trash may be offered none.
std::vector<CleanupExecutionMethod> offeredMethods(const CleanupRunEffect& effect,
                                                   const std::vector<CleanupExecutionMethod>& choices,
                                                   const PreparedCleanupPlan* plan);

// Why a prepared plan takes none of the methods offered for it, in German (the executor's refusal
// of the first choice); none when it takes one.
std::optional<std::string> noMethodReason(const PreparedCleanupPlan& plan,
                                          const std::vector<CleanupExecutionMethod>& choices);

// For a run that empties a trash only in part (more items than one plan confirms), the sentence
// that says so where the user confirms: how many go, and that the rest stays; nothing otherwise.
std::optional<std::string> trashEmptiedInPartNote(const CleanupRunEffect& effect);

} // namespace quorvane::app
