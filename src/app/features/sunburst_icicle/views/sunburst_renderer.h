#pragma once

#include <memory>

#include "app/features/sunburst_icicle/views/radial_renderer.h"

namespace quorvane::app {

// The sunburst: the hierarchy below the zoom root as four rings around a centre disc that names
// what is shown; a click into the centre zooms out.
class SunburstRenderer final : public RadialRenderer {
public:
    SunburstRenderer(NodeInteraction& interaction, QWidget* parent);

protected:
    const HierarchySlice* hitInCanvas(QPointF canvasPos) const override;
    RadialDrawList drawListFor(QSizeF canvas, const RadialStyle& style) const override;
    bool zoomsOutAt(QPointF canvasPos) const override;
};

std::unique_ptr<TreemapRenderer> makeSunburstRenderer(NodeInteraction& interaction, QWidget* parent);

} // namespace quorvane::app
