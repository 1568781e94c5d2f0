#pragma once

#include <cstddef>
#include <memory>

#include "app/features/sankey/sankey_model.h"
#include "app/features/shared/memo_box.h"
#include "app/features/shared/views/analytic_canvas_renderer.h"

namespace quorvane::app {

// "Sankey": where the bytes of the zoom root's largest folders go, by file category. Hovering a bar
// keeps its ribbons bright and dims the others; only folder bars zoom.
class SankeyRenderer final : public AnalyticCanvasRenderer {
public:
    static constexpr double kRibbonOpacity = 0.52;
    static constexpr double kDimmedRibbonOpacity = 0.1;
    static constexpr double kBarWidth = 12;

    SankeyRenderer(NodeInteraction& interaction, QWidget* parent);

    std::optional<ZoomScope::Missing> missingContent() override;

    const SankeyModel& model();
    std::size_t layoutComputations() const noexcept { return m_model.computations(); }

protected:
    void paintCanvas(QPainter& painter, QSizeF size, ColorScheme scheme) override;
    std::optional<std::string> hitAt(QPointF point) override;
    std::optional<std::string> zoomTarget(const std::string& hitID) override;

private:
    MemoBox<SankeyModel> m_model;
};

std::unique_ptr<TreemapRenderer> makeSankeyRenderer(NodeInteraction& interaction, QWidget* parent);

} // namespace quorvane::app
