// A trash holds what the user threw away: no copy inside it is one to keep or to remove, and a
// folder holding a trash is not known whole, so it is not compared either. Only this user's trash
// in use is offered for emptying; a trash's layout anywhere else is a folder whose items are no
// copies.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engine/platform/file_path.h"
#include "engine/platform/trash.h"
#include "engine/platform/volume_facts.h"
#include "engine/scan/native_file_scanner.h"
#include "engine/support/cancellation.h"
#include "engine/vocabulary/scan_identity.h"
#include "support/file_checks.h"
#include "support/scan_fixture.h"
#include "support/temp_tree.h"

using namespace quorvane;

namespace {

const std::string kUid = std::to_string(::geteuid());

// The targets' paths, "~" spelt out.
std::vector<std::string> targetPaths(const NextBestAction& action) {
    std::vector<std::string> paths;
    for (const ActionTarget& target : action.targets) {
        const std::string& hint = target.pathHint;
        paths.push_back(hint.starts_with("~/") ? std::string(std::getenv("HOME")) + hint.substr(1) : hint);
    }
    return paths;
}

bool liesWithin(const std::string& path, const std::string& folder) {
    return path == folder || path.starts_with(folder + "/");
}

// A trashed item as a trash's layout holds it: files/NAME with info/NAME.trashinfo.
void trashInto(test::TempTree& tree, const std::string& trash, const std::string& name, const std::string& bytes) {
    tree.write(trash + "/files/" + name, bytes);
    tree.write(trash + "/info/" + name + ".trashinfo", "[Trash Info]\nPath=/" + name + "\n");
}

// A tree whose home is `home` (data folder ~/.local/share) and whose root is a mount's top, of
// `type` (local unless said).
class TrashScope {
public:
    explicit TrashScope(test::TempTree& tree, const std::string& type = "ext4")
        : m_home("HOME", tree.path("home")), m_dataHome("XDG_DATA_HOME", ""),
          m_mounts(std::vector<platform::MountEntry>{
              {.mountPoint = "/", .device = 0, .fileSystemType = "ext4", .source = ""},
              {.mountPoint = *platform::realPath(tree.root()), .device = 0, .fileSystemType = type, .source = ""}}) {}

private:
    test::ScopedEnv m_home;
    test::ScopedEnv m_dataHome;
    platform::ScopedTrashMountPoints m_mounts;
};

ScanSnapshot scanned(const std::string& root, DuplicateVerificationDepth depth = DuplicateVerificationDepth::exact) {
    NativeScanOptions options = test::scanOptions();
    options.includeHidden = true; // as the application scans on Linux: trashes live in dot folders
    options.duplicateVerification = depth;
    NativeScanCancellation token;
    return NativeFileScanner::scan(root, options, token);
}

const NextBestAction* actionWithID(const ScanSnapshot& snapshot, const std::string& id) {
    const auto found = std::find_if(snapshot.actions.begin(), snapshot.actions.end(),
                                    [&](const NextBestAction& action) { return action.id == id; });
    return found == snapshot.actions.end() ? nullptr : &*found;
}

bool offersPair(const ScanSnapshot& snapshot, const std::string& one, const std::string& two) {
    return std::any_of(snapshot.actions.begin(), snapshot.actions.end(), [&](const NextBestAction& action) {
        const std::vector<std::string> paths = targetPaths(action);
        return std::find(paths.begin(), paths.end(), one) != paths.end() &&
               std::find(paths.begin(), paths.end(), two) != paths.end();
    });
}

// A trash at the top of the tree's volume is named by that volume, as the application shows it.
std::string volumeTrashTitle(const test::TempTree& tree) {
    const std::string root = *platform::realPath(tree.root());
    struct stat facts {};
    EXPECT_EQ(::stat(root.c_str(), &facts), 0);
    return "Papierkorb leeren: Papierkorb auf " + platform::volumeName(static_cast<std::uint64_t>(facts.st_dev), root);
}

bool hasTile(const ScanSnapshot& snapshot, const std::string& id) {
    return std::any_of(snapshot.kpis.begin(), snapshot.kpis.end(), [&](const KPIValue& kpi) { return kpi.id == id; });
}

// No action but a trash's own emptying names anything inside one of `trashes`.
void expectNoCopyIn(const ScanSnapshot& snapshot, const std::vector<std::string>& trashes) {
    for (const NextBestAction& action : snapshot.actions) {
        if (action.verificationKind == ActionVerificationKind::reclaimableDirectory) {
            continue;
        }
        for (const std::string& path : targetPaths(action)) {
            for (const std::string& trash : trashes) {
                EXPECT_FALSE(liesWithin(path, trash)) << action.id << " names " << path;
            }
        }
    }
}

} // namespace

