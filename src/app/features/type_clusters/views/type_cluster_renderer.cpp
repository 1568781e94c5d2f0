/*
 * Draws the type clusters and answers what lies under the pointer, both from one memoized layout,
 * so hits match what is painted. The clusters are painted without hover or selection into an
 * opaque image; a frame copies that image and then draws the hovered and selected nodes' tiles
 * over it. A painter whose scale or offset doesn't fit whole device pixels gets the clusters
 * painted directly instead. The last pointer position is kept beside the hovered id, because the
 * pieces of a roll-up share one id and only the point tells them apart.
 */
#include "app/features/type_clusters/views/type_cluster_renderer.h"

#include "app/core/shown_text.h"
#include "app/features/shared/views/painting.h"

#include <cmath>

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include "app/design/app_theme.h"
#include "app/design/flattened_color.h"
#include "app/design/typography.h"
#include "app/features/shared/analytic_views.h"
#include "app/features/shared/foreground_styles.h"
#include "app/features/shared/unlisted_bytes.h"
#include "engine/text/byte_format.h"

namespace quorvane::app {

namespace {

constexpr double kTypeClusterBodyOpacity = 0.16;
constexpr double kTypeClusterHeaderOpacity = 0.85;

} // namespace

TypeClusterRenderer::TypeClusterRenderer(NodeInteraction& interaction, QWidget* parent)
    : AnalyticCanvasRenderer(interaction, parent) {}

// The key holds what build() reads: revision, zoom root, size mode and canvas size. Palette, label
// mode and related nodes change only the drawing, so layer() compares them instead. A new input of
// build() must join this key, or a stale layout would be returned.
const TypeClusterLayout& TypeClusterRenderer::layout() {
    const RendererInputs& in = inputs();
    const QSizeF size = canvasRect().size();
    return m_layout.value(
        AnalyticViews::memoKey(in.revision, AnalyticViews::MemoKeyZoom{in.zoomRootID}, in.sizeMode, size), [&] {
            // Held in this scope because build() gets raw pointers into it. Without an index both
            // pointers are null and build() finds children and zoom root by itself.
            const std::shared_ptr<const NodeIndex> ids = nodeIndexOf(in);
            return TypeClusterLayout::build(in.nodes, in.zoomRootID, in.sizeMode, size,
                                            ids ? &ids->childIndex() : nullptr, ids.get());
        });
}

void TypeClusterRenderer::paintClusters(QPainter& painter, ColorScheme scheme, const std::optional<QRectF>& area,
                                        const std::optional<std::string>& hovered,
                                        const std::optional<std::string>& selected, bool onlyMarked) {
    paintClusters(layout(), painter, scheme, area, hovered, selected, onlyMarked);
}

// Takes the layout as an argument and never calls layout(), which may recompute the memo: layer()
// runs this for several bands at once. Body and header come first, since the tiles are painted
// over the body.
void TypeClusterRenderer::paintClusters(const TypeClusterLayout& clusters, QPainter& painter, ColorScheme scheme,
                                        const std::optional<QRectF>& area, const std::optional<std::string>& hovered,
                                        const std::optional<std::string>& selected, bool onlyMarked) const {
    const RendererInputs& in = inputs();
    const bool relatedShown = !in.relatedNodeIDs->empty();
    const NumberLocale locale = NumberLocale::current();
    const QColor outline = AnalyticViews::nodeOutline(scheme);
    const QColor canvas = AnalyticViews::canvasBackground(scheme);
    const QFont headerFont = fontFor(TextRole::canvasHeader);
    const QFont labelFont = fontFor(TextRole::canvasLabel);
    const QColor headerColor = withAlphaScaled(primaryForeground(scheme), kTypeClusterHeaderOpacity);
    for (std::size_t c = 0; c < clusters.clusters().size(); ++c) {
        const TypeClusterLayout::Cluster& cluster = clusters.clusters()[c];
        // A cluster's rectangle encloses its header and tiles, so one test can skip them all.
        if (area && !reachesInto(cluster.rect, *area)) continue;
        const QColor color =
            cluster.unlisted ? UnlistedBytes::color() : AppTheme::categoryColor(cluster.category, in.palette);
        // A cluster from x = 0 to 100 gets a body from 1 to 99. Its 1-point outline, centred on
        // that edge, reaches 0.5 and 99.5 and so stays out of the neighbouring cluster.
        const QRectF body = cluster.rect.adjusted(1, 1, -1, -1);
        // Bodies lie on the canvas and tiles on their body: opaque colours paint fast at any pixel ratio.
        const QColor bodyFill = flattenedOnto(withAlphaScaled(color, kTypeClusterBodyOpacity), canvas);
        // The marked pass leaves body and header as the layer shows them. It still needs bodyFill,
        // so that a tile drawn again is flattened onto the same colour as before.
        if (!onlyMarked) {
            painter.fillRect(body, bodyFill);
            painter.setPen(QPen(flattenedOnto(outline, bodyFill), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(body);
            const TypeClusterHeader header = TypeClusterHeader::of(cluster, formatBytes(cluster.totalBytes, locale));
            if (header.text) {
                painter.setFont(headerFont);
                painter.setPen(headerColor);
                const QString text = QString::fromStdString(*header.text);
                // Header text exists only for clusters wider than 70 points, which leaves a box of
                // more than 56; a longer title ends in an ellipsis there.
                painter.drawText(
                    header.box, Qt::AlignLeft | Qt::AlignVCenter,
                    painter.fontMetrics().elidedText(text, Qt::ElideRight, static_cast<int>(header.box.width())));
            }
        }
        for (std::size_t t = 0; t < cluster.tiles.size(); ++t) {
            const TypeClusterLayout::Tile& tile = cluster.tiles[t];
            if (area && !reachesInto(tile.rect, *area)) continue;
            const ScanNode& node = clusters.node(tile);
            TypeClusterTileStyle::Input input;
            input.rect = tile.rect;
            // An empty optional equals no id, so the layer's pass, which hands in none, marks no
            // tile. All pieces of a roll-up carry the same id and are marked together.
            input.hovered = hovered == node.id;
            input.selected = selected == node.id;
            if (onlyMarked && !input.hovered && !input.selected) continue;
            input.relatedShown = relatedShown;
            input.related = relatedShown && in.relatedNodeIDs->contains(node.id);
            input.labelMode = in.labelMode;
            const TypeClusterTileStyle style = TypeClusterTileStyle::of(input);
            if (!style.drawn) continue;
            const QColor tileFill = flattenedOnto(withAlphaScaled(color, style.opacity), bodyFill);
            // The name comes from tileName() and not from the node, because a roll-up's piece is
            // labelled with its own count.
            const QString label = style.labelled ? shownNameText(clusters.tileName(c, t, locale)) : QString();
            paintTile(painter, style.tile, tileFill, outline, 0.8, style.selected, style.labelled ? &label : nullptr,
                      style.labelBox, labelFont);
        }
    }
}

void TypeClusterRenderer::paintCanvas(QPainter& painter, QSizeF size, ColorScheme scheme) {
    const std::optional<QRectF>& area = paintedArea();
    const std::optional<std::string>& hovered = paintedHover();
    const std::optional<std::string>& selected = interaction().selectedNodeID();
    // The layer is copied pixel for pixel: only onto whole device pixels at an even scale.
    const QTransform device = painter.deviceTransform();
    const double ratio = device.m11();
    // Types up to TxScale rule out rotation and shear; the other tests rule out mirrored or
    // unequal scales and fractional offsets. At ratio 1.5 an offset of 30 device pixels passes,
    // 30.5 does not.
    const bool aligned = device.type() <= QTransform::TxScale && ratio > 0 && device.m22() == ratio &&
                         device.dx() == std::round(device.dx()) && device.dy() == std::round(device.dy());
    if (!aligned) {
        // What the opaque layer would have covered.
        painter.fillRect(area.value_or(QRectF(QPointF(0, 0), size)), AnalyticViews::canvasBackground(scheme));
        // Hover and selection are drawn in this same pass, hence the return before the marked pass
        // below.
        paintClusters(painter, scheme, area, hovered, selected, false);
        return;
    }
    const QImage& clusters = layer(size, ratio, scheme);
    if (area) {
        // The source is measured in image pixels, the target in points: at ratio 2 an area at (10,
        // 20) of 30 × 40 is copied from (20, 40), 60 × 80.
        const QRectF source(area->topLeft() * ratio, area->size() * ratio);
        painter.drawImage(*area, clusters, source);
    } else {
        painter.drawImage(QPointF(0, 0), clusters);
    }
    // The hovered and the selected tile, drawn over their plain selves in the layer.
    if (hovered || selected) paintClusters(painter, scheme, area, hovered, selected, true);
}

const QImage& TypeClusterRenderer::layer(QSizeF size, double ratio, ColorScheme scheme) {
    const RendererInputs& in = inputs();
    const std::string key =
        AnalyticViews::memoKey(in.revision, AnalyticViews::MemoKeyZoom{in.zoomRootID}, in.sizeMode, size) + "|" +
        std::to_string(ratio) + "|" + std::to_string(static_cast<int>(scheme)) + "|" +
        std::to_string(static_cast<int>(in.labelMode)) + "|" + std::to_string(static_cast<int>(in.palette));
    // Compares the pointers first and the contents only if they differ, so a new set with the same
    // ids doesn't cause a repaint.
    const bool sameRelated = m_layerRelated == in.relatedNodeIDs ||
                             (m_layerRelated && in.relatedNodeIDs && *m_layerRelated == *in.relatedNodeIDs);
    // The null test matters even when the key matches: event() drops the image without touching
    // the key.
    if (!m_layer.isNull() && key == m_layerKey && sameRelated) return m_layer;
    // Rounded up so that a partly covered last pixel still exists: 100.3 points at ratio 1.5 are
    // 150.45 pixels and become 151.
    const QSize pixels(static_cast<int>(std::ceil(size.width() * ratio)),
                       static_cast<int>(std::ceil(size.height() * ratio)));
    // On the canvas's own colour, opaque: between the clusters it shows as the background did, and the
    // frame copies the layer instead of blending it over a background filled first.
    // Thousands of outlined tiles: the bands are drawn at once, each with the tiles that reach it,
    // on as many processors as there are up to eight (the bands end at different times, and more of
    // them spread that). The layout is computed here first; the bands only read it.
    const TypeClusterLayout& clusters = layout();
    constexpr int kLayerBands = 8;
    repaintLayer(
        m_layer, pixels, ratio, QImage::Format_RGB32, AnalyticViews::canvasBackground(scheme),
        [&](QPainter& painter, const QRectF& band) {
            // The rounded-up image can reach a fraction of a pixel past the canvas; the clip keeps
            // the drawing within its size.
            painter.setClipRect(QRectF(QPointF(0, 0), size));
            // No hovered or selected id goes in, which is why neither is part of the layer's key.
            paintClusters(clusters, painter, scheme, band, std::nullopt, std::nullopt, false);
        },
        kLayerBands);
    m_layerKey = key;
    // Sharing ownership keeps the set alive, so the next call can still compare its contents.
    m_layerRelated = in.relatedNodeIDs;
    ++m_layerPaints;
    return m_layer;
}

// Font, style and palette changes are not in the layer's key, so the image is dropped here and the
// next layer() call paints it again. The layout stays, as build() takes none of them.
bool TypeClusterRenderer::event(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::PaletteChange) {
        m_layer = QImage();
    }
    return AnalyticCanvasRenderer::event(event);
}

std::optional<QRectF> TypeClusterRenderer::hoverFootprint(const std::string& id) {
    // A roll-up lights all its pieces, in every cluster it has bytes in.
    const QRectF tiles = layout().tilesOf(id);
    // A node without tiles yields an empty rectangle, not an empty optional.
    if (tiles.isNull()) return QRectF();
    return tiles.adjusted(-kStrokeReach, -kStrokeReach, kStrokeReach, kStrokeReach);
}

std::optional<NodePart> TypeClusterRenderer::partAt(QPointF point) {
    const TypeClusterLayout& clusters = layout();
    const auto hit = clusters.tileAt(point);
    if (!hit) return std::nullopt;
    return clusters.partOf(hit->first, hit->second);
}

// The hovered id and the stored point can disagree, as the id lives in the interaction and the
// layout may change under a resting pointer. A piece is reported only when it belongs to the
// hovered node.
std::optional<NodePart> TypeClusterRenderer::hoveredPart() {
    const auto& hovered = interaction().hoveredNodeID();
    if (!hovered || !m_pointer) return std::nullopt;
    std::optional<NodePart> part = partAt(*m_pointer);
    if (!part || part->nodeID != *hovered) return std::nullopt;
    return part;
}

void TypeClusterRenderer::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = event->position() - canvasRect().topLeft();
    // Has to be looked up before m_pointer is overwritten; both points are tested against the
    // current layout.
    const std::optional<NodePart> before = m_pointer ? partAt(*m_pointer) : std::nullopt;
    // Stored before the hover is named again and before the base class sees the move, so that
    // hoveredPart(), if asked meanwhile, uses the new point.
    m_pointer = at;
    const std::optional<NodePart> now = partAt(at);
    // From one piece of the hovered roll-up to another: the hover names the same node, but what the
    // card shows of it changed, so it is named again.
    if (before && now && before->nodeID == now->nodeID && before != now &&
        interaction().hoveredNodeID() == now->nodeID) {
        interaction().setHoveredNodeID(now->nodeID);
    }
    AnalyticCanvasRenderer::mouseMoveEvent(event);
}

void TypeClusterRenderer::leaveEvent(QEvent* event) {
    // Without a point hoveredPart() reports no piece, even if a hovered id remains.
    m_pointer.reset();
    AnalyticCanvasRenderer::leaveEvent(event);
}

std::optional<std::string> TypeClusterRenderer::hitAt(QPointF point) {
    const TypeClusterLayout& clusters = layout();
    const auto hit = clusters.tileAt(point);
    if (!hit) return std::nullopt;
    // Gives the whole node's id whichever piece was hit; partAt() tells the pieces apart. The two
    // indices are valid only for the layout that tileAt() searched.
    return clusters.node(clusters.clusters()[hit->first].tiles[hit->second]).id;
}

std::optional<ZoomScope::Missing> TypeClusterRenderer::missingContent() {
    // hasBytes() doesn't depend on the canvas size, so a view too small to show tiles isn't
    // reported as lacking files.
    if (layout().hasBytes()) return std::nullopt;
    return ZoomScope::Missing::files;
}

std::unique_ptr<TreemapRenderer> makeTypeClusterRenderer(NodeInteraction& interaction, QWidget* parent) {
    return std::make_unique<TypeClusterRenderer>(interaction, parent);
}

} // namespace quorvane::app
