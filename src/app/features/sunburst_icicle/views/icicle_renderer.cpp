/*
 * Answers hit tests and draw requests for the icicle through a short-lived IcicleGeometry, built
 * each time from the canvas size and the current set's deepest depth, so the two agree on the
 * rows.
 */
#include "app/features/sunburst_icicle/views/icicle_renderer.h"

#include "app/features/sunburst_icicle/icicle_geometry.h"

namespace quorvane::app {

IcicleRenderer::IcicleRenderer(NodeInteraction& interaction, QWidget* parent)
    : RadialRenderer(interaction, parent, IcicleGeometry::kMaxDepth) {}

const HierarchySlice* IcicleRenderer::hitInCanvas(QPointF canvasPos) const {
    // canvasPos is already relative to the canvas: nodeAt takes off its top left corner.
    const HierarchySliceSet& set = currentSet();
    return IcicleGeometry(canvasRect().size(), set.deepestDepth()).hitTest(canvasPos, set.slices());
}

RadialDrawList IcicleRenderer::drawListFor(QSizeF canvas, const RadialStyle& style) const {
    const HierarchySliceSet& set = currentSet();
    return IcicleGeometry(canvas, set.deepestDepth()).drawList(set, style);
}

std::unique_ptr<TreemapRenderer> makeIcicleRenderer(NodeInteraction& interaction, QWidget* parent) {
    return std::make_unique<IcicleRenderer>(interaction, parent);
}

} // namespace quorvane::app
