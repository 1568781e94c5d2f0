#include "app/features/voronoi/views/voronoi_renderer.h"

#include <cmath>

#include <QPainter>
#include <QPainterPath>

#include "app/design/flattened_color.h"
#include "app/design/label_contrast.h"
#include "app/features/shared/analytic_views.h"
#include "app/features/shared/treemap_color_resolver.h"
#include "app/features/shared/views/painting.h"

namespace quorvane::app {

VoronoiRenderer::VoronoiRenderer(NodeInteraction& interaction, QWidget* parent)
    : AnalyticCanvasRenderer(interaction, parent) {}

const std::vector<VoronoiLayout::Cell>& VoronoiRenderer::cells() {
    const RendererInputs& in = inputs();
    const QSizeF size = canvasRect().size();
    return m_layout.value(
        AnalyticViews::memoKey(in.revision, AnalyticViews::MemoKeyZoom{in.zoomRootID}, in.sizeMode, size), [&] {
            const auto children = VoronoiLayout::levelChildren(*in.nodes, in.zoomRootID, in.sizeMode);
            const TreemapSizeMode mode = in.sizeMode;
            return VoronoiLayout::layout(children, size.width(), size.height(),
                                         [mode](const ScanNode& node) { return AnalyticViews::sizeValue(node, mode); });
        });
}

QColor VoronoiRenderer::cellFill(const VoronoiLayout::Cell& cell, bool hovered, ColorScheme scheme) const {
    const RendererInputs& in = inputs();
    QColor fill = TreemapColorResolver::color(cell.node, in.colorMode, in.palette);
    if (!in.relatedNodeIDs->empty() && !in.relatedNodeIDs->contains(cell.node.id) && !hovered) {
        fill.setAlphaF(static_cast<float>(fill.alphaF() * AnalyticViews::kDimmedOpacity));
    }
    // The cells tile the canvas: the opaque equivalent paints fast at any pixel ratio.
    return flattenedOnto(fill, AnalyticViews::canvasBackground(scheme));
}

void VoronoiRenderer::paintCanvas(QPainter& painter, QSizeF size, ColorScheme scheme) {
    const RendererInputs& in = inputs();
    const NumberLocale locale = NumberLocale::current();
    const QColor canvas = AnalyticViews::canvasBackground(scheme);
    // Kept for the hover, which draws its cell over this frame; the frame is drawn from them.
    m_paths.clear();
    m_fills.clear();
    m_paths.reserve(cells().size());
    m_fills.reserve(cells().size());
    for (const VoronoiLayout::Cell& cell : cells()) {
        QPainterPath path = PolygonMath::path(cell.polygon);
        path.setFillRule(Qt::WindingFill);
        m_paths.push_back(std::move(path));
        m_fills.push_back(cellFill(cell, false, scheme));
    }
    m_labels = VoronoiLayout::placeLabels(cells(), in.labelMode, in.sizeMode, locale);
    for (PlacedLabel& label : m_labels) label.color = labelColorOn(m_fills[label.owner], canvas);
    const std::optional<std::string> selected = interaction().selectedNodeID();
    const QColor outline = AnalyticViews::nodeOutline(scheme);

    // The cells are drawn once into a layer at the device's pixel ratio, copied pixel for pixel
    // while they stay the same: their outlines' smoothed edges run through the whole canvas, tens
    // of milliseconds at twice the pixels, and at that ratio they are drawn in bands at once.
    const std::optional<double> scale = wholePixelScale(painter);
    const double ratio = scale.value_or(0);
    const QSize pixels(static_cast<int>(std::lround(size.width() * ratio)),
                       static_cast<int>(std::lround(size.height() * ratio)));
    if (!scale || pixels.isEmpty()) {
        paintCells(painter, cells(), outline, selected, std::nullopt, false);
        return;
    }
    const bool same = m_layer.size() == pixels && m_layer.devicePixelRatio() == ratio && m_layerPaths == m_paths &&
                      m_layerFills == m_fills && m_layerLabels == m_labels && m_layerOutline == outline &&
                      m_layerSelected == selected;
    if (!same) {
        const std::vector<VoronoiLayout::Cell>& all = cells();
        // Transparent: drawn over the canvas it shows the pixels of the cells drawn there.
        repaintLayer(
            m_layer, pixels, ratio, QImage::Format_ARGB32_Premultiplied, Qt::transparent,
            [&](QPainter& band, const QRectF& area) { paintCells(band, all, outline, selected, area, true); },
            kLayerBands);
        m_layerPaths = m_paths;
        m_layerFills = m_fills;
        m_layerLabels = m_labels;
        m_layerOutline = outline;
        m_layerSelected = selected;
    }
    painter.drawImage(QPointF(0, 0), m_layer);
}

void VoronoiRenderer::paintCells(QPainter& painter, const std::vector<VoronoiLayout::Cell>& all, const QColor& outline,
                                 const std::optional<std::string>& selected, const std::optional<QRectF>& area,
                                 bool inBands) const {
    const auto outside = [&area](const QRectF& box) { return area && !reachesInto(box, *area); };
    for (std::size_t i = 0; i < m_paths.size(); ++i) {
        const QPainterPath path = inBands ? ownCopy(m_paths[i]) : m_paths[i];
        if (outside(path.boundingRect())) continue;
        // The outline covers every edge, so the fill's own antialiasing would not show; without it the
        // raster engine fills the large cells about twice as fast.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.fillPath(path, m_fills[i]);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(flattenedOnto(outline, m_fills[i]), 1.5));
        painter.drawPath(path);
        if (selected == all[i].node.id) {
            painter.setPen(QPen(QColor(Qt::white), 2));
            painter.drawPath(path);
        }
    }
    for (const PlacedLabel& label : m_labels) paintLabelIn(painter, label, area, inBands);
}

void VoronoiRenderer::paintHover(QPainter& painter, QSizeF, ColorScheme scheme, const std::string& id) {
    const std::vector<VoronoiLayout::Cell>& all = cells();
    std::size_t i = 0;
    while (i < all.size() && all[i].node.id != id) ++i;
    if (i >= all.size() || m_paths.size() != all.size()) return;
    // A dimmed cell shows its full colour while hovered: it is filled again, and its labels with it.
    const QColor fill = cellFill(all[i], true, scheme);
    const bool refilled = fill != m_fills[i];
    if (refilled) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.fillPath(m_paths[i], fill);
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(flattenedOnto(AnalyticViews::nodeOutline(scheme), fill), 2.5));
    painter.drawPath(m_paths[i]);
    if (interaction().selectedNodeID() == id) {
        painter.setPen(QPen(QColor(Qt::white), 2));
        painter.drawPath(m_paths[i]);
    }
    if (!refilled) return;
    for (PlacedLabel label : m_labels) {
        if (label.owner != i) continue;
        label.color = labelColorOn(fill, AnalyticViews::canvasBackground(scheme));
        paintLabel(painter, label);
    }
}

