#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <QPointF>
#include <QSizeF>

#include "app/features/shared/radial_draw_list.h"
#include "app/features/sunburst_icicle/hierarchy_slicer.h"

namespace quorvane::app {

// The sunburst's rings in a canvas of a given size: four rings between an inner and an outer radius
// around the canvas centre, fraction 0 at the top and growing clockwise on screen. Pure.
class SunburstGeometry {
public:
    static constexpr std::int64_t kMaxDepth = 3;
    static constexpr double kRingGap = 1.5;

    enum class LabelKind { none, name, nameAndSize, size, freeSpace };

    explicit SunburstGeometry(QSizeF canvas);

    QPointF centre() const noexcept { return m_centre; }
    double outerRadius() const noexcept { return m_outer; }
    double innerRadius() const noexcept { return m_inner; }
    double ringWidth() const noexcept { return m_ringWidth; }
    // The centre disc's radius; none when it is too small to draw.
    std::optional<double> discRadius() const noexcept;

    // Screen angle in degrees (0 at 3 o'clock, growing clockwise) and Qt's (counter-clockwise).
    static double screenDegrees(double fraction) noexcept { return fraction * 360 - 90; }
    static double qtDegrees(double fraction) noexcept { return 90 - 360 * fraction; }

    // Closer to the centre than the inner radius: a click there zooms out.
    bool inCentre(QPointF point) const noexcept;
    // The slice under a point: its ring (the gap before the next ring included) and its fraction.
    const HierarchySlice* hitTest(QPointF point, const std::vector<HierarchySlice>& slices) const;
    // The annular sector of a slice.
    QPainterPath segmentPath(const HierarchySlice& slice) const;
    // The radius a slice's label sits on, and the length of its arc there.
    double labelRadius(const HierarchySlice& slice, bool freeSpace) const noexcept;
    // Whether a box lies inside a slice's segment, `margin` in from its edges.
    bool segmentHolds(const HierarchySlice& slice, const QRectF& box, double margin) const noexcept;
    // Which label fits an arc of this length; decided before any text is built.
    static LabelKind labelKind(double arcLength, TreemapLabelMode mode, bool freeSpace) noexcept;

    RadialDrawList drawList(const HierarchySliceSet& set, const RadialStyle& style) const;

private:
    void addCentre(RadialDrawList& list, const HierarchySliceSet& set, const RadialStyle& style) const;
    void addLabels(RadialDrawList& list, const HierarchySliceSet& set, const RadialStyle& style) const;

    QPointF m_centre;
    double m_outer;
    double m_inner;
    double m_ringWidth;
};

} // namespace quorvane::app
