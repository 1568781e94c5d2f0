/*
 * Checks what the key figure rail shows and where it puts it: number formatting, the symbols and
 * colours of notes, tones and providers, and the geometry of rail and tiles. Most tests call pure
 * functions with fixed inputs; the layouts are computed from a width and given text heights, so no
 * font is involved. The note test is the exception, running real scans on a temporary tree because
 * the notes are written by the scanner.
 */
#include <gtest/gtest.h>

#include <optional>

#include "app/design/app_theme.h"
#include "app/features/shared/foreground_styles.h"
#include "app/features/workspace/kpi_rail_content.h"
#include "app/state/share_figure.h"
#include "engine/scan/native_file_scanner.h"
#include "engine/support/cancellation.h"
#include "support/language_scope.h"
#include "support/scan_fixture.h"
#include "support/temp_tree.h"

namespace quorvane::app {
namespace {

// The separators of de_DE and en_US as the C library gives them (the views' tests read de_DE itself).
const NumberLocale kGermanRail{",", "."};
const NumberLocale kEnglish{".", ","};

TEST(FormatKPIValue, DigitsFollowTheValueAndSeparatorsTheLocale) {
    struct Case {
        double value;
        const char* german;
        const char* english;
    };
    // Whole numbers take no fraction and most others one digit, but a value just short of 100
    // takes two. The digits are chosen before rounding: 99.999 counts as below 100 and then rounds
    // to "100,00", while 100 itself stays "100".
    const Case cases[] = {
        {42, "42", "42"},
        {3.14159, "3,1", "3.1"},
        {99.5, "99,50", "99.50"},
        {100, "100", "100"},
        {99.999, "100,00", "100.00"},
        {1234, "1.234", "1,234"},
        {99, "99", "99"},
        {0, "0", "0"},
        {1234567.25, "1.234.567,2", "1,234,567.2"},
        {-2.5, "-2,5", "-2.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(formatKPIValue(c.value, kGermanRail), c.german);
        EXPECT_EQ(formatKPIValue(c.value, kEnglish), c.english);
    }
    // Past 100 the second digit is gone again.
    EXPECT_EQ(keyFigureFractionDigits(100.25), 1);
}

// A share in percent short of 100 never reads as a full 100; other units keep the plain digits.
TEST(FormatKPIValue, AShareShortOfFullNeverReadsAsFull) {
    struct Case {
        double value;
        const char* unit;
        const char* german;
    };
    // The mark appears when two digits would round up to 100: 99.999 becomes "> 99,99", while
    // 99.994 rounds down to "99,99" and needs none. An exact 100 stays plain, and the GB row shows
    // that the unit decides.
    const Case cases[] = {
        {99.99994, "%", "> 99,99"}, {99.999, "%", "> 99,99"}, {99.994, "%", "99,99"},
        {99.5, "%", "99,50"},       {100, "%", "100"},        {0, "%", "0"},
        {99.999, "GB", "100,00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(formatKPIValue(c.value, c.unit, kGermanRail), c.german);
    }
}

// The notes as real scans write them: the hash cache's line tells how the checksums were come by
// and wears no warning triangle; the note of a scan that looked for no duplicates names a limit.
TEST(KPIRailNotes, TheHashCacheLineInformsWhereALimitWarns) {
    // Must be in force before the scans, because the note's text is already worded when the
    // snapshot comes back.
    quorvane::test::LanguageScope language("de_DE.UTF-8");
    quorvane::test::TempTree tree;
    // Two files of equal contents give the scan a duplicate pair whose checksums it has to
    // compare.
    const std::string twin = quorvane::test::patternedContents('c', 70'000);
    tree.write("scope/one/data.bin", twin);
    tree.write("scope/two/data.bin", twin);

    NativeScanOptions cached = quorvane::test::scanOptions();
    // The cache lies beside the scanned folder, not in it, so its file does not become part of the
    // second scan.
    cached.contentHashCachePath = tree.path("history/content-hashes.sqlite");
    NativeScanCancellation token;
    // The first scan shows whether the cache works here and fills it; the checks below look at the
    // second one.
    ScanSnapshot snapshot = NativeFileScanner::scan(tree.path("scope"), cached, token);
    // The cache keys its entries by the volume's identity: a file system without one uses none.
    if (!snapshot.analysisNotes || snapshot.analysisNotes->empty()) GTEST_SKIP() << "no hash cache on this volume";
    snapshot = NativeFileScanner::scan(tree.path("scope"), cached, token);
    // A fatal check, since the notes are dereferenced right after.
    ASSERT_TRUE(snapshot.analysisNotes);
    ASSERT_EQ(snapshot.analysisNotes->size(), 1u);
    const std::string& information = snapshot.analysisNotes->front();
    EXPECT_TRUE(information.starts_with("Prüfsummen-Cache: ")) << information;
    // Kinds are looked up by the note's position, so index 0 belongs to the front note read above.
    EXPECT_EQ(snapshot.noteKind(0), AnalysisNoteKind::information);
    EXPECT_EQ(kpiNoteSymbol(snapshot.noteKind(0)), "lightbulb");

    NativeScanOptions displayOnly = quorvane::test::scanOptions();
    // With verification off and no cache path set, the note about the limit is the single one
    // expected.
    displayOnly.duplicateVerification = DuplicateVerificationDepth::none;
    const ScanSnapshot shown = NativeFileScanner::scan(tree.path("scope"), displayOnly, token);
    ASSERT_TRUE(shown.analysisNotes);
    ASSERT_EQ(shown.analysisNotes->size(), 1u);
    EXPECT_EQ(shown.noteKind(0), AnalysisNoteKind::limit);
    EXPECT_EQ(kpiNoteSymbol(shown.noteKind(0)), "exclamationmark.triangle");
}

TEST(KPIRailContent, ToneColours) {
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        EXPECT_EQ(kpiToneColor(CleanupRisk::nearZero, scheme), AppTheme::teal());
        EXPECT_EQ(kpiToneColor(CleanupRisk::conditionalLow, scheme), AppTheme::cyan());
        EXPECT_EQ(kpiToneColor(CleanupRisk::review, scheme), AppTheme::amber());
        EXPECT_EQ(kpiToneColor(CleanupRisk::protected_, scheme), secondaryForeground(scheme));
        EXPECT_EQ(kpiToneColor(std::nullopt, scheme), AppTheme::indigo());
    }
    // If both schemes gave the same colour, the protected tone's check above could not tell
    // whether the scheme is heeded.
    EXPECT_NE(secondaryForeground(ColorScheme::light), secondaryForeground(ColorScheme::dark));
    // The tolerance is below one step of an 8-bit channel, about 0.0039, and so absorbs rounding
    // but not a different shade.
    EXPECT_NEAR(kpiTileFill(ColorScheme::dark).redF(), 0.125, 0.003);
    EXPECT_NEAR(kpiTileFill(ColorScheme::light).greenF(), 0.984, 0.003);
}

TEST(KPIRailContent, ProviderIconByProvider) {
    // Disabled and openAI share this symbol; the colour checks below tell them apart.
    EXPECT_EQ(kpiProviderSymbol(AIProviderKind::disabled), "sparkles");
    EXPECT_EQ(kpiProviderSymbol(AIProviderKind::ollama), "laptopcomputer");
    EXPECT_EQ(kpiProviderSymbol(AIProviderKind::lmStudio), "laptopcomputer");
    EXPECT_EQ(kpiProviderSymbol(AIProviderKind::openAI), "sparkles");
    EXPECT_EQ(kpiProviderColor(AIProviderKind::disabled, ColorScheme::dark), secondaryForeground(ColorScheme::dark));
    EXPECT_EQ(kpiProviderColor(AIProviderKind::openAI, ColorScheme::dark), AppTheme::indigo());
}

TEST(KPIRailLayout, StacksHeaderTilesAndProviderRow) {
    const KPIRailMetrics metrics{18, 13, 23, 12, 14};
    // Label 13 + 2 + value 23 = 38 (above the 29 icon), with delta + 2 + 12 = 52; padded by 10.
    EXPECT_EQ(KPITileLayout::height(metrics, false), 58);
    EXPECT_EQ(KPITileLayout::height(metrics, true), 72);
    // The texts need just 5 + 2 + 5 = 12, so the icon decides: 29 plus twice 10 of padding.
    EXPECT_EQ(KPITileLayout::height(KPIRailMetrics{18, 5, 5, 5, 14}, false), 49); // the icon's 29

    // One entry per tile, telling whether it has a delta line: the first is 72 high, the second
    // 58. They span 44 to 116 and 126 to 184, the provider row starts at 200 and the rail is 228
    // high.
    const KPIRailLayout layout = KPIRailLayout::make(272, metrics, {true, false});
    EXPECT_EQ(layout.headerRow, QRectF(14, 14, 244, 18));
    ASSERT_EQ(layout.tiles.size(), 2u);
    EXPECT_EQ(layout.tiles[0], QRectF(14, 14 + 18 + 2 + 10, 244, 72));
    EXPECT_EQ(layout.tiles[1].top(), layout.tiles[0].bottom() + 10);
    EXPECT_EQ(layout.providerRow.top(), layout.tiles[1].bottom() + 10 + 6);
    EXPECT_EQ(layout.height, layout.providerRow.bottom() + 14);

    // No figures: the provider row follows the header row directly.
    const KPIRailLayout empty = KPIRailLayout::make(272, metrics, {});
    EXPECT_EQ(empty.providerRow.top(), 14 + 18 + 2 + 10 + 6);

    const KPITileLayout tile = KPITileLayout::make(244, metrics, true);
    // Centred on the tile's full height of 72, delta included, not on the label and value alone.
    EXPECT_EQ(tile.icon, QRectF(10, 36 - 14.5, 29, 29));
    EXPECT_EQ(tile.label.left(), 10 + 29 + 11);
    EXPECT_EQ(tile.label.top(), 10);
    EXPECT_EQ(tile.value.top(), 10 + 13 + 2);
    ASSERT_TRUE(tile.delta);
    EXPECT_EQ(tile.delta->top(), 10 + 13 + 2 + 23 + 2);
    EXPECT_FALSE(KPITileLayout::make(244, metrics, false).delta);
}

TEST(KPIRailLayout, AShortRowTurnsTheTilesCompactThenLetsThemScrollWhole) {
    const KPIRailMetrics metrics{18, 13, 23, 12, 14};
    const std::vector<bool> deltas(5, true);
    // Without a given room the rail takes its regular height, here 488.
    const KPIRailLayout regular = KPIRailLayout::make(272, metrics, deltas);
    EXPECT_FALSE(regular.compact);
    // Compact: label 13 + 2 + delta 12 = 27 beside the 23 value and the 22 icon, padded by 5.
    EXPECT_EQ(KPITileLayout::compactHeight(metrics, true), 37);
    // With no delta the 23 high value outgrows both the label and the icon, giving 23 + 10.
    EXPECT_EQ(KPITileLayout::compactHeight(metrics, false), 33);
    // Comes to 293. Compact tiles sit 6 apart instead of 10, yet the 10 + 6 before the provider
    // row stays.
    const double compactHeight = 14 + 18 + 2 + 5 * (6 + 37) + 10 + 6 + 14 + 14;

    struct Case {
        double room;
        bool compact;
        bool scrolls;
    };
    // unused
    for (const Case c :
         {Case{regular.height, false, false}, Case{regular.height - 1, true, false}, Case{compactHeight, true, false},
          Case{compactHeight - 1, true, true}, Case{150, true, true}}) {
        SCOPED_TRACE(c.room);
        // The final 8 is the width the tiles give up on scrolling, and not before: 236 instead of
        // 244.
        const KPIRailLayout layout = KPIRailLayout::make(272, metrics, deltas, c.room, 8);
        EXPECT_EQ(layout.compact, c.compact);
        EXPECT_EQ(layout.scrolls, c.scrolls);
        EXPECT_LE(layout.height, c.room);
        ASSERT_EQ(layout.tiles.size(), 5u);
        // The provider row stays whole at the card's foot; unscrolled tiles lie in their area.
        EXPECT_EQ(layout.height, layout.providerRow.bottom() + 14);
        // The 16 is the same 10 + 6 as in the regular rail; scrolling shortens the tile area, not
        // this gap.
        EXPECT_GE(layout.providerRow.top(), layout.tileArea.bottom() + 16);
        for (const QRectF& tile : layout.tiles) {
            EXPECT_EQ(tile.width(), c.scrolls ? 244 - 8 : 244);
            // Scrolled tiles keep their height and run past the area, so containment holds just
            // for the others.
            if (!c.scrolls) {
                EXPECT_TRUE(layout.tileArea.contains(tile));
            }
        }
    }
}

TEST(KPIRailLayout, TheCompactTileKeepsTheValueWholeAtTheTrailingEnd) {
    const KPIRailMetrics metrics{18, 13, 23, 12, 14};
    // The 90 is the value's measured width. The tile is 37 high, so its middle is 18.5; the value
    // spans 146 to 236 and leaves the label 38 to 138.
    const KPITileLayout tile = KPITileLayout::makeCompact(244, metrics, true, 90);
    EXPECT_EQ(tile.icon, QRectF(8, 18.5 - 11, 22, 22));
    EXPECT_EQ(tile.value, QRectF(244 - 8 - 90, 18.5 - 11.5, 90, 23));
    EXPECT_EQ(tile.label.left(), 8 + 22 + 8);
    EXPECT_EQ(tile.label.right(), tile.value.left() - 8);
    ASSERT_TRUE(tile.delta);
    EXPECT_EQ(tile.delta->top(), tile.label.bottom() + 2);
    // The delta shares the label's column and so cannot run under the value.
    EXPECT_EQ(tile.delta->width(), tile.label.width());
}

} // namespace
} // namespace quorvane::app
