/*
 * Paints the radial tree straight onto the canvas on each call: branches first, then dots, then
 * labels, so that later layers cover the earlier ones. Painting, hit testing and zooming all go
 * through layout(), which computes the tree again only when its key changes, so a hit is judged by
 * the same positions that are drawn. Labels are not kept between paints but placed anew each time.
 * Hover and selection come from the shared interaction object and change colours, strokes and
 * fonts, never positions.
 */
#include "app/features/radial_tree/views/phylo_tree_renderer.h"

#include <QPainter>
#include <QPainterPath>

#include "app/design/flattened_color.h"
#include "app/features/shared/analytic_views.h"
#include "app/features/shared/foreground_styles.h"
#include "app/features/shared/radial_draw_list.h"
#include "app/features/shared/treemap_color_resolver.h"
#include "app/features/shared/views/painting.h"

namespace quorvane::app {

namespace {

constexpr double kPhyloLabelOpacity = 0.85;
constexpr double kPhyloLabelPoints = 7.5;

// Decides both the size of the dot and whether a node can be zoomed into.
bool phyloIsFolder(const ScanNode& node) { return node.kind == NodeKind::directory || node.kind == NodeKind::package; }

} // namespace

PhyloTreeRenderer::PhyloTreeRenderer(NodeInteraction& interaction, QWidget* parent)
    : AnalyticCanvasRenderer(interaction, parent) {}

const RadialTreeLayout& PhyloTreeRenderer::layout() {
    const RendererInputs& in = inputs();
    const QSizeF size = canvasRect().size();
    return m_layout.value(
        AnalyticViews::memoKey(in.revision, AnalyticViews::MemoKeyZoom{in.zoomRootID}, in.sizeMode, size),
        [&] { return RadialTreeLayout::build(in.nodes, in.zoomRootID, in.sizeMode, size); });
}

void PhyloTreeRenderer::paintCanvas(QPainter& painter, QSizeF, ColorScheme scheme) {
    const RendererInputs& in = inputs();
    const RadialTreeLayout& tree = layout();
    const QPointF centre = tree.centre();
    const auto& hovered = interaction().hoveredNodeID();
    const auto& selected = interaction().selectedNodeID();
    const bool relatedShown = !in.relatedNodeIDs->empty();

    // Everything lies on the canvas: translucent colours are painted as the opaque ones they show
    // there (many times faster at a pixel ratio of 2).
    const QColor canvas = AnalyticViews::canvasBackground(scheme);
    // Without this the painter could fill the area between a branch's arc and its straight part.
    painter.setBrush(Qt::NoBrush);
    const QPen plainLink(flattenedOnto(AnalyticViews::linkColor(scheme), canvas), 1);
    for (const RadialTreeLayout::TreeNode& node : tree.nodes()) {
        const ScanNode& scan = tree.node(node);
        // With nothing hovered the optional is empty and equals no identifier, so each branch gets
        // the plain pen.
        painter.setPen(hovered == scan.id ? QPen(TreemapColorResolver::color(scan, in.colorMode, in.palette), 2)
                                          : plainLink);
        painter.drawPath(RadialTreeLayout::linkPath(node, centre));
    }

    const QColor labelColor = flattenedOnto(withAlphaScaled(primaryForeground(scheme), kPhyloLabelOpacity), canvas);
    const QFont labelFont = radialFont(kPhyloLabelPoints, QFont::Medium);
    const QFont hoveredFont = radialFont(kPhyloLabelPoints, QFont::Bold);
    for (const RadialTreeLayout::TreeNode& node : tree.nodes()) {
        const ScanNode& scan = tree.node(node);
        const bool isHovered = hovered == scan.id;
        const QPointF at = RadialTreeLayout::position(node, centre);
        QColor fill = TreemapColorResolver::color(scan, in.colorMode, in.palette);
        // An empty related set means no highlighting at all, not that every node is unrelated. The
        // hovered node keeps its full colour either way.
        if (relatedShown && !in.relatedNodeIDs->contains(scan.id) && !isHovered)
            fill = withAlphaScaled(fill, kDimmedOpacity);
        const double dot = phyloIsFolder(scan) ? kFolderDot : kLeafDot;
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(at, dot, dot);
        if (isHovered || selected == scan.id) {
            // The ring is a second ellipse without a brush, so the fill stays. Its stroke is
            // centred on the dot's edge and reaches 0.75 beyond it.
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(QColor(Qt::white), 1.5));
            painter.drawEllipse(at, dot, dot);
        }
    }
    if (in.labelMode == TreemapLabelMode::none) return;
    // Placed with the hover's bold face, so a label keeps its place and length when it is hovered.
    for (PlacedLabel label : tree.placeLabels(hoveredFont)) {
        if (hovered != tree.node(tree.nodes()[label.owner]).id) label.font = labelFont;
        label.color = labelColor;
        paintLabel(painter, label);
    }
}

std::optional<std::string> PhyloTreeRenderer::hitAt(QPointF point) { return layout().hitID(point); }

std::optional<std::string> PhyloTreeRenderer::zoomTarget(const std::string& hitID) {
    const RadialTreeLayout& tree = layout();
    for (const RadialTreeLayout::TreeNode& node : tree.nodes()) {
        // Identifiers are compared one by one and the first match decides: a folder is its own
        // target, while a leaf or an identifier outside the drawn tree gives none.
        if (tree.node(node).id != hitID) continue;
        if (phyloIsFolder(tree.node(node))) return hitID;
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<ZoomScope::Missing> PhyloTreeRenderer::missingContent() {
    if (levelHolds(ZoomScope::Drawn::allButFreeSpace)) return std::nullopt;
    return ZoomScope::Missing::items;
}

std::unique_ptr<TreemapRenderer> makePhyloTreeRenderer(NodeInteraction& interaction, QWidget* parent) {
    return std::make_unique<PhyloTreeRenderer>(interaction, parent);
}

} // namespace quorvane::app
