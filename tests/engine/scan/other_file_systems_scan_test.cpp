// Scans of folders that hold other file systems (mounts, btrfs subvolumes), and the capacity of
// volumes whose files share or compress their blocks, on real volumes made from image files.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <sys/statvfs.h>
#include <vector>

#include "engine/model/scan_snapshot.h"
#include "engine/platform/file_path.h"
#include "engine/scan/item_counting.h"
#include "engine/scan/native_file_scanner.h"
#include "engine/support/cancellation.h"
#include "engine/vocabulary/duplicate_verification_depth.h"
#include "engine/vocabulary/scan_identity.h"
#include "support/loop_volume.h"
#include "support/scan_fixture.h"
#include "support/temp_tree.h"
#include "support/tmpfs_mount.h"

// A namespace of its own: the tests of one folder are compiled together.
namespace quorvane::other_file_systems_test {

using test::LoopVolume;

constexpr std::size_t kMiB = 1024 * 1024;

NativeScanOptions displayOnly() {
    NativeScanOptions options = test::scanOptions();
    options.duplicateVerification = DuplicateVerificationDepth::none;
    return options;
}

const ScanNode* nodeNamed(const ScanSnapshot& snapshot, const std::string& name) {
    for (const ScanNode& node : snapshot.nodes) {
        if (node.name == name) return &node;
    }
    return nullptr;
}

bool hasNote(const ScanSnapshot& snapshot, const std::string& text) {
    if (!snapshot.analysisNotes) return false;
    for (const std::string& note : *snapshot.analysisNotes) {
        if (note == text) return true;
    }
    return false;
}

bool hasNoteStarting(const ScanSnapshot& snapshot, const std::string& start) {
    if (!snapshot.analysisNotes) return false;
    for (const std::string& note : *snapshot.analysisNotes) {
        if (note.starts_with(start)) return true;
    }
    return false;
}

const KPIValue* tile(const ScanSnapshot& snapshot, const std::string& id) {
    for (const KPIValue& kpi : snapshot.kpis) {
        if (kpi.id == id) return &kpi;
    }
    return nullptr;
}

void writeFile(const std::string& path, const std::string& contents) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

// The path as the scan builds its items' paths: links resolved.
std::string resolved(const std::string& path) { return platform::realPath(path).value_or(path); }

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::string quoted(const std::string& path) { return "'" + path + "'"; }

// A folder on another file system: named, marked, without size, files or a date, with its parent.
void expectOtherFileSystemNode(const ScanSnapshot& snapshot, const std::string& name, const std::string& path) {
    SCOPED_TRACE(name);
    const ScanNode* node = nodeNamed(snapshot, name);
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->otherFileSystem);
    EXPECT_EQ(node->kind, NodeKind::directory);
    EXPECT_EQ(node->id, "node-" + NativeFileScanner::stableID(resolved(path)));
    EXPECT_EQ(node->sizes.allocatedBytes, 0);
    EXPECT_EQ(node->sizes.logicalBytes, 0);
    EXPECT_EQ(node->fileCount, 0);
    EXPECT_TRUE(node->categorySizes.empty());
    // The marker travels with the stored snapshot.
    const ScanSnapshot stored = ScanSnapshot::fromJson(parseJson(dumpCompact(snapshot.toJson())));
    const ScanNode* back = nodeNamed(stored, name);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->otherFileSystem);
}

// One btrfs volume for the suite, holding two subvolumes with files, a plain folder and a tmpfs
// mount; a scan of it meets three other file systems.
class OtherFileSystemsScan : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_tree = new test::TempTree;
        s_volume = LoopVolume::make(LoopVolume::Kind::btrfs, s_tree->mkdir("work"), s_tree->path("volume"), s_whyNot)
                       .release();
        if (!s_volume) return;
        const std::string root = s_volume->path();
        for (const char* name : {"sub-a", "sub-b"}) {
            if (!run("btrfs subvolume create " + quoted(root + "/" + name))) {
                s_whyNot = "btrfs subvolume create failed";
                return;
            }
        }
        writeFile(root + "/sub-a/a.bin", test::patternedContents('a', 3 * kMiB));
        writeFile(root + "/sub-b/b.bin", test::patternedContents('b', 2 * kMiB));
        writeFile(root + "/plain/p.bin", test::patternedContents('p', kMiB));
        s_subvolumesMade = true;
    }
    static void TearDownTestSuite() {
        delete s_volume;
        s_volume = nullptr;
        delete s_tree;
        s_tree = nullptr;
    }
    void SetUp() override {
        if (!s_volume) GTEST_SKIP() << s_whyNot;
        if (!s_subvolumesMade) GTEST_SKIP() << s_whyNot;
    }

    static inline test::TempTree* s_tree = nullptr;
    static inline LoopVolume* s_volume = nullptr;
    static inline std::string s_whyNot;
    static inline bool s_subvolumesMade = false;
};

