/*
 * Pins down the decoration drawn behind and inside the workspace window, and the list of QA
 * snapshots, by comparing computed geometry and plan rows with values worked out by hand. A
 * timestamp becomes seconds counted from the start of 2001, and a time on that scale drives both
 * the drifting glows and the scan sweep. Two sets of glows are then reduced to one number, the
 * largest pixel change to expect, which is held against a repaint threshold. The snapshot tests
 * instead fix order, names, sizes and sample data, so a changed plan must be matched by a change
 * here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "app/features/qa/qa_snapshot_plan.h"
#include "app/features/workspace/window_decor.h"

namespace quorvane::app {
namespace {

// Unix time 978'307'200 is midnight UTC on 1 January 2001, so subtracting it gives decor time. The
// second case keeps its half second: 978'307'260.5 gives 60.5, which shows that fractions survive
// for smooth motion.
TEST(WindowDecor, TimeCountsFromTheFirstOf2001) {
    EXPECT_DOUBLE_EQ(decorTime(Timestamp{978'307'200.0}), 0.0);
    EXPECT_DOUBLE_EQ(decorTime(Timestamp{978'307'260.5}), 60.5);
}

TEST(WindowDecor, GlyphTilesInATwentyPointBox) {
    const auto tiles = treemapGlyphTiles(QSizeF(20, 20));
    const QRectF expected[] = {QRectF(0, 0, 11.2, 20), QRectF(12.6, 0, 7.4, 11.6), QRectF(12.6, 13, 3.3, 7),
                               QRectF(17.3, 13, 2.7, 7)};
    const double corners[] = {1.5, 1.5, 1, 1};
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        SCOPED_TRACE(i);
        // Values such as 12.6 have no exact binary form, so the rectangles are compared with a
        // tiny tolerance, while the corner radii are expected to match exactly.
        EXPECT_NEAR(tiles[i].rect.x(), expected[i].x(), 1e-9);
        EXPECT_NEAR(tiles[i].rect.y(), expected[i].y(), 1e-9);
        EXPECT_NEAR(tiles[i].rect.width(), expected[i].width(), 1e-9);
        EXPECT_NEAR(tiles[i].rect.height(), expected[i].height(), 1e-9);
        EXPECT_EQ(tiles[i].corner, corners[i]);
    }
}

TEST(WindowDecor, GlowStrengthFollowsSchemeAndScale) {
    const QSizeF size(1000, 600);
    const auto dark = ambientGlows(size, 100, ColorScheme::dark, 1.0);
    const auto light = ambientGlows(size, 100, ColorScheme::light, 1.0);
    const auto off = ambientGlows(size, 100, ColorScheme::dark, 0.0);
    const double darkOpacities[] = {0.1, 0.08, 0.06};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(dark[i].opacity, darkOpacities[i]);
        // The light scheme keeps 55 per cent of the dark strength, so the first glow falls from
        // 0.1 to 0.055. Scheme and scale touch opacity alone: the centres must stay the same for
        // the same size and time.
        EXPECT_DOUBLE_EQ(light[i].opacity, 0.55 * dark[i].opacity);
        EXPECT_EQ(off[i].opacity, 0.0);
        EXPECT_EQ(light[i].centre, dark[i].centre);
    }
    // At t = 0 every sine is 0 and every cosine 1.
    const auto start = ambientGlows(size, 0, ColorScheme::dark, 1.0);
    // Time zero takes the drift out of any coordinate moved by a sine and leaves a plain fraction
    // of the size, such as 0.97 * 600 = 582. A coordinate moved by a cosine would still carry its
    // full swing here.
    EXPECT_DOUBLE_EQ(start[0].centre.x(), 280);
    EXPECT_DOUBLE_EQ(start[0].centre.y(), 600 * 0.30);
    EXPECT_DOUBLE_EQ(start[1].centre.x(), 1000 * 0.86);
    EXPECT_DOUBLE_EQ(start[2].centre.y(), 600 * 0.97);
}

// Doubling the height from 400 to 800 must leave the radii at 336, 400 and 272 and the horizontal
// centres in place. Vertical centres scale with the height, so their share of it is what has to
// match. The odd time 1234.5 makes the check cover lights that have drifted.
TEST(WindowDecor, GlowRadiiFollowTheWidthOnly) {
    const auto low = ambientGlows(QSizeF(800, 400), 1234.5, ColorScheme::dark, 1.0);
    const auto high = ambientGlows(QSizeF(800, 800), 1234.5, ColorScheme::dark, 1.0);
    const double radii[] = {0.42 * 800, 0.5 * 800, 0.34 * 800};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(low[i].radius, radii[i]);
        EXPECT_DOUBLE_EQ(high[i].radius, radii[i]);
        EXPECT_DOUBLE_EQ(low[i].centre.x(), high[i].centre.x());
        EXPECT_DOUBLE_EQ(low[i].centre.y() / 400, high[i].centre.y() / 800);
    }
}

TEST(WindowDecor, LevelChangeBoundsWhatAMovedLightCanChange) {
    const auto at = [](double t) { return ambientGlows(QSizeF(1440, 940), t, ColorScheme::dark, 1.0); };
    const auto now = at(8.0e8);
    EXPECT_EQ(glowLevelChange(now, now), 0);
    // One tick moves the lights by under a point: far below a level.
    EXPECT_LT(glowLevelChange(now, at(8.0e8 + 1.0 / 12)), glowRepaintLevels);
    // Over ten seconds they change pixels.
    EXPECT_GE(glowLevelChange(now, at(8.0e8 + 10)), glowRepaintLevels);
    // The bound: the first light (opacity 0.1, radius 0.42 w) moved by 24 points.
    auto moved = now;
    // Moving a light by d shifts its falloff by at most opacity * 255 * d / radius colour levels.
    // Here the radius is 0.42 * 1440 = 604.8, so 24 points give 0.1 * 255 * 24 / 604.8, about 1.01
    // levels. The other lights stay put and add nothing.
    moved[0].centre += QPointF(24, 0);
    EXPECT_NEAR(glowLevelChange(now, moved), 0.1 * 255 * 24 / (0.42 * 1440), 1e-9);
    // Another width or scheme is never "unchanged".
    EXPECT_GE(glowLevelChange(now, ambientGlows(QSizeF(1400, 940), 8.0e8, ColorScheme::dark, 1.0)), 255);
    // Time and size are equal here, so the centres coincide and only the opacities differ. The
    // measure has to count that difference as well as movement, or a switch of scheme would leave
    // the old glows on screen.
    EXPECT_GE(glowLevelChange(now, ambientGlows(QSizeF(1440, 940), 8.0e8, ColorScheme::light, 1.0)), glowRepaintLevels);
}

TEST(WindowDecor, SweepEntersAtTheLeadingEdgeAndLeavesAtTheTrailingOne) {
    const double w = 300;
    // Near 2001 and at today's decor times (about 8e8 s).
    for (const double k : {0.0, 1.0, 7.0, 3.0e8, 3.1e8 + 17}) {
        SCOPED_TRACE(k);
        // Large period counts test the phase arithmetic: near 8e8 seconds a double resolves only
        // about 1e-7 s, hence the start tolerance of 1e-6 of the width. A phase that rounded to
        // just under a full period would put the band at the far end and fail.
        const double t = k * scanSweepPeriod;
        const SweepBand start = scanSweepBand(w, t);
        // The band is 0.7 of the track wide, so on a 300-point track it starts at -210 to 0, just
        // out of sight. It must end up starting at 300 or very near it, which makes the jump back
        // to the start invisible.
        EXPECT_NEAR(start.x0, -0.7 * w, 1e-6 * w);
        EXPECT_NEAR(start.x1, 0, 1e-6 * w);
        // A millisecond before the next period the band lies beyond the trailing edge.
        const double before = (k + 1) * scanSweepPeriod - 1e-3;
        const SweepBand end = scanSweepBand(w, before);
        EXPECT_GE(end.x0, w * 0.999);
        EXPECT_NEAR(end.x1 - end.x0, 0.7 * w, 1e-9);
    }
    // Halfway the band is centred on the track.
    const SweepBand middle = scanSweepBand(w, 1.3);
    // On the 300-point track the centre must be at 150, with the band reaching from 45 to 255. The
    // time 1.3 is written out rather than derived from scanSweepPeriod, so changing the period
    // calls for a new value here.
    EXPECT_NEAR((middle.x0 + middle.x1) / 2, w / 2, 1e-9);
}

TEST(QASnapshotPlan, DarkThenLightInTheFixedOrderWithTheirSizes) {
    const auto plan = qaSnapshotPlan();
    const std::vector<std::string> oneScheme = {"viz-treemap-gedeckt-",
                                                "viz-treemap-klassisch-",
                                                "viz-treemap-tiefsee-",
                                                "viz-controls-",
                                                "viz-scan-theater-",
                                                "viz-outline-",
                                                "viz-sunburst-",
                                                "viz-icicle-",
                                                "viz-allfiles-",
                                                "viz-typecluster-",
                                                "viz-typebars-",
                                                "viz-voronoi-",
                                                "viz-circlepack-",
                                                "viz-sankey-",
                                                "viz-forcegraph-",
                                                "viz-phylo-",
                                                "viz-spatial-",
                                                "viz-treemap-previews-",
                                                "window-workspace-",
                                                "window-scanning-",
                                                "window-memory-paused-",
                                                "window-memory-critical-",
                                                "window-update-",
                                                "sheet-ai-settings-off-",
                                                "sheet-ai-settings-openai-",
                                                "sheet-ai-advice-",
                                                "sheet-ai-advice-failed-",
                                                "sheet-ai-advice-earlier-",
                                                "sheet-action-plan-choosing-",
                                                "sheet-action-plan-prepared-",
                                                "sheet-action-plan-done-",
                                                "sheet-batch-plan-prepared-",
                                                "sheet-batch-plan-done-",
                                                "sheet-quick-cleanup-",
                                                "sheet-quick-cleanup-running-",
                                                "sheet-comparison-",
                                                "sheet-folder-diff-",
                                                "sheet-folder-diff-empty-",
                                                "sheet-whats-new-",
                                                "settings-",
                                                "settings-status-error-"};
    // Only exact prefixes belong in this table. Families whose members share one size are matched
    // by starts_with further down, so a new sheet with its own size needs an entry here or it
    // falls through to a later branch.
    const std::map<std::string, QSize> sheetSizes = {{"sheet-ai-settings-off-", QSize(1180, 700)},
                                                     {"sheet-ai-settings-openai-", QSize(1180, 1060)},
                                                     {"sheet-ai-advice-", QSize(1360, 1120)},
                                                     {"sheet-ai-advice-failed-", QSize(1360, 1120)},
                                                     {"sheet-ai-advice-earlier-", QSize(1360, 1120)},
                                                     {"sheet-quick-cleanup-", QSize(2160, 1440)},
                                                     {"sheet-quick-cleanup-running-", QSize(2160, 1440)},
                                                     {"sheet-whats-new-", QSize(1120, 920)}};
    // Must stop the test on a mismatch, because the loop and the fixed indexes below rely on this
    // length. With 41 prefixes the plan holds 82 rows: 0 to 40 are dark, and row 41 starts the
    // light half with the first prefix again.
    ASSERT_EQ(plan.size(), 2 * oneScheme.size());
    EXPECT_EQ(plan.front().fileName, "viz-treemap-gedeckt-dark.png");
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const auto& row = plan[i];
        const bool dark = i < oneScheme.size();
        SCOPED_TRACE(row.fileName);
        EXPECT_EQ(row.prefix, oneScheme[i % oneScheme.size()]);
        EXPECT_EQ(row.scheme, dark ? ColorScheme::dark : ColorScheme::light);
        EXPECT_EQ(row.fileName, row.prefix + (dark ? "dark" : "light") + ".png");
        if (row.prefix == "viz-controls-") {
            EXPECT_EQ(row.pixelSize(), QSize(2920, 200));
        } else if (row.prefix == "viz-spatial-") {
            EXPECT_EQ(row.pixelSize(), QSize(1280, 800));
        } else if (row.prefix.starts_with("settings-")) {
            EXPECT_EQ(row.pixelSize(), QSize(1180, 1240));
        } else if (const auto sheet = sheetSizes.find(row.prefix); sheet != sheetSizes.end()) {
            EXPECT_EQ(row.pixelSize(), sheet->second);
        } else if (row.prefix == "sheet-comparison-") {
            EXPECT_EQ(row.pixelSize(), QSize(2080, 1520));
        } else if (row.prefix.starts_with("sheet-folder-diff-")) {
            EXPECT_EQ(row.pixelSize(), QSize(2240, 1440));
        } else if (row.prefix.starts_with("sheet-action-plan-")) {
            EXPECT_EQ(row.pixelSize(), QSize(1800, 1600));
        } else if (row.prefix.starts_with("sheet-batch-plan-")) {
            EXPECT_EQ(row.pixelSize(), QSize(1440, 1300));
        } else {
            // Reached by the window rows and by the visualisations other than the controls and the
            // spatial view; every sheet and settings row is caught by an earlier branch.
            EXPECT_EQ(row.pixelSize(), QSize(2560, 1600));
        }
    }
    // These indexes follow the order of oneScheme in the dark half: 1 is the klassisch treemap, 3
    // the controls, 5 the outline, 8 allfiles, 16 spatial and 17 the previews. Inserting a prefix
    // before one of them shifts the numbers.
    EXPECT_EQ(plan[1].palette, AppTheme::TreemapPalette::klassisch);
    EXPECT_EQ(plan[5].rowLimit, 26);
    EXPECT_EQ(plan[8].colorMode, TreemapColorMode::fileExtension);
    EXPECT_FALSE(plan[3].viewMode.has_value());
    EXPECT_EQ(plan[16].viewMode, TreemapViewMode::spatial);
    EXPECT_TRUE(plan[17].showsMediaPreviews);
}

// The progress takes no input, so the scanning snapshot shows the same figures on every run. The
// path hint has to look shortened, starting at the home directory and ending in the single
// ellipsis character rather than three full stops.
TEST(QASnapshotPlan, ScanTheatreProgressIsFixed) {
    const auto progress = qaScanTheaterProgress();
    EXPECT_EQ(progress.stage, NativeScanStage::verifyingDuplicates);
    EXPECT_EQ(progress.discoveredItems, 97'531);
    EXPECT_EQ(progress.verifiedRedundantBytes, 18'600'000'000);
    EXPECT_TRUE(progress.currentPathHint.starts_with("~/"));
    EXPECT_TRUE(progress.currentPathHint.ends_with("\u2026"));
}

} // namespace
} // namespace quorvane::app
