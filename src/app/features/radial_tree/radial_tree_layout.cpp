/*
 * Turns a flat list of scan nodes into polar positions for a radial tree, then draws paths, finds
 * hits and sets labels from them. build() collects a capped tree depth first, counts its leaves,
 * spreads them over the circle and works the folder angles back from them. Each result entry
 * carries its parent's angle and radius, so position(), linkPath() and label() need no lookup of
 * other nodes. placeLabels() and hitID() work on the centre and the entries that build() stored,
 * so their coordinates are those of the size given to it.
 */
#include "app/features/radial_tree/radial_tree_layout.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/core/shown_text.h"
#include "app/features/shared/analytic_views.h"

namespace quorvane::app {

namespace {

constexpr double kRadialLabelGap = 8;

// One collected node: where it stands in the node list, its level and the entries collected
// directly under it (the tree collection built, not a lookup by identifier).
struct RadialEntry {
    std::size_t node;
    int depth;
    std::optional<std::size_t> parent; // entry index; none under the root
    std::vector<std::size_t> children;
};

struct RadialCollector {
    RadialCollector(const AnalyticViews::ParentIndex& parents, TreemapSizeMode mode) : index(parents), sizeMode(mode) {}

    const AnalyticViews::ParentIndex& index;
    TreemapSizeMode sizeMode;
    // Shared by the whole recursion and spent only by nodes that cannot hold children. A folder
    // costs nothing even when it ends up without entries, as one at depth 3 does, so the outer
    // circle can carry more than 110 nodes.
    int budget = RadialTreeLayout::kLeafBudget;
    std::vector<RadialEntry> entries;
    // The root has no entry of its own, so its children are kept apart.
    std::vector<std::size_t> rootChildren;

