#pragma once

#include <string>

#include "engine/model/scan_node.h"
#include "engine/text/number_locale.h"

namespace quorvane::app {

// The hover card's closing hint for a node shown with its kind row. A roll-up stands for items the
// snapshot folded away: it has no sub-tiles and opens nothing, so it says so instead of inviting
// to inspect them.
std::string tileHint(const ScanNode& node);

// Where a node stands, as display text (the hover card's line under the name, a tile's tooltip):
// its path, or for a roll-up, which stands for no one path, what it folds, told from its counts.
// A stored roll-up's own hint is not read: older scans carry a fixed sentence there.
std::string placeText(const ScanNode& node, const NumberLocale& locale);

} // namespace quorvane::app
