#include "app/features/radial_tree/views/radial_tree_renderer.h"

#include <cmath>
#include <string>

#include <QPainter>
#include <QPainterPath>

#include "app/design/flattened_color.h"
#include "app/design/typography.h"
#include "app/features/shared/analytic_views.h"
#include "app/features/shared/foreground_styles.h"
#include "app/features/shared/treemap_color_resolver.h"
#include "app/features/shared/views/painting.h"

namespace quorvane::app {

namespace {

constexpr double kRadialTreeLabelOpacity = 0.85;

// Where a label's glyphs may reach on the canvas: its turned box with room for what the face draws
// past the box (descenders, the bold face's wider strokes).
QRectF radialTreeLabelReach(const PlacedLabel& label) {
    constexpr double kGlyphOverhang = 3;
    QTransform frame;
    frame.translate(label.origin.x(), label.origin.y());
    frame.rotate(label.rotationDegrees);
    return frame.mapRect(label.box.adjusted(-kGlyphOverhang, -kGlyphOverhang, kGlyphOverhang, kGlyphOverhang));
}

} // namespace

RadialTreeRenderer::RadialTreeRenderer(NodeInteraction& interaction, QWidget* parent)
    : AnalyticCanvasRenderer(interaction, parent) {}

const RadialTreeLayout& RadialTreeRenderer::layout() {
    const RendererInputs& in = inputs();
    const QSizeF size = canvasRect().size();
    return m_layout.value(
        AnalyticViews::memoKey(in.revision, AnalyticViews::MemoKeyZoom{in.zoomRootID}, in.sizeMode, size),
        [&] { return RadialTreeLayout::build(in.nodes, in.zoomRootID, in.sizeMode, size, childIndexOf(in)); });
}

const std::vector<PlacedLabel>& RadialTreeRenderer::labels() {
    const RadialTreeLayout& tree = layout();
    return m_labels.value(std::to_string(m_layout.computations()),
                          [&] { return tree.placeLabels(fontFor(TypeScale::fine.bold())); });
}

void RadialTreeRenderer::paintCanvas(QPainter& painter, QSizeF size, ColorScheme scheme) {
    const RendererInputs& in = inputs();
    const QTransform device = painter.deviceTransform();
    const double ratio = device.m11();
    // The frame without hover comes from the layer, copied pixel for pixel onto a plain scaled device
    // at whole pixel offsets; a hover's area and any other device are drawn directly.
    const bool copies = !paintedHover() && !paintedArea() && device.type() <= QTransform::TxScale && ratio > 0 &&
                        device.m22() == ratio && device.dx() == std::round(device.dx()) &&
                        device.dy() == std::round(device.dy());
    const QSize pixels(static_cast<int>(std::lround(size.width() * ratio)),
                       static_cast<int>(std::lround(size.height() * ratio)));
    if (!copies || pixels.isEmpty()) {
        paintContent(painter, scheme, layout(), labels(), paintedHover(), paintedArea());
        return;
    }
    const RadialTreeLayout& tree = layout();
    const std::vector<PlacedLabel>& placed = labels();
    const LayerLook look{m_layout.computations(),        in.palette, in.colorMode, in.labelMode, in.relatedNodeIDs,
                         interaction().selectedNodeID(), scheme};
    if (m_layer.size() != pixels || m_layer.devicePixelRatio() != ratio || !(look == m_layerLook)) {
        // Transparent: drawn over the canvas it shows the same pixels as the content drawn there.
        // Thousands of smoothed links at twice the pixels: the bands are drawn at once on several
        // processors, each leaving out what lies wholly outside it.
        repaintLayer(
            m_layer, pixels, ratio, QImage::Format_ARGB32_Premultiplied, Qt::transparent,
            [&](QPainter& band, const QRectF& area) { paintContent(band, scheme, tree, placed, std::nullopt, area); },
            kLayerBands);
        m_layerLook = look;
        ++m_layerPaints;
    }
    painter.drawImage(QPointF(0, 0), m_layer);
}

void RadialTreeRenderer::paintContent(QPainter& painter, ColorScheme scheme, const RadialTreeLayout& tree,
                                      const std::vector<PlacedLabel>& placed, const std::optional<std::string>& hovered,
                                      const std::optional<QRectF>& area) const {
    const RendererInputs& in = inputs();
    const QPointF centre = tree.centre();
    const auto& selected = interaction().selectedNodeID();
    const bool relatedShown = !in.relatedNodeIDs->empty();
    // While only a hover's area (or a band) is drawn, what lies wholly outside it is skipped.
    const auto outside = [&area](const QRectF& box) { return area && !reachesInto(box, *area); };

    // Everything lies on the canvas: translucent colours are painted as the opaque ones they show
    // there (many times faster at a pixel ratio of 2).
    const QColor canvas = AnalyticViews::canvasBackground(scheme);
    painter.setBrush(Qt::NoBrush);
    const QPen plainLink(flattenedOnto(AnalyticViews::linkColor(scheme), canvas), 1);
    for (const RadialTreeLayout::TreeNode& node : tree.nodes()) {
        const ScanNode& scan = tree.node(node);
        const QPainterPath link = RadialTreeLayout::linkPath(node, centre);
        if (outside(link.boundingRect())) continue;
        painter.setPen(hovered == scan.id ? QPen(TreemapColorResolver::color(scan, in.colorMode, in.palette), 2)
                                          : plainLink);
        painter.drawPath(link);
    }

    for (const RadialTreeLayout::TreeNode& node : tree.nodes()) {
        const ScanNode& scan = tree.node(node);
        const QPointF at = RadialTreeLayout::position(node, centre);
        const double dot = holdsChildren(scan.kind) ? kFolderDot : kLeafDot;
        if (outside(QRectF(at.x() - dot, at.y() - dot, 2 * dot, 2 * dot))) continue;
        const bool isHovered = hovered == scan.id;
        QColor fill = TreemapColorResolver::color(scan, in.colorMode, in.palette);
        if (relatedShown && !in.relatedNodeIDs->contains(scan.id) && !isHovered)
            fill = withAlphaScaled(fill, kDimmedOpacity);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(at, dot, dot);
        if (isHovered || selected == scan.id) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(QColor(Qt::white), 1.5));
            painter.drawEllipse(at, dot, dot);
        }
    }
    if (in.labelMode == TreemapLabelMode::none) return;
    const QColor labelColor =
        flattenedOnto(withAlphaScaled(primaryForeground(scheme), kRadialTreeLabelOpacity), canvas);
    const QFont labelFont = fontFor(TypeScale::fine.medium());
    // Placed with the hover's bold face, so a label keeps its place and length when it is hovered.
    for (PlacedLabel label : placed) {
        if (outside(radialTreeLabelReach(label))) continue;
        if (hovered != tree.node(tree.nodes()[label.owner]).id) label.font = labelFont;
        label.color = labelColor;
        paintLabel(painter, label);
    }
}

