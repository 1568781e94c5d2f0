#pragma once

#include "engine/model/scan_snapshot.h"

namespace quorvane::app {

// Whether a snapshot's root is a trash or lies inside one, by the platform's one trash rule: nothing
// in it is compared as a copy. The root may be given as a path hint ("~/…").
bool rootLiesInTrash(const ScanSnapshot& snapshot);

} // namespace quorvane::app
