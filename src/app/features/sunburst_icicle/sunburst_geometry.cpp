/*
 * Lays slices out as ring segments around a centre disc and builds the shapes and texts to draw.
 * The constructor derives all radii from the canvas; depth selects the ring, and the fractions run
 * clockwise from twelve o'clock. Hit testing, segment paths and label checks each turn between
 * points and fractions, so they must keep the same zero and direction. The draw list takes the
 * segments first, then the disc with its texts, then those labels that fit wholly inside their
 * segment.
 */
#include "app/features/sunburst_icicle/sunburst_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "app/core/shown_text.h"
#include "app/design/label_contrast.h"
#include "app/design/typography.h"
#include "app/features/shared/analytic_views.h"
#include "app/features/shared/foreground_styles.h"
#include "app/features/shared/label_fit.h"
#include "engine/text/byte_format.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

namespace {

constexpr double kSunburstFade = 0.08;
// Label limits are arc lengths measured along the label radius, not segment widths, and an arc
// exactly at a limit does not pass it.
constexpr double kSunburstMinLabelArc = 46;
constexpr double kSunburstSizeLabelArc = 96;
constexpr double kSunburstFreeLabelArc = 52;
// Labels keep this far from their segment's edges.
constexpr double kSunburstLabelMargin = 1.5;
// Points along each side of a box checked against a segment: a segment is not convex, so its
// corners alone do not tell.
constexpr int kSunburstBoxSamples = 12;

QString sunburstText(const std::string& text) { return QString::fromStdString(text); }

// A text centred on a point, drawn upright and never clipped.
RadialText sunburstCentredText(QString text, QFont font, QColor color, QPointF at) {
    // The box has no size; its position alone is the anchor. The last field is empty because the
    // text belongs to no slice.
    return RadialText{std::move(text),          std::move(font), std::move(color),
                      QRectF(at, QSizeF(0, 0)), false,           std::nullopt};
}

} // namespace

// A 628 by 428 canvas gives an outer radius of 200, an inner one of 48 and rings 38 wide, so four
// rings fill the space between. The floor of 10 keeps the radii positive, and the divisor in
// hitTest() above zero, on a tiny canvas.
SunburstGeometry::SunburstGeometry(QSizeF canvas)
    : m_centre(canvas.width() / 2, canvas.height() / 2),
      m_outer(std::max(std::min(canvas.width(), canvas.height()) * 0.5 - 14, 10.0)), m_inner(m_outer * 0.24),
      m_ringWidth((m_outer - m_inner) * 0.25) {}

// With an inner radius of 48 the disc has a radius of 42. A canvas whose shorter side is below
// about 195 gets no disc at all.
std::optional<double> SunburstGeometry::discRadius() const noexcept {
    const double r = m_inner - 6;
    if (r > 14) return r;
    return std::nullopt;
}

// Reaches to the inner radius, so the strip between the disc and the first ring counts as centre,
// also when no disc is drawn. hitTest() starts exactly at that radius, so no point belongs to
// both.
bool SunburstGeometry::inCentre(QPointF point) const noexcept {
    return std::hypot(point.x() - m_centre.x(), point.y() - m_centre.y()) < m_inner;
}

const HierarchySlice* SunburstGeometry::hitTest(QPointF point, const std::vector<HierarchySlice>& slices) const {
    const double dx = point.x() - m_centre.x();
    const double dy = point.y() - m_centre.y();
    const double d = std::hypot(dx, dy);
    if (!(d >= m_inner)) return nullptr;
    // With an inner radius of 48 and rings 38 wide, a distance of 100 gives 52 / 38, so ring 1.
    // The gap at a ring's outer edge still counts as that ring.
    const double ring = std::floor((d - m_inner) / m_ringWidth);
    if (!(ring <= static_cast<double>(kMaxDepth))) return nullptr;
    // On a canvas with y pointing down, atan2 grows clockwise from three o'clock; the added
    // quarter turn moves zero to twelve. Straight right gives 0.25 and straight left 0.75. The
    // upper left quarter comes out negative, for example -0.125, and is lifted by a full turn to
    // 0.875.
    double f = (std::atan2(dy, dx) + std::numbers::pi / 2) / (2 * std::numbers::pi);
    if (f < 0) f += 1;
    const auto depth = static_cast<std::int64_t>(ring);
    for (const HierarchySlice& slice : slices) {
        if (slice.depth == depth && slice.startFraction <= f && f < slice.endFraction) return &slice;
    }
    return nullptr;
}

