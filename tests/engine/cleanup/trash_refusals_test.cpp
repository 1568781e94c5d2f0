// Only this user's trash is emptied, only the items its files/ listed, and a trash that cannot be
// read is refused with its folder named: nothing of it is removed, and no trash folder ever goes
// whole. A run cut short puts back only what lies in the very folder its journal names.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "cleanup_execution_fixture.h"
#include "engine/cleanup/cleanup_executor.h"
#include "engine/cleanup/cleanup_plan_preparation_error.h"
#include "engine/cleanup/cleanup_plan_preparer.h"
#include "engine/cleanup/protected_target.h"
#include "engine/cleanup/trashed_copies.h"
#include "engine/platform/trash.h"
#include "engine/text/shown_text.h"
#include "preparation_outcome.h"
#include "support/file_checks.h"
#include "support/unprivileged_child.h"

using namespace quorvane;
using namespace quorvane::test;

namespace {

constexpr auto kRefusalsForGood = CleanupExecutionMethod::deletePermanently;

NextBestAction emptyingOf(const std::string& folder) {
    NextBestAction action;
    action.id = "reclaim-trash";
    action.title = "Papierkorb leeren";
    action.verificationKind = ActionVerificationKind::reclaimableDirectory;
    action.targets = {ActionTarget{
        .id = "target-trash", .nodeID = std::nullopt, .pathHint = folder, .logicalBytes = 10, .affectedItems = 1}};
    return action;
}

class TrashRefusals : public CleanupExecutionFixture {
protected:
    // An item as a trash's layout at `trash` holds it.
    void trashed(const std::string& trash, const std::string& name) {
        std::ofstream(trash + "/files/" + name) << name << " bytes\n";
        std::ofstream(trash + "/info/" + name + ".trashinfo") << "[Trash Info]\nPath=/" << name << "\n";
    }
    void makeLayout(const std::string& trash) {
        ::mkdir(trash.c_str(), 0700);
        ::mkdir((trash + "/files").c_str(), 0700);
        ::mkdir((trash + "/info").c_str(), 0700);
    }
};

} // namespace

// The home trash whose files/ is a link to another disk, or missing (only info/ and expunged/), or
// whose info/ is a link: refused, the reason naming that folder; the trash, its records and what the
// link leads to stay.
TEST_F(TrashRefusals, ATrashThatCannotBeReadIsRefusedAndNothingIsRemoved) {
    struct Case {
        const char* name;
        std::function<void(const std::string& trash)> spoil;
        const char* refused; // the trash's folder named
    };
    const std::vector<Case> cases = {
        {"files/ a link",
         [&](const std::string& trash) {
             ::rename((trash + "/files").c_str(), (home + "/elsewhere").c_str());
             ASSERT_EQ(::symlink((home + "/elsewhere").c_str(), (trash + "/files").c_str()), 0);
         },
         "files"},
        {"files/ missing",
         [&](const std::string& trash) {
             ::rename((trash + "/files").c_str(), (home + "/elsewhere").c_str());
             ::mkdir((trash + "/expunged").c_str(), 0700);
         },
         "files"},
        {"info/ a link",
         [&](const std::string& trash) {
             ::rename((trash + "/info").c_str(), (home + "/records").c_str());
             ASSERT_EQ(::symlink((home + "/records").c_str(), (trash + "/info").c_str()), 0);
         },
         "info"},
    };
    const std::string trash = data + "/Trash";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeLayout(trash);
        trashed(trash, "photo.jpg");
        c.spoil(trash);
        const auto before = treeState(tree.root());
        const NextBestAction action = emptyingOf(trash);
        const std::string refused = trash + "/" + c.refused;
        EXPECT_EQ(outcome([&] { prepared(action); }), "trashUnreadable " + refused);
        EXPECT_TRUE(TrashedCopies::emptiesTrash(action)) << "still this user's trash: never planned as a folder";
        try {
            prepared(action);
        } catch (const CleanupPlanPreparationError& error) {
            EXPECT_NE(std::string(error.what()).find(text::shownPath(refused)), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find("Papierkorb"), std::string::npos) << error.what();
        }
        EXPECT_EQ(treeState(tree.root()), before);
        EXPECT_TRUE(journalFiles().empty());
        ASSERT_EQ(std::system(("rm -rf '" + trash + "' '" + home + "/elsewhere' '" + home + "/records'").c_str()), 0);
    }
}

