/*
 * Checks the arithmetic of both radial layouts without a widget: radii and bands, hit tests, label
 * choice and the lists of shapes and texts to draw. The cases build small node lists, turn them
 * into slices through one helper, and pass these to a geometry made from a plain size. In the sets
 * addressed by index, a parent comes before its children and the larger sibling first, and the
 * drawn segments or blocks keep that order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "app/features/sunburst_icicle/icicle_geometry.h"
#include "app/features/sunburst_icicle/sunburst_geometry.h"
#include "engine/text/byte_format.h"

namespace quorvane::app {
namespace {

using Nodes = std::vector<ScanNode>;

// A negative allocated size, the default, stands for the logical one. Free space needs the two
// apart, because it is measured by its allocated bytes even in a set built by logical size.
ScanNode radialNode(std::string id, std::string parent, std::int64_t logical, NodeKind kind = NodeKind::directory,
                    std::int64_t allocated = -1) {
    ScanNode n;
    n.id = id;
    n.name = id;
    n.parentID = std::move(parent);
    n.kind = kind;
    n.category = kind == NodeKind::capacityFree ? FileCategory::freeSpace : FileCategory::documents;
    n.sizes.logicalBytes = logical;
    n.sizes.allocatedBytes = allocated < 0 ? logical : allocated;
    return n;
}

// maxDepth is the deepest level kept, counted from 0, so a limit of 3 allows four levels.
HierarchySliceSet radialSet(Nodes nodes, std::int64_t maxDepth, std::optional<std::string> zoom = std::nullopt) {
    return HierarchySliceSet::build(std::make_shared<const Nodes>(std::move(nodes)), zoom, TreemapSizeMode::logical,
                                    maxDepth);
}

// Turns a miss into no value, so it fails the comparison with an id instead of dereferencing null.
std::optional<std::string> hitID(const HierarchySliceSet& set, const HierarchySlice* slice) {
    if (!slice) return std::nullopt;
    return set.node(*slice).id;
}

// A point at a screen angle (degrees, 0 at 3 o'clock, clockwise) and a radius from the centre.
QPointF polar(const SunburstGeometry& g, double degrees, double radius) {
    const double a = degrees * std::numbers::pi / 180;
    return g.centre() + QPointF(radius * std::cos(a), radius * std::sin(a));
}

std::vector<std::string> textsOf(const RadialDrawList& list) {
    std::vector<std::string> texts;
    for (const auto& t : list.texts) texts.push_back(t.text.toStdString());
    return texts;
}

TEST(SunburstGeometry, RadiiFollowTheSmallerSide) {
    for (const QSizeF size : {QSizeF(48, 300), QSizeF(20, 20), QSizeF(0, 0)}) {
        const SunburstGeometry g(size);
        // The outer radius is half the smaller side less 14, but at least 10: a side of 48 gives
        // exactly 10, a side of 20 would give -4. The hole takes 0.24 of it and the four rings
        // share the rest, 10 * 0.76 / 4 = 1.9 each.
        EXPECT_DOUBLE_EQ(g.outerRadius(), 10);
        EXPECT_DOUBLE_EQ(g.innerRadius(), 2.4);
        EXPECT_DOUBLE_EQ(g.ringWidth(), 1.9);
    }
    const SunburstGeometry wide(QSizeF(1200, 400));
    EXPECT_DOUBLE_EQ(wide.outerRadius(), 186);
    EXPECT_DOUBLE_EQ(wide.innerRadius(), 186 * 0.24);
    EXPECT_DOUBLE_EQ(wide.ringWidth(), 186 * 0.76 / 4);
    // The disc needs an inner radius above 20: a smaller side above about 194.7.
    EXPECT_FALSE(SunburstGeometry(QSizeF(194.6, 300)).discRadius());
    ASSERT_TRUE(SunburstGeometry(QSizeF(194.8, 300)).discRadius());
}

TEST(SunburstGeometry, OneTopLevelNodeFillsTheInnerRingClockwiseFromTheTop) {
    // The children add up to 100 though their parent holds only 10, and they still divide its
    // whole span, 75 to 25.
    const auto set = radialSet(
        {radialNode("only", "root", 10), radialNode("quarter", "only", 25), radialNode("rest", "only", 75)}, 3);
    const SunburstGeometry g(QSizeF(400, 400));
    ASSERT_EQ(set.slices().size(), 3u);
    EXPECT_DOUBLE_EQ(SunburstGeometry::screenDegrees(set.slices()[0].startFraction), -90);
    EXPECT_DOUBLE_EQ(SunburstGeometry::screenDegrees(set.slices()[0].endFraction), 270);
    const double ring0 = g.innerRadius() + g.ringWidth() / 2;
    // Start and end fall on the same point of the circle. The twelve samples check that the path
    // is a full ring and did not collapse, and the centre check that the hole stays open.
    const QPainterPath full = g.segmentPath(set.slices()[0]);
    for (double degrees = -90; degrees < 270; degrees += 30) EXPECT_TRUE(full.contains(polar(g, degrees, ring0)));
    EXPECT_FALSE(full.contains(g.centre()));
    // The larger child first: 0.75 of the circle from the top, clockwise, so up-left is its own and
    // the quarter lies between 9 and 12 o'clock.
    const double ring1 = ring0 + g.ringWidth();
    EXPECT_TRUE(g.segmentPath(set.slices()[1]).contains(polar(g, 0, ring1)));
    EXPECT_TRUE(g.segmentPath(set.slices()[2]).contains(polar(g, -135, ring1)));
    EXPECT_FALSE(g.segmentPath(set.slices()[2]).contains(polar(g, -45, ring1)));
}

TEST(SunburstGeometry, HitTestByRingAndFraction) {
    const auto set =
        radialSet({radialNode("a", "root", 600), radialNode("b", "root", 400), radialNode("a1", "a", 300),
                   radialNode("a11", "a1", 300), radialNode("a111", "a11", 300), radialNode("a1111", "a111", 300)},
                  3);
    // a covers 0.6 of the circle, from -90 to 126 degrees, and a1 with 300 of its 600 bytes half
    // of that, up to 18 degrees. The chain below a1 keeps the same span, so 0 degrees meets a node
    // in all four rings, while 60 degrees meets only a.
    const SunburstGeometry g(QSizeF(400, 300));
    const double r = g.innerRadius();
    const double w = g.ringWidth();
    // The centre hole zooms out and hits nothing.
    EXPECT_TRUE(g.inCentre(g.centre() + QPointF(r - 0.5, 0)));
    EXPECT_EQ(g.hitTest(g.centre(), set.slices()), nullptr);
    // The 1.5-point gap at a ring's outer edge belongs to that ring.
    EXPECT_EQ(hitID(set, g.hitTest(polar(g, 0, r + w - 0.5), set.slices())), "a");
    EXPECT_EQ(hitID(set, g.hitTest(polar(g, 0, r + w + 0.5), set.slices())), "a1");
    EXPECT_EQ(hitID(set, g.hitTest(polar(g, 180, r + w / 2), set.slices())), "b");
    EXPECT_EQ(hitID(set, g.hitTest(polar(g, 0, r + 3.5 * w), set.slices())), "a111");
    // Beyond ring 3 nothing, though a node of depth 4 exists in the list.
    EXPECT_EQ(g.hitTest(polar(g, 0, r + 4 * w + 0.5), set.slices()), nullptr);
    // a1 fills half of a: a's second half is an empty tail in ring 1.
    EXPECT_EQ(g.hitTest(polar(g, 60, r + 1.5 * w), set.slices()), nullptr);
}

TEST(SunburstGeometry, LabelsByArcLength) {
    using K = SunburstGeometry::LabelKind;
    struct Case {
        double arc;
        TreemapLabelMode mode;
        bool free;
        K expected;
    };
    // Neighbouring values pin the limits: 46 is too short for a name and 46.5 enough, 96 too short
    // for name and size and 97 enough, 52 too short for free space and 53 enough. Below its limit
    // name and size falls back to the name. Free space keeps its own kind in size mode, but mode
    // none silences it too.
    const Case cases[] = {
        {46, TreemapLabelMode::name, false, K::none},
        {46.5, TreemapLabelMode::name, false, K::name},
        {60, TreemapLabelMode::nameAndSize, false, K::name},
        {96, TreemapLabelMode::nameAndSize, false, K::name},
        {97, TreemapLabelMode::nameAndSize, false, K::nameAndSize},
        {60, TreemapLabelMode::size, false, K::size},
        {52, TreemapLabelMode::name, true, K::none},
        {53, TreemapLabelMode::size, true, K::freeSpace},
        {500, TreemapLabelMode::none, false, K::none},
        {500, TreemapLabelMode::none, true, K::none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SunburstGeometry::labelKind(c.arc, c.mode, c.free), c.expected) << c.arc;
    }
}

TEST(SunburstGeometry, CentreShowsTotalWithoutFreeSpaceAndTheZoomHint) {
    const Nodes nodes{radialNode("data", "root", 3000), radialNode("Frei", "root", 0, NodeKind::capacityFree, 9000),
                      radialNode("inner", "data", 1000)};
    RadialStyle style;
    style.labelMode = TreemapLabelMode::nameAndSize;
    const SunburstGeometry g(QSizeF(900, 900));
    const auto top = g.drawList(radialSet(nodes, 3), style);
    const auto texts = textsOf(top);
    ASSERT_GE(texts.size(), 2u);
    // The centre's texts come before the segment labels. The total is 3000 and not 12000, because
    // the 9000 allocated bytes of free space are left out, although they do get a segment.
    EXPECT_EQ(texts[0], "Gesamt");
    EXPECT_EQ(texts[1], formatBytes(3000));
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Frei"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "data \u00B7 " + formatBytes(3000)), texts.end());
    // Segments, then the disc.
    ASSERT_EQ(top.shapes.size(), 4u);
    EXPECT_FALSE(top.shapes.back().node);

    // The zoom root is given twice, to the set for its slices and to the style for the title and
    // the hint, so both have to name the same node.
    style.zoomRootID = "data";
    const auto zoomed = textsOf(g.drawList(radialSet(nodes, 3, "data"), style));
    EXPECT_EQ((std::vector<std::string>(zoomed.begin(), zoomed.begin() + 3)),
              (std::vector<std::string>{"data", formatBytes(3000), "Klick: heraus"}));
    // A zoom root missing from the list: the top level's title and total, still the hint.
    style.zoomRootID = "gone";
    const auto missing = textsOf(g.drawList(radialSet(nodes, 3, "gone"), style));
    EXPECT_EQ(missing, (std::vector<std::string>{"Gesamt", formatBytes(3000), "Klick: heraus"}));
    // Without labels, not even free space is named; a small view has no centre.
    style.zoomRootID.reset();
    style.labelMode = TreemapLabelMode::none;
    EXPECT_EQ(textsOf(g.drawList(radialSet(nodes, 3), style)), (std::vector<std::string>{"Gesamt", formatBytes(3000)}));
    EXPECT_TRUE(SunburstGeometry(QSizeF(150, 150)).drawList(radialSet(nodes, 3), style).texts.empty());
}

TEST(SunburstGeometry, OpacitiesFadeByDepthOrDimUnrelated) {
    const Nodes nodes{radialNode("a", "root", 10), radialNode("b", "a", 10), radialNode("c", "b", 10),
                      radialNode("d", "c", 10)};
    RadialStyle style;
    style.selectedNodeID = "b";
    const SunburstGeometry g(QSizeF(400, 400));
    auto list = g.drawList(radialSet(nodes, 3), style);
    ASSERT_EQ(list.shapes.size(), 5u);
    // Each level loses 0.08 of opacity: 1, 0.92, 0.84, 0.76. The fifth shape is the disc and is
    // left out here.
    for (int depth = 0; depth < 4; ++depth) {
        EXPECT_NEAR(list.shapes[static_cast<std::size_t>(depth)].fill.alphaF(), 1 - 0.08 * depth, 1e-3);
    }
    EXPECT_TRUE(list.shapes[1].selected);
    EXPECT_FALSE(list.shapes[0].selected);
    const std::set<std::string> related{"c"};
    // The style holds a bare pointer, so the set has to outlive the drawing. With it the fade by
    // depth gives way: c rises from 0.84 to 1, a stays full as the hovered node, and b drops to
    // 0.24 although it is selected.
    style.relatedNodeIDs = &related;
    style.hoveredNodeID = "a";
    list = g.drawList(radialSet(nodes, 3), style);
    EXPECT_NEAR(list.shapes[0].fill.alphaF(), 1, 1e-3);
    EXPECT_NEAR(list.shapes[1].fill.alphaF(), 0.24, 1e-3);
    EXPECT_NEAR(list.shapes[2].fill.alphaF(), 1, 1e-3);
}

TEST(IcicleGeometry, BandsFollowTheDeepestSlice) {
    const auto shallow = radialSet({radialNode("a", "root", 10)}, 4);
    const IcicleGeometry top(QSizeF(300, 600), shallow.deepestDepth());
    // At least three bands are laid out, so a single level in a height of 600 gets 200 and not all
    // of it. A deepest depth of -1 leads to the same three.
    EXPECT_EQ(top.levels(), 3);
    EXPECT_DOUBLE_EQ(top.bandHeight(), 200);
    EXPECT_EQ(IcicleGeometry(QSizeF(300, 600), -1).levels(), 3);
    const auto deep = radialSet({radialNode("a", "root", 10), radialNode("b", "a", 10), radialNode("c", "b", 10),
                                 radialNode("d", "c", 10), radialNode("e", "d", 10), radialNode("f", "e", 10)},
                                4);
    const IcicleGeometry five(QSizeF(300, 600), deep.deepestDepth());
    // The depth limit of 4 keeps a to e and cuts off f. Five bands of 600 / 5 = 120 remain, and
    // the last one starts at 480.
    EXPECT_EQ(five.levels(), 5);
    EXPECT_DOUBLE_EQ(five.bandHeight(), 120);
    EXPECT_EQ(five.block(deep.slices()[4]), QRectF(0, 480, 300, 120));
}

TEST(IcicleGeometry, HitTestAndDrawingOfThinAndEmptyPlaces) {
    // "thin" takes 0.4 points of a 250-point width.
    const auto set = radialSet(
        {radialNode("big", "root", 9984), radialNode("thin", "root", 16), radialNode("half", "big", 4992)}, 4);
    ASSERT_EQ(set.slices().size(), 3u);
    const IcicleGeometry g(QSizeF(250, 300), set.deepestDepth());
    // big ends at 249.6 and thin fills the last 0.4, so adding 0.2 aims at its middle. A block too
    // thin to be drawn can still be hit.
    const double thinX = 250 * set.slices()[2].startFraction + 0.2;
    EXPECT_EQ(hitID(set, g.hitTest(QPointF(thinX, 50), set.slices())), "thin");
    EXPECT_FALSE(IcicleGeometry::drawn(g.block(set.slices()[2])));
    RadialStyle style;
    EXPECT_EQ(g.drawList(set, style).shapes.size(), 2u);
    EXPECT_EQ(hitID(set, g.hitTest(QPointF(100, 150), set.slices())), "half");
    // The empty tail of "big", the row below the deepest, above the view: nothing.
    EXPECT_EQ(g.hitTest(QPointF(200, 150), set.slices()), nullptr);
    EXPECT_EQ(g.hitTest(QPointF(100, 250), set.slices()), nullptr);
    EXPECT_EQ(g.hitTest(QPointF(100, -1), set.slices()), nullptr);
    // A view without height or width hits nothing.
    EXPECT_EQ(IcicleGeometry(QSizeF(1000, 0), 1).hitTest(QPointF(100, 0), set.slices()), nullptr);
    EXPECT_EQ(IcicleGeometry(QSizeF(0, 300), 1).hitTest(QPointF(0, 10), set.slices()), nullptr);
}

TEST(IcicleGeometry, LabelsByBlockWidthInsideTheBlock) {
    using K = IcicleGeometry::LabelKind;
    // 54 is too narrow for any text and 55 enough. Name and size needs more than 120 and falls
    // back to the name at 120 and 100.
    EXPECT_EQ(IcicleGeometry::labelKind(54, TreemapLabelMode::nameAndSize), K::none);
    EXPECT_EQ(IcicleGeometry::labelKind(100, TreemapLabelMode::nameAndSize), K::name);
    EXPECT_EQ(IcicleGeometry::labelKind(120, TreemapLabelMode::nameAndSize), K::name);
    EXPECT_EQ(IcicleGeometry::labelKind(121, TreemapLabelMode::nameAndSize), K::nameAndSize);
    EXPECT_EQ(IcicleGeometry::labelKind(55, TreemapLabelMode::size), K::size);
    EXPECT_EQ(IcicleGeometry::labelKind(500, TreemapLabelMode::none), K::none);

    // Free space is named like any node and sized by its allocated bytes in either basis.
    const auto set =
        radialSet({radialNode("data", "root", 700), radialNode("Frei", "root", 5, NodeKind::capacityFree, 300)}, 4);
    RadialStyle style;
    style.labelMode = TreemapLabelMode::nameAndSize;
    // Free space counts with its 300 allocated bytes and not its 5 logical ones, so the total is
    // 1000 and data gets 700 of the 1000 points.
    const IcicleGeometry g(QSizeF(1000, 300), set.deepestDepth());
    const auto list = g.drawList(set, style);
    EXPECT_EQ(textsOf(list),
              (std::vector<std::string>{"data \u00B7 " + formatBytes(700), "Frei \u00B7 " + formatBytes(300)}));
    EXPECT_TRUE(list.texts[0].wrapped);
    // The text is inset by 6 at the sides and 4 above and below, the shape by 0.75 and 1, which
    // leaves a gap between neighbouring blocks.
    EXPECT_EQ(list.texts[0].box, QRectF(6, 4, 700 - 12, 100 - 8));
    EXPECT_EQ(list.shapes[0].path.boundingRect(), QRectF(0.75, 1, 700 - 1.5, 100 - 2));
}

} // namespace
} // namespace quorvane::app