TEST_F(OtherFileSystemsScan, SubvolumesAndAMountBelowTheScopeAreNamedAndLeftOut) {
    if (!test::TmpfsMount::canMount()) GTEST_SKIP() << "mounting a tmpfs needs root";
    const std::string root = s_volume->path();
    std::filesystem::create_directories(root + "/mnt");
    test::TmpfsMount mounted(root + "/mnt", "size=8m");
    writeFile(root + "/mnt/inside.bin", test::patternedContents('m', kMiB));
    NativeScanCancellation token;
    for (const std::size_t readAhead : {std::size_t{0}, std::size_t{4}}) {
        SCOPED_TRACE("read-ahead workers " + std::to_string(readAhead));
        const ScanSnapshot snapshot = NativeFileScanner::scan(root, displayOnly(), token, {}, {}, readAhead);
        expectOtherFileSystemNode(snapshot, "sub-a", root + "/sub-a");
        expectOtherFileSystemNode(snapshot, "sub-b", root + "/sub-b");
        expectOtherFileSystemNode(snapshot, "mnt", root + "/mnt");
        EXPECT_TRUE(hasNote(snapshot, "3 Ordner liegen auf anderen Dateisystemen und wurden nicht erfasst"));
        // Nothing of them counts: the plain folder's file alone.
        EXPECT_EQ(snapshot.totalFileCount, 1);
        const ScanNode* plain = nodeNamed(snapshot, "plain");
        ASSERT_NE(plain, nullptr);
        EXPECT_FALSE(plain->otherFileSystem);
        EXPECT_EQ(snapshot.scannedAllocatedBytes, plain->sizes.allocatedBytes);
        // The coverage does not claim the whole tree.
        const KPIValue* coverage = tile(snapshot, "coverage");
        ASSERT_NE(coverage, nullptr);
        EXPECT_LT(coverage->value, 100.0);
        EXPECT_EQ(coverage->deltaLabel, "3 Elemente übersprungen");
    }
}

TEST_F(OtherFileSystemsScan, AFolderHoldingAMountAndAVolumeNamesBoth) {
    if (!test::TmpfsMount::canMount()) GTEST_SKIP() << "mounting a tmpfs needs root";
    test::TempTree work;
    test::TempTree tree;
    tree.write("own/file.txt", "own");
    test::TmpfsMount mounted(tree.mkdir("ram"), "size=8m");
    tree.write("ram/inside.bin", test::patternedContents('r', kMiB));
    std::string whyNot;
    const std::unique_ptr<LoopVolume> volume =
        LoopVolume::make(LoopVolume::Kind::ext4, work.root(), tree.path("disk"), whyNot);
    if (!volume) GTEST_SKIP() << whyNot;
    tree.write("disk/inside.bin", test::patternedContents('d', kMiB));
    NativeScanCancellation token;
    const ScanSnapshot snapshot = NativeFileScanner::scan(tree.root(), displayOnly(), token);
    expectOtherFileSystemNode(snapshot, "ram", tree.path("ram"));
    expectOtherFileSystemNode(snapshot, "disk", tree.path("disk"));
    EXPECT_FALSE(nodeNamed(snapshot, "inside.bin"));
    EXPECT_TRUE(hasNote(snapshot, "2 Ordner liegen auf anderen Dateisystemen und wurden nicht erfasst"));
    EXPECT_EQ(snapshot.totalFileCount, 1);
    // The count before a scan does not enter them either: what is left is the scan's items.
    EXPECT_EQ(NativeFileScanner::countItems(tree.root(), true, token), 4); // own, file.txt, ram, disk
}

