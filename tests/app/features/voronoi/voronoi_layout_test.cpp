/*
 * Checks polygon geometry and the weighted Voronoi layout of one folder level, from the single
 * formulas up to whole levels. Small helpers build nodes whose logical and allocated sizes agree,
 * and the tests pass them to the layout with a function that reads the logical size. The cells
 * that come back are checked for covering the canvas, convexity, repeatability and agreement with
 * hit testing, with cell areas measured by the same polygon functions that the first test pins to
 * hand-computed values. The last tests cover which children enter a level, and the cell areas at
 * which a label appears, gains a size line or grows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/features/voronoi/polygon_math.h"
#include "app/features/voronoi/voronoi_layout.h"
#include "engine/text/byte_format.h"

namespace quorvane::app {
namespace {

// Sets both sizes to the same number, so the size mode makes no difference unless a test changes
// one of them. The default parent "root" is only an identifier: the tests never add a node of that
// name.
ScanNode voronoiTestNode(std::string id, std::int64_t bytes, std::string parent = "root",
                         NodeKind kind = NodeKind::directory) {
    ScanNode n;
    n.id = id;
    n.name = id;
    n.parentID = std::move(parent);
    n.kind = kind;
    n.sizes.logicalBytes = bytes;
    n.sizes.allocatedBytes = bytes;
    return n;
}

// The value function given to the layout; it decides each child's share of the canvas.
std::int64_t voronoiTestValue(const ScanNode& node) { return node.sizes.logicalBytes; }

// Names nodes by position, so "n0" is the child of the first value and a cell can be traced back
// to its input.
std::vector<ScanNode> voronoiTestLevel(const std::vector<std::int64_t>& values) {
    std::vector<ScanNode> nodes;
    for (std::size_t i = 0; i < values.size(); ++i)
        nodes.push_back(voronoiTestNode("n" + std::to_string(i), values[i]));
    return nodes;
}

// Degenerate polygons must give a usable point instead of a division by a vanishing area: with no
// area the centroid is the first vertex, and with no vertex it is the origin.
TEST(PolygonMath, AreaAndCentroidTable) {
    struct Case {
        const char* name;
        Polygon polygon;
        double area;
        QPointF centroid;
    };
    // The triangle has 6 · 3 / 2 = 9 as area and the mean of its corners, (6 / 3, 3 / 3) = (2, 1),
    // as centroid. The square is listed in both directions because the area must come out positive
    // for either.
    const std::vector<Case> cases = {
        {"none", {}, 0, {0, 0}},
        {"one vertex", {{3, 4}}, 0, {3, 4}},
        {"two vertices", {{3, 4}, {7, 1}}, 0, {3, 4}},
        {"triangle", {{0, 0}, {6, 0}, {0, 3}}, 9, {2, 1}},
        {"square, either direction", {{1, 1}, {1, 3}, {3, 3}, {3, 1}}, 4, {2, 2}},
        {"square", {{1, 1}, {3, 1}, {3, 3}, {1, 3}}, 4, {2, 2}},
        // Twice the signed area 0.0001: degenerate, the first vertex.
        {"sliver", {{5, 5}, {6, 5}, {6, 5.0001}}, 0.00005, {5, 5}},
        {"collinear", {{2, 0}, {4, 0}, {8, 0}}, 0, {2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(PolygonMath::area(c.polygon), c.area, 1e-12);
        const QPointF centroid = PolygonMath::centroid(c.polygon);
        EXPECT_NEAR(centroid.x(), c.centroid.x(), 1e-12);
        EXPECT_NEAR(centroid.y(), c.centroid.y(), 1e-12);
    }
    EXPECT_TRUE(PolygonMath::path({}).isEmpty());
    const QPainterPath path = PolygonMath::path({{0, 0}, {4, 0}, {0, 4}});
    EXPECT_EQ(path.elementCount(), 4); // move, two lines, the closing line
    EXPECT_TRUE(path.contains(QPointF(1, 1)));
    // Beyond the slanted side x + y = 4: 3 + 3 = 6, while the point (1, 1) above gives 2.
    EXPECT_FALSE(path.contains(QPointF(3, 3)));
}

// Expected cells are compared as vertex lists, so the starting vertex and the direction count too,
// not just the shape.
TEST(VoronoiPowerCells, OneSiteTwoEqualWeightsAndAVertexOnTheLine) {
    const Polygon square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const std::vector<QPointF> one{{3, 3}};
    EXPECT_EQ(VoronoiLayout::powerCells(one, std::vector<double>{5}, square), std::vector<Polygon>{square});

    const std::vector<QPointF> two{{2, 5}, {8, 5}};
    // Equal weights cancel out, which leaves the plain perpendicular bisector: halfway between x =
    // 2 and x = 8, at x = 5.
    const auto split = VoronoiLayout::powerCells(two, std::vector<double>{7, 7}, square);
    EXPECT_EQ(split[0], (Polygon{{0, 0}, {5, 0}, {5, 10}, {0, 10}}));
    EXPECT_EQ(split[1], (Polygon{{5, 0}, {10, 0}, {10, 10}, {5, 10}}));
    // A heavier site pushes the line away: |q − p|² − w equal where x = 5 + (w0 − w1) / 12.
    const auto heavier = VoronoiLayout::powerCells(two, std::vector<double>{31, 7}, square);
    // (31 − 7) / 12 = 2, so the line moves from x = 5 to x = 7, away from the heavier site at x =
    // 2.
    EXPECT_EQ(heavier[0][1], QPointF(7, 0));

    // The bisector x + y = 10 runs through two corners: each is output once.
    const std::vector<QPointF> diagonal{{0, 0}, {10, 10}};
    const auto halves = VoronoiLayout::powerCells(diagonal, std::vector<double>{0, 0}, square);
    EXPECT_EQ(halves[0], (Polygon{{0, 0}, {10, 0}, {0, 10}}));
    EXPECT_EQ(halves[1], (Polygon{{10, 0}, {10, 10}, {0, 10}}));

    // A site dominated by a far heavier one gets nothing.
    const auto hidden = VoronoiLayout::powerCells(two, std::vector<double>{1000, 0}, square);
    // The line would lie at x = 5 + 1000 / 12 ≈ 88, far right of the square. The losing site keeps
    // its place in the result as an empty polygon, so cells still match sites by index.
    EXPECT_EQ(hidden[0], square);
    EXPECT_TRUE(hidden[1].empty());
}

// Fuzz helpers: whether q lies strictly inside a convex cell (farther than `margin` from every
// edge line), on an edge (within it), or outside.
enum class VoronoiSide { inside, edge, outside };

// Takes the signed distance of q from each edge line and returns outside at the first line that q
// lies beyond. Edge can therefore be decided only after the whole loop. For a square from (0, 0)
// to (10, 10) and q = (3, 4), the top edge gives (10 · 4 − 0 · 3) / 10 = 4, which is inside. The
// cell needs at least three vertices: an empty one would pass as inside.
VoronoiSide voronoiSideOf(const Polygon& cell, QPointF q, double margin) {
    // Bounds and every cell run clockwise on screen (y down): the inside is where the cross is ≥ 0.
    bool onEdge = false;
    for (std::size_t k = 0; k < cell.size(); ++k) {
        const QPointF a = cell[k];
        const QPointF b = cell[(k + 1) % cell.size()];
        const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
        // An edge between two equal points has no direction, and its length is the divisor below.
        if (length == 0) continue;
        const double d = ((b.x() - a.x()) * (q.y() - a.y()) - (b.y() - a.y()) * (q.x() - a.x())) / length;
        if (d < -margin) return VoronoiSide::outside;
        if (d <= margin) onEdge = true;
    }
    return onEdge ? VoronoiSide::edge : VoronoiSide::inside;
}

// Compares raw bytes because QPointF's own == allows a small tolerance, which would hide
// differences in the last bits. Counts are compared first, so the indexing below stays in range.
// The order of the cells matters as well.
bool voronoiBitIdentical(const std::vector<VoronoiLayout::Cell>& a, const std::vector<VoronoiLayout::Cell>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].node.id != b[i].node.id || a[i].polygon.size() != b[i].polygon.size()) return false;
        if (std::memcmp(&a[i].weight, &b[i].weight, sizeof(double)) != 0) return false;
        if (std::memcmp(&a[i].site, &b[i].site, sizeof(QPointF)) != 0) return false;
        for (std::size_t k = 0; k < a[i].polygon.size(); ++k) {
            if (std::memcmp(&a[i].polygon[k], &b[i].polygon[k], sizeof(QPointF)) != 0) return false;
        }
    }
    return true;
}

// No expected layout is stored; each random level is checked for properties that must hold for any
// input. Equal area sums alone would allow a gap balanced by an overlap, so sample points also
// check that exactly one cell holds them.
TEST(VoronoiLayout, FuzzedLevelsTileTheCanvasWithConvexCellsThatHitTestNames) {
    // A fixed seed, so a failing round can be run again.
    std::mt19937_64 random(52);
    std::uniform_int_distribution<int> count(1, 42);
    // Starts at 41 because a side of 40 yields no cells at all.
    std::uniform_int_distribution<int> side(41, 2000);
    std::uniform_int_distribution<int> thin(41, 60);
    std::uniform_int_distribution<int> exponent(0, 62);
    for (int round = 0; round < 120; ++round) {
        double w = side(random);
        double h = side(random);
        if (round % 6 == 4) h = thin(random); // thin strips, both ways
        if (round % 6 == 5) w = thin(random);
        std::vector<std::int64_t> values(static_cast<std::size_t>(count(random)));
        for (auto& v : values) {
            // Spread over all magnitudes, zero included, up to 2^62.
            const int e = exponent(random);
            // Keeps the top e bits, so the value is below 2^e: e = 1 gives 0 or 1. Zero needs its
            // own case because shifting a 64-bit number by 64 is undefined. Several large values
            // together can exceed the 64-bit range, so the sum inside the layout is exercised too.
            v = e == 0 ? 0 : static_cast<std::int64_t>(random() >> (64 - e));
        }
        SCOPED_TRACE(::testing::Message() << "round " << round << ": " << values.size() << " in " << w << "x" << h);
        const auto children = voronoiTestLevel(values);
        const auto cells = VoronoiLayout::layout(children, w, h, voronoiTestValue);
        // Holds even when every value of the level is zero.
        ASSERT_FALSE(cells.empty());
        EXPECT_TRUE(voronoiBitIdentical(cells, VoronoiLayout::layout(children, w, h, voronoiTestValue)));
        // Rounding errors grow with the coordinates, so the tolerance follows the longer side:
        // 2e-6 for a side of 2000. The checks on turns and area sums scale with w · h instead,
        // since they compare areas.
        const double tolerance = 1e-9 * std::max(w, h);
        double areaSum = 0;
        for (const auto& cell : cells) {
            // Stops the test here, since the turn check and the side test below need a real
            // polygon.
            ASSERT_GE(cell.polygon.size(), 3u);
            // Weights stay within plus or minus the canvas area.
            EXPECT_GE(cell.weight, -w * h);
            EXPECT_LE(cell.weight, w * h);
            for (std::size_t k = 0; k < cell.polygon.size(); ++k) {
                const QPointF a = cell.polygon[k];
                EXPECT_GE(a.x(), -tolerance);
                EXPECT_LE(a.x(), w + tolerance);
                EXPECT_GE(a.y(), -tolerance);
                EXPECT_LE(a.y(), h + tolerance);
                // Convex and clockwise: every turn bends the same way (a straight one allowed).
                const QPointF b = cell.polygon[(k + 1) % cell.polygon.size()];
                const QPointF c = cell.polygon[(k + 2) % cell.polygon.size()];
                const double turn = (b.x() - a.x()) * (c.y() - b.y()) - (b.y() - a.y()) * (c.x() - b.x());
                EXPECT_GE(turn, -1e-9 * w * h);
            }
            areaSum += PolygonMath::area(cell.polygon);
        }
        // Children without a cell must leave no hole: the remaining cells fill the canvas.
        EXPECT_NEAR(areaSum, w * h, 1e-9 * w * h);
        const double margin = 1e-7 * std::max(w, h);
        for (int gx = 0; gx < 23; ++gx) {
            for (int gy = 0; gy < 17; ++gy) {
                // The offsets 0.37 and 0.61 keep every sample off the canvas border: x runs from
                // 0.37 w / 23 to 22.37 w / 23.
                const QPointF q((gx + 0.37) * w / 23, (gy + 0.61) * h / 17);
                std::vector<std::size_t> holders;
                bool onEdge = false;
                for (std::size_t i = 0; i < cells.size(); ++i) {
                    const VoronoiSide where = voronoiSideOf(cells[i].polygon, q, margin);
                    if (where == VoronoiSide::inside) holders.push_back(i);
                    if (where == VoronoiSide::edge) onEdge = true;
                }
                // Close to a shared border rounding may favour either neighbour, so these points
                // are not judged.
                if (onEdge) continue;
                // No holder would mean a gap, two an overlap.
                ASSERT_EQ(holders.size(), 1u) << q.x() << "," << q.y();
                EXPECT_EQ(VoronoiLayout::hitTest(q, cells), cells[holders[0]].node.id);
            }
        }
    }
}

// The relaxation promises only an approximation; this guards against it getting much worse.
TEST(VoronoiLayout, BalancedLevelsKeepEveryCellNearItsTarget) {
    std::mt19937_64 random(4052);
    for (const QSizeF size : {QSizeF(1260, 790), QSizeF(812, 540), QSizeF(600, 600)}) {
        double worst = 0;
        for (int round = 0; round < 60; ++round) {
            std::vector<std::int64_t> values;
            if (round % 2 == 0) {
                // Up to 12 children within 2:1.
                const int n = 1 + static_cast<int>(random() % 12);
                for (int i = 0; i < n; ++i)
                    values.push_back(1'000'000 + static_cast<std::int64_t>(random() % 1'000'001));
            } else {
                // Odd rounds use 1 to 42 children of equal size.
                values.assign(1 + random() % 42, 4096);
            }
            // Largest first, the order in which levelChildren returns a level.
            std::sort(values.rbegin(), values.rend());
            const auto cells =
                VoronoiLayout::layout(voronoiTestLevel(values), size.width(), size.height(), voronoiTestValue);
            // Cells are paired with values by index below, which makes sense only if no child was
            // dropped.
            ASSERT_EQ(cells.size(), values.size());
            std::int64_t total = 0;
            for (const auto v : values) total += v;
            for (std::size_t i = 0; i < cells.size(); ++i) {
                // The child's proportional share of the canvas: on 600 × 600, two values of 2:1
                // should get 240,000 and 120,000.
                const double target =
                    size.width() * size.height() * static_cast<double>(values[i]) / static_cast<double>(total);
                worst = std::max(worst, std::abs(PolygonMath::area(cells[i].polygon) - target) / target);
            }
        }
        // The worst relative error of all rounds at this canvas size: a cell meant to have 10,000
        // must stay between 7,000 and 13,000.
        EXPECT_LT(worst, 0.30) << size.width() << "x" << size.height();
    }
}

TEST(VoronoiLayout, ASkewedLevelLosesSmallChildrenThatAreNeverHit) {
    std::vector<std::int64_t> values;
    // Sizes fall with the square of the rank: the last is 1/1764 of the first and would be due
    // only about 140 of the 400,000 units of area.
    for (int i = 1; i <= 42; ++i) values.push_back(1'000'000'000'000 / (static_cast<std::int64_t>(i) * i));
    const auto children = voronoiTestLevel(values);
    const auto cells = VoronoiLayout::layout(children, 800, 500, voronoiTestValue);
    // Some children must lose their cell for this test to mean anything, but more than the largest
    // must remain.
    ASSERT_LT(cells.size(), 42u);
    ASSERT_GT(cells.size(), 1u);
    EXPECT_EQ(cells.front().node.id, "n0");
    std::set<std::string> shown;
    double areaSum = 0;
    for (const auto& cell : cells) {
        shown.insert(cell.node.id);
        areaSum += PolygonMath::area(cell.polygon);
    }
    EXPECT_NEAR(areaSum, 800.0 * 500.0, 1e-9 * 800 * 500);
    for (int x = 0; x < 800; x += 7) {
        for (int y = 0; y < 500; y += 7) {
            const auto hit = VoronoiLayout::hitTest(QPointF(x + 0.5, y + 0.5), cells);
            // Every point of the canvas belongs to a cell, so a miss is a failure; a hit may only
            // name a child that kept its cell.
            ASSERT_TRUE(hit);
            EXPECT_TRUE(shown.contains(*hit));
        }
    }
}

TEST(VoronoiLayout, EdgesOfSizeCountAndOneChild) {
    const auto two = voronoiTestLevel({10, 5});
    // One side of 40 is enough to give no layout, however long the other is; 41 by 41 already
    // works.
    EXPECT_TRUE(VoronoiLayout::layout(two, 40, 500, voronoiTestValue).empty());
    EXPECT_TRUE(VoronoiLayout::layout(two, 500, 40, voronoiTestValue).empty());
    EXPECT_TRUE(VoronoiLayout::layout({}, 500, 500, voronoiTestValue).empty());
    EXPECT_EQ(VoronoiLayout::layout(two, 41, 41, voronoiTestValue).size(), 2u);

    // A single child gets the whole canvas and a site at its centre even with a value of zero,
    // where a share of the total would be 0 / 0.
    const auto one = VoronoiLayout::layout(voronoiTestLevel({0}), 300, 200, voronoiTestValue);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].polygon, (Polygon{{0, 0}, {300, 0}, {300, 200}, {0, 200}}));
    EXPECT_EQ(one[0].site, QPointF(150, 100));

    // A total beyond the 64-bit range holds at its end: the shares stay positive and sum up.
    const std::int64_t huge = std::numeric_limits<std::int64_t>::max() / 2;
    const auto saturated = VoronoiLayout::layout(voronoiTestLevel({huge, huge, huge}), 300, 200, voronoiTestValue);
    ASSERT_EQ(saturated.size(), 3u);
    // An even third is 20,000 of the 60,000; the bound of 12,000 leaves room for the
    // approximation.
    for (const auto& cell : saturated) EXPECT_GT(PolygonMath::area(cell.polygon), 300 * 200 / 5.0);
}

TEST(VoronoiLayout, LevelChildrenCutAt42WithoutFreeSpaceOrOrphans) {
    std::vector<ScanNode> nodes;
    // c2 to c42 get the sizes 98 down to 58, and c0 and c1 tie at 7. That makes 41 distinct sizes
    // at indexes 0 to 40, with one place left for the tied pair.
    for (int i = 0; i < 43; ++i) nodes.push_back(voronoiTestNode("c" + std::to_string(i), i < 2 ? 7 : 100 - i));
    // The free space, the orphan and the deep node are each larger than every child expected here,
    // so one wrongly let in would show up at the front.
    nodes.push_back(voronoiTestNode("free", 1000, "root", NodeKind::capacityFree));
    nodes.push_back(voronoiTestNode("purge", 1, "root", NodeKind::capacityPurgeable));
    ScanNode orphan = voronoiTestNode("orphan", 5000);
    orphan.parentID.reset();
    nodes.push_back(orphan);
    nodes.push_back(voronoiTestNode("deep", 9000, "c5"));
    const auto top = VoronoiLayout::levelChildren(nodes, std::nullopt, TreemapSizeMode::logical);
    ASSERT_EQ(top.size(), 42u);
    EXPECT_EQ(top[0].id, "c2");
    // Equal sizes keep their order: of the smallest two only the first stays (the purgeable one falls off).
    EXPECT_EQ(top[40].id, "c42");
    // c0 in the last place also shows that the excluded nodes are dropped before the cut and use
    // up none of the 42 places.
    EXPECT_EQ(top[41].id, "c0");
    for (const auto& child : top) {
        EXPECT_NE(child.id, "free");
        EXPECT_NE(child.id, "orphan");
        EXPECT_NE(child.id, "deep");
    }
    std::vector<ScanNode> small{voronoiTestNode("free", 1000, "root", NodeKind::capacityFree),
                                voronoiTestNode("purge", 1, "root", NodeKind::capacityPurgeable)};
    const auto capacity = VoronoiLayout::levelChildren(small, std::nullopt, TreemapSizeMode::logical);
    // Purgeable space counts as an ordinary child; only free space is left out by its kind.
    ASSERT_EQ(capacity.size(), 1u);
    EXPECT_EQ(capacity[0].id, "purge");
    // With an identifier the level is that node's direct children, so the node left out above is
    // now the only one.
    const auto below = VoronoiLayout::levelChildren(nodes, std::string("c5"), TreemapSizeMode::logical);
    ASSERT_EQ(below.size(), 1u);
    EXPECT_EQ(below[0].id, "deep");
    // The physical size orders by allocated bytes.
    std::vector<ScanNode> modes{voronoiTestNode("a", 10), voronoiTestNode("b", 5)};
    // By logical size a leads with 10 to 5; by allocated size b leads with 50 to 10.
    modes[1].sizes.allocatedBytes = 50;
    EXPECT_EQ(VoronoiLayout::levelChildren(modes, std::nullopt, TreemapSizeMode::physical)[0].id, "b");
}

// Each limit is tested at its value and one above, as a label changes only when the area exceeds
// it: 4,200 to appear, 9,000 for the size line, 20,000 for the larger text.
TEST(VoronoiLayout, LabelThresholds) {
    const auto cellOfArea = [](double area) {
        VoronoiLayout::Cell cell;
        cell.node = voronoiTestNode("docs", 1'500'000);
        // A rectangle 100 high and area / 100 wide has exactly the wanted area, and its centroid
        // lies at (area / 200, 50).
        cell.polygon = {{0, 0}, {area / 100, 0}, {area / 100, 100}, {0, 100}};
        return cell;
    };
    const NumberLocale locale = NumberLocale::current();
    struct Case {
        double area;
        TreemapLabelMode mode;
        bool shown;
        bool sizeLine;
        int points;
    };
    for (const Case& c : std::vector<Case>{{4200, TreemapLabelMode::name, false, false, 8},
                                           {4201, TreemapLabelMode::name, true, false, 8},
                                           {9000, TreemapLabelMode::nameAndSize, true, false, 8},
                                           {9001, TreemapLabelMode::nameAndSize, true, true, 8},
                                           {20000, TreemapLabelMode::name, true, false, 8},
                                           {20001, TreemapLabelMode::name, true, false, 10},
                                           {50000, TreemapLabelMode::none, false, false, 10}}) {
        SCOPED_TRACE(c.area);
        const auto label = VoronoiLayout::label(cellOfArea(c.area), c.mode, TreemapSizeMode::logical, locale);
        ASSERT_EQ(label.has_value(), c.shown);
        // Without a label there is nothing more to compare, so the remaining columns of such a row
        // have no effect.
        if (!label) continue;
        EXPECT_EQ(label->text.find('\n') != std::string::npos, c.sizeLine);
        EXPECT_EQ(label->style.pixels, c.points);
        // The width follows the square root of the area, held between 56 and 170: 20,001 gives
        // about 127. The lower bound would apply only below an area of about 3,872, where no label
        // is shown anyway.
        const double width = std::max(std::min(0.9 * std::sqrt(c.area), 170.0), 56.0);
        // Centred on the centroid, with a fixed height of 32.
        EXPECT_EQ(label->box, QRectF(c.area / 200 - width / 2, 50 - 16, width, 32));
    }
    // The size alone needs only the 4,200 limit; the 9,000 limit is for a second line.
    const auto size = VoronoiLayout::label(cellOfArea(5000), TreemapLabelMode::size, TreemapSizeMode::logical, locale);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->text, formatBytes(1'500'000, locale));
    const auto narrow =
        VoronoiLayout::label(cellOfArea(4300), TreemapLabelMode::name, TreemapSizeMode::logical, locale);
    EXPECT_DOUBLE_EQ(narrow->box.width(), 0.9 * std::sqrt(4300.0));
    // 0.9 · 300 = 270, cut to 170.
    EXPECT_EQ(
        VoronoiLayout::label(cellOfArea(90000), TreemapLabelMode::name, TreemapSizeMode::logical, locale)->box.width(),
        170);
}

} // namespace
} // namespace quorvane::app
