/*
 * Picks a menu's node by scanning the list in order, for the hovered identifier and then the
 * selected one.
 */
#include "app/features/shared/context_node.h"

#include <algorithm>

namespace quorvane::app {

namespace {

const ScanNode* firstWithID(const std::vector<ScanNode>& nodes, const std::optional<std::string>& id) {
    if (!id) return nullptr;
    const auto found = std::find_if(nodes.begin(), nodes.end(), [&](const ScanNode& node) { return node.id == *id; });
    return found == nodes.end() ? nullptr : &*found;
}

} // namespace

const ScanNode* contextNodeFor(const std::vector<ScanNode>& nodes, const std::optional<std::string>& hovered,
                               const std::optional<std::string>& selected) {
    if (const ScanNode* node = firstWithID(nodes, hovered)) return node;
    // Also reached when a hovered identifier is set but matches no node, so a stale hover does not
    // hide the selection.
    return firstWithID(nodes, selected);
}

} // namespace quorvane::app
