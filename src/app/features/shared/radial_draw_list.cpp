/*
 * Supplies the colours and opacities for radial views and paints their finished draw list. The
 * colour functions depend on the node and style alone, while the painter takes what the list holds
 * and looks at no node. It works in two passes, shapes first and texts second, so a later shape
 * cannot cover a label.
 */
#include "app/features/shared/radial_draw_list.h"

#include <QPainter>

#include "app/design/flattened_color.h"
#include "app/features/shared/treemap_color_resolver.h"

namespace quorvane::app {

QColor radialBaseColor(const ScanNode& node, const RadialStyle& style) {
    if (node.kind == NodeKind::capacityFree) {
        return style.scheme == ColorScheme::dark ? QColor::fromRgbF(0.125f, 0.125f, 0.125f)
                                                 : QColor::fromRgbF(0.886f, 0.91f, 0.945f);
    }
    return TreemapColorResolver::color(node, style.colorMode, style.palette);
}

double radialOpacity(const ScanNode& node, std::int64_t depth, double fadePerDepth, const RadialStyle& style) {
    if (style.hoveredNodeID == node.id) return 1;
    // An empty related set counts as none; otherwise it would dim everything but the hovered node.
    const bool relatedShown = style.relatedNodeIDs && !style.relatedNodeIDs->empty();
    if (relatedShown) return style.relatedNodeIDs->contains(node.id) ? 1 : 0.24;
    // With a fade of 0.1 per level, a node at depth 3 gets 0.7.
    return 1 - fadePerDepth * static_cast<double>(depth);
}

QColor radialStroke(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? QColor::fromRgbF(0, 0, 0, 0.55f) : QColor::fromRgbF(1, 1, 1, 0.9f);
}

void paintRadialDrawList(QPainter& painter, const RadialDrawList& list, const QColor& background) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const RadialShape& shape : list.shapes) {
        // The shapes lie side by side on the canvas: their translucent colours are painted as the
        // opaque ones they show there, the stroke as it shows over its own shape.
        const QColor fill = flattenedOnto(shape.fill, background);
        painter.fillPath(shape.path, fill);
        painter.strokePath(shape.path, QPen(flattenedOnto(shape.stroke, fill), 1));
        if (shape.selected) painter.strokePath(shape.path, QPen(Qt::white, 2));
    }
    for (const RadialText& text : list.texts) {
        painter.setFont(text.font);
        painter.setPen(text.color);
        if (text.wrapped) {
            // The inner save confines the clip to this one text; without the restore, later labels
            // would be cut to its box. Intersecting keeps a clip the caller has set.
            painter.save();
            painter.setClipRect(text.box, Qt::IntersectClip);
            painter.drawText(text.box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text.text);
            painter.restore();
        } else {
            painter.drawText(text.box, Qt::AlignCenter | Qt::TextDontClip, text.text);
        }
    }
    painter.restore();
}

} // namespace quorvane::app
