/*
 * Places a folder's largest children as bubbles around a pinned hub, with the largest items of
 * each child folder further out, and settles them with a spring simulation. build() runs the order
 * that counts: seeded() sets starting positions on rings, simulate() parts overlapping bodies and
 * draws children towards their parents, and fitted() enlarges a result that leaves room. Hit
 * testing and label placement then read the finished bodies. Parents are stored as indexes into
 * the body vector and body 0 is the hub, so no step may reorder or remove bodies. No step draws
 * random numbers.
 */
#include "app/features/force_graph/force_graph_layout.h"

#include <algorithm>
#include <cmath>

#include "app/core/shown_text.h"
#include "app/design/typography.h"
#include "app/features/shared/analytic_views.h"

namespace quorvane::app {

namespace {

// In radians, about 137.5 degrees. Turning by it from child to child spreads their directions
// without repeating one.
constexpr double kForceGoldenAngle = 2.399963229728653;
constexpr double kForceRingShare = 0.13;
constexpr std::size_t kForceRingSize = 8;
constexpr double kForceChildRadius = 26;
constexpr double kForceChildBase = 8;
constexpr double kForceSatelliteRadius = 14;
constexpr double kForceSatelliteBase = 4;
constexpr double kForceSatelliteStep = 1.1;
constexpr double kForceSatelliteOffset = 0.4;
constexpr double kForceSatelliteReach = 1.5;
constexpr double kForceOverlapGap = 6;
constexpr double kForceHubRest = 58;
constexpr double kForceRest = 26;
constexpr double kForceStiffness = 0.14;
// Negative because the parent is drawn towards the child: it takes a quarter of the spring's force
// in the opposite direction.
constexpr double kForceBackDrag = -0.25;
constexpr double kForceCentrePull = 0.012;
constexpr double kForceMinDistance = 0.01;
// Taken off the view's full width and height, so it leaves 26 on each side of a centred box.
constexpr double kForceFitMargin = 52;

// Sizes of zero or below count as 1, which keeps the ratios under the square roots positive.
double forceAtLeastOne(std::int64_t value) { return static_cast<double>(std::max<std::int64_t>(value, 1)); }

// One run of the steps over plain arrays. Forces of a step come from its starting positions; pairs
// in i < j order, springs in index order, then every free body moves and is held inside the view.
template <bool SkipDistantPairs>
void forceSimulate(std::vector<ForceGraphLayout::Body>& bodies, QSizeF size) {
    const std::size_t n = bodies.size();
    std::vector<double> x(n), y(n), r(n), fx(n), fy(n);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = bodies[i].position.x();
        y[i] = bodies[i].position.y();
        r[i] = bodies[i].radius;
    }
    const double w = size.width();
    const double h = size.height();
    const double cx = w / 2;
    const double cy = h / 2;
    for (int step = 0; step < ForceGraphLayout::kSteps; ++step) {
        // Falls from 1 in the first step to 1 / kSteps in the last, without reaching 0.
        const double t = 1 - static_cast<double>(step) / ForceGraphLayout::kSteps;
        std::fill(fx.begin(), fx.end(), 0.0);
        std::fill(fy.begin(), fy.end(), 0.0);
        for (std::size_t i = 0; i < n; ++i) {
            const double xi = x[i];
            const double yi = y[i];
            const double ri = r[i];
            for (std::size_t j = i + 1; j < n; ++j) {
                const double dx = x[j] - xi;
                const double dy = y[j] - yi;
                // The centre distance at which two bodies stop pushing: radii of 10 and 12 give
                // 28.
                const double m = ri + r[j] + kForceOverlapGap;
                // The length is at least either axis's distance, so such a pair cannot overlap.
                if constexpr (SkipDistantPairs) {
                    if (std::abs(dx) >= m || std::abs(dy) >= m) continue;
                }
                // The floor prevents a division by zero. Bodies at the very same point have no
                // direction between them, so this force leaves them where they are.
                const double d = std::max(std::sqrt(dx * dx + dy * dy), kForceMinDistance);
                if (d < m) {
                    // Each of the two takes half of the missing distance: at a wanted 28 and an
                    // actual 20, both are pushed by 4 before damping.
                    const double push = (m - d) * 0.5;
                    const double ux = dx / d;
                    const double uy = dy / d;
                    fx[i] -= ux * push;
                    fy[i] -= uy * push;
                    fx[j] += ux * push;
                    fy[j] += uy * push;
                }
            }
        }
        for (std::size_t b = 0; b < n; ++b) {
            if (!bodies[b].parent) continue;
            const std::size_t p = *bodies[b].parent;
            const double dx = x[p] - x[b];
            const double dy = y[p] - y[b];
            const double d = std::max(std::sqrt(dx * dx + dy * dy), kForceMinDistance);
            // Rest length runs between centres, so the radii are added to the wanted gap. A child
            // of radius 30 with a satellite of radius 10 rests at 26 + 30 + 10 = 66. Index 0 is
            // the hub, which gets the wider gap.
            const double rest = (p == 0 ? kForceHubRest : kForceRest) + r[p] + r[b];
            // Positive when the spring is stretched and negative when it is squeezed, so it also
            // pushes apart. A distance of 86 against a rest of 66 gives 2.8.
            const double pull = (d - rest) * kForceStiffness;
            const double gx = dx / d * pull;
            const double gy = dy / d * pull;
            fx[b] += gx;
            fy[b] += gy;
            if (!bodies[p].pinned) {
                fx[p] += gx * kForceBackDrag;
                fy[p] += gy * kForceBackDrag;
            }
        }
        // Damps the movement from 0.9 in the first step to just above 0.35 in the last, so early
        // steps rearrange and late ones settle.
        const double factor = t * 0.55 + 0.35;
        for (std::size_t b = 0; b < n; ++b) {
            // A pinned body still pushes and pulls the others through the forces above; it just
            // does not move itself.
            if (bodies[b].pinned) continue;
            double qx = x[b] + (fx[b] + (cx - x[b]) * kForceCentrePull) * factor;
            double qy = y[b] + (fy[b] + (cy - y[b]) * kForceCentrePull) * factor;
            // The centre must stay this far from each side so that the whole bubble and its margin
            // fit in the view.
            const double low = r[b] + ForceGraphLayout::kEdgeMargin;
            // Where the interval is empty the upper bound wins.
            qx = std::min(std::max(qx, low), w - low);
            qy = std::min(std::max(qy, low), h - low);
            // All forces were gathered before this loop, so moving one body does not affect the
            // bodies handled after it.
            x[b] = qx;
            y[b] = qy;
        }
    }
    for (std::size_t i = 0; i < n; ++i) bodies[i].position = QPointF(x[i], y[i]);
}

} // namespace

