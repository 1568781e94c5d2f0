// Emptying a trash: its reclaimable action removes for good each item the plan confirmed in files/,
// with its .trashinfo, and nothing else: files/, info/ and the trash folder stay, an item that came
// later stays, and a trash never goes into a trash. A run cut short leaves every item either removed
// or back in files/ once the next run has settled its journal.

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "cleanup_execution_fixture.h"
#include "engine/cleanup/cleanup_batch_executor.h"
#include "engine/cleanup/cleanup_batch_plan_preparer.h"
#include "engine/cleanup/cleanup_execution_error.h"
#include "engine/cleanup/cleanup_executor.h"
#include "engine/cleanup/cleanup_plan_preparation_error.h"
#include "engine/cleanup/protected_target.h"
#include "engine/cleanup/trashed_copies.h"
#include "engine/platform/trash.h"
#include "preparation_outcome.h"
#include "support/file_checks.h"

using namespace quorvane;
using namespace quorvane::test;

using quorvane::test::exists;

namespace {

constexpr auto kEmptyDelete = CleanupExecutionMethod::deletePermanently;

const std::string kNothingEmptiedText =
    "Keines der bestätigten Objekte lag noch unverändert im Papierkorb; es wurde nichts gelöscht.";

// Where a trash lies: the home trash, a volume's .Trash-<uid>, or this user's folder in a volume's
// shared, sticky .Trash.
enum class TrashPlace { home, volume, shared };

std::string placeName(TrashPlace place) {
    switch (place) {
    case TrashPlace::home:
        return "home";
    case TrashPlace::volume:
        return "volume";
    case TrashPlace::shared:
        return "shared";
    }
    return "";
}

class TrashEmptying : public CleanupExecutionFixture, public ::testing::WithParamInterface<TrashPlace> {
protected:
    void SetUp() override {
        CleanupExecutionFixture::SetUp();
        tree.write("home/live.txt", "the live file\n");
        live = home + "/live.txt";
    }

    // The trash of `place` for a volume at vol<n>/, made with files/ and info/; returns the folder
    // the action names and sets `layout` to the one holding files/ and info/.
    std::string makeTrash(TrashPlace place, const std::string& volume = "vol") {
        const std::string uid = std::to_string(::geteuid());
        switch (place) {
        case TrashPlace::home:
            layout = data + "/Trash";
            tree.mkdir("data/Trash/files");
            tree.mkdir("data/Trash/info");
            return layout;
        case TrashPlace::volume:
            tree.mkdir(volume + "/.Trash-" + uid + "/files");
            tree.mkdir(volume + "/.Trash-" + uid + "/info");
            layout = *platform::realPath(tree.path(volume + "/.Trash-" + uid));
            mounts.emplace(std::vector<std::string>{"/", *platform::realPath(tree.path(volume))});
            return layout;
        case TrashPlace::shared: {
            tree.mkdir(volume + "/.Trash/" + uid + "/files");
            tree.mkdir(volume + "/.Trash/" + uid + "/info");
            tree.chmod(volume + "/.Trash", 01777);
            layout = *platform::realPath(tree.path(volume + "/.Trash/" + uid));
            mounts.emplace(std::vector<std::string>{"/", *platform::realPath(tree.path(volume))});
            return layout;
        }
        }
        return "";
    }

    // An item as a trash holds it: files/NAME and info/NAME.trashinfo.
    void trashItem(const std::string& name, const std::string& bytes = "thrown away\n") const {
        std::ofstream(layout + "/files/" + name) << bytes;
        writeInfo(name);
    }
    void trashFolder(const std::string& name) const {
        ::mkdir((layout + "/files/" + name).c_str(), 0755);
        ::mkdir((layout + "/files/" + name + "/inner").c_str(), 0755);
        std::ofstream(layout + "/files/" + name + "/inner/note.txt") << "inside\n";
        writeInfo(name);
    }
    void trashLink(const std::string& name, const std::string& destination) const {
        EXPECT_EQ(::symlink(destination.c_str(), (layout + "/files/" + name).c_str()), 0);
        writeInfo(name);
    }
    void writeInfo(const std::string& name) const {
        std::ofstream(layout + "/info/" + name + ".trashinfo")
            << "[Trash Info]\nPath=/somewhere/" << platform::trashInfoPathEncoding(name)
            << "\nDeletionDate=2024-01-01T00:00:00\n";
    }

