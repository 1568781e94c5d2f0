#pragma once

#include <cstdint>
#include <vector>

#include "engine/model/scan_node.h"
#include "engine/text/number_locale.h"

namespace quorvane::NativeFileScanner {

// Caps every parent's children at `limit` (at least 1): each group, largest allocated size first
// (equal sizes by NFC name), keeps limit − 1 nodes and folds the rest into one roll-up node
// "aggregate-" + stableID(parent identifier). A group within the limit stays whole. Groups keep the
// order in which their parents first appear; the children of a folded folder stay in the list.
std::vector<ScanNode> compactChildren(std::vector<ScanNode> nodes, std::int64_t limit, const NumberLocale& locale);

} // namespace quorvane::NativeFileScanner
