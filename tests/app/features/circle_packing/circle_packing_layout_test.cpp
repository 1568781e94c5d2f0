/*
 * Checks the geometry of the circle packing without a widget: the raw packing, its fit to a
 * canvas, hit testing, transition frames and labels. Small helpers build ScanNode lists and call
 * layoutCircles, and the tests then measure the returned circles. Random inputs check rules that
 * hold for any packing, such as distances and limits, while hand-made inputs check thresholds and
 * order at their exact values. The layout lists an outer circle directly before its inner ones,
 * and several tests rely on that order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "app/features/circle_packing/circle_packing_layout.h"

namespace quorvane::app {
namespace {

using CirclePackingLayout::DrawnCircle;
using CirclePackingLayout::PackedCircle;

// Uses the id as the name too and gives both sizes the same value, so the expected order does not
// depend on which size a layout reads.
ScanNode circlePackTestNode(std::string id, std::int64_t bytes, std::string parent = "root",
                            NodeKind kind = NodeKind::file) {
    ScanNode n;
    n.id = id;
    n.name = id;
    n.parentID = std::move(parent);
    n.kind = kind;
    n.sizes.logicalBytes = bytes;
    n.sizes.allocatedBytes = bytes;
    return n;
}

double circlePackTestDistance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

// No node has the id "root"; with no root given, the layout shows the nodes whose parent is
// "root".
CirclePackingLayout::Layout circlePackTestLayout(const std::vector<ScanNode>& nodes, double w = 800, double h = 600,
                                                 std::optional<std::string> root = std::nullopt) {
    return CirclePackingLayout::layoutCircles(nodes, root, TreemapSizeMode::logical, w, h);
}

TEST(CirclePacking, FuzzedPackingsKeepTheirRimsApartAndFitTheCanvas) {
    // The fixed seed makes each run repeat the same rounds. The standard defines this generator's
    // output exactly, and taking remainders avoids the distribution classes, whose results differ
    // between libraries.
    std::mt19937_64 random(5252);
    for (int round = 0; round < 150; ++round) {
        // From 1 to 28, the largest number of outer circles a layout shows, so none is cut off
        // here.
        const int n = 1 + static_cast<int>(random() % 28);
        std::vector<ScanNode> nodes;
        for (int i = 0; i < n; ++i) {
            // A terabyte beside empty files, and all between.
            const int kind = static_cast<int>(random() % 4);
            // A quarter of the nodes are empty and a quarter hold a terabyte; the others stay
            // below 5 GB. The radii thus range from 1 to 1,000,000 in a single packing.
            const std::int64_t bytes = kind == 0   ? 0
                                       : kind == 1 ? 1'000'000'000'000
                                                   : static_cast<std::int64_t>(random() % 5'000'000'000);
            const std::string id = "o" + std::to_string(i);
            nodes.push_back(circlePackTestNode(id, bytes, "root", i % 3 == 0 ? NodeKind::directory : NodeKind::file));
            for (int j = 0; j < static_cast<int>(random() % 14); ++j) {
                nodes.push_back(circlePackTestNode(id + "/" + std::to_string(j),
                                                   static_cast<std::int64_t>(random() % 1'000'000'000), id,
                                                   j % 4 == 0 ? NodeKind::directory : NodeKind::file));
                // Grandchildren never get circles.
                if (j % 4 == 0)
                    nodes.push_back(
                        circlePackTestNode(id + "/" + std::to_string(j) + "/g", 5, id + "/" + std::to_string(j)));
            }
        }
        // A side of 60 or less gives an empty layout, so both sides start at 61.
        const double w = 61 + static_cast<double>(random() % 1500);
        const double h = 61 + static_cast<double>(random() % 1000);
        SCOPED_TRACE(::testing::Message() << "round " << round << ": " << n << " in " << w << "x" << h);

        // The raw packing: rims at least 1.5 apart, the first at the origin, tries below the guard.
        std::vector<double> radii;
        for (const auto& node : nodes) {
            // The area stands for the size, hence the square root. An empty file counts as one
            // byte and so keeps a radius of 1.
            if (node.parentID == "root")
                radii.push_back(std::sqrt(static_cast<double>(std::max<std::int64_t>(node.sizes.logicalBytes, 1))));
        }
        // Sorting through reverse iterators puts the largest radius first, which makes it the one
        // expected at the origin.
        std::sort(radii.rbegin(), radii.rend());
        const auto packing = CirclePackingLayout::pack(radii);
        ASSERT_EQ(packing.centers.size(), radii.size());
        EXPECT_EQ(packing.centers[0], QPointF(0, 0));
        EXPECT_LT(packing.mostTries, CirclePackingLayout::kTriesGuard);
        for (std::size_t i = 0; i < radii.size(); ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                // The slack grows with the radii because rounding errors do: for two terabyte
                // circles it is 1e-9 * 2,000,000 = 0.002, still far below the gap of 1.5.
                EXPECT_GE(circlePackTestDistance(packing.centers[i], packing.centers[j]) - radii[i] - radii[j],
                          1.5 - 1e-9 * (radii[i] + radii[j]));
            }
        }

        const auto layout = circlePackTestLayout(nodes, w, h);
        const QPointF centre(w / 2, h / 2);
        // The radius open to the packing: half the shorter side less a margin of 14. The smallest
        // canvas, 61 wide, leaves 30.5 - 14 = 16.5.
        const double fit = std::min(w, h) / 2 - 14;
        const PackedCircle* outer = nullptr;
        std::vector<const PackedCircle*> inner;
        // Checks the inner circles gathered for the current outer one. It reads outer and inner by
        // reference, so it has to run before they move on to the next group. A failed ASSERT
        // leaves only this lambda, not the test.
        const auto checkInner = [&] {
            ASSERT_LE(inner.size(), 10u);
            for (std::size_t a = 0; a < inner.size(); ++a) {
                // Inner circles keep within 80 percent of the outer radius, measured to their far
                // rims.
                EXPECT_LE(circlePackTestDistance(inner[a]->center, outer->center) + inner[a]->radius,
                          outer->radius * 0.8 * (1 + 1e-9));
                for (std::size_t b = 0; b < a; ++b) {
                    EXPECT_GT(circlePackTestDistance(inner[a]->center, inner[b]->center),
                              inner[a]->radius + inner[b]->radius);
                }
            }
        };
        // An outer circle closes the group before it and opens its own. The last group has no
        // successor, so it is checked after the loop.
        for (const auto& circle : layout.circles) {
            if (!circle.isInner) {
                if (outer) checkInner();
                outer = &circle;
                inner.clear();
                EXPECT_LE(circlePackTestDistance(circle.center, centre) + circle.radius, fit * (1 + 1e-9));
                continue;
            }
            // An inner circle ahead of every outer one would make the lines below read through a
            // null pointer.
            ASSERT_NE(outer, nullptr);
            EXPECT_TRUE(outer->node.kind == NodeKind::directory || outer->node.kind == NodeKind::package);
            EXPECT_GT(outer->radius, 26);
            EXPECT_EQ(circle.node.parentID, outer->node.id);
            inner.push_back(&circle);
        }
        if (outer) checkInner();
    }
}

// A wide canvas packs as a square one: the largest circle in the canvas's centre, the packing
// fitted into the circle of radius min(w, h) / 2 - 14 about it and reaching its rim.
TEST(CirclePacking, AWideCanvasFitsThePackingInTheCircleAboutItsCentre) {
    std::vector<ScanNode> nodes{circlePackTestNode("big", 10'000)};
    // Twelve sizes from 900 down to 460 beside one of 10,000: a radius of 100 against 30 at most
    // before scaling.
    for (int i = 0; i < 12; ++i) nodes.push_back(circlePackTestNode("s" + std::to_string(i), 900 - 40 * i));
    const double w = 1280, h = 700;
    const auto layout = circlePackTestLayout(nodes, w, h);
    ASSERT_EQ(layout.circles.size(), nodes.size());
    EXPECT_NEAR(layout.circles.front().center.x(), w / 2, 1e-9);
    EXPECT_NEAR(layout.circles.front().center.y(), h / 2, 1e-9);
    // The farthest rim from the canvas's centre. Comparing it for equality, here with 350 - 14 =
    // 336, also catches a packing that is drawn too small.
    double reach = 0;
    for (const auto& circle : layout.circles) {
        reach = std::max(reach, circlePackTestDistance(circle.center, QPointF(w / 2, h / 2)) + circle.radius);
    }
    EXPECT_NEAR(reach, h / 2 - 14, 1e-6);
}

TEST(CirclePacking, EdgesOfSizeCountAndOneChild) {
    const std::vector<ScanNode> two{circlePackTestNode("a", 100), circlePackTestNode("b", 50)};
    // Either side alone can empty the layout: 60 is still too small and 61 is enough, whatever the
    // other side measures.
    EXPECT_TRUE(circlePackTestLayout(two, 60, 500).circles.empty());
    EXPECT_TRUE(circlePackTestLayout(two, 500, 60).circles.empty());
    EXPECT_EQ(circlePackTestLayout(two, 61, 61).circles.size(), 2u);
    // An unknown root has no children and gives no circles; it does not fall back to the top
    // level.
    EXPECT_TRUE(circlePackTestLayout(two, 500, 500, std::string("nothing-here")).circles.empty());

    // A lone circle fills the whole fit even at 0 bytes, with a radius of 200 / 2 - 14 = 86 about
    // the middle.
    const auto one = circlePackTestLayout({circlePackTestNode("only", 0)}, 300, 200);
    ASSERT_EQ(one.circles.size(), 1u);
    EXPECT_EQ(one.circles[0].center, QPointF(150, 100));
    EXPECT_DOUBLE_EQ(one.circles[0].radius, 100 - 14);

    std::vector<ScanNode> many;
    // 29 equal files and two capacity nodes. Free space is left out before the cut, so 30 compete
    // for 28 places: the purgeable node comes first by size, then c0 to c26.
    for (int i = 0; i < 29; ++i) many.push_back(circlePackTestNode("c" + std::to_string(i), 7));
    many.push_back(circlePackTestNode("free", 10'000, "root", NodeKind::capacityFree));
    many.push_back(circlePackTestNode("purgeable", 10'000, "root", NodeKind::capacityPurgeable));
    const auto cut = circlePackTestLayout(many);
    ASSERT_EQ(cut.circles.size(), 28u);
    EXPECT_EQ(cut.circles[0].node.id, "purgeable");
    EXPECT_EQ(cut.circles[1].node.id, "c0");
    EXPECT_EQ(cut.circles[27].node.id, "c26"); // equal sizes keep their order; "c27" and "c28" fall off
    for (const auto& circle : cut.circles) EXPECT_NE(circle.node.id, "free");
}

TEST(CirclePacking, InnerCirclesOnlyForLargeFoldersAtMostTenNeverGrandchildren) {
    std::vector<ScanNode> nodes{circlePackTestNode("big", 1000, "root", NodeKind::directory),
                                circlePackTestNode("file", 1000, "root", NodeKind::file),
                                circlePackTestNode("pkg", 1000, "root", NodeKind::package)};
    // Eleven children each for the folder and the file. Those of the folder shrink from 100 to 90,
    // so "big/10" is the one beyond the limit of ten, and the file's children must not appear at
    // all.
    for (int i = 0; i < 11; ++i) {
        nodes.push_back(circlePackTestNode("big/" + std::to_string(i), 100 - i, "big", NodeKind::directory));
        nodes.push_back(circlePackTestNode("big/" + std::to_string(i) + "/deep", 5, "big/" + std::to_string(i)));
        nodes.push_back(circlePackTestNode("file/" + std::to_string(i), 5, "file"));
    }
    // Larger than its siblings, yet it neither appears nor takes one of the ten places.
    nodes.push_back(circlePackTestNode("big/free", 500, "big", NodeKind::capacityFree));
    const auto layout = circlePackTestLayout(nodes, 800, 600);
    std::vector<std::string> order;
    // A star marks inner circles, so one list of strings checks selection, nesting and drawing
    // order together.
    for (const auto& c : layout.circles) order.push_back(c.node.id + (c.isInner ? "*" : ""));
    // The three outer sizes are equal and keep their input order. The inner circles of "big" come
    // before "file", not at the end.
    std::vector<std::string> expected{"big"};
    for (int i = 0; i < 10; ++i) expected.push_back("big/" + std::to_string(i) + "*");
    expected.push_back("file");
    expected.push_back("pkg"); // a package without children gets none
    EXPECT_EQ(order, expected);
    EXPECT_GT(layout.tries, 0u);

    // The same folders at a size where the fitted radius is 26 or less hold nothing.
    for (const double side : {100.0, 140.0}) {
        const auto small = circlePackTestLayout(nodes, side, side);
        const bool large = small.circles[0].radius > 26;
        // 13 is the three outer circles plus the ten inner ones of "big".
        EXPECT_EQ(small.circles.size(), large ? 13u : 3u) << small.circles[0].radius;
    }
}

TEST(CirclePacking, TheInnerCircleWinsTheHitAGapHitsNothing) {
    // The inner circles lie within this one, so a point in them hits several circles and the
    // radius has to decide.
    const PackedCircle outer{circlePackTestNode("dir", 9, "root", NodeKind::directory), {100, 100}, 50, false};
    const PackedCircle inner{circlePackTestNode("in", 4, "dir"), {110, 100}, 20, true};
    const PackedCircle same{circlePackTestNode("twin", 4, "dir"), {110, 100}, 20, true};
    const PackedCircle other{circlePackTestNode("other", 9), {220, 100}, 50, false};
    const std::vector<PackedCircle> circles{outer, inner, same, other};
    EXPECT_EQ(CirclePackingLayout::hitTest({115, 100}, circles), "in"); // smallest, the earliest of equals
    EXPECT_EQ(CirclePackingLayout::hitTest({130, 100}, circles), "in"); // on the rim: inside
    // 40 from the centre of "dir" but 50 from the inner circles, so only the folder is left.
    EXPECT_EQ(CirclePackingLayout::hitTest({60, 100}, circles), "dir");
    EXPECT_EQ(CirclePackingLayout::hitTest({160, 100}, circles), std::nullopt); // between the circles
    // Exactly 50 from the centre of "other", so the rim counts as inside for an outer circle too.
    EXPECT_EQ(CirclePackingLayout::hitTest({170, 100}, circles), "other");
    EXPECT_EQ(CirclePackingLayout::hitTest({0, 0}, {}), std::nullopt);
}

TEST(CirclePacking, TransitionFramesScaleFadeAndLabel) {
    // The outgoing circle sits on the anchor, so scaling about that point changes its radius but
    // not its place.
    const std::vector<PackedCircle> previous{
        {circlePackTestNode("old", 9, "root", NodeKind::directory), {300, 200}, 100, false}};
    const std::vector<PackedCircle> current{
        {circlePackTestNode("new", 9, "old", NodeKind::directory), {200, 100}, 80, false}};
    const QPointF anchor(300, 200);
    struct Case {
        double p;
        bool anchored;
        std::size_t drawn;
        double oldScale; // of the outgoing circle
        double newScale; // of the incoming circle
        bool oldLabelled;
        bool newLabelled;
    };
    // The old scale is 1 - 0.65 p and the new one 0.55 + 0.45 p; at 0.4 they are 0.74 and 0.73.
    // Without an anchor, or at p = 1, nothing outgoing is drawn, and the old scale of 0 is not
    // read.
    for (const Case& c : std::vector<Case>{{0, true, 2, 1, 0.55, true, false},
                                           {0.4, true, 2, 0.74, 0.73, false, false},
                                           {0.6, true, 2, 0.61, 0.82, false, false},
                                           {0.61, true, 2, 0.6035, 0.8245, false, true},
                                           {1, true, 1, 0, 1, false, true},
                                           {0, false, 1, 0, 0.55, false, false},
                                           {0.6, false, 1, 0, 0.82, false, false},
                                           {1, false, 1, 0, 1, false, true}}) {
        SCOPED_TRACE(::testing::Message() << "p " << c.p << (c.anchored ? " anchored" : ""));
        const auto anchorOrNone = c.anchored ? std::optional<QPointF>(anchor) : std::nullopt;
        const auto frame = CirclePackingLayout::transitionFrame(c.p, anchorOrNone, previous, current, 600, 400);
        ASSERT_EQ(frame.size(), c.drawn);
        // The incoming circle comes last and the outgoing one first, so the new level is painted
        // over the old when drawn in order.
        const DrawnCircle& incoming = frame.back();
        const QPointF about = c.anchored ? anchor : QPointF(300, 200);
        // A drawn circle points into the list it came from, so both lists must outlive the frame.
        EXPECT_EQ(incoming.circle, &current[0]);
        EXPECT_NEAR(incoming.radius, 80 * c.newScale, 1e-9);
        // The centre moves with the scale along the line from the fixed point: at p = 0, x is 300
        // - 100 * 0.55 = 245.
        EXPECT_NEAR(incoming.center.x(), about.x() + (200 - about.x()) * c.newScale, 1e-9);
        EXPECT_NEAR(incoming.center.y(), about.y() + (100 - about.y()) * c.newScale, 1e-9);
        EXPECT_DOUBLE_EQ(incoming.opacity, c.p);
        const NumberLocale locale = NumberLocale::current();
        // Opacity must exceed 0.6. The incoming circle gets its label at p = 0.61 but not at 0.6,
        // and the outgoing one has lost its own by p = 0.4.
        EXPECT_EQ(
            CirclePackingLayout::label(incoming, TreemapLabelMode::name, TreemapSizeMode::logical, locale).has_value(),
            c.newLabelled);
        if (c.drawn == 2) {
            const DrawnCircle& outgoing = frame.front();
            EXPECT_EQ(outgoing.circle, &previous[0]);
            EXPECT_NEAR(outgoing.radius, 100 * c.oldScale, 1e-9);
            EXPECT_EQ(outgoing.center, anchor); // it sat on the anchor
            EXPECT_DOUBLE_EQ(outgoing.opacity, 1 - c.p);
            EXPECT_EQ(CirclePackingLayout::label(outgoing, TreemapLabelMode::name, TreemapSizeMode::logical, locale)
                          .has_value(),
                      c.oldLabelled);
        }
    }
}

TEST(CirclePacking, LabelThresholds) {
    // The packed radius is 0 on purpose: the label has to go by the drawn radius passed to the
    // lambda below.
    const PackedCircle outer{circlePackTestNode("docs", 1'500'000, "root", NodeKind::directory), {200, 200}, 0, false};
    const PackedCircle inner{circlePackTestNode("in", 5, "docs"), {200, 200}, 0, true};
    const NumberLocale locale = NumberLocale::current();
    const auto at = [&](const PackedCircle& circle, double r, TreemapLabelMode mode, double opacity = 1) {
        return CirclePackingLayout::label(DrawnCircle{&circle, circle.center, r, opacity}, mode,
                                          TreemapSizeMode::logical, locale);
    };
    // Radius and opacity limits are exclusive: 34 and 0.6 give no label. Inner circles get none at
    // any size.
    EXPECT_FALSE(at(outer, 34, TreemapLabelMode::name));
    EXPECT_FALSE(at(inner, 100, TreemapLabelMode::name));
    EXPECT_FALSE(at(outer, 100, TreemapLabelMode::none));
    EXPECT_FALSE(at(outer, 100, TreemapLabelMode::name, 0.6));
    const auto small = at(outer, 34.5, TreemapLabelMode::nameAndSize);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->text, "docs");
    EXPECT_EQ(small->style.pixels, 8);
    // A radius of 34.5 puts the box at (175.85, 168.95), 48.3 wide and 24 high, centred across the
    // circle near its top.
    EXPECT_EQ(small->box, QRectF(200 - 34.5 * 0.7, 200 - 34.5 * 0.9, 1.4 * 34.5, 24));
    // A radius of 48 has room for the name alone; the size follows on a second line only above
    // that.
    EXPECT_EQ(at(outer, 48, TreemapLabelMode::nameAndSize)->text, "docs");
    EXPECT_NE(at(outer, 49, TreemapLabelMode::nameAndSize)->text.find('\n'), std::string::npos);
    // The font grows from 8 to 10 pixels only above a radius of 70.
    EXPECT_EQ(at(outer, 70, TreemapLabelMode::name)->style.pixels, 8);
    EXPECT_EQ(at(outer, 71, TreemapLabelMode::name)->style.pixels, 10);
    EXPECT_EQ(at(outer, 40, TreemapLabelMode::size)->text.find("docs"), std::string::npos);
}

} // namespace
} // namespace quorvane::app
