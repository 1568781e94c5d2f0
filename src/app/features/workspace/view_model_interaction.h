#pragma once

#include "app/features/workspace/renderer_inputs.h"

namespace quorvane::app {

class WorkspaceViewModel;

// The renderer inputs as the view model holds them now: the node list and the related set are
// its cached objects, shared, never copied.
RendererInputs rendererInputsOf(WorkspaceViewModel& model);

// A node interaction over a window's view model: hover on its HoverModel, selection on the view
// model, zoom requests through zoomIn and zoomOut (which clear the hover first).
class ViewModelInteraction final : public NodeInteraction {
public:
    explicit ViewModelInteraction(WorkspaceViewModel& model) : m_model(model) {}

    const std::optional<std::string>& hoveredNodeID() const override;
    void setHoveredNodeID(std::optional<std::string> id) override;
    const std::optional<std::string>& selectedNodeID() const override;
    void setSelectedNodeID(std::optional<std::string> id) override;
    void zoomInto(const std::string& id) override;
    void zoomOut() override;

private:
    WorkspaceViewModel& m_model;
};

} // namespace quorvane::app
