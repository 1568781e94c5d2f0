/*
 * Checks where the header of the cleanup card puts its title, summary and buttons for a given
 * width. Each test fills an input with fixed sizes and reads the computed rectangles back. Nothing
 * is drawn, so the expected positions can be worked out by hand from these numbers.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/features/workspace/cleanup_header_layout.h"

namespace quorvane::app {
namespace {

CleanupHeaderLayout::Input header(double width) {
    CleanupHeaderLayout::Input input;
    input.width = width;
    input.height = 49;
    input.all = QSizeF(50, 28);
    input.none = QSizeF(60, 28);
    input.duplicates = QSizeF(150, 28);
    input.duplicatesSymbolOnly = QSizeF(40, 28);
    input.plan = QSizeF(90, 28);
    input.selectable = true;
    input.showsDuplicates = true;
    return input;
}

TEST(CleanupHeaderLayout, ANarrowCardFoldsTheSummaryThenTheDuplicatesTitle) {
    // Everything in the row: 14 + 90 + 8 + 300 + 8 + 150 + 8 + 60 + 4 + 50 + 8 = 700 besides the
    // 200 of title and its 14: 914. The summary under the title frees 308 (down to 606), the
    // symbol-only button 110 (down to 496).
    struct Case {
        double width;
        bool summaryUnderTitle;
        bool symbolOnly;
    };
    // Two pairs stand on either side of a limit: 914 holds everything and 913 folds the summary,
    // 606 keeps the full button and 605 only its symbol.
    for (const Case c : {Case{1200, false, false}, Case{914, false, false}, Case{913, true, false},
                         Case{606, true, false}, Case{605, true, true}, Case{400, true, true}}) {
        SCOPED_TRACE(c.width);
        const CleanupHeaderLayout layout = CleanupHeaderLayout::make(header(c.width));
        EXPECT_EQ(layout.summaryUnderTitle, c.summaryUnderTitle);
        EXPECT_EQ(layout.duplicatesSymbolOnly, c.symbolOnly);
        EXPECT_EQ(layout.duplicates.width(), c.symbolOnly ? 40 : 150);
        EXPECT_EQ(layout.plan.right(), c.width - 14);
        if (c.summaryUnderTitle) {
            EXPECT_EQ(layout.summary, layout.title);
        } else {
            EXPECT_EQ(layout.summary.width(), CleanupHeaderLayout::kSummaryReserve);
        }
        // Apart from one another, the title before them all.
        const std::vector<QRectF> row{layout.all, layout.none, layout.duplicates, layout.plan};
        for (std::size_t i = 0; i < row.size(); ++i) {
            EXPECT_GE(row[i].left(), layout.title.right());
            for (std::size_t j = i + 1; j < row.size(); ++j) EXPECT_FALSE(row[i].intersects(row[j]));
        }
        // The narrowest width that holds the fully folded row is 496, so at 400 the title may fall
        // below its minimum.
        if (c.width >= 496) {
            EXPECT_GE(layout.title.width(), CleanupHeaderLayout::kTitleMinimumWidth);
        }
    }
}

TEST(CleanupHeaderLayout, WithoutRowsToSelectOnlyTheTitleAndDuplicatesShow) {
    CleanupHeaderLayout::Input input = header(600);
    input.selectable = false;
    const CleanupHeaderLayout layout = CleanupHeaderLayout::make(input);
    EXPECT_TRUE(layout.plan.isNull());
    EXPECT_TRUE(layout.summary.isNull());
    EXPECT_TRUE(layout.all.isNull());
    // Takes the right edge in place of the missing plan button and is centred in the height: (49 -
    // 28) / 2 = 10.5.
    EXPECT_EQ(layout.duplicates, QRectF(600 - 14 - 150, 10.5, 150, 28));
    // The title ends 8 before the button, at 600 - 14 - 150 - 8 = 428; less its left margin of 14
    // that makes a width of 414.
    EXPECT_EQ(layout.title, QRectF(14, 0, 600 - 14 - 150 - 8 - 14, 49));
}

} // namespace
} // namespace quorvane::app
