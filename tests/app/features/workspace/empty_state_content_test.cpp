/*
 * Checks which title, text, symbol and button fill the workspace while there is no scan to show.
 * deriveEmptyState is called directly with a remembered flag, a name and an optional reason, while
 * emptyStateOf gets the same kind of content from a ScanSession. The session tests put the
 * remembered root into the fixture's settings before they make the model, because the model picks
 * it up at its start. Folders are really made and removed in a temporary tree, so the answers
 * depend on the disk. The last test sets the header bar beside the empty state, since both speak
 * about one session.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/features/workspace/empty_state_content.h"
#include "app/features/workspace/header_bar_content.h"
#include "app_core_fixture.h"
#include "engine/text/qv_strings.h"
#include "fake_scan_runner.h"

namespace quorvane::app {
namespace {

// The table holds a single key, and its wording differs from the built-in default, so the ready
// description proves that the table is used. The other expected texts are not in the table and
// still come out in German.
TEST(EmptyState, ThreeFaces) {
    quorvane::test::TempTree tree;
    // The scope is a named local so that it lasts through the calls below; an unnamed temporary
    // would end with this statement.
    QVStrings::TableScope scope{*QVStrings::StringTable::load(
        tree.write("Localizable.json", R"({"de": {"scan.scope.saved": "„%@“ ist gespeichert und bereit."}})"))};

    const EmptyStateContent ready = deriveEmptyState(true, "Projekte");
    EXPECT_EQ(ready.symbol, "rectangle.split.2x2");
    EXPECT_EQ(ready.title, "Bereit zum Scannen");
    EXPECT_EQ(ready.description, "„Projekte“ ist gespeichert und bereit.");
    EXPECT_EQ(ready.buttonTitle, "Scan starten");
    EXPECT_EQ(ready.action, EmptyStateAction::repeatScan);

    // The name is passed here too but appears nowhere in the result: without a remembered scope it
    // is ignored.
    const EmptyStateContent none = deriveEmptyState(false, "Projekte");
    EXPECT_EQ(none.symbol, "square.grid.3x3");
    EXPECT_EQ(none.title, "Keine Speicherdaten");
    EXPECT_EQ(none.description,
              "Einen lesbaren Ordner oder ein Volume auswählen, um die Treemap der Speicherbelegung aufzubauen.");
    EXPECT_EQ(none.buttonTitle, "Bereich auswählen");
    EXPECT_EQ(none.action, EmptyStateAction::chooseScope);

    // A remembered scope that cannot be read now: why, and a choice instead of its scan.
    const EmptyStateContent unavailable = deriveEmptyState(true, "Projekte", std::string("„/p“ fehlt."));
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
    // The "de" section exists but lacks the key. The lookup has to fall back to the default
    // sentence and still fill in the name, not show the key or a raw placeholder.
    QVStrings::TableScope scope{*QVStrings::StringTable::load(tree.write("Localizable.json", R"({"de": {}})"))};
    EXPECT_EQ(deriveEmptyState(true, "Fotos 2024").description,
              "„Fotos 2024“ ist als Bereich gespeichert. Ein Scan baut die aktuelle Speicherübersicht auf.");
}

TEST(EmptyState, FaceFollowsTheRememberedScope) {
    test::WorkspaceFixture fixture;
    auto fresh = fixture.make();
    EXPECT_EQ(emptyStateOf(fresh->scanSession()).action, EmptyStateAction::chooseScope);

    const std::string root = fixture.tree.mkdir("Projekte");
    // The store is a temporary, but what it saves stays in fixture.settings, where the next model
    // finds it. Saving therefore has to come before that make.
    SecurityScopedBookmarkStore{fixture.settings, SecurityScopedBookmarkStore::kActiveRootKey}.save(root);
    auto remembered = fixture.make();
    ASSERT_TRUE(remembered->scanSession().hasRememberedScopeAwaitingScan());
    const EmptyStateContent content = emptyStateOf(remembered->scanSession());
    EXPECT_EQ(content.action, EmptyStateAction::repeatScan);
    // Compares with the header's own name instead of a fixed one, so the empty state and the
    // header must name the scope alike.
    EXPECT_NE(content.description.find("„" + remembered->scanSession().headerRootName() + "“"), std::string::npos);

    // The folder went after the start: no scan of it is offered, only a choice.
    std::filesystem::remove(root);
    // The model was not told of the removal, yet the same session now gives another face: the
    // folder's presence must not be remembered from the start.
    const EmptyStateContent gone = emptyStateOf(remembered->scanSession());
    EXPECT_EQ(gone.action, EmptyStateAction::chooseScope);
    EXPECT_EQ(gone.buttonTitle, "Ordner wählen");
    EXPECT_EQ(gone.description, "„" + root + "“ ist nicht mehr vorhanden. Bitte einen anderen Ordner wählen.");
}

// Removed between two runs: the next start names the folder and why, and offers only a choice.
TEST(EmptyState, ARememberedScopeGoneBeforeTheStartSaysSo) {
    test::WorkspaceFixture fixture;
    const std::string root = fixture.tree.mkdir("Urlaubsfotos");
    SecurityScopedBookmarkStore{fixture.settings, SecurityScopedBookmarkStore::kActiveRootKey}.save(root);
    // remove deletes a directory only if it is empty, which holds for this one just made.
    std::filesystem::remove(root);
    auto model = fixture.make();
    const ScanSession& scan = model->scanSession();
    // A vanished root does not count as active, but its path is kept apart in goneRememberedRoot
    // so that the texts can still name it.
    EXPECT_EQ(scan.activeRootPath(), std::nullopt);
    EXPECT_EQ(scan.goneRememberedRoot(), root);
    const EmptyStateContent empty = emptyStateOf(scan);
    EXPECT_EQ(empty.title, "Bereich nicht verfügbar");
    EXPECT_NE(empty.description.find("Urlaubsfotos"), std::string::npos) << empty.description;
    EXPECT_NE(empty.description.find("nicht mehr vorhanden"), std::string::npos) << empty.description;
    EXPECT_EQ(empty.buttonTitle, "Ordner wählen");
    EXPECT_EQ(empty.action, EmptyStateAction::chooseScope);
    EXPECT_EQ(scan.headerRootName(), "Urlaubsfotos");
    EXPECT_EQ(scan.scanStatusText(), "Kein Scan möglich");

    // A folder chosen afterwards forgets the gone one.
    model->scanSession().setActiveRootPath(fixture.tree.mkdir("Neu"));
    // scan refers to the model's own session, so it shows the new root without being fetched
    // again.
    EXPECT_EQ(scan.goneRememberedRoot(), std::nullopt);
    EXPECT_EQ(emptyStateOf(scan).buttonTitle, "Scan starten");
}

// The status pill, its button and the empty state's button tell one story in every state before the
// first scan: "Kein Scan möglich" exactly where every button offers a choice of folder instead.
TEST(EmptyState, ThePillAndTheButtonsNeverContradictEachOther) {
    // goneAfter needs remembered as well, since otherwise no record is saved. goneBefore saves one
    // by itself: its row has remembered false because that field means a readable scope.
    struct Case {
        const char* name;
        bool remembered; // a readable remembered scope
        bool goneAfter;  // the remembered scope removed after the start
        bool goneBefore; // the remembered scope removed before the start
        bool refused;    // a refused --scan-root of a missing folder
        const char* status;
        EmptyStateAction action;
        const char* button;
    };
    // The two --scan-root rows differ in what else is known. With nothing remembered no scan is
    // possible, but the button keeps its plain "Bereich auswählen". With a readable folder
    // remembered, the refusal leaves that folder ready to scan.
    const std::vector<Case> cases = {
        {"fresh", false, false, false, false, "Bereit zum Scannen", EmptyStateAction::chooseScope, "Bereich auswählen"},
        {"remembered", true, false, false, false, "Bereit zum Scannen", EmptyStateAction::repeatScan, "Scan starten"},
        {"remembered, gone since the start", true, true, false, false, "Kein Scan möglich",
         EmptyStateAction::chooseScope, "Ordner wählen"},
        {"gone before the start", false, false, true, false, "Kein Scan möglich", EmptyStateAction::chooseScope,
         "Ordner wählen"},
        {"--scan-root missing, nothing remembered", false, false, false, true, "Kein Scan möglich",
         EmptyStateAction::chooseScope, "Bereich auswählen"},
        {"--scan-root missing, a folder remembered", true, false, false, true, "Bereit zum Scannen",
         EmptyStateAction::repeatScan, "Scan starten"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture per row keeps settings, arguments and the runner's call count from
        // carrying over.
        test::ScanRunFixture fixture;
        const std::string kept = fixture.base.tree.mkdir("Projekte");
        const std::string missing = fixture.base.tree.path("fehlt");
        if (c.remembered || c.goneBefore) {
            // The record is created while the folder still exists. The removal for goneBefore
            // comes after it and before make.
            fixture.settings().setData(SecurityScopedBookmarkStore::kActiveRootKey,
                                       BookmarkRecord::create(kept).data());
        }
        if (c.goneBefore) std::filesystem::remove(kept);
        if (c.refused) fixture.arguments = std::vector<std::string>{"quorvane", "--scan-root", missing};
        auto model = fixture.make();
        model->handleLaunchArgumentsIfNeeded();
        // Removed only after the model was made and the launch arguments were handled, so the
        // start still saw a readable folder.
        if (c.goneAfter) std::filesystem::remove(kept);
        const ScanSession& scan = model->scanSession();
        ASSERT_FALSE(scan.isScanning());
        // A remembered readable root is an offer, not a start: no row may have reached the runner.
        EXPECT_EQ(fixture.runner->callCount(), 0u);

        const HeaderBarContent header = deriveHeaderBar(
            headerBarInputOf(scan, model->comparisonSession(), model->advisor(), model->viewState()), "system");
        const EmptyStateContent empty = emptyStateOf(scan);
        EXPECT_EQ(header.statusText, c.status);
        EXPECT_EQ(empty.action, c.action);
        EXPECT_EQ(empty.buttonTitle, c.button);
        // c.status is a plain character pointer. Wrapping it in a string compares the text, where
        // == on two pointers would compare addresses.
        const bool noScan = std::string(c.status) == "Kein Scan möglich";
        EXPECT_EQ(scan.offersNoScan(), noScan);
        EXPECT_EQ(header.scanAction, noScan ? HeaderScanAction::choose : HeaderScanAction::repeat);
        if (noScan) {
            EXPECT_EQ(empty.action, EmptyStateAction::chooseScope);
        }
        // After a refused --scan-root the banner names the folder that was asked for, once: the face
        // does not say it again.
        if (c.refused) {
            // Stops here if there is no message, because the next line dereferences it.
            ASSERT_TRUE(scan.scanErrorMessage());
            EXPECT_NE(scan.scanErrorMessage()->find(missing), std::string::npos);
            EXPECT_EQ(empty.description.find(missing), std::string::npos) << empty.description;
            EXPECT_EQ(empty.title.find("nicht verfügbar"), std::string::npos) << empty.title;
        }
    }
}

} // namespace
} // namespace quorvane::app
