#pragma once

#include <optional>
#include <string>

#include "engine/cleanup/prepared_cleanup_plan.h"
#include "engine/model/next_best_action.h"

namespace quorvane::app {

// Whether the action removes a whole trash folder (the reclaimable action of a trash): the only way
// to clean up a trash is to empty it for good; moving it into a trash would move it into itself.
// Asks the platform's one trash rule about the action's folder, which may look at the disk: a
// sheet asks once per action and keeps the answer.
bool emptiesTrash(const NextBestAction& action);

// For a plan that empties a trash only in part (more items than one plan confirms), the sentence
// that says so where the user confirms: how many go, and that the rest stays; nothing otherwise.
std::optional<std::string> trashEmptiedInPartNote(const PreparedCleanupPlan& plan);

} // namespace quorvane::app
