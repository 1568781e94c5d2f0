#pragma once

#include <cstddef>
#include <memory>

#include "app/features/force_graph/force_graph_layout.h"
#include "app/features/shared/memo_box.h"
#include "app/features/shared/views/analytic_canvas_renderer.h"

namespace quorvane::app {

// "Kraft-Graph": the zoom root's children as bubbles around a hub, folders with satellites of their
// own largest children. The simulation runs only when the memo key changes.
class ForceGraphRenderer final : public AnalyticCanvasRenderer {
public:
    static constexpr double kDimmedOpacity = 0.3;
    static constexpr double kHubDiameter = 10;
    static constexpr double kLabelMinRadius = 26;

    ForceGraphRenderer(NodeInteraction& interaction, QWidget* parent);

    const ForceGraphLayout& layout();
    std::size_t layoutComputations() const noexcept { return m_layout.computations(); }

protected:
    void paintCanvas(QPainter& painter, QSizeF size, ColorScheme scheme) override;
    std::optional<std::string> hitAt(QPointF point) override;
    std::optional<QRectF> hoverFootprint(const std::string& id) override;
    std::optional<std::string> zoomTarget(const std::string& hitID) override;

private:
    MemoBox<ForceGraphLayout> m_layout;
};

std::unique_ptr<TreemapRenderer> makeForceGraphRenderer(NodeInteraction& interaction, QWidget* parent);

} // namespace quorvane::app