std::optional<QRectF> RadialTreeRenderer::hoverFootprint(const std::string& id) {
    const RadialTreeLayout& tree = layout();
    const QPointF centre = tree.centre();
    for (std::size_t i = 0; i < tree.nodes().size(); ++i) {
        const RadialTreeLayout::TreeNode& node = tree.nodes()[i];
        if (tree.node(node).id != id) continue;
        // The 2-point branch, the dot's 1.5-point white ring and the label in its bold face.
        const QPointF at = RadialTreeLayout::position(node, centre);
        const double dot = holdsChildren(tree.node(node).kind) ? kFolderDot : kLeafDot;
        QRectF area = RadialTreeLayout::linkPath(node, centre)
                          .boundingRect()
                          .united(QRectF(at.x() - dot, at.y() - dot, 2 * dot, 2 * dot));
        if (inputs().labelMode != TreemapLabelMode::none) {
            for (const PlacedLabel& label : labels()) {
                if (label.owner == i) area = area.united(radialTreeLabelReach(label));
            }
        }
        return area.adjusted(-kStrokeReach, -kStrokeReach, kStrokeReach, kStrokeReach);
    }
    return QRectF();
}

std::optional<std::string> RadialTreeRenderer::hitAt(QPointF point) { return layout().hitID(point); }

std::optional<std::string> RadialTreeRenderer::zoomTarget(const std::string& hitID) {
    const RadialTreeLayout& tree = layout();
    for (const RadialTreeLayout::TreeNode& node : tree.nodes()) {
        if (tree.node(node).id != hitID) continue;
        if (holdsChildren(tree.node(node).kind)) return hitID;
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<ZoomScope::Missing> RadialTreeRenderer::missingContent() {
    if (levelHolds(ZoomScope::Drawn::allButFreeSpace)) return std::nullopt;
    return ZoomScope::Missing::items;
}

std::unique_ptr<TreemapRenderer> makeRadialTreeRenderer(NodeInteraction& interaction, QWidget* parent) {
    return std::make_unique<RadialTreeRenderer>(interaction, parent);
}

} // namespace quorvane::app