    static NextBestAction reclaimAction(const std::string& folder) {
        NextBestAction action;
        action.id = "reclaim-trash";
        action.title = "Papierkorb leeren: " + std::string(platform::lastPathComponent(folder));
        action.verificationKind = ActionVerificationKind::reclaimableDirectory;
        action.targets = {ActionTarget{
            .id = "target-trash", .nodeID = std::nullopt, .pathHint = folder, .logicalBytes = 100, .affectedItems = 3}};
        return action;
    }

    std::vector<std::string> files() const { return folderNames(layout + "/files"); }
    std::vector<std::string> infos() const { return folderNames(layout + "/info"); }

    std::string live;
    std::string layout;
    std::optional<platform::ScopedTrashMountPoints> mounts;
};

} // namespace

TEST_P(TrashEmptying, TheConfirmedItemsGoWithTheirRecordsAndEverythingElseStays) {
    const std::string folder = makeTrash(GetParam());
    trashItem("photo.jpg");
    trashFolder("docs");
    trashLink("link", live);
    const NextBestAction action = reclaimAction(folder);
    const PreparedCleanupPlan plan = prepared(action);
    ASSERT_TRUE(plan.emptiesTrash());
    EXPECT_EQ(plan.trashItemCount(), 3u);
    EXPECT_EQ(plan.canonicalPath, folder);
    EXPECT_TRUE(TrashedCopies::emptiesTrash(action));

    trashItem("later.txt", "came after the plan\n"); // not confirmed: it stays
    const CleanupExecutionJournal journal = CleanupExecutor::execute(action, plan, kEmptyDelete, journals);

    EXPECT_EQ(journal.status, CleanupExecutionStatus::completed);
    ASSERT_EQ(journal.entries.size(), 3u);
    std::vector<std::string> removed;
    for (const CleanupJournalEntry& entry : journal.entries) {
        EXPECT_FALSE(entry.errorMessage) << *entry.errorMessage;
        EXPECT_FALSE(entry.trashedPath);
        removed.push_back(entry.originalPath);
    }
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed,
              (std::vector<std::string>{layout + "/files/docs", layout + "/files/link", layout + "/files/photo.jpg"}));
    EXPECT_EQ(files(), std::vector<std::string>{"later.txt"});
    EXPECT_EQ(infos(), std::vector<std::string>{"later.txt.trashinfo"});
    EXPECT_EQ(folderNames(layout), (std::vector<std::string>{"files", "info"})) << "no private folder is left";
    EXPECT_EQ(readWholeFile(live), "the live file\n") << "a link's destination is never followed";
    EXPECT_EQ(readWholeFile(layout + "/files/later.txt"), "came after the plan\n");
    const auto written = onlyJournal();
    ASSERT_TRUE(written);
    EXPECT_EQ(written->status, CleanupExecutionStatus::completed);
    EXPECT_EQ(written->entries.size(), 3u);
    EXPECT_FALSE(written->heldAside);
}

