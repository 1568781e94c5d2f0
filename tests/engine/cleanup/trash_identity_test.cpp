// A trash is known by what it is, not by how its path is spelt: a home whose data folder is a link
// to another disk, a data folder set to a link, or a trash bind-mounted elsewhere. Scans then name no
// trashed item as a copy, and preparing a stored plan that names one is refused, whichever copy it
// keeps.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/cleanup/cleanup_plan_preparer.h"
#include "engine/platform/file_path.h"
#include "engine/platform/trash.h"
#include "engine/scan/native_file_scanner.h"
#include "engine/support/cancellation.h"
#include "engine/vocabulary/scan_identity.h"
#include "preparation_outcome.h"
#include "support/bind_mount.h"
#include "support/file_checks.h"
#include "support/scan_fixture.h"
#include "support/temp_tree.h"
#include "support/tmpfs_mount.h"
#include "support/unprivileged_child.h"

using namespace quorvane;
using quorvane::test::outcome;

namespace {

const std::string kPhoto = test::patternedContents('p', 90000);
const std::string kAlbum = test::patternedContents('m', 80000);

// The live photo and album on the data disk, their twins thrown away into `trash` (files/ and info/),
// and a live pair that stays a pair.
void buildDataDisk(test::TempTree& tree, const std::string& trash) {
    tree.write("data/photos/Urlaubsfoto.jpg", kPhoto);
    tree.write("data/photos/album/one.jpg", kAlbum);
    tree.write(trash + "/files/Urlaubsfoto.jpg", kPhoto);
    tree.write(trash + "/info/Urlaubsfoto.jpg.trashinfo", "[Trash Info]\nPath=/photos/Urlaubsfoto.jpg\n");
    tree.write(trash + "/files/album/one.jpg", kAlbum);
    tree.write(trash + "/info/album.trashinfo", "[Trash Info]\nPath=/photos/album\n");
    const std::string pair = test::patternedContents('q', 75000);
    tree.write("data/live/one.bin", pair);
    tree.write("data/live/two.bin", pair);
}

ActionTarget identityTarget(std::string id, std::string path, std::int64_t bytes) {
    return ActionTarget{.id = std::move(id),
                        .nodeID = std::nullopt,
                        .pathHint = std::move(path),
                        .logicalBytes = bytes,
                        .affectedItems = 1};
}

NextBestAction pairAction(ActionVerificationKind kind, const std::string& live, const std::string& trashed,
                          std::int64_t bytes) {
    NextBestAction action;
    action.id = "review-stored";
    action.title = "Exakte Kopien von Urlaubsfoto.jpg prüfen";
    action.verificationKind = kind;
    action.targets = {identityTarget("live", live, bytes), identityTarget("trashed", trashed, bytes)};
    return action;
}

bool liesWithin(const std::string& path, const std::string& folder) {
    return path == folder || path.starts_with(folder + "/");
}

// Both depths that compare copies: no action but the trash's own reclaimable one names anything in
// `trash` (a path of the scan); the live pair is still offered, and the trash keeps its action.
void expectScansLeaveTheTrashOut(const std::string& root, const std::string& trash) {
    for (const DuplicateVerificationDepth depth :
         {DuplicateVerificationDepth::quick, DuplicateVerificationDepth::exact}) {
        SCOPED_TRACE(std::string(toWire(depth)));
        NativeScanOptions options = test::scanOptions();
        options.includeHidden = true;
        options.duplicateVerification = depth;
        NativeScanCancellation token;
        const ScanSnapshot snapshot = NativeFileScanner::scan(root, options, token);
        EXPECT_FALSE(snapshot.scopeInTrash);
        bool livePair = false;
        bool trashAction = false;
        for (const NextBestAction& action : snapshot.actions) {
            if (action.id == "reclaim-" + NativeFileScanner::stableID(trash)) {
                trashAction = true;
                EXPECT_EQ(action.title.rfind("Papierkorb leeren: ", 0), 0u) << action.title;
                continue;
            }
            for (const ActionTarget& target : action.targets) {
                EXPECT_FALSE(liesWithin(CleanupPlanPreparer::expandedPath(target.pathHint), trash))
                    << action.id << " names " << target.pathHint;
                livePair = livePair || target.pathHint.ends_with("/data/live/one.bin");
            }
        }
        EXPECT_TRUE(livePair);
        EXPECT_TRUE(trashAction) << "the trash keeps its own action";
    }
}

// Preparing stored plans that pair the live photo (or album) with its trashed twin, at `trashed`: refused,
// whichever copy is kept, before anything is looked at beyond the paths.
void expectStoredPairsRefused(const std::string& live, const std::string& trashed) {
    NativeScanCancellation token;
    const NextBestAction files = pairAction(ActionVerificationKind::exactFile, live + "/Urlaubsfoto.jpg",
                                            trashed + "/Urlaubsfoto.jpg", static_cast<std::int64_t>(kPhoto.size()));
    const NextBestAction folders = pairAction(ActionVerificationKind::exactDirectory, live + "/album",
                                              trashed + "/album", static_cast<std::int64_t>(kAlbum.size()));
    for (const NextBestAction* action : {&files, &folders}) {
        for (const char* keeper : {"live", "trashed"}) {
            for (const bool proof : {false, true}) {
                EXPECT_EQ(outcome([&] { CleanupPlanPreparer::prepare(*action, keeper, proof, token); }),
                          "targetInTrash " + action->targets[1].pathHint)
                    << toWire(*action->verificationKind) << " keeping " << keeper;
            }
        }
    }
    EXPECT_EQ(test::readFile(live + "/Urlaubsfoto.jpg"), kPhoto);
    EXPECT_EQ(test::readFile(trashed + "/Urlaubsfoto.jpg"), kPhoto);
}

} // namespace

