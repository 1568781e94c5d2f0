/*
 * Checks how the engine's value types compare and hash. A Rect may carry a negative width or
 * height, so the tests hold it to one meaning: corners, equality and hash all follow the form with
 * sizes of zero or more. Placements must inherit that from their Rect.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/treemap/rect.h"
#include "engine/treemap/treemap_item.h"
#include "engine/treemap/treemap_placement.h"

using namespace quorvane;

TEST(Rect, NegativeSizesAreReadStandardised) {
    struct Case {
        Rect rect;
        double minX, minY, maxX, maxY;
    };
    // A negative size runs back from the origin: {10, 20, -5, 3} spans x from 10 - 5 = 5 to 10,
    // and y from 20 to 23.
    const Case cases[] = {
        {{0, 0, 6, 4}, 0, 0, 6, 4},        {{6, 4, -6, -4}, 0, 0, 6, 4}, {{10, 20, -5, 3}, 5, 20, 10, 23},
        {{10, 20, 5, -3}, 10, 17, 15, 20}, {{1, 2, 0, 0}, 1, 2, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.x << "," << c.rect.y << "," << c.rect.width << "," << c.rect.height);
        EXPECT_EQ(c.rect.minX(), c.minX);
        EXPECT_EQ(c.rect.minY(), c.minY);
        EXPECT_EQ(c.rect.maxX(), c.maxX);
        EXPECT_EQ(c.rect.maxY(), c.maxY);
        const Rect s = c.rect.standardized();
        EXPECT_GE(s.width, 0);
        EXPECT_GE(s.height, 0);
        EXPECT_EQ(s.x, c.minX);
        EXPECT_EQ(s.y, c.minY);
    }
}

TEST(Rect, EqualityAndHashFollowTheStandardisedForm) {
    const Rect a{0, 0, 6, 4};
    const Rect b{6, 4, -6, -4};
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<Rect>{}(a), std::hash<Rect>{}(b));
    EXPECT_NE(a, (Rect{0, 0, 6, 5}));
    EXPECT_NE(a, (Rect{0, 0, -6, 4}));
    // Zero and negative zero compare equal but differ in their bits, so a hash taken from the raw
    // bits would break the rule that equal keys hash alike.
    EXPECT_EQ((Rect{0, 0, 0.0, 1}), (Rect{0, 0, -0.0, 1}));
    EXPECT_EQ(std::hash<Rect>{}(Rect{0, 0, 0.0, 1}), std::hash<Rect>{}(Rect{0, 0, -0.0, 1}));

    const TreemapPlacement p{"a", a};
    const TreemapPlacement q{"a", b};
    EXPECT_EQ(p, q);
    EXPECT_EQ(std::hash<TreemapPlacement>{}(p), std::hash<TreemapPlacement>{}(q));
    EXPECT_NE(p, (TreemapPlacement{"b", a}));

    EXPECT_EQ((TreemapItem{"a", 1}), (TreemapItem{"a", 1}));
    EXPECT_NE((TreemapItem{"a", 1}), (TreemapItem{"a", 2}));
    EXPECT_EQ(std::hash<TreemapItem>{}(TreemapItem{"a", 1}), std::hash<TreemapItem>{}(TreemapItem{"a", 1}));
}
