/*
 * Checks the treemap panel's header in two steps: a plain input struct is filled from the scan
 * session and view state, and a pure derivation turns that input and a number locale into texts,
 * symbols and visibility flags. The derivation tests build the input by hand and run under a
 * string table scope, so the expected German texts don't depend on an installed table. The last
 * test covers the first step alone, on a real view model built from the panel snapshot.
 */
#include <gtest/gtest.h>

#include "app/features/workspace/panel_header.h"
#include "app_core_fixture.h"
#include "engine/text/qv_strings.h"
#include "panel_fixture.h"

namespace quorvane::app {
namespace {

using test::WorkspaceFixture;

// Decimal mark first, then the grouping mark: 1234 comes out as "1.234".
const NumberLocale kGermanHeader{",", "."};

// The lookups of these tests go to a table without entries, so every text is its German default.
struct EmptyHeaderTable {
    // The order of the two members matters: the scope's initialiser writes its file through the
    // tree, so the tree has to be constructed first. Destruction runs backwards, so the scope ends
    // before the folder goes.
    quorvane::test::TempTree tree;
    QVStrings::TableScope scope{*QVStrings::StringTable::load(tree.write("Localizable.json", R"({"de": {}})"))};
};

TEST(PanelHeader, TitleBreadcrumbAndResetFollowTheZoom) {
    EmptyHeaderTable table;
    struct Case {
        const char* name;
        bool zoomed;
        std::vector<std::string> trail;
        bool breadcrumb;
        bool reset;
    };
    // The third row separates the zoom flag from the trail: breadcrumb and reset are shown for an
    // empty trail too, so visibility follows isZoomed and not whether there are names to show.
    const Case cases[] = {
        {"not zoomed", false, {}, false, false},
        {"two levels below the scanned folder", true, {"Daten", "Fotos", "2024"}, true, true},
        {"zoom root naming no node", true, {}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelHeaderInput input;
        input.isZoomed = c.zoomed;
        input.zoomTrail = c.trail;
        const PanelHeader header = derivePanelHeader(input, kGermanHeader);
        EXPECT_EQ(header.title, "Speicherbelegung");
        EXPECT_EQ(header.showsBreadcrumb, c.breadcrumb);
        EXPECT_EQ(header.breadcrumb, c.trail);
        EXPECT_EQ(header.showsReset, c.reset);
    }
    const PanelHeader header = derivePanelHeader(PanelHeaderInput{}, kGermanHeader);
    EXPECT_EQ(header.chevronSymbol, "chevron.right");
    EXPECT_EQ(header.resetTitle, "Gesamtansicht");
    EXPECT_EQ(header.resetToolTip, "Zoom zurücksetzen");
    EXPECT_EQ(header.resetSymbol, "arrow.down.backward.and.arrow.up.forward");
}

// The visualisation is named for a screen reader by its view, and described by what it shows.
TEST(PanelHeader, TheMapIsNamedByItsViewAndDescribedByItsZoomAndSubtitle) {
    EmptyHeaderTable table;
    struct Case {
        TreemapViewMode mode;
        std::vector<std::string> trail;
        const char* name;
        const char* description;
    };
    // A trail is joined with U+203A and set before the subtitle with a middle dot: {"Daten",
    // "Fotos"} gives "Daten › Fotos · Logische Größe · …". Without a trail the description is the
    // subtitle alone, with no separator left in front.
    const Case cases[] = {
        {TreemapViewMode::circlePacking, {}, "Kreis-Packung", "Logische Größe · Doppelklick zoomt in einen Ordner"},
        {TreemapViewMode::sankey,
         {"Daten", "Fotos"},
         "Sankey",
         "Daten \u203A Fotos · Logische Größe · Doppelklick zoomt in einen Ordner"},
        {TreemapViewMode::hierarchical, {}, "Treemap", "Logische Größe · Doppelklick zoomt in einen Ordner"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelHeaderInput input;
        input.viewMode = c.mode;
        // Derived from the trail, so no row can have a trail without being zoomed.
        input.isZoomed = !c.trail.empty();
        input.zoomTrail = c.trail;
        const PanelHeader header = derivePanelHeader(input, kGermanHeader);
        EXPECT_EQ(header.mapAccessibleName, c.name);
        EXPECT_EQ(header.mapAccessibleDescription, c.description);
    }
}

TEST(PanelHeader, SubtitleByPriority) {
    EmptyHeaderTable table;
    struct Case {
        const char* name;
        bool scanning;
        TreemapViewMode mode;
        TreemapSizeMode size;
        const char* subtitle;
    };
    // Each row sets a rival for the rule it tests: the scanning row is also spatial, and the
    // spatial row also has the physical size basis. The size mode decides only in the last two
    // rows, where neither rule above it applies.
    const Case cases[] = {
        {"scanning beats everything", true, TreemapViewMode::spatial, TreemapSizeMode::logical,
         "Dateien werden erfasst"},
        {"spatial whatever the size basis", false, TreemapViewMode::spatial, TreemapSizeMode::physical,
         "3D-Welt · ziehen dreht die Kamera, Doppelklick betritt einen Ordner"},
        {"logical", false, TreemapViewMode::sunburst, TreemapSizeMode::logical,
         "Logische Größe · Doppelklick zoomt in einen Ordner"},
        {"physical", false, TreemapViewMode::hierarchical, TreemapSizeMode::physical,
         "Physisch belegter Speicher · Doppelklick zoomt in einen Ordner"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelHeaderInput input;
        input.isScanning = c.scanning;
        // Set in every row, so a stage title that is present while no scan runs must not reach the
        // subtitle.
        input.scanStageTitle = "Dateien werden erfasst";
        input.viewMode = c.mode;
        input.sizeMode = c.size;
        EXPECT_EQ(derivePanelHeader(input, kGermanHeader).subtitle, c.subtitle);
    }
}

TEST(PanelHeader, RelatedCounterIsAGroupedIntegerAndAbsentForNone) {
    PanelHeaderInput input;
    {
        // The block ends this table's scope before the second table is put in place below.
        EmptyHeaderTable table;
        input.relatedCount = 1234;
        EXPECT_EQ(derivePanelHeader(input, kGermanHeader).relatedCounter, "1.234 verknüpfte Bereiche");
        // Zero gives no counter at all, not a text with "0" in it, while the symbol stays filled
        // in.
        input.relatedCount = 0;
        EXPECT_EQ(derivePanelHeader(input, kGermanHeader).relatedCounter, std::nullopt);
        EXPECT_EQ(derivePanelHeader(input, kGermanHeader).relatedSymbol, "point.3.connected.trianglepath.dotted");
    }
    quorvane::test::TempTree tree;
    // An entry in the table takes the place of the built-in default, and its %@ receives the
    // formatted count: 12 becomes "12 Bezüge".
    QVStrings::TableScope scope{*QVStrings::StringTable::load(
        tree.write("Localizable.json", R"({"de": {"relationships.count": "%@ Bezüge"}})"))};
    input.relatedCount = 12;
    EXPECT_EQ(derivePanelHeader(input, kGermanHeader).relatedCounter, "12 Bezüge");
}

TEST(PanelHeader, InputIsReadFromTheViewModel) {
    WorkspaceFixture fixture;
    auto model = fixture.make(test::panelSnapshot());
    PanelHeaderInput input = panelHeaderInputOf(model->scanSession(), model->viewState());
    EXPECT_FALSE(input.isZoomed);
    EXPECT_TRUE(input.zoomTrail.empty());
    EXPECT_EQ(input.relatedCount, 0u);

    // Zooming is done by id, but the trail read back holds display names. The related count of 2
    // includes the hovered node itself, as p1 and p2 form one group.
    model->viewState().zoomIn("a1");
    model->viewState().hoverModel().setHoveredNodeID("p1");
    model->viewState().setViewMode(TreemapViewMode::icicle);
    model->viewState().setSizeMode(TreemapSizeMode::physical);
    input = panelHeaderInputOf(model->scanSession(), model->viewState());
    EXPECT_TRUE(input.isZoomed);
    EXPECT_EQ(input.zoomTrail, (std::vector<std::string>{"Daten", "Fotos", "2024"}));
    EXPECT_EQ(input.relatedCount, 2u);
    EXPECT_EQ(input.viewMode, TreemapViewMode::icicle);
    EXPECT_EQ(input.sizeMode, TreemapSizeMode::physical);
    EXPECT_FALSE(input.isScanning);

    // A zoom root naming no node: zoomed with an empty trail.
    model->viewState().setZoomRootID("gone");
    input = panelHeaderInputOf(model->scanSession(), model->viewState());
    EXPECT_TRUE(input.isZoomed);
    EXPECT_TRUE(input.zoomTrail.empty());
}

} // namespace
} // namespace quorvane::app
