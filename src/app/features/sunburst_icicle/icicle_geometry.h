#pragma once

#include <cstdint>

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include "app/features/shared/radial_draw_list.h"
#include "app/features/sunburst_icicle/hierarchy_slicer.h"

namespace quorvane::app {

// The icicle's rows in a canvas of a given size: one band per depth (at least three), each slice a
// block as wide as its share of the width, directly under its parent. Pure.
class IcicleGeometry {
public:
    static constexpr std::int64_t kMaxDepth = 4;

    enum class LabelKind { none, name, nameAndSize, size };

    IcicleGeometry(QSizeF canvas, std::int64_t deepestDepth);

    int levels() const noexcept { return m_levels; }
    double bandHeight() const noexcept { return m_band; }
    QRectF block(const HierarchySlice& slice) const noexcept;
    // A block this narrow is not drawn, but still answers the hit test.
    static bool drawn(const QRectF& block) noexcept { return block.width() > 0.5; }
    // The slice under a point; none in a view without width or height.
    const HierarchySlice* hitTest(QPointF point, const std::vector<HierarchySlice>& slices) const;
    // Which label fits a block of this width; decided before any text is built.
    static LabelKind labelKind(double blockWidth, TreemapLabelMode mode) noexcept;
    // The box a block's label is laid out in.
    static QRectF labelBox(const QRectF& block) noexcept;

    RadialDrawList drawList(const HierarchySliceSet& set, const RadialStyle& style) const;

private:
    QSizeF m_size;
    int m_levels;
    double m_band;
};

} // namespace quorvane::app
