#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/features/shared/renderer_inputs.h"

namespace quorvane::app {

// One embedded map's own hover and selection, shared with nothing: the window's hover model and
// selection never see them. Zoom requests do nothing. A change of either value calls `changed`
// (which repaints only the map that owns this interaction).
class LocalNodeInteraction final : public NodeInteraction {
public:
    explicit LocalNodeInteraction(std::function<void()> changed = {}) : m_changed(std::move(changed)) {}

    void setOnChange(std::function<void()> changed) { m_changed = std::move(changed); }

    const std::optional<std::string>& hoveredNodeID() const override { return m_hovered; }
    void setHoveredNodeID(std::optional<std::string> id) override;
    const std::optional<std::string>& selectedNodeID() const override { return m_selected; }
    void setSelectedNodeID(std::optional<std::string> id) override;
    void zoomInto(const std::string&) override {}
    void zoomOut() override {}

private:
    std::function<void()> m_changed;
    std::optional<std::string> m_hovered;
    std::optional<std::string> m_selected;
};

} // namespace quorvane::app