// Runs along the outer arc clockwise and back along the inner one; a negative sweep is clockwise
// in Qt. arcTo joins the current point to the start of its arc, which draws one straight side, and
// closing the path draws the other. A span of 0.25 sweeps 90 degrees.
QPainterPath SunburstGeometry::segmentPath(const HierarchySlice& slice) const {
    const double r0 = m_inner + m_ringWidth * static_cast<double>(slice.depth);
    // The gap comes off the outer radius only, so r0 stays on the ring boundary that hitTest()
    // uses.
    const double r1 = r0 + m_ringWidth - kRingGap;
    const QRectF outer(m_centre.x() - r1, m_centre.y() - r1, 2 * r1, 2 * r1);
    const QRectF inner(m_centre.x() - r0, m_centre.y() - r0, 2 * r0, 2 * r0);
    const double sweep = 360 * slice.span();
    QPainterPath path;
    path.arcMoveTo(outer, qtDegrees(slice.startFraction));
    path.arcTo(outer, qtDegrees(slice.startFraction), -sweep);
    path.arcTo(inner, qtDegrees(slice.endFraction), sweep);
    path.closeSubpath();
    return path;
}

double SunburstGeometry::labelRadius(const HierarchySlice& slice, bool freeSpace) const noexcept {
    // Free space is labelled in the middle of the innermost ring, where it lies at the top level.
    if (freeSpace) return m_inner + m_ringWidth * 0.5;
    // With an inner radius of 48 and rings 38 wide, depth 1 is labelled at 48 + 38 + 19 = 105.
    return m_inner + m_ringWidth * static_cast<double>(slice.depth) + m_ringWidth * 0.5;
}

// True when the box lies in the segment with `margin` to spare on every side. It checks the point
// nearest the centre and then samples along the outline, so it is a close test rather than an
// exact one.
bool SunburstGeometry::segmentHolds(const HierarchySlice& slice, const QRectF& box, double margin) const noexcept {
    const double r0 = m_inner + m_ringWidth * static_cast<double>(slice.depth) + margin;
    const double r1 = m_inner + m_ringWidth * static_cast<double>(slice.depth + 1) - kRingGap - margin;
    // The point of the box nearest the centre must clear the inner circle, or the box could span the
    // hole of a full ring.
    const QPointF nearest(std::clamp(m_centre.x(), box.left(), box.right()),
                          std::clamp(m_centre.y(), box.top(), box.bottom()));
    // If the centre lies within the box, the nearest point is the centre itself and the distance
    // is 0.
    if (std::hypot(nearest.x() - m_centre.x(), nearest.y() - m_centre.y()) < r0) return false;
    // A full ring has no straight sides. Without this case the angular margin would refuse labels
    // that cross twelve o'clock, where its start and end meet.
    const bool full = slice.span() >= 1;
    // The margin as a fraction of a turn, taken at the inner radius, where the same distance
    // covers the largest angle. A margin of 1.5 at a radius of 49.5 is about 0.03 radians, or
    // 0.0048 of a turn. The lower bound of 1 prevents a division by zero.
    const double angularMargin = margin / std::max(r0, 1.0) / (2 * std::numbers::pi);
    const auto holds = [&](QPointF p) {
        const double dx = p.x() - m_centre.x();
        const double dy = p.y() - m_centre.y();
        const double d = std::hypot(dx, dy);
        if (d < r0 || d > r1) return false;
        if (full) return true;
        double f = (std::atan2(dy, dx) + std::numbers::pi / 2) / (2 * std::numbers::pi);
        if (f < 0) f += 1;
        return f >= slice.startFraction + angularMargin && f <= slice.endFraction - angularMargin;
    };
    // Thirteen positions on each side, both ends included, so the corners are tested too.
    for (int i = 0; i <= kSunburstBoxSamples; ++i) {
        const double t = static_cast<double>(i) / kSunburstBoxSamples;
        const double x = box.left() + box.width() * t;
        const double y = box.top() + box.height() * t;
        if (!holds({x, box.top()}) || !holds({x, box.bottom()}) || !holds({box.left(), y}) ||
            !holds({box.right(), y})) {
            return false;
        }
    }
    return true;
}