// Closed to its own user (root reads everything: the trash is handed to uid 65534, who prepares it):
// files/ or info/ unreadable is refused, naming the folder, and nothing is removed.
TEST_F(TrashRefusals, AnUnreadableFilesOrInfoFolderIsRefused) {
    const bool root = ::geteuid() == 0;
    const std::string trash = data + "/Trash";
    for (const char* closed : {"files", "info"}) {
        SCOPED_TRACE(closed);
        makeLayout(trash);
        trashed(trash, "photo.jpg");
        if (root) {
            for (const std::string& path : {tree.root(), home, data}) {
                ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
            }
            for (const std::string& path : {trash, trash + "/files", trash + "/info", trash + "/files/photo.jpg",
                                            trash + "/info/photo.jpg.trashinfo"}) {
                ASSERT_EQ(::chown(path.c_str(), kUnprivilegedID, kUnprivilegedID), 0);
            }
        }
        ASSERT_EQ(::chmod((trash + "/" + closed).c_str(), 0), 0);
        const auto before = treeState(tree.root());
        const NextBestAction action = emptyingOf(trash);
        runAsUnprivilegedUser(
            [&] { EXPECT_EQ(outcome([&] { prepared(action); }), "trashUnreadable " + trash + "/" + closed); });
        EXPECT_EQ(treeState(tree.root()), before);
        ASSERT_EQ(::chmod((trash + "/" + closed).c_str(), 0700), 0);
        EXPECT_TRUE(exists(trash + "/files/photo.jpg"));
        ASSERT_EQ(std::system(("rm -rf '" + trash + "'").c_str()), 0);
    }
}

// A volume's sticky .Trash with a stray files/ beside this user's folder: emptying this user's trash
// removes its items and leaves the stray one; the shared folder itself is never emptied or removed.
TEST_F(TrashRefusals, OnlyThisUsersFolderOfASharedTrashIsEmptied) {
    const std::string uid = std::to_string(::geteuid());
    tree.mkdir("vol");
    const std::string volume = *platform::realPath(tree.path("vol"));
    const std::string shared = volume + "/.Trash";
    makeLayout(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    makeLayout(shared + "/" + uid);
    trashed(shared, "stray.txt");
    trashed(shared + "/" + uid, "mine.txt");
    const platform::ScopedTrashMountPoints mounts({"/", volume});
    const ProtectedTarget::ScopedMountPointProbe probe([&](const std::string& path) { return path == volume; });

    const NextBestAction action = emptyingOf(shared + "/" + uid);
    const PreparedCleanupPlan plan = prepared(action);
    ASSERT_TRUE(plan.emptiesTrash());
    EXPECT_EQ(plan.trashItemCount(), 1u);
    const CleanupExecutionJournal journal = CleanupExecutor::execute(action, plan, kRefusalsForGood, journals);
    EXPECT_EQ(journal.status, CleanupExecutionStatus::completed);
    EXPECT_FALSE(exists(shared + "/" + uid + "/files/mine.txt"));
    EXPECT_EQ(readWholeFile(shared + "/files/stray.txt"), "stray.txt bytes\n");
    EXPECT_TRUE(exists(shared + "/info/stray.txt.trashinfo"));

    // The shared folder itself, sticky or not, is no trash of this user's: refused, never emptied.
    EXPECT_FALSE(TrashedCopies::emptiesTrash(emptyingOf(shared)));
    for (const mode_t mode : {mode_t{01777}, mode_t{0777}}) {
        ASSERT_EQ(::chmod(shared.c_str(), mode), 0);
        EXPECT_EQ(outcome([&] { prepared(emptyingOf(shared)); }).rfind("protectedTarget ", 0), 0u);
    }
    // Not sticky, this user's folder in it is no trash either: anyone could have made it.
    EXPECT_FALSE(TrashedCopies::emptiesTrash(action));
    EXPECT_EQ(readWholeFile(shared + "/files/stray.txt"), "stray.txt bytes\n");
}

// Run as root, a shared .Trash without the sticky bit that holds only another user's folder: nothing
// of theirs is planned, whichever folder an action names.
TEST_F(TrashRefusals, AnotherUsersTrashIsNeverEmptiedNorRemoved) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "another user's folder needs root to make";
    }
    tree.mkdir("vol/.Trash");
    const std::string volume = *platform::realPath(tree.path("vol"));
    const std::string theirs = volume + "/.Trash/" + std::to_string(kUnprivilegedID);
    makeLayout(theirs);
    trashed(theirs, "their-photo.jpg");
    for (const std::string& path : {theirs, theirs + "/files", theirs + "/info"}) {
        ASSERT_EQ(::chown(path.c_str(), kUnprivilegedID, kUnprivilegedID), 0);
    }
    makeLayout(volume + "/.Trash-" + std::to_string(kUnprivilegedID));
    trashed(volume + "/.Trash-" + std::to_string(kUnprivilegedID), "their-other.jpg");
    const platform::ScopedTrashMountPoints mounts({"/", volume});
    const ProtectedTarget::ScopedMountPointProbe probe([&](const std::string& path) { return path == volume; });
    const auto before = treeState(tree.root());
    for (const std::string& folder :
         {volume + "/.Trash", theirs, theirs + "/files", volume + "/.Trash-" + std::to_string(kUnprivilegedID)}) {
        SCOPED_TRACE(folder);
        const NextBestAction action = emptyingOf(folder);
        EXPECT_FALSE(TrashedCopies::emptiesTrash(action));
        const std::string result = outcome([&] { prepared(action); });
        EXPECT_TRUE(result.starts_with("protectedTarget ") || result.starts_with("targetInTrash ")) << result;
    }
    EXPECT_EQ(treeState(tree.root()), before);
}

