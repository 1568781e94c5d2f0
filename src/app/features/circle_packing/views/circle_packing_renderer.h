#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>
#include <QVariantAnimation>

#include "app/features/circle_packing/circle_packing_layout.h"
#include "app/features/shared/label_fit.h"
#include "app/features/shared/memo_box.h"
#include "app/features/shared/views/analytic_canvas_renderer.h"

namespace quorvane::app {

// "Kreis-Packung": the children of the zoom root as packed circles, large folders holding their own
// children. A new zoom root plays a short transition: the circles on screen shrink into the new
// root's circle and fade while the new ones grow out of it. Hits always use the final positions.
class CirclePackingRenderer final : public AnalyticCanvasRenderer {
public:
    static constexpr int kTransitionMilliseconds = 420;

    CirclePackingRenderer(NodeInteraction& interaction, QWidget* parent);

    std::optional<ZoomScope::Missing> missingContent() override;

    void setInputs(const RendererInputs& inputs) override;

    // The circles for the current inputs and canvas size (memoised).
    const CirclePackingLayout::Layout& layout();
    std::size_t layoutComputations() const noexcept { return m_layout.computations(); }

    double transitionProgress() const noexcept { return m_progress; }
    const std::optional<QPointF>& transitionAnchor() const noexcept { return m_anchor; }
    const std::vector<CirclePackingLayout::PackedCircle>& previousCircles() const noexcept { return m_previous; }
    // Shows the transition at a fixed progress (the benchmark's and tests' frames), stopping the clock.
    void setTransitionProgress(double progress);

protected:
    void paintCanvas(QPainter& painter, QSizeF size, ColorScheme scheme) override;
    std::optional<std::string> hitAt(QPointF point) override;
    std::optional<QRectF> hoverFootprint(const std::string& id) override;
    bool paintsHoverOver() const noexcept override { return true; }
    void paintHover(QPainter& painter, QSizeF size, ColorScheme scheme, const std::string& id) override;
    std::optional<std::string> zoomTarget(const std::string& hitID) override;

private:
    void startTransition(const std::optional<std::string>& newRoot);
    // The circle's colour as the inputs and the hover ask, before it is flattened onto its ground.
    QColor circleColor(const CirclePackingLayout::DrawnCircle& drawn, bool hovered) const;
    // How one circle of a frame is drawn: the layer is drawn again only when one of them changes.
    struct CircleLook {
        QPointF center;
        double radius = 0;
        QColor fill;
        QColor line;
        bool selected = false;
        bool operator==(const CircleLook&) const = default;
    };
    // Its fill, its 1-point line and, when selected, the 2-point white ring.
    static void paintCircle(QPainter& painter, const CircleLook& look);
    // The circles and labels, in canvas coordinates; in a band (`area`) what lies wholly outside it
    // is left out and the labels take fonts of their own.
    void paintCircles(QPainter& painter, const std::vector<CircleLook>& looks, const std::vector<PlacedLabel>& labels,
                      const std::optional<QRectF>& area) const;

    MemoBox<CirclePackingLayout::Layout> m_layout;
    double m_progress = 1;
    std::vector<CirclePackingLayout::PackedCircle> m_previous;
    std::optional<QPointF> m_anchor;
    // The zoom root of the last inputs; none before the first.
    std::optional<std::optional<std::string>> m_lastZoomRoot;
    QVariantAnimation m_transition;
    // The last frame's circles, their fills as painted and its labels, which the hover draws over.
    std::vector<CirclePackingLayout::DrawnCircle> m_drawn;
    std::vector<QColor> m_fills;
    std::vector<PlacedLabel> m_labels;
    MemoBox<std::vector<PlacedLabel>> m_restingLabels;
    // The circles and labels drawn at the device's pixel ratio, and what they were drawn from.
    static constexpr int kLayerBands = 8;
    QImage m_layer;
    std::vector<CircleLook> m_layerLooks;
    std::vector<PlacedLabel> m_layerLabels;
};

std::unique_ptr<TreemapRenderer> makeCirclePackingRenderer(NodeInteraction& interaction, QWidget* parent);

} // namespace quorvane::app
