/*
 * Pins the display-free half of the toolbar: the figures derived from a scan, the entries of its
 * option, type filter and display menus, and the rectangles its controls take. The tests on texts
 * first put a Table in scope, then call a pure function with an input struct and compare whole
 * values, so a new caption, entry or order shows up here first. The index checks build on the
 * expected order, which is why the size or the list of kinds or labels is compared before them.
 * The layout tests need no texts; they pass in measured widths and spell out sums of margins and
 * gaps, so a failing line shows which term moved.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/core/localized_string_option.h"
#include "app/core/treemap_options.h"
#include "app/design/app_theme.h"
#include "app/design/symbols.h"
#include "app/features/toolbar/display_options_model.h"
#include "app/features/toolbar/option_menu_model.h"
#include "app/features/toolbar/storage_stats.h"
#include "app/features/toolbar/type_filter_model.h"
#include "app/features/toolbar/visualization_controls_layout.h"
#include "engine/text/qv_strings.h"
#include "support/temp_tree.h"

namespace quorvane::app {
namespace {

// Decimal sign first, grouping sign second: 2.5 is written "2,5" and 12345 is written "12.345".
const NumberLocale kToolbarGerman{",", "."};

// A table that holds only the given entries, so every other text is its German default.
struct Table {
    // The entries are the inside of a JSON object, as in "key": "text", and are placed under "de".
    // The load result is dereferenced at once, so they have to parse. An empty string gives an
    // empty table.
    explicit Table(const std::string& entries = "")
        : scope{*QVStrings::StringTable::load(tree.write("Localizable.json", R"({"de": {)" + entries + "}}"))} {}
    // Must stay declared before scope: members are initialised in this order, and the initialiser
    // of scope writes its file through tree.
    quorvane::test::TempTree tree;
    // The table applies as long as this lives, so a test keeps its Table as a local until its last
    // check.
    QVStrings::TableScope scope;
};

// A scan with neither capacity nor free space, the two figures that are left out at 0. A test
// switches on what it needs by changing single fields.
StorageStatsInput figures() {
    StorageStatsInput input;
    input.totalCapacityBytes = 0;
    input.scannedAllocatedBytes = 2'500'000'000;
    input.freeImmediateBytes = 0;
    input.totalFileCount = 12345;
    input.logicalSizeBytes = 1'500'000;
    input.usedCapacityBytes = 2'500'000'000;
    input.folderCount = 321;
    input.coveragePercent = 87.4;
    return input;
}

// Reduces the figures to their captions, so that one comparison covers both which figures exist
// and their order.
std::vector<std::string> labels(const std::vector<StorageStat>& stats) {
    std::vector<std::string> result;
    for (const auto& stat : stats) result.push_back(stat.label);
    return result;
}

// Walks one input through several states; fields set earlier stay set, so free space remains at 1
// byte from the second derivation on.
TEST(StorageStats, SevenFiguresInTableOrderWithFreeOnlyFromOneByte) {
    Table table;
    StorageStatsInput input = figures();
    std::vector<StorageStat> stats = deriveStorageStats(input, kToolbarGerman);
    // Capacity and free space are both 0 here, which leaves six of the captions.
    EXPECT_EQ(labels(stats),
              (std::vector<std::string>{"Physisch", "Logisch", "belegt", "Dateien", "Ordner", "erfasst"}));
    EXPECT_EQ(stats[0].value, "2,5 GB") << "the scanned allocated bytes";
    EXPECT_EQ(stats[1].value, "1,5 MB");
    EXPECT_EQ(stats[3].value, "12.345");
    EXPECT_EQ(stats[4].value, "321");
    // One decimal is enough this far from 100; the cases close to 100 below get two.
    EXPECT_EQ(stats[5].value, "87,4 %");

    // The smallest amount that counts as free space.
    input.freeImmediateBytes = 1;
    input.totalCapacityBytes = 500'000'000'000;
    stats = deriveStorageStats(input, kToolbarGerman);
    // The six from before plus "Kapazität" and "frei". ASSERT stops the test on a wrong size,
    // before the indexes below could run past the end.
    ASSERT_EQ(stats.size(), 8u);
    // "Physisch" stays what was scanned takes on disk; the volume's capacity is named as capacity.
    EXPECT_EQ(stats[0].value, "2,5 GB");
    // Capacity slips in after "belegt" and moves the later figures up by one, so "frei" is at 6
    // and "erfasst" at 7.
    EXPECT_EQ(stats[3], (StorageStat{"Kapazität", "500 GB", std::nullopt, false, false}));
    EXPECT_EQ(stats[6], (StorageStat{"frei", "1,0 B", "externaldrive", false, false}));
    // A folder scan's capacity is what it holds: no figure of its own.
    input.totalCapacityBytes = input.scannedAllocatedBytes;
    // Capacity equal to the scanned bytes, 2.5 GB each, drops the figure again, while "frei" stays
    // since it hangs on its own field.
    EXPECT_EQ(labels(deriveStorageStats(input, kToolbarGerman)),
              (std::vector<std::string>{"Physisch", "Logisch", "belegt", "Dateien", "Ordner", "frei", "erfasst"}));
    // A volume whose files were counted past its size (clones, compressed data) still names its
    // capacity, which is the device's.
    input.totalCapacityBytes = 1'000'000'000;
    // Here the capacity of 1 GB is below the scanned 2.5 GB. The figure is back, so the rule is
    // "differs from what was scanned", not "is larger".
    EXPECT_EQ(labels(deriveStorageStats(input, kToolbarGerman)),
              (std::vector<std::string>{"Physisch", "Logisch", "belegt", "Kapazität", "Dateien", "Ordner", "frei",
                                        "erfasst"}));
    input.totalCapacityBytes = 500'000'000'000;

    // The percentage is read from back(), as "erfasst" closes the list whichever optional figures
    // are present.
    input.coveragePercent = 0;
    // A plain 0 carries no decimals, just like a plain 100 below.
    EXPECT_EQ(deriveStorageStats(input, kToolbarGerman).back().value, "0 %");
    // Short of 100 never reads as 100: something was skipped.
    input.coveragePercent = 99.6;
    EXPECT_EQ(deriveStorageStats(input, kToolbarGerman).back().value, "99,60 %");
    input.coveragePercent = 99.99994;
    // With two decimals 99.99994 would round to 100,00, so a bound is shown in place of a rounded
    // number.
    EXPECT_EQ(deriveStorageStats(input, kToolbarGerman).back().value, "> 99,99 %");
    input.coveragePercent = 100;
    EXPECT_EQ(deriveStorageStats(input, kToolbarGerman).back().value, "100 %");
    // A negative capacity leaves the first figure as it was, since that one comes from the scanned
    // bytes.
    input.totalCapacityBytes = -5;
    EXPECT_EQ(deriveStorageStats(input, kToolbarGerman)[0].value, "2,5 GB");
}

// A volume with blocks kept for the superuser: "belegt" is what df calls used, and the reserve is
// named beside it, never hidden in used or free.
TEST(StorageStats, AReserveIsNamedBesideUsed) {
    Table table;
    StorageStatsInput input = figures();
    // The parts add up to the volume: 46 GB free, 56 GB used and 168 GB reserved make 270 GB.
    input.totalCapacityBytes = 270'000'000'000;
    input.freeImmediateBytes = 46'000'000'000;
    input.usedCapacityBytes = 56'000'000'000;
    input.reservedCapacityBytes = 168'000'000'000;
    const std::vector<StorageStat> stats = deriveStorageStats(input, kToolbarGerman);
    EXPECT_EQ(labels(stats), (std::vector<std::string>{"Physisch", "Logisch", "belegt", "Kapazität", "reserviert",
                                                       "Dateien", "Ordner", "frei", "erfasst"}));
    // Used comes from its own field: the scan still covers only 2.5 GB, yet 56 GB is shown.
    EXPECT_EQ(stats[2].value, "56 GB");
    EXPECT_EQ(stats[3].value, "270 GB");
    // The reserve follows the capacity it is part of, with neither symbol nor accent.
    EXPECT_EQ(stats[4], (StorageStat{"reserviert", "168 GB", std::nullopt, false, false}));
    EXPECT_EQ(stats[7].value, "46 GB");

    input.reservedCapacityBytes = 0;
    // Nine figures less the reserve; capacity and free space are still set.
    EXPECT_EQ(deriveStorageStats(input, kToolbarGerman).size(), 8u) << "no reserve, no figure";
}

TEST(StorageStats, CaptionSidesSymbolsAndOnlyUsedInCyan) {
    Table table;
    StorageStatsInput input = figures();
    // Free space adds the seventh figure, so that its symbol is covered too; capacity stays at 0
    // and is absent.
    input.freeImmediateBytes = 10;
    const auto stats = deriveStorageStats(input, kToolbarGerman);
    // In the order of the figures, one entry for each; nullopt stands for a figure drawn without a
    // symbol.
    const std::vector<std::optional<std::string>> symbols = {
        std::nullopt, std::nullopt, "internaldrive", "doc.on.doc", "folder", "externaldrive", "scope"};
    ASSERT_EQ(stats.size(), symbols.size());
    for (std::size_t i = 0; i < stats.size(); ++i) {
        SCOPED_TRACE(stats[i].label);
        EXPECT_EQ(stats[i].symbol, symbols[i]);
        // The first two figures put the caption before the value, the rest after it.
        EXPECT_EQ(stats[i].labelFirst, i < 2);
        EXPECT_EQ(stats[i].accent, stats[i].label == "belegt");
        if (stats[i].symbol) {
            // A symbol name is just a string, so a misspelt one would compile; looking up its
            // codepoint catches that here.
            EXPECT_TRUE(Symbols::codepoint(*stats[i].symbol)) << *stats[i].symbol;
        }
    }
}

// A caption takes up to two lookups: the dotted key gives a text, and that text is then looked up
// as a key itself. "gesehen" has no entry of its own and therefore stays as the first lookup gave
// it.
TEST(StorageStats, DottedCaptionsThenEveryCaptionAsItsOwnKey) {
    // "storage.used" gives "in Gebrauch", which the table maps once more; "Ordner" is a key itself.
    Table table(R"("storage.used": "in Gebrauch", "in Gebrauch": "genutzt", "Ordner": "Verzeichnisse",
                   "storage.covered": "gesehen")");
    const auto stats = deriveStorageStats(figures(), kToolbarGerman);
    EXPECT_EQ(labels(stats),
              (std::vector<std::string>{"Physisch", "Logisch", "genutzt", "Dateien", "Verzeichnisse", "gesehen"}));
}

// Titles and values are checked against the same index, so a case added or moved in the enum needs
// its title at the same place in this list.
TEST(OptionMenuModel, EveryCaseInOrderTheCurrentCheckedAndNamedInTheTooltip) {
    Table table;
    const auto views = optionMenuModel(TreemapViewMode::sunburst, "Ansicht");
    const std::vector<std::string> expected = {
        "Treemap",    "Verzeichnisbaum", "Flache Treemap", "Sunburst", "Ebenen",      "Alle Dateien", "Typ-Cluster",
        "Typ-Balken", "Voronoi",         "Kreis-Packung",  "Sankey",   "Kraft-Graph", "Stammbaum",    "3D-Welt"};
    ASSERT_EQ(views.items.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(views.items[i].title, expected[i]);
        // Ties the menu order to allCases, so that an entry's position can be used to pick its
        // value.
        EXPECT_EQ(views.items[i].value, allCases<TreemapViewMode>()[i]);
        EXPECT_EQ(views.items[i].checked, views.items[i].value == TreemapViewMode::sunburst);
    }
    EXPECT_EQ(views.currentTitle, "Sunburst");

    const auto palettes = optionMenuModel(AppTheme::TreemapPalette::tiefsee, "Farbschema");
    ASSERT_EQ(palettes.items.size(), 3u);
    EXPECT_EQ(palettes.items[0].title, "Gedeckt");
    EXPECT_EQ(palettes.items[2].title, "Tiefsee");
    EXPECT_TRUE(palettes.items[2].checked);
    // The tooltip joins the menu's title and the current choice; the accessible name and value
    // carry the same two texts apart.
    EXPECT_EQ(palettes.tooltip, "Farbschema: Tiefsee");
    EXPECT_EQ(palettes.accessibleName, "Farbschema");
    EXPECT_EQ(palettes.accessibleValue, "Tiefsee");
}

// Both the menu's title and the option titles are looked up, and the tooltip is put together from
// the results.
TEST(OptionMenuModel, TitlesGoThroughTheTableAndAMissingOneIsUsedUnchanged) {
    Table table(R"("Farbschema": "Palette", "Tiefsee": "Abyss")");
    const auto palettes = optionMenuModel(AppTheme::TreemapPalette::tiefsee, "Farbschema");
    EXPECT_EQ(palettes.tooltip, "Palette: Abyss");
    EXPECT_EQ(palettes.items[2].title, "Abyss");
    // A title that no table knows is passed through as it is, while the option beside it still
    // gets its German default.
    const auto unknown = optionMenuModel(TreemapFilterMode::none, "Ganz eigener Titel");
    EXPECT_EQ(unknown.accessibleName, "Ganz eigener Titel");
    EXPECT_EQ(unknown.tooltip, "Ganz eigener Titel: Kein Filter");
}

// The number is the sum of both counts: 2 categories and 1 extension give 3. With nothing chosen
// there is no number and the face is not active.
TEST(TypeFilterModel, FaceCountsCategoriesAndExtensions) {
    Table table;
    EXPECT_EQ(typeFilterFace(0, 0, kToolbarGerman), (TypeFilterFace{"Dateitypen", false}));
    EXPECT_EQ(typeFilterFace(2, 1, kToolbarGerman), (TypeFilterFace{"Dateitypen · 3", true}));
    // The sum is formatted with the locale's grouping sign, hence 1.200.
    EXPECT_EQ(typeFilterFace(0, 1200, kToolbarGerman).label, "Dateitypen · 1.200");
}

// Only "Fotos" is in the table, so photos turns into "Bilder" and the other categories keep their
// defaults.
TEST(TypeFilterModel, CategoryTitlesOtherIsSonstiges) {
    Table table(R"("Fotos": "Bilder")");
    EXPECT_EQ(typeClusterTitle(FileCategory::photos), "Bilder");
    EXPECT_EQ(typeClusterTitle(FileCategory::developer), "Entwicklung");
    EXPECT_EQ(typeClusterTitle(FileCategory::other), "Sonstiges");
    EXPECT_EQ(typeClusterTitle(FileCategory::freeSpace), "Frei");
}

using TypeItemKind = TypeFilterMenuItem::Kind;

// Reduces the menu to its skeleton, so that sections and separators can be compared without
// titles.
std::vector<TypeItemKind> typeItemKinds(const std::vector<TypeFilterMenuItem>& items) {
    std::vector<TypeItemKind> result;
    for (const auto& item : items) result.push_back(item.kind);
    return result;
}

TEST(TypeFilterModel, MenuWithoutFilterOrScannedExtensions) {
    Table table;
    // A default input has nothing chosen and nothing scanned, which leaves out both the clear
    // entry and the section of scanned extensions.
    const auto items = typeFilterMenuItems({}, kToolbarGerman);
    std::vector<TypeItemKind> expected = {TypeItemKind::customEntry, TypeItemKind::separator, TypeItemKind::section};
    // One entry for each of the ten classes, here at indexes 3 to 12.
    expected.insert(expected.end(), 10, TypeItemKind::category);
    EXPECT_EQ(typeItemKinds(items), expected);
    EXPECT_EQ(items[0].title, "Eigene Endungen eingeben …");
    EXPECT_EQ(items[2].title, "Klassen");
    EXPECT_EQ(items[3].title, "Fotos");
    EXPECT_EQ(items[3].symbol, "photo.fill");
    EXPECT_EQ(items.back().title, "Sonstiges");
    EXPECT_EQ(items.back().category, FileCategory::other);
    for (const auto& item : items) EXPECT_FALSE(item.checked);
}

// The clear entry and its separator push the classes to indexes 5 to 14; the scanned section
// follows at 15 and its two extensions at 16 and 17.
TEST(TypeFilterModel, MenuWithFilterAndScannedExtensions) {
    Table table;
    TypeFilterMenuInput input;
    input.selectedCategories = {FileCategory::video, FileCategory::audio};
    input.selectedExtensions = {"jpg"};
    // Pairs of an extension and its number of files; the title shows both, with the number
    // grouped.
    input.availableExtensions = {{"jpg", 1500}, {"a b", 2}};
    const auto items = typeFilterMenuItems(input, kToolbarGerman);
    std::vector<TypeItemKind> expected = {TypeItemKind::customEntry, TypeItemKind::separator, TypeItemKind::clear,
                                          TypeItemKind::separator, TypeItemKind::section};
    expected.insert(expected.end(), 10, TypeItemKind::category);
    expected.insert(expected.end(), {TypeItemKind::section, TypeItemKind::extension, TypeItemKind::extension});
    // The index checks below hold only for exactly this skeleton, so a mismatch ends the test
    // here.
    ASSERT_EQ(typeItemKinds(items), expected);
    EXPECT_EQ(items[2].title, "Auswahl aufheben");
    // The class before video and audio is not in the selection and stays unchecked.
    EXPECT_FALSE(items[5].checked);
    EXPECT_TRUE(items[6].checked) << "video";
    EXPECT_TRUE(items[7].checked) << "audio";
    EXPECT_EQ(items[15].title, "Endungen im Scan");
    EXPECT_EQ(items[16].title, ".jpg · 1.500");
    EXPECT_TRUE(items[16].checked);
    EXPECT_EQ(items[17].title, ".a b · 2");
    EXPECT_EQ(items[17].extension, "a b") << "listed as scanned; toggleExtension decides";
}

TEST(TypeFilterModel, ChipsAscendingWithTheirTooltipAndAddNeedsText) {
    Table table;
    // Given out of order on purpose: the chips come back as gif, jpg, png.
    const auto chips = typeFilterChips({"png", "gif", "jpg"});
    ASSERT_EQ(chips.size(), 3u);
    EXPECT_EQ(chips[0], (TypeFilterChip{"gif", ".gif", ".gif aus dem Filter entfernen"}));
    EXPECT_EQ(chips[2].extension, "png");
    EXPECT_FALSE(canAddExtensions(QString()));
    EXPECT_FALSE(canAddExtensions(QStringLiteral("  \t\n ")));
    // A no-break space and a line separator count as blank too, not just the ASCII blanks above.
    EXPECT_FALSE(canAddExtensions(QString::fromUtf8("\u00a0\u2028")));
    // Blanks around a text do no harm, as long as something other than blanks is left.
    EXPECT_TRUE(canAddExtensions(QStringLiteral(" a ")));
}

TEST(DisplayOptions, FreeSpaceSwitchOnlyFromOneFreeByte) {
    Table table;
    // The third value is the switch for media previews, off here; the last one is the number of
    // free bytes.
    DisplayOptionsInput input{true, true, false, 0};
    auto items = displayOptionItems(input);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0], (DisplayOptionItem{DisplayOptionItem::Kind::showsKPIs, "KPIs anzeigen", true, true}));
    EXPECT_EQ(items[1].title, "Medien-Vorschauen (QuickLook)");
    EXPECT_FALSE(items[1].checked);
    EXPECT_EQ(items[2].kind, DisplayOptionItem::Kind::separator);
    EXPECT_EQ(items[3].title, "Darstellung zurücksetzen");
    input.freeImmediateBytes = 1;
    items = displayOptionItems(input);
    ASSERT_EQ(items.size(), 5u);
    // The switch for free space is inserted at index 1, and the entries after it move down by one.
    EXPECT_EQ(items[1],
              (DisplayOptionItem{DisplayOptionItem::Kind::showsFreeSpace, "Freien Speicher anzeigen", true, true}));
}

// The card stacks a row of figures 38 high, a hairline of 1 and a strip of 46, which makes 85. The
// trailing controls are laid out from the right edge inwards, and the strip gets what is left.
TEST(VisualizationControlsLayout, RowsAndTrailingControls) {
    const std::vector<double> figures = {80, 70, 90};
    const std::vector<QSizeF> items = {{110, 14}, {140, 22}, {120, 22}};
    const auto layout = VisualizationControlsLayout::make(1440, figures, items);
    EXPECT_EQ(layout.card, QRectF(0, 0, 1440, 85));
    EXPECT_EQ(layout.figures[0], QRectF(12, 0, 80, 38));
    // Figures follow one another with 21 between them, so the second starts at 113 and the third
    // at 204.
    EXPECT_EQ(layout.figures[1], QRectF(12 + 80 + 21, 0, 70, 38));
    EXPECT_EQ(layout.figures[2].left(), 12 + 80 + 21 + 70 + 21);
    EXPECT_EQ(layout.hairline, QRectF(12, 38, 1416, 1));
    // Starting from the right: display is at 1396, zoomOut at 1358, zoomIn at 1320 and the divider
    // at 1309.
    EXPECT_EQ(layout.display, QRectF(1440 - 12 - 32, 39 + 9, 32, 28));
    EXPECT_EQ(layout.zoomOut, QRectF(1440 - 12 - 32 - 8 - 30, 39 + 8, 30, 30));
    EXPECT_EQ(layout.zoomIn, QRectF(layout.zoomOut.left() - 8 - 30, 47, 30, 30));
    EXPECT_EQ(layout.divider, QRectF(layout.zoomIn.left() - 8 - 2 - 1, 39 + 14, 1, 18));
    // The strip ends 10 before the divider, at 1299. The trailing part thus takes 141 of the card,
    // a number the folding test below relies on.
    EXPECT_EQ(layout.strip, QRectF(0, 39, layout.divider.left() - 2 - 8, 46));
    // Items are centred in the strip's 46: one 14 high starts at 16, one 22 high at 12. Their
    // positions count from the strip's own corner.
    EXPECT_EQ(layout.stripItems[0], QRectF(12, 16, 110, 14));
    EXPECT_EQ(layout.stripItems[1], QRectF(12 + 110 + 8, 12, 140, 22));
    // The content is 402 wide, well below the 1299 of the strip, so nothing folds.
    EXPECT_EQ(layout.stripContent, QSizeF(12 + 110 + 8 + 140 + 8 + 120 + 4, 46));

    EXPECT_TRUE(layout.foldedItems.empty());
    EXPECT_TRUE(layout.overflowButton.isEmpty());

    // Narrow: the trailing controls keep their distance to the right edge, the strip shrinks.
    const auto narrow = VisualizationControlsLayout::make(300, figures, items);
    EXPECT_EQ(narrow.display.right(), 300 - 12);
    // The trailing part has a fixed width, so the strip loses the whole difference of 1440 and
    // 300.
    EXPECT_EQ(narrow.strip.width(), layout.strip.width() - 1140);
    // Figures are never cut: the one that does not fit is left out, the others stay where they were.
    ASSERT_EQ(narrow.figures.size(), 2u);
    // The third figure would end at 294. That is inside the card of 300 but past its right margin
    // at 288, so it is left out.
    EXPECT_EQ(narrow.figures[1], layout.figures[1]);
}

TEST(VisualizationControlsLayout, ANarrowStripFoldsCaptionThenLastMenusAndNeverScrolls) {
    // Caption 110, then four menus of 120; the strip is the card less 141 of trailing controls.
    const std::vector<QSizeF> items = {{110, 14}, {120, 22}, {120, 22}, {120, 22}, {120, 22}};
    struct Case {
        // Written as 141 plus the width of the strip, so that the second number can be compared
        // with the sums below.
        double width;
        bool caption;
        // Indexes into items in ascending order, although the last menu folds first. Index 0 is
        // the caption, which is hidden rather than folded.
        std::vector<std::size_t> folded;
    };
    // All: 12 + 110 + 4 × 128 + 4 = 638 of strip; without the caption 520; each folded menu
    // frees 128 and the "…" button takes 38.
    for (const Case& c :
         {Case{141 + 638, true, {}}, Case{141 + 637, false, {}}, Case{141 + 520, false, {}},
          Case{141 + 519, false, {4}}, Case{141 + 400, false, {3, 4}}, Case{141 + 300, false, {2, 3, 4}}}) {
        // Traced at a strip of 400: 520 without the caption is too wide, folding menu 4 gives 520
        // - 128 + 38 = 430, still too wide, and folding menu 3 gives 302, which fits. At 300 those
        // 302 are too wide by 2, so menu 2 folds as well.
        SCOPED_TRACE(c.width);
        const auto layout = VisualizationControlsLayout::make(c.width, {}, items);
        EXPECT_EQ(layout.stripItemShown[0], c.caption);
        EXPECT_EQ(layout.foldedItems, c.folded);
        EXPECT_EQ(layout.overflowButton.isEmpty(), c.folded.empty());
        EXPECT_LE(layout.stripContent.width(), std::max(0.0, layout.strip.width()));
        for (std::size_t i = 0; i < items.size(); ++i) {
            // A hidden item keeps its slot with an empty rectangle, so indexes into stripItems and
            // items stay in step.
            EXPECT_EQ(layout.stripItems[i].isEmpty(), !layout.stripItemShown[i]);
        }
        if (!c.folded.empty()) {
            EXPECT_EQ(layout.overflowButton.size(), QSizeF(30, 30));
            EXPECT_LT(layout.overflowButton.right(), layout.divider.left());
        }
    }
}

// The caption is 30 wide and the value 50. With a symbol of 12 and gaps of 5 the value starts at
// 17, the caption at 72, and the figure ends at 102; with the caption first and no symbol it is 30
// + 5 + 50 = 85.
TEST(VisualizationControlsLayout, FigureAndFaces) {
    const auto withSymbol = StorageStatLayout::make(true, false, 30, 50, 38);
    EXPECT_EQ(withSymbol.symbol, QRectF(0, 0, 12, 38));
    EXPECT_EQ(withSymbol.value, QRectF(17, 0, 50, 38));
    EXPECT_EQ(withSymbol.trailingCaption, QRectF(72, 0, 30, 38));
    EXPECT_EQ(withSymbol.width, 102);
    const auto captionFirst = StorageStatLayout::make(false, true, 30, 50, 38);
    EXPECT_TRUE(captionFirst.symbol.isNull());
    EXPECT_EQ(captionFirst.leadingCaption, QRectF(0, 0, 30, 38));
    EXPECT_EQ(captionFirst.value, QRectF(35, 0, 50, 38));
    EXPECT_EQ(captionFirst.width, 85);

    const auto face = TypeFilterFaceLayout::make(60);
    // The width passed in enters the sum once, so the face grows by exactly what its text grows.
    EXPECT_EQ(face.size, QSizeF(9 + 12 + 5 + 60 + 5 + 9 + 9, 22));
    const auto menu = OptionMenuFaceLayout::make(50);
    EXPECT_EQ(menu.size.height(), 22);
    EXPECT_EQ(menu.size.width(), 13 + 4 + 8 + 50 + 4 + 9 + 6);
}

TEST(VisualOptionLabelLayout, ShrinksTo78PercentThenElides) {
    // What the margins, icon, gaps and badge leave for the text: 148 - 81 = 67.
    const double available = 148 - 12 - 14 - 8 - 8 - 6 - 8 - 17 - 8;
    const auto fits = VisualOptionLabelLayout::make(148, 40);
    EXPECT_EQ(fits.textScale, 1);
    EXPECT_FALSE(fits.elided);
    EXPECT_EQ(fits.icon, QRectF(12, 0, 14, 32));
    EXPECT_EQ(fits.badge, QRectF(148 - 8 - 17, 7.5, 17, 17));
    EXPECT_EQ(fits.text, QRectF(34, 0, 40, 32));

    // A text of about 74.4 needs a factor of 0.9 to fit into 67. That is above the limit of 0.78,
    // so it is shrunk and not cut.
    const auto shrunk = VisualOptionLabelLayout::make(148, available / 0.9);
    EXPECT_NEAR(shrunk.textScale, 0.9, 1e-9);
    EXPECT_FALSE(shrunk.elided);
    const auto elided = VisualOptionLabelLayout::make(148, 1000);
    // At 0.78 a text of 1000 still takes 780, so the factor stops there and the text is elided to
    // the 67 available. The limit is reached at a text width of about 85.9.
    EXPECT_EQ(elided.textScale, 0.78);
    EXPECT_TRUE(elided.elided);
    EXPECT_NEAR(elided.text.width(), available, 1e-9);
    // The text gives way, not the badge: its place depends on the width of the label alone.
    EXPECT_EQ(elided.badge, fits.badge);
}

} // namespace
} // namespace quorvane::app
