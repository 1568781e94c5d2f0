/*
 * Checks the stages that turn a node list into circles around a central hub. seeded picks the
 * nodes and gives each a starting place and radius, simulate moves the bodies within the view,
 * fitted enlarges a small result, and build goes from the list to a finished layout in one call.
 * Bodies form a flat list: the hub comes first, has no node and is pinned, and the others name
 * their parent by its index in that list. Tests of simulate, fitted and hitTest can therefore use
 * bodies written by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/features/force_graph/force_graph_layout.h"

namespace quorvane::app {
namespace {

using ForceBody = ForceGraphLayout::Body;

ScanNode forceNode(std::string id, std::string parent, NodeKind kind, std::int64_t logical,
                   std::int64_t allocated = -1) {
    ScanNode n;
    n.id = id;
    n.name = id;
    n.parentID = std::move(parent);
    n.kind = kind;
    n.sizes.logicalBytes = logical;
    n.sizes.allocatedBytes = allocated < 0 ? logical : allocated;
    return n;
}

std::shared_ptr<const std::vector<ScanNode>> forceShared(std::vector<ScanNode> nodes) {
    return std::make_shared<const std::vector<ScanNode>>(std::move(nodes));
}

// 30 folders under the top level, each with five files: 1 + 30 + 120 = 151 bodies.
std::vector<ScanNode> forceFullFixture() {
    std::vector<ScanNode> nodes;
    for (int i = 0; i < 30; ++i) {
        const std::string id = "d" + std::to_string(i);
        // 7 and 30 have no common factor, so (i * 7) % 30 meets each of 0 to 29 once: thirty
        // different sizes from 1000 to 2073, in an order unlike the list's.
        nodes.push_back(forceNode(id, "root", NodeKind::directory, 1000 + 37 * ((i * 7) % 30)));
        for (int j = 0; j < 5; ++j) {
            // Five consecutive values modulo 9 differ, so no two files in a folder tie, and it is
            // clear which of the five gets no body.
            nodes.push_back(forceNode(id + "-" + std::to_string(j), id, NodeKind::file, 50 + 13 * ((i + j) % 9)));
        }
    }
    return nodes;
}

// Compares bytes, not values: == would accept 0.0 against −0.0, and a tolerance would hide drift
// in the last digits. node and parent must match as well; pinned is not compared.
bool forceBitIdentical(const std::vector<ForceBody>& a, const std::vector<ForceBody>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double av[3] = {a[i].position.x(), a[i].position.y(), a[i].radius};
        const double bv[3] = {b[i].position.x(), b[i].position.y(), b[i].radius};
        if (std::memcmp(av, bv, sizeof av) != 0 || a[i].node != b[i].node || a[i].parent != b[i].parent) return false;
    }
    return true;
}

std::vector<std::string> forceIDs(const std::vector<ScanNode>& nodes, const std::vector<ForceBody>& bodies) {
    std::vector<std::string> ids;
    for (const ForceBody& body : bodies) ids.push_back(body.node ? nodes[*body.node].id : "hub");
    return ids;
}

// Both sides must exceed 80. At 81 × 81 the two bodies are the hub and a; an empty list gives no
// bodies, not even a hub.
TEST(ForceGraphLayout, BothSideLimitsAreStrict) {
    const auto nodes = forceShared({forceNode("a", "root", NodeKind::file, 10)});
    EXPECT_TRUE(ForceGraphLayout::build(nodes, std::nullopt, TreemapSizeMode::logical, {80, 400}).bodies().empty());
    EXPECT_TRUE(ForceGraphLayout::build(nodes, std::nullopt, TreemapSizeMode::logical, {400, 80}).bodies().empty());
    EXPECT_EQ(ForceGraphLayout::build(nodes, std::nullopt, TreemapSizeMode::logical, {81, 81}).bodies().size(), 2u);
    EXPECT_TRUE(
        ForceGraphLayout::build(forceShared({}), std::nullopt, TreemapSizeMode::logical, {400, 400}).bodies().empty());
}

TEST(ForceGraphLayout, ThirtyLargestChildrenFoldersWithTheirFourLargestSatellites) {
    // 33 candidates compete for 30 places: c0 to c30, purgeable and folder. c1, c2 and c3 (101 to
    // 103) drop out, and free is passed over although it is by far the largest.
    std::vector<ScanNode> nodes;
    for (int i = 0; i < 31; ++i) nodes.push_back(forceNode("c" + std::to_string(i), "top", NodeKind::file, 100 + i));
    nodes[0].sizes.logicalBytes = 200; // c0 first; c1 (101) the smallest, left out
    nodes.push_back(forceNode("free", "top", NodeKind::capacityFree, 1'000'000));
    nodes.push_back(forceNode("purgeable", "top", NodeKind::capacityPurgeable, 150));
    nodes.push_back(forceNode("folder", "top", NodeKind::package, 140));
    // These six measure 0 to 50, so s5 to s2 get the four places. sfree is skipped as free space
    // here too, and grandchild lies a level too deep.
    for (int j = 0; j < 6; ++j) nodes.push_back(forceNode("s" + std::to_string(j), "folder", NodeKind::file, 10 * j));
    nodes.push_back(forceNode("sfree", "folder", NodeKind::capacityFree, 1000));
    nodes.push_back(forceNode("grandchild", "s5", NodeKind::file, 1000));
    const std::vector<ForceBody> bodies =
        ForceGraphLayout::seeded(nodes, std::string("top"), TreemapSizeMode::logical, {600, 400});
    const std::vector<std::string> ids = forceIDs(nodes, bodies);
    ASSERT_EQ(ids.size(), 1u + 30 + 4);
    EXPECT_EQ(std::vector<std::string>(ids.begin(), ids.begin() + 8),
              (std::vector<std::string>{"hub", "c0", "purgeable", "folder", "s5", "s4", "s3", "s2"}));
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "c1"), 0);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "free"), 0);
    EXPECT_EQ(bodies[0].radius, 7);
    EXPECT_TRUE(bodies[0].pinned);
    EXPECT_EQ(bodies[0].position, QPointF(300, 200));
    // parent counts in the body list, not in the node list: 0 is the hub and 3 is folder, whose
    // satellites follow it directly.
    EXPECT_EQ(bodies[3].parent, 0u);
    EXPECT_EQ(bodies[4].parent, 3u);
    // Child 2 on the first ring at 2 golden angles; its satellite j = 0 at 1.5 times that ring.
    const double ring = 400 * 0.13;
    // The ring has radius 52, taken from the shorter side. folder is child 2 because children are
    // counted from 0, without the hub.
    const double a = 2 * 2.399963229728653;
    EXPECT_NEAR(bodies[3].position.x(), 300 + std::cos(a) * ring, 1e-9);
    EXPECT_NEAR(bodies[3].position.y(), 200 + std::sin(a) * ring, 1e-9);
    EXPECT_NEAR(bodies[4].position.x(), 300 + std::cos(a + 0.4) * 1.5 * ring, 1e-9);
    // Children 0 to 7 on the first ring, 8 onwards on the second (body 13: child 8 after 4 satellites).
    EXPECT_NEAR(std::hypot(bodies[12].position.x() - 300, bodies[12].position.y() - 200), ring, 1e-9);
    EXPECT_NEAR(std::hypot(bodies[13].position.x() - 300, bodies[13].position.y() - 200), 2 * ring, 1e-9);
    // Radii against the largest child (200): satellites 14 ×, children 26 ×.
    EXPECT_DOUBLE_EQ(bodies[1].radius, 34);
    // 50 is set against 200, the largest child, not against the largest satellite: 0.5 × 14 + 4 =
    // 11.
    EXPECT_DOUBLE_EQ(bodies[4].radius, std::sqrt(50.0 / 200) * 14 + 4);
}

// For the radius a size below 1 counts as 1, so 0, 1 and −5 all give sqrt(1) × 26 + 8 = 34, with
// no division by 0 and no root of a negative number. The order still puts 1 first.
TEST(ForceGraphLayout, ChildrenOfSizeOneOrLessStartAtRadius34AndTheSizeModeChooses) {
    const std::vector<ScanNode> nodes{forceNode("a", "root", NodeKind::file, 0, 10),
                                      forceNode("b", "root", NodeKind::file, 1, 40),
                                      forceNode("c", "root", NodeKind::file, -5, 20)};
    const auto logical = ForceGraphLayout::seeded(nodes, std::nullopt, TreemapSizeMode::logical, {500, 500});
    EXPECT_EQ(forceIDs(nodes, logical), (std::vector<std::string>{"hub", "b", "a", "c"}));
    for (std::size_t i = 1; i < logical.size(); ++i) EXPECT_EQ(logical[i].radius, 34);
    const auto physical = ForceGraphLayout::seeded(nodes, std::nullopt, TreemapSizeMode::physical, {500, 500});
    EXPECT_EQ(forceIDs(nodes, physical), (std::vector<std::string>{"hub", "b", "c", "a"}));
    EXPECT_DOUBLE_EQ(physical[3].radius, std::sqrt(0.25) * 26 + 8);
}

TEST(ForceGraphLayout, TheSimulationKeepsBodiesFourPointsInside) {
    const std::vector<ScanNode> nodes = forceFullFixture();
    std::vector<ForceBody> bodies = ForceGraphLayout::seeded(nodes, std::nullopt, TreemapSizeMode::logical, {300, 220});
    ASSERT_EQ(bodies.size(), 151u);
    ForceGraphLayout::simulate(bodies, {300, 220});
    EXPECT_EQ(bodies[0].position, QPointF(150, 110)); // pinned
    for (const ForceBody& body : bodies) {
        if (body.pinned) continue;
        // The circle's edge, not its centre, keeps the distance of 4; 1e-9 allows for rounding.
        EXPECT_GE(body.position.x() - body.radius, 4 - 1e-9);
        EXPECT_LE(body.position.x() + body.radius, 300 - 4 + 1e-9);
        EXPECT_GE(body.position.y() - body.radius, 4 - 1e-9);
        EXPECT_LE(body.position.y() + body.radius, 220 - 4 + 1e-9);
    }
    // A body too big for the view: the upper bound wins.
    std::vector<ForceBody> big{{std::nullopt, 7, {50, 50}, std::nullopt, true}, {0, 60, {50, 50}, 0, false}};
    // With radius 60 the centre would have to be at least 4 + 60 = 64 and at most 100 − 64 = 36.
    // Both cannot hold, and the result is 36 on each axis.
    ForceGraphLayout::simulate(big, {100, 100});
    EXPECT_EQ(big[1].position, QPointF(100 - 64, 100 - 64));
}

TEST(ForceGraphLayout, EqualInputsGiveBitIdenticalPositionsAndTheSkippingPassEqualsThePlainOne) {
    const auto nodes = forceShared(forceFullFixture());
    // Equal contents at another address, so a result that depended on where the nodes lie in
    // memory would show.
    const auto copy = forceShared(*nodes);
    const auto first = ForceGraphLayout::build(nodes, std::nullopt, TreemapSizeMode::logical, {1260, 790});
    const auto second = ForceGraphLayout::build(nodes, std::nullopt, TreemapSizeMode::logical, {1260, 790});
    const auto copied = ForceGraphLayout::build(copy, std::nullopt, TreemapSizeMode::logical, {1260, 790});
    ASSERT_EQ(first.bodies().size(), 151u);
    EXPECT_TRUE(forceBitIdentical(first.bodies(), second.bodies()));
    EXPECT_TRUE(forceBitIdentical(first.bodies(), copied.bodies()));

    // A roomy, a tight and a flat view crowd the bodies differently. Equality to the bit means
    // that leaving out a pair may not change even the last digit of a position.
    for (const QSizeF size : {QSizeF(1260, 790), QSizeF(300, 220), QSizeF(700, 120)}) {
        std::vector<ForceBody> skipping =
            ForceGraphLayout::seeded(*nodes, std::nullopt, TreemapSizeMode::logical, size);
        std::vector<ForceBody> plain = skipping;
        ForceGraphLayout::simulate(skipping, size);
        ForceGraphLayout::simulateEveryPair(plain, size);
        EXPECT_TRUE(forceBitIdentical(skipping, plain)) << size.width() << "x" << size.height();
        // The pass must have moved something for the comparison to mean anything.
        EXPECT_FALSE(forceBitIdentical(skipping,
                                       ForceGraphLayout::seeded(*nodes, std::nullopt, TreemapSizeMode::logical, size)));
    }
}

TEST(ForceGraphLayout, FittingEnlargesAtMostThreeTimesAndLeavesAFullGraph) {
    // A compact pair: box 20 × 20 around (105, 100) in 400 × 300: s = 248 / 20 → 3.
    const std::vector<ForceBody> compact{{std::nullopt, 7, {100, 100}, std::nullopt, true},
                                         {0, 5, {110, 100}, 0, false}};
    // The circles span x = 93 to 115, with centre 104, and are 14 high. Less a margin of 52, the
    // view would allow 348 / 22 ≈ 15.8 and 248 / 14 ≈ 17.7, so the cap of 3 applies, to radii and
    // distances alike.
    const std::vector<ForceBody> fit = ForceGraphLayout::fitted(compact, {400, 300});
    EXPECT_EQ(fit[0].radius, 21);
    EXPECT_EQ(fit[1].radius, 15);
    // The hub follows the box centre, not the view centre.
    EXPECT_EQ(fit[0].position, QPointF(200 + 3 * (100 - 104), 150));
    EXPECT_EQ(fit[1].position, QPointF(200 + 3 * (110 - 104), 150));
    // s = (400 − 52) / 200 = 1.74.
    const std::vector<ForceBody> middling{{std::nullopt, 7, {100, 100}, std::nullopt, true},
                                          {0, 5, {100 + 200 - 12, 100}, 0, false}};
    // The box runs from 93 to 293. The width decides, since 248 / 14 from the height is far
    // larger.
    const double s = 348.0 / 200;
    EXPECT_DOUBLE_EQ(ForceGraphLayout::fitted(middling, {400, 300})[1].radius, 5 * s);
    // s ≤ 1.01: unchanged; so is a single body.
    const std::vector<ForceBody> full{{std::nullopt, 7, {100, 100}, std::nullopt, true},
                                      {0, 5, {100 + 345 - 12, 100}, 0, false}};
    // The box is 345 wide, and 348 / 345 ≈ 1.009 stays under the threshold, so not a bit changes.
    EXPECT_TRUE(forceBitIdentical(ForceGraphLayout::fitted(full, {400, 300}), full));
    EXPECT_TRUE(forceBitIdentical(ForceGraphLayout::fitted({compact[0]}, {400, 300}), {compact[0]}));
}

TEST(ForceGraphLayout, TheSmallestBodyWinsTheHubIsNeverHit) {
    const std::vector<ForceBody> bodies{{std::nullopt, 7, {100, 100}, std::nullopt, true},
                                        {0, 30, {140, 100}, 0, false},
                                        {1, 10, {160, 100}, 1, false},
                                        {2, 10, {160, 100}, 1, false}};
    // The point is the hub's own centre; body 1 is 40 away and reaches only 33.
    EXPECT_EQ(ForceGraphLayout::hitTest({100, 100}, bodies), std::nullopt);
    EXPECT_EQ(ForceGraphLayout::hitTest({165, 100}, bodies), 2u); // the satellite, earliest of equal radii
    EXPECT_EQ(ForceGraphLayout::hitTest({120, 100}, bodies), 1u);
    // The point is 13 from the satellites, exactly 10 + 3, and 33 from body 1, exactly 30 + 3. The
    // limit is inclusive, so all three are reached and the smaller radius decides.
    EXPECT_EQ(ForceGraphLayout::hitTest({173, 100}, bodies), 2u); // radius + 3
    EXPECT_EQ(ForceGraphLayout::hitTest({140, 133.5}, bodies), std::nullopt);
}

} // namespace
} // namespace quorvane::app
