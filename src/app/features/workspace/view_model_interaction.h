#pragma once

#include "app/features/shared/renderer_inputs.h"

namespace quorvane::app {

class TreemapViewState;

// The renderer inputs as the view state holds them now: the node list and the related set are
// its cached objects, shared, never copied.
RendererInputs rendererInputsOf(TreemapViewState& view);

// A node interaction over a window's view state: hover on its HoverModel, selection on the view
// state, zoom requests through zoomIn and zoomOut (which clear the hover first).
class ViewModelInteraction final : public NodeInteraction {
public:
    explicit ViewModelInteraction(TreemapViewState& view) : m_model(view) {}

    const std::optional<std::string>& hoveredNodeID() const override;
    void setHoveredNodeID(std::optional<std::string> id) override;
    const std::optional<std::string>& selectedNodeID() const override;
    void setSelectedNodeID(std::optional<std::string> id) override;
    void zoomInto(const std::string& id) override;
    void zoomOut() override;

private:
    TreemapViewState& m_model;
};

} // namespace quorvane::app
