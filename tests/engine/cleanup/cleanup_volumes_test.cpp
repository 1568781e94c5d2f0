// Cleanups on the volumes users bring: sticks through the desktop's FUSE drivers (exFAT, NTFS, FAT),
// a network share, read-only mounts and a read-only snapshot. A copy removed for good frees its
// space, a volume's trash empties, what a volume cannot do is refused before anything is tried, and
// nothing outside the confirmed items changes.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "cleanup_execution_fixture.h"
#include "engine/cleanup/cleanup_execution_error.h"
#include "engine/cleanup/cleanup_executor.h"
#include "engine/cleanup/cleanup_plan_preparation_error.h"
#include "engine/platform/item_identity.h"
#include "support/file_checks.h"
#include "support/loop_volume.h"

using namespace quorvane;
using namespace quorvane::test;

namespace {

using RunMethod = CleanupExecutionMethod;
using VolumeKind = LoopVolume::Kind;

constexpr std::int64_t kCopyBytes = 4 << 20;
// Less than a copy: a file system's own bookkeeping moves the used figure by a little.
constexpr std::int64_t kFreedAtLeast = 3 << 20;

// Bytes no file system compresses away, the same for every copy.
std::string copyBytes() {
    std::string bytes(static_cast<std::size_t>(kCopyBytes), '\0');
    std::uint64_t state = 0x9e3779b97f4a7c15ULL;
    for (char& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        byte = static_cast<char>(state);
    }
    return bytes;
}

void writeAt(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// The volume as a listing, its trash apart: what a run may change is named exactly.
std::map<std::string, std::string> listingOutsideTrash(const std::string& root) {
    std::map<std::string, std::string> listing = treeState(root);
    std::erase_if(listing, [&](const auto& item) { return item.first.starts_with(root + "/.Trash-"); });
    return listing;
}

// An action over files given by absolute paths; the first is kept.
NextBestAction copiesAction(const std::string& id, const std::vector<std::string>& paths, std::int64_t size) {
    NextBestAction action;
    action.id = id;
    action.title = "Doppelte Dateien";
    action.verificationKind = ActionVerificationKind::exactFile;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        action.targets.push_back(ActionTarget{.id = id + "-t" + std::to_string(i),
                                              .nodeID = std::nullopt,
                                              .pathHint = paths[i],
                                              .logicalBytes = size,
                                              .affectedItems = 1});
    }
    return action;
}

NextBestAction volumeFolderAction(const std::string& id, const std::string& folder, ActionVerificationKind kind) {
    NextBestAction action;
    action.id = id;
    action.title = "Ordner";
    action.verificationKind = kind;
    action.targets = {ActionTarget{
        .id = id + "-t0", .nodeID = std::nullopt, .pathHint = folder, .logicalBytes = 1, .affectedItems = 1}};
    return action;
}

PreparedCleanupPlan preparedPlan(const NextBestAction& action, bool proof) {
    const NativeScanCancellation cancellation;
    return CleanupPlanPreparer::prepare(action, action.targets.front().id, proof, cancellation);
}

std::string trashOf(const std::string& volume) { return volume + "/.Trash-" + std::to_string(::geteuid()); }

class CleanupVolumes : public CleanupExecutionFixture {
protected:
    // A volume of `kind` at mnt-<name> filled by `populate`; null with the reason in whyNot.
    std::unique_ptr<LoopVolume> mount(VolumeKind kind, const std::string& name,
                                      std::function<void(const std::string&)> populate,
                                      const std::string& workFolder = "") {
        return LoopVolume::make(kind, workFolder.empty() ? tree.root() : workFolder, tree.path("mnt-" + name), whyNot,
                                {.sizeBytes = 0, .populate = std::move(populate)});
    }

