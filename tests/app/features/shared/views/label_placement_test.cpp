/*
 * Checks where the hierarchy views put their labels, and how label text is cut and wrapped to fit
 * a box. A seeded generator builds random node levels; one adapter function per view lays a level
 * out, asks the view for its labels and pairs each outline with a test of the shape it belongs to.
 * The first test sends the levels through each adapter and checks the outlines against shape,
 * canvas and one another. The remaining tests call the text fitting and outline overlap functions
 * directly, mostly with limits measured from the text itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <QPainterPath>

#include "app/design/typography.h"
#include "app/features/circle_packing/circle_packing_layout.h"
#include "app/features/force_graph/force_graph_layout.h"
#include "app/features/radial_tree/radial_tree_layout.h"
#include "app/features/sankey/sankey_model.h"
#include "app/features/shared/analytic_views.h"
#include "app/features/shared/label_fit.h"
#include "app/features/sunburst_icicle/sunburst_geometry.h"
#include "app/features/voronoi/voronoi_layout.h"

namespace quorvane::app {
namespace {

using Nodes = std::vector<ScanNode>;

// One character, which lets the cut test compare its position with the line's last index.
const QString kEllipsis = QStringLiteral("\u2026");

// A label as a view placed it, with the test of its own shape: a point of the label is inside
// when the view's own hit test finds the label's node there. Where the view paints shapes over one
// another, `overOther` names a shape other than its own that the label reaches into (empty: none).
struct CheckedLabel {
    // Four corners in the order top left, top right, bottom right, bottom left of the unturned
    // label. samplePoints relies on this order.
    QPolygonF outline;
    QString text;
    // Called after the adapter has returned, so the closure must own what it looks at, by copy or
    // by shared pointer.
    std::function<bool(QPointF)> inShape;
    // Null for views that do not need the check; the test then skips it.
    std::function<std::string(const QPolygonF&)> overOther = nullptr;
};

// Sets both sizes to the same number, so logical and allocated size agree for each node. Free
// space takes its own category whatever the caller passes.
ScanNode labelNode(const std::string& id, const std::string& parent, const std::string& name, NodeKind kind,
                   std::int64_t bytes, FileCategory category) {
    ScanNode n;
    n.id = id;
    n.parentID = parent;
    n.name = name;
    n.kind = kind;
    n.category = kind == NodeKind::capacityFree ? FileCategory::freeSpace : category;
    n.sizes.logicalBytes = bytes;
    n.sizes.allocatedBytes = bytes;
    return n;
}

// A random level three deep: names from one letter to long ones of wide letters, sizes over twelve
// orders of magnitude, folders as large as what they hold, sometimes free space.
Nodes randomLevel(std::mt19937& random) {
    // The draws come in a fixed order from one generator, so a seed repeats its levels. The
    // distributions' algorithms are up to the standard library, so another library may give other
    // levels for the same seed.
    std::uniform_int_distribution<int> topCount(1, 30);
    std::uniform_int_distribution<int> childCount(0, 8);
    std::uniform_int_distribution<int> nameLength(1, 36);
    // Used as an unchecked index into `letters`, so the upper bound must stay below that string's
    // length.
    std::uniform_int_distribution<int> letter(0, 63);
    std::uniform_int_distribution<int> categoryOf(0, static_cast<int>(FileCategory::other));
    std::uniform_real_distribution<double> magnitude(0, 12);
    std::bernoulli_distribution folder(0.6);
    const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZWWWWMM .-_0123";
    int next = 0;
    const auto name = [&] {
        std::string text;
        const int length = nameLength(random);
        for (int i = 0; i < length; ++i) text += letters[static_cast<std::size_t>(letter(random))];
        return text;
    };
    // The added one keeps a size from being zero: a magnitude of 0 gives 2 bytes, one of 3 gives
    // 1001.
    const auto bytes = [&] { return static_cast<std::int64_t>(std::pow(10.0, magnitude(random))) + 1; };
    Nodes nodes;
    // Adds a node with its subtree below `parent` and returns its size.
    std::function<std::int64_t(const std::string&, int)> add = [&](const std::string& parent, int depth) {
        const std::string id = "n" + std::to_string(next++);
        const auto category = static_cast<FileCategory>(categoryOf(random));
        // Top nodes have depth 1, so folders occur at depths 1 and 2 and a node at depth 3 is
        // always a file, which ends the recursion.
        if (depth < 3 && folder(random)) {
            // An index and not a reference: the recursive calls append to `nodes` and may move its
            // storage. The folder goes in first with size 0, so a parent stands before its
            // children, and gets its total once they are known.
            const std::size_t at = nodes.size();
            nodes.push_back(labelNode(id, parent, name(), NodeKind::directory, 0, category));
            // A small share of the folder's own, at least 1, so that a folder without children
            // still has a size. A draw of 5000 gives 51.
            std::int64_t total = bytes() / 100 + 1;
            for (int c = childCount(random); c > 0; --c) total += add(id, depth + 1);
            nodes[at].sizes.logicalBytes = total;
            nodes[at].sizes.allocatedBytes = total;
            return total;
        }
        const std::int64_t size = bytes();
        nodes.push_back(labelNode(id, parent, name(), NodeKind::file, size, category));
        return size;
    };
    std::int64_t total = 0;
    for (int t = topCount(random); t > 0; --t) total += add("root", 1);
    if (std::bernoulli_distribution(0.3)(random)) {
        // Free space is about a third of the used bytes, so a quarter of the level: a total of 900
        // gives 301 free out of 1201.
        nodes.push_back(labelNode("free", "root", "Frei", NodeKind::capacityFree, total / 3 + 1, FileCategory::other));
    }
    return nodes;
}

// Draws evenly from three modes; TreemapLabelMode::none is not among them.
TreemapLabelMode randomMode(std::mt19937& random) {
    const TreemapLabelMode modes[] = {TreemapLabelMode::name, TreemapLabelMode::nameAndSize, TreemapLabelMode::size};
    return modes[std::uniform_int_distribution<int>(0, 2)(random)];
}

// The corners are listed by hand because QPolygonF's constructor from a rectangle closes the
// polygon with a fifth point, which the check for four corners would reject.
QPolygonF boxOutline(const QRectF& box) {
    return QPolygonF({box.topLeft(), box.topRight(), box.bottomRight(), box.bottomLeft()});
}

std::vector<CheckedLabel> sunburstLabels(const Nodes& nodes, QSizeF size, TreemapLabelMode mode) {
    const SunburstGeometry geometry(size);
    // Shared with the closures below: they compare pointers into its slices, which must stay alive
    // as long as the labels do.
    auto set = std::make_shared<HierarchySliceSet>(HierarchySliceSet::build(
        std::make_shared<const Nodes>(nodes), std::nullopt, TreemapSizeMode::logical, SunburstGeometry::kMaxDepth));
    RadialStyle style;
    style.labelMode = mode;
    const RadialDrawList list = geometry.drawList(*set, style);
    // The centre's title and total come first; every later text names a segment.
    const std::size_t centreTexts = geometry.discRadius() ? 2 : 0;
    std::vector<CheckedLabel> labels;
    for (std::size_t i = centreTexts; i < list.texts.size(); ++i) {
        const RadialText& text = list.texts[i];
        // A text carries no owner here, so the segment under the centre of its box is taken as its
        // own. If nothing is hit there, `own` is null and the shape test fails for each point.
        const HierarchySlice* own = geometry.hitTest(text.box.center(), set->slices());
        labels.push_back({boxOutline(text.box), text.text, [geometry, set, own](QPointF p) {
                              return own && geometry.hitTest(p, set->slices()) == own;
                          }});
    }
    return labels;
}

std::vector<CheckedLabel> voronoiLabels(const Nodes& nodes, QSizeF size, TreemapLabelMode mode) {
    const auto value = [](const ScanNode& n) { return n.sizes.logicalBytes; };
    const auto children = VoronoiLayout::levelChildren(nodes, std::nullopt, TreemapSizeMode::logical);
    auto cells = std::make_shared<std::vector<VoronoiLayout::Cell>>(
        VoronoiLayout::layout(children, size.width(), size.height(), value));
    std::vector<CheckedLabel> labels;
    for (const PlacedLabel& label :
         VoronoiLayout::placeLabels(*cells, mode, TreemapSizeMode::logical, NumberLocale::current())) {
        // The owner is an index into the cells. The id is copied because the hit test answers with
        // an id.
        const std::string id = (*cells)[label.owner].node.id;
        labels.push_back(
            {label.outline(), label.text, [cells, id](QPointF p) { return VoronoiLayout::hitTest(p, *cells) == id; }});
    }
    return labels;
}

std::vector<CheckedLabel> circlePackingLabels(const Nodes& nodes, QSizeF size, TreemapLabelMode mode) {
    auto layout = std::make_shared<CirclePackingLayout::Layout>(
        CirclePackingLayout::layoutCircles(nodes, std::nullopt, TreemapSizeMode::logical, size.width(), size.height()));
    // Labels are placed on this frame but tested against the layout's circles, so the check relies
    // on the frame for 1 showing the circles where the layout has them.
    const auto frame =
        CirclePackingLayout::transitionFrame(1, std::nullopt, {}, layout->circles, size.width(), size.height());
    std::vector<CheckedLabel> labels;
    for (const PlacedLabel& label : CirclePackingLayout::placeLabels(
             frame, mode, TreemapSizeMode::logical, NumberLocale::current(), size.width(), size.height())) {
        // The smallest circle under a point is the labelled one: on its own fill, off its inner circles.
        const std::string id = frame[label.owner].circle->node.id;
        labels.push_back({label.outline(), label.text,
                          [layout, id](QPointF p) { return CirclePackingLayout::hitTest(p, layout->circles) == id; }});
    }
    return labels;
}

// The label mode is left unnamed because this view's placement takes none; the parameter keeps the
// signature that ViewCase expects. The same goes for the Sankey adapter.
std::vector<CheckedLabel> radialTreeLabels(const Nodes& nodes, QSizeF size, TreemapLabelMode) {
    const RadialTreeLayout tree =
        RadialTreeLayout::build(std::make_shared<const Nodes>(nodes), std::nullopt, TreemapSizeMode::logical, size);
    std::vector<CheckedLabel> labels;
    // Leaf labels stand on the canvas beyond the outer circle: the canvas is their room.
    for (const PlacedLabel& label : tree.placeLabels(fontFor(TypeScale::fine.bold()))) {
        labels.push_back({label.outline(), label.text, [](QPointF) { return true; }});
    }
    return labels;
}

std::vector<CheckedLabel> sankeyLabels(const Nodes& nodes, QSizeF size, TreemapLabelMode) {
    const SankeyModel model = SankeyModel::build(nodes, std::nullopt, TreemapSizeMode::logical, size);
    std::vector<CheckedLabel> labels;
    for (const PlacedLabel& label :
         model.placeLabels(size, fontFor(TypeScale::caption.demiBold()), NumberLocale::current())) {
        // Beside its bar, within the bar's column.
        const QRectF column = model.nodes()[label.owner].rect;
        labels.push_back({label.outline(), label.text,
                          [column](QPointF p) { return p.x() >= column.left() && p.x() <= column.right(); }});
    }
    return labels;
}

std::vector<CheckedLabel> forceGraphLabels(const Nodes& nodes, QSizeF size, TreemapLabelMode mode) {
    const ForceGraphLayout graph =
        ForceGraphLayout::build(std::make_shared<const Nodes>(nodes), std::nullopt, TreemapSizeMode::logical, size);
    const auto bodies = std::make_shared<std::vector<ForceGraphLayout::Body>>(graph.bodies());
    std::vector<CheckedLabel> labels;
    for (const PlacedLabel& label : graph.placeLabels(mode)) {
        // Copied, so the shape test does not depend on the body list; the overlap test needs all
        // bodies and shares the list instead.
        const ForceGraphLayout::Body own = (*bodies)[label.owner];
        const auto overOther = [bodies, owner = label.owner](const QPolygonF& outline) -> std::string {
            const QRectF box = outline.boundingRect();
            for (std::size_t i = 0; i < bodies->size(); ++i) {
                const ForceGraphLayout::Body& body = (*bodies)[i];
                // Clamping the body's centre to the box gives the box's nearest point, and the
                // distance to it is compared with the radius. A body at (0, 0) with radius 5 and a
                // box whose near corner is (3, 4) are 5 apart: they touch, and the slack of 0.01
                // lets that pass.
                const double dx = body.position.x() - std::clamp(body.position.x(), box.left(), box.right());
                const double dy = body.position.y() - std::clamp(body.position.y(), box.top(), box.bottom());
                if (i != owner && std::hypot(dx, dy) < body.radius - 0.01) return "body " + std::to_string(i);
            }
            return {};
        };
        labels.push_back(
            {label.outline(), label.text,
             [own](QPointF p) { return std::hypot(p.x() - own.position.x(), p.y() - own.position.y()) <= own.radius; },
             overOther});
    }
    return labels;
}

// Shoelace formula: half the sum of the cross products of neighbouring corners. A 10 by 10 box at
// the origin sums to 200 and gives 100. The absolute value makes the winding direction irrelevant,
// a repeated closing point adds nothing, and an empty polygon gives 0.
double polygonArea(const QPolygonF& polygon) {
    double twice = 0;
    for (qsizetype i = 0; i < polygon.size(); ++i) {
        const QPointF& a = polygon[i];
        const QPointF& b = polygon[(i + 1) % polygon.size()];
        twice += a.x() * b.y() - b.x() * a.y();
    }
    return std::abs(twice) / 2;
}

// A grid of points over the label, its edges included (a hair inside).
std::vector<QPointF> samplePoints(const QPolygonF& outline) {
    std::vector<QPointF> points;
    constexpr int kAcross = 10;
    constexpr int kDown = 4;
    for (int i = 0; i <= kAcross; ++i) {
        for (int j = 0; j <= kDown; ++j) {
            // Runs from 0.001 to 0.999, which keeps the points off the exact edge, where rounding
            // could tip a hit test either way. On a label 100 wide the outermost points lie 0.1
            // inside.
            const double u = 0.001 + 0.998 * i / kAcross;
            const double v = 0.001 + 0.998 * j / kDown;
            // Interpolates along the top and bottom edges and then between them, so the grid turns
            // with a rotated label.
            const QPointF top = outline[0] + (outline[1] - outline[0]) * u;
            const QPointF bottom = outline[3] + (outline[2] - outline[3]) * u;
            points.push_back(top + (bottom - top) * v);
        }
    }
    return points;
}

struct ViewCase {
    const char* view;
    std::function<std::vector<CheckedLabel>(const Nodes&, QSizeF, TreemapLabelMode)> labels;
};

TEST(LabelPlacement, LabelsStayInsideTheirShapeAndTheCanvasAndClearOfEachOther) {
    const ViewCase views[] = {
        {"sunburst", sunburstLabels},      {"voronoi", voronoiLabels}, {"circle packing", circlePackingLabels},
        {"radial tree", radialTreeLabels}, {"sankey", sankeyLabels},   {"force graph", forceGraphLabels},
    };
    const QSizeF sizes[] = {QSizeF(1260, 780), QSizeF(700, 520), QSizeF(420, 330), QSizeF(330, 210)};
    for (const ViewCase& view : views) {
        SCOPED_TRACE(view.view);
        // Seeded anew for each view, and the adapters draw nothing from it, so each view gets the
        // same levels and modes, and adding a view does not shift the others.
        std::mt19937 random(4711);
        // These counts guard against an empty success: a view that placed no labels would pass
        // each check inside the loops.
        std::size_t placed = 0;
        std::size_t cut = 0;
        for (int round = 0; round < 40; ++round) {
            const Nodes nodes = randomLevel(random);
            const QSizeF size = sizes[round % 4];
            const std::vector<CheckedLabel> labels = view.labels(nodes, size, randomMode(random));
            const QRectF canvas(QPointF(0, 0), size);
            for (std::size_t i = 0; i < labels.size(); ++i) {
                const CheckedLabel& label = labels[i];
                SCOPED_TRACE(label.text.toStdString() + " in round " + std::to_string(round));
                // Stops the test at once, because samplePoints reads corners 0 to 3 without a
                // check.
                ASSERT_EQ(label.outline.size(), 4);
                const QRectF bounds = label.outline.boundingRect();
                EXPECT_TRUE(canvas.adjusted(-0.01, -0.01, 0.01, 0.01).contains(bounds));
                for (const QPointF p : samplePoints(label.outline)) {
                    EXPECT_TRUE(label.inShape(p)) << "at " << p.x() << ", " << p.y();
                }
                if (label.overOther) {
                    EXPECT_EQ(label.overOther(label.outline), "");
                }
                // Cut only at the end of a line.
                for (const QString& line : label.text.split(QLatin1Char('\n'))) {
                    EXPECT_FALSE(line.isEmpty());
                    EXPECT_FALSE(line.startsWith(kEllipsis));
                    // The first "…" must be the line's last character, so a second one further on
                    // fails too. `cut` counts lines, not labels.
                    const auto at = line.indexOf(kEllipsis);
                    EXPECT_TRUE(at < 0 || at == line.size() - 1);
                    if (at >= 0) ++cut;
                }
                // Looks only at earlier labels, so each pair is tested once. The shared area comes
                // from Qt's polygon clipping and not from LabelFit::outlinesOverlap, so a mistake
                // in that function cannot hide itself here.
                for (std::size_t j = 0; j < i; ++j) {
                    EXPECT_LT(polygonArea(labels[j].outline.intersected(label.outline)), 0.01)
                        << "over " << labels[j].text.toStdString();
                }
            }
            placed += labels.size();
        }
        // The random levels exercise both whole and cut labels in every view.
        EXPECT_GT(placed, 40u);
        EXPECT_GT(cut, 0u);
    }
}

TEST(LabelFit, CutsAtTheEndOrLeavesTheLabelOut) {
    // The fixed height of 20 used below has to hold one line of this font, or the expected fits
    // would come back empty.
    const QFont font = fontFor(TypeScale::caption.demiBold());
    const QString name = QStringLiteral("ubuntu-old.iso");
    const double whole = LabelFit::textWidth(name, font);
    // Room for all of it: untouched.
    EXPECT_EQ(LabelFit::fitLines({name}, font, whole + 1, 20), QStringList{name});
    // Half the room: its start and "…".
    const auto half = LabelFit::fitLines({name}, font, whole / 2, 20);
    ASSERT_TRUE(half);
    EXPECT_TRUE(half->front().startsWith(QStringLiteral("ubu")));
    EXPECT_TRUE(half->front().endsWith(kEllipsis));
    EXPECT_LE(LabelFit::textWidth(half->front(), font), whole / 2);
    // Too little room for a few letters: no stub, no label.
    EXPECT_FALSE(LabelFit::fitLines({name}, font, LabelFit::textWidth(QStringLiteral("u\u2026"), font) + 1, 20));
    // Even one letter is not shown wider than its room (Qt's eliding returns it whole).
    EXPECT_FALSE(LabelFit::fitLines({QStringLiteral("W")}, font, 2, 20));
    // A short name needs no more than itself.
    EXPECT_EQ(LabelFit::fitLines({QStringLiteral("ab")}, font, whole, 20), QStringList{QStringLiteral("ab")});
    // A second line that the height cannot take is left out; no line at all leaves the label out.
    const double line = LabelFit::lineHeight(font);
    // One and a half line heights hold the name but not the size line below it.
    EXPECT_EQ(LabelFit::fitLines({name, QStringLiteral("3 GB")}, font, whole + 1, line * 1.5), QStringList{name});
    EXPECT_FALSE(LabelFit::fitLines({name}, font, whole + 1, line * 0.5));
}

TEST(LabelFit, WrapsAtBlanksAndCutsTheLastLineItHas) {
    const QFont font = fontFor(TypeScale::fine.demiBold());
    const double line = LabelFit::lineHeight(font);
    const double word = LabelFit::textWidth(QStringLiteral("Campaign"), font);
    const QString text = QStringLiteral("Campaign Campaign Campaign Campaign");
    struct Case {
        const char* what;
        double width;
        // Height of the box in line heights. 2.5 leaves room for two whole lines.
        double lines;
        QStringList expected;
    };
    const Case cases[] = {
        {"all on one line", LabelFit::textWidth(text, font) + 1, 1, {text}},
        {"one word a line", word + 1, 4, QStringList(4, QStringLiteral("Campaign"))},
        // Two lines of room: the second takes the rest and ends in "…".
        {"cut on the last line", word + 1, 2.5, {QStringLiteral("Campaign"), QStringLiteral("Campai\u2026")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto wrapped = LabelFit::wrapLines(text, font, c.width, c.lines * line);
        ASSERT_TRUE(wrapped);
        // Must hold before the loop, which reads `expected` by the index of the wrapped line.
        ASSERT_EQ(wrapped->size(), c.expected.size());
        for (qsizetype i = 0; i < wrapped->size(); ++i) {
            EXPECT_LE(LabelFit::textWidth((*wrapped)[i], font), c.width);
            // Where the cut falls depends on the font's widths, so a line expected to end in "…"
            // is not compared letter by letter; only its width and its ending are checked.
            if (!c.expected[i].endsWith(kEllipsis)) {
                EXPECT_EQ((*wrapped)[i], c.expected[i]);
            }
        }
        if (c.expected.back().endsWith(kEllipsis)) {
            EXPECT_TRUE(wrapped->back().endsWith(kEllipsis));
        }
    }
    // A word wider than the box ends the label with its cut start; too narrow a box shows nothing.
    const auto cut = LabelFit::wrapLines(QStringLiteral("Supercalifragilistic word"), font, word, 3 * line);
    ASSERT_TRUE(cut);
    // There is height for three lines, yet the text stops at the cut word: the word after it gets
    // no line of its own.
    EXPECT_EQ(cut->size(), 1);
    EXPECT_TRUE(cut->front().startsWith(QStringLiteral("Sup")));
    EXPECT_TRUE(cut->front().endsWith(kEllipsis));
    EXPECT_FALSE(LabelFit::wrapLines(text, font, 4, 3 * line));
}

TEST(LabelFit, OutlinesOverlapOnlyWhenTheyShareInterior) {
    // The box is given relative to the origin and turned about it. {0, -5, 100, 10} is a strip
    // that starts at the origin, runs 100 along the turned direction and reaches 5 to either side.
    const auto turned = [](QRectF box, QPointF origin, double degrees) {
        PlacedLabel label;
        label.box = box;
        label.origin = origin;
        label.rotationDegrees = degrees;
        return label.outline();
    };
    struct Case {
        const char* what;
        QPolygonF a;
        QPolygonF b;
        bool overlap;
    };
    // Distances behind the turned rows: two parallel strips at 45 degrees, 30 apart along x, have
    // centre lines about 21.2 apart and need only 10. The crossing strips' centre lines meet at
    // (30, 30). The upright box's nearest corner, (20, 8), is about 8.5 from the centre line,
    // beyond the strip's half height of 5.
    const Case cases[] = {
        {"apart", boxOutline({0, 0, 10, 10}), boxOutline({20, 0, 10, 10}), false},
        {"edges touching", boxOutline({0, 0, 10, 10}), boxOutline({10, 0, 10, 10}), false},
        {"overlapping", boxOutline({0, 0, 10, 10}), boxOutline({9, 9, 10, 10}), true},
        {"one inside the other", boxOutline({0, 0, 10, 10}), boxOutline({2, 2, 3, 3}), true},
        // Turned labels whose bounding boxes meet but whose bodies do not.
        {"turned apart", turned({0, -5, 100, 10}, {0, 0}, 45), turned({0, -5, 100, 10}, {30, 0}, 45), false},
        {"turned crossing", turned({0, -5, 100, 10}, {0, 0}, 45), turned({0, -5, 100, 10}, {60, 0}, 135), true},
        // An upright box beside a turned label, inside its bounding box: only the turned label's
        // own axes keep them apart.
        {"upright beside turned", boxOutline({20, 0, 10, 8}), turned({0, -5, 100, 10}, {0, 0}, 45), false},
        {"upright on turned", boxOutline({30, 30, 5, 5}), turned({0, -5, 100, 10}, {0, 0}, 45), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LabelFit::outlinesOverlap(c.a, c.b), c.overlap) << c.what;
        // Asked the other way round as well: a test that tried only the first outline's axes would
        // get "upright beside turned" wrong in one of the two orders.
        EXPECT_EQ(LabelFit::outlinesOverlap(c.b, c.a), c.overlap) << c.what;
    }
}

} // namespace
} // namespace quorvane::app
