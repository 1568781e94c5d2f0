/*
 * Pins the colour tokens, the treemap palettes, the symbol table and the card colours to fixed
 * values, and checks the rules that tie them together. Colours are mostly compared as text made by
 * components, which hides the rounding of QColor's storage. Loops over allFileCategories and
 * allCases carry the rules across categories and palettes, so a new entry is tested without an
 * edit, except where a test lists its expected values in order. The last test covers
 * flattenedOnto, which turns a translucent colour into the opaque one seen over its ground.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/design/app_theme.h"
#include "app/design/flattened_color.h"
#include "app/design/symbols.h"

namespace quorvane::app {
namespace {

using AppTheme::TreemapPalette;

// Components to three decimals, the precision of the token tables.
std::string components(const QColor& color) {
    char text[64];
    // QColor keeps each channel as a 16-bit integer, so 0.78 comes back as about 0.779995 and
    // would fail an exact comparison. Three decimals round it to 0.780 again.
    std::snprintf(text, sizeof text, "%.3f %.3f %.3f %.3f", color.redF(), color.greenF(), color.blueF(),
                  color.alphaF());
    return text;
}

TEST(AppTheme, NamedColoursAreTheTokens) {
    EXPECT_EQ(components(AppTheme::teal()), "0.000 0.780 0.420 1.000");
    EXPECT_EQ(components(AppTheme::violet()), "0.620 0.300 1.000 1.000");
    EXPECT_EQ(components(AppTheme::amber()), "1.000 0.720 0.000 1.000");
    EXPECT_EQ(components(AppTheme::treemapPink()), "0.839 0.122 0.412 1.000");
    EXPECT_EQ(components(AppTheme::treemapSteel()), "0.133 0.435 0.612 1.000");
    // The colour must be held as plain RGB. QColor's equality also compares the spec, so another
    // one would make equal-looking colours differ.
    EXPECT_EQ(AppTheme::teal().spec(), QColor::Rgb);
}

TEST(AppTheme, FreeSpaceTakesTheColourOfSystemInEveryPalette) {
    for (const TreemapPalette palette : allCases<TreemapPalette>()) {
        SCOPED_TRACE(std::string(AppTheme::rawValue(palette)));
        EXPECT_EQ(AppTheme::categoryColor(FileCategory::freeSpace, palette),
                  AppTheme::categoryColor(FileCategory::system, palette));
    }
    EXPECT_EQ(components(AppTheme::categoryColor(FileCategory::system, TreemapPalette::opsCockpit)),
              "0.290 0.340 0.410 1.000");
    EXPECT_EQ(components(AppTheme::categoryColor(FileCategory::archives, TreemapPalette::opsCockpit)),
              "0.580 0.440 0.190 1.000");
}

TEST(AppTheme, KlassischGivesTheNamedTreemapColours) {
    // The order is that of allFileCategories, since the loop pairs the two by index. Slate stands
    // at the ninth and the eleventh place.
    const QColor expected[] = {AppTheme::treemapPink(),  AppTheme::treemapViolet(), AppTheme::treemapIndigo(),
                               AppTheme::treemapBlue(),  AppTheme::treemapAmber(),  AppTheme::treemapGreen(),
                               AppTheme::treemapLime(),  AppTheme::treemapCoral(),  AppTheme::treemapSlate(),
                               AppTheme::treemapSteel(), AppTheme::treemapSlate()};
    const auto categories = allFileCategories();
    // This has to stop the test, not just record a failure, because the loop indexes expected by
    // the size of categories and would read past its end.
    ASSERT_EQ(categories.size(), std::size(expected));
    for (std::size_t i = 0; i < categories.size(); ++i) {
        SCOPED_TRACE(std::string(toWire(categories[i])));
        EXPECT_EQ(AppTheme::categoryColor(categories[i], TreemapPalette::klassisch), expected[i]);
    }
}

TEST(AppTheme, TiefseeContentCategoriesFormAGrowingRamp) {
    // The order here is that of the ramp and is written out by hand. The categories other, system
    // and freeSpace are left out, as they do not take part in it.
    const FileCategory ramp[] = {FileCategory::photos,       FileCategory::video,    FileCategory::audio,
                                 FileCategory::documents,    FileCategory::archives, FileCategory::developer,
                                 FileCategory::applications, FileCategory::backups};
    for (std::size_t i = 1; i < std::size(ramp); ++i) {
        const QColor before = AppTheme::categoryColor(ramp[i - 1], TreemapPalette::tiefsee);
        const QColor after = AppTheme::categoryColor(ramp[i], TreemapPalette::tiefsee);
        SCOPED_TRACE(std::string(toWire(ramp[i])));
        // All three channels must rise at each step. A step that gains red but keeps its green
        // fails, even if it looks brighter overall.
        EXPECT_GT(after.redF(), before.redF());
        EXPECT_GT(after.greenF(), before.greenF());
        EXPECT_GT(after.blueF(), before.blueF());
    }
    EXPECT_EQ(components(AppTheme::categoryColor(FileCategory::photos, TreemapPalette::tiefsee)),
              "0.040 0.240 0.420 1.000");
    EXPECT_EQ(components(AppTheme::categoryColor(FileCategory::other, TreemapPalette::tiefsee)),
              "0.300 0.400 0.500 1.000");
}

TEST(AppTheme, CategorySymbolsAreMappedToGlyphs) {
    EXPECT_EQ(AppTheme::categorySymbol(FileCategory::freeSpace), "circle.dashed");
    EXPECT_EQ(AppTheme::categorySymbol(FileCategory::developer), "chevron.left.forwardslash.chevron.right");
    // The set drops duplicates, so its size equals the number of categories only if no two of them
    // share a symbol.
    std::set<std::string_view> symbols;
    for (const FileCategory category : allFileCategories()) {
        const std::string_view symbol = AppTheme::categorySymbol(category);
        symbols.insert(symbol);
        EXPECT_TRUE(Symbols::codepoint(symbol).has_value()) << symbol;
    }
    EXPECT_EQ(symbols.size(), allFileCategories().size());
    // Names are matched whole: "photo" has no glyph although "photo.fill", tested below, does.
    EXPECT_FALSE(Symbols::codepoint("photo").has_value());
    EXPECT_FALSE(Symbols::codepoint("").has_value());
    // A name without a glyph draws the question mark, so an engine symbol never leaves a hole.
    EXPECT_EQ(Symbols::text("no.such.symbol"), Symbols::text("questionmark.circle"));
    // The length counts UTF-16 units, so one unit means the glyph's codepoint needs no surrogate
    // pair.
    EXPECT_EQ(Symbols::text("no.such.symbol").size(), 1);
    for (const char* engineSymbol : {"trash", "hammer", "shippingbox", "square", "snowflake", "lightbulb"}) {
        EXPECT_TRUE(Symbols::codepoint(engineSymbol).has_value()) << engineSymbol;
    }
    EXPECT_EQ(Symbols::text("photo.fill").size(), 1);
}

TEST(AppTheme, CardColoursFollowTheScheme) {
    const auto light = AppTheme::cardColors(ColorScheme::light);
    const auto dark = AppTheme::cardColors(ColorScheme::dark);
    // Fill and stroke are both translucent in either scheme, so what a card finally shows depends
    // on the ground beneath it.
    EXPECT_EQ(components(light.fill), "1.000 1.000 1.000 0.860");
    EXPECT_EQ(components(light.stroke), "0.000 0.000 0.000 0.075");
    EXPECT_EQ(components(dark.fill), "0.088 0.088 0.088 0.800");
    EXPECT_EQ(components(dark.stroke), "1.000 1.000 1.000 0.080");
}

TEST(FlattenedColor, ATranslucentColourBecomesWhatItShowsOverItsGround) {
    struct Case {
        QColor top;
        QColor below;
        const char* expected;
    };
    // Each channel is top × alpha + below × (1 − alpha). Red at 0.24 over white keeps red at 1 and
    // leaves 0.76 in green and blue; black at 0.55 over (0.2, 0.4, 0.6) leaves 45 %, which is
    // (0.09, 0.18, 0.27). The last two rows are the limits: an opaque top hides its ground and a
    // clear one leaves it unchanged.
    const Case cases[] = {
        {QColor::fromRgbF(1, 0, 0, 0.24f), Qt::white, "1.000 0.760 0.760 1.000"},
        {QColor::fromRgbF(0, 0, 0, 0.55f), QColor::fromRgbF(0.2f, 0.4f, 0.6f), "0.090 0.180 0.270 1.000"},
        {QColor::fromRgbF(0.1f, 0.2f, 0.3f), Qt::black, "0.100 0.200 0.300 1.000"},
        {QColor::fromRgbF(1, 1, 1, 0), QColor::fromRgbF(0.019f, 0.019f, 0.019f), "0.019 0.019 0.019 1.000"},
    };
    for (const Case& c : cases) EXPECT_EQ(components(flattenedOnto(c.top, c.below)), c.expected);
}

} // namespace
} // namespace quorvane::app
