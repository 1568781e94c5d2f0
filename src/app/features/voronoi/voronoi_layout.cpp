/*
 * Lays out one tree level as a power diagram and answers hit and label questions about it. The
 * relaxation alternates between clipping cells from the current sites and weights and correcting
 * both from the cells' centroids and areas. The finished cells carry their final sites and
 * weights, which hit testing reads back instead of the polygons. Labels are sized from cell area
 * first and then fitted into the outline. Nothing is kept between calls.
 */
#include "app/features/voronoi/voronoi_layout.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/core/shown_text.h"
#include "app/design/typography.h"
#include "app/features/shared/analytic_views.h"
#include "engine/text/byte_format.h"

namespace quorvane::app::VoronoiLayout {

namespace {

// In radians, about 137.5 degrees: successive sites turn by this much, so they do not line up in
// spokes.
constexpr double kVoronoiGoldenAngle = 2.399963229728653;
// Below 0.5, so every starting site lies inside the canvas, whichever side is shorter.
constexpr double kVoronoiSpiralSpread = 0.42;
constexpr double kVoronoiSiteStep = 0.85;
// Share of a cell's area error, divided by π, that is added to its weight each round.
constexpr double kVoronoiWeightStep = 0.55;

// Keeps the part of the polygon where s(q) = m · q − k ≤ 0; a vertex on the line is kept once and
// makes no crossing.
Polygon voronoiClip(const Polygon& polygon, QPointF m, double k) {
    Polygon out;
    // Cutting a convex polygon with one line adds at most one vertex.
    out.reserve(polygon.size() + 1);
    const std::size_t n = polygon.size();
    for (std::size_t e = 0; e < n; ++e) {
        const QPointF& a = polygon[e];
        // The modulo joins the last vertex to the first, so the closing edge is clipped too.
        const QPointF& b = polygon[(e + 1) % n];
        const double sa = m.x() * a.x() + m.y() * a.y() - k;
        const double sb = m.x() * b.x() + m.y() * b.y() - k;
        if (sa <= 0) out.push_back(a);
        // Strictly opposite signs keep the divisor from being zero. With sa = -1 and sb = 3 the
        // crossing lies at -1 / -4 = 0.25 of the way from a to b.
        if ((sa < 0 && sb > 0) || (sa > 0 && sb < 0)) out.push_back(a + (b - a) * (sa / (sa - sb)));
    }
    return out;
}

double voronoiNorm2(QPointF p) noexcept { return p.x() * p.x() + p.y() * p.y(); }

} // namespace

std::vector<ScanNode> levelChildren(std::span<const ScanNode> nodes, const std::optional<std::string>& zoomRootID,
                                    TreemapSizeMode sizeMode) {
    const std::string parent = zoomRootID.value_or("root");
    // Pointers into `nodes`, so that just the children that survive the cut are copied. `values`
    // runs parallel to it, which lets the indices from the cut address both.
    std::vector<const ScanNode*> level;
    std::vector<std::int64_t> values;
    for (const ScanNode& node : nodes) {
        if (!node.parentID || *node.parentID != parent || node.kind == NodeKind::capacityFree) continue;
        level.push_back(&node);
        values.push_back(AnalyticViews::sizeValue(node, sizeMode));
    }
    std::vector<ScanNode> children;
    for (const std::size_t i : AnalyticViews::largestFirstCut(values, kMaxChildren)) children.push_back(*level[i]);
    return children;
}

std::vector<Polygon> powerCells(std::span<const QPointF> sites, std::span<const double> weights,
                                const Polygon& bounds) {
    std::vector<Polygon> cells;
    cells.reserve(sites.size());
    for (std::size_t i = 0; i < sites.size(); ++i) {
        Polygon cell = bounds;
        const QPointF pi = sites[i];
        for (std::size_t j = 0; j < sites.size(); ++j) {
            if (j == i) continue;
            if (cell.size() < 3) {
                cell.clear();
                break;
            }
            const QPointF pj = sites[j];
            // The |q|² terms cancel in the power inequality, leaving 2(pj − pi) · q ≤ |pj|² −
            // |pi|² + wi − wj. For sites (0,0) and (10,0) with equal weights this is 20x ≤ 100, a
            // border at x = 5; raising weights[i] by 20 moves it to x = 6.
            const QPointF m = 2 * (pj - pi);
            const double k = voronoiNorm2(pj) - voronoiNorm2(pi) + weights[i] - weights[j];
            cell = voronoiClip(cell, m, k);
            // A vanished cell is still appended, with 0 to 2 vertices, so results stay aligned
            // with the sites and callers must check the size.
            if (cell.size() < 3) break;
        }
        cells.push_back(std::move(cell));
    }
    return cells;
}

std::vector<Cell> layout(std::span<const ScanNode> children, double w, double h,
                         const std::function<std::int64_t(const ScanNode&)>& value) {
    const std::size_t n = children.size();
    if (n == 0 || w <= 40 || h <= 40) return {};
    const Polygon bounds{{0, 0}, {w, 0}, {w, h}, {0, h}};
    std::vector<std::int64_t> values(n);
    std::int64_t total = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // Empty or negative sizes count as 1, so each child has a target area above zero.
        values[i] = std::max<std::int64_t>(value(children[i]), 1);
        // A total beyond the 64-bit range holds at its end instead of wrapping negative.
        total = AnalyticViews::saturatingAdd(total, values[i]);
    }
    total = std::max<std::int64_t>(total, 1);
    const double rect = w * h;
    std::vector<double> targets(n);
    std::vector<QPointF> sites(n);
    std::vector<double> weights(n);
    for (std::size_t i = 0; i < n; ++i) {
        // On a 400 × 200 canvas, values 3 and 1 give targets of 60000 and 20000.
        targets[i] = rect * static_cast<double>(values[i]) / static_cast<double>(total);
        const double a = static_cast<double>(i) * kVoronoiGoldenAngle;
        // The square root spreads the sites evenly by area. The first sits in the centre; with a
        // shorter side of 200, site 1 of 4 lies 200 × 0.42 × 0.5 = 42 from it.
        const double r =
            std::min(w, h) * kVoronoiSpiralSpread * std::sqrt(static_cast<double>(i) / static_cast<double>(n));
        sites[i] = QPointF(w / 2 + std::cos(a) * r, h / 2 + std::sin(a) * r);
        // Area / π is the squared radius of a circle of the target area; the weight starts at half
        // of that.
        weights[i] = targets[i] / std::numbers::pi * 0.5;
    }
    for (int round = 0; round < kRelaxationRounds; ++round) {
        const std::vector<Polygon> polygons = powerCells(sites, weights, bounds);
        for (std::size_t i = 0; i < n; ++i) {
            const double area = PolygonMath::area(polygons[i]);
            // A vanished cell has no usable centroid, so its site stays put while its weight is
            // still corrected.
            if (polygons[i].size() >= 3) {
                const QPointF c = PolygonMath::centroid(polygons[i]);
                sites[i] = sites[i] + (c - sites[i]) * kVoronoiSiteStep;
            }
            // A cell below its target gains weight and pushes its borders outwards. The clamp
            // bounds the weight by the canvas area in both directions.
            weights[i] =
                std::clamp(weights[i] + (targets[i] - area) / std::numbers::pi * kVoronoiWeightStep, -rect, rect);
        }
    }
    // The last round moved sites and weights after clipping, so the cells are cut once more to
    // match the values stored with them.
    std::vector<Polygon> polygons = powerCells(sites, weights, bounds);
    std::vector<Cell> cells;
    cells.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (polygons[i].size() < 3) continue;
        cells.push_back(Cell{children[i], std::move(polygons[i]), sites[i], weights[i]});
    }
    return cells;
}

