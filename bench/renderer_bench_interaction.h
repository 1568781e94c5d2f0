#pragma once

#include <optional>
#include <string>
#include <utility>

#include <QApplication>
#include <QSize>

#include "app/features/shared/renderer_inputs.h"
#include "app/features/shared/views/treemap_renderer.h"

namespace quorvane::bench {

// The host's side of a renderer in the view benchmarks: hover and selection kept, a hover passed
// back to the renderer as the window's hover model does, zoom requests ignored.
class RendererBenchInteraction final : public app::NodeInteraction {
public:
    const std::optional<std::string>& hoveredNodeID() const override { return m_hovered; }
    void setHoveredNodeID(std::optional<std::string> id) override {
        m_hovered = std::move(id);
        if (renderer) renderer->hoverChanged();
    }
    const std::optional<std::string>& selectedNodeID() const override { return m_selected; }
    void setSelectedNodeID(std::optional<std::string> id) override { m_selected = std::move(id); }
    void zoomInto(const std::string&) override {}
    void zoomOut() override {}

    app::TreemapRenderer* renderer = nullptr;

private:
    std::optional<std::string> m_hovered;
    std::optional<std::string> m_selected;
};

// Hooks the renderer to the benchmark's interaction and shows it in the dark scheme at `size` with
// `in`, as every view benchmark measures it.
inline void mountDark(app::TreemapRenderer& view, RendererBenchInteraction& interaction, QSize size,
                      const app::RendererInputs& in) {
    interaction.renderer = &view;
    view.setProperty("quorvaneColorScheme", "dark");
    view.resize(size);
    view.setInputs(in);
    view.show();
    QApplication::processEvents();
}

} // namespace quorvane::bench