// A trash with more items than a plan lists: the plan confirms the first ones, says it is partial,
// and the run removes exactly those; the rest stays for a later emptying.
TEST_F(TrashRefusals, AListingStopsAtItsBoundAndTheRestStays) {
    const std::string trash = data + "/Trash";
    makeLayout(trash);
    for (const char* name : {"a", "b", "c", "d", "e"}) {
        trashed(trash, name);
    }
    const CleanupPlanPreparer::ScopedTrashListingBound bound(3);
    const NextBestAction action = emptyingOf(trash);
    const PreparedCleanupPlan plan = prepared(action);
    EXPECT_EQ(plan.trashItemCount(), 3u);
    EXPECT_TRUE(plan.emptiesTrashInPart());
    const CleanupExecutionJournal journal = CleanupExecutor::execute(action, plan, kRefusalsForGood, journals);
    EXPECT_EQ(journal.status, CleanupExecutionStatus::completed);
    EXPECT_EQ(journal.entries.size(), 3u);
    EXPECT_EQ(folderNames(trash + "/files").size(), 2u);
    EXPECT_EQ(folderNames(trash + "/info").size(), 2u);
}

// A run cut short while an item lay in the trash's private folder: the next start puts it back only
// when the folder there is the one the journal names (device and inode). A folder planted under
// that name meanwhile is left alone, and nothing of it reaches files/.
TEST_F(TrashRefusals, SettlingPutsBackOnlyFromTheFolderTheJournalNames) {
    const std::string trash = data + "/Trash";
    makeLayout(trash);
    for (const char* name : {"a", "b"}) {
        trashed(trash, name);
    }
    const NextBestAction action = emptyingOf(trash);
    const PreparedCleanupPlan plan = prepared(action);
    // Steps: the first write, the write naming the private folder, the first item's move.
    ASSERT_EQ(runUntilCrash(action, plan, kRefusalsForGood, journals, 3), 0);
    std::string aside;
    for (const std::string& name : folderNames(trash)) {
        if (name != "files" && name != "info") {
            aside = name;
        }
    }
    ASSERT_FALSE(aside.empty());
    const std::vector<std::string> held = folderNames(trash + "/" + aside);
    ASSERT_EQ(held.size(), 1u);

    // Replaced by another folder of the same name holding something else.
    ASSERT_EQ(::rename((trash + "/" + aside).c_str(), (home + "/moved-aside").c_str()), 0);
    ASSERT_EQ(::mkdir((trash + "/" + aside).c_str(), 0700), 0);
    std::ofstream(trash + "/" + aside + "/planted") << "planted\n";
    const std::vector<std::string> filesBefore = folderNames(trash + "/files");

    const auto settled = CleanupExecutor::settleInterruptedRuns(journals);
    const auto aside_ = std::find_if(settled.begin(), settled.end(), [&](const SettledItem& item) {
        return item.heldAsidePath == trash + "/" + aside;
    });
    ASSERT_NE(aside_, settled.end());
    EXPECT_EQ(aside_->outcome, SettledItem::Outcome::heldAside);
    EXPECT_EQ(folderNames(trash + "/files"), filesBefore);
    EXPECT_FALSE(exists(trash + "/files/planted"));
    EXPECT_EQ(readWholeFile(trash + "/" + aside + "/planted"), "planted\n");

    // What the run held aside is untouched where it was moved, under its own name.
    EXPECT_EQ(folderNames(home + "/moved-aside"), held);
}