std::optional<std::string> hitTest(QPointF point, std::span<const Cell> cells) {
    const Cell* best = nullptr;
    double bestDistance = 0;
    for (const Cell& cell : cells) {
        // The same power distance that shapes the cells, so the winner agrees with the drawn
        // borders without a polygon test.
        const double distance = voronoiNorm2(point - cell.site) - cell.weight;
        if (!best || distance < bestDistance) {
            best = &cell;
            bestDistance = distance;
        }
    }
    if (!best) return std::nullopt;
    return best->node.id;
}

std::optional<Label> label(const Cell& cell, TreemapLabelMode labelMode, TreemapSizeMode sizeMode,
                           const NumberLocale& locale) {
    if (labelMode == TreemapLabelMode::none) return std::nullopt;
    const double area = PolygonMath::area(cell.polygon);
    // Written as a negation so that a NaN area gets no label either.
    if (!(area > 4200)) return std::nullopt;
    Label result;
    const std::string size = formatBytes(AnalyticViews::sizeValue(cell.node, sizeMode), locale);
    switch (labelMode) {
    case TreemapLabelMode::name:
        result.text = shownName(cell.node.name);
        break;
    case TreemapLabelMode::nameAndSize:
        result.text = area > 9000 ? shownName(cell.node.name) + "\n" + size : shownName(cell.node.name);
        break;
    case TreemapLabelMode::size:
    case TreemapLabelMode::none:
        result.text = size;
        break;
    }
    result.style = area > 20000 ? TextRole::canvasHeader : TextRole::canvasLabel;
    // An area of 10000 gives 90; 40000 would give 180 and is held at 170.
    const double width = std::max(std::min(0.9 * std::sqrt(area), 170.0), 56.0);
    const QPointF c = PolygonMath::centroid(cell.polygon);
    result.box = QRectF(c.x() - width / 2, c.y() - 16, width, 32);
    return result;
}

std::vector<PlacedLabel> placeLabels(std::span<const Cell> cells, TreemapLabelMode labelMode, TreemapSizeMode sizeMode,
                                     const NumberLocale& locale) {
    std::vector<PlacedLabel> placed;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const auto rule = label(cells[i], labelMode, sizeMode, locale);
        if (!rule) continue;
        const QPolygonF outline(QList<QPointF>(cells[i].polygon.begin(), cells[i].polygon.end()));
        const auto inside = [&](const QRectF& box) {
            // Growing the box by the margin before the test is what keeps the text away from the
            // edges.
            return LabelFit::boxInsideConvex(box.adjusted(-kLabelMargin, -kLabelMargin, kLabelMargin, kLabelMargin),
                                             outline);
        };
        auto fitted = LabelFit::fitCentred(QString::fromStdString(rule->text).split(QLatin1Char('\n')),
                                           fontFor(rule->style), rule->box.center(), rule->box.width(), inside);
        if (!fitted) continue;
        // The position in `cells`, not in `placed`: the two differ as soon as one cell goes
        // unlabelled.
        fitted->owner = i;
        placed.push_back(std::move(*fitted));
    }
    return placed;
}

} // namespace quorvane::app::VoronoiLayout