std::vector<ForceGraphLayout::Body> ForceGraphLayout::seeded(const std::vector<ScanNode>& nodes,
                                                             const std::optional<std::string>& zoomRootID,
                                                             TreemapSizeMode sizeMode, QSizeF size,
                                                             const ChildIndex* given) {
    std::vector<Body> bodies;
    const double w = size.width();
    const double h = size.height();
    // Written as a negated test so that a NaN side is rejected as well. An empty result makes
    // build() return a layout without bodies.
    if (!(w > kMinSide && h > kMinSide)) return bodies;
    // Declared out here because `index` may refer to it when no index was given; it has to live as
    // long as that reference.
    std::optional<AnalyticViews::ParentIndex> local;
    const AnalyticViews::ParentIndex& index = AnalyticViews::parentIndexFor(nodes, given, local);
    const std::string_view root = zoomRootID ? std::string_view(*zoomRootID) : std::string_view("root");
    const std::vector<std::size_t> children = AnalyticViews::largestChildren(index, root, sizeMode, kMaxChildren);
    if (children.empty()) return bodies;

    const QPointF centre(w / 2, h / 2);
    // One maximum scales children and satellites alike. Starting at 1 keeps it a valid divisor.
    double maxV = 1;
    for (const std::size_t child : children)
        maxV = std::max(maxV, forceAtLeastOne(AnalyticViews::sizeValue(nodes[child], sizeMode)));
    // The hub must go in first: children name parent 0, and the simulation gives springs to index
    // 0 their longer rest length. It has no node, so hit testing and labels pass over it.
    bodies.push_back({std::nullopt, kHubRadius, centre, std::nullopt, true});
    const double ringStep = std::min(w, h) * kForceRingShare;
    for (std::size_t i = 0; i < children.size(); ++i) {
        const ScanNode& child = nodes[children[i]];
        const double value = forceAtLeastOne(AnalyticViews::sizeValue(child, sizeMode));
        const double angle = static_cast<double>(i) * kForceGoldenAngle;
        // The integer division puts eight children on each ring. In an 800 by 600 view the ring
        // step is 78, so children 0 to 7 start 78 from the centre and child 9 starts at 156.
        const double ring = ringStep * static_cast<double>(i / kForceRingSize + 1);
        // Read before the child is added, so it is the index the child is about to get; its
        // satellites store it as their parent.
        const std::size_t childIndex = bodies.size();
        // The square root makes the bubble's area, not its radius, follow the size, apart from the
        // fixed base. The largest child gets 26 + 8 = 34, and one a quarter its size gets 13 + 8 =
        // 21.
        bodies.push_back({children[i], std::sqrt(value / maxV) * kForceChildRadius + kForceChildBase,
                          centre + QPointF(std::cos(angle), std::sin(angle)) * ring, 0, false});
        if (child.kind != NodeKind::directory && child.kind != NodeKind::package) continue;
        const std::vector<std::size_t> satellites =
            AnalyticViews::largestChildren(index, child.id, sizeMode, kMaxSatellites);
        for (std::size_t j = 0; j < satellites.size(); ++j) {
            const double satelliteValue = forceAtLeastOne(AnalyticViews::sizeValue(nodes[satellites[j]], sizeMode));
            // Satellites fan out from the child's own direction, at 0.4, 1.5 and 2.6 radians past
            // it and so on. Their circle is centred on the hub, not on the child: a ring of 78
            // puts them at 117.
            const double a = angle + static_cast<double>(j) * kForceSatelliteStep + kForceSatelliteOffset;
            bodies.push_back(
                {satellites[j], std::sqrt(satelliteValue / maxV) * kForceSatelliteRadius + kForceSatelliteBase,
                 centre + QPointF(std::cos(a), std::sin(a)) * (kForceSatelliteReach * ring), childIndex, false});
        }
    }
    return bodies;
}

