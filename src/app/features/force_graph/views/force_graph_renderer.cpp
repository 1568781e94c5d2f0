/*
 * Draws the force graph's bodies and edges and answers hover, hit and zoom queries about them.
 * Painting and queries read the same memoized layout, so what is drawn and what can be hit agree.
 * Painting goes from edges to bodies to names, and the fill chosen for a body is kept to pick its
 * name's colour. Discs are copied from a sprite cache keyed by body index, which depends on the
 * order of the layout's bodies.
 */
#include "app/features/force_graph/views/force_graph_renderer.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "app/design/flattened_color.h"
#include "app/design/label_contrast.h"
#include "app/features/shared/analytic_views.h"
#include "app/features/shared/foreground_styles.h"
#include "app/features/shared/label_fit.h"
#include "app/features/shared/radial_draw_list.h"
#include "app/features/shared/treemap_color_resolver.h"
#include "app/features/shared/views/painting.h"

namespace quorvane::app {

namespace {

constexpr double kForceEdgeOpacity = 0.9;
constexpr double kForceHubOpacity = 0.7;

} // namespace

ForceGraphRenderer::ForceGraphRenderer(NodeInteraction& interaction, QWidget* parent)
    : AnalyticCanvasRenderer(interaction, parent) {}

// Colour mode, palette and label mode are read at paint time and are not part of the key, so
// changing them repaints without a new simulation. The node list is not in the key either: a
// changed list must come with a new revision, or the old bodies stay.
const ForceGraphLayout& ForceGraphRenderer::layout() {
    const RendererInputs& in = inputs();
    const QSizeF size = canvasRect().size();
    return m_layout.value(
        AnalyticViews::memoKey(in.revision, AnalyticViews::MemoKeyZoom{in.zoomRootID}, in.sizeMode, size),
        [&] { return ForceGraphLayout::build(in.nodes, in.zoomRootID, in.sizeMode, size, childIndexOf(in)); });
}

void ForceGraphRenderer::paintCanvas(QPainter& painter, QSizeF, ColorScheme scheme) {
    const RendererInputs& in = inputs();
    const ForceGraphLayout& graph = layout();
    const auto& bodies = graph.bodies();
    const auto& hovered = paintedHover();
    const std::optional<QRectF>& area = paintedArea();
    const auto bodyBox = [](const ForceGraphLayout::Body& body, double radius) {
        return QRectF(body.position.x() - radius, body.position.y() - radius, 2 * radius, 2 * radius)
            .adjusted(-kStrokeReach, -kStrokeReach, kStrokeReach, kStrokeReach);
    };
    const auto& selected = interaction().selectedNodeID();
    const bool relatedShown = !in.relatedNodeIDs->empty();

    // Edges and the hub lie on the canvas, bodies on the canvas or each other: translucent colours are
    // painted as the opaque ones they show on the canvas (many times faster at a pixel ratio of 2).
    const QColor canvas = AnalyticViews::canvasBackground(scheme);
    painter.setPen(
        QPen(flattenedOnto(withAlphaScaled(AnalyticViews::linkColor(scheme), kForceEdgeOpacity), canvas), 1));
    for (const ForceGraphLayout::Body& body : bodies) {
        if (!body.parent) continue;
        const QPointF from = bodies[*body.parent].position;
        // The rectangle grows by 1 on each side because a level or upright edge has no height or
        // width, and QRectF::intersects is false for such a rectangle. An edge from (10, 50) to
        // (90, 50) gets a height of 2 this way.
        if (area && !QRectF(from, body.position).normalized().adjusted(-1, -1, 1, 1).intersects(*area)) continue;
        painter.drawLine(from, body.position);
    }

    const QColor outline = AnalyticViews::nodeOutline(scheme);
    std::vector<QColor> fills(bodies.size());
    for (const ForceGraphLayout::Body& body : bodies) {
        // The hub is drawn at kHubDiameter / 2 = 5, not at its layout radius, so its box is tested
        // with that size.
        if (area && !bodyBox(body, body.node ? body.radius : kHubDiameter / 2).intersects(*area)) continue;
        if (!body.node) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(flattenedOnto(withAlphaScaled(secondaryForeground(scheme), kForceHubOpacity), canvas));
            painter.drawEllipse(body.position, kHubDiameter / 2, kHubDiameter / 2);
            continue;
        }
        const ScanNode& node = graph.node(body);
        const bool isHovered = hovered == node.id;
        QColor fill = TreemapColorResolver::color(node, in.colorMode, in.palette);
        // An empty related set dims nothing. The hovered body keeps its full fill even when it is
        // not related.
        if (relatedShown && !in.relatedNodeIDs->contains(node.id) && !isHovered)
            fill = withAlphaScaled(fill, kDimmedOpacity);
        paintBody(painter, static_cast<std::size_t>(&body - bodies.data()), body, isHovered, fill,
                  isHovered ? QPen(QColor(Qt::white), 2) : QPen(outline, 1));
        // The selection ring is drawn apart from the sprite, so selecting a body does not make its
        // cached disc stale.
        if (selected == node.id) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(QColor(Qt::white), 2));
            painter.drawEllipse(body.position, body.radius, body.radius);
        }
        // Bodies skipped above leave an invalid colour in their slot. Their names lie inside them,
        // so the area test below skips those names too.
        fills[static_cast<std::size_t>(&body - bodies.data())] = fill;
    }

    // After all bodies, so that no later body covers a name; the layout leaves out the names that
    // would lie over another body.
    for (const PlacedLabel& label : graph.placeLabels(in.labelMode)) {
        if (area && !label.box.intersects(*area)) continue;
        painter.setFont(label.font);
        painter.setPen(labelColorOn(fills[label.owner], canvas));
        painter.drawText(label.box, Qt::AlignCenter, label.text);
    }
}

