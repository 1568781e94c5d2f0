#include <gtest/gtest.h>

#include "app/features/workspace/empty_state_content.h"
#include "app_core_fixture.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {
namespace {

TEST(EmptyState, TwoFaces) {
    quorvane::test::TempTree tree;
    QVStrings::TableScope scope{*QVStrings::StringTable::load(
        tree.write("Localizable.json", R"({"de": {"scan.scope.saved": "„%@“ ist gespeichert und bereit."}})"))};

    const EmptyStateContent ready = deriveEmptyState(true, "Projekte");
    EXPECT_EQ(ready.symbol, "rectangle.split.2x2");
    EXPECT_EQ(ready.title, "Bereit zum Scannen");
    EXPECT_EQ(ready.description, "„Projekte“ ist gespeichert und bereit.");
    EXPECT_EQ(ready.buttonTitle, "Scan starten");
    EXPECT_EQ(ready.action, EmptyStateAction::repeatScan);

    const EmptyStateContent none = deriveEmptyState(false, "Projekte");
    EXPECT_EQ(none.symbol, "square.grid.3x3");
    EXPECT_EQ(none.title, "Keine Speicherdaten");
    EXPECT_EQ(none.description,
              "Einen lesbaren Ordner oder ein Volume auswählen, um die Treemap der Speicherbelegung aufzubauen.");
    EXPECT_EQ(none.buttonTitle, "Bereich auswählen");
    EXPECT_EQ(none.action, EmptyStateAction::chooseScope);
}

TEST(EmptyState, MissingSavedScopeKeyGivesTheGermanDefaultWithTheName) {
    quorvane::test::TempTree tree;
    QVStrings::TableScope scope{*QVStrings::StringTable::load(tree.write("Localizable.json", R"({"de": {}})"))};
    EXPECT_EQ(deriveEmptyState(true, "Fotos 2024").description,
              "„Fotos 2024“ ist als Bereich gespeichert. Ein Scan baut die aktuelle Speicherübersicht auf.");
}

TEST(EmptyState, FaceFollowsTheRememberedScope) {
    test::WorkspaceFixture fixture;
    auto fresh = fixture.make();
    EXPECT_EQ(emptyStateOf(fresh->scanSession()).action, EmptyStateAction::chooseScope);

    const std::string root = fixture.tree.mkdir("Projekte");
    SecurityScopedBookmarkStore{fixture.settings, SecurityScopedBookmarkStore::kActiveRootKey}.save(root);
    auto remembered = fixture.make();
    ASSERT_TRUE(remembered->hasRememberedScopeAwaitingScan());
    const EmptyStateContent content = emptyStateOf(remembered->scanSession());
    EXPECT_EQ(content.action, EmptyStateAction::repeatScan);
    EXPECT_NE(content.description.find("„" + remembered->headerRootName() + "“"), std::string::npos);
}

} // namespace
} // namespace quorvane::app