TEST_P(TrashEmptying, ATrashNeverGoesIntoATrashAndNothingMovesBeforeTheRefusal) {
    const std::string folder = makeTrash(GetParam());
    trashItem("photo.jpg");
    const NextBestAction action = reclaimAction(folder);
    const PreparedCleanupPlan plan = prepared(action);
    const auto before = treeState(tree.root());
    for (const CleanupExecutionMethod method :
         {CleanupExecutionMethod::moveToTrash, CleanupExecutionMethod::replaceWithSymbolicLink}) {
        SCOPED_TRACE(std::string(toWire(method)));
        EXPECT_FALSE(CleanupExecutor::acceptsMethod(plan, method));
        EXPECT_EQ(outcome([&] { CleanupExecutor::execute(action, plan, method, journals); }),
                  "trashIntoTrash " + folder);
    }
    EXPECT_TRUE(CleanupExecutor::acceptsMethod(plan, kEmptyDelete));
    try {
        CleanupPlanPreparer::requireMethodFits(plan, CleanupExecutionMethod::moveToTrash);
        ADD_FAILURE() << "a trash was let into a trash";
    } catch (const CleanupPlanPreparationError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Ein Papierkorb wird nicht in einen Papierkorb verschoben, sondern nur endgültig geleert: " + folder);
    }

    // In a batch, whose method falls back to the trash: refused before any plan of it runs.
    const PreparedCleanupBatch batch = CleanupBatchPlanPreparer::prepare({action}, {{action.id, ""}}, false, false, {});
    const CleanupBatchRun run = CleanupBatchExecutor::run({action}, batch, {}, journals, {});
    EXPECT_TRUE(run.journals.empty());
    ASSERT_EQ(run.refusedPlans.size(), 1u);
    EXPECT_NE(run.refusedPlans[0].reason.find("nur endgültig geleert"), std::string::npos)
        << run.refusedPlans[0].reason;

    EXPECT_EQ(treeState(tree.root()), before);
    EXPECT_TRUE(journalFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(Places, TrashEmptying,
                         ::testing::Values(TrashPlace::home, TrashPlace::volume, TrashPlace::shared),
                         [](const auto& param) { return placeName(param.param); });

using TrashEmptyingEdges = TrashEmptying;

TEST_F(TrashEmptyingEdges, AnItemReplacedOrGoneSinceTheConfirmationIsNotRemoved) {
    const std::string folder = makeTrash(TrashPlace::volume);
    for (const char* name : {"replaced", "gone", "kept-going"}) {
        trashItem(name);
    }
    const NextBestAction action = reclaimAction(folder);
    const PreparedCleanupPlan plan = prepared(action);
    // Another item under a confirmed name (restored, then another thrown away), and one restored.
    ASSERT_EQ(::unlink((layout + "/files/replaced").c_str()), 0);
    std::ofstream(layout + "/files/replaced") << "another item\n";
    ASSERT_EQ(::rename((layout + "/files/gone").c_str(), (home + "/gone").c_str()), 0);
    ASSERT_EQ(::unlink((layout + "/info/gone.trashinfo").c_str()), 0);

    const CleanupExecutionJournal journal = CleanupExecutor::execute(action, plan, kEmptyDelete, journals);
    EXPECT_EQ(journal.status, CleanupExecutionStatus::completed);
    ASSERT_EQ(journal.entries.size(), 1u);
    EXPECT_EQ(journal.entries[0].originalPath, layout + "/files/kept-going");
    EXPECT_EQ(files(), std::vector<std::string>{"replaced"});
    EXPECT_EQ(readWholeFile(layout + "/files/replaced"), "another item\n");
    EXPECT_EQ(infos(), std::vector<std::string>{"replaced.trashinfo"});
    EXPECT_EQ(readWholeFile(home + "/gone"), "thrown away\n");
}

TEST_F(TrashEmptyingEdges, ARunThatRemovedNothingEndsFailedAndSaysWhy) {
    const std::string folder = makeTrash(TrashPlace::home);
    trashItem("only");
    const NextBestAction action = reclaimAction(folder);
    const PreparedCleanupPlan plan = prepared(action);
    ASSERT_EQ(::unlink((layout + "/files/only").c_str()), 0); // emptied elsewhere meanwhile

    const CleanupExecutionJournal journal = CleanupExecutor::execute(action, plan, kEmptyDelete, journals);
    EXPECT_EQ(journal.status, CleanupExecutionStatus::failed);
    ASSERT_EQ(journal.entries.size(), 1u);
    EXPECT_EQ(journal.entries[0].errorMessage, kNothingEmptiedText);
    EXPECT_EQ(folderNames(layout), (std::vector<std::string>{"files", "info"}));

    // A trash that is empty already has nothing to confirm.
    ASSERT_EQ(::unlink((layout + "/info/only.trashinfo").c_str()), 0);
    EXPECT_EQ(outcome([&] { prepared(action); }), "trashEmpty " + folder);
}

TEST_F(TrashEmptyingEdges, AnItemThatCannotBeRemovedGoesBackWithItsRecordAndTheReasonIsGerman) {
    const std::string folder = makeTrash(TrashPlace::volume);
    const std::string name = "two\nlines";
    ::mkdir((layout + "/files/" + name).c_str(), 0755);
    ::mkdir((layout + "/files/" + name + "/mnt").c_str(), 0755);
    std::ofstream(layout + "/files/" + name + "/mnt/kept-elsewhere") << "not ours\n";
    writeInfo(name);
    const NextBestAction action = reclaimAction(folder);
    const PreparedCleanupPlan plan = prepared(action);

    // A mount inside the trashed folder: its contents are no part of the item.
    CleanupExecutorSeams seams;
    seams.fileOperations.folderMount = otherMountWhere([](const std::string& path) { return path.ends_with("/mnt"); });
    const CleanupExecutionJournal journal = CleanupExecutor::execute(action, plan, kEmptyDelete, journals, seams);
    EXPECT_EQ(journal.status, CleanupExecutionStatus::failed);
    ASSERT_EQ(journal.entries.size(), 1u);
    ASSERT_TRUE(journal.entries[0].errorMessage);
    const std::string& message = *journal.entries[0].errorMessage;
    EXPECT_NE(message.find("konnte nicht gelöscht werden: Nicht über Dateisystemgrenzen hinweg möglich"),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("two[U+000A]lines"), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    EXPECT_EQ(readWholeFile(layout + "/files/" + name + "/mnt/kept-elsewhere"), "not ours\n");
    EXPECT_EQ(infos(), std::vector<std::string>{name + ".trashinfo"});
    EXPECT_EQ(folderNames(layout), (std::vector<std::string>{"files", "info"}));
}

// Cut short after any step and settled, each item is removed with its .trashinfo or back in files/
// with it, the journal names exactly the items removed and is closed, and the notice's run counts
// them; an item put back into files/ is no news of its own.
TEST_F(TrashEmptyingEdges, ARunCutShortAfterAnyStepLeavesEachItemRemovedOrBackInFiles) {
    // Steps: the journal and its record, the write naming the private folder, then per item its move,
    // its removal and its line; then the last write.
    const std::vector<std::string> names = {"a", "b", "c"};
    const int steps = 2 + 3 * 3 + 1;
    for (int k = 1; k <= steps + 1; ++k) {
        SCOPED_TRACE("cut short after step " + std::to_string(k));
        const std::string folder = makeTrash(TrashPlace::volume, "vol" + std::to_string(k));
        for (const std::string& name : names) {
            trashItem(name, name + " bytes\n");
        }
        const NextBestAction action = reclaimAction(folder);
        const PreparedCleanupPlan plan = prepared(action);
        const std::string journalFolder = journals + "/" + std::to_string(k);
        ASSERT_EQ(runUntilCrash(action, plan, kEmptyDelete, journalFolder, k), k <= steps ? 0 : 3);

        const auto settled = CleanupExecutor::settleInterruptedRuns(journalFolder);
        const auto journalNames = folderNames(journalFolder);
        ASSERT_EQ(journalNames.size(), 1u); // its record folded in and gone
        const auto journal =
            CleanupExecutionJournal::fromJson(Json::parse(*readWholeFile(journalFolder + "/" + journalNames[0])));
        EXPECT_NE(journal.status, CleanupExecutionStatus::started);
        EXPECT_TRUE(journal.completedAt);
        EXPECT_FALSE(journal.heldAside);
        EXPECT_EQ(folderNames(layout), (std::vector<std::string>{"files", "info"}));
        std::int64_t present = 0;
        for (const std::string& name : names) {
            const bool there = exists(layout + "/files/" + name);
            present += there ? 1 : 0;
            EXPECT_EQ(exists(layout + "/info/" + name + ".trashinfo"), there) << name;
            if (there) {
                EXPECT_EQ(readWholeFile(layout + "/files/" + name), name + " bytes\n");
            }
        }
        // The journal names as removed exactly the items gone.
        std::int64_t named = 0;
        for (const CleanupJournalEntry& entry : journal.entries) {
            if (!entry.errorMessage) {
                ++named;
                EXPECT_FALSE(exists(entry.originalPath)) << entry.originalPath;
            }
        }
        EXPECT_EQ(named, 3 - present);
        if (k >= steps) {
            EXPECT_TRUE(settled.empty());
            EXPECT_EQ(present, 0);
            continue;
        }
        ASSERT_EQ(settled.size(), 1u);
        EXPECT_EQ(settled[0].outcome, SettledItem::Outcome::interrupted);
        EXPECT_EQ(settled[0].method, kEmptyDelete);
        EXPECT_EQ(settled[0].itemsDone, 3 - present);
        EXPECT_EQ(settled[0].itemsPlanned, 3);
        EXPECT_FALSE(settled[0].copies);
    }
}

TEST_F(TrashEmptyingEdges, AFolderHoldingATrashIsNeverMovedIntoATrashNorComparedAsACopy) {
    makeTrash(TrashPlace::home);
    trashItem("photo.jpg");
    // The data folder holds the home trash: for good only.
    const NextBestAction holder = reclaimAction(data);
    const PreparedCleanupPlan plan = prepared(holder);
    EXPECT_FALSE(plan.emptiesTrash());
    EXPECT_EQ(plan.confirmation->trashRole, TrashRole::holdsTrash);
    EXPECT_EQ(outcome([&] { CleanupExecutor::execute(holder, plan, CleanupExecutionMethod::moveToTrash, journals); }),
              "folderWithTrashIntoTrash " + data);
    // Nor deleted whole: that would take the trash with every item in it.
    EXPECT_FALSE(CleanupExecutor::acceptsMethod(plan, kEmptyDelete));
    EXPECT_EQ(outcome([&] { CleanupExecutor::execute(holder, plan, kEmptyDelete, journals); }),
              "targetHoldsTrash " + data);
    EXPECT_TRUE(exists(layout + "/files/photo.jpg"));

    // Two identical folders that each hold a trash's items (whoever's) are no copies of each other.
    for (const char* folder : {"home/a", "home/b"}) {
        tree.write(std::string(folder) + "/.Trash-1000/files/x", "x\n");
        tree.write(std::string(folder) + "/.Trash-1000/info/x.trashinfo", "[Trash Info]\nPath=/x\n");
        tree.write(std::string(folder) + "/notes.txt", "notes\n");
    }
    NextBestAction folders;
    folders.id = "review-folders";
    folders.verificationKind = ActionVerificationKind::exactDirectory;
    for (const char* name : {"a", "b"}) {
        folders.targets.push_back(ActionTarget{
            .id = name, .nodeID = std::nullopt, .pathHint = home + "/" + name, .logicalBytes = 8, .affectedItems = 2});
    }
    EXPECT_EQ(outcome([&] { prepared(folders); }), "targetHoldsTrash " + home + "/a");
}

TEST_F(TrashEmptyingEdges, NoTrashFolderIsEverRemovedWhole) {
    // Another system's trash at a volume's top, a shared ".Trash" and another user's folders in it,
    // and a former trash's layout: never planned for removal, whatever a stored action names.
    tree.write("vol/.Trashes/501/old.txt", "old\n");
    tree.write("vol/.Trash/4242/files/theirs.txt", "theirs\n");
    tree.write("vol/.Trash-4242/files/theirs.txt", "theirs\n");
    tree.write("home/old-data/Trash/files/kept.txt", "kept\n");
    tree.write("home/old-data/Trash/info/kept.txt.trashinfo", "[Trash Info]\nPath=/kept.txt\n");
    const std::string volume = *platform::realPath(tree.path("vol"));
    const platform::ScopedTrashMountPoints mountTop({"/", volume});
    const ProtectedTarget::ScopedMountPointProbe probe([&](const std::string& path) { return path == volume; });
    const auto before = treeState(tree.root());
    for (const std::string& folder : {volume + "/.Trashes", volume + "/.Trash", volume + "/.Trash/4242",
                                      volume + "/.Trash-4242", home + "/old-data/Trash"}) {
        const NextBestAction action = reclaimAction(folder);
        EXPECT_FALSE(TrashedCopies::emptiesTrash(action)) << folder;
        EXPECT_EQ(outcome([&] { prepared(action); }), "protectedTarget " + folder);
    }
    EXPECT_EQ(treeState(tree.root()), before);
}

// What an emptying says it removed counts the files it takes from files/, a folder's files with
// it: no .trashinfo, and nothing lying beside files/ and info/, which stays where it is.
TEST_F(TrashEmptyingEdges, ItsOutcomeCountsOnlyTheFilesItTakesFromFiles) {
    const std::string folder = makeTrash(TrashPlace::home);
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        trashItem(name);
    }
    trashFolder("docs"); // one file inside
    std::ofstream(layout + "/beside.txt") << "lies beside files/ and info/\n";
    NextBestAction action = reclaimAction(folder);
    action.targets[0].affectedItems = 9; // as a scan of the whole trash folder counts its files
    const PreparedCleanupPlan plan = prepared(action);
    ASSERT_EQ(plan.operations.size(), 1u);
    EXPECT_EQ(plan.operations[0].affectedItems, 4);

    const CleanupExecutionJournal journal = CleanupExecutor::execute(action, plan, kEmptyDelete, journals);
    EXPECT_EQ(journal.status, CleanupExecutionStatus::completed);
    EXPECT_EQ(journal.entries.size(), 4u);
    EXPECT_TRUE(files().empty());
    EXPECT_TRUE(infos().empty());
    EXPECT_EQ(folderNames(layout), (std::vector<std::string>{"beside.txt", "files", "info"}));
    EXPECT_EQ(readWholeFile(layout + "/beside.txt"), "lies beside files/ and info/\n");
}

namespace {

std::int64_t allocatedSpaceOf(const std::string& path) {
    struct stat facts {};
    EXPECT_EQ(::lstat(path.c_str(), &facts), 0) << path;
    return static_cast<std::int64_t>(facts.st_blocks) * 512;
}

std::string pathOfDescriptor(int fd) {
    char target[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

} // namespace

// Thousands of items are described and measured by several workers, each a stretch of the listing:
// the figures are those of one measure (each file once; one whose links all lie in files/ freed, one
// with a link outside kept by links), and the plan lists every item.
TEST_F(TrashEmptyingEdges, AThousandsOfItemsTrashIsMeasuredAsOne) {
    const std::string folder = makeTrash(TrashPlace::home);
    constexpr int kEmpty = 2400;
    for (int i = 0; i < kEmpty; ++i) {
        const std::string name = "e" + std::to_string(i);
        ASSERT_EQ(::close(::open((layout + "/files/" + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644)), 0);
        ASSERT_EQ(
            ::close(::open((layout + "/info/" + name + ".trashinfo").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644)),
            0);
    }
    std::int64_t freed = 0;
    std::int64_t kept = 0;
    for (int p = 0; p < 20; ++p) {
        const std::string first = layout + "/files/pair" + std::to_string(p);
        std::ofstream(first) << std::string(5000, 'p');
        ASSERT_EQ(::link(first.c_str(), (layout + "/files/zz-pair" + std::to_string(p)).c_str()), 0);
        freed += allocatedSpaceOf(first);
    }
    for (int o = 0; o < 5; ++o) {
        const std::string outside = home + "/out" + std::to_string(o);
        std::ofstream(outside) << std::string(7000, 'o');
        ASSERT_EQ(::link(outside.c_str(), (layout + "/files/linked" + std::to_string(o)).c_str()), 0);
        kept += allocatedSpaceOf(outside);
    }
    trashItem("sole.txt");
    freed += allocatedSpaceOf(layout + "/files/sole.txt") + allocatedSpaceOf(layout + "/info/sole.txt.trashinfo");

    const PreparedCleanupPlan plan = prepared(reclaimAction(folder));
    ASSERT_TRUE(plan.confirmation && plan.confirmation->space && plan.confirmation->trash);
    EXPECT_EQ(plan.confirmation->space->freedBytes, freed);
    EXPECT_EQ(plan.confirmation->space->keptByLinksBytes, kept);
    std::vector<std::string> listed;
    for (const ConfirmedTrashItem& item : plan.confirmation->trash->items) {
        listed.push_back(item.name);
    }
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, files());
    EXPECT_EQ(plan.operations[0].affectedItems, kEmpty + 2 * 20 + 5 + 1);
}

// An emptying gathers its record's lines and writes them with the record's sync, not once an item:
// its record takes a handful of writes however many items go.
TEST_F(TrashEmptyingEdges, ItsRecordIsWrittenAFewTimesNotOnceAnItem) {
    const std::string folder = makeTrash(TrashPlace::home);
    constexpr int kItems = 300;
    for (int i = 0; i < kItems; ++i) {
        trashItem("item" + std::to_string(i));
    }
    const NextBestAction action = reclaimAction(folder);
    const PreparedCleanupPlan plan = prepared(action);
    int recordWrites = 0;
    CleanupExecutorSeams seams;
    seams.fileOperations.write = [&](int fd, const void* bytes, std::size_t size) -> ssize_t {
        if (pathOfDescriptor(fd).ends_with(".record")) {
            ++recordWrites;
        }
        return ::write(fd, bytes, size);
    };
    const CleanupExecutionJournal journal = CleanupExecutor::execute(action, plan, kEmptyDelete, journals, seams);
    EXPECT_EQ(journal.status, CleanupExecutionStatus::completed);
    EXPECT_EQ(journal.entries.size(), static_cast<std::size_t>(kItems));
    EXPECT_TRUE(files().empty());
    EXPECT_TRUE(infos().empty());
    EXPECT_GE(recordWrites, 1); // its head and plan
    EXPECT_LT(recordWrites, 30);
}
