/*
 * Answers hits, drawing and centre clicks by building a short-lived SunburstGeometry from a canvas
 * size for every call, so no layout is kept here that a resize or a new slice set could leave
 * stale.
 */
#include "app/features/sunburst_icicle/views/sunburst_renderer.h"

#include "app/features/sunburst_icicle/sunburst_geometry.h"

namespace quorvane::app {

SunburstRenderer::SunburstRenderer(NodeInteraction& interaction, QWidget* parent)
    : RadialRenderer(interaction, parent, SunburstGeometry::kMaxDepth) {}

const HierarchySlice* SunburstRenderer::hitInCanvas(QPointF canvasPos) const {
    return SunburstGeometry(canvasRect().size()).hitTest(canvasPos, currentSet().slices());
}

RadialDrawList SunburstRenderer::drawListFor(QSizeF canvas, const RadialStyle& style) const {
    // Uses the canvas passed in, not canvasRect(), so a list can be built for a size other than
    // the one hits are tested against.
    return SunburstGeometry(canvas).drawList(currentSet(), style);
}

bool SunburstRenderer::zoomsOutAt(QPointF canvasPos) const {
    // Also at the top level, and when the disc is too small to be drawn.
    return SunburstGeometry(canvasRect().size()).inCentre(canvasPos);
}

std::unique_ptr<TreemapRenderer> makeSunburstRenderer(NodeInteraction& interaction, QWidget* parent) {
    return std::make_unique<SunburstRenderer>(interaction, parent);
}

} // namespace quorvane::app