    std::string whyNot;
};

// What a stick or a share holds: two copies of a photo and a third in a backup folder, and a file of
// its own that no run may touch.
void fillCopies(const std::string& root) {
    const std::string bytes = copyBytes();
    ::mkdir((root + "/dup").c_str(), 0755);
    ::mkdir((root + "/backup").c_str(), 0755);
    writeAt(root + "/dup/a.jpg", bytes);
    writeAt(root + "/dup/b.jpg", bytes);
    writeAt(root + "/backup/q.jpg", bytes);
    writeAt(root + "/notes.txt", "not a copy\n");
    // Written long ago: a driver that stamps a rename as a modification (FAT) shows it.
    const struct timespec longAgo[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
    for (const char* name : {"/dup/a.jpg", "/dup/b.jpg", "/backup/q.jpg"}) {
        ::utimensat(AT_FDCWD, (root + name).c_str(), longAgo, 0);
    }
}

class RemovableVolumes : public CleanupVolumes, public ::testing::WithParamInterface<VolumeKind> {
protected:
    // The volume the test runs on; the share's folder lies on a volume of its own, so `df` of the
    // share counts only what the test does.
    LoopVolume* volume(std::string& root) {
        if (GetParam() == VolumeKind::sshfsShare) {
            m_backing = mount(VolumeKind::ext4, "backing", nullptr);
            if (!m_backing) return nullptr;
            m_volume = mount(VolumeKind::sshfsShare, "share", fillCopies, m_backing->path());
        } else {
            m_volume = mount(GetParam(), "stick", fillCopies);
        }
        if (m_volume) root = m_volume->path();
        return m_volume.get();
    }

    std::unique_ptr<LoopVolume> m_backing;
    std::unique_ptr<LoopVolume> m_volume;
};

// On every such volume the file system refuses RENAME_NOREPLACE (or the FAT driver stamps each
// rename as a modification): a copy removed for good frees its space, a copy moved to the trash
// arrives there as itself, and the trash then empties, its folders kept.
TEST_P(RemovableVolumes, ACopyRemovedForGoodFreesItsSpaceAndTheTrashEmpties) {
    std::string root;
    LoopVolume* stick = volume(root);
    if (stick == nullptr) {
        GTEST_SKIP() << whyNot;
    }
    const std::map<std::string, std::string> before = listingOutsideTrash(root);
    const std::string a = root + "/dup/a.jpg";
    const std::string b = root + "/dup/b.jpg";
    const std::string q = root + "/backup/q.jpg";

    const std::int64_t usedBefore = stick->usedBytes();
    const NextBestAction forGood = copiesAction("forgood", {a, b}, kCopyBytes);
    const auto deleted =
        CleanupExecutor::execute(forGood, preparedPlan(forGood, true), RunMethod::deletePermanently, journals);
    ASSERT_EQ(deleted.status, CleanupExecutionStatus::completed) << deleted.entries.back().errorMessage.value_or("");
    EXPECT_FALSE(exists(b));
    const std::int64_t usedAfterDelete = stick->usedBytes();
    EXPECT_LE(usedAfterDelete, usedBefore - kFreedAtLeast);

    const NextBestAction toTrash = copiesAction("totrash", {a, q}, kCopyBytes);
    const auto trashed =
        CleanupExecutor::execute(toTrash, preparedPlan(toTrash, false), RunMethod::moveToTrash, journals);
    ASSERT_EQ(trashed.status, CleanupExecutionStatus::completed) << trashed.entries.back().errorMessage.value_or("");
    ASSERT_TRUE(trashed.entries.front().trashedPath);
    EXPECT_EQ(*trashed.entries.front().trashedPath, trashOf(root) + "/files/q.jpg");
    EXPECT_FALSE(exists(q));

    const std::int64_t usedBeforeEmptying = stick->usedBytes();
    const NextBestAction empty =
        volumeFolderAction("empty", trashOf(root), ActionVerificationKind::reclaimableDirectory);
    const PreparedCleanupPlan emptying = preparedPlan(empty, false);
    ASSERT_TRUE(emptying.emptiesTrash());
    const auto emptied = CleanupExecutor::execute(empty, emptying, RunMethod::deletePermanently, journals);
    ASSERT_EQ(emptied.status, CleanupExecutionStatus::completed) << emptied.entries.back().errorMessage.value_or("");
    EXPECT_TRUE(folderNames(trashOf(root) + "/files").empty());
    EXPECT_TRUE(folderNames(trashOf(root) + "/info").empty());
    EXPECT_EQ(folderNames(trashOf(root)), (std::vector<std::string>{"files", "info"}));
    EXPECT_LE(stick->usedBytes(), usedBeforeEmptying - kFreedAtLeast);

    std::map<std::string, std::string> expected = before;
    expected.erase(b);
    expected.erase(q);
    EXPECT_EQ(listingOutsideTrash(root), expected);
}

std::string volumeKindName(const ::testing::TestParamInfo<VolumeKind>& param) {
    switch (param.param) {
    case VolumeKind::exfat:
        return "exfat";
    case VolumeKind::ntfs:
        return "ntfs";
    case VolumeKind::fat:
        return "fat";
    default:
        return "share";
    }
}

INSTANTIATE_TEST_SUITE_P(SticksAndShares, RemovableVolumes,
                         ::testing::Values(VolumeKind::exfat, VolumeKind::ntfs, VolumeKind::fat,
                                           VolumeKind::sshfsShare),
                         volumeKindName);

// exFAT and FAT hold no symbolic links: the link method is refused when the plan is prepared, with
// the file system named, and a run asked for it anyway touches nothing.
TEST_F(CleanupVolumes, LinksAreRefusedBeforehandWhereNoneCanBe) {
    for (const auto& [kind, expected] :
         {std::pair{VolumeKind::exfat, std::string("(exFAT)")}, std::pair{VolumeKind::fat, std::string("(FAT)")}}) {
        SCOPED_TRACE(LoopVolume::kindName(kind));
        const auto stick = mount(kind, "links", fillCopies);
        if (!stick) {
            GTEST_SKIP() << whyNot;
        }
        const std::string root = stick->path();
        const std::map<std::string, std::string> before = treeState(root);
        const NextBestAction action = copiesAction("links", {root + "/dup/a.jpg", root + "/backup/q.jpg"}, kCopyBytes);
        const PreparedCleanupPlan plan = preparedPlan(action, false);

        EXPECT_FALSE(plan.acceptsMethod(RunMethod::replaceWithSymbolicLink));
        EXPECT_TRUE(plan.acceptsMethod(RunMethod::moveToTrash));
        EXPECT_EQ(plan.methodRefusal(RunMethod::replaceWithSymbolicLink),
                  "Dieser Datenträger kann keine symbolischen Links speichern " + expected + ".");
        try {
            CleanupExecutor::execute(action, plan, RunMethod::replaceWithSymbolicLink, journals);
            ADD_FAILURE() << "ran";
        } catch (const CleanupPlanPreparationError& error) {
            EXPECT_EQ(error.kind(), CleanupPlanPreparationError::Kind::linksUnsupported);
        }
        EXPECT_EQ(treeState(root), before);
        EXPECT_TRUE(journalFiles().empty());
    }
}

// On a volume mounted read-only nothing is runnable: copies, identical folders, a reclaimable folder
// and the volume's trash are each refused when prepared, the reason saying read-only and naming the
// volume.
TEST_F(CleanupVolumes, EveryActionOnAReadOnlyVolumeIsRefusedBeforehand) {
    const std::string uid = std::to_string(::geteuid());
    const auto fill = [&](const std::string& root) {
        fillCopies(root);
        for (const char* folder : {"/tree1", "/tree2"}) {
            ::mkdir((root + folder).c_str(), 0755);
            writeAt(root + folder + "/f", "tree bytes");
        }
        ::mkdir((root + "/node_modules").c_str(), 0755);
        writeAt(root + "/node_modules/index.js", "module");
        ::mkdir((root + "/.Trash-" + uid).c_str(), 0700);
        ::mkdir((root + "/.Trash-" + uid + "/files").c_str(), 0700);
        ::mkdir((root + "/.Trash-" + uid + "/info").c_str(), 0700);
        writeAt(root + "/.Trash-" + uid + "/files/p1.jpg", "trashed");
        writeAt(root + "/.Trash-" + uid + "/info/p1.jpg.trashinfo", "[Trash Info]\nPath=p1.jpg\n");
    };
    for (const VolumeKind kind : {VolumeKind::squashfs, VolumeKind::ext4ReadOnly}) {
        SCOPED_TRACE(LoopVolume::kindName(kind));
        const auto volume = mount(kind, "readonly", fill);
        if (!volume) {
            GTEST_SKIP() << whyNot;
        }
        const std::string root = volume->path();
        NextBestAction trees = copiesAction("trees", {root + "/tree1", root + "/tree2"}, 10);
        trees.verificationKind = ActionVerificationKind::exactDirectory;
        const std::vector<NextBestAction> actions = {
            copiesAction("copies", {root + "/dup/a.jpg", root + "/dup/b.jpg"}, kCopyBytes),
            trees,
            volumeFolderAction("modules", root + "/node_modules", ActionVerificationKind::reclaimableDirectory),
            volumeFolderAction("trash", trashOf(root), ActionVerificationKind::reclaimableDirectory),
        };
        for (const NextBestAction& action : actions) {
            SCOPED_TRACE(action.id);
            try {
                preparedPlan(action, true);
                ADD_FAILURE() << "prepared";
            } catch (const CleanupPlanPreparationError& error) {
                EXPECT_EQ(error.kind(), CleanupPlanPreparationError::Kind::volumeReadOnly);
                EXPECT_EQ(std::string(error.what()), "Der Datenträger „" + root +
                                                         "“ ist schreibgeschützt eingehängt; es kann nichts entfernt "
                                                         "werden.");
            }
        }
    }
}

int runQuietly(const std::vector<std::string>& argv) {
    const pid_t child = ::fork();
    if (child == 0) {
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        const int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(devNull, STDOUT_FILENO);
        ::dup2(devNull, STDERR_FILENO);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A read-only snapshot on a writable mount shows only when written: the run fails with the true
// cause, never "Vorgang nicht erlaubt", and the copy stays.
TEST_F(CleanupVolumes, AReadOnlySnapshotFailsWithItsTrueCause) {
    const auto volume = mount(VolumeKind::btrfs, "btrfs", nullptr);
    if (!volume) {
        GTEST_SKIP() << whyNot;
    }
    const std::string source = volume->path() + "/source";
    const std::string snapshot = volume->path() + "/snapshot";
    ASSERT_EQ(runQuietly({"btrfs", "subvolume", "create", source}), 0);
    fillCopies(source);
    ASSERT_EQ(runQuietly({"btrfs", "subvolume", "snapshot", "-r", source, snapshot}), 0);
    const std::map<std::string, std::string> before = treeState(snapshot);
    const NextBestAction action = copiesAction("snap", {snapshot + "/dup/a.jpg", snapshot + "/dup/b.jpg"}, kCopyBytes);

    const auto deleted =
        CleanupExecutor::execute(action, preparedPlan(action, true), RunMethod::deletePermanently, journals);
    EXPECT_EQ(deleted.status, CleanupExecutionStatus::failed);
    ASSERT_EQ(deleted.entries.size(), 1u);
    EXPECT_EQ(deleted.entries[0].errorMessage, "„" + snapshot +
                                                   "/dup/b.jpg“ konnte vor dem Löschen nicht beiseitegelegt werden: "
                                                   "Schreibgeschütztes Dateisystem");

    const auto trashed =
        CleanupExecutor::execute(action, preparedPlan(action, false), RunMethod::moveToTrash, journals);
    EXPECT_EQ(trashed.status, CleanupExecutionStatus::failed);
    ASSERT_FALSE(trashed.entries.empty());
    const std::string message = trashed.entries.back().errorMessage.value_or("");
    EXPECT_EQ(message.find("Vorgang nicht erlaubt"), std::string::npos) << message;
    EXPECT_EQ(treeState(snapshot), before);
}

// Where the file system refuses RENAME_NOREPLACE, an item that cannot go back because a new file took
// its name meanwhile is never renamed over that file: it stays where the failure says it lies.
class RenameFallback : public CleanupExecutionFixture {};

TEST_F(RenameFallback, AnItemNeverReplacesANameThatAppearedWhileItWasAway) {
    for (const RunMethod method : {RunMethod::deletePermanently, RunMethod::moveToTrash}) {
        SCOPED_TRACE(toWire(method));
        const platform::ScopedRenameFlagRefusal refused(EINVAL);
        const std::string id = method == RunMethod::deletePermanently ? "aside" : "trashed";
        const NextBestAction action = duplicateAction(id, 2);
        const std::string copy = copyPath(action, 1);
        std::string movedTo;
        CleanupExecutorSeams seams;
        seams.afterMove = [&](const std::string& where) {
            movedTo = where;
            std::ofstream(where, std::ios::app) << "changed"; // no longer the confirmed copy: it goes back
            std::ofstream(copy) << "newcomer";                // but its name was taken meanwhile
        };
        const auto journal = CleanupExecutor::execute(action, prepared(action, method == RunMethod::deletePermanently),
                                                      method, journals, seams);

        EXPECT_EQ(journal.status, CleanupExecutionStatus::failed);
        ASSERT_EQ(journal.entries.size(), 1u);
        EXPECT_EQ(readWholeFile(copy), "newcomer");
        EXPECT_EQ(readWholeFile(movedTo), "same bytes\nchanged");
        const std::string planChanged = "Der vorbereitete Plan ist veraltet. Bitte vor der Ausführung erneut prüfen.";
        if (method == RunMethod::deletePermanently) {
            EXPECT_EQ(journal.entries[0].errorMessage, planChanged + " Das Objekt liegt unter: " + movedTo);
        } else {
            EXPECT_EQ(journal.entries[0].trashedPath, movedTo);
            EXPECT_EQ(journal.entries[0].errorMessage,
                      planChanged + " Die Wiederherstellung ist fehlgeschlagen: „" + copy +
                          "“ konnte nicht aus dem Papierkorb zurückgelegt werden: Datei existiert bereits. Das Objekt "
                          "liegt jetzt im Papierkorb: " +
                          movedTo);
        }
    }
}

} // namespace