SunburstGeometry::LabelKind SunburstGeometry::labelKind(double arcLength, TreemapLabelMode mode,
                                                        bool freeSpace) noexcept {
    if (mode == TreemapLabelMode::none) return LabelKind::none;
    // Decided before the mode is looked at, so free space shows its own word in every mode except
    // none. An arc of 50 is enough for a name but not for free space.
    if (freeSpace) return arcLength > kSunburstFreeLabelArc ? LabelKind::freeSpace : LabelKind::none;
    if (!(arcLength > kSunburstMinLabelArc)) return LabelKind::none;
    switch (mode) {
    case TreemapLabelMode::name:
        return LabelKind::name;
    case TreemapLabelMode::nameAndSize:
        return arcLength > kSunburstSizeLabelArc ? LabelKind::nameAndSize : LabelKind::name;
    case TreemapLabelMode::size:
        return LabelKind::size;
    case TreemapLabelMode::none:
        break;
    }
    return LabelKind::none;
}

// Shapes and texts are kept in separate lists, each in the order it is filled: the disc comes
// after the segments, and the centre texts come before the labels.
RadialDrawList SunburstGeometry::drawList(const HierarchySliceSet& set, const RadialStyle& style) const {
    RadialDrawList list;
    list.shapes.reserve(set.slices().size() + 1);
    const QColor stroke = radialStroke(style.scheme);
    for (const HierarchySlice& slice : set.slices()) {
        const ScanNode& node = set.node(slice);
        QColor fill = radialBaseColor(node, style);
        fill.setAlphaF(static_cast<float>(radialOpacity(node, slice.depth, kSunburstFade, style)));
        list.shapes.push_back(
            RadialShape{segmentPath(slice), fill, stroke, style.selectedNodeID == node.id, slice.node});
    }
    addCentre(list, set, style);
    addLabels(list, set, style);
    return list;
}

void SunburstGeometry::addCentre(RadialDrawList& list, const HierarchySliceSet& set, const RadialStyle& style) const {
    const auto r = discRadius();
    // The title, the total and the zoom hint go with the disc: without it none of them is added.
    if (!r) return;
    const bool dark = style.scheme == ColorScheme::dark;
    QPainterPath disc;
    disc.addEllipse(m_centre, *r, *r);
    list.shapes.push_back(
        RadialShape{disc, dark ? QColor::fromRgbF(0.125f, 0.125f, 0.125f) : QColor::fromRgbF(0.978f, 0.984f, 0.992f),
                    dark ? QColor::fromRgbF(1, 1, 1, 0.16f) : QColor::fromRgbF(0, 0, 0, 0.14f), false, std::nullopt});
    // A zoom root that is not in the list gives no node. The centre then shows the overall title
    // and total, while the hint below depends on the zoom root alone and still appears.
    const ScanNode* zoomNode = style.zoomRootID ? set.zoomNode() : nullptr;
    const std::string title = zoomNode ? shownName(zoomNode->name) : QVStrings::text("Gesamt", "Gesamt");
    const std::int64_t total =
        zoomNode ? HierarchySliceSet::sliceValue(*zoomNode, set.sizeMode()) : set.topLevelTotal();
    // The lines are placed around the centre, with y pointing down: the title 8 above, the total 7
    // below and the hint 21 below.
    list.texts.push_back(sunburstCentredText(sunburstText(title), fontFor(TypeScale::text.demiBold()),
                                             primaryForeground(style.scheme), m_centre - QPointF(0, 8)));
    list.texts.push_back(sunburstCentredText(sunburstText(formatBytes(total)), fontFor(TypeScale::note.medium()),
                                             secondaryForeground(style.scheme), m_centre + QPointF(0, 7)));
    if (style.zoomRootID) {
        list.texts.push_back(sunburstCentredText(sunburstText(QVStrings::text("Klick: heraus", "Klick: heraus")),
                                                 fontFor(TypeScale::fine), secondaryForeground(style.scheme),
                                                 m_centre + QPointF(0, 21)));
    }
}

