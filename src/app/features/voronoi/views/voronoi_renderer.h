#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>
#include <QPainterPath>

#include "app/features/shared/label_fit.h"
#include "app/features/shared/memo_box.h"
#include "app/features/shared/views/analytic_canvas_renderer.h"
#include "app/features/voronoi/voronoi_layout.h"

namespace quorvane::app {

// "Voronoi": the children of the zoom root as power-diagram cells whose areas follow their sizes.
// A double click zooms into a folder or package.
class VoronoiRenderer final : public AnalyticCanvasRenderer {
public:
    VoronoiRenderer(NodeInteraction& interaction, QWidget* parent);

    std::optional<ZoomScope::Missing> missingContent() override;

    // The cells for the current inputs and canvas size (memoised).
    const std::vector<VoronoiLayout::Cell>& cells();
    std::size_t layoutComputations() const noexcept { return m_layout.computations(); }

protected:
    void paintCanvas(QPainter& painter, QSizeF size, ColorScheme scheme) override;
    std::optional<std::string> hitAt(QPointF point) override;
    std::optional<QRectF> hoverFootprint(const std::string& id) override;
    bool paintsHoverOver() const noexcept override { return true; }
    void paintHover(QPainter& painter, QSizeF size, ColorScheme scheme, const std::string& id) override;
    std::optional<std::string> zoomTarget(const std::string& hitID) override;

private:
    QColor cellFill(const VoronoiLayout::Cell& cell, bool hovered, ColorScheme scheme) const;
    // The cells (`all`) of m_paths and m_fills with their outlines and m_labels; only what reaches into
    // `area` when one is given. With `inBands` it may run on several threads at once: it draws
    // copies of the paths and fonts of its own.
    void paintCells(QPainter& painter, const std::vector<VoronoiLayout::Cell>& all, const QColor& outline,
                    const std::optional<std::string>& selected, const std::optional<QRectF>& area, bool inBands) const;

    // The most threads the layer is painted on.
    static constexpr int kLayerBands = 8;

    MemoBox<std::vector<VoronoiLayout::Cell>> m_layout;
    // The last frame's cell outlines, opaque fills and labels, which the hover draws over it.
    std::vector<QPainterPath> m_paths;
    std::vector<QColor> m_fills;
    std::vector<PlacedLabel> m_labels;
    // The cells drawn at the last device's pixel ratio, and what they were drawn from.
    QImage m_layer;
    std::vector<QPainterPath> m_layerPaths;
    std::vector<QColor> m_layerFills;
    std::vector<PlacedLabel> m_layerLabels;
    QColor m_layerOutline;
    std::optional<std::string> m_layerSelected;
};

std::unique_ptr<TreemapRenderer> makeVoronoiRenderer(NodeInteraction& interaction, QWidget* parent);

} // namespace quorvane::app