std::optional<QRectF> VoronoiRenderer::hoverFootprint(const std::string& id) {
    for (const VoronoiLayout::Cell& cell : cells()) {
        if (cell.node.id != id) continue;
        // The cell with its 2.5-point hover outline, half of which lies outside it.
        const double reach = 1.25 + kStrokeReach;
        return PolygonMath::path(cell.polygon).boundingRect().adjusted(-reach, -reach, reach, reach);
    }
    return QRectF();
}

std::optional<std::string> VoronoiRenderer::hitAt(QPointF point) { return VoronoiLayout::hitTest(point, cells()); }

std::optional<std::string> VoronoiRenderer::zoomTarget(const std::string& hitID) {
    for (const VoronoiLayout::Cell& cell : cells()) {
        if (cell.node.id != hitID) continue;
        if (cell.node.kind == NodeKind::directory || cell.node.kind == NodeKind::package) return hitID;
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<ZoomScope::Missing> VoronoiRenderer::missingContent() {
    if (levelHolds(ZoomScope::Drawn::allButFreeSpace)) return std::nullopt;
    return ZoomScope::Missing::items;
}

std::unique_ptr<TreemapRenderer> makeVoronoiRenderer(NodeInteraction& interaction, QWidget* parent) {
    return std::make_unique<VoronoiRenderer>(interaction, parent);
}

} // namespace quorvane::app
