#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/model/scan_node.h"

namespace quorvane::app {

// The node a menu over a whole visualisation acts on: the first node with the hovered id, else the
// first with the selected id, else none. The pointer points into `nodes`.
const ScanNode* contextNodeFor(const std::vector<ScanNode>& nodes, const std::optional<std::string>& hovered,
                               const std::optional<std::string>& selected);

} // namespace quorvane::app
