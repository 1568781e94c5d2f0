// A plan that keeps or removes a copy in a trash is refused before anything moves, also when the
// group comes from a snapshot stored before the scan left trashes out; the sheets' defaults follow
// the same rule.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/cleanup/cleanup_plan_preparation_error.h"
#include "engine/cleanup/cleanup_plan_preparer.h"
#include "engine/cleanup/trashed_copies.h"
#include "engine/platform/trash.h"
#include "engine/scan/native_file_scanner.h"
#include "engine/store/scan_snapshot_store.h"
#include "engine/support/cancellation.h"
#include "engine/support/file_reader.h"
#include "preparation_outcome.h"
#include "support/file_checks.h"
#include "support/scan_fixture.h"
#include "support/temp_tree.h"

using namespace quorvane;
namespace Preparer = quorvane::CleanupPlanPreparer;
using quorvane::test::outcome;

namespace {

// `nodeID` stays empty, so a target made here is known only by its id and its path; the size is
// whatever the caller claims, here the 70000 and 80000 bytes the fixture's patterns are made with.
ActionTarget trashTestTarget(std::string id, std::string path, std::int64_t bytes, std::int64_t items = 1) {
    return ActionTarget{.id = std::move(id),
                        .nodeID = std::nullopt,
                        .pathHint = std::move(path),
                        .logicalBytes = bytes,
                        .affectedItems = items};
}

// Keeps the targets in the order given. The keeper tests rely on that, since they put the trashed
// copy first in some groups and second in others.
NextBestAction trashTestAction(std::string id, ActionVerificationKind kind, std::vector<ActionTarget> targets) {
    NextBestAction a;
    a.id = std::move(id);
    a.title = "Exakte Kopien prüfen";
    a.verificationKind = kind;
    a.targets = std::move(targets);
    return a;
}

// A live file and folder, their twins in the home trash, and the stored snapshot that pairs them
// (as a scan that walked into the trash once did).
class TrashedCopiesPreparation : public ::testing::Test {
protected:
    void SetUp() override {
        // Both variables must be set before the scan below and before any plan is prepared: the
        // trash under home/ counts as this user's only while the environment points there.
        homeEnv.emplace("HOME", tree.path("home"));
        dataEnv.emplace("XDG_DATA_HOME", "");
        tree.write("t/report.pdf", report);
        tree.write("t/docs_a/chapter.txt", chapter);
        tree.write("home/.local/share/Trash/files/report.pdf", report);
        tree.write("home/.local/share/Trash/files/docs_b/chapter.txt", chapter);
        // Only docs_b gets an info/ record. report.pdf and node_modules lie in files/ without one
        // and are expected to be refused all the same, so the refusal can't hang on the record.
        tree.write("home/.local/share/Trash/info/docs_b.trashinfo", "[Trash Info]\nPath=/t/docs_b\n");
        tree.write("home/.local/share/Trash/files/node_modules/x.js", "x");

        NativeScanCancellation token;
        // The groups are added by hand to a real scan's result, which supplies the `scanID` that
        // the store is asked for afterwards.
        ScanSnapshot scanned = NativeFileScanner::scan(tree.root(), test::scanOptions(), token);
        scanned.actions.push_back(trashTestAction("review-file-pair", ActionVerificationKind::exactFile,
                                                  {trashTestTarget("live", tree.path("t/report.pdf"), 70000),
                                                   trashTestTarget("trashed", trashed("report.pdf"), 70000)}));
        // The trashed folder comes first here, while the file pair above starts with the live
        // copy. A default keeper that simply took the first target would pass for the files and
        // fail for the folders.
        scanned.actions.push_back(trashTestAction("review-folder-pair", ActionVerificationKind::exactDirectory,
                                                  {trashTestTarget("trashed", trashed("docs_b"), 80000),
                                                   trashTestTarget("live", tree.path("t/docs_a"), 80000)}));
        // A folder below the trash's files/, not the trash itself: the same kind of action is
        // refused for this path and planned for the trash folder.
        scanned.actions.push_back(trashTestAction("reclaim-inside", ActionVerificationKind::reclaimableDirectory,
                                                  {trashTestTarget("inside", trashed("node_modules"), 1)}));
        // Saved and read back, so the tests prepare what the store returns and not the actions
        // built above. The snapshot is dereferenced unchecked, which needs the save to come first.
        ScanSnapshotStore store(tree.path("history.sqlite"));
        store.save(scanned);
        stored = *store.snapshot(scanned.scanID);
    }

