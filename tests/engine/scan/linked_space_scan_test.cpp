// Removing a folder frees a file's space only when every link to it lies inside: a name kept
// elsewhere holds the space, wherever the walk meets it first.

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engine/platform/file_path.h"
#include "engine/platform/trash.h"
#include "engine/scan/native_file_scanner.h"
#include "engine/support/cancellation.h"
#include "engine/vocabulary/scan_identity.h"
#include "support/scan_fixture.h"
#include "support/temp_tree.h"

using namespace quorvane;

namespace {

// This user's trash at the top of the scanned tree, declared a mount's top by the tests below.
const std::string kVolumeTrash = ".Trash-" + std::to_string(::geteuid());

std::int64_t spaceOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return static_cast<std::int64_t>(st.st_blocks) * 512;
}

const NextBestAction* actionFor(const ScanSnapshot& snapshot, const std::string& folder) {
    for (const NextBestAction& action : snapshot.actions) {
        if (action.id == "reclaim-" + NativeFileScanner::stableID(folder)) return &action;
    }
    return nullptr;
}

ScanSnapshot scanned(const test::TempTree& tree) {
    const platform::ScopedTrashMountPoints mounts({"/", *platform::realPath(tree.root())});
    NativeScanOptions options = test::scanOptions();
    options.includeHidden = true;
    NativeScanCancellation token;
    return NativeFileScanner::scan(tree.root(), options, token);
}

} // namespace

// A trash holding one name of a file still live elsewhere (a trashed name of a linked backup), the
// live name deeper or shallower than the trashed one and before or after it in the walk: the trash
// promises only what its own files free, and says what stays linked.
TEST(LinkedSpaceScan, ATrashedLinkToALiveFileFreesNothing) {
    const std::vector<std::string> liveNames{
        "live.bin", "00/live.bin", "zz/live.bin", "00/a/b/c/d/e/f/live.bin", "zz/a/b/c/d/e/f/live.bin",
    };
    for (const std::string& live : liveNames) {
        SCOPED_TRACE(live);
        test::TempTree tree;
        tree.write(kVolumeTrash + "/files/snapshot/backup.bin", test::patternedContents('b', 300000));
        tree.write(kVolumeTrash + "/info/snapshot.trashinfo", "[Trash Info]\nPath=/snapshot\n");
        tree.write(kVolumeTrash + "/files/sole.bin", test::patternedContents('s', 50000));
        tree.write(kVolumeTrash + "/info/sole.bin.trashinfo", "[Trash Info]\nPath=/sole.bin\n");
        tree.hardlink(live, kVolumeTrash + "/files/snapshot/backup.bin");

        const ScanSnapshot snapshot = scanned(tree);
        const NextBestAction* trash = actionFor(snapshot, tree.path(kVolumeTrash));
        ASSERT_NE(trash, nullptr);
        const std::int64_t linked = spaceOf(tree.path(live));
        const std::int64_t own = spaceOf(tree.path(kVolumeTrash + "/files/sole.bin")) +
                                 spaceOf(tree.path(kVolumeTrash + "/info/snapshot.trashinfo")) +
                                 spaceOf(tree.path(kVolumeTrash + "/info/sole.bin.trashinfo"));
        EXPECT_EQ(trash->savingsExpectedBytes, own);
        EXPECT_EQ(trash->savingsLowerBoundBytes, own);
        EXPECT_EQ(trash->savingsUpperBoundBytes, own);
        EXPECT_EQ(trash->keptByLinksBytes, linked);
        EXPECT_NE(trash->summary.find("bleiben über harte Verknüpfungen belegt"), std::string::npos) << trash->summary;
        // The scan's total takes the file's space once.
        EXPECT_EQ(snapshot.scannedAllocatedBytes, own + linked);
    }
}

// A folder whose files have all their links inside it frees its whole space, names counted once.
TEST(LinkedSpaceScan, AFolderHoldingEveryLinkFreesItAll) {
    test::TempTree tree;
    tree.write("project/node_modules/pkg/index.js", test::patternedContents('i', 120000));
    tree.hardlink("project/node_modules/other/index.js", "project/node_modules/pkg/index.js");
    tree.hardlink("project/node_modules/.store/index.js", "project/node_modules/pkg/index.js");
    tree.write("project/node_modules/pkg/readme.md", test::patternedContents('r', 9000));
    tree.write("project/src/main.js", test::patternedContents('m', 4000));

    const ScanSnapshot snapshot = scanned(tree);
    const NextBestAction* modules = actionFor(snapshot, tree.path("project/node_modules"));
    ASSERT_NE(modules, nullptr);
    const std::int64_t whole = spaceOf(tree.path("project/node_modules/pkg/index.js")) +
                               spaceOf(tree.path("project/node_modules/pkg/readme.md"));
    EXPECT_EQ(modules->savingsExpectedBytes, whole);
    EXPECT_EQ(modules->keptByLinksBytes, 0);
    EXPECT_EQ(modules->summary.find("harte Verknüpfungen"), std::string::npos) << modules->summary;
}

// Two folders holding names of one file: neither frees it, and each says that it stays linked.
TEST(LinkedSpaceScan, AFileNamedInTwoRemovableFoldersIsFreedByNeither) {
    test::TempTree tree;
    tree.write("a/node_modules/lib.js", test::patternedContents('l', 80000));
    tree.hardlink("b/node_modules/lib.js", "a/node_modules/lib.js");
    tree.write("b/node_modules/own.js", test::patternedContents('o', 20000));

    const ScanSnapshot snapshot = scanned(tree);
    const std::int64_t linked = spaceOf(tree.path("a/node_modules/lib.js"));
    const NextBestAction* a = actionFor(snapshot, tree.path("a/node_modules"));
    const NextBestAction* b = actionFor(snapshot, tree.path("b/node_modules"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->savingsExpectedBytes, 0);
    EXPECT_EQ(a->keptByLinksBytes, linked);
    EXPECT_EQ(b->savingsExpectedBytes, spaceOf(tree.path("b/node_modules/own.js")));
    EXPECT_EQ(b->keptByLinksBytes, linked);
}

// The trash as the scope: the same rule, the live name lying outside what is scanned.
TEST(LinkedSpaceScan, ATrashScopeFreesOnlyItsOwnFiles) {
    test::TempTree tree;
    tree.write(kVolumeTrash + "/files/backup.bin", test::patternedContents('b', 300000));
    tree.write(kVolumeTrash + "/info/backup.bin.trashinfo", "[Trash Info]\nPath=/backup.bin\n");
    tree.hardlink("live/backup.bin", kVolumeTrash + "/files/backup.bin");
    NativeScanOptions options = test::scanOptions();
    options.includeHidden = true;
    NativeScanCancellation token;
    const platform::ScopedTrashMountPoints mounts({"/", *platform::realPath(tree.root())});
    const std::string root = tree.path(kVolumeTrash);
    const ScanSnapshot snapshot = NativeFileScanner::scan(root, options, token);
    const NextBestAction* trash = actionFor(snapshot, root);
    ASSERT_NE(trash, nullptr);
    EXPECT_EQ(trash->savingsExpectedBytes, spaceOf(tree.path(kVolumeTrash + "/info/backup.bin.trashinfo")));
    EXPECT_EQ(trash->keptByLinksBytes, spaceOf(tree.path("live/backup.bin")));
}