void SunburstGeometry::addLabels(RadialDrawList& list, const HierarchySliceSet& set, const RadialStyle& style) const {
    if (style.labelMode == TreemapLabelMode::none) return;
    const QColor ground = AnalyticViews::canvasBackground(style.scheme);
    for (const HierarchySlice& slice : set.slices()) {
        const ScanNode& node = set.node(slice);
        const bool free = node.kind == NodeKind::capacityFree;
        const double m = labelRadius(slice, free);
        // The arc at the label radius: a quarter slice at radius 67 is about 105 long, enough for
        // a name with its size.
        const double arc = m * 2 * slice.span() * std::numbers::pi;
        const LabelKind kind = labelKind(arc, style.labelMode, free);
        if (kind == LabelKind::none) continue;
        // The middle of the slice as an angle, in radians for cos and sin, so the label is centred
        // between both sides.
        const double theta = screenDegrees((slice.startFraction + slice.endFraction) / 2) * std::numbers::pi / 180;
        const QPointF at = m_centre + QPointF(m * std::cos(theta), m * std::sin(theta));
        // The texts to try, the fullest first: a name with its size may fall back to the name.
        std::vector<std::string> texts;
        QFont font = fontFor(slice.depth == 0 ? TypeScale::caption.demiBold() : TypeScale::fine.demiBold());
        // Free space would differ here from sliceValue() in the logical basis, but its label never
        // shows bytes.
        const std::int64_t bytes =
            set.sizeMode() == TreemapSizeMode::logical ? node.sizes.logicalBytes : node.sizes.allocatedBytes;
        switch (kind) {
        case LabelKind::freeSpace:
            texts = {QVStrings::text("Frei", "Frei")};
            font = fontFor(TypeScale::caption.demiBold());
            break;
        case LabelKind::name:
            texts = {shownName(node.name)};
            break;
        case LabelKind::nameAndSize:
            texts = {shownName(node.name) + " \u00B7 " + formatBytes(bytes), shownName(node.name)};
            break;
        case LabelKind::size:
            texts = {formatBytes(bytes)};
            break;
        case LabelKind::none:
            break;
        }
        // The real limit on a label. The width passed to the fitting is infinite, so this check
        // alone decides whether a box is accepted.
        const auto inside = [&](const QRectF& box) { return segmentHolds(slice, box, kSunburstLabelMargin); };
        for (std::size_t t = 0; t < texts.size(); ++t) {
            const QString text = sunburstText(texts[t]);
            // Texts are tried in order and the first accepted one ends the loop. If none fits, the
            // segment stays without a label.
            const auto fitted = LabelFit::fitCentred({text}, font, at, std::numeric_limits<double>::infinity(), inside);
            // A fuller text is shown only whole; the last one left may end in "…".
            if (!fitted || (t + 1 < texts.size() && fitted->text != text)) continue;
            // The segment's colour as painted decides the text colour.
            QColor fill = radialBaseColor(node, style);
            // Must be computed exactly as in drawList(), or the text colour would be chosen for a
            // fill other than the one painted.
            fill.setAlphaF(static_cast<float>(radialOpacity(node, slice.depth, kSunburstFade, style)));
            list.texts.push_back(
                RadialText{fitted->text, font, labelColorOn(fill, ground), fitted->box, false, slice.node});
            break;
        }
    }
}

} // namespace quorvane::app