// A share whose server stopped answering: the scan names it from the mount table and ends; neither
// the walk nor its read-ahead nor the count before it ever looks at it.
TEST(OtherFileSystemsFrozenShare, AScanOfAFolderHoldingAFrozenShareEnds) {
    test::TempTree work;
    test::TempTree tree;
    tree.write("own/file.txt", "own");
    std::string whyNot;
    const std::unique_ptr<LoopVolume> share = LoopVolume::make(
        LoopVolume::Kind::sshfsShare, work.root(), tree.path("share"), whyNot,
        {.sizeBytes = 0, .populate = [](const std::string& folder) { writeFile(folder + "/remote.txt", "remote"); }});
    if (!share) GTEST_SKIP() << whyNot;
    share->freezeServer();
    const std::string root = tree.root();
    auto scanning = std::async(std::launch::async, [root] {
        NativeScanCancellation token;
        std::vector<ScanSnapshot> snapshots;
        for (const std::size_t readAhead : {std::size_t{0}, std::size_t{4}}) {
            snapshots.push_back(NativeFileScanner::scan(root, displayOnly(), token, {}, {}, readAhead));
        }
        const std::int64_t counted = NativeFileScanner::countItems(root, true, token);
        return std::pair(std::move(snapshots), counted);
    });
    // A generous deadline for a loaded machine: a scan that waits on the share never ends at all.
    if (scanning.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        share->thawServer(); // lets the stuck scan finish, so the test ends
        scanning.wait();
        FAIL() << "the scan waited on the frozen share";
    }
    const auto [snapshots, counted] = scanning.get();
    for (const ScanSnapshot& snapshot : snapshots) {
        expectOtherFileSystemNode(snapshot, "share", tree.path("share"));
        EXPECT_TRUE(hasNote(snapshot, "1 Ordner liegt auf einem anderen Dateisystem und wurde nicht erfasst"));
        EXPECT_EQ(snapshot.totalFileCount, 1);
    }
    EXPECT_EQ(counted, 3); // own, file.txt, share
}

struct CapacityCase {
    LoopVolume::Kind kind;
    bool clones;       // reflink copies of one file
    bool countsBeyond; // what was scanned passes what the volume uses
};

// Six names for 24 MiB of blocks: more than the smallest btrfs volume holds, counted name by name.
void fillWithClones(const std::string& folder) {
    writeFile(folder + "/original.bin", test::patternedContents('c', 24 * kMiB));
    for (int i = 1; i <= 5; ++i) {
        run("cp --reflink=always " + quoted(folder + "/original.bin") + " " +
            quoted(folder + "/clone-" + std::to_string(i) + ".bin"));
    }
}

// Compressible text: squashfs keeps it in a fraction of its size.
void fillWithText(const std::string& folder) {
    writeFile(folder + "/text.txt", std::string(static_cast<std::size_t>(16 * kMiB), 'q'));
}

class OtherFileSystemsCapacity : public ::testing::TestWithParam<CapacityCase> {};

// The capacity shown is the device's, never more; where the scanned files take more than the volume
// uses (clones counted for each file, compressed data at its full size) a note says so, with both
// figures. ext4 keeps its figures as before, without the note.
TEST_P(OtherFileSystemsCapacity, CapacityIsNeverMoreThanTheDevice) {
    const CapacityCase c = GetParam();
    test::TempTree tree;
    std::string whyNot;
    LoopVolume::Options options;
    options.populate = c.clones ? fillWithClones : fillWithText;
    const std::unique_ptr<LoopVolume> volume =
        LoopVolume::make(c.kind, tree.mkdir("work"), tree.path("volume"), whyNot, options);
    if (!volume) GTEST_SKIP() << whyNot;
    const std::int64_t used = volume->usedBytes(); // after a sync
    NativeScanCancellation token;
    const ScanSnapshot snapshot = NativeFileScanner::scan(volume->path(), displayOnly(), token);
    EXPECT_EQ(snapshot.totalCapacityBytes, volume->capacityBytes());
    EXPECT_GE(snapshot.totalCapacityBytes, snapshot.freeImmediateBytes);
    const bool beyond = snapshot.scannedAllocatedBytes > used;
    ASSERT_EQ(beyond, c.countsBeyond) << snapshot.scannedAllocatedBytes << " scanned, " << used << " used";
    EXPECT_EQ(hasNoteStarting(snapshot, "Erfasst sind "), c.countsBeyond);
}

INSTANTIATE_TEST_SUITE_P(Volumes, OtherFileSystemsCapacity,
                         ::testing::Values(CapacityCase{LoopVolume::Kind::btrfs, true, true},
                                           CapacityCase{LoopVolume::Kind::xfs, true, true},
                                           CapacityCase{LoopVolume::Kind::squashfs, false, true},
                                           CapacityCase{LoopVolume::Kind::ext4, false, false}),
                         [](const ::testing::TestParamInfo<CapacityCase>& param) {
                             return std::string(LoopVolume::kindName(param.param.kind));
                         });

} // namespace quorvane::other_file_systems_test
