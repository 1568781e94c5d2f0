/*
 * Pins the German texts of the view-option enumerations and the way the hover model notifies. Each
 * text serves at once as the string to parse, the lookup key and the fallback title, so the tests
 * list the texts through allCases, parse them back with parseOption and look them up with
 * localizedTitle. The last test builds a whole workspace model to show that hover changes reach
 * the hover model's own observers and leave the workspace's observers and the view state's
 * revision untouched.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/core/treemap_options.h"
#include "app/design/treemap_palette.h"
#include "app/state/hover_model.h"
#include "app_core_fixture.h"

namespace quorvane::app {
namespace {

// Keeps the order of allCases<E>(), so one comparison with a literal list checks the texts, their
// order and their number together.
template <class E>
std::vector<std::string> rawValues() {
    std::vector<std::string> values;
    for (const E value : allCases<E>()) values.emplace_back(rawValue(value));
    return values;
}

TEST(ViewOptionEnumerations, ListEveryRawValueInDeclarationOrder) {
    using V = std::vector<std::string>;
    EXPECT_EQ(rawValues<TreemapViewMode>(),
              (V{"Treemap", "Verzeichnisbaum", "Flache Treemap", "Sunburst", "Ebenen", "Alle Dateien", "Typ-Cluster",
                 "Typ-Balken", "Voronoi", "Kreis-Packung", "Sankey", "Kraft-Graph", "Stammbaum", "3D-Welt"}));
    EXPECT_EQ(rawValues<TreemapColorMode>(),
              (V{"Typ", "Endung", "Größe", "Ontologie", "Duplikate", "Risiko", "Ordner"}));
    EXPECT_EQ(rawValues<TreemapSizeMode>(), (V{"Physische Größe", "Logische Größe"}));
    EXPECT_EQ(rawValues<TreemapLabelMode>(), (V{"Name", "Name und Größe", "Nur Größe", "Ohne Beschriftung"}));
    EXPECT_EQ(rawValues<TreemapRelationMode>(),
              (V{"Duplikate", "Gleiche Ordner", "Alle Beziehungen", "Keine Beziehungen"}));
    EXPECT_EQ(rawValues<TreemapFilterMode>(),
              (V{"Kein Filter", "Nur Duplikate", "Nur Einsparpotenzial", "Nur Prüfbedarf"}));
    EXPECT_EQ(rawValues<AppTheme::TreemapPalette>(), (V{"Gedeckt", "Klassisch", "Tiefsee"}));

    // The cases themselves line up with the raw values, not just the table.
    EXPECT_EQ(allCases<TreemapViewMode>().front(), TreemapViewMode::hierarchical);
    EXPECT_EQ(allCases<TreemapViewMode>().back(), TreemapViewMode::spatial);
    // Index 3 is the fourth text of the filter list above, "Nur Prüfbedarf".
    EXPECT_EQ(allCases<TreemapFilterMode>()[3], TreemapFilterMode::review);
    EXPECT_EQ(allCases<AppTheme::TreemapPalette>()[0], AppTheme::TreemapPalette::opsCockpit);
}

// The round trip also proves the texts distinct within each enumeration tested: if two cases
// shared one, parsing could return only one of them and the other's comparison would fail.
TEST(ViewOptionEnumerations, EveryRawValueParsesBackToItsCase) {
    for (const auto value : allCases<TreemapViewMode>())
        EXPECT_EQ(parseOption<TreemapViewMode>(rawValue(value)), value);
    for (const auto value : allCases<TreemapColorMode>()) {
        EXPECT_EQ(parseOption<TreemapColorMode>(rawValue(value)), value);
    }
    for (const auto value : allCases<TreemapLabelMode>()) {
        EXPECT_EQ(parseOption<TreemapLabelMode>(rawValue(value)), value);
    }
    for (const auto value : allCases<AppTheme::TreemapPalette>()) {
        // Uses the qualified AppTheme::rawValue, while rawValues calls the unqualified one; both
        // have to yield the listed texts.
        EXPECT_EQ(parseOption<AppTheme::TreemapPalette>(AppTheme::rawValue(value)), value);
    }
}

// A wrong case, a trailing space or an empty string gives nullopt, not a default case, so a caller
// has to choose its own fallback.
TEST(ViewOptionEnumerations, ParsingIsExactAndCaseSensitive) {
    EXPECT_EQ(parseOption<TreemapViewMode>("Treemap"), TreemapViewMode::hierarchical);
    EXPECT_EQ(parseOption<TreemapViewMode>("treemap"), std::nullopt);
    EXPECT_EQ(parseOption<TreemapViewMode>("Treemap "), std::nullopt);
    EXPECT_EQ(parseOption<TreemapViewMode>(""), std::nullopt);
    // "Duplikate" names a case of two enumerations; each parses its own.
    EXPECT_EQ(parseOption<TreemapColorMode>("Duplikate"), TreemapColorMode::duplicateShare);
    EXPECT_EQ(parseOption<TreemapRelationMode>("Duplikate"), TreemapRelationMode::duplicates);
    // The filter's text is "Nur Duplikate"; matching a part of it is not enough.
    EXPECT_EQ(parseOption<TreemapFilterMode>("Duplikate"), std::nullopt);
    EXPECT_EQ(parseOption<AppTheme::TreemapPalette>("klassisch"), std::nullopt);
    EXPECT_EQ(parseOption<AppTheme::TreemapPalette>("Klassisch"), AppTheme::TreemapPalette::klassisch);
}

TEST(ViewOptionEnumerations, LocalizedTitleLooksUpTheRawValue) {
    // Without a table entry the raw value itself is shown.
    EXPECT_EQ(localizedTitle(TreemapFilterMode::review), "Nur Prüfbedarf");
    EXPECT_EQ(localizedTitle(AppTheme::TreemapPalette::tiefsee), "Tiefsee");

    quorvane::test::TempTree tree;
    // One entry only, so the two titles requested below cover a hit and a miss in the same table.
    const std::string path = tree.write("Localizable.json", R"({"de": {"Sunburst": "Sonnenstrahl"}})");
    std::string error;
    const auto table = QVStrings::StringTable::load(path, &error);
    // Has to stop the test here, because the next line dereferences the optional.
    ASSERT_TRUE(table.has_value()) << error;
    QVStrings::TableScope scope(*table);
    EXPECT_EQ(localizedTitle(TreemapViewMode::sunburst), "Sonnenstrahl");
    EXPECT_EQ(localizedTitle(TreemapViewMode::voronoi), "Voronoi");
    // The hit and the miss are both recorded, while the two titles requested before the scope
    // opened are not. The size is asserted first because the lines below index into the list.
    ASSERT_EQ(scope.lookups().size(), 2u);
    EXPECT_EQ(scope.lookups()[0].key, "Sunburst");
    EXPECT_EQ(scope.lookups()[0].fallback, "Sunburst");
}

// Identity and hash both come from the German text, so rewording a case changes them as well.
TEST(ViewOptionEnumerations, IdAndHashFollowTheRawValue) {
    EXPECT_EQ(id(TreemapSizeMode::physical), "Physische Größe");
    EXPECT_EQ(std::hash<TreemapSizeMode>{}(TreemapSizeMode::logical), std::hash<std::string_view>{}("Logische Größe"));
}

TEST(HoverModel, NotifiesItsOwnObserversOnlyOnEveryAssignment) {
    test::WorkspaceFixture fixture;
    auto model = fixture.make();
    test::ConcernChanges viewModelSpy(*model);
    QSignalSpy hoverSpy(&model->viewState().hoverModel(), &HoverModel::changed);

    model->viewState().hoverModel().setHoveredNodeID("node-1");
    EXPECT_EQ(hoverSpy.count(), 1);
    EXPECT_EQ(viewModelSpy.count(), 0);
    // The same ID again still notifies: the setter does not compare with the current value, so the
    // count goes from 1 to 2.
    model->viewState().hoverModel().setHoveredNodeID("node-1");
    EXPECT_EQ(hoverSpy.count(), 2);
    model->viewState().hoverModel().setHoveredNodeID(std::nullopt);
    EXPECT_EQ(hoverSpy.count(), 3);
    EXPECT_EQ(model->viewState().hoverModel().hoveredNodeID(), std::nullopt);
    EXPECT_EQ(viewModelSpy.count(), 0);
    EXPECT_EQ(model->viewState().revision(), 0);
}

} // namespace
} // namespace quorvane::app
