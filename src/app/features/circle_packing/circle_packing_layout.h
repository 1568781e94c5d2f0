#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <QPointF>
#include <QRectF>

#include "app/core/treemap_options.h"
#include "app/design/typography.h"
#include "app/features/shared/label_fit.h"
#include "engine/model/scan_node.h"
#include "engine/text/number_locale.h"

namespace quorvane::app {

// The circle-packing view's layout: the children of the zoom root as circles of area ∝ size, packed
// around the largest by a spiral search, large folders holding up to ten of their own children.
namespace CirclePackingLayout {

inline constexpr std::size_t kMaxOuter = 28;
inline constexpr std::size_t kMaxInner = 10;
inline constexpr double kRimGap = 1.5;
// Tries per circle after which it is placed beyond every placed circle at the current angle. The
// spiral search ends long before (its distance grows once the angle passes its limit); this only
// makes the bound explicit.
inline constexpr std::uint64_t kTriesGuard = 1'000'000;

struct PackedCircle {
    ScanNode node;
    QPointF center;
    double radius = 0;
    bool isInner = false;
};

struct Packing {
    std::vector<QPointF> centers; // relative to the first at (0, 0), in the order of the radii
    std::uint64_t tries = 0;      // candidate positions tested, over all circles
    std::uint64_t mostTries = 0;  // the most any one circle needed
};
Packing pack(std::span<const double> radii);

struct Layout {
    std::vector<PackedCircle> circles; // each outer circle followed by its inner circles
    std::uint64_t tries = 0;           // of all packings
};
// The circles in a w × h canvas; empty at a side of 60 points or less or for no children.
Layout layoutCircles(std::span<const ScanNode> nodes, const std::optional<std::string>& zoomRootID,
                     TreemapSizeMode sizeMode, double w, double h);

// The node of the smallest circle holding the point (its rim included), the earliest on ties.
std::optional<std::string> hitTest(QPointF point, std::span<const PackedCircle> circles);

// A circle as one frame draws it.
struct DrawnCircle {
    const PackedCircle* circle = nullptr;
    QPointF center;
    double radius = 0;
    double opacity = 1;
};
// A frame of the zoom transition at progress p: while p < 1 and an anchor is known, the previous
// circles shrink towards it (to 35 %) fading out; the current ones grow about the anchor (or the
// centre) from 55 % fading in. At p = 1 the current circles as they are.
std::vector<DrawnCircle> transitionFrame(double p, const std::optional<QPointF>& anchor,
                                         std::span<const PackedCircle> previous, std::span<const PackedCircle> current,
                                         double w, double h);

// A drawn circle's label: not inner, radius above 34, opacity above 0.6; "name\nsize" above 48 in
// name-and-size mode; a canvas header above 70, else a canvas label; in the box (x − 0.7 r,
// y − 0.9 r, 1.4 r, 24).
struct Label {
    std::string text;
    TextStyle style = TextRole::canvasLabel;
    QRectF box;
};
std::optional<Label> label(const DrawnCircle& drawn, TreemapLabelMode labelMode, TreemapSizeMode sizeMode,
                           const NumberLocale& locale);

// Labels keep this far inside their circle's rim and clear of its inner circles.
inline constexpr double kLabelMargin = 3;
// The labels of a frame as drawn, owned by their circle's position in the frame: each as high in
// its circle as it fits whole, inside the rim, off the inner circles (so it sits on the circle's own
// fill) and inside the w × h canvas; cut with "…" where even the best place is too narrow, left out
// where nothing fits. Colourless: the colour follows the circle's fill when painting.
std::vector<PlacedLabel> placeLabels(std::span<const DrawnCircle> frame, TreemapLabelMode labelMode,
                                     TreemapSizeMode sizeMode, const NumberLocale& locale, double w, double h);

} // namespace CirclePackingLayout

} // namespace quorvane::app
