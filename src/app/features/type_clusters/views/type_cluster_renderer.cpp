#include "app/features/type_clusters/views/type_cluster_renderer.h"

#include <QPainter>

#include "app/design/app_theme.h"
#include "app/design/flattened_color.h"
#include "app/design/typography.h"
#include "app/features/shared/analytic_views.h"
#include "app/features/shared/foreground_styles.h"
#include "engine/text/byte_format.h"

namespace quorvane::app {

namespace {

constexpr double kTypeClusterBodyOpacity = 0.16;
constexpr double kTypeClusterHeaderOpacity = 0.85;

} // namespace

TypeClusterRenderer::TypeClusterRenderer(NodeInteraction& interaction, QWidget* parent)
    : AnalyticCanvasRenderer(interaction, parent) {}

const TypeClusterLayout& TypeClusterRenderer::layout() {
    const RendererInputs& in = inputs();
    const QSizeF size = canvasRect().size();
    return m_layout.value(
        AnalyticViews::memoKey(in.revision, AnalyticViews::MemoKeyZoom{in.zoomRootID}, in.sizeMode, size),
        [&] { return TypeClusterLayout::build(in.nodes, in.zoomRootID, in.sizeMode, size); });
}

void TypeClusterRenderer::paintCanvas(QPainter& painter, QSizeF, ColorScheme scheme) {
    const RendererInputs& in = inputs();
    const TypeClusterLayout& clusters = layout();
    const auto& hovered = paintedHover();
    const auto& selected = interaction().selectedNodeID();
    const bool relatedShown = !in.relatedNodeIDs->empty();
    const NumberLocale locale = NumberLocale::current();
    const QColor outline = AnalyticViews::nodeOutline(scheme);
    const QColor canvas = AnalyticViews::canvasBackground(scheme);
    const QFont headerFont = systemFont(10, QFont::DemiBold);
    const QFont labelFont = systemFont(8, QFont::DemiBold);
    const QColor headerColor = withAlphaScaled(primaryForeground(scheme), kTypeClusterHeaderOpacity);
    const std::optional<QRectF>& area = paintedArea();
    for (const TypeClusterLayout::Cluster& cluster : clusters.clusters()) {
        if (area && !reachesInto(cluster.rect, *area)) continue;
        const QColor color = AppTheme::categoryColor(cluster.category, in.palette);
        const QRectF body = cluster.rect.adjusted(1, 1, -1, -1);
        // Bodies lie on the canvas and tiles on their body: opaque colours paint fast at any pixel ratio.
        const QColor bodyFill = flattenedOnto(withAlphaScaled(color, kTypeClusterBodyOpacity), canvas);
        painter.fillRect(body, bodyFill);
        painter.setPen(QPen(flattenedOnto(outline, bodyFill), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(body);
        const TypeClusterHeader header = TypeClusterHeader::of(cluster, formatBytes(cluster.totalBytes, locale));
        if (header.text) {
            painter.setFont(headerFont);
            painter.setPen(headerColor);
            const QString text = QString::fromStdString(*header.text);
            painter.drawText(
                header.box, Qt::AlignLeft | Qt::AlignVCenter,
                painter.fontMetrics().elidedText(text, Qt::ElideRight, static_cast<int>(header.box.width())));
        }
        for (const TypeClusterLayout::Tile& tile : cluster.tiles) {
            if (area && !reachesInto(tile.rect, *area)) continue;
            const ScanNode& node = clusters.node(tile);
            TypeClusterTileStyle::Input input;
            input.rect = tile.rect;
            input.hovered = hovered == node.id;
            input.selected = selected == node.id;
            input.relatedShown = relatedShown;
            input.related = relatedShown && in.relatedNodeIDs->contains(node.id);
            input.labelMode = in.labelMode;
            const TypeClusterTileStyle style = TypeClusterTileStyle::of(input);
            if (!style.drawn) continue;
            const QColor tileFill = flattenedOnto(withAlphaScaled(color, style.opacity), bodyFill);
            const QString label = style.labelled ? QString::fromStdString(node.name) : QString();
            paintTile(painter, style.tile, tileFill, outline, 0.8, style.selected, style.labelled ? &label : nullptr,
                      style.labelBox, labelFont);
        }
    }
}

std::optional<QRectF> TypeClusterRenderer::hoverFootprint(const std::string& id) {
    const TypeClusterLayout& clusters = layout();
    for (const TypeClusterLayout::Cluster& cluster : clusters.clusters()) {
        for (const TypeClusterLayout::Tile& tile : cluster.tiles) {
            if (clusters.node(tile).id == id)
                return tile.rect.adjusted(-kStrokeReach, -kStrokeReach, kStrokeReach, kStrokeReach);
        }
    }
    return QRectF();
}

std::optional<std::string> TypeClusterRenderer::hitAt(QPointF point) {
    const TypeClusterLayout& clusters = layout();
    const auto hit = clusters.tileAt(point);
    if (!hit) return std::nullopt;
    return clusters.node(clusters.clusters()[hit->first].tiles[hit->second]).id;
}

std::optional<ZoomScope::Missing> TypeClusterRenderer::missingContent() {
    if (layout().hasBytes()) return std::nullopt;
    return ZoomScope::Missing::files;
}

std::unique_ptr<TreemapRenderer> makeTypeClusterRenderer(NodeInteraction& interaction, QWidget* parent) {
    return std::make_unique<TypeClusterRenderer>(interaction, parent);
}

} // namespace quorvane::app
