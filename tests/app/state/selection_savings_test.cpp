/*
 * Checks that the bytes a selection of cleanup actions will free are counted once, however the
 * removed paths nest or coincide. Small builders turn paths into actions, and a table of cases
 * feeds them to selectionSavings with a chosen keeper per group. Two further tests follow the same
 * overlap outward: through the workspace model to the text of the band and the batch sheet, and
 * through a real scan of a temporary tree. The paths in the table and in the band test are plain
 * strings, while the scan test writes real files.
 */
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <set>

#include "app/features/cleanup/batch_plan_sheet_content.h"
#include "app/features/cleanup/batch_plan_sheet_state.h"
#include "app/features/workspace/actions_panel_content.h"
#include "app/state/selection_savings.h"
#include "app_core_fixture.h"
#include "engine/scan/native_file_scanner.h"
#include "engine/support/cancellation.h"
#include "engine/text/byte_format.h"
#include "support/language_scope.h"

namespace quorvane::app {
namespace {

using Kind = ActionVerificationKind;

// An action over the given paths; a target's id is its path, so a keeper is named by its path.
NextBestAction over(std::string id, std::optional<Kind> kind, std::int64_t savings, std::vector<std::string> paths) {
    // The id is moved into the action first, so the title has to be copied from action.id; the
    // parameter is spent by then. Targets get no node id, which leaves the path as what places one
    // target inside another. The savings figure goes in unchecked, so a case can pass a negative
    // one.
    NextBestAction action;
    action.id = std::move(id);
    action.title = action.id;
    action.verificationKind = kind;
    action.savingsExpectedBytes = savings;
    // Order matters: the table's default keeper is the first target, so the paths after it are the
    // copies a group removes.
    for (std::string& path : paths) {
        action.targets.push_back(ActionTarget{.id = path, .nodeID = std::nullopt, .pathHint = path});
    }
    return action;
}

// One target carries the whole figure. The folder itself is what goes, so no copy is kept back,
// unlike in the groups built below.
NextBestAction reclaim(std::string id, std::int64_t savings, std::string path) {
    return over(std::move(id), Kind::reclaimableDirectory, savings, {std::move(path)});
}

// The copies of a group are listed by path, as the scan lists them; the first is kept unless a case
// chooses another.
NextBestAction folders(std::string id, std::int64_t savings, std::vector<std::string> paths) {
    return over(std::move(id), Kind::exactDirectory, savings, std::move(paths));
}

// Like folders, but each path is a single file. The savings figure covers all removed copies
// together, not each one: 301 over three paths stands for two removals.
NextBestAction files(std::string id, std::int64_t savings, std::vector<std::string> paths) {
    return over(std::move(id), Kind::exactFile, savings, std::move(paths));
}

// Each case's figure is the bytes of the union of what its actions remove, worked out by hand.
TEST(SelectionSavings, CountEachRemovedByteOnce) {
    // One selection with its expected result. The actions are listed in the order they are handed
    // over, and several cases put the containing folder first, while others put a group before the
    // folder that swallows one of its copies.
    struct Case {
        const char* name;
        std::vector<NextBestAction> actions;
        // Moving a keeper can undo an overlap. With "a" kept in ~/Sicherung, the removed a.pdf is
        // the one in ~/Dokumente, outside the removed ~/Sicherung/Handbuch, so 600 + 400 = 1000
        // counts in full.
        std::map<std::string, std::string> keepers; // by action id; the first copy otherwise
        // For the group of three, ~/a/f is kept and 301 is split over ~/b/f and ~/c/f. The copy in
        // ~/c is already part of that folder's 1000, so only the 151 for ~/b/f is added, giving
        // 1151 instead of the plain 1301.
        std::int64_t bytes;
        // True once some removed path equals or lies inside another removed one, which is also
        // when the result falls below the plain sum.
        bool overlap;
    };
    // Containment goes by whole path components: ~/p/node_modules-old/x is not inside
    // ~/p/node_modules, so 100 + 40 = 140, while ~/p/build/ does contain ~/p/build/o. In the first
    // case the removed typescript copies both sit in ~/p2/node_modules, so 300 and 50 vanish into
    // its 800 and the total is 1000 + 800. An exact-file action with one target has no copy to
    // remove, so its 200 is added even though ~/p/x lies under the removed ~/p.
    const std::vector<Case> cases{
        {"node_modules holding the typescript folder group and a file group inside it",
         {reclaim("nm1", 1000, "~/p1/node_modules"), reclaim("nm2", 800, "~/p2/node_modules"),
          folders("ts", 300, {"~/p1/node_modules/typescript", "~/p2/node_modules/typescript"}),
          files("tsc", 50, {"~/p1/node_modules/typescript/lib/tsc.js", "~/p2/node_modules/typescript/lib/tsc.js"})},
         {},
         1800,
         true},
        {"a reclaimable folder holding the one copy a group removes",
         {reclaim("nm2", 800, "~/p2/node_modules"),
          folders("ts", 300, {"~/p1/node_modules/typescript", "~/p2/node_modules/typescript"})},
         {},
         800,
         true},
        {"two copies of a documentation folder: the folder group and file groups inside",
         {folders("docs", 600, {"~/Dokumente/Handbuch", "~/Sicherung/Handbuch"}),
          files("a", 400, {"~/Dokumente/Handbuch/a.pdf", "~/Sicherung/Handbuch/a.pdf"}),
          files("b", 200, {"~/Dokumente/Handbuch/b.pdf", "~/Sicherung/Handbuch/b.pdf"})},
         {},
         600,
         true},
        {"a file group keeping the copy inside the removed folder removes the other",
         {folders("docs", 600, {"~/Dokumente/Handbuch", "~/Sicherung/Handbuch"}),
          files("a", 400, {"~/Dokumente/Handbuch/a.pdf", "~/Sicherung/Handbuch/a.pdf"})},
         {{"a", "~/Sicherung/Handbuch/a.pdf"}},
         1000,
         false},
        {"a group of three shares its figure over the two copies it removes",
         {files("f", 301, {"~/a/f", "~/b/f", "~/c/f"}), reclaim("c", 1000, "~/c")},
         {},
         151 + 1000,
         true},
        {"the same folder twice: the larger figure once",
         {reclaim("thumbs", 500, "~/.cache/thumbnails"), folders("cache", 300, {"~/.cache/a", "~/.cache/thumbnails"})},
         {},
         500,
         true},
        {"a sibling that only shares the name's start lies outside",
         {reclaim("nm", 100, "~/p/node_modules"), files("old", 40, {"~/keep/x", "~/p/node_modules-old/x"})},
         {},
         140,
         false},
        {"a trailing slash names the same folder",
         {reclaim("build", 100, "~/p/build/"), files("o", 30, {"~/keep/o", "~/p/build/o"})},
         {},
         100,
         true},
        {"a single-target finding removes no path: its figure stands alone",
         {reclaim("home", 100, "~/p"), files("single", 200, {"~/p/x"})},
         {},
         300,
         false},
        {"separate actions: the plain sum",
         {reclaim("r", 500, "/data/r"), files("f", 400, {"/data/f1", "/data/f2"}),
          folders("d", 300, {"/data/d1", "/data/d2"})},
         {},
         1200,
         false},
        {"the root holds everything", {reclaim("all", 900, "/"), files("f", 400, {"/a/f", "/b/f"})}, {}, 900, true},
        {"nothing selected", {}, {}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For a reclaimable folder this hands back its only target, yet the expected figures still
        // count that folder as removed. The keeper must therefore spare a copy only in duplicate
        // groups. The fallback reads the first target, so an action in the table needs at least
        // one.
        const KeeperOf keeperOf = [&c](const NextBestAction& action) {
            const auto found = c.keepers.find(action.id);
            return found != c.keepers.end() ? found->second : action.targets.front().id;
        };
        const SelectionSavings savings = selectionSavings(c.actions, keeperOf);
        EXPECT_EQ(savings.bytes, c.bytes);
        EXPECT_EQ(savings.countedOverlapOnce, c.overlap);
        // Whatever the overlap, the result may never exceed the plain sum of the figures.
        std::int64_t sum = 0;
        for (const NextBestAction& action : c.actions) sum += action.savingsExpectedBytes;
        EXPECT_LE(savings.bytes, sum);
        // The default keeper is the first copy outside a trash: the same figure here.
        if (c.keepers.empty()) {
            EXPECT_EQ(selectionSavings(c.actions).bytes, c.bytes);
        }
    }
}

// Two unrelated folders at the largest 64-bit value must stay at that value, since adding them
// would overflow. A negative figure counts as zero: -5 and 7 give 7, not 2.
TEST(SelectionSavings, SaturatesAndIgnoresNegativeFigures) {
    const auto max = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(selectionSavings({reclaim("a", max, "/a"), reclaim("b", max, "/b")}).bytes, max);
    EXPECT_EQ(selectionSavings({reclaim("a", -5, "/a"), reclaim("b", 7, "/b")}).bytes, 7);
}

// The band and the combined sheet over the same selection: one figure, one note.
TEST(SelectionSavings, BandAndCombinedSheetShowTheSameFigure) {
    // The expected texts are German, with a decimal comma, so the language has to be set before
    // any content is derived.
    quorvane::test::LanguageScope language("de_DE.UTF-8");
    ScanSnapshot snapshot = test::actionFixture();
    snapshot.actions = {
        reclaim("nm1", 1'000'000, "~/p1/node_modules"), reclaim("nm2", 800'000, "~/p2/node_modules"),
        folders("ts", 300'000, {"~/p1/node_modules/typescript", "~/p2/node_modules/typescript"}),
        files("tsc", 50'000, {"~/p1/node_modules/typescript/lib/tsc.js", "~/p2/node_modules/typescript/lib/tsc.js"})};
    test::WorkspaceFixture fixture;
    const auto model = fixture.make(snapshot);
    // Ticked by hand: the band leaves the groups inside the folders out of its default.
    model->actionSelection().setSelectedActionIDs({"nm1", "nm2", "ts", "tsc"});
    // Guards the figures below: if an id were dropped from the selection, the total could still
    // come out right without any overlap having been tested.
    ASSERT_EQ(model->actionSelection().selectedActions().size(), 4u);
    // 1,000,000 + 800,000. The typescript copies removed from p2 add nothing; the plain sum would
    // be 2,150,000.
    EXPECT_EQ(model->actionSelection().selectedSavingsBytes(), 1'800'000);

    const CleanupActionsPanelContent band = deriveCleanupActionsPanel(*model, std::nullopt);
    // The summary is optional and is dereferenced next, so the test has to stop here when it is
    // absent.
    ASSERT_TRUE(band.selectionSummary);
    EXPECT_EQ(*band.selectionSummary, "4 ausgewählt · 1,8 MB erwartete Einsparung");
    EXPECT_EQ(band.selectionNote, "überschneidende Aktionen einmal gezählt");

    // The sheet is built from the same selected actions and works out its own figure, so agreement
    // with the band is a real check.
    const BatchPlanSheetState sheet(model->actionSelection().selectedActions(), {}, nullptr, "/journals",
                                    model->sheetContext().poster);
    EXPECT_EQ(sheet.expectedBytes(), 1'800'000);
    EXPECT_EQ(batchPlanSheetContent(sheet, ColorScheme::dark).summary,
              "4 Aktionen · 1,8 MB logische oder erwartete Einsparung · überschneidende Aktionen einmal gezählt");

    // Without the overlap neither says anything of it.
    model->actionSelection().setSelectedActionIDs({"nm1", "nm2"});
    // The two folders alone give the same 1,8 MB, so the count of actions and the missing note are
    // all that may change in the text.
    const CleanupActionsPanelContent separate = deriveCleanupActionsPanel(*model, std::nullopt);
    EXPECT_EQ(*separate.selectionSummary, "2 ausgewählt · 1,8 MB erwartete Einsparung");
    EXPECT_FALSE(separate.selectionNote);
    const BatchPlanSheetState two(model->actionSelection().selectedActions(), {}, nullptr, "/journals",
                                  model->sheetContext().poster);
    EXPECT_EQ(batchPlanSheetContent(two, ColorScheme::dark).summary,
              "2 Aktionen · 1,8 MB logische oder erwartete Einsparung");
}

// A real scan of two projects whose node_modules hold the same typescript tree: every copy the
// duplicate actions remove lies inside a reclaimable folder, so the selection frees what the two
// folders hold, and not their sum with the copies inside them.
TEST(SelectionSavings, ScannedNodeModulesWithGroupsInsideCountOnce) {
    // Each typescript tree holds 90,000 + 120,000 + 70,000 = 280,000 bytes, with the same contents
    // in p1 and p2.
    quorvane::test::TempTree tree;
    for (const char* project : {"p1", "p2"}) {
        const std::string typescript = std::string(project) + "/node_modules/typescript/";
        tree.write(typescript + "lib/tsc.js", quorvane::test::patternedContents('t', 90'000));
        tree.write(typescript + "lib/typescript.js", quorvane::test::patternedContents('s', 120'000));
        tree.write(typescript + "package.json", quorvane::test::patternedContents('p', 70'000));
    }
    // The two node_modules differ, so the typescript trees are the largest identical folders.
    tree.write("p1/node_modules/left-pad/index.js", quorvane::test::patternedContents('l', 5'000));
    NativeScanCancellation token;
    const ScanSnapshot snapshot = NativeFileScanner::scan(tree.root(), quorvane::test::scanOptions(), token);
    test::WorkspaceFixture fixture;
    const auto model = fixture.make(snapshot);
    // Everything ticked by hand: the default leaves the groups inside the folders out.
    std::set<std::string> all;
    for (const NextBestAction& action : model->actionSelection().executableActions()) all.insert(action.id);
    model->actionSelection().setSelectedActionIDs(all);

    // The expected figure is added up from the scanned actions themselves, so the test does not
    // depend on how the scan measures a folder.
    std::int64_t reclaimable = 0;
    std::int64_t sum = 0;
    int groups = 0;
    for (const NextBestAction& action : model->actionSelection().selectedActions()) {
        sum += action.savingsExpectedBytes;
        if (action.verificationKind == Kind::reclaimableDirectory) {
            // The sum of the reclaimable folders is the right answer only if they do not nest,
            // hence the check that each one is a node_modules folder itself.
            ASSERT_TRUE(action.targets.front().pathHint.ends_with("/node_modules")) << action.targets.front().pathHint;
            reclaimable += action.savingsExpectedBytes;
        } else if (action.verificationKind == Kind::exactDirectory || action.verificationKind == Kind::exactFile) {
            // Every copy is checked, kept or removed, so the result holds whichever one the keeper
            // rule spares.
            for (const ActionTarget& target : action.targets)
                ASSERT_NE(target.pathHint.find("/node_modules/typescript"), std::string::npos) << target.pathHint;
            ++groups;
        }
    }
    // Without a duplicate group there would be no overlap, and the equality below would prove
    // nothing.
    ASSERT_GE(groups, 1) << "the scan found no identical copies inside the folders";
    ASSERT_GT(reclaimable, 0);
    const SelectionSavings savings = model->actionSelection().selectedSavings();
    EXPECT_EQ(savings.bytes, reclaimable);
    EXPECT_LT(savings.bytes, sum);
    EXPECT_TRUE(savings.countedOverlapOnce);
}

} // namespace
} // namespace quorvane::app