    std::string trashed(const std::string& name) const { return tree.path("home/.local/share/Trash/files/" + name); }

    // The reference points into `stored` and lasts as long as the fixture. An unknown id throws,
    // so a misspelt one fails the test instead of preparing some other group.
    const NextBestAction& storedAction(const std::string& id) const {
        for (const NextBestAction& a : stored.actions) {
            if (a.id == id) {
                return a;
            }
        }
        throw std::runtime_error("no action " + id);
    }

    // Compares whole contents at both ends of each pair, so a copy that was moved, emptied or
    // overwritten shows up, whichever side it was on.
    void expectNothingMoved() const {
        for (const std::string& path : {tree.path("t/report.pdf"), trashed("report.pdf")}) {
            EXPECT_EQ(test::readFile(path), report) << path;
        }
        for (const std::string& path : {tree.path("t/docs_a/chapter.txt"), trashed("docs_b/chapter.txt")}) {
            EXPECT_EQ(test::readFile(path), chapter) << path;
        }
    }

    // The two patterns differ in letter and in length, so a file of one pair can't pass for one of
    // the other.
    const std::string report = test::patternedContents('r', 70000);
    const std::string chapter = test::patternedContents('c', 80000);
    test::TempTree tree;
    // Optional because they are filled in `SetUp`. Declared after `tree`, they are destroyed
    // before it, so the overrides end while the folders they point to still exist.
    std::optional<test::ScopedEnv> homeEnv;
    std::optional<test::ScopedEnv> dataEnv;
    ScanSnapshot stored;
};

} // namespace

TEST_F(TrashedCopiesPreparation, AStoredGroupWithATrashedCopyIsRefusedWhicheverCopyIsKept) {
    NativeScanCancellation token;
    struct Case {
        std::string actionID;
        std::string keeper;
        std::string refused; // the path named in the refusal
    };
    // The refused path is the trashed one in both directions: keeping "live" would remove it,
    // keeping "trashed" would rely on it as the copy that remains.
    const std::vector<Case> cases = {
        {"review-file-pair", "trashed", trashed("report.pdf")}, {"review-file-pair", "live", trashed("report.pdf")},
        {"review-folder-pair", "trashed", trashed("docs_b")},   {"review-folder-pair", "live", trashed("docs_b")},
        {"reclaim-inside", "inside", trashed("node_modules")},
    };
    for (const Case& c : cases) {
        // Each of the five cases runs with both values, ten preparations in all, and the expected
        // refusal is the same.
        for (const bool proof : {true, false}) {
            EXPECT_EQ(outcome([&] { Preparer::prepare(storedAction(c.actionID), c.keeper, proof, token); }),
                      "targetInTrash " + c.refused)
                << c.actionID << " keeping " << c.keeper;
        }
    }
    expectNothingMoved();

    try {
        Preparer::prepare(storedAction("review-file-pair"), "trashed", true, token);
        // Without this line a preparation that threw nothing would skip the message check and the
        // test would pass.
        FAIL() << "prepared";
    } catch (const CleanupPlanPreparationError& error) {
        EXPECT_STREQ(error.what(),
                     (trashed("report.pdf") + " liegt im Papierkorb und wird weder behalten noch entfernt.").c_str());
    }
}

TEST_F(TrashedCopiesPreparation, TheTrashItselfStaysOneReclaimableFolder) {
    const NextBestAction reclaim = trashTestAction("reclaim-trash", ActionVerificationKind::reclaimableDirectory,
                                                   {trashTestTarget("trash", tree.path("home/.local/share/Trash"), 1)});
    // `outcome` gives "plan" when nothing is refused; a refusal would give its kind followed by
    // the path.
    EXPECT_EQ(outcome([&] { Preparer::prepareReclaimableDirectory(reclaim); }), "plan");
}

