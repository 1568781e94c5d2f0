#include <gtest/gtest.h>

#include "app/features/workspace/header_bar_layout.h"

namespace quorvane::app {
namespace {

HeaderBarMeasures measures(double scopeWidth) {
    HeaderBarMeasures m;
    m.scope = QSizeF(scopeWidth, 52);
    m.chooseWidth = 110;
    m.toolsTitleWidth = 24;
    m.capsuleHeight = 32;
    return m;
}

TEST(HeaderBarLayout, TrailingControlsSitAtTheEndSixteenApart) {
    const HeaderBarLayout layout = HeaderBarLayout::make(1440, measures(300));
    // KPI 20 in from the end, then appearance, AI and the capsule, each 16 before the next.
    EXPECT_EQ(layout.kpi, QRectF(1440 - 20 - 32, 21, 32, 30));
    EXPECT_EQ(layout.appearance.right(), layout.kpi.left() - 16);
    EXPECT_EQ(layout.ai.right(), layout.appearance.left() - 16);
    EXPECT_EQ(layout.capsule.right(), layout.ai.left() - 16);
    EXPECT_EQ(layout.capsule.size(), QSizeF(272, 32));
    EXPECT_EQ(layout.capsule.top(), 20);
    // The tools group is 6 apart inside, 16 before the capsule; the divider 1 × 24.
    EXPECT_EQ(layout.diff.right(), layout.capsule.left() - 16);
    EXPECT_EQ(layout.compare.right(), layout.diff.left() - 6);
    EXPECT_EQ(layout.toolsTitle.right(), layout.compare.left() - 6);
    EXPECT_EQ(layout.toolsTitle.width(), 24);
    EXPECT_EQ(layout.toolsDivider.right(), layout.toolsTitle.left() - 6);
    EXPECT_EQ(layout.toolsDivider.size(), QSizeF(1, 24));
    EXPECT_EQ(layout.toolsDivider.top(), 24);
    EXPECT_EQ(layout.choose.right(), layout.toolsDivider.left() - 16);
    EXPECT_EQ(layout.choose.size(), QSizeF(110, 30));
    for (const QRectF& small : {layout.compare, layout.diff, layout.ai, layout.appearance, layout.kpi}) {
        EXPECT_EQ(small.size(), QSizeF(32, 30));
        EXPECT_EQ(small.center().y(), 36);
    }
    // The scope button keeps its own width at the leading end.
    EXPECT_EQ(layout.scope, QRectF(20, 10, 300, 52));
}

TEST(HeaderBarLayout, TheScopeButtonGivesWayToTheSpacerMinimum) {
    // Choose starts at 1440 − 20 − 3 × 48 − 272 − 16 − 32 − 6 − 32 − 6 − 24 − 6 − 1 − 16 − 110 = 755.
    const HeaderBarLayout wide = HeaderBarLayout::make(1440, measures(2000));
    EXPECT_EQ(wide.choose.left(), 755);
    EXPECT_EQ(wide.scope.width(), 755 - 16 - 20 - 16 - 20);
    // A bar narrower than its folded controls leaves the scope button empty, never negative.
    const HeaderBarLayout narrow = HeaderBarLayout::make(400, measures(300));
    EXPECT_EQ(narrow.scope.width(), 0);
    EXPECT_EQ(narrow.kpi.right(), 380);
}

TEST(HeaderBarLayout, ANarrowBarFoldsLowestPriorityFirstAndKeepsEveryControlReachable) {
    struct Case {
        double width;
        HeaderFold fold;
    };
    // A 300 wide scope button keeps its whole width down to 1057 with everything shown; then the
    // Tools title (24 + 6) goes, down to 1027; then choose (110 + 16, the "…" button taking
    // 32 + 16), down to 949; then the Tools group (93), down to 856; then the appearance menu.
    for (const Case c : {Case{1440, HeaderFold::none}, Case{1057, HeaderFold::none}, Case{1056, HeaderFold::toolsTitle},
                         Case{1027, HeaderFold::toolsTitle}, Case{1026, HeaderFold::choose},
                         Case{949, HeaderFold::choose}, Case{948, HeaderFold::tools}, Case{856, HeaderFold::tools},
                         Case{855, HeaderFold::appearance}, Case{700, HeaderFold::appearance}}) {
        SCOPED_TRACE(c.width);
        const HeaderBarLayout layout = HeaderBarLayout::make(c.width, measures(300));
        EXPECT_EQ(layout.fold, c.fold);
        // Shown controls inside the bar, apart from one another; folded ones in the menu.
        std::vector<QRectF> shown{layout.scope, layout.capsule, layout.ai, layout.kpi};
        const auto add = [&](HeaderOverflowItem item, const QRectF& rect) {
            if (layout.shows(item)) {
                shown.push_back(rect);
            } else {
                EXPECT_TRUE(rect.isEmpty());
            }
        };
        add(HeaderOverflowItem::choose, layout.choose);
        add(HeaderOverflowItem::compare, layout.compare);
        add(HeaderOverflowItem::diff, layout.diff);
        add(HeaderOverflowItem::appearance, layout.appearance);
        if (!layout.overflow.empty()) shown.push_back(layout.overflowButton);
        EXPECT_EQ(layout.overflowButton.isEmpty(), layout.overflow.empty());
        for (std::size_t i = 0; i < shown.size(); ++i) {
            EXPECT_GE(shown[i].left(), 20);
            EXPECT_LE(shown[i].right(), c.width - 20);
            for (std::size_t j = i + 1; j < shown.size(); ++j) EXPECT_FALSE(shown[i].intersects(shown[j]));
        }
        EXPECT_EQ(layout.toolsTitle.isEmpty(), c.fold != HeaderFold::none);
        if (c.fold != HeaderFold::appearance) {
            EXPECT_GE(layout.scope.width(), HeaderBarLayout::kScopeMinimumWidth);
        }
    }
}

TEST(HeaderBarLayout, ANarrowScopeButtonFoldsNothing) {
    // The scope button asks for less than the floor: the bar folds only when it cannot have that.
    const HeaderBarLayout layout = HeaderBarLayout::make(900, measures(120));
    EXPECT_EQ(layout.fold, HeaderFold::none);
    EXPECT_EQ(layout.scope.width(), 120);
}

TEST(HeaderBarLayout, TheProgressBarIsAtLeastSixLongAndRunsAlongTheBottom) {
    const QSizeF capsule(272, 32);
    struct Case {
        double fraction;
        double width;
    };
    for (const Case c :
         {Case{0.001, 6}, Case{0.0, 6}, Case{0.4, 0.4 * 272}, Case{1.0, 272}, Case{1.7, 272}, Case{-0.5, 6}}) {
        SCOPED_TRACE(c.fraction);
        const QRectF bar = headerProgressBar(capsule, c.fraction);
        EXPECT_DOUBLE_EQ(bar.width(), c.width);
        EXPECT_EQ(bar.height(), 2);
        EXPECT_EQ(bar.left(), 0);
        EXPECT_EQ(bar.top(), 32 - 3);
    }
}

TEST(HeaderBarLayout, TheCapsuleRowIsTwoHundredFiftyWideInsideElevenOfPadding) {
    const HeaderCapsuleLayout inner = HeaderCapsuleLayout::make(QSizeF(272, 32), QSizeF(16, 16));
    EXPECT_EQ(inner.dot, QRectF(11, 12.5, 7, 7));
    EXPECT_EQ(inner.scanButton, QRectF(261 - 16, 8, 16, 16));
    EXPECT_EQ(inner.text.left(), 11 + 7 + 7);
    EXPECT_EQ(inner.text.right(), 261 - 16 - 7);
    EXPECT_EQ(inner.text.height(), 16);
}

TEST(HeaderBarLayout, TheScopeButtonPadsItsTileAndColumn) {
    // The 38-high tile decides the height when the two lines are shorter.
    EXPECT_EQ(ScopeButtonLayout::preferredSize(200, 18, 150, 14), QSizeF(8 + 38 + 16 + 200 + 8, 38 + 14));
    EXPECT_EQ(ScopeButtonLayout::preferredSize(100, 20, 180, 20), QSizeF(8 + 38 + 16 + 180 + 8, 44 + 14));
    const ScopeButtonLayout layout = ScopeButtonLayout::make(QSizeF(270, 52), 18, 14);
    EXPECT_EQ(layout.tile, QRectF(8, 7, 38, 38));
    EXPECT_EQ(layout.firstLine, QRectF(62, 8, 200, 18));
    EXPECT_EQ(layout.secondLine, QRectF(62, 30, 200, 14));
}

TEST(HeaderBarLayout, TheScopeNameGivesWayBeforeTheVolumeName) {
    // 35 of the line go to the two chevrons and the three gaps between the four parts.
    struct Case {
        double line, volume, root, volumeRoom, rootRoom;
    };
    for (const Case& c : {Case{300, 100, 80, 100, 80}, Case{200, 100, 80, 100, 65}, Case{130, 100, 80, 95, 0},
                          Case{20, 100, 80, 0, 0}}) {
        const auto room = ScopeFirstLine::room(c.line, c.volume, c.root);
        EXPECT_EQ(room.volume, c.volumeRoom) << c.line;
        EXPECT_EQ(room.root, c.rootRoom) << c.line;
    }
}

TEST(HeaderBarLayout, TheScopeLinesPlaceTheirPartsAsTheyAreMeasured) {
    const ScopeFirstLine first = ScopeFirstLine::make(QRectF(62, 8, 300, 18), 100, 80);
    EXPECT_EQ(first.volume, QRectF(62, 8, 101, 18));
    EXPECT_EQ(first.pathChevron, QRectF(168, 8, 9, 18));
    EXPECT_EQ(first.root, QRectF(183, 8, 81, 18));
    EXPECT_EQ(first.scopeChevron, QRectF(269, 8, 8, 18));
    // The measured width is where painting ends.
    EXPECT_EQ(first.width, 100 + 6 + 9 + 6 + 80 + 6 + 8);
    EXPECT_EQ(ScopeFirstLine::make(QRectF(), 100, 80).width, first.width);
    // Without a scope name the scope chevron follows the volume name, with no path chevron between.
    const ScopeFirstLine alone = ScopeFirstLine::make(QRectF(62, 8, 300, 18), 100, 0);
    EXPECT_TRUE(alone.pathChevron.isEmpty());
    EXPECT_EQ(alone.scopeChevron, QRectF(168, 8, 8, 18));
    EXPECT_EQ(alone.width, 100 + 6 + 8);

    const ScopeSecondLine second = ScopeSecondLine::make(QRectF(62, 30, 300, 14), {40, 25});
    ASSERT_EQ(second.figures.size(), 2u);
    EXPECT_EQ(second.figures[0].symbol, QRectF(62, 30, 13, 14));
    EXPECT_EQ(second.figures[0].text, QRectF(79, 30, 41, 14));
    EXPECT_EQ(second.figures[1].symbol, QRectF(131, 30, 13, 14));
    EXPECT_EQ(second.figures[1].text, QRectF(148, 30, 26, 14));
    EXPECT_EQ(second.width, 13 + 4 + 40 + 12 + 13 + 4 + 25);
    EXPECT_EQ(ScopeSecondLine::make(QRectF(), {}).width, 0);
}

// The figures never run past the line: a figure with shorter texts takes them, from the last one,
// before any figure is left off; a figure is shown whole or not at all.
TEST(HeaderBarLayout, TheSecondLineFoldsItsFiguresIntoItsWidth) {
    // Bytes, files, coverage, and the change in three lengths.
    const std::vector<std::vector<double>> forms{{40}, {25}, {60}, {200, 110, 45}};
    const auto widthOf = [](const std::vector<double>& texts) {
        double width = 0;
        for (std::size_t i = 0; i < texts.size(); ++i) width += (i > 0 ? 12 : 0) + 13 + 4 + texts[i];
        return width;
    };
    struct Case {
        double room;
        std::vector<std::size_t> shownForms; // one per figure shown
    };
    const double all = widthOf({40, 25, 60, 200});
    const std::vector<Case> cases{
        {all, {0, 0, 0, 0}},
        {all - 1, {0, 0, 0, 1}},
        {widthOf({40, 25, 60, 110}), {0, 0, 0, 1}},
        {widthOf({40, 25, 60, 45}), {0, 0, 0, 2}},
        {widthOf({40, 25, 60, 45}) - 1, {0, 0, 0}},
        {widthOf({40}), {0}},
        {10, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        const ScopeSecondLine line = ScopeSecondLine::fit(QRectF(62, 30, c.room, 14), forms);
        ASSERT_EQ(line.figures.size(), c.shownForms.size());
        std::vector<double> shown;
        for (std::size_t i = 0; i < line.figures.size(); ++i) {
            EXPECT_EQ(line.figures[i].form, c.shownForms[i]);
            shown.push_back(forms[i][c.shownForms[i]]);
        }
        EXPECT_DOUBLE_EQ(line.width, widthOf(shown));
        if (shown.size() > 1) {
            EXPECT_LE(line.width, c.room);
        }
    }
}

} // namespace
} // namespace quorvane::app