class TrashedCopiesScan : public ::testing::TestWithParam<DuplicateVerificationDepth> {};

// The home trash, the volume's .Trash-<uid> and this user's folder in its sticky .Trash, each holding
// the twin of a live file or folder: none is named as a copy, each trash has its own emptying, and
// the live pairs stay offered.
TEST_P(TrashedCopiesScan, NoActionPairsATrashedItemAndLivePairsStay) {
    test::TempTree tree;
    const std::string report = test::patternedContents('r', 70000);
    const std::string photo = test::patternedContents('p', 90000);
    const std::string chapter = test::patternedContents('c', 80000);
    tree.write("t/report.pdf", report);
    tree.write("t/photo.jpg", photo);
    tree.write("t/docs_a/chapter.txt", chapter);
    tree.write("t/docs_a/notes.txt", "notes");
    trashInto(tree, "home/.local/share/Trash", "report.pdf", report);
    trashInto(tree, "home/.local/share/Trash", "docs_b/chapter.txt", chapter);
    tree.write("home/.local/share/Trash/files/docs_b/notes.txt", "notes");
    trashInto(tree, ".Trash-" + kUid, "photo.jpg", photo);
    trashInto(tree, ".Trash/" + kUid, "docs_c/chapter.txt", chapter);
    tree.write(".Trash/" + kUid + "/files/docs_c/notes.txt", "notes");
    tree.chmod(".Trash", 01777);
    const std::string pair = test::patternedContents('q', 75000);
    tree.write("live/one.bin", pair);
    tree.write("live/two.bin", pair);
    // The folder holding the home trash has a live twin without it: the two are not identical.
    const std::string app = test::patternedContents('a', 85000);
    tree.write("home/.local/share/app/data.bin", app);
    tree.write("backup/share/app/data.bin", app);
    const TrashScope scope(tree);

    const ScanSnapshot snapshot = scanned(tree.root(), GetParam());
    const std::vector<std::string> trashes = {tree.path("home/.local/share/Trash"), tree.path(".Trash-" + kUid),
                                              tree.path(".Trash/" + kUid)};
    expectNoCopyIn(snapshot, trashes);
    for (const NextBestAction& action : snapshot.actions) {
        for (const std::string& path : targetPaths(action)) {
            EXPECT_NE(path, tree.path("home/.local/share")) << action.id;
        }
    }
    EXPECT_TRUE(offersPair(snapshot, tree.path("live/one.bin"), tree.path("live/two.bin")));
    EXPECT_TRUE(offersPair(snapshot, tree.path("home/.local/share/app"), tree.path("backup/share/app")));
    for (const std::string& trash : trashes) {
        const NextBestAction* emptying = actionWithID(snapshot, "reclaim-" + NativeFileScanner::stableID(trash));
        ASSERT_NE(emptying, nullptr) << trash;
        EXPECT_EQ(emptying->risk, CleanupRisk::nearZero);
        EXPECT_EQ(emptying->method, "Endgültig löschen (Papierkorb leeren)");
    }
    // The shared folder is no trash of this user's: only its folder inside is.
    EXPECT_EQ(actionWithID(snapshot, "reclaim-" + NativeFileScanner::stableID(tree.path(".Trash"))), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Depths, TrashedCopiesScan,
                         ::testing::Values(DuplicateVerificationDepth::quick, DuplicateVerificationDepth::exact),
                         [](const auto& param) { return std::string(toWire(param.param)); });

// A trash's layout that is no trash in use: a former data folder's Trash, this user's .Trash-<uid>
// inside a project, a backup's .local/share/Trash, another user's trashes at the volume's top, a
// stray files/ in the shared .Trash, this user's folder in a .Trash that is not sticky. Each holds a
// twin of the live photo with its record: none is in a copy group, none is offered as a trash, and
// the live pair is still offered.
TEST(TrashLookalikes, AreFoldersWhoseItemsAreNoCopies) {
    test::TempTree tree;
    const std::string photo = test::patternedContents('p', 90000);
    tree.write("live/photo.jpg", photo);
    const std::string pair = test::patternedContents('q', 75000);
    tree.write("live/one.bin", pair);
    tree.write("live/two.bin", pair);
    const std::vector<std::string> lookalikes = {
        "olddata/Trash",      "project/.Trash-" + kUid, "backup/alt/.local/share/Trash", ".Trash-4242",
        "shared/.Trash/4242", "shared/.Trash",          "loose/.Trash/" + kUid,
    };
    for (const std::string& lookalike : lookalikes) {
        trashInto(tree, lookalike, "photo.jpg", photo);
    }
    tree.chmod("shared/.Trash", 01777);
    tree.mkdir("home");
    const TrashScope scope(tree);
    // The shared and the loose .Trash at the tops of volumes of their own.
    const platform::ScopedTrashMountPoints mounts({"/", *platform::realPath(tree.root()),
                                                   *platform::realPath(tree.path("shared")),
                                                   *platform::realPath(tree.path("loose"))});

    for (const DuplicateVerificationDepth depth :
         {DuplicateVerificationDepth::quick, DuplicateVerificationDepth::exact}) {
        SCOPED_TRACE(std::string(toWire(depth)));
        const ScanSnapshot snapshot = scanned(tree.root(), depth);
        std::vector<std::string> folders;
        for (const std::string& lookalike : lookalikes) {
            folders.push_back(tree.path(lookalike));
        }
        expectNoCopyIn(snapshot, folders);
        EXPECT_TRUE(offersPair(snapshot, tree.path("live/one.bin"), tree.path("live/two.bin")));
        EXPECT_FALSE(snapshot.scopeInTrash);
        for (const NextBestAction& action : snapshot.actions) {
            EXPECT_NE(action.systemImage, "trash") << action.title;
            EXPECT_EQ(action.title.find("Papierkorb leeren"), std::string::npos) << action.title;
            for (const std::string& path : targetPaths(action)) {
                for (const std::string& folder : folders) {
                    EXPECT_FALSE(liesWithin(path, folder)) << action.id << " names " << path;
                }
            }
        }
    }
}

// A share mounted over the network is not looked at when the trashes are read (a server that no
// longer answers must not hold the scan), but its trash is known by name once the walk reaches it:
// the trashed twin is no copy and the live pair of the share stays offered.
TEST(TrashOnANetworkShare, IsKnownByNameOnceReached) {
    test::TempTree tree;
    const std::string photo = test::patternedContents('p', 90000);
    tree.write("photos/Urlaubsfoto.jpg", photo);
    trashInto(tree, ".Trash/" + kUid, "Urlaubsfoto.jpg", photo);
    tree.chmod(".Trash", 01777);
    trashInto(tree, ".Trash-" + kUid, "old.jpg", photo);
    const std::string pair = test::patternedContents('q', 75000);
    tree.write("live/one.bin", pair);
    tree.write("live/two.bin", pair);
    tree.mkdir("home");
    for (const char* type : {"fuse.sshfs", "nfs4", "cifs", "fuse.rclone"}) {
        SCOPED_TRACE(type);
        const TrashScope scope(tree, type);
        const platform::KnownTrashes trashes = platform::KnownTrashes::current();
        struct stat facts {};
        ASSERT_EQ(::stat(tree.path(".Trash/" + kUid).c_str(), &facts), 0);
        EXPECT_FALSE(trashes.isTrashIdentity(facts.st_dev, facts.st_ino)) << "looked at when the trashes were read";
        EXPECT_TRUE(trashes.isTrashFolder(tree.path(".Trash/" + kUid), facts.st_dev, facts.st_ino));

        const ScanSnapshot snapshot = scanned(tree.root());
        expectNoCopyIn(snapshot, {tree.path(".Trash"), tree.path(".Trash-" + kUid)});
        EXPECT_TRUE(offersPair(snapshot, tree.path("live/one.bin"), tree.path("live/two.bin")));
        for (const std::string& trash : {tree.path(".Trash/" + kUid), tree.path(".Trash-" + kUid)}) {
            EXPECT_NE(actionWithID(snapshot, "reclaim-" + NativeFileScanner::stableID(trash)), nullptr) << trash;
        }
    }
}

// A scope inside a trash offers no copies, and shows no copy figure where nothing was compared. Its
// files/ folder offers the trash's emptying; a folder deeper in offers nothing and says why.
TEST(TrashedCopiesScanRoot, AScopeInsideATrashOffersItsEmptyingOrSaysWhyNot) {
    test::TempTree tree;
    const std::string twin = test::patternedContents('z', 70000);
    const std::string trash = ".Trash-" + kUid;
    trashInto(tree, trash, "a.bin", twin);
    trashInto(tree, trash, "b.bin", twin);
    trashInto(tree, trash, "project/node_modules/x.js", twin);
    tree.write(trash + "/files/project/node_modules/y.js", twin);
    tree.write("live/a.bin", twin);
    tree.mkdir("home");
    const TrashScope scope(tree);

    const ScanSnapshot files = scanned(tree.path(trash + "/files"));
    EXPECT_TRUE(files.scopeInTrash);
    ASSERT_EQ(files.actions.size(), 1u);
    const NextBestAction& emptying = files.actions.front();
    EXPECT_EQ(emptying.title, volumeTrashTitle(tree));
    EXPECT_EQ(emptying.method, "Endgültig löschen (Papierkorb leeren)");
    ASSERT_EQ(emptying.targets.size(), 1u);
    EXPECT_EQ(targetPaths(emptying), std::vector<std::string>{tree.path(trash + "/files")});
    EXPECT_EQ(emptying.targets.front().affectedItems, 4);

    const ScanSnapshot deeper = scanned(tree.path(trash + "/files/project"));
    EXPECT_TRUE(deeper.scopeInTrash);
    EXPECT_TRUE(deeper.actions.empty()) << deeper.actions.front().id;
    ASSERT_TRUE(deeper.analysisNotes);
    EXPECT_TRUE(std::any_of(deeper.analysisNotes->begin(), deeper.analysisNotes->end(), [](const std::string& note) {
        return note.starts_with("Dieser Bereich liegt in einem Papierkorb");
    }));
    EXPECT_TRUE(ScanSnapshot::fromJson(deeper.toJson()).scopeInTrash);

    for (const ScanSnapshot* inside : {&files, &deeper}) {
        for (const char* tile : {"duplicate-ratio", "exact-groups", "exact-folder-bytes"}) {
            EXPECT_FALSE(hasTile(*inside, tile)) << tile;
        }
        EXPECT_TRUE(hasTile(*inside, "indexed-size"));
        EXPECT_TRUE(hasTile(*inside, "coverage"));
    }

    const ScanSnapshot beside = scanned(tree.path("live"));
    EXPECT_FALSE(beside.scopeInTrash);
    EXPECT_FALSE(beside.toJson().contains("scopeInTrash"));
    EXPECT_TRUE(hasTile(beside, "duplicate-ratio"));
}

// The trash as the scope: no copies inside it, and its own action to empty it.
TEST(TrashedCopiesScanRoot, ATrashAsTheScopeOffersToEmptyIt) {
    test::TempTree tree;
    const std::string twin = test::patternedContents('z', 70000);
    const std::string trash = ".Trash-" + kUid;
    trashInto(tree, trash, "a.bin", twin);
    trashInto(tree, trash, "b.bin", twin);
    tree.mkdir("home");
    const TrashScope scope(tree);
    for (const DuplicateVerificationDepth depth :
         {DuplicateVerificationDepth::quick, DuplicateVerificationDepth::exact}) {
        const std::string root = tree.path(trash);
        const ScanSnapshot snapshot = scanned(root, depth);
        EXPECT_TRUE(snapshot.scopeInTrash);
        ASSERT_EQ(snapshot.actions.size(), 1u);
        const NextBestAction& action = snapshot.actions.front();
        EXPECT_EQ(action.id, "reclaim-" + NativeFileScanner::stableID(root));
        EXPECT_EQ(action.verificationKind, ActionVerificationKind::reclaimableDirectory);
        EXPECT_EQ(action.title, volumeTrashTitle(tree));
        EXPECT_EQ(action.systemImage, "trash");
        ASSERT_EQ(action.targets.size(), 1u);
        EXPECT_EQ(action.targets.front().affectedItems, 4);
    }
}

// A reclaimable folder that holds this user's trash (a data folder set inside a build folder) is
// not offered: no method removes a trash whole.
TEST(TrashedCopiesScanRoot, AFolderHoldingATrashIsNotOffered) {
    test::TempTree tree;
    trashInto(tree, "build/share/Trash", "old.bin", "old\n");
    tree.write("build/out.o", "object\n");
    tree.write("dist/app.bin", "app\n");
    tree.mkdir("home");
    const TrashScope scope(tree);
    const test::ScopedEnv dataHome("XDG_DATA_HOME", tree.path("build/share"));
    const ScanSnapshot snapshot = scanned(tree.root());
    const NextBestAction* holder = actionWithID(snapshot, "reclaim-" + NativeFileScanner::stableID(tree.path("build")));
    EXPECT_EQ(holder, nullptr);
    const NextBestAction* plain = actionWithID(snapshot, "reclaim-" + NativeFileScanner::stableID(tree.path("dist")));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->method, "Papierkorb oder endgültig löschen");
}
