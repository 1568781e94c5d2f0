/*
 * Stores the hovered ID before emitting, so slots read the new one.
 */
#include "app/state/hover_model.h"

namespace quorvane::app {

void HoverModel::setHoveredNodeID(std::optional<std::string> nodeID) {
    m_hoveredNodeID = std::move(nodeID);
    emit changed();
}

} // namespace quorvane::app