TEST(TrashByIdentity, ALinkedDataFolderHidesNoTrash) {
    // The data folder moved to a larger disk and linked back, once as ~/.local/share, once as
    // $XDG_DATA_HOME: the trash's path on the data disk is spelt like no trash.
    for (const bool viaDataHome : {false, true}) {
        SCOPED_TRACE(viaDataHome ? "XDG_DATA_HOME is a link" : "~/.local/share is a link");
        test::TempTree tree;
        buildDataDisk(tree, "data/share/Trash");
        const std::string dataShare = *platform::realPath(tree.path("data/share"));
        tree.mkdir("home");
        std::optional<test::ScopedEnv> dataHome;
        if (viaDataHome) {
            tree.symlink("xdg", dataShare);
            dataHome.emplace("XDG_DATA_HOME", tree.path("xdg"));
        } else {
            tree.mkdir("home/.local");
            tree.symlink("home/.local/share", dataShare);
            dataHome.emplace("XDG_DATA_HOME", "");
        }
        const test::ScopedEnv home("HOME", tree.path("home"));

        const std::string data = *platform::realPath(tree.path("data"));
        expectScansLeaveTheTrashOut(data, data + "/share/Trash");
        expectStoredPairsRefused(data + "/photos", data + "/share/Trash/files");
        // Named through the link as well.
        const std::string linked =
            viaDataHome ? tree.path("xdg/Trash/files") : tree.path("home/.local/share/Trash/files");
        expectStoredPairsRefused(data + "/photos", linked);
    }
}

TEST(TrashByIdentity, ABindMountedTrashIsStillATrash) {
    if (!test::TmpfsMount::canMount()) {
        GTEST_SKIP() << "bind mounts need root";
    }
    test::TempTree tree;
    tree.write("home/.local/share/Trash/files/Urlaubsfoto.jpg", kPhoto);
    tree.write("home/.local/share/Trash/info/Urlaubsfoto.jpg.trashinfo", "[Trash Info]\nPath=/x\n");
    tree.write("home/.local/share/Trash/files/album/one.jpg", kAlbum);
    tree.write("home/.local/share/Trash/info/album.trashinfo", "[Trash Info]\nPath=/y\n");
    tree.write("data/photos/Urlaubsfoto.jpg", kPhoto);
    tree.write("data/photos/album/one.jpg", kAlbum);
    const std::string pair = test::patternedContents('q', 75000);
    tree.write("data/live/one.bin", pair);
    tree.write("data/live/two.bin", pair);
    tree.mkdir("data/mnt/t");
    const test::ScopedEnv home("HOME", tree.path("home"));
    const test::ScopedEnv dataHome("XDG_DATA_HOME", tree.path("home/.local/share"));

    test::runInPrivateMountNamespace([&] {
        const std::string data = *platform::realPath(tree.path("data"));
        const test::BindMount mount(*platform::realPath(tree.path("home/.local/share/Trash")), data + "/mnt/t");
        expectScansLeaveTheTrashOut(data, data + "/mnt/t");
        expectStoredPairsRefused(data + "/photos", data + "/mnt/t/files");
        // Nor does the trash go into itself by that other path.
        std::string message;
        EXPECT_EQ(test::platformErrorOf([&] { platform::moveToTrash(data + "/mnt/t"); }, &message), EINVAL);
        EXPECT_NE(message.find("trash the trash itself"), std::string::npos) << message;
    });
}