void ForceGraphLayout::simulate(std::vector<Body>& bodies, QSizeF size) { forceSimulate<true>(bodies, size); }

// Measures the true distance of every pair. The shortcut in simulate() leaves out only pairs too
// far apart to push each other.
void ForceGraphLayout::simulateEveryPair(std::vector<Body>& bodies, QSizeF size) { forceSimulate<false>(bodies, size); }

std::vector<ForceGraphLayout::Body> ForceGraphLayout::fitted(std::vector<Body> bodies, QSizeF size) {
    if (bodies.size() < 2) return bodies;
    double minX = bodies[0].position.x() - bodies[0].radius;
    double maxX = bodies[0].position.x() + bodies[0].radius;
    double minY = bodies[0].position.y() - bodies[0].radius;
    double maxY = bodies[0].position.y() + bodies[0].radius;
    for (const Body& body : bodies) {
        minX = std::min(minX, body.position.x() - body.radius);
        maxX = std::max(maxX, body.position.x() + body.radius);
        minY = std::min(minY, body.position.y() - body.radius);
        maxY = std::max(maxY, body.position.y() + body.radius);
    }
    // The tighter axis decides. An 800 by 600 view with a box of 500 by 274 allows 1.496 across
    // and 2 down, so s is 1.496. The floor of 1 keeps a tiny box from dividing by almost nothing.
    const double s = std::min((size.width() - kForceFitMargin) / std::max(maxX - minX, 1.0),
                              (size.height() - kForceFitMargin) / std::max(maxY - minY, 1.0));
    double scale = s;
    // The cap is tested first. Below it, a gain of one percent or less, or a box too large for the
    // view, leaves the bodies as simulated, neither scaled nor centred.
    if (s >= kMaxEnlargement) {
        scale = kMaxEnlargement;
    } else if (s <= 1.01) {
        return bodies;
    }
    const QPointF boxCentre((minX + maxX) / 2, (minY + maxY) / 2);
    const QPointF viewCentre(size.width() / 2, size.height() / 2);
    for (Body& body : bodies) {
        // The centre of the bounding box moves to the middle of the view, so the hub may end up
        // off centre. Radii grow by the same factor, which keeps the bubbles' proportions and
        // gaps.
        body.position = viewCentre + (body.position - boxCentre) * scale;
        body.radius *= scale;
    }
    return bodies;
}

std::optional<std::size_t> ForceGraphLayout::hitTest(QPointF point, const std::vector<Body>& bodies) {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        const Body& body = bodies[i];
        if (!body.node) continue;
        const QPointF d = point - body.position;
        if (std::hypot(d.x(), d.y()) > body.radius + kHitSlop) continue;
        // Where bubbles overlap the smallest wins, so a small one stays reachable on top of a
        // large one. Equal radii keep the earlier body.
        if (!best || body.radius < bodies[*best].radius) best = i;
    }
    return best;
}

