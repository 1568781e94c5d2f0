/*
 * Lays slices out as rows of rectangles and builds the list of shapes and labels to draw. The
 * constructor fixes the band height from the canvas and the deepest depth; block() then maps a
 * slice to its rectangle, and hitTest() does the reverse from the same width and band. Drawing and
 * hit testing therefore agree only when they use geometry built from the same canvas size and
 * depth.
 */
#include "app/features/sunburst_icicle/icicle_geometry.h"

#include <algorithm>
#include <cmath>

#include "app/core/shown_text.h"
#include "app/design/label_contrast.h"
#include "app/design/typography.h"
#include "app/features/shared/analytic_views.h"
#include "app/features/shared/label_fit.h"
#include "engine/text/byte_format.h"

namespace quorvane::app {

namespace {

constexpr double kIcicleFade = 0.06;
constexpr double kIcicleMinLabelWidth = 54;
constexpr double kIcicleSizeLabelWidth = 120;

} // namespace

// Without slices the deepest depth is -1 and three bands remain; a depth of 3 gives four, and five
// is the most. m_band divides by m_levels, so m_levels must stay declared before it.
IcicleGeometry::IcicleGeometry(QSizeF canvas, std::int64_t deepestDepth)
    : m_size(canvas), m_levels(static_cast<int>(std::clamp<std::int64_t>(deepestDepth + 1, 3, kMaxDepth + 1))),
      m_band(canvas.height() / m_levels) {}

// On an 800 by 300 canvas with three levels, a slice at depth 1 from 0.25 to 0.5 becomes a block
// at (200, 100), 200 wide and 100 high.
QRectF IcicleGeometry::block(const HierarchySlice& slice) const noexcept {
    return QRectF(m_size.width() * slice.startFraction, m_band * static_cast<double>(slice.depth),
                  m_size.width() * slice.span(), m_band);
}

const HierarchySlice* IcicleGeometry::hitTest(QPointF point, const std::vector<HierarchySlice>& slices) const {
    // Without height every band is empty: dividing by it would name an endless row.
    if (!(m_size.width() > 0) || !(m_band > 0)) return nullptr;
    const double row = std::floor(point.y() / m_band);
    const double f = point.x() / m_size.width();
    // Tested before the cast, because converting NaN or a number too large for the integer is
    // undefined.
    if (!(row >= 0) || row > static_cast<double>(kMaxDepth)) return nullptr;
    const auto depth = static_cast<std::int64_t>(row);
    for (const HierarchySlice& slice : slices) {
        // The end is exclusive, so an edge shared by two blocks belongs to the right one. Room
        // left by pruned slices matches nothing.
        if (slice.depth == depth && slice.startFraction <= f && f < slice.endFraction) return &slice;
    }
    return nullptr;
}

// Both limits are exclusive. With nameAndSize, a width of 54 gets no label, 100 gets the name and
// 130 gets both.
IcicleGeometry::LabelKind IcicleGeometry::labelKind(double blockWidth, TreemapLabelMode mode) noexcept {
    if (mode == TreemapLabelMode::none || !(blockWidth > kIcicleMinLabelWidth)) return LabelKind::none;
    switch (mode) {
    case TreemapLabelMode::name:
        return LabelKind::name;
    case TreemapLabelMode::nameAndSize:
        return blockWidth > kIcicleSizeLabelWidth ? LabelKind::nameAndSize : LabelKind::name;
    case TreemapLabelMode::size:
        return LabelKind::size;
    case TreemapLabelMode::none:
        break;
    }
    return LabelKind::none;
}

// Takes 12 off the width and 8 off the height, so a block just wide enough for a label leaves a
// little over 42 for its text.
QRectF IcicleGeometry::labelBox(const QRectF& block) noexcept { return block.adjusted(6, 4, -6, -4); }

RadialDrawList IcicleGeometry::drawList(const HierarchySliceSet& set, const RadialStyle& style) const {
    RadialDrawList list;
    const QColor stroke = radialStroke(style.scheme);
    const QFont font = fontFor(TypeScale::caption.demiBold());
    for (const HierarchySlice& slice : set.slices()) {
        const QRectF rect = block(slice);
        if (!drawn(rect)) continue;
        const ScanNode& node = set.node(slice);
        QColor fill = radialBaseColor(node, style);
        fill.setAlphaF(static_cast<float>(radialOpacity(node, slice.depth, kIcicleFade, style)));
        QPainterPath path;
        // The inset leaves a gap of 1.5 between neighbours in a row and of 2 between rows; the hit
        // test ignores it and uses the full block.
        path.addRect(rect.adjusted(0.75, 1, -0.75, -1));
        list.shapes.push_back(RadialShape{path, fill, stroke, style.selectedNodeID == node.id, slice.node});

        const LabelKind kind = labelKind(rect.width(), style.labelMode);
        if (kind == LabelKind::none) continue;
        // The same value the slices were cut by, so the size shown matches the width of the block.
        const std::int64_t bytes = HierarchySliceSet::sliceValue(node, set.sizeMode());
        std::string text;
        if (kind == LabelKind::name) text = shownName(node.name);
        if (kind == LabelKind::nameAndSize) text = shownName(node.name) + " \u00B7 " + formatBytes(bytes);
        if (kind == LabelKind::size) text = formatBytes(bytes);
        // Labels lie inside their own block, so drawing them after all blocks looks the same as after each.
        const QRectF box = labelBox(rect);
        const auto lines = LabelFit::wrapLines(QString::fromStdString(text), font, box.width(), box.height());
        // A text that cannot be wrapped into its box is dropped, while the block already added
        // stays.
        if (!lines) continue;
        list.texts.push_back(RadialText{lines->join(QLatin1Char('\n')), font,
                                        labelColorOn(fill, AnalyticViews::canvasBackground(style.scheme)), box, true,
                                        slice.node});
    }
    return list;
}

} // namespace quorvane::app
