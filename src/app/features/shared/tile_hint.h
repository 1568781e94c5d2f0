#pragma once

#include <string>

#include "engine/model/scan_node.h"

namespace quorvane::app {

// The hover card's closing hint for a node shown with its kind row. A roll-up stands for items the
// snapshot folded away: it has no sub-tiles and opens nothing, so it says so instead of inviting
// to inspect them.
std::string tileHint(const ScanNode& node);

} // namespace quorvane::app