std::optional<std::string> ForceGraphLayout::hitID(QPointF point) const {
    const auto hit = hitTest(point, m_bodies);
    if (!hit) return std::nullopt;
    // hitTest returns only bodies that have a node, which this lookup relies on.
    return node(m_bodies[*hit]).id;
}

ForceGraphLayout ForceGraphLayout::build(std::shared_ptr<const std::vector<ScanNode>> nodes,
                                         const std::optional<std::string>& zoomRootID, TreemapSizeMode sizeMode,
                                         QSizeF size, const ChildIndex* index) {
    ForceGraphLayout layout;
    if (nodes) layout.m_nodes = std::move(nodes);
    std::vector<Body> bodies = seeded(*layout.m_nodes, zoomRootID, sizeMode, size, index);
    if (bodies.empty()) return layout;
    simulate(bodies, size);
    layout.m_bodies = fitted(std::move(bodies), size);
    // placeLabels uses this size as the area it arranges labels in, so it must match the size the
    // bodies were fitted to.
    layout.m_size = size;
    return layout;
}

namespace {

// Keeps a label off the bubble's outline.
constexpr double kLabelInset = 2;

// How much of `halfWidth` either side of `centreX` a band from `top` to `bottom` keeps clear of a
// disc: the disc is widest within the band at the height nearest its centre, and the band must end
// before that on the disc's side (0 when the disc lies across the band's middle).
double clearHalfWidth(double centreX, double halfWidth, double top, double bottom, QPointF disc, double radius) {
    // The vertical distance from the disc's centre to the band, 0 when the centre lies at a height
    // within it.
    const double dy = disc.y() - std::clamp(disc.y(), top, bottom);
    if (dy * dy >= radius * radius) return halfWidth;
    const double reach = std::sqrt(radius * radius - dy * dy);
    // For a label centred at x = 100 with a half width of 30, a disc of radius 25 at x = 150 and
    // level with the band leaves 50 - 25 = 25.
    return std::clamp(std::abs(disc.x() - centreX) - reach, 0.0, halfWidth);
}

} // namespace

std::vector<PlacedLabel> ForceGraphLayout::placeLabels(TreemapLabelMode labelMode) const {
    if (labelMode == TreemapLabelMode::none) return {};
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < m_bodies.size(); ++i) {
        // kLabelMinRadius must be at least half of kLabelBandHeight, or the square root for the
        // label's width below could get a negative number.
        if (m_bodies[i].node && m_bodies[i].radius > kLabelMinRadius) order.push_back(i);
    }
    // Larger bubbles offer their labels first; equal radii stay in body order, which keeps the
    // outcome repeatable.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return m_bodies[a].radius > m_bodies[b].radius; });
    LabelArrangement arrangement(QRectF(QPointF(0, 0), m_size));
    for (const std::size_t index : order) {
        const Body& body = m_bodies[index];
        // The font grows with the bubble up to 11, a cap reached at a radius of about 34; a radius
        // of 25 gives 8.
        const QFont font = fontAtComputedSize(std::min(body.radius * 0.32, 11.0), QFont::DemiBold);
        // The band is only as wide as the bubble is at its top and bottom edges.
        const double halfBand = kLabelBandHeight / 2;
        // Half the chord of the circle at the band's edge. A radius of 10 with a half band of 6
        // gives 8, less the inset 6.
        double half = std::sqrt(body.radius * body.radius - halfBand * halfBand) - kLabelInset;
        // A neighbour reaching over the band shortens it on both sides, so the name stays centred on
        // its bubble and clear of every other one.
        const double top = body.position.y() - halfBand;
        // Runs over all bodies, so the hub and bubbles too small for a label of their own also
        // shorten the band.
        for (const Body& other : m_bodies) {
            if (&other == &body) continue;
            half = clearHalfWidth(body.position.x(), half, top, top + kLabelBandHeight, other.position, other.radius);
        }
        const double chord = 2 * half;
        const QRectF box(body.position.x() - half, top, chord, kLabelBandHeight);
        const auto lines = LabelFit::fitLines({shownNameText(node(body).name)}, font, chord, kLabelBandHeight);
        // Without a fitting line the bubble stays unlabelled.
        if (!lines) continue;
        PlacedLabel label;
        label.text = lines->front();
        label.font = font;
        label.box = box;
        // The owner is an index into m_bodies, not a place in the sorted order.
        label.owner = index;
        arrangement.place(std::move(label));
    }
    return arrangement.take();
}

} // namespace quorvane::app
