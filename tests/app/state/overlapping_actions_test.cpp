/*
 * Checks what happens when one action would remove something that another action contains or
 * keeps. The first test feeds hand-made lists to innerActions, which maps the ID of each action
 * that gives way to the ID of the action it yields to. The second scans a real tree and follows
 * such an overlap through the default selection, the note in the panel's row and the combined
 * preparation, which accepts the default selection but throws when the overlapping actions are
 * prepared together.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/features/workspace/actions_panel_content.h"
#include "app/state/overlapping_actions.h"
#include "app_core_fixture.h"
#include "engine/cleanup/cleanup_batch_plan_preparer.h"
#include "engine/cleanup/cleanup_batch_preparation_error.h"
#include "engine/cleanup/trashed_copies.h"
#include "engine/platform/file_path.h"
#include "engine/scan/native_file_scanner.h"
#include "engine/support/cancellation.h"
#include "support/scan_fixture.h"
#include "support/temp_tree.h"

namespace quorvane::app {
namespace {

using Kind = ActionVerificationKind;
using Inner = std::map<std::string, std::string>;

// Builds an action from bare paths, whose order matters for the copy kinds: the first is the one
// kept. Each path serves as target ID and as path hint, and no node ID is set, so the overlap has
// to be found from the paths alone.
NextBestAction over(std::string id, Kind kind, std::vector<std::string> paths) {
    NextBestAction action;
    action.id = std::move(id);
    action.title = action.id;
    action.verificationKind = kind;
    for (std::string& path : paths)
        action.targets.push_back(ActionTarget{.id = path, .nodeID = std::nullopt, .pathHint = path});
    return action;
}

// The pointers refer to elements of the given list, which therefore has to stay alive and
// unchanged during the call. Their order is the list's order, which matters where two actions name
// the same folder and the later one gives way.
Inner innerOf(const std::vector<NextBestAction>& actions) {
    std::vector<const NextBestAction*> pointers;
    for (const NextBestAction& action : actions) pointers.push_back(&action);
    return innerActions(pointers);
}

TEST(InnerActions, AnActionInsideWhatAnotherRemovesGivesWay) {
    // A folder action removes its target outright. The file and tree kinds keep their first path
    // and remove the others, so {"~/x", "~/y"} keeps ~/x and removes ~/y.
    const Kind folder = Kind::reclaimableDirectory;
    const Kind files = Kind::exactFile;
    const Kind trees = Kind::exactDirectory;
    struct Case {
        const char* name;
        std::vector<NextBestAction> actions;
        // An entry reads "gives way, to whom": {"dup", "nm"} means that dup yields to nm. Actions
        // that are not in the map stay independent.
        Inner expected;
    };
    // The expected partner is the outermost remover: a copy in ~/p/node_modules/x/.cache yields to
    // nm, not to inner. In the mutual case b removes ~/x, the first path, while a keeps it, so a
    // yields. Containment stops at "/": ~/a does not contain ~/ab. Space and "-" sort before "/",
    // so "~/a b" and "~/a-b" come between ~/a and ~/a/b, and comparing only direct neighbours
    // would miss that inner lies in a. The two spellings of é differ in bytes but name one path.
    const std::vector<Case> cases{
        {"copies inside node_modules",
         {over("nm", folder, {"~/p/node_modules"}), over("dup", files, {"~/p/src/a.js", "~/p/node_modules/x/a.js"})},
         {{"dup", "nm"}}},
        {"the kept copy inside node_modules",
         {over("dup", files, {"~/p/node_modules/x/a.js", "~/p/src/a.js"}), over("nm", folder, {"~/p/node_modules"})},
         {{"dup", "nm"}}},
        {"nested folders give way to the outermost",
         {over("inner", folder, {"~/p/node_modules/x/.cache"}), over("nm", folder, {"~/p/node_modules"}),
          over("dup", files, {"~/q/a", "~/p/node_modules/x/.cache/a"})},
         {{"inner", "nm"}, {"dup", "nm"}}},
        {"a kept folder of a tree group holding a removed folder",
         {over("trees", trees, {"~/p1/node_modules", "~/p2/node_modules"}), over("nm1", folder, {"~/p1/node_modules"})},
         {{"trees", "nm1"}}},
        {"each removing what the other keeps: the first path decides",
         {over("a", files, {"~/x", "~/y"}), over("b", files, {"~/y", "~/x"})},
         {{"a", "b"}}},
        {"one folder twice: the later gives way",
         {over("nm", folder, {"~/p/node_modules"}), over("nm-again", folder, {"~/p/node_modules/"})},
         {{"nm-again", "nm"}}},
        {"a and ab, and a kept file inside a kept folder, are apart",
         {over("a", folder, {"~/a"}), over("ab", folder, {"~/ab"}), over("k", files, {"~/k/f", "~/z/f"}),
          over("k2", files, {"~/k", "~/w"})},
         {}},
        {"a sibling whose name sorts before \"/\" between a folder and its contents",
         {over("a", folder, {"~/a"}), over("a-b", folder, {"~/a-b"}), over("a b", folder, {"~/a b"}),
          over("inner", folder, {"~/a/b"})},
         {{"inner", "a"}}},
        {"composed and decomposed spellings are one path",
         {over("nm", folder, {"~/caf\u00e9"}), over("dup", files, {"~/q", "~/cafe\u0301/x"})},
         {{"dup", "nm"}}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole map is compared, so an extra entry fails the case just like a missing one.
        EXPECT_EQ(innerOf(c.actions), c.expected);
    }
}

// A project's node_modules holding copies: the band's default selection is the folder and the groups
// outside it, and a combined preparation of exactly that succeeds on the real tree. The group inside
// stays unticked, its row saying why; ticking everything together is refused, naming the rows.
TEST(BandDefaultSelection, ANodeModulesHoldingCopiesIsPreparedWithoutRefusal) {
    quorvane::test::TempTree tree;
    // The two contents differ in pattern and size, so the scan finds two separate groups: three
    // library copies and two photos.
    const std::string library = quorvane::test::patternedContents('l', 70'000);
    const std::string photo = quorvane::test::patternedContents('p', 80'000);
    tree.write("home/project/package.json", "{}");
    tree.write("home/project/node_modules/left/lib.js", library);
    tree.write("home/project/node_modules/right/lib.js", library);
    // The copy outside node_modules makes the group overlap the folder only in part: two of its
    // three files lie inside.
    tree.write("home/project/src/vendor.js", library);
    tree.write("home/photos/a.jpg", photo);
    tree.write("home/photos/b.jpg", photo);
    // Resolved first, so that the scan and the last check of the test use the same spelling even
    // if the temporary directory lies behind a symbolic link.
    const std::string home = *platform::realPath(tree.path("home"));
    const NativeScanCancellation token;
    const ScanSnapshot snapshot = NativeFileScanner::scan(home, quorvane::test::scanOptions(), token);

    // Both pointers refer to elements of snapshot.actions. The snapshot is const and lives until
    // the end of the test, so they stay valid.
    const NextBestAction* modules = nullptr;
    const NextBestAction* library_ = nullptr;
    // The actions are recognised by their shape, because the scan assigns the IDs: the folder by
    // its kind and path ending, the library group by its three targets, where the photo group has
    // two.
    for (const NextBestAction& action : snapshot.actions) {
        if (action.verificationKind == Kind::reclaimableDirectory && action.targets.size() == 1 &&
            action.targets[0].pathHint.ends_with("/node_modules"))
            modules = &action;
        if (action.verificationKind == Kind::exactFile && action.targets.size() == 3) library_ = &action;
    }
    ASSERT_TRUE(modules);
    ASSERT_TRUE(library_);

    test::WorkspaceFixture fixture;
    const auto model = fixture.make(snapshot);
    const std::set<std::string>& selected = model->actionSelection().selectedActionIDs();
    EXPECT_TRUE(selected.contains(modules->id));
    EXPECT_FALSE(selected.contains(library_->id));
    // The folder alone would give 1; the second entry shows that a group outside the folder is
    // still ticked by default.
    EXPECT_GE(selected.size(), 2u); // the photos too

    // The preparer needs to know for each action ID which target stays. This takes the default
    // keeper of each action, as if the user had changed nothing.
    const auto keepersOf = [](const std::vector<NextBestAction>& actions) {
        std::map<std::string, std::string> keepers;
        for (const NextBestAction& action : actions) keepers[action.id] = TrashedCopies::defaultKeeperID(action);
        return keepers;
    };
    const std::vector<NextBestAction> chosen = model->actionSelection().selectedActions();
    EXPECT_NO_THROW(CleanupBatchPlanPreparer::prepare(chosen, keepersOf(chosen), false, true, {}));

    // The row of the group inside says why it was left out, naming the folder's row.
    const CleanupActionsPanelContent panel = deriveCleanupActionsPanel(*model, std::nullopt);
    // Without this flag the test would pass unnoticed if the panel had no row for the library
    // group, since the loop would then check nothing.
    bool found = false;
    for (const ActionPanelRow& row : panel.rows) {
        if (row.id != library_->id) continue;
        found = true;
        // An assertion, because the next line dereferences the note.
        ASSERT_TRUE(row.overlapNote);
        EXPECT_EQ(row.detail, *row.overlapNote);
        EXPECT_NE(row.detail.find(modules->title), std::string::npos) << row.detail;
    }
    EXPECT_TRUE(found);

    // "Alle" selects the same; everything together is refused, and the refusal names the rows.
    model->actionSelection().setSelectedActionIDs({});
    model->actionSelection().selectAllActions();
    EXPECT_EQ(model->actionSelection().selectedActionIDs(), selected);
    // Contains the folder and the library group together, the combination that the default
    // selection avoids.
    const std::vector<NextBestAction> all = model->actionSelection().executableActions();
    // Caught by hand rather than with EXPECT_THROW, because the kind and the text of the error are
    // checked too. FAIL covers the case that nothing is thrown.
    try {
        CleanupBatchPlanPreparer::prepare(all, keepersOf(all), false, true, {});
        FAIL() << "prepared";
    } catch (const CleanupBatchPreparationError& error) {
        EXPECT_EQ(error.kind(), CleanupBatchPreparationError::Kind::overlappingActions);
        // The message quotes the row's title in German quotation marks, so the user can find the
        // row in the panel.
        EXPECT_NE(error.description().find("\u201E" + modules->title + "\u201C"), std::string::npos);
        // The refusal speaks of rows and must not show the paths below the home folder.
        EXPECT_EQ(error.description().find(home), std::string::npos) << error.description();
    }
}

} // namespace
} // namespace quorvane::app
