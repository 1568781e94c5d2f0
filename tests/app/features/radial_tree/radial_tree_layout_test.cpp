/*
 * Checks the geometry of a radial tree: which scan nodes get a place, at what angle and radius,
 * and how hits, labels and links derive from that. The build tests pass a flat list of nodes, tied
 * together by parent IDs, through radialBuilt and read the result back with radialIDs or
 * radialFind. A placed node is matched to its ID by asking the layout for the scan node behind it.
 * The hit, label and link tests skip the build, fill in placed nodes by hand and call the static
 * functions directly.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "app/features/radial_tree/radial_tree_layout.h"
#include "ends_within.h"

namespace quorvane::app {
namespace {

using RadialTreeNode = RadialTreeLayout::TreeNode;
constexpr double kRadialPi = std::numbers::pi;

// Both sizes get the same value, so a test's result does not hang on the size mode. The ID doubles
// as the name.
ScanNode radialNode(std::string id, std::string parent, NodeKind kind, std::int64_t bytes) {
    ScanNode n;
    n.id = id;
    n.name = id;
    n.parentID = std::move(parent);
    n.kind = kind;
    n.sizes.logicalBytes = bytes;
    n.sizes.allocatedBytes = bytes;
    return n;
}

// The default size gives an outer circle of 400 / 2 − 46 = 154. The nodes are taken by value, so a
// caller can build several layouts from one list. Without a zoom root the tests hang their top
// level on the parent "root".
RadialTreeLayout radialBuilt(std::vector<ScanNode> nodes, QSizeF size = {600, 400},
                             const std::optional<std::string>& zoomRoot = std::nullopt) {
    return RadialTreeLayout::build(std::make_shared<const std::vector<ScanNode>>(std::move(nodes)), zoomRoot,
                                   TreemapSizeMode::logical, size);
}

// Keeps the layout's own order, which the tests compare as pre-order.
std::vector<std::string> radialIDs(const RadialTreeLayout& layout) {
    std::vector<std::string> ids;
    for (const RadialTreeNode& node : layout.nodes()) ids.push_back(layout.node(node).id);
    return ids;
}

// The reference points into the layout, which must outlive it. An unknown ID marks the test as
// failed but lets it run on with the first node, so the layout must not be empty.
const RadialTreeNode& radialFind(const RadialTreeLayout& layout, const std::string& id) {
    for (const RadialTreeNode& node : layout.nodes()) {
        if (layout.node(node).id == id) return node;
    }
    ADD_FAILURE() << "no node " << id;
    return layout.nodes().front();
}

TEST(RadialTreeLayout, BothSideLimitsAreStrict) {
    const std::vector<ScanNode> nodes{radialNode("a", "root", NodeKind::file, 1)};
    // Exactly 120 on either side is still too small, however long the other side is; 121 by 121 is
    // enough.
    EXPECT_TRUE(radialBuilt(nodes, {120, 400}).nodes().empty());
    EXPECT_TRUE(radialBuilt(nodes, {400, 120}).nodes().empty());
    const RadialTreeLayout one = radialBuilt(nodes, {121, 121});
    ASSERT_EQ(one.nodes().size(), 1u);
    // A single leaf points straight up, on the outer circle min / 2 − 46.
    EXPECT_DOUBLE_EQ(one.nodes()[0].angle, -kRadialPi / 2);
    // 60.5 − 46 leaves a radius of 14.5.
    EXPECT_DOUBLE_EQ(one.nodes()[0].radius, 121 * 0.5 - 46);
    // Free capacity gets no place even at the ample default size.
    EXPECT_TRUE(radialBuilt({radialNode("free", "root", NodeKind::capacityFree, 9)}).nodes().empty());
}

TEST(RadialTreeLayout, CapsLevelsAndChildrenInPreOrder) {
    std::vector<ScanNode> nodes;
    // Sizes fall from 100 to 71, so c0 is the largest file and size order equals index order.
    for (int i = 0; i < 30; ++i) nodes.push_back(radialNode("c" + std::to_string(i), "root", NodeKind::file, 100 - i));
    // With the 30 files this makes 31 candidates at the top, of which 24 stay: dir and c0 to c22.
    nodes.push_back(radialNode("dir", "root", NodeKind::directory, 1000));
    for (int i = 0; i < 8; ++i) nodes.push_back(radialNode("k" + std::to_string(i), "dir", NodeKind::file, 10 - i));
    // Listed last but the largest child of dir, so it must come out ahead of k0.
    nodes.push_back(radialNode("sub", "dir", NodeKind::directory, 50));
    nodes.push_back(radialNode("deep", "sub", NodeKind::directory, 5));
    nodes.push_back(radialNode("deeper", "deep", NodeKind::file, 5)); // depth 4: never collected
    const RadialTreeLayout layout = radialBuilt(nodes);
    const std::vector<std::string> ids = radialIDs(layout);
    // dir first with its 6 largest (sub and k0 … k4) each followed by its subtree, then 23 files.
    ASSERT_EQ(ids.size(), 1u + 7 + 23);
    EXPECT_EQ(std::vector<std::string>(ids.begin(), ids.begin() + 5),
              (std::vector<std::string>{"dir", "sub", "deep", "k0", "k1"}));
    // Pre-order puts deep between sub and k0, which moves k4 to index 7: dir, sub, deep, k0, k1,
    // k2, k3, k4.
    EXPECT_EQ(ids[7], "k4");
    EXPECT_EQ(ids.back(), "c22");
    const double outer = 400 * 0.5 - 46;
    // Three levels share the outer radius of 154, so depth 1 lies at about 51.3 and depth 2 at
    // about 102.7.
    EXPECT_DOUBLE_EQ(radialFind(layout, "dir").radius, outer / 3);
    EXPECT_DOUBLE_EQ(radialFind(layout, "sub").radius, 2 * outer / 3);
    // A folder at depth 3 is a leaf on the outer circle.
    const RadialTreeNode& deep = radialFind(layout, "deep");
    EXPECT_EQ(deep.depth, 3);
    EXPECT_DOUBLE_EQ(deep.radius, outer);
    // Its only child was cut off by the depth limit, so there are no child angles to span.
    EXPECT_FALSE(deep.childAngleSpan);
    EXPECT_DOUBLE_EQ(deep.parentRadius, 2 * outer / 3);
    // A leaf goes to the outer circle whatever its depth; c0 is only at depth 1. Its parent is the
    // centre, hence the parent radius of 0.
    EXPECT_DOUBLE_EQ(radialFind(layout, "c0").radius, outer);
    EXPECT_DOUBLE_EQ(radialFind(layout, "c0").parentRadius, 0);
}

TEST(RadialTreeLayout, TheLeafBudgetStopsEverythingAfterIt) {
    // 24 folders at the top with 6 files each: 18 folders spend 108, f18 the last 2 of the 110.
    std::vector<ScanNode> many;
    for (int f = 0; f < 24; ++f) {
        const std::string folder = "f" + std::to_string(f);
        // Falling sizes make the folders come out as f0, f1, f2 and so on, so the budget runs out
        // at a known one.
        many.push_back(radialNode(folder, "root", NodeKind::directory, 1000 - f));
        for (int i = 0; i < 6; ++i)
            many.push_back(radialNode(folder + "-" + std::to_string(i), folder, NodeKind::file, 9));
    }
    const RadialTreeLayout spent = radialBuilt(many);
    const std::vector<std::string> ids = radialIDs(spent);
    // 18 full folders of 7 nodes, then f18 itself and its two files: 129.
    EXPECT_EQ(ids.size(), 18u * 7 + 1 + 2);
    EXPECT_EQ(ids.back(), "f18-1");
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "f19"), 0); // a later folder is missing too
}

TEST(RadialTreeLayout, LeavesGoClockwiseFromTheTopFoldersAtTheMeanOfTheirChildren) {
    // two (2 leaves), three (3 leaves), a loose file: 6 leaves, steps of 60°.
    const std::vector<ScanNode> nodes{
        radialNode("two", "root", NodeKind::directory, 300),  radialNode("two-a", "two", NodeKind::file, 2),
        radialNode("two-b", "two", NodeKind::file, 1),        radialNode("three", "root", NodeKind::directory, 200),
        radialNode("three-a", "three", NodeKind::file, 3),    radialNode("three-b", "three", NodeKind::file, 2),
        radialNode("three-c", "three", NodeKind::package, 1), radialNode("loose", "root", NodeKind::file, 100)};
    const RadialTreeLayout layout = radialBuilt(nodes);
    const double step = 2 * kRadialPi / 6;
    const double top = -kRadialPi / 2;
    // In degrees the six leaves stand at −90, −30, 30, 90, 150 and 210. Angles grow clockwise
    // because y points down on the screen, and the last one is not wrapped to −150.
    EXPECT_DOUBLE_EQ(radialFind(layout, "two-a").angle, top);
    EXPECT_DOUBLE_EQ(radialFind(layout, "two-b").angle, step + top);
    EXPECT_DOUBLE_EQ(radialFind(layout, "three-c").angle, 4 * step + top);
    EXPECT_DOUBLE_EQ(radialFind(layout, "loose").angle, 5 * step + top);
    EXPECT_DOUBLE_EQ(radialFind(layout, "two").angle, (top + (step + top)) / 2);
    // The mean of 30°, 90° and 150° puts the folder at 90°.
    EXPECT_DOUBLE_EQ(radialFind(layout, "three").angle, ((2 * step + top) + (3 * step + top) + (4 * step + top)) / 3);
    const RadialTreeNode& three = radialFind(layout, "three");
    ASSERT_TRUE(three.childAngleSpan);
    // The span runs from the first child's angle to the last one's, here 30° to 150°.
    EXPECT_DOUBLE_EQ(three.childAngleSpan->first, 2 * step + top);
    EXPECT_DOUBLE_EQ(three.childAngleSpan->second, 4 * step + top);
    EXPECT_DOUBLE_EQ(radialFind(layout, "three-b").parentAngle, three.angle);
    // An empty package child is a leaf on the outer circle.
    EXPECT_DOUBLE_EQ(radialFind(layout, "three-c").radius, 400 * 0.5 - 46);
}

TEST(RadialTreeLayout, HitsNearestStrictlyWithin14) {
    std::vector<RadialTreeNode> nodes(3);
    nodes[0].angle = 0;
    nodes[0].radius = 100;
    nodes[1].angle = 0;
    nodes[1].radius = 120;
    // A twin of node 1 at the same spot, to show which of two equals is reported.
    nodes[2] = nodes[1];
    const QPointF c(0, 0);
    EXPECT_EQ(RadialTreeLayout::hitTest({100 - 13.9, 0}, c, nodes), 0u);
    EXPECT_EQ(RadialTreeLayout::hitTest({100 - 14, 0}, c, nodes), std::nullopt);
    EXPECT_EQ(RadialTreeLayout::hitTest({111, 0}, c, nodes), 1u); // nearer to 120; of two equal the first
    EXPECT_EQ(RadialTreeLayout::hitTest({109, 0}, c, nodes), 0u);
    // Both radii are 10 away. A later node has to be strictly nearer to replace an earlier one, so
    // index 0 stays.
    EXPECT_EQ(RadialTreeLayout::hitTest({110, 0}, c, nodes), 0u);
}

TEST(RadialTreeLayout, LabelsOnLeavesBeyond60FlippedOnTheLeft) {
    RadialTreeNode right;
    right.angle = 0.3;
    right.radius = 61;
    const auto r = RadialTreeLayout::label(right, {200, 200});
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->leftHalf);
    EXPECT_DOUBLE_EQ(r->rotationDegrees, 0.3 * 180 / kRadialPi);
    EXPECT_EQ(r->box, QRectF(0, -5, 100, 10));
    // The text starts 8 points beyond the node: 61 + 8 = 69 from the centre.
    EXPECT_NEAR(r->origin.x(), 200 + std::cos(0.3) * 69, 1e-9);
    RadialTreeNode left = right;
    left.angle = 2.5;
    const auto l = RadialTreeLayout::label(left, {200, 200});
    ASSERT_TRUE(l);
    EXPECT_TRUE(l->leftHalf);
    // The extra half turn keeps text on the left upright. Outward is then the negative x
    // direction, so the box runs from −100 to 0 instead of 0 to 100.
    EXPECT_DOUBLE_EQ(l->rotationDegrees, (2.5 + kRadialPi) * 180 / kRadialPi);
    EXPECT_EQ(l->box, QRectF(-100, -5, 100, 10));
    RadialTreeNode small = right;
    small.radius = 60;
    EXPECT_FALSE(RadialTreeLayout::label(small, {200, 200}));
    RadialTreeNode folder = right;
    // A set span is what marks a node as having children; its values play no part here.
    folder.childAngleSpan = std::pair{0.0, 1.0};
    EXPECT_FALSE(RadialTreeLayout::label(folder, {200, 200}));
}

TEST(RadialTreeLayout, LinksFollowTheParentsRingThenRunOut) {
    RadialTreeNode first;
    first.angle = 1;
    first.radius = 90;
    const QPainterPath fromCentre = RadialTreeLayout::linkPath(first, {100, 100});
    EXPECT_EQ(fromCentre.elementAt(0).x, 100);
    EXPECT_EQ(fromCentre.elementAt(0).y, 100);
    RadialTreeNode deeper;
    deeper.angle = 0.5;
    deeper.radius = 90;
    deeper.parentAngle = 1.0;
    deeper.parentRadius = 30;
    const QPainterPath arc = RadialTreeLayout::linkPath(deeper, {100, 100});
    EXPECT_NEAR(arc.elementAt(0).x, 100 + 30 * std::cos(1.0), 1e-9);
    EXPECT_NEAR(arc.elementAt(0).y, 100 + 30 * std::sin(1.0), 1e-9);
    // The short way: every point of the arc lies between the two angles.
    for (double t = 0; t <= 1; t += 0.1) {
        // The arc is 30 × 0.5 = 15 long and the run outwards 90 − 30 = 60, so the first fifth of
        // the path is just the arc. The long way round would leave the range between the angles.
        const QPointF p = arc.pointAtPercent(t * 0.2);
        const double a = std::atan2(p.y() - 100, p.x() - 100);
        EXPECT_GE(a, 0.5 - 1e-3);
        EXPECT_LE(a, 1.0 + 1e-3);
    }
    EXPECT_NEAR(arc.currentPosition().x(), 100 + 90 * std::cos(0.5), 1e-9);
}

TEST(RadialTreeLayout, ACycleThroughTheZoomRootAndARepeatedFolderEnd) {
    // z → a → z (a cycle through the zoom root), and "a" listed twice under z.
    const std::vector<ScanNode> nodes{
        radialNode("z", "a", NodeKind::directory, 10), radialNode("a", "z", NodeKind::directory, 10),
        radialNode("a", "z", NodeKind::directory, 9), radialNode("f", "a", NodeKind::file, 1)};
    // A walk that went round the cycle would not end, so the build runs under a deadline. Its
    // findings come back as exit codes: 2 for an empty layout, 3 for a number that is not finite,
    // such as a mean over no children.
    ASSERT_TRUE(test::endsWithin(
        [&nodes] {
            const RadialTreeLayout layout = radialBuilt(nodes, {600, 400}, std::string("z"));
            if (layout.nodes().empty()) ::_exit(2);
            for (const RadialTreeNode& node : layout.nodes()) {
                if (!std::isfinite(node.angle) || !std::isfinite(node.radius)) ::_exit(3);
            }
        },
        std::chrono::seconds(20)));
}

} // namespace
} // namespace quorvane::app