// Without a whole-pixel scale the disc is drawn directly. Otherwise it comes from the sprite,
// which is redrawn when its look differs.
void ForceGraphRenderer::paintBody(QPainter& painter, std::size_t index, const ForceGraphLayout::Body& body,
                                   bool hovered, const QColor& fill, const QPen& ring) {
    const std::optional<double> scale = wholePixelScale(painter);
    if (!scale) {
        painter.setBrush(fill);
        painter.setPen(ring);
        painter.drawEllipse(body.position, body.radius, body.radius);
        return;
    }
    const double ratio = *scale;
    const QTransform device = painter.deviceTransform();
    const QPointF centre = device.map(body.position);
    const BodySprite::Look look{centre, body.radius, fill.rgba(), ring.color().rgba(), ring.widthF(), ratio};
    // One layout of n bodies uses at most 2n keys, so more than 3n entries means leftovers: 80
    // sprites from 40 bodies are dropped once 10 remain. This must come before the lookup below,
    // as clearing would leave that reference dangling.
    if (m_sprites.size() > 3 * layout().bodies().size()) m_sprites.clear(); // a new layout's fewer bodies
    // Body 3 uses key 6 plain and key 7 hovered, so moving the pointer on and off switches between
    // two kept images instead of redrawing one.
    BodySprite& sprite = m_sprites[2 * index + (hovered ? 1 : 0)];
    if (sprite.image.isNull() || !(sprite.look == look)) {
        const double reach = (body.radius + kStrokeReach) * ratio;
        const QRect box = QRectF(centre.x() - reach, centre.y() - reach, 2 * reach, 2 * reach).toAlignedRect();
        sprite.look = look;
        sprite.at = box.topLeft();
        sprite.image = QImage(box.size(), QImage::Format_ARGB32_Premultiplied);
        sprite.image.fill(Qt::transparent);
        QPainter disc(&sprite.image);
        disc.setRenderHint(QPainter::Antialiasing);
        // The box has whole-pixel corners, so this shift keeps the disc's position within its
        // pixels and its antialiased rim matches a direct drawing.
        disc.setTransform(device * QTransform::fromTranslate(-box.left(), -box.top()));
        disc.setBrush(fill);
        disc.setPen(ring);
        disc.drawEllipse(body.position, body.radius, body.radius);
        disc.end();
        // Set only after drawing, since the transform above already contains the ratio.
        sprite.image.setDevicePixelRatio(ratio);
    }
    painter.save();
    // The sprite already contains the painter's transform. With a ratio of 2, a left edge at
    // device pixel 101 is drawn at 50.5 and lands on pixel 101 again.
    painter.resetTransform();
    painter.drawImage(QPointF(sprite.at) / ratio, sprite.image);
    painter.restore();
}

// An identifier without a body in the layout gives an empty rectangle, not an empty optional.
std::optional<QRectF> ForceGraphRenderer::hoverFootprint(const std::string& id) {
    const ForceGraphLayout& graph = layout();
    for (const ForceGraphLayout::Body& body : graph.bodies()) {
        if (!body.node || graph.node(body).id != id) continue;
        // The 2-point white ring reaches a point past the radius; the label lies inside the body.
        const double reach = body.radius + kStrokeReach;
        return QRectF(body.position.x() - reach, body.position.y() - reach, 2 * reach, 2 * reach);
    }
    return QRectF();
}

std::optional<std::string> ForceGraphRenderer::hitAt(QPointF point) { return layout().hitID(point); }

// Satellites can be zoomed into like the larger bodies, as long as they are directories or
// packages; other kinds give none.
std::optional<std::string> ForceGraphRenderer::zoomTarget(const std::string& hitID) {
    const ForceGraphLayout& graph = layout();
    for (const ForceGraphLayout::Body& body : graph.bodies()) {
        if (!body.node || graph.node(body).id != hitID) continue;
        const NodeKind kind = graph.node(body).kind;
        if (kind == NodeKind::directory || kind == NodeKind::package) return hitID;
        return std::nullopt;
    }
    return std::nullopt;
}

// Asks about the level rather than the layout, and does not count free space, which gets no body
// either.
std::optional<ZoomScope::Missing> ForceGraphRenderer::missingContent() {
    if (levelHolds(ZoomScope::Drawn::allButFreeSpace)) return std::nullopt;
    return ZoomScope::Missing::items;
}

std::unique_ptr<TreemapRenderer> makeForceGraphRenderer(NodeInteraction& interaction, QWidget* parent) {
    return std::make_unique<ForceGraphRenderer>(interaction, parent);
}

} // namespace quorvane::app
