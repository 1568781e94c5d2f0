#pragma once

#include <string>

#include "engine/model/next_best_action.h"

// A copy in a trash is neither one to keep nor one to remove: the user put it there, and its live
// twin is no copy of it. Preparation refuses such a plan; the sheets choose their defaults by the
// same rule. Decided from the targets' path hints alone; reads nothing from disk.
namespace quorvane::TrashedCopies {

// Whether the target is a trash or lies inside one (for a reclaimable folder: lies inside one, the
// trash itself being its own reclaimable folder).
bool liesInTrash(const NextBestAction& action, const ActionTarget& target);

// Whether any target of the action lies in a trash: its plan would be refused.
bool namesTrashedCopy(const NextBestAction& action);

// The keeper a sheet offers before the user chooses: the first target outside every trash, else the
// first target; "" without targets.
std::string defaultKeeperID(const NextBestAction& action);

} // namespace quorvane::TrashedCopies
