// Cleanups on volumes made of layers and parts, on real file systems from image files: a btrfs
// subvolume (its own device, no mount) and an overlay. A copy trashed inside a subvolume lands in a
// trash the next scan offers to empty; a folder holding a nested subvolume is removed around it, the
// subvolume named beforehand and counted as kept; an overlay's lower-layer copy is never moved into a
// trash (it would be copied up), an upper-layer copy is.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "cleanup_execution_fixture.h"
#include "engine/cleanup/cleanup_execution_status.h"
#include "engine/cleanup/cleanup_executor.h"
#include "engine/cleanup/cleanup_plan_preparation_error.h"
#include "engine/platform/trash.h"
#include "engine/scan/native_file_scanner.h"
#include "engine/support/cancellation.h"
#include "engine/vocabulary/scan_identity.h"
#include "support/file_checks.h"
#include "support/loop_volume.h"
#include "support/scan_fixture.h"

using namespace quorvane;
using namespace quorvane::test;
using quorvane::test::exists;

namespace {

const std::string kUid = std::to_string(::geteuid());
const std::string kVolumeTrashName = ".Trash-" + kUid;

// Runs a command, true when it exits 0 (its output discarded).
bool run(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

ActionTarget targetAt(std::string id, std::string path, std::int64_t bytes) {
    return ActionTarget{.id = std::move(id),
                        .nodeID = std::nullopt,
                        .pathHint = std::move(path),
                        .logicalBytes = bytes,
                        .affectedItems = 1};
}

// Two copies of `bytes` at `keep` and `copy`, keeping the first.
NextBestAction copiesAction(const std::string& keep, const std::string& copy, std::int64_t bytes) {
    NextBestAction action;
    action.id = "layers-copies";
    action.title = "Exakte Kopien";
    action.verificationKind = ActionVerificationKind::exactFile;
    action.targets = {targetAt("keep", keep, bytes), targetAt("copy", copy, bytes)};
    return action;
}

NextBestAction reclaimableAction(const std::string& folder) {
    NextBestAction action;
    action.id = "layers-reclaim";
    action.title = "node_modules";
    action.verificationKind = ActionVerificationKind::reclaimableDirectory;
    action.targets = {targetAt("folder", folder, 10)};
    return action;
}

// The bytes allocated to everything below `folder` (not following links): an overlay's upper layer
// lies on the host's file system, whose df figure moves with whatever else runs.
std::int64_t allocatedBelow(const std::string& folder) {
    std::int64_t sum = 0;
    for (const auto& [path, kind] : treeState(folder)) {
        struct stat facts {};
        if (::lstat(path.c_str(), &facts) == 0) sum += static_cast<std::int64_t>(facts.st_blocks) * 512;
    }
    return sum;
}

const NextBestAction* actionFor(const ScanSnapshot& snapshot, const std::string& folder) {
    for (const NextBestAction& action : snapshot.actions) {
        if (action.id == "reclaim-" + NativeFileScanner::stableID(folder)) return &action;
    }
    return nullptr;
}

class VolumeLayers : public CleanupExecutionFixture {
protected:
    // A volume of `kind` at vol/, or null with the test skipped by the caller.
    std::unique_ptr<LoopVolume> volume(LoopVolume::Kind kind, std::string& whyNot, LoopVolume::Options options = {}) {
        tree.mkdir("work");
        return LoopVolume::make(kind, tree.path("work"), tree.path("vol"), whyNot, std::move(options));
    }
};

} // namespace

// The move climbs to the subvolume's root, which the mount table does not list; the trash it makes
// there is one the rule knows, so a scan of the subvolume offers to empty it, and that runs.
TEST_F(VolumeLayers, ACopyTrashedInsideASubvolumeIsEmptiedByALaterScansAction) {
    std::string whyNot;
    const auto vol = volume(LoopVolume::Kind::btrfs, whyNot);
    if (!vol) GTEST_SKIP() << whyNot;
    const std::string sub = vol->path() + "/sub";
    ASSERT_TRUE(run("btrfs subvolume create '" + sub + "'")) << "btrfs subvolume create";
    const std::string bytes = patternedContents('s', 200000);
    tree.write("vol/sub/photos/a.jpg", bytes);
    tree.write("vol/sub/photos/b.jpg", bytes);
    const NextBestAction copies =
        copiesAction(sub + "/photos/a.jpg", sub + "/photos/b.jpg", static_cast<std::int64_t>(bytes.size()));
    const auto journal =
        CleanupExecutor::execute(copies, prepared(copies), CleanupExecutionMethod::moveToTrash, journals);
    ASSERT_EQ(journal.status, CleanupExecutionStatus::completed);
    const std::string trash = sub + "/" + kVolumeTrashName;
    ASSERT_EQ(journal.entries.at(0).trashedPath, trash + "/files/b.jpg");

    struct stat facts {};
    ASSERT_EQ(::stat(trash.c_str(), &facts), 0);
    EXPECT_TRUE(platform::KnownTrashes::current().isTrashFolder(trash, facts.st_dev, facts.st_ino));
    EXPECT_EQ(platform::KnownTrashes::current().enclosingTrashFolder(trash + "/files/b.jpg"), trash);

    NativeScanOptions options = scanOptions();
    options.includeHidden = true;
    NativeScanCancellation token;
    const ScanSnapshot snapshot = NativeFileScanner::scan(sub, options, token);
    const NextBestAction* emptying = actionFor(snapshot, trash);
    ASSERT_NE(emptying, nullptr) << "no action empties " << trash;
    const PreparedCleanupPlan plan = prepared(*emptying);
    EXPECT_TRUE(plan.emptiesTrash());
    const auto emptied =
        CleanupExecutor::execute(*emptying, plan, CleanupExecutionMethod::deletePermanently, journals + "/2");
    EXPECT_EQ(emptied.status, CleanupExecutionStatus::completed);
    EXPECT_TRUE(folderNames(trash + "/files").empty());
    EXPECT_TRUE(folderNames(trash + "/info").empty());
    EXPECT_EQ(readWholeFile(sub + "/photos/a.jpg"), bytes);
}

// A folder spelt like a trash inside a subvolume, not at its root, stays a folder.
TEST_F(VolumeLayers, ATrashNameBelowASubvolumesRootIsNoTrash) {
    std::string whyNot;
    const auto vol = volume(LoopVolume::Kind::btrfs, whyNot);
    if (!vol) GTEST_SKIP() << whyNot;
    ASSERT_TRUE(run("btrfs subvolume create '" + vol->path() + "/sub'"));
    const std::string deeper = tree.mkdir("vol/sub/project/" + kVolumeTrashName);
    const std::string atTop = tree.mkdir("vol/sub/" + kVolumeTrashName);
    for (const auto& [path, expected] : {std::pair{deeper, false}, std::pair{atTop, true}}) {
        struct stat facts {};
        ASSERT_EQ(::stat(path.c_str(), &facts), 0);
        EXPECT_EQ(platform::KnownTrashes::isTrashAtDeviceTop(path, facts.st_dev, facts.st_ino), expected) << path;
    }
}

// node_modules holding a nested subvolume: the preparation names what stays and refuses every move
// into a trash; a permanent deletion removes the rest, completes and counts the subvolume as kept,
// which stays untouched at its path.
TEST_F(VolumeLayers, ANestedSubvolumeStaysAndIsCountedAsKept) {
    std::string whyNot;
    const auto vol = volume(LoopVolume::Kind::btrfs, whyNot);
    if (!vol) GTEST_SKIP() << whyNot;
    const std::string modules = vol->path() + "/app/node_modules";
    tree.write("vol/app/node_modules/left-pad/index.js", patternedContents('l', 90000));
    tree.write("vol/app/node_modules/.bin/tool", "#!/bin/sh\n");
    tree.mkdir("vol/app/node_modules/cache");
    const std::string nested = modules + "/cache/nested";
    ASSERT_TRUE(run("btrfs subvolume create '" + nested + "'"));
    tree.write("vol/app/node_modules/cache/nested/kept.bin", patternedContents('k', 50000));
    const auto before = treeState(nested);

    const NextBestAction action = reclaimableAction(modules);
    const PreparedCleanupPlan plan = prepared(action);
    ASSERT_TRUE(plan.confirmation);
    EXPECT_EQ(plan.confirmation->otherFileSystems, std::vector<std::string>{nested});
    EXPECT_EQ(
        plan.staysNotices(),
        std::vector<std::string>{"„" + nested + "“ bleibt auf einem anderen Dateisystem und wird nicht entfernt."});
    // Measured without the subvolume's bytes: they are not freed.
    EXPECT_LT(plan.confirmation->space->freedBytes, 90000 + 50000);
    for (const auto method : {CleanupExecutionMethod::moveToTrash, CleanupExecutionMethod::replaceWithSymbolicLink}) {
        EXPECT_FALSE(plan.acceptsMethod(method));
        ASSERT_TRUE(plan.methodRefusal(method));
        EXPECT_NE(plan.methodRefusal(method)->find("anderen Dateisystem"), std::string::npos);
    }
    EXPECT_TRUE(plan.acceptsMethod(CleanupExecutionMethod::deletePermanently));

    const auto journal = CleanupExecutor::execute(action, plan, CleanupExecutionMethod::deletePermanently, journals);
    EXPECT_EQ(journal.status, CleanupExecutionStatus::completed);
    ASSERT_EQ(journal.entries.size(), 1u);
    EXPECT_FALSE(journal.entries[0].errorMessage);
    EXPECT_EQ(journal.entries[0].keptOtherFileSystems, 1);
    EXPECT_EQ(treeState(nested), before);
    // Everything else went; the folders on the way to the subvolume stay under their names.
    EXPECT_EQ(folderNames(modules), std::vector<std::string>{"cache"});
    EXPECT_EQ(folderNames(modules + "/cache"), std::vector<std::string>{"nested"});
    EXPECT_EQ(onlyJournal()->entries.at(0).keptOtherFileSystems, 1);
}

// On an overlay: the lower layer's copy is never moved (the move would copy it up and the upper layer
// grow); the upper layer's copy moves into the overlay's trash and the upper layer does not grow.
TEST_F(VolumeLayers, AnOverlaysLowerLayerCopyIsRefusedAMoveAndAnUpperOneMoves) {
    const std::string bytes = patternedContents('o', 4 * 1024 * 1024);
    std::string whyNot;
    const auto vol = volume(
        LoopVolume::Kind::overlay, whyNot,
        LoopVolume::Options{
            .sizeBytes = 0,
            .populate =
                [&](const std::string& folder) { std::ofstream(folder + "/lower.bin", std::ios::binary) << bytes; },
        });
    if (!vol) GTEST_SKIP() << whyNot;
    tree.write("vol/upper.bin", bytes);
    tree.write("vol/upper-twin.bin", bytes);
    const auto size = static_cast<std::int64_t>(bytes.size());

    // The lower-layer copy goes: refused for both moves before anything is tried.
    const NextBestAction lower = copiesAction(vol->path() + "/upper.bin", vol->path() + "/lower.bin", size);
    const PreparedCleanupPlan lowerPlan = prepared(lower);
    const std::int64_t upperBefore = allocatedBelow(vol->upperLayer());
    for (const auto method : {CleanupExecutionMethod::moveToTrash, CleanupExecutionMethod::replaceWithSymbolicLink}) {
        ASSERT_TRUE(lowerPlan.methodRefusal(method));
        EXPECT_EQ(*lowerPlan.methodRefusal(method), "„" + vol->path() +
                                                        "/lower.bin“ liegt in der unteren Schicht eines Overlays; in "
                                                        "den Papierkorb verschoben würde es kopiert, nicht entfernt.");
        try {
            CleanupExecutor::execute(lower, lowerPlan, method, journals);
            ADD_FAILURE() << "a lower-layer copy was moved";
        } catch (const CleanupPlanPreparationError& refusal) {
            EXPECT_EQ(refusal.kind(), CleanupPlanPreparationError::Kind::lowerLayerIntoTrash);
        }
    }
    EXPECT_EQ(readWholeFile(vol->path() + "/lower.bin"), bytes);
    EXPECT_FALSE(exists(vol->upperLayer() + "/lower.bin"));
    EXPECT_EQ(allocatedBelow(vol->upperLayer()), upperBefore);
    EXPECT_TRUE(journalFiles().empty());

    // The upper-layer copy goes into the overlay's trash: a rename, nothing copied.
    const NextBestAction upper = copiesAction(vol->path() + "/upper.bin", vol->path() + "/upper-twin.bin", size);
    const PreparedCleanupPlan upperPlan = prepared(upper);
    EXPECT_FALSE(upperPlan.methodRefusal(CleanupExecutionMethod::moveToTrash));
    const auto journal = CleanupExecutor::execute(upper, upperPlan, CleanupExecutionMethod::moveToTrash, journals);
    EXPECT_EQ(journal.status, CleanupExecutionStatus::completed);
    EXPECT_EQ(journal.entries.at(0).trashedPath, vol->path() + "/" + kVolumeTrashName + "/files/upper-twin.bin");
    EXPECT_LT(allocatedBelow(vol->upperLayer()) - upperBefore, size / 2);
    EXPECT_FALSE(exists(vol->upperLayer() + "/lower.bin"));
}
