#include <gtest/gtest.h>

#include "app/features/workspace/empty_state_layout.h"
#include "app/features/workspace/hover_card_frame.h"
#include "app/features/workspace/panel_area.h"
#include "app/features/workspace/pointer_half.h"
#include "app/features/workspace/treemap_panel_layout.h"

namespace quorvane::app {
namespace {

TEST(PanelArea, TheatreEmptyStateOrVisualisation) {
    struct Case {
        bool scanning;
        bool empty;
        PanelArea area;
    };
    for (const Case c : {Case{true, true, PanelArea::scanTheater}, Case{false, true, PanelArea::emptyState},
                         Case{true, false, PanelArea::visualization}, Case{false, false, PanelArea::visualization}}) {
        SCOPED_TRACE(testing::Message() << c.scanning << c.empty);
        EXPECT_EQ(panelAreaFor(c.scanning, c.empty), c.area);
    }
}

TEST(PointerHalf, LowerOnlyBelowTheMiddleStoredOnChangeKeptOnLeaving) {
    PointerHalf half;
    EXPECT_FALSE(half.isLower());
    // The middle line is upper: no change.
    EXPECT_FALSE(half.track(200, 400));
    EXPECT_FALSE(half.isLower());
    EXPECT_TRUE(half.track(200.5, 400));
    EXPECT_TRUE(half.isLower());
    // Moving within the half stores nothing.
    EXPECT_FALSE(half.track(390, 400));
    EXPECT_TRUE(half.isLower());
    // Leaving sends no location: the flag stays.
    EXPECT_TRUE(half.isLower());
    EXPECT_TRUE(half.track(10, 400));
    EXPECT_FALSE(half.isLower());
}

TEST(HoverCardFrame, LeftOfTheHalfAwayFromThePointer) {
    const QRectF area(0, 52, 800, 500);
    // Pointer in the lower half: top-left, 22 from the left and top.
    EXPECT_EQ(hoverCardFrame(area, QSizeF(300, 180), true), QRectF(22, 52 + 22, 300, 180));
    // Upper half: bottom-left, 22 from the left and bottom.
    EXPECT_EQ(hoverCardFrame(area, QSizeF(300, 180), false), QRectF(22, 552 - 22 - 180, 300, 180));
    // A card larger than the room keeps 12 from the far edges.
    EXPECT_EQ(hoverCardFrame(area, QSizeF(1000, 900), true), QRectF(22, 74, 800 - 34, 500 - 34));
    EXPECT_EQ(hoverCardFrame(area, QSizeF(1000, 900), false), QRectF(22, 52 + 12, 800 - 34, 500 - 34));
    // An area too small for the margins gives an empty card, never a negative one.
    const QRectF tiny = hoverCardFrame(QRectF(0, 0, 20, 20), QSizeF(300, 180), true);
    EXPECT_EQ(tiny.size(), QSizeF(0, 0));
}

TEST(TreemapPanelLayout, HeaderOf52OverTheAreaWithTrailingControls) {
    TreemapPanelLayout::Measures measures;
    measures.titleLineHeight = 17;
    measures.subtitleHeight = 13;
    TreemapPanelLayout layout = TreemapPanelLayout::make(QSizeF(1000, 600), measures);
    EXPECT_EQ(layout.header, QRectF(0, 0, 1000, 52));
    EXPECT_EQ(layout.area, QRectF(0, 52, 1000, 548));
    EXPECT_EQ(layout.titleLine.left(), 14);
    EXPECT_EQ(layout.titleLine.right(), 1000 - 14);
    // The column of 17 + 2 + 13 is centred in the header.
    EXPECT_EQ(layout.titleLine.top(), 26 - 16);
    EXPECT_EQ(layout.subtitle.top(), 26 - 16 + 17 + 2);
    EXPECT_FALSE(layout.reset);
    EXPECT_FALSE(layout.counter);

    measures.reset = QSizeF(100, 22);
    measures.counter = QSizeF(150, 16);
    layout = TreemapPanelLayout::make(QSizeF(1000, 600), measures);
    ASSERT_TRUE(layout.reset && layout.counter);
    EXPECT_EQ(*layout.counter, QRectF(1000 - 14 - 150, 26 - 8, 150, 16));
    EXPECT_EQ(*layout.reset, QRectF(1000 - 14 - 150 - 8 - 100, 26 - 11, 100, 22));
    EXPECT_EQ(layout.titleLine.right(), layout.reset->left() - 8);

    // Shorter than the header and narrower than its controls: nothing negative.
    layout = TreemapPanelLayout::make(QSizeF(200, 40), measures);
    EXPECT_EQ(layout.area.height(), 0);
    EXPECT_EQ(layout.titleLine.width(), 0);
}

TEST(EmptyStateLayout, ColumnCentredInTheArea) {
    EmptyStateLayout::Measures measures;
    measures.titleHeight = 20;
    measures.descriptionHeight = 36;
    measures.button = QSizeF(140, 28);
    const QRectF area(0, 52, 1000, 548);
    const EmptyStateLayout layout = EmptyStateLayout::make(area, measures);
    const double height = 44 + 10 + 20 + 6 + 36 + 16 + 28;
    EXPECT_DOUBLE_EQ(layout.symbol.top(), area.center().y() - height / 2);
    EXPECT_DOUBLE_EQ(layout.button.bottom(), area.center().y() + height / 2);
    EXPECT_DOUBLE_EQ(layout.symbol.center().x(), 500);
    EXPECT_DOUBLE_EQ(layout.button.center().x(), 500);
    EXPECT_EQ(layout.description.width(), 380);
    EXPECT_EQ(EmptyStateLayout::textWidth(200), 160);
    // Taller than the area: it starts at the area's top.
    EXPECT_EQ(EmptyStateLayout::make(QRectF(0, 52, 300, 60), measures).symbol.top(), 52);
}

} // namespace
} // namespace quorvane::app