    // Depth never exceeds 3, so neither does the recursion, whatever cycles the list holds.
    void collect(std::string_view parent, int depth, std::optional<std::size_t> parentEntry) {
        if (depth > RadialTreeLayout::kMaxDepth || budget < 1) return;
        const std::size_t limit =
            depth == 1 ? RadialTreeLayout::kFirstLevelChildren : RadialTreeLayout::kDeeperChildren;
        for (const std::size_t position : AnalyticViews::largestChildren(index, parent, sizeMode, limit)) {
            // Once the budget is spent nothing more is added, folders neither.
            if (budget < 1) continue;
            const std::size_t entry = entries.size();
            // Entries refer to each other by index, since this push_back may move the storage
            // while outer calls are still adding children.
            entries.push_back({position, depth, parentEntry, {}});
            (parentEntry ? entries[*parentEntry].children : rootChildren).push_back(entry);
            const ScanNode& node = index.nodes()[position];
            if (holdsChildren(node.kind)) {
                collect(node.id, depth + 1, entry);
            } else {
                --budget;
            }
        }
    }
};

// A plain mean without wrap-around works because leaf angles run from −π/2 to below 3π/2 and never
// jump. An empty list would divide by zero: build() asks only for folders with children, and for
// the root only once an entry exists.
double radialMean(const std::vector<std::size_t>& children, const std::vector<double>& angles) {
    double sum = 0;
    for (const std::size_t child : children) sum += angles[child];
    return sum / static_cast<double>(children.size());
}

} // namespace

RadialTreeLayout RadialTreeLayout::build(std::shared_ptr<const std::vector<ScanNode>> nodes,
                                         const std::optional<std::string>& zoomRootID, TreemapSizeMode sizeMode,
                                         QSizeF size, const ChildIndex* given) {
    RadialTreeLayout layout;
    // Without a list the layout keeps its own empty one, so the dereference below holds.
    if (nodes) layout.m_nodes = std::move(nodes);
    const double w = size.width();
    const double h = size.height();
    if (w <= kMinSide || h <= kMinSide) return layout;
    std::optional<AnalyticViews::ParentIndex> local;
    const AnalyticViews::ParentIndex& index = AnalyticViews::parentIndexFor(*layout.m_nodes, given, local);
    RadialCollector collector(index, sizeMode);
    collector.collect(zoomRootID ? std::string_view(*zoomRootID) : std::string_view("root"), 1, std::nullopt);
    const std::vector<RadialEntry>& entries = collector.entries;
    if (entries.empty()) return layout;

    // Leaves count over the collected tree; children stand after their parent, so a backward pass
    // sees every child first.
    std::vector<double> leaves(entries.size(), 0);
    for (std::size_t e = entries.size(); e-- > 0;) {
        if (entries[e].children.empty()) {
            // A folder with nothing collected under it counts as a leaf too and gets a place on
            // the outer circle.
            leaves[e] = 1;
        } else {
            for (const std::size_t child : entries[e].children) leaves[e] += leaves[child];
        }
    }
    double rootLeaves = 0;
    for (const std::size_t child : collector.rootChildren) rootLeaves += leaves[child];
    const double total = std::max(rootLeaves, 1.0);

    // Leaves take their angles in pre-order (the depth-first order), folders the mean of their
    // children's afterwards.
    std::vector<double> angles(entries.size(), 0);
    double counter = 0;
    for (std::size_t e = 0; e < entries.size(); ++e) {
        if (!entries[e].children.empty()) continue;
        // The quarter turn taken off puts the first leaf straight up. Four leaves get −π/2, 0, π/2
        // and π: up, right, down, left. A folder over the first two then stands at −π/4.
        angles[e] = counter * 2 * std::numbers::pi / total - std::numbers::pi / 2;
        counter += 1;
    }
    // Backward again, so that a folder's subfolders have their mean before it takes its own.
    for (std::size_t e = entries.size(); e-- > 0;) {
        if (!entries[e].children.empty()) angles[e] = radialMean(entries[e].children, angles);
    }
    const double rootAngle = radialMean(collector.rootChildren, angles);

    // For 400 by 300 this is 150 − 46 = 104, with rings about 34.7 apart. The size check above
    // keeps it over 14, so the radii stay positive.
    const double outer = std::min(w, h) * 0.5 - kOuterInset;
    const double ringStep = outer / 3;
    layout.m_centre = QPointF(w / 2, h / 2);
    layout.m_size = size;
    layout.m_outerRadius = outer;
    for (std::size_t e = 0; e < entries.size(); ++e) {
        const RadialEntry& entry = entries[e];
        TreeNode tree;
        tree.node = entry.node;
        tree.depth = entry.depth;
        tree.angle = angles[e];
        // Leaves go to the outer circle whatever their depth. A folder at depth 3 has no collected
        // children, so only the rings of depth 1 and 2 carry folders.
        tree.radius = entry.children.empty() ? outer : ringStep * entry.depth;
        tree.parentAngle = entry.parent ? angles[*entry.parent] : rootAngle;
        // A parent has children by definition and so stands on its ring, never on the outer
        // circle: this matches the radius it was given itself.
        tree.parentRadius = entry.depth == 1 ? 0 : ringStep * (entry.depth - 1);
        if (!entry.children.empty()) {
            // The span also marks a node as having children: label() tests it to leave folders
            // without a label.
            double low = angles[entry.children.front()];
            double high = low;
            for (const std::size_t child : entry.children) {
                low = std::min(low, angles[child]);
                high = std::max(high, angles[child]);
            }
            tree.childAngleSpan = std::pair{low, high};
        }
        layout.m_tree.push_back(tree);
    }
    return layout;
}

QPointF RadialTreeLayout::position(const TreeNode& node, QPointF centre) noexcept {
    // The y axis points down on screen, so a growing angle turns clockwise.
    return centre + QPointF(std::cos(node.angle), std::sin(node.angle)) * node.radius;
}

std::optional<std::size_t> RadialTreeLayout::hitTest(QPointF point, QPointF centre,
                                                     const std::vector<TreeNode>& nodes) {
    std::optional<std::size_t> best;
    double bestDistance = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const QPointF d = point - position(nodes[i], centre);
        const double distance = std::hypot(d.x(), d.y());
        if (distance >= kHitReach) continue;
        // bestDistance starts at 0, so the first node in reach has to be taken without comparing.
        if (!best || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

QPainterPath RadialTreeLayout::linkPath(const TreeNode& node, QPointF centre) {
    QPainterPath path;
    // Tells the centre from a ring: build() gives either 0 or a ring radius above 4.
    if (node.parentRadius > 0.5) {
        const double r = node.parentRadius;
        path.moveTo(centre + QPointF(std::cos(node.parentAngle), std::sin(node.parentAngle)) * r);
        // Qt's angles run counter-clockwise on screen, ours clockwise.
        const double toDegrees = 180 / std::numbers::pi;
        // From a parent at 0 to a node at π/2 the sweep is −90 degrees, which Qt draws clockwise
        // from the right to the bottom. The path already stands at the arc's start, so arcTo adds
        // no joining line.
        path.arcTo(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), -node.parentAngle * toDegrees,
                   -(node.angle - node.parentAngle) * toDegrees);
    } else {
        path.moveTo(centre);
    }
    path.lineTo(position(node, centre));
    return path;
}

std::optional<RadialTreeLayout::Label> RadialTreeLayout::label(const TreeNode& node, QPointF centre) noexcept {
    // Leaves from build() share the outer radius, so small canvases lose all labels at once: at a
    // shorter side of 212 it is 106 − 46 = 60, which is not enough.
    if (node.childAngleSpan || node.radius <= kLabelMinRadius) return std::nullopt;
    Label label;
    const double c = std::cos(node.angle);
    const double s = std::sin(node.angle);
    label.origin = centre + QPointF(c, s) * (node.radius + kRadialLabelGap);
    label.leftHalf = c < 0;
    // A leaf pointing left (π) turns by 360 degrees and its text reads upright. The frame's x axis
    // then points back to the centre, which is why the box lies on its negative side.
    label.rotationDegrees = (label.leftHalf ? node.angle + std::numbers::pi : node.angle) * 180 / std::numbers::pi;
    label.box = label.leftHalf ? QRectF(-100, -5, 100, 10) : QRectF(0, -5, 100, 10);
    return label;
}

std::vector<PlacedLabel> RadialTreeLayout::placeLabels(const QFont& font) const {
    const QRectF room = QRectF(QPointF(0, 0), m_size)
                            .adjusted(kLabelCanvasMargin, kLabelCanvasMargin, -kLabelCanvasMargin, -kLabelCanvasMargin);
    LabelArrangement arrangement(room);
    for (std::size_t i = 0; i < m_tree.size(); ++i) {
        const auto frame = label(m_tree[i], m_centre);
        if (!frame) continue;
        // How far along the ray both long edges of the box stay on the canvas.
        const QPointF along(std::cos(m_tree[i].angle), std::sin(m_tree[i].angle));
        const QPointF across(-along.y(), along.x());
        const double half = frame->box.height() / 2;
        double reach = frame->box.width();
        for (const double side : {-half, half}) {
            const QPointF start = frame->origin + across * side;
            // With a corner at the node's end already off the canvas, no length along the ray
            // would fit.
            if (!room.contains(start)) {
                reach = 0;
                break;
            }
            // Each test gives the distance along the ray to the edge it heads for, and the
            // shortest wins. With a direction of (0.6, 0.8), 30 from the right edge and 20 from
            // the bottom, that is min(50, 25) = 25. A zero component meets no edge and would
            // divide by zero, hence the strict signs.
            if (along.x() > 0) reach = std::min(reach, (room.right() - start.x()) / along.x());
            if (along.x() < 0) reach = std::min(reach, (room.left() - start.x()) / along.x());
            if (along.y() > 0) reach = std::min(reach, (room.bottom() - start.y()) / along.y());
            if (along.y() < 0) reach = std::min(reach, (room.top() - start.y()) / along.y());
        }
        const auto lines = LabelFit::fitLines({shownNameText(node(m_tree[i]).name)}, font, reach, frame->box.height());
        if (!lines) continue;
        PlacedLabel placed;
        placed.text = lines->front();
        placed.font = font;
        placed.origin = frame->origin;
        placed.rotationDegrees = frame->rotationDegrees;
        // The half point of slack never takes the box past the room found above.
        const double width = std::min(reach, LabelFit::textWidth(placed.text, font) + 0.5);
        // Left-half labels end at the node, right-half ones start there.
        placed.box = frame->leftHalf ? QRectF(-width, frame->box.top(), width, frame->box.height())
                                     : QRectF(0, frame->box.top(), width, frame->box.height());
        placed.alignment = (frame->leftHalf ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        // An index into nodes(), not into the scan list; renderers use it to find the label's node
        // again.
        placed.owner = i;
        arrangement.place(std::move(placed));
    }
    return arrangement.take();
}

std::optional<std::string> RadialTreeLayout::hitID(QPointF point) const {
    const auto hit = hitTest(point, m_centre, m_tree);
    if (!hit) return std::nullopt;
    return node(m_tree[*hit]).id;
}

} // namespace quorvane::app
