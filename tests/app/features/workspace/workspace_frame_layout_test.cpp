/*
 * Checks the workspace window's frame layout against hand-computed rectangles, then the spring
 * curve for the rail's movement. Each layout test fills an input with sizes, optional banner
 * heights and rail progress, and reads back the finished frame. Space is taken from both ends:
 * banners, header and toolbar stack down from the top, the actions panel is fixed to the bottom,
 * and the main panel gets what remains. Progress 0 means the rail is out of view and 1 means it is
 * fully in.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "app/features/workspace/workspace_frame_layout.h"

namespace quorvane::app {
namespace {

// The defaults describe the plain case: no banners, a toolbar of zero height and the rail fully
// in. Tests then set only the field they are about.
WorkspaceFrameLayout::Input input(double width, double height, double toolbar = 0, double progress = 1) {
    WorkspaceFrameLayout::Input in;
    in.contentSize = QSizeF(width, height);
    in.toolbarHeight = toolbar;
    in.railHeight = 360;
    in.railProgress = progress;
    return in;
}

TEST(WorkspaceFrameLayout, FrameTable) {
    struct Case {
        double width, height, toolbar, progress;
        QRectF panel;
        double railX;
        double actionsY;
    };
    // For the first row, the toolbar starts at 72 + 1 + 18 = 91 and a gap of 14 puts the panel at
    // 105, even with no toolbar height. The actions panel starts at 940 - 18 - 238 = 684, so the
    // panel ends at 670 and is 565 high. Its width is 1440 - 36 - 272 - 14 = 1118.
    const Case cases[] = {
        {1440, 940, 0, 1, QRectF(18, 105, 1118, 565), 1150, 684},
        {1440, 940, 44, 1, QRectF(18, 149, 1118, 521), 1150, 684},
        // The rail out: the panel takes the whole row, the rail stands past the window's edge.
        {1440, 940, 0, 0, QRectF(18, 105, 1404, 565), 1440, 684},
        {1100, 720, 0, 1, QRectF(18, 105, 778, 345), 810, 464},
        {1100, 720, 30, 1, QRectF(18, 135, 778, 315), 810, 464},
        // Half-way: the panel has given up half of rail and gap, the rail has come half the way.
        {1440, 940, 0, 0.5, QRectF(18, 105, 1261, 565), 1295, 684},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " T=" << c.toolbar << " p=" << c.progress);
        const auto frame = WorkspaceFrameLayout::make(input(c.width, c.height, c.toolbar, c.progress));
        EXPECT_EQ(frame.header, QRectF(0, 0, c.width, 72));
        EXPECT_EQ(frame.rule, QRectF(0, 72, c.width, 1));
        EXPECT_EQ(frame.toolbar, QRectF(18, 91, c.width - 36, c.toolbar));
        EXPECT_EQ(frame.panel, c.panel);
        // The rail travels from 1440 to 1150, which is 1295 at half-way, while the panel's right
        // edge is then at 1279. The space between them is 16 rather than 14, so the rail's
        // position cannot be derived from the panel's edge during the movement.
        EXPECT_DOUBLE_EQ(frame.rail.x(), c.railX);
        EXPECT_DOUBLE_EQ(frame.rail.width(), 272);
        EXPECT_DOUBLE_EQ(frame.railOpacity, c.progress);
        EXPECT_EQ(frame.actionsPanel, QRectF(18, c.actionsY, c.width - 36, 238));
        EXPECT_FALSE(frame.scanErrorBanner);
        EXPECT_FALSE(frame.scopeNoticeBanner);
    }
}

TEST(WorkspaceFrameLayout, BannersStackErrorAboveNoticeAboveTheToolbar) {
    auto in = input(1440, 940);
    in.scanErrorBannerHeight = 48;
    in.scopeNoticeBannerHeight = 62;
    auto frame = WorkspaceFrameLayout::make(in);
    ASSERT_TRUE(frame.scanErrorBanner && frame.scopeNoticeBanner);
    EXPECT_EQ(*frame.scanErrorBanner, QRectF(18, 91, 1404, 48));
    EXPECT_EQ(*frame.scopeNoticeBanner, QRectF(18, 153, 1404, 62));
    // Each banner present adds its height plus a gap of 14: 91 + 48 + 14 = 153, then 153 + 62 + 14
    // = 229. The panel alone pays for this, shrinking to 427, while the actions panel stays at
    // 684.
    EXPECT_DOUBLE_EQ(frame.toolbar.y(), 229);
    EXPECT_EQ(frame.panel, QRectF(18, 243, 1118, 427));
    EXPECT_DOUBLE_EQ(frame.actionsPanel.y(), 684);

    // Either one alone takes the top place.
    in.scanErrorBannerHeight.reset();
    frame = WorkspaceFrameLayout::make(in);
    EXPECT_FALSE(frame.scanErrorBanner);
    EXPECT_EQ(*frame.scopeNoticeBanner, QRectF(18, 91, 1404, 62));
    in.scanErrorBannerHeight = 48;
    in.scopeNoticeBannerHeight.reset();
    frame = WorkspaceFrameLayout::make(in);
    EXPECT_EQ(*frame.scanErrorBanner, QRectF(18, 91, 1404, 48));
    EXPECT_FALSE(frame.scopeNoticeBanner);
    EXPECT_DOUBLE_EQ(frame.toolbar.y(), 153);
}

TEST(WorkspaceFrameLayout, TopBannersPushTheHeaderDown) {
    auto in = input(1440, 940);
    in.updateBannerHeight = 40;
    in.memoryBannerHeight = 30;
    const auto frame = WorkspaceFrameLayout::make(in);
    EXPECT_EQ(frame.updateBanner, QRectF(0, 0, 1440, 40));
    EXPECT_EQ(frame.memoryBanner, QRectF(0, 40, 1440, 30));
    // Both banners span the full width without margins or gaps, so everything down to the panel's
    // top moves by 40 + 30 = 70. The panel's lower edge stays at 670, leaving 495 of its height.
    EXPECT_EQ(frame.header, QRectF(0, 70, 1440, 72));
    EXPECT_EQ(frame.panel, QRectF(18, 175, 1118, 495));
}

TEST(WorkspaceFrameLayout, RailIsCentredInTheRowAndNeverTallerThanIt) {
    auto in = input(1440, 940);
    in.railHeight = 365;
    // The row runs from 105 to 670, so a rail of 365 leaves 200 spare and starts 100 lower, at
    // 205. A taller rail is cut to the row's 565 instead of running over the actions panel.
    EXPECT_EQ(WorkspaceFrameLayout::make(in).rail, QRectF(1150, 205, 272, 365));
    in.railHeight = 2000;
    EXPECT_EQ(WorkspaceFrameLayout::make(in).rail, QRectF(1150, 105, 272, 565));
}

TEST(WorkspaceFrameLayout, TooSmallAContentGivesEmptyRectsNotNegativeOnes) {
    auto in = input(200, 150, 20);
    in.scanErrorBannerHeight = 48;
    const auto frame = WorkspaceFrameLayout::make(in);
    for (const QRectF& rect :
         {frame.workArea, frame.toolbar, frame.panel, frame.rail, frame.actionsPanel, *frame.scanErrorBanner}) {
        EXPECT_GE(rect.width(), 0);
        EXPECT_GE(rect.height(), 0);
    }
    // Unclamped, the width would be 200 - 36 - 272 - 14 = -122, and the panel's top at 187 would
    // lie below the content's bottom at 150. Both must come out as zero.
    EXPECT_DOUBLE_EQ(frame.panel.height(), 0);
    EXPECT_DOUBLE_EQ(frame.panel.width(), 0);
}

TEST(RailSpring, RisesFromZeroOvershootsSlightlyAndSettles) {
    const double settling = dampedSpringSettlingTime(kRailSpringResponse, kRailSpringDamping);
    EXPECT_GT(settling, 0.2);
    EXPECT_LT(settling, 0.6);
    EXPECT_DOUBLE_EQ(dampedSpringProgress(0, kRailSpringResponse, kRailSpringDamping), 0);
    double peak = 0;
    // Samples two seconds in steps of 5 ms. Settling takes less than 0.6 s, so most samples fall
    // in the settled part, where the curve must stay within 0.001 of its target and not merely
    // pass through it.
    for (int step = 1; step <= 400; ++step) {
        const double t = step * 0.005;
        const double value = dampedSpringProgress(t, kRailSpringResponse, kRailSpringDamping);
        peak = std::max(peak, value);
        if (t >= settling) {
            EXPECT_NEAR(value, 1, 0.001) << t;
        }
    }
    // A damping fraction of 0.85 overshoots by well under one per cent.
    EXPECT_GT(peak, 1.0);
    EXPECT_LT(peak, 1.01);
    // Most of the way is done within one response period.
    EXPECT_GT(dampedSpringProgress(kRailSpringResponse, kRailSpringResponse, kRailSpringDamping), 0.9);
    EXPECT_LT(dampedSpringProgress(0.05, kRailSpringResponse, kRailSpringDamping), 0.5);
}

} // namespace
} // namespace quorvane::app
