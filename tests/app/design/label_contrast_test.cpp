/*
 * Checks that labelColorOn picks black or white text that stays readable on a fill, including a
 * translucent one. The fill and its ground go into the choice, and the contrast is then measured
 * against flattenedOnto of the same pair, the colour the text really stands on. The first test
 * secures relativeLuminance and contrastRatio, which the other two rely on as their measure.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/design/app_theme.h"
#include "app/design/flattened_color.h"
#include "app/design/label_contrast.h"
#include "app/features/shared/analytic_views.h"

namespace quorvane::app {
namespace {

// The WCAG threshold for text of a label's size.
constexpr double kReadable = 4.5;

TEST(LabelContrast, LuminanceAndRatioFollowWcag) {
    EXPECT_DOUBLE_EQ(relativeLuminance(Qt::black), 0);
    EXPECT_DOUBLE_EQ(relativeLuminance(Qt::white), 1);
    // For a grey the channel weights add up to 1, so the luminance is the linearised channel: 119
    // / 255 is 0.467, and ((0.467 + 0.055) / 1.055) ^ 2.4 is about 0.1845.
    EXPECT_NEAR(relativeLuminance(QColor(0x77, 0x77, 0x77)), 0.1845, 1e-4);
    // The ratio is (lighter + 0.05) / (darker + 0.05), here 1.05 / 0.05. Swapping the arguments
    // must not change it.
    EXPECT_DOUBLE_EQ(contrastRatio(Qt::white, Qt::black), 21);
    EXPECT_DOUBLE_EQ(contrastRatio(Qt::black, Qt::white), 21);
    EXPECT_DOUBLE_EQ(contrastRatio(QColor(0x33, 0x66, 0x99), QColor(0x33, 0x66, 0x99)), 1);
}

TEST(LabelContrast, PicksTheReadableColourOnPaleMidAndDarkFills) {
    struct Case {
        std::string what;
        QColor fill;
        QColor ground;
        QColor expected;
    };
    const QColor light = AnalyticViews::canvasBackground(ColorScheme::light);
    const QColor dark = AnalyticViews::canvasBackground(ColorScheme::dark);
    // Mid grey and mid blue lie close to the switch. Grey 0x80 has luminance 0.216, giving black
    // 5.3 and white 3.9; the blue has 0.151, giving white 5.2 and black 4.0.
    const std::vector<Case> cases = {
        {"white", QColor(Qt::white), light, QColor(Qt::black)},
        {"pale blue", QColor(0xb8, 0xd4, 0xe3), light, QColor(Qt::black)},
        {"pale yellow", QColor(0xff, 0xf3, 0xb0), light, QColor(Qt::black)},
        {"mid grey", QColor(0x80, 0x80, 0x80), light, QColor(Qt::black)},
        {"mid blue", QColor(0x2f, 0x6f, 0xb0), light, QColor(Qt::white)},
        {"navy", QColor(0x10, 0x20, 0x50), light, QColor(Qt::white)},
        {"black", QColor(Qt::black), light, QColor(Qt::white)},
        // A translucent fill reads as what it shows over its ground.
        {"teal at 34 % on white", QColor::fromRgbF(0.1f, 0.45f, 0.5f, 0.34f), light, QColor(Qt::black)},
        {"teal at 34 % on the dark canvas", QColor::fromRgbF(0.1f, 0.45f, 0.5f, 0.34f), dark, QColor(Qt::white)},
        {"white at 24 % on the dark canvas", QColor::fromRgbF(1, 1, 1, 0.24f), dark, QColor(Qt::white)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QColor chosen = labelColorOn(c.fill, c.ground);
        EXPECT_EQ(chosen, c.expected);
        EXPECT_GE(contrastRatio(chosen, flattenedOnto(c.fill, c.ground)), kReadable);
    }
}

TEST(LabelContrast, EveryCategoryColourOfEveryPaletteGetsReadableText) {
    // The fills the views label: each category colour whole, as a container's 34 % tint and dimmed
    // to 24 %, over both canvases.
    for (const auto palette : {AppTheme::TreemapPalette::opsCockpit, AppTheme::TreemapPalette::klassisch,
                               AppTheme::TreemapPalette::tiefsee}) {
        // Walks the enum by number and relies on freeSpace being the last value; a category added
        // behind it would not be tested.
        for (int c = 0; c <= static_cast<int>(FileCategory::freeSpace); ++c) {
            const QColor base = AppTheme::categoryColor(static_cast<FileCategory>(c), palette);
            for (const double alpha : {1.0, 0.34, 0.24}) {
                for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
                    const QColor ground = AnalyticViews::canvasBackground(scheme);
                    const QColor fill = withAlphaScaled(base, alpha);
                    const double ratio = contrastRatio(labelColorOn(fill, ground), flattenedOnto(fill, ground));
                    // The threshold can be met on every opaque colour: black and white tie at a
                    // luminance of about 0.179, where both still reach 4.58.
                    EXPECT_GE(ratio, kReadable)
                        << "palette " << static_cast<int>(palette) << " category " << c << " alpha " << alpha;
                }
            }
        }
    }
}

} // namespace
} // namespace quorvane::app
