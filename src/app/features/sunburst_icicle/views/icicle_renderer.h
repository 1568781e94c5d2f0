#pragma once

#include <memory>

#include "app/features/sunburst_icicle/views/radial_renderer.h"

namespace quorvane::app {

// The icicle: the hierarchy below the zoom root as stacked rows, each node's block under its
// parent's. It has no zoom-out gesture of its own.
class IcicleRenderer final : public RadialRenderer {
public:
    IcicleRenderer(NodeInteraction& interaction, QWidget* parent);

protected:
    const HierarchySlice* hitInCanvas(QPointF canvasPos) const override;
    RadialDrawList drawListFor(QSizeF canvas, const RadialStyle& style) const override;
};

std::unique_ptr<TreemapRenderer> makeIcicleRenderer(NodeInteraction& interaction, QWidget* parent);

} // namespace quorvane::app
