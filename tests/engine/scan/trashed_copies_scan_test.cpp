// A trash holds what the user threw away: no copy inside it is one to keep or to remove, and a
// folder holding a trash is not known whole, so it is not compared either.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/platform/trash.h"
#include "engine/scan/native_file_scanner.h"
#include "engine/support/cancellation.h"
#include "engine/vocabulary/scan_identity.h"
#include "support/scan_fixture.h"
#include "support/temp_tree.h"

using namespace quorvane;

namespace {

bool pathInATrash(const std::string& path) {
    return path.find("/.local/share/Trash") != std::string::npos || path.find("/.Trash-1000") != std::string::npos;
}

// A home trash (files/ and info/) and a volume trash at the scope's top, each holding the twin of
// a live file or folder; a live pair and a live folder pair outside every trash.
void buildTreeWithTrashes(test::TempTree& tree) {
    const std::string report = test::patternedContents('r', 70000);
    const std::string photo = test::patternedContents('p', 90000);
    const std::string chapter = test::patternedContents('c', 80000);
    tree.write("t/report.pdf", report);
    tree.write("t/photo.jpg", photo);
    tree.write("t/docs_a/chapter.txt", chapter);
    tree.write("t/docs_a/notes.txt", "notes");
    tree.write("home/.local/share/Trash/files/report.pdf", report);
    tree.write("home/.local/share/Trash/info/report.pdf.trashinfo", "[Trash Info]\nPath=/t/report.pdf\n");
    tree.write("home/.local/share/Trash/files/docs_b/chapter.txt", chapter);
    tree.write("home/.local/share/Trash/files/docs_b/notes.txt", "notes");
    tree.write("home/.local/share/Trash/info/docs_b.trashinfo", "[Trash Info]\nPath=/t/docs_b\n");
    tree.write(".Trash-1000/files/photo.jpg", photo);
    tree.write(".Trash-1000/files/docs_c/chapter.txt", chapter);
    tree.write(".Trash-1000/files/docs_c/notes.txt", "notes");
    // Live copies that stay offered.
    const std::string pair = test::patternedContents('q', 75000);
    tree.write("live/one.bin", pair);
    tree.write("live/two.bin", pair);
    // The folder holding the home trash has a live twin without it: the two are not identical.
    const std::string app = test::patternedContents('a', 85000);
    tree.write("home/.local/share/app/data.bin", app);
    tree.write("backup/share/app/data.bin", app);
}

std::vector<std::string> trashTestTargetPaths(const NextBestAction& action) {
    std::vector<std::string> paths;
    for (const ActionTarget& target : action.targets) {
        paths.push_back(target.pathHint);
    }
    return paths;
}

} // namespace

class TrashedCopiesScan : public ::testing::TestWithParam<DuplicateVerificationDepth> {};

