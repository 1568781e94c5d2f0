/*
 * Checks an endless falling-block animation that depends on time, canvas size and colour scheme.
 * The time picks a cycle of 79.3 s, the cycle's number seeds the weights, the weights divide the
 * canvas into 44 stones, and the stones are ordered into turns. A Wall makes one frame from that
 * and keeps its layout between calls, so the test that counts layouts depends on the order of its
 * calls. Expected positions are worked out here from the timing formulas.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "app/features/theater/falling_blocks.h"

namespace quorvane::app {
namespace {

TEST(FallingBlocks, SplitMixAndWeightsOfSeedZero) {
    FallingBlocks::SplitMix64 random(0);
    EXPECT_NEAR(random.next(), 0.566343, 1e-6);
    EXPECT_NEAR(random.next(), 0.946291, 1e-6);
    EXPECT_NEAR(random.next(), 0.896498, 1e-6);

    const std::vector<double> w = FallingBlocks::weights(0);
    ASSERT_EQ(w.size(), 44u);
    EXPECT_NEAR(w.front(), 1.0071, 5e-5);
    // Weights come largest first, so the reversed range must be ascending.
    EXPECT_TRUE(std::is_sorted(w.rbegin(), w.rend()));
    for (double weight : w) {
        EXPECT_GE(weight, 0.008);
        EXPECT_LT(weight, 1.008);
    }
    // The seed's state wraps instead of overflowing.
    FallingBlocks::SplitMix64 high(UINT64_MAX);
    const double value = high.next();
    EXPECT_GE(value, 0.0);
    EXPECT_LT(value, 1.0);
}

TEST(FallingBlocks, TheWallFillsItsRectangleWithFortyFourStones) {
    const QRectF area(0, 0, 1260, 780);
    const auto stones = FallingBlocks::computeLayout(0, area);
    ASSERT_EQ(stones.size(), 44u);
    double total = 0;
    std::set<std::string> ids;
    for (const TreemapPlacement& stone : stones) {
        total += stone.rect.width * stone.rect.height;
        ids.insert(stone.id);
    }
    EXPECT_NEAR(total, area.width() * area.height(), 1e-6 * total);
    EXPECT_TRUE(ids.contains("stone-0"));
    EXPECT_TRUE(ids.contains("stone-43"));
    // The same seed and size give the same wall; the next cycle's seed another.
    EXPECT_EQ(FallingBlocks::computeLayout(0, area), stones);
    EXPECT_EQ(FallingBlocks::cycleSeed(79.2), 0u);
    EXPECT_EQ(FallingBlocks::cycleSeed(79.4), 1u);
    EXPECT_NE(FallingBlocks::computeLayout(FallingBlocks::cycleSeed(79.4), area),
              FallingBlocks::computeLayout(FallingBlocks::cycleSeed(79.2), area));
}

TEST(FallingBlocks, DropOrderIsByRowFromTheBottomThenLeftEdgeTiesInPlacementOrder) {
    // H = 700: rows of 50. Two stones share row 0 and left edge: the earlier keeps its place.
    const std::vector<TreemapPlacement> stones = {
        {"a", Rect{300, 0, 100, 640}},  // bottom 640: row 1
        {"b", Rect{200, 650, 100, 50}}, // row 0, left 200
        {"c", Rect{0, 660, 100, 40}},   // row 0, left 0
        {"d", Rect{200, 680, 50, 20}},  // row 0, left 200, after "b"
        {"e", Rect{0, 0, 100, 400}},    // bottom 400: row 6
    };
    // The result is indexed like the input and holds each stone's turn. Rows count up from the
    // bottom edge: "a" ends 60 above it, and 60 / 50 gives row 1.
    EXPECT_EQ(FallingBlocks::dropTurns(stones, 700), (std::vector<std::size_t>{3, 1, 0, 2, 4}));
    // Rows are at least 24 high: H = 140 gives rows of 24, not 10.
    const std::vector<TreemapPlacement> low = {{"x", Rect{50, 0, 10, 117}}, {"y", Rect{0, 0, 10, 115}}};
    // The bottoms lie 23 and 25 above the edge, so rows of 24 put x in row 0 and y in row 1. With
    // rows of 10 both would be in row 2, and y would go first for its smaller left edge.
    EXPECT_EQ(FallingBlocks::dropTurns(low, 140), (std::vector<std::size_t>{0, 1}));
}

// Turn n starts at 1.3 n seconds and falls for 1.8 s. Turn 3 started at 3.9 and landed at 5.7;
// turn 4 started at 5.2 and is 1.3 s into its fall; turn 5 is only just due and not yet in the
// frame.
TEST(FallingBlocks, AtSixAndAHalfSecondsFourStonesRestAndTheFifthFalls) {
    FallingBlocks::Wall wall;
    const QSizeF size(1260, 780);
    const FallingBlocks::Frame frame = wall.frame(6.5, size, ColorScheme::dark);
    ASSERT_EQ(frame.stones.size(), 5u);
    std::set<std::size_t> turns;
    for (const FallingBlocks::Stone& stone : frame.stones) {
        turns.insert(stone.turn);
        const QRectF inset = stone.resting.adjusted(1.2, 1.2, -1.2, -1.2);
        if (stone.turn < 4) {
            EXPECT_EQ(stone.rect, inset) << stone.turn;
        } else {
            // A fall starts with the cell's bottom edge 30 above the canvas, and the height left
            // shrinks with the cube of the time left: (1 - 1.3 / 1.8)^3 is about 0.0214. A cell
            // ending at 780 would still hang about 17 too high.
            const double raised = inset.top() - stone.rect.top();
            EXPECT_NEAR(raised, (stone.resting.bottom() + 30) * 0.0214, 0.001 * (stone.resting.bottom() + 30));
            EXPECT_NEAR(raised, (stone.resting.bottom() + 30) * std::pow(1 - 1.3 / 1.8, 3), 1e-9);
            EXPECT_DOUBLE_EQ(stone.rect.left(), inset.left());
        }
        EXPECT_EQ(stone.fill, FallingBlocks::stoneFill(stone.index, ColorScheme::dark));
    }
    EXPECT_EQ(turns, (std::set<std::size_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(frame.edge, QColor::fromRgbF(1, 1, 1, 0.14f));
    EXPECT_EQ(wall.frame(6.5, size, ColorScheme::light).edge, QColor::fromRgbF(0, 0, 0, 0.11f));
}

TEST(FallingBlocks, NothingBeforeTimeOnSmallCanvasesOrInTheEmptyPhase) {
    FallingBlocks::Wall wall;
    EXPECT_TRUE(wall.frame(-1, QSizeF(1260, 780), ColorScheme::dark).stones.empty());
    EXPECT_EQ(FallingBlocks::cycleSeed(-1), 0u);
    EXPECT_TRUE(wall.frame(30, QSizeF(40, 780), ColorScheme::dark).stones.empty());
    EXPECT_TRUE(wall.frame(30, QSizeF(780, 40), ColorScheme::dark).stones.empty());
    EXPECT_TRUE(wall.frame(79.2, QSizeF(1260, 780), ColorScheme::dark).stones.empty());
    // The next cycle's first stone has begun to fall.
    const FallingBlocks::Frame next = wall.frame(79.4, QSizeF(1260, 780), ColorScheme::dark);
    ASSERT_EQ(next.stones.size(), 1u);
    EXPECT_EQ(next.stones[0].turn, 0u);
    // The whole wall rests between falling in and dropping out.
    EXPECT_EQ(wall.frame(60, QSizeF(1260, 780), ColorScheme::dark).stones.size(), 44u);
    // Turn 43 starts at 55.9 s and lands at 57.7, and the drop begins at 62.7, so phase 60 shows
    // all 44 stones in cycle 1 as in cycle 0.
    EXPECT_EQ(wall.frame(60 + 79.3, QSizeF(1260, 780), ColorScheme::dark).stones.size(), 44u);
}

// Stones leave 0.3 s apart. The last, turn 43, starts at 62.7 + 12.9 = 75.6 s; by 77.7 it has sunk
// 209.5 x 2.1^2, about 924, which is more than the height of 780.
TEST(FallingBlocks, DroppingOutFallsInTurnAndLeavesBelowTheBottom) {
    FallingBlocks::Wall wall;
    const QSizeF size(1260, 780);
    // 1 s into the drop: turns 0 to 3 have started (d > 0), the rest still rest.
    const FallingBlocks::Frame frame = wall.frame(62.7 + 1.0, size, ColorScheme::light);
    const double gravity = 0.5 * 2.6 * 780 / (2.2 * 2.2);
    for (const FallingBlocks::Stone& stone : frame.stones) {
        const double d = 1.0 - 0.3 * double(stone.turn);
        // Turn 0 has sunk about 209.5 and turn 3 (d = 0.1) about 2.1. Turn 4 has d = -0.2, whose
        // square would move it too, hence the condition.
        const double shift = d > 0 ? gravity * d * d : 0;
        EXPECT_NEAR(stone.rect.top(), stone.resting.top() + 1.2 + shift, 1e-9) << stone.turn;
        EXPECT_EQ(stone.fill, FallingBlocks::stoneFill(stone.index, ColorScheme::light));
    }
    // Near the end of the drop every stone has left.
    EXPECT_TRUE(wall.frame(77.7, size, ColorScheme::light).stones.empty());
}

TEST(FallingBlocks, TheWallIsLaidOutOncePerCycleAndSize) {
    FallingBlocks::Wall wall;
    wall.frame(20, QSizeF(1260, 780), ColorScheme::dark);
    // Neither the scheme nor a fraction of a unit may cause a new layout: 780.7 must not count as
    // 781.
    wall.frame(21, QSizeF(1260.4, 780.7), ColorScheme::light);
    EXPECT_EQ(wall.layoutComputations(), 1u);
    wall.frame(21 + 79.3, QSizeF(1260, 780), ColorScheme::dark);
    EXPECT_EQ(wall.layoutComputations(), 2u);
    // A resize mid-cycle lays out the same seed anew.
    wall.frame(22 + 79.3, QSizeF(900, 780), ColorScheme::dark);
    EXPECT_EQ(wall.layoutComputations(), 3u);
}

TEST(FallingBlocks, GreysCycleEverySixStonesAndTheClockCountsFrom2001) {
    EXPECT_EQ(FallingBlocks::stoneFill(0, ColorScheme::dark), QColor::fromRgbF(0.085f, 0.085f, 0.085f));
    EXPECT_NEAR(FallingBlocks::stoneFill(5, ColorScheme::dark).redF(), 0.15, 1e-4);
    EXPECT_EQ(FallingBlocks::stoneFill(6, ColorScheme::dark), FallingBlocks::stoneFill(0, ColorScheme::dark));
    EXPECT_NEAR(FallingBlocks::stoneFill(0, ColorScheme::light).redF(), 0.905, 1e-4);
    EXPECT_NEAR(FallingBlocks::stoneFill(5, ColorScheme::light).redF(), 0.795, 1e-4);
    EXPECT_DOUBLE_EQ(FallingBlocks::clockSeconds(Timestamp{978307200.0 + 6.5}), 6.5);
    // Adding 79.3 rounds the sum and fmod carries that error along, so a plain 6.5 could miss by
    // more than EXPECT_DOUBLE_EQ allows.
    EXPECT_DOUBLE_EQ(FallingBlocks::cyclePhase(79.3 + 6.5), std::fmod(79.3 + 6.5, 79.3));
}

} // namespace
} // namespace quorvane::app
