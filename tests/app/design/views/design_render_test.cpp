#include <gtest/gtest.h>

#include "pixel_probe.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QWidget>

#include "app/design/app_theme.h"
#include "app/design/color_scheme.h"
#include "app/design/symbols.h"
#include "app/design/typography.h"

namespace quorvane::app {
namespace {

using test::near;
using test::over;

// A window's recorded scheme decides; without one the palette's lightness does.
TEST(ColorScheme, TheRecordedSchemeComesBeforeThePalette) {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    QPalette light;
    light.setColor(QPalette::Window, QColor(240, 240, 240));
    EXPECT_EQ(colorSchemeFrom(QVariant(QStringLiteral("dark")), light), ColorScheme::dark);
    EXPECT_EQ(colorSchemeFrom(QVariant(QStringLiteral("light")), dark), ColorScheme::light);
    EXPECT_EQ(colorSchemeFrom(QVariant(), dark), ColorScheme::dark);
    EXPECT_EQ(colorSchemeFrom(QVariant(), light), ColorScheme::light);

    QWidget window;
    QWidget child(&window);
    window.setPalette(light);
    EXPECT_EQ(colorSchemeOf(&child), ColorScheme::light);
    window.setProperty(kColorSchemeProperty, QStringLiteral("dark"));
    EXPECT_EQ(colorSchemeOf(&child), ColorScheme::dark);
    EXPECT_EQ(colorSchemeOf(static_cast<const QWidget*>(nullptr)), ColorScheme::light);
}

// The steps grow strictly, each in the regular weight without tracking, and every shared role
// stands on one of them.
TEST(Typography, EveryRoleStandsOnAStepOfAStrictlyGrowingScale) {
    const auto& steps = TypeScale::steps;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_GT(steps[i].pixels, 0);
        EXPECT_EQ(steps[i].weight, QFont::Normal);
        EXPECT_EQ(steps[i].tracking, 0);
        if (i > 0) {
            EXPECT_LT(steps[i - 1].pixels, steps[i].pixels);
        }
    }
    for (const TextStyle& role : TextRole::all) {
        EXPECT_TRUE(std::ranges::any_of(steps, [&](const TextStyle& step) { return step.pixels == role.pixels; }))
            << role.pixels;
    }
}

// A step, a weight variant or a role gives its size, weight and tracking, in the application's family.
TEST(Typography, EachStyleGivesTheApplicationFontInIt) {
    std::vector<TextStyle> styles(TextRole::all.begin(), TextRole::all.end());
    for (const TextStyle& step : TypeScale::steps) {
        for (const TextStyle& style : {step, step.medium(), step.demiBold(), step.bold()}) styles.push_back(style);
    }
    for (const TextStyle& style : styles) {
        const QFont font = fontFor(style);
        EXPECT_EQ(font.pixelSize(), style.pixels);
        EXPECT_EQ(font.weight(), style.weight);
        EXPECT_NEAR(font.letterSpacing(), style.tracking, 1.0 / 64); // stored in 26.6 fixed point
        EXPECT_EQ(font.family(), QGuiApplication::font().family());
    }
    const QFont symbol = symbolFont(13, QFont::DemiBold);
    EXPECT_EQ(symbol.family(), Symbols::fontFamily());
    EXPECT_EQ(symbol.pixelSize(), 13);
}

// A 200 × 120 card at (20, 20) with radius 16 on a mid-grey ground, at both pixel ratios.
TEST(SurfaceCard, FillAndStrokeFollowTheScheme) {
    const QColor ground(128, 128, 128);
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        for (const int ratio : {1, 2}) {
            SCOPED_TRACE(testing::Message() << (scheme == ColorScheme::dark ? "dark" : "light") << " @" << ratio);
            QImage image(240 * ratio, 160 * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(ground);
            {
                QPainter painter(&image);
                AppTheme::surfaceCard(painter, QRectF(20, 20, 200, 120), scheme, 16);
            }
            const auto colors = AppTheme::cardColors(scheme);
            const QColor fill = over(colors.fill, ground);
            // The 1 pt stroke is centred on the edge: its inner half lies over the fill, which covers
            // a whole device pixel at ratio 2 and half of one at ratio 1.
            QColor stroke = colors.stroke;
            stroke.setAlphaF(stroke.alphaF() * (ratio == 2 ? 1.0f : 0.5f));
            const QColor edge = over(stroke, fill);
            EXPECT_TRUE(near(image.pixelColor(120 * ratio, 80 * ratio), fill))
                << image.pixelColor(120 * ratio, 80 * ratio).name().toStdString();
            // Outside the card, and in the corner cut away by the radius, the ground shows.
            EXPECT_EQ(image.pixelColor(5 * ratio, 5 * ratio), ground);
            EXPECT_TRUE(near(image.pixelColor(21 * ratio, 21 * ratio), ground));
            const QColor onEdge = image.pixelColor(120 * ratio, 20 * ratio);
            EXPECT_TRUE(near(onEdge, edge)) << onEdge.name().toStdString();
            EXPECT_FALSE(near(onEdge, fill));
        }
    }
    // The two schemes differ on the card.
    EXPECT_NE(AppTheme::cardColors(ColorScheme::light).fill, AppTheme::cardColors(ColorScheme::dark).fill);
}

TEST(Symbols, EveryMappedSymbolHasAGlyphInTheEmbeddedFont) {
    QFile file(QString::fromLatin1(Symbols::kFontResource));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QRawFont font(file.readAll(), 24);
    ASSERT_TRUE(font.isValid());
    ASSERT_FALSE(Symbols::all().empty());
    for (const Symbols::Entry& entry : Symbols::all()) {
        EXPECT_TRUE(font.supportsCharacter(uint(entry.codepoint))) << entry.name;
    }
    EXPECT_FALSE(font.supportsCharacter(uint(0x41)) && font.supportsCharacter(uint(0xe000 - 1)));
    EXPECT_EQ(Symbols::fontFamily(), QStringLiteral("Material Icons"));
}

TEST(Symbols, AGlyphDrawsInk) {
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        QFont font(Symbols::fontFamily());
        font.setPixelSize(40);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QRect(0, 0, 48, 48), Qt::AlignCenter, Symbols::text("gearshape.fill"));
    }
    int dark = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) dark += image.pixelColor(x, y).lightness() < 100 ? 1 : 0;
    }
    EXPECT_GT(dark, 200);
}

} // namespace
} // namespace quorvane::app
