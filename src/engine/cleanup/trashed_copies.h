#pragma once

#include <string>

#include "engine/model/next_best_action.h"
#include "engine/platform/trash.h"

// A copy in a trash is neither one to keep nor one to remove: the user put it there, and its live
// twin is no copy of it. Preparation refuses such a plan; the sheets choose their defaults by the
// same rule, which knows a trash by its name and by its device and inode (platform::KnownTrashes):
// each folder above a target is looked at once (one stat), nothing is opened or followed beyond what
// the system's path lookup follows. The forms without `trashes` read the known trashes themselves;
// a caller judging many actions makes them once and passes them.
namespace quorvane::TrashedCopies {

// Whether the target is a trash or lies inside one (for a reclaimable folder: lies inside one, the
// trash itself, or its files/, being its own reclaimable folder). A trash's layout that is no trash in
// use counts as well: its items are no copies either.
bool liesInTrash(const NextBestAction& action, const ActionTarget& target, const platform::KnownTrashes& trashes);
bool liesInTrash(const NextBestAction& action, const ActionTarget& target);

// Whether any target of the action lies in a trash: its plan would be refused.
bool namesTrashedCopy(const NextBestAction& action, const platform::KnownTrashes& trashes);
bool namesTrashedCopy(const NextBestAction& action);

// The keeper a sheet offers before the user chooses: the first target outside every trash, else the
// first target; "" without targets.
std::string defaultKeeperID(const NextBestAction& action, const platform::KnownTrashes& trashes);
std::string defaultKeeperID(const NextBestAction& action);

// Whether the action is a reclaimable folder that is this user's trash in use, or that trash's files/
// folder (a scope inside the trash): its plan empties the trash, and
// a permanent deletion is its only method (PreparedCleanupPlan::emptiesTrash says it for the plan).
bool emptiesTrash(const NextBestAction& action, const platform::KnownTrashes& trashes);
bool emptiesTrash(const NextBestAction& action);

} // namespace quorvane::TrashedCopies
