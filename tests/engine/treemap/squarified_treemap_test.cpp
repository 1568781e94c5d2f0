/*
 * Exercises the squarified layout, which turns weighted items and a rectangle into tiles with
 * areas in proportion to the weights. Small cases are compared with tiles worked out by hand, and
 * seeded random cases are checked for containment, overlap and area. A slow second implementation
 * of the layout then serves as the reference for a comparison bit by bit. The random tests share
 * one case generator, and their fixed seeds make a failing round repeatable.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/treemap/squarified_treemap.h"

using namespace quorvane;

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

struct Expected {
    std::string id;
    double x, y, width, height;
};

// Order counts: tile i must match expected i. The size check is an ASSERT because the loop indexes
// both vectors; it leaves only this helper, so the calling test goes on.
void expectPlacements(const std::vector<TreemapPlacement>& actual, const std::vector<Expected>& expected,
                      double tolerance) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "tile " << i << " (" << expected[i].id << ")");
        EXPECT_EQ(actual[i].id, expected[i].id);
        EXPECT_NEAR(actual[i].rect.x, expected[i].x, tolerance);
        EXPECT_NEAR(actual[i].rect.y, expected[i].y, tolerance);
        EXPECT_NEAR(actual[i].rect.width, expected[i].width, tolerance);
        EXPECT_NEAR(actual[i].rect.height, expected[i].height, tolerance);
    }
}

// Stricter than ==: it tells 0.0 from -0.0 and the smallest rounding difference, and it takes a
// NaN as equal to a NaN with the same bits.
bool sameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

bool sameBits(const Rect& a, const Rect& b) {
    return sameBits(a.x, b.x) && sameBits(a.y, b.y) && sameBits(a.width, b.width) && sameBits(a.height, b.height);
}

// A plain transcription of the layout that recomputes every row's worst aspect from scratch: the library's
// incremental row must produce exactly the same bits.
std::vector<TreemapPlacement> referenceLayout(std::vector<TreemapItem> items, const Rect& in) {
    // The negated comparison also drops NaN, which value <= 0 would let through.
    std::erase_if(items, [](const TreemapItem& i) { return !(i.value > 0); });
    // Heaviest first, with equal weights by identifier. The order decides both the rows and the
    // rounding of the sum below, so it has to be fixed before either is computed.
    std::stable_sort(items.begin(), items.end(), [](const TreemapItem& a, const TreemapItem& b) {
        return a.value != b.value ? a.value > b.value : a.id < b.id;
    });
    double total = 0;
    for (const auto& i : items) total += i.value;
    // r is the space still free and shrinks with each row laid out, while area keeps the size of
    // the whole rectangle, so that later rows are scaled like the first.
    Rect r = in.standardized();
    const double area = r.width * r.height;
    if (!(area > 0) || !(total > 0)) return {};

    std::vector<TreemapPlacement> out;
    // Places one finished row in the free space and cuts that space off r. It works on r and out
    // by reference, so rows must be passed in the order they were formed.
    auto layoutRow = [&](const std::vector<std::pair<std::string, double>>& row) {
        double sum = 0;
        for (const auto& e : row) sum += e.second;
        // With no space or no area left, the divisions below would give infinities or NaN. The
        // entries get tiles of no size at the corner of what remains, and r stays as it is.
        if (!(sum > 0) || !(r.width > 0) || !(r.height > 0)) {
            for (const auto& e : row) out.push_back({e.first, {r.minX(), r.minY(), 0, 0}});
            return;
        }
        // Wide or square space takes a column at its left edge. For areas 6 and 6 in 6 x 4, t = 12
        // / 4 = 3 and each tile is 6 / 3 = 2 high, which leaves 3 x 4 from x = 3.
        if (r.height <= r.width) {
            const double t = std::min(sum / r.height, r.width);
            double y = r.minY();
            for (std::size_t k = 0; k + 1 < row.size(); ++k) {
                out.push_back({row[k].first, {r.minX(), y, t, std::max(row[k].second / t, 0.0)}});
                y += row[k].second / t;
            }
            // The last tile runs to the far edge instead of using its own area, so the rounding of
            // the earlier heights leaves no gap there.
            out.push_back({row.back().first, {r.minX(), y, t, std::max(r.maxY() - y, 0.0)}});
            r = {r.minX() + t, r.minY(), std::max(r.width - t, 0.0), r.height};
        } else {
            // Tall space takes a row along its top, the same steps with the axes swapped. Areas 4
            // and 3 in the remaining 3 x 4 give t = 7 / 3 = 2.3333 and a first width of 4 / 2.3333
            // = 1.7143.
            const double t = std::min(sum / r.width, r.height);
            double x = r.minX();
            for (std::size_t k = 0; k + 1 < row.size(); ++k) {
                out.push_back({row[k].first, {x, r.minY(), std::max(row[k].second / t, 0.0), t}});
                x += row[k].second / t;
            }
            out.push_back({row.back().first, {x, r.minY(), std::max(r.maxX() - x, 0.0), t}});
            r = {r.minX(), r.minY() + t, r.width, std::max(r.height - t, 0.0)};
        }
    };
    auto areasOf = [](const std::vector<std::pair<std::string, double>>& row) {
        std::vector<double> a;
        for (const auto& e : row) a.push_back(e.second);
        return a;
    };

    std::vector<std::pair<std::string, double>> row;
    for (const auto& item : items) {
        // Dividing before multiplying is part of what is compared: area * value / total can round
        // differently in the last bit and would fail the bit comparison.
        std::pair<std::string, double> e{item.id, area * (item.value / total)};
        if (row.empty()) {
            row.push_back(e);
            continue;
        }
        // The side belongs to the space the open row will be laid in. It changes only after
        // layoutRow has cut r, so each candidate for one row is measured against the same side.
        const double side = std::max(std::min(r.width, r.height), 1.0);
        auto with = row;
        with.push_back(e);
        // An item joins as long as the worst aspect does not get worse, and a tie counts as
        // joining. With < here, equal items could split into separate rows.
        if (SquarifiedTreemap::worstAspect(areasOf(with), side) <= SquarifiedTreemap::worstAspect(areasOf(row), side)) {
            row = std::move(with);
        } else {
            layoutRow(row);
            // The refused item opens the next row without a test of its own, so a row is never
            // empty when it is laid out.
            row = {e};
        }
    }
    // The loop lays out a row only when a later item is refused, so the last row is still open
    // here.
    if (!row.empty()) layoutRow(row);
    return out;
}

struct RandomCase {
    std::vector<TreemapItem> items;
    Rect rect;
};

// Draws items and a rectangle from the caller's generator. Each weight is positive, so each item
// is owed a tile, and the numbered identifiers are unique, so weight and identifier together give
// a full order.
RandomCase randomCase(std::mt19937_64& rng, std::size_t maxItems) {
    std::uniform_int_distribution<std::size_t> count(1, maxItems);
    std::uniform_real_distribution<double> unit(0, 1);
    RandomCase c;
    const std::size_t n = count(rng);
    const bool fewValues = unit(rng) < 0.3; // many ties between equal weights
    for (std::size_t i = 0; i < n; ++i) {
        // Either whole numbers from 1 to 4, which tie often, or values from 1 to 1000000 spread
        // evenly over the powers of ten, which put very large and very small tiles side by side.
        const double w = fewValues ? std::floor(1 + unit(rng) * 4) : std::pow(10.0, unit(rng) * 6);
        c.items.push_back({"item-" + std::to_string(i), w});
    }
    // The last two shapes have a shorter side below 1, which brings in the lower bound of 1 on the
    // side used in the aspect test.
    const double shapes[][2] = {{1000, 600}, {600, 1000}, {500, 500}, {37.5, 2000}, {3000, 0.4}, {0.7, 0.9}};
    const auto& s = shapes[std::uniform_int_distribution<int>(0, 5)(rng)];
    c.rect = {unit(rng) * 200 - 100, unit(rng) * 200 - 100, s[0], s[1]};
    if (unit(rng) < 0.2) { // same rectangle written from its far corner
        c.rect = {c.rect.x + c.rect.width, c.rect.y + c.rect.height, -c.rect.width, -c.rect.height};
    }
    return c;
}

} // namespace

TEST(SquarifiedTreemap, WorkedExampleInARectangle) {
    // The weights sum to 24, the area of the rectangle, so each weight is its tile's area. Item a
    // alone has aspect 4 / 1.5 = 2.67 and b improves it to 1.5. Adding c would make a column 4
    // wide with c only 1 high, aspect 4, so c starts the next row in the remaining 3 x 4.
    const std::vector<TreemapItem> items{{"a", 6}, {"b", 6}, {"c", 4}, {"d", 3}, {"e", 2}, {"f", 2}, {"g", 1}};
    expectPlacements(SquarifiedTreemap::layout(items, {0, 0, 6, 4}),
                     {{"a", 0, 0, 3, 2},
                      {"b", 0, 2, 3, 2},
                      {"c", 3, 0, 1.7143, 2.3333},
                      {"d", 4.7143, 0, 1.2857, 2.3333},
                      {"e", 3, 2.3333, 1.2, 1.6667},
                      {"f", 4.2, 2.3333, 1.2, 1.6667},
                      {"g", 5.4, 2.3333, 0.6, 1.6667}},
                     1e-4);
}

TEST(SquarifiedTreemap, SmallCasesFromTheirOriginAndAlongTheShorterSide) {
    struct Case {
        const char* name;
        std::vector<TreemapItem> items;
        Rect rect;
        std::vector<Expected> expected;
    };
    // In the square case a owns three quarters of 100 x 100, a column 75 wide with aspect 1.33.
    // Sharing the full width with b would leave b 25 high, aspect 4, so b gets its own column from
    // x = 10 + 75 = 85.
    const std::vector<Case> cases{
        // A square counts as wide: its first row is a column along the left edge.
        {"square", {{"a", 3}, {"b", 1}}, {10, 20, 100, 100}, {{"a", 10, 20, 75, 100}, {"b", 85, 20, 25, 100}}},
        {"wide, equal weights by id",
         {{"b", 1}, {"a", 1}},
         {0, 0, 200, 100},
         {{"a", 0, 0, 100, 100}, {"b", 100, 0, 100, 100}}},
        {"tall, equal weights by id",
         {{"b", 1}, {"a", 1}},
         {0, 0, 100, 200},
         {{"a", 0, 0, 100, 100}, {"b", 0, 100, 100, 100}}},
        // Both rows have worst aspect 2 here: the tie keeps the second item in the first column.
        {"a tie joins the row", {{"b", 1}, {"a", 1}}, {0, 0, 1, 1}, {{"a", 0, 0, 1, 0.5}, {"b", 0, 0.5, 1, 0.5}}},
        {"one item fills it", {{"only", 42}}, {-5, 7, 33, 11}, {{"only", -5, 7, 33, 11}}},
        {"negative size is standardised",
         {{"a", 3}, {"b", 1}},
         {110, 120, -100, -100},
         {{"a", 10, 20, 75, 100}, {"b", 85, 20, 25, 100}}},
        {"unusable weights are skipped",
         {{"z", 0}, {"y", -3}, {"x", notANumber}, {"w", infinity}, {"v", 2}},
         {0, 0, 4, 2},
         {{"v", 0, 0, 4, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectPlacements(SquarifiedTreemap::layout(c.items, c.rect), c.expected, 1e-9);
    }
    // The one tile fills the rectangle exactly, not just nearly.
    EXPECT_EQ(SquarifiedTreemap::layout({{"only", 42}}, {-5, 7, 33, 11}).at(0).rect, (Rect{-5, 7, 33, 11}));
}

TEST(SquarifiedTreemap, UnusableInputYieldsNothing) {
    struct Case {
        const char* name;
        std::vector<TreemapItem> items;
        Rect rect;
    };
    // Each case spoils one thing and leaves the rest usable. The two weights of 1e308 are finite
    // by themselves, but their sum overflows to infinity, so the total needs a check as well as
    // the single weights.
    const std::vector<Case> cases{
        {"no items", {}, {0, 0, 10, 10}},
        {"zero weights", {{"a", 0}, {"b", 0}}, {0, 0, 10, 10}},
        {"negative weights", {{"a", -1}}, {0, 0, 10, 10}},
        {"NaN weight", {{"a", notANumber}}, {0, 0, 10, 10}},
        {"infinite weight", {{"a", infinity}}, {0, 0, 10, 10}},
        {"weights summing past the double range", {{"a", 1e308}, {"b", 1e308}}, {0, 0, 10, 10}},
        {"zero width", {{"a", 1}}, {0, 0, 0, 10}},
        {"zero height", {{"a", 1}}, {5, 5, 10, 0}},
        {"negative zero", {{"a", 1}}, {0, 0, -0.0, 10}},
        {"NaN rectangle", {{"a", 1}}, {0, 0, notANumber, 10}},
        {"infinite rectangle", {{"a", 1}}, {0, 0, infinity, 10}},
        {"infinite origin", {{"a", 1}}, {-infinity, 0, 10, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(SquarifiedTreemap::layout(c.items, c.rect).empty());
    }
}

TEST(SquarifiedTreemap, RepeatedIdentifiersEachGetATile) {
    // The total weight is 4 on an area of 400, so a weight of 1 is worth 100. Both tiles of the
    // repeated name must have that area and lie in different places, which fails if items are
    // merged by identifier.
    const auto tiles = SquarifiedTreemap::layout({{"same", 1}, {"same", 1}, {"other", 2}}, {0, 0, 40, 10});
    ASSERT_EQ(tiles.size(), 3u);
    EXPECT_EQ(tiles[0].id, "other");
    EXPECT_EQ(tiles[1].id, "same");
    EXPECT_EQ(tiles[2].id, "same");
    EXPECT_NE(tiles[1].rect, tiles[2].rect);
    EXPECT_NEAR(tiles[1].rect.width * tiles[1].rect.height, 100, 1e-9);
    EXPECT_NEAR(tiles[2].rect.width * tiles[2].rect.height, 100, 1e-9);
}

TEST(SquarifiedTreemap, InputOrderDoesNotChangeTheResult) {
    std::mt19937_64 rng(7);
    for (int round = 0; round < 20; ++round) {
        RandomCase c = randomCase(rng, 200);
        // Floating-point sums depend on the order of addition. Equal bits after the shuffle
        // therefore need the weights to be summed in an order that does not come from the input.
        const auto expected = SquarifiedTreemap::layout(c.items, c.rect);
        std::shuffle(c.items.begin(), c.items.end(), rng);
        const auto shuffled = SquarifiedTreemap::layout(c.items, c.rect);
        ASSERT_EQ(shuffled.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(shuffled[i].id, expected[i].id);
            EXPECT_TRUE(sameBits(shuffled[i].rect, expected[i].rect));
        }
    }
}

// Random weights (with and without ties) in wide, tall, square, thin and tiny rectangles: every positive
// item gets one tile, the tiles stay inside the rectangle, do not overlap, and have areas proportional to
// their weights.
TEST(SquarifiedTreemap, PropertyTilesPartitionTheRectangleProportionally) {
    std::mt19937_64 rng(20261213);
    for (int round = 0; round < 300; ++round) {
        const RandomCase c = randomCase(rng, 250);
        SCOPED_TRACE(testing::Message() << "round " << round << ", " << c.items.size() << " items in " << c.rect.width
                                        << " x " << c.rect.height);
        const auto tiles = SquarifiedTreemap::layout(c.items, c.rect);
        // An ASSERT, since tiles missing or added would make the area sums below meaningless.
        ASSERT_EQ(tiles.size(), c.items.size());

        const Rect bounds = c.rect.standardized();
        const double area = bounds.width * bounds.height;
        // Scaled to the longer side because rounding errors grow with the coordinates: for 1000 x
        // 600 the slack is 0.000001.
        const double edgeSlack = 1e-9 * std::max(bounds.width, bounds.height);
        std::map<std::string, double> weightOf;
        double total = 0;
        for (const auto& i : c.items) {
            weightOf[i.id] = i.value;
            total += i.value;
        }
        double covered = 0;
        for (const auto& t : tiles) {
            const Rect r = t.rect;
            ASSERT_GE(r.width, 0);
            ASSERT_GE(r.height, 0);
            EXPECT_GE(r.minX(), bounds.minX() - edgeSlack);
            EXPECT_GE(r.minY(), bounds.minY() - edgeSlack);
            EXPECT_LE(r.maxX(), bounds.maxX() + edgeSlack);
            EXPECT_LE(r.maxY(), bounds.maxY() + edgeSlack);
            const double wanted = area * weightOf.at(t.id) / total;
            // The tolerance is a share of the whole area, not of the tile's, since a tile at the
            // end of a row also takes up the rounding left by its neighbours.
            EXPECT_NEAR(r.width * r.height, wanted, 1e-7 * area) << t.id;
            covered += r.width * r.height;
        }
        // Together with the containment and overlap checks this rules out gaps: tiles that stay
        // inside, do not overlap and add up to the full area must cover it.
        EXPECT_NEAR(covered, area, 1e-7 * area);
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            for (std::size_t j = i + 1; j < tiles.size(); ++j) {
                const Rect& a = tiles[i].rect;
                const Rect& b = tiles[j].rect;
                // The length shared on each axis, negative when the tiles are apart. Neighbours
                // spanning 0 to 3 and 3 to 6 give 3 - 3 = 0, so only tiles that share more than
                // the slack on both axes count as overlapping.
                const double ox = std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX());
                const double oy = std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY());
                if (ox > edgeSlack && oy > edgeSlack) {
                    ADD_FAILURE() << tiles[i].id << " overlaps " << tiles[j].id << " by " << ox << " x " << oy;
                }
            }
        }
    }
}

TEST(SquarifiedTreemap, IncrementalWorstAspectIsBitIdenticalToTheDirectOne) {
    std::mt19937_64 rng(99);
    std::uniform_real_distribution<double> unit(0, 1);
    // The largest finite double is the answer for a row that cannot be measured: one that is
    // empty, holds a zero area or lies along a side of zero. As the worst possible score it still
    // compares normally, unlike NaN.
    constexpr double unusable = std::numeric_limits<double>::max();
    EXPECT_EQ(SquarifiedTreemap::worstAspect({}, 10), unusable);
    EXPECT_EQ(SquarifiedTreemap::RowAspect{}.worst(10), unusable);
    EXPECT_EQ(SquarifiedTreemap::worstAspect(std::vector<double>{1, 0}, 10), unusable);
    EXPECT_EQ(SquarifiedTreemap::worstAspect(std::vector<double>{1}, 0), unusable);
    // An area of 4 along a side of 2 is 2 thick, a square, which has the best possible aspect of
    // 1.
    EXPECT_EQ(SquarifiedTreemap::worstAspect(std::vector<double>{4}, 2), 1.0);

    for (int round = 0; round < 200; ++round) {
        const double side = round % 5 == 0 ? 1.0 : std::pow(10.0, unit(rng) * 6 - 1);
        SquarifiedTreemap::RowAspect row;
        std::vector<double> areas;
        for (int k = 0; k < 400; ++k) {
            // Every seventh round uses only the areas 0, 1 and 2, for zeros and many ties; the
            // others mix sizes up to 100000000 so that the running sum has to round.
            const double a = round % 7 == 0 ? std::floor(unit(rng) * 3) : unit(rng) * std::pow(10.0, unit(rng) * 8);
            std::vector<double> with = areas;
            with.push_back(a);
            // Asked before add, so worstWith must foresee the row with a in it and leave the row
            // itself unchanged. If it kept a, the check after add would see it twice.
            ASSERT_TRUE(sameBits(row.worstWith(a, side), SquarifiedTreemap::worstAspect(with, side)));
            row.add(a);
            areas = std::move(with);
            ASSERT_TRUE(sameBits(row.worst(side), SquarifiedTreemap::worstAspect(areas, side)));
        }
    }
}

TEST(SquarifiedTreemap, LayoutIsBitIdenticalToTheDirectlyComputedOne) {
    std::mt19937_64 rng(4242);
    for (int round = 0; round < 150; ++round) {
        const RandomCase c = randomCase(rng, 300);
        const auto expected = referenceLayout(c.items, c.rect);
        const auto actual = SquarifiedTreemap::layout(c.items, c.rect);
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            // Identifiers come first: a difference there means another order or another split into
            // rows, while equal identifiers with different bits point to the arithmetic.
            ASSERT_EQ(actual[i].id, expected[i].id) << "round " << round << " tile " << i;
            ASSERT_TRUE(sameBits(actual[i].rect, expected[i].rect)) << "round " << round << " tile " << i;
        }
    }
}

// When rounding uses up the rectangle before the last rows, those rows still get a tile each, of no size, at
// the rectangle's edge: one tile per positive weight, whatever the weights.
TEST(SquarifiedTreemap, EveryWeightKeepsATileWhenRoundingUsesUpTheRectangle) {
    std::vector<TreemapItem> items;
    // Counting from 100 keeps the identifiers equally long, so their byte order is also their
    // numeric order. The big weights sum to 3.4e16, where neighbouring doubles are 4 apart, so
    // adding a weight of 1 to that sum changes nothing.
    for (int i = 0; i < 34; ++i) items.push_back({"big-" + std::to_string(100 + i), 1e15});
    for (int i = 0; i < 12; ++i) items.push_back({"small-" + std::to_string(100 + i), 1});
    const auto tiles = SquarifiedTreemap::layout(items, {0, 0, 1, 1});
    ASSERT_EQ(tiles.size(), 46u);
    double covered = 0;
    for (const auto& t : tiles) {
        EXPECT_GE(t.rect.width, 0);
        EXPECT_GE(t.rect.height, 0);
        EXPECT_GE(t.rect.minX(), 0);
        EXPECT_GE(t.rect.minY(), 0);
        EXPECT_LE(t.rect.maxX(), 1 + 1e-12);
        EXPECT_LE(t.rect.maxY(), 1 + 1e-12);
        covered += t.rect.width * t.rect.height;
    }
    EXPECT_NEAR(covered, 1, 1e-9);
    // The big items sort first and take indexes 0 to 33, so the small ones must follow from 34 on,
    // still present although they have next to no area.
    for (std::size_t i = 34; i < tiles.size(); ++i) {
        EXPECT_EQ(tiles[i].id.rfind("small-", 0), 0u);
    }
}

// Below one point of shorter side the aspect test measures against a side of 1: two equal items in a strip
// 0.01 high share one column (with the true side of 0.01 each would take a column of its own).
TEST(SquarifiedTreemap, AspectTestUsesAtLeastOnePointOfSide) {
    // Each item has area 0.15. Measured against a side of 1, one alone has aspect 1 / 0.15 = 6.67
    // and two together 0.5 / 0.3 = 1.67, so b joins. Against 0.01 it would be 1500 alone and 6000
    // together.
    expectPlacements(SquarifiedTreemap::layout({{"b", 1}, {"a", 1}}, {0, 0, 30, 0.01}),
                     {{"a", 0, 0, 30, 0.005}, {"b", 0, 0.005, 30, 0.005}}, 1e-12);
}

// Equal weights are ordered by the identifiers' bytes, also past a long shared beginning, for a shorter
// identifier that is the beginning of a longer one, and for bytes above 0x7F.
TEST(SquarifiedTreemap, EqualWeightsFollowIdentifierByteOrder) {
    const std::vector<std::string> ids{"node-abcdefgZ", "node-abcdefgA", "node-abc",     "node-abc\xC3\xA9",
                                       "node-abcdefg",  "Node",          "node-abc\x01", "node-abcdefgA1"};
    std::vector<TreemapItem> items;
    for (const auto& id : ids) items.push_back({id, 2});
    // Weight goes before identifier: by bytes alone this one would come after "Node", yet it must
    // be first.
    items.push_back({"heavier", 3});
    const auto tiles = SquarifiedTreemap::layout(items, {0, 0, 90, 10});
    std::vector<std::string> expected = ids;
    // std::string compares its characters as unsigned bytes, so 0xC3 sorts after the ASCII
    // letters. A comparison through signed char would put it before them.
    std::sort(expected.begin(), expected.end());
    expected.insert(expected.begin(), "heavier");
    std::vector<std::string> actual;
    for (const auto& t : tiles) actual.push_back(t.id);
    EXPECT_EQ(actual, expected);
}
