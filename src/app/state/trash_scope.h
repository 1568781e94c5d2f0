#pragma once

#include "engine/model/scan_snapshot.h"

namespace quorvane::app {

// Whether a snapshot's root is a trash or lies inside one, by the platform's one trash rule: nothing
// in it is compared as a copy. The root may be given as a path hint ("~/…").
bool rootLiesInTrash(const ScanSnapshot& snapshot);

// A scan of a trash folder itself, with that trash's reclaimable action added when the scan offered
// none (the scan offers a trash only below its root): emptying it is the one cleanup its contents
// have. Put first, its figures the scan's own; nothing added for an empty trash or a scope that
// only lies inside one. Reads the disk only as the trash rule does.
ScanSnapshot withTrashScopeAction(ScanSnapshot snapshot);

} // namespace quorvane::app
