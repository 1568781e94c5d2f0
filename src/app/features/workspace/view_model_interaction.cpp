/*
 * Connects the renderer to a window's TreemapViewState: one function gathers what is to be drawn,
 * and the class passes hover, selection and zoom calls straight on. It holds nothing but the
 * reference, so the view state must outlive it.
 */
#include "app/features/workspace/view_model_interaction.h"

#include "app/state/treemap_view_state.h"

namespace quorvane::app {

RendererInputs rendererInputsOf(TreemapViewState& model) {
    // Filled at the time of the call, so it has to be built again to pick up a later change of
    // mode, palette or zoom.
    RendererInputs inputs;
    inputs.nodes = model.sharedVisibleNodes();
    inputs.colorMode = model.colorMode();
    inputs.viewMode = model.viewMode();
    inputs.sizeMode = model.sizeMode();
    inputs.labelMode = model.labelMode();
    inputs.palette = model.palette();
    inputs.zoomRootID = model.zoomRootID();
    inputs.relatedNodeIDs = model.sharedRelatedNodeIDs();
    inputs.showsMediaPreviews = model.showsMediaPreviews();
    inputs.revision = model.revision();
    inputs.nodeIndex = model.sharedVisibleNodeIndex();
    return inputs;
}

// Handed on by reference; copy the value before calling a setter that may change it.
const std::optional<std::string>& ViewModelInteraction::hoveredNodeID() const {
    return m_model.hoverModel().hoveredNodeID();
}

void ViewModelInteraction::setHoveredNodeID(std::optional<std::string> id) {
    m_model.hoverModel().setHoveredNodeID(std::move(id));
}

const std::optional<std::string>& ViewModelInteraction::selectedNodeID() const { return m_model.selectedNodeID(); }

void ViewModelInteraction::setSelectedNodeID(std::optional<std::string> id) {
    m_model.setSelectedNodeID(std::move(id));
}

void ViewModelInteraction::zoomInto(const std::string& id) { m_model.zoomIn(id); }

void ViewModelInteraction::zoomOut() { m_model.zoomOut(); }

} // namespace quorvane::app
