#pragma once

#include <cstddef>
#include <memory>
#include <set>
#include <string>

#include <QImage>

#include "app/features/shared/memo_box.h"
#include "app/features/shared/views/analytic_canvas_renderer.h"
#include "app/features/type_clusters/type_cluster_layout.h"

namespace quorvane::app {

// "Typ-Cluster": the files below the zoom root (all files at the top level) grouped by category,
// each category a cluster of its largest files in the category's colour, titled with its name and
// total. No colour mode.
class TypeClusterRenderer final : public AnalyticCanvasRenderer {
public:
    TypeClusterRenderer(NodeInteraction& interaction, QWidget* parent);

    std::optional<ZoomScope::Missing> missingContent() override;
    // A roll-up's tile is the piece of it in the tile's cluster.
    std::optional<NodePart> hoveredPart() override;

    const TypeClusterLayout& layout();
    std::size_t layoutComputations() const noexcept { return m_layout.computations(); }
    // How often the clusters were drawn into their layer; a frame otherwise copies the layer.
    std::size_t layerPaints() const noexcept { return m_layerPaints; }

protected:
    void paintCanvas(QPainter& painter, QSizeF size, ColorScheme scheme) override;
    std::optional<std::string> hitAt(QPointF point) override;
    std::optional<QRectF> hoverFootprint(const std::string& id) override;
    bool event(QEvent* event) override;
    // The layer is opaque on the canvas's colour wherever it is copied pixel for pixel.
    bool paintsOpaqueCanvas() const noexcept override { return true; }
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // The clusters, or only the hovered and the selected tile (`onlyMarked`), within an area.
    void paintClusters(QPainter& painter, ColorScheme scheme, const std::optional<QRectF>& area,
                       const std::optional<std::string>& hovered, const std::optional<std::string>& selected,
                       bool onlyMarked);
    // The same over a layout computed before: safe on several threads at once.
    void paintClusters(const TypeClusterLayout& clusters, QPainter& painter, ColorScheme scheme,
                       const std::optional<QRectF>& area, const std::optional<std::string>& hovered,
                       const std::optional<std::string>& selected, bool onlyMarked) const;
    // The clusters without hover and selection at a pixel ratio, drawn again only when the inputs,
    // the zoom level, the canvas size, the ratio or the scheme change.
    const QImage& layer(QSizeF size, double ratio, ColorScheme scheme);
    // The piece under a point in canvas coordinates, if the tile there is one.
    std::optional<NodePart> partAt(QPointF point);

    MemoBox<TypeClusterLayout> m_layout;
    QImage m_layer;
    std::string m_layerKey;
    std::shared_ptr<const std::set<std::string>> m_layerRelated;
    std::size_t m_layerPaints = 0;
    std::optional<QPointF> m_pointer; // in canvas coordinates, while over the view
};

std::unique_ptr<TreemapRenderer> makeTypeClusterRenderer(NodeInteraction& interaction, QWidget* parent);

} // namespace quorvane::app
