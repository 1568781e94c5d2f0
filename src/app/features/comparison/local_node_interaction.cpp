/*
 * Stores a hovered or selected node id before calling the optional change callback, and skips the
 * call when the id stays the same.
 */
#include "app/features/comparison/local_node_interaction.h"

namespace quorvane::app {

void LocalNodeInteraction::setHoveredNodeID(std::optional<std::string> id) {
    if (id == m_hovered) return;
    m_hovered = std::move(id);
    if (m_changed) m_changed();
}

void LocalNodeInteraction::setSelectedNodeID(std::optional<std::string> id) {
    if (id == m_selected) return;
    m_selected = std::move(id);
    if (m_changed) m_changed();
}

} // namespace quorvane::app
