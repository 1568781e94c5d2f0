/*
 * Turns a list of scan nodes into circles on a canvas, then into animation frames and labels. The
 * layout step picks the zoom level's nodes, gives them radii, packs them in free units around the
 * origin and scales the packing to the canvas; large containers then repeat this at a smaller
 * scale for their own children. Frames and labels build on that output and rely on its order, an
 * outer circle directly followed by its inner ones. The functions share no state, but frames point
 * into the circle lists they were built from, so those lists must outlive them.
 */
#include "app/features/circle_packing/circle_packing_layout.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <numbers>
#include <string_view>
#include <unordered_map>

#include "app/core/shown_text.h"
#include "app/design/typography.h"
#include "app/features/shared/analytic_views.h"
#include "engine/text/byte_format.h"

namespace quorvane::app::CirclePackingLayout {

namespace {

// Radians: circle i starts its search at i times this angle, so successive circles begin in
// different directions.
constexpr double kCirclePackStartAngle = 0.61;
constexpr double kCirclePackAngleStep = 0.31;
constexpr double kCirclePackMargin = 14;
// Share of an outer circle's radius that its packed children may reach.
constexpr double kCirclePackInnerShare = 0.8;
// Compared with the scaled radius on the canvas, not with the packing radius.
constexpr double kCirclePackInnerMinRadius = 26;

double circlePackLength(QPointF p) noexcept { return std::hypot(p.x(), p.y()); }

// Positions into `nodes`, largest first by the size mode (equal values in their order), at most `limit`.
std::vector<const ScanNode*> circlePackLargest(const std::vector<const ScanNode*>& nodes, TreemapSizeMode sizeMode,
                                               std::size_t limit) {
    // The sizes are pulled into a parallel list because the cut works on plain values; the
    // positions it returns lead back to the nodes. The pointers stay those of the caller's list.
    std::vector<std::int64_t> values;
    values.reserve(nodes.size());
    for (const ScanNode* node : nodes) values.push_back(AnalyticViews::sizeValue(*node, sizeMode));
    std::vector<const ScanNode*> kept;
    for (const std::size_t i : AnalyticViews::largestFirstCut(values, limit)) kept.push_back(nodes[i]);
    return kept;
}

// The square root makes area, not radius, follow size: sizes 400 and 100 give radii 20 and 10. A
// size of zero or less counts as 1, so each node keeps a visible radius and later divisions stay
// defined.
std::vector<double> circlePackRadii(const std::vector<const ScanNode*>& nodes, TreemapSizeMode sizeMode) {
    std::vector<double> radii;
    radii.reserve(nodes.size());
    for (const ScanNode* node : nodes) {
        radii.push_back(
            std::sqrt(static_cast<double>(std::max<std::int64_t>(AnalyticViews::sizeValue(*node, sizeMode), 1))));
    }
    return radii;
}

// Radius around the origin that encloses the whole packing. Starting at 1 keeps it usable as a
// divisor. It needs a centre for each radius.
double circlePackExtent(std::span<const double> radii, std::span<const QPointF> centers) noexcept {
    double extent = 1;
    for (std::size_t i = 0; i < radii.size(); ++i) extent = std::max(extent, radii[i] + circlePackLength(centers[i]));
    return extent;
}

} // namespace

// Greedy: each circle is tested against those already placed and never moved again, so the order
// of the radii decides the result. Callers pass them largest first, which puts the largest in the
// middle.
Packing pack(std::span<const double> radii) {
    Packing result;
    if (radii.empty()) return result;
    result.centers.reserve(radii.size());
    result.centers.emplace_back(0, 0);
    for (std::size_t i = 1; i < radii.size(); ++i) {
        const double r = radii[i];
        double a = static_cast<double>(i) * kCirclePackStartAngle;
        double d = r + radii[0];
        // Up to this angle the search circles at a fixed distance; past it each further try also
        // moves outwards. For radii 10 and 10 the start distance 20 is below the gap 21.5, so 59
        // tries pass before the angle exceeds 18.85; try 60, at 20 + 1.6 = 21.6, fits.
        const double limit = static_cast<double>(i + 2) * 2 * std::numbers::pi;
        const double step = std::max(r * 0.16, 1.0);
        std::uint64_t tries = 0;
        for (;;) {
            const QPointF candidate(d * std::cos(a), d * std::sin(a));
            ++tries;
            bool collides = false;
            for (std::size_t j = 0; j < i && !collides; ++j) {
                const QPointF delta = candidate - result.centers[j];
                // The rim gap is in packing units, so it shrinks or grows with the scale the
                // caller applies afterwards. Squared distances are compared to spare a root in the
                // innermost loop.
                const double gap = r + radii[j] + kRimGap;
                // Touching at exactly the gap is allowed.
                collides = delta.x() * delta.x() + delta.y() * delta.y() < gap * gap;
            }
            if (!collides) {
                result.centers.push_back(candidate);
                break;
            }
            // At this distance no overlap is possible in any direction: the new centre lies at
            // least its radius plus the gap beyond the farthest rim, so no collision test is
            // needed.
            if (tries >= kTriesGuard) {
                double beyond = 0;
                for (std::size_t j = 0; j < i; ++j) {
                    beyond = std::max(beyond, circlePackLength(result.centers[j]) + radii[j]);
                }
                const double far = beyond + r + kRimGap;
                result.centers.emplace_back(far * std::cos(a), far * std::sin(a));
                break;
            }
            a += kCirclePackAngleStep;
            if (a > limit) d += step;
        }
        result.tries += tries;
        result.mostTries = std::max(result.mostTries, tries);
    }
    return result;
}

Layout layoutCircles(std::span<const ScanNode> nodes, const std::optional<std::string>& zoomRootID,
                     TreemapSizeMode sizeMode, double w, double h) {
    Layout result;
    // This also keeps the scale below positive: the smallest accepted half side is just over 30,
    // and the margin takes 14 of it.
    if (w <= 60 || h <= 60) return result;
    const std::string parent = zoomRootID.value_or("root");
    std::vector<const ScanNode*> level;
    for (const ScanNode& node : nodes) {
        if (node.parentID && *node.parentID == parent && node.kind != NodeKind::capacityFree) level.push_back(&node);
    }
    const std::vector<const ScanNode*> outer = circlePackLargest(level, sizeMode, kMaxOuter);
    if (outer.empty()) return result;
    const std::vector<double> radii = circlePackRadii(outer, sizeMode);
    const Packing packing = pack(radii);
    result.tries += packing.tries;
    // Fits the packing's reach into the shorter half side less the margin: on a 600 × 400 canvas,
    // 186 points for an extent of 93 give a scale of 2.
    const double scale = (std::min(w, h) * 0.5 - kCirclePackMargin) / circlePackExtent(radii, packing.centers);

    // The folders large enough to show their own children, and those children in one pass over the
    // list (names compared only where the length matches one of theirs).
    std::unordered_map<std::string_view, std::vector<const ScanNode*>> groups;
    // One bit per ID length from 0 to 511; longer IDs share the single flag. The test spares most
    // hash lookups when few lengths occur, and a match is still confirmed by the full ID.
    std::bitset<512> lengths;
    bool longIDs = false;
    for (std::size_t i = 0; i < outer.size(); ++i) {
        if (!holdsChildren(outer[i]->kind) || !(radii[i] * scale > kCirclePackInnerMinRadius)) continue;
        // The keys are views of the IDs inside the caller's nodes, which must stay unchanged while
        // the map is in use.
        groups.try_emplace(outer[i]->id);
        if (outer[i]->id.size() < lengths.size()) {
            lengths.set(outer[i]->id.size());
        } else {
            longIDs = true;
        }
    }
    if (!groups.empty()) {
        for (const ScanNode& node : nodes) {
            if (!node.parentID || node.kind == NodeKind::capacityFree) continue;
            const std::size_t length = node.parentID->size();
            if (length < lengths.size() ? !lengths.test(length) : !longIDs) continue;
            const auto group = groups.find(*node.parentID);
            if (group != groups.end()) group->second.push_back(&node);
        }
    }

    const QPointF centre(w / 2, h / 2);
    for (std::size_t i = 0; i < outer.size(); ++i) {
        const double big = radii[i] * scale;
        const QPointF at = centre + packing.centers[i] * scale;
        // The node is copied, so the layout stays valid after the input list is gone. The outer
        // circle goes in before its children; painting and label placement depend on that order.
        result.circles.push_back(PackedCircle{*outer[i], at, big, false});
        const auto group = groups.find(outer[i]->id);
        if (group == groups.end() || group->second.empty()) continue;
        const std::vector<const ScanNode*> inner = circlePackLargest(group->second, sizeMode, kMaxInner);
        const std::vector<double> innerRadii = circlePackRadii(inner, sizeMode);
        const Packing innerPacking = pack(innerRadii);
        result.tries += innerPacking.tries;
        // The children's packing gets its own scale: in an outer circle of radius 50 it reaches at
        // most 40 from the centre. Inner sizes are therefore comparable only within one parent.
        const double k = big * kCirclePackInnerShare / circlePackExtent(innerRadii, innerPacking.centers);
        for (std::size_t j = 0; j < inner.size(); ++j) {
            result.circles.push_back(
                PackedCircle{*inner[j], at + innerPacking.centers[j] * k, innerRadii[j] * k, true});
        }
    }
    return result;
}

std::optional<std::string> hitTest(QPointF point, std::span<const PackedCircle> circles) {
    const PackedCircle* best = nullptr;
    for (const PackedCircle& circle : circles) {
        const QPointF delta = point - circle.center;
        if (std::hypot(delta.x(), delta.y()) > circle.radius) continue;
        // The strict comparison keeps the earlier circle on equal radii. An inner circle is
        // smaller than its parent, so it wins wherever both hold the point.
        if (!best || circle.radius < best->radius) best = &circle;
    }
    if (!best) return std::nullopt;
    return best->node.id;
}

std::vector<DrawnCircle> transitionFrame(double p, const std::optional<QPointF>& anchor,
                                         std::span<const PackedCircle> previous, std::span<const PackedCircle> current,
                                         double w, double h) {
    std::vector<DrawnCircle> frame;
    const bool running = p < 1;
    frame.reserve(current.size() + (running && anchor ? previous.size() : 0));
    if (running && anchor) {
        // Falls from 1 to 0.35 as p rises; halfway it is 0.675. Distance from the anchor and
        // radius shrink by the same factor, so the old circles keep their arrangement. They come
        // first in the frame and so lie beneath the new ones.
        const double f = (1 - p) * 0.65 + 0.35;
        for (const PackedCircle& circle : previous) {
            frame.push_back({&circle, *anchor + (circle.center - *anchor) * f, circle.radius * f, 1 - p});
        }
    }
    const QPointF about = anchor.value_or(QPointF(w / 2, h / 2));
    const double g = p * 0.45 + 0.55;
    for (const PackedCircle& circle : current) {
        if (running) {
            frame.push_back({&circle, about + (circle.center - about) * g, circle.radius * g, p});
        } else {
            frame.push_back({&circle, circle.center, circle.radius, p});
        }
    }
    return frame;
}

std::optional<Label> label(const DrawnCircle& drawn, TreemapLabelMode labelMode, TreemapSizeMode sizeMode,
                           const NumberLocale& locale) {
    const double r = drawn.radius;
    // In a transition the opacity limit hides old labels from p = 0.4 on and admits new ones only
    // after 0.6, so none show in between.
    if (labelMode == TreemapLabelMode::none || drawn.circle->isInner || !(r > 34) || !(drawn.opacity > 0.6)) {
        return std::nullopt;
    }
    const ScanNode& node = drawn.circle->node;
    Label result;
    switch (labelMode) {
    case TreemapLabelMode::name:
        result.text = shownName(node.name);
        break;
    case TreemapLabelMode::nameAndSize:
        result.text = r > 48
                          ? shownName(node.name) + "\n" + formatBytes(AnalyticViews::sizeValue(node, sizeMode), locale)
                          : shownName(node.name);
        break;
    case TreemapLabelMode::size:
    // Never reached with this mode, which returned above; it is listed to complete the switch.
    case TreemapLabelMode::none:
        result.text = formatBytes(AnalyticViews::sizeValue(node, sizeMode), locale);
        break;
    }
    result.style = r > 70 ? TextRole::canvasHeader : TextRole::canvasLabel;
    result.box = QRectF(drawn.center.x() - r + 0.3 * r, drawn.center.y() - r + 0.1 * r, 1.4 * r, 24);
    return result;
}

namespace {

// Steps down the circle while looking for the highest place a label fits.
constexpr double kLabelSearchStep = 2;

// Clamping the centre to the box gives the box's nearest point. A centre inside the box gives
// distance 0, which counts as overlap for any positive radius.
bool circlePackBoxClearOf(const QRectF& box, QPointF centre, double radius) {
    const QPointF nearest(std::clamp(centre.x(), box.left(), box.right()),
                          std::clamp(centre.y(), box.top(), box.bottom()));
    return std::hypot(nearest.x() - centre.x(), nearest.y() - centre.y()) >= radius;
}

// Checking the corners is enough: a circle is convex, so a box whose four corners lie inside lies
// inside entirely.
bool circlePackBoxWithin(const QRectF& box, QPointF centre, double radius) {
    for (const QPointF corner : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()}) {
        if (std::hypot(corner.x() - centre.x(), corner.y() - centre.y()) > radius) return false;
    }
    return true;
}

} // namespace