TEST_F(TrashedCopiesPreparation, TheSheetsDefaultKeeperIsTheLiveCopyAndTheGroupIsMarked) {
    const NextBestAction& files = storedAction("review-file-pair");
    const NextBestAction& folders = storedAction("review-folder-pair");
    EXPECT_EQ(TrashedCopies::defaultKeeperID(files), "live");
    EXPECT_EQ(TrashedCopies::defaultKeeperID(folders), "live");
    EXPECT_TRUE(TrashedCopies::namesTrashedCopy(files));
    EXPECT_TRUE(TrashedCopies::namesTrashedCopy(storedAction("reclaim-inside")));
    // Neither a.bin nor b.bin is ever written, so these answers come from the action alone. With
    // no trashed copy in the group, the default is the first target, "a".
    const NextBestAction live =
        trashTestAction("review-live", ActionVerificationKind::exactFile,
                        {trashTestTarget("a", tree.path("t/a.bin"), 1), trashTestTarget("b", tree.path("t/b.bin"), 1)});
    EXPECT_FALSE(TrashedCopies::namesTrashedCopy(live));
    EXPECT_EQ(TrashedCopies::defaultKeeperID(live), "a");
    const NextBestAction reclaimTrash =
        trashTestAction("reclaim-trash", ActionVerificationKind::reclaimableDirectory,
                        {trashTestTarget("trash", tree.path("home/.local/share/Trash"), 1)});
    // The trash folder as a target is not a copy lying in a trash, so the mark stays off, unlike
    // for node_modules inside it.
    EXPECT_FALSE(TrashedCopies::namesTrashedCopy(reclaimTrash));
}

// A trash's layout that no system empties for this user (a former data folder's, a project's
// .Trash-<uid>, a backup's home) is no trash to empty, but its items are no copies either: a plan
// keeping or removing one is refused, and the sheets keep the live copy.
TEST_F(TrashedCopiesPreparation, ALookalikesItemIsNeitherKeptNorRemoved) {
    NativeScanCancellation token;
    // The running user's own id makes the project's folder name fit exactly; only its place keeps
    // it from being a trash to empty.
    const std::string uid = std::to_string(::geteuid());
    // The outer two are spelt as `std::string` because the list needs one element type, and the
    // middle one already is a string.
    for (const std::string& layout :
         {std::string("olddata/Trash"), "project/.Trash-" + uid, std::string("backup/alt/.local/share/Trash")}) {
        SCOPED_TRACE(layout);
        tree.write(layout + "/files/report.pdf", report);
        tree.write(layout + "/info/report.pdf.trashinfo", "[Trash Info]\nPath=/t/report.pdf\n");
        const std::string copy = tree.path(layout + "/files/report.pdf");
        // The copy is listed first, so "live" as the default below can't come from the order.
        const NextBestAction pair = trashTestAction(
            "review-lookalike", ActionVerificationKind::exactFile,
            {trashTestTarget("copy", copy, 70000), trashTestTarget("live", tree.path("t/report.pdf"), 70000)});
        for (const char* keeper : {"copy", "live"}) {
            EXPECT_EQ(outcome([&] { Preparer::prepare(pair, keeper, false, token); }), "targetInTrash " + copy);
        }
        EXPECT_EQ(TrashedCopies::defaultKeeperID(pair), "live");
        // Two separate questions: the layout's items count as trashed, yet the layout itself is
        // not a trash that an action may empty.
        EXPECT_FALSE(TrashedCopies::emptiesTrash(trashTestAction("reclaim-lookalike",
                                                                 ActionVerificationKind::reclaimableDirectory,
                                                                 {trashTestTarget("trash", tree.path(layout), 1)})));
        EXPECT_EQ(test::readFile(copy), report);
    }
}