TEST_P(TrashedCopiesScan, NoActionPairsATrashedItemAndLivePairsStay) {
    test::TempTree tree;
    buildTreeWithTrashes(tree);
    NativeScanOptions options = test::scanOptions();
    options.includeHidden = true; // as the application scans on Linux: trashes live in dot folders
    options.duplicateVerification = GetParam();
    NativeScanCancellation token;
    const ScanSnapshot snapshot = NativeFileScanner::scan(tree.root(), options, token);

    bool livePair = false;
    bool liveFolders = false;
    for (const NextBestAction& action : snapshot.actions) {
        const std::vector<std::string> paths = trashTestTargetPaths(action);
        if (action.verificationKind == ActionVerificationKind::reclaimableDirectory) {
            continue; // the trash itself is one reclaimable folder: checked below
        }
        for (const std::string& path : paths) {
            EXPECT_FALSE(pathInATrash(path)) << action.id << " names " << path;
            EXPECT_NE(path, tree.path("home/.local/share")) << action.id;
            EXPECT_NE(path, tree.path("backup/share")) << action.id;
        }
        livePair = livePair || paths == std::vector<std::string>{tree.path("live/one.bin"), tree.path("live/two.bin")};
        liveFolders =
            liveFolders || (std::find(paths.begin(), paths.end(), tree.path("home/.local/share/app")) != paths.end() &&
                            std::find(paths.begin(), paths.end(), tree.path("backup/share/app")) != paths.end());
    }
    EXPECT_TRUE(livePair) << "the live pair outside the trash is still offered";
    EXPECT_TRUE(liveFolders) << "the live folder pair beside the trash is still offered";

    // Each trash keeps its one reclaimable action.
    for (const std::string& trash : {tree.path("home/.local/share/Trash"), tree.path(".Trash-1000")}) {
        const auto reclaim =
            std::count_if(snapshot.actions.begin(), snapshot.actions.end(), [&](const NextBestAction& a) {
                return a.id == "reclaim-" + NativeFileScanner::stableID(trash);
            });
        EXPECT_EQ(reclaim, 1) << trash;
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, TrashedCopiesScan,
                         ::testing::Values(DuplicateVerificationDepth::quick, DuplicateVerificationDepth::exact),
                         [](const auto& param) { return std::string(toWire(param.param)); });

// A scope inside a trash offers no copies at all, nor any folder to remove: everything there was
// thrown away. The snapshot says so, for the empty state; a scope beside a trash does not.
TEST(TrashedCopiesScanRoot, AScopeInsideATrashOffersNoCopiesAndSaysWhy) {
    test::TempTree tree;
    const std::string twin = test::patternedContents('z', 70000);
    tree.write(".Trash-1000/files/a.bin", twin);
    tree.write(".Trash-1000/files/b.bin", twin);
    tree.write(".Trash-1000/files/project/node_modules/x.js", twin);
    tree.write(".Trash-1000/info/a.bin.trashinfo", "[Trash Info]\nPath=a.bin\n");
    tree.write("live/a.bin", twin);
    NativeScanOptions options = test::scanOptions();
    options.includeHidden = true;
    NativeScanCancellation token;
    const ScanSnapshot inside = NativeFileScanner::scan(tree.path(".Trash-1000/files"), options, token);
    EXPECT_TRUE(inside.scopeInTrash);
    EXPECT_TRUE(inside.actions.empty()) << inside.actions.front().id;
    EXPECT_TRUE(ScanSnapshot::fromJson(inside.toJson()).scopeInTrash);

    const ScanSnapshot beside = NativeFileScanner::scan(tree.path("live"), options, token);
    EXPECT_FALSE(beside.scopeInTrash);
    EXPECT_FALSE(beside.toJson().contains("scopeInTrash"));
}

// The trash as the scope: no copies inside it, and its own action to empty it.
TEST(TrashedCopiesScanRoot, ATrashAsTheScopeOffersToEmptyIt) {
    test::TempTree tree;
    const std::string twin = test::patternedContents('z', 70000);
    tree.write(".Trash-1000/files/a.bin", twin);
    tree.write(".Trash-1000/files/b.bin", twin);
    tree.write(".Trash-1000/info/a.bin.trashinfo", "[Trash Info]\nPath=a.bin\n");
    tree.write(".Trash-1000/info/b.bin.trashinfo", "[Trash Info]\nPath=b.bin\n");
    NativeScanOptions options = test::scanOptions();
    options.includeHidden = true;
    for (const DuplicateVerificationDepth depth :
         {DuplicateVerificationDepth::quick, DuplicateVerificationDepth::exact}) {
        options.duplicateVerification = depth;
        NativeScanCancellation token;
        const std::string root = tree.path(".Trash-1000");
        const ScanSnapshot snapshot = NativeFileScanner::scan(root, options, token);
        EXPECT_TRUE(snapshot.scopeInTrash);
        ASSERT_EQ(snapshot.actions.size(), 1u);
        const NextBestAction& action = snapshot.actions.front();
        EXPECT_EQ(action.id, "reclaim-" + NativeFileScanner::stableID(root));
        EXPECT_EQ(action.verificationKind, ActionVerificationKind::reclaimableDirectory);
        EXPECT_EQ(action.title, "Papierkorb leeren: .Trash-1000");
        EXPECT_EQ(action.systemImage, "trash");
        ASSERT_EQ(action.targets.size(), 1u);
        EXPECT_EQ(action.targets.front().affectedItems, 4);
    }
}

// ".Trash" is a trash only at a mount's top: inside a project it is a folder like any other, whose
// copies are compared.
TEST(TrashedCopiesScanRoot, ADotTrashFolderCountsOnlyAtAMountsTop) {
    test::TempTree tree;
    const std::string twin = test::patternedContents('t', 70000);
    tree.write("project/.Trash/notes.bin", twin);
    tree.write("project/src/notes.bin", twin);
    NativeScanOptions options = test::scanOptions();
    options.includeHidden = true;
    options.duplicateVerification = DuplicateVerificationDepth::exact;
    const std::string project = tree.path("project");
    const std::string dotTrash = tree.path("project/.Trash/notes.bin");
    for (const bool mountTop : {false, true}) {
        SCOPED_TRACE(mountTop ? "the project is a mount's top" : "the project is a folder");
        std::optional<platform::ScopedTrashMountPoints> mounts;
        if (mountTop) {
            mounts.emplace(std::vector<std::string>{"/", project});
        }
        NativeScanCancellation token;
        const ScanSnapshot snapshot = NativeFileScanner::scan(project, options, token);
        bool paired = false;
        bool reclaimed = false;
        for (const NextBestAction& action : snapshot.actions) {
            const std::vector<std::string> paths = trashTestTargetPaths(action);
            paired = paired || std::find(paths.begin(), paths.end(), dotTrash) != paths.end();
            reclaimed = reclaimed || action.id == "reclaim-" + NativeFileScanner::stableID(tree.path("project/.Trash"));
        }
        EXPECT_EQ(paired, !mountTop);
        EXPECT_EQ(reclaimed, mountTop);
    }
}
