#pragma once

#include <optional>
#include <string>

#include "engine/model/scan_snapshot.h"

namespace quorvane::app {

// Whether a snapshot's root is a trash or lies inside one, by the platform's one trash rule: nothing
// in it is compared as a copy. The root may be given as a path hint ("~/…").
bool rootLiesInTrash(const ScanSnapshot& snapshot);

// The trash a snapshot's root is or lies in (resolved), by the same rule; none when the root lies
// in none or is not an absolute path.
std::optional<std::string> enclosingTrashOf(const ScanSnapshot& snapshot);

} // namespace quorvane::app