std::vector<PlacedLabel> placeLabels(std::span<const DrawnCircle> frame, TreemapLabelMode labelMode,
                                     TreemapSizeMode sizeMode, const NumberLocale& locale, double w, double h) {
    std::vector<PlacedLabel> placed;
    // A circle may reach past the canvas edge; its label may not.
    const QRectF canvas = QRectF(0, 0, w, h).adjusted(kLabelMargin, kLabelMargin, -kLabelMargin, -kLabelMargin);
    for (std::size_t i = 0; i < frame.size(); ++i) {
        const DrawnCircle& drawn = frame[i];
        const auto rule = label(drawn, labelMode, sizeMode, locale);
        if (!rule) continue;
        // The inner circles drawn with this one follow it in the frame.
        std::vector<const DrawnCircle*> inner;
        // The run ends at the next outer circle, so children of other circles, or of the previous
        // level in a transition, are not mixed in.
        for (std::size_t j = i + 1; j < frame.size() && frame[j].circle->isInner; ++j) inner.push_back(&frame[j]);
        const auto inside = [&](const QRectF& box) {
            if (!canvas.contains(box) || !circlePackBoxWithin(box, drawn.center, drawn.radius - kLabelMargin)) {
                return false;
            }
            return std::all_of(inner.begin(), inner.end(), [&](const DrawnCircle* c) {
                return circlePackBoxClearOf(box, c->center, c->radius + kLabelMargin);
            });
        };
        const QStringList lines = QString::fromStdString(rule->text).split(QLatin1Char('\n'));
        const QFont font = fontFor(rule->style);
        const double lineHeight = LabelFit::lineHeight(font);
        const double maxWidth = rule->box.width();
        // From the top of the circle down to its centre: the first place that shows every line whole
        // wins, else the place that shows the most of the text.
        std::optional<PlacedLabel> best;
        // Ranks by line count first, then by length, so two shortened lines beat one longer line.
        // On a tie the strict comparison below keeps the higher place.
        const auto shown = [](const PlacedLabel& l) {
            return std::pair(l.text.count(QLatin1Char('\n')), l.text.size());
        };
        const QString whole = lines.join(QLatin1Char('\n'));
        for (double y = drawn.center.y() - drawn.radius + kLabelMargin + lineHeight / 2; y <= drawn.center.y();
             y += kLabelSearchStep) {
            // y is the middle of the first line, while the fit takes the middle of the whole
            // block: with two lines of height 16, y = 100 gives 108.
            const double middle = y + static_cast<double>(lines.size() - 1) * lineHeight / 2;
            auto fitted = LabelFit::fitCentred(lines, font, QPointF(drawn.center.x(), middle), maxWidth, inside);
            if (!fitted) continue;
            if (fitted->text == whole) {
                best = std::move(fitted);
                break;
            }
            if (!best || shown(*fitted) > shown(*best)) best = std::move(fitted);
        }
        if (!best) continue;
        // The position in this frame, through which the renderer finds the fill that decides the
        // label's colour; the label must be used with the same frame.
        best->owner = i;
        placed.push_back(std::move(*best));
    }
    return placed;
}

} // namespace quorvane::app::CirclePackingLayout
