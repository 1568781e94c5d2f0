/*
 * Pins the symbol, texts, button and action that stand in for the treemap. Two tests call
 * deriveEmptyState directly with a flag, a name and sometimes a reason; the last goes through
 * emptyStateOf with the scan session of a model built on saved settings and a folder on disk. The
 * string tables must be in place before a text is derived.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/features/workspace/empty_state_content.h"
#include "app_core_fixture.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {
namespace {

TEST(EmptyState, ThreeFaces) {
    // The table has a single key. Only the ready description shows its wording, with %@ replaced
    // by the name; the other texts must come without a table entry.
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

    // A remembered scope that cannot be read now: why, and a choice instead of its scan.
    const EmptyStateContent unavailable = deriveEmptyState(true, "Projekte", std::string("„/p“ fehlt."));
    // The reason becomes the description word for word. The action equals that of the face without
    // a scope, but symbol, title and button differ.
    EXPECT_EQ(unavailable.symbol, "exclamationmark.triangle");
    EXPECT_EQ(unavailable.title, "Bereich nicht verfügbar");
    EXPECT_EQ(unavailable.description, "„/p“ fehlt.");
    EXPECT_EQ(unavailable.buttonTitle, "Ordner wählen");
    EXPECT_EQ(unavailable.action, EmptyStateAction::chooseScope);
    // Without a remembered scope there is nothing to be unavailable.
    EXPECT_EQ(deriveEmptyState(false, "", std::string("„/p“ fehlt.")), none);
}

TEST(EmptyState, MissingSavedScopeKeyGivesTheGermanDefaultWithTheName) {
    quorvane::test::TempTree tree;
    // German is present but empty, so the lookup misses. The default is worded differently from
    // the entry used above, which shows which of the two was taken.
    QVStrings::TableScope scope{*QVStrings::StringTable::load(tree.write("Localizable.json", R"({"de": {}})"))};
    EXPECT_EQ(deriveEmptyState(true, "Fotos 2024").description,
              "„Fotos 2024“ ist als Bereich gespeichert. Ein Scan baut die aktuelle Speicherübersicht auf.");
}

TEST(EmptyState, FaceFollowsTheRememberedScope) {
    test::WorkspaceFixture fixture;
    auto fresh = fixture.make();
    EXPECT_EQ(emptyStateOf(fresh->scanSession()).action, EmptyStateAction::chooseScope);

    const std::string root = fixture.tree.mkdir("Projekte");
    // Saved before the second model is made, since that one has to come up with the scope already
    // remembered.
    SecurityScopedBookmarkStore{fixture.settings, SecurityScopedBookmarkStore::kActiveRootKey}.save(root);
    auto remembered = fixture.make();
    ASSERT_TRUE(remembered->scanSession().hasRememberedScopeAwaitingScan());
    const EmptyStateContent content = emptyStateOf(remembered->scanSession());
    EXPECT_EQ(content.action, EmptyStateAction::repeatScan);
    EXPECT_NE(content.description.find("„" + remembered->scanSession().headerRootName() + "“"), std::string::npos);

    // The folder went after the start: no scan of it is offered, only a choice.
    std::filesystem::remove(root);
    // Asks the same session again, so the folder has to be looked up at this call and not only
    // when the model was made.
    const EmptyStateContent gone = emptyStateOf(remembered->scanSession());
    EXPECT_EQ(gone.action, EmptyStateAction::chooseScope);
    EXPECT_EQ(gone.buttonTitle, "Ordner wählen");
    EXPECT_EQ(gone.description, "„" + root + "“ wurde nicht gefunden. Bitte einen vorhandenen Ordner wählen.");
}

} // namespace
} // namespace quorvane::app
