#pragma once

#include "engine/model/next_best_action.h"

namespace quorvane::app {

// Whether the action removes a whole trash folder (the reclaimable action of a trash): the only way
// to clean up a trash is to empty it for good; moving it into a trash would move it into itself.
// Asks the platform's one trash rule about the action's folder, which may look at the disk: a
// sheet asks once per action and keeps the answer.
bool emptiesTrash(const NextBestAction& action);

} // namespace quorvane::app
