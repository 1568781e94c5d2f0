// What removing a clone, a compressed copy or a copy in an overlay's lower layer frees, as the
// scan, the preparation and a trash's emptying promise it, against what the volume itself says
// after the removal. Real volumes from image files; skipped where they cannot be mounted.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <fstream>
#include <linux/fs.h>
#include <memory>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engine/cleanup/cleanup_plan_preparer.h"
#include "engine/platform/removal_space.h"
#include "engine/scan/native_file_scanner.h"
#include "engine/support/cancellation.h"
#include "support/loop_volume.h"
#include "support/scan_fixture.h"
#include "support/temp_tree.h"

using namespace quorvane;
using test::LoopVolume;
namespace Preparer = quorvane::CleanupPlanPreparer;

namespace {

// Besides sizing the files, this is the leeway granted when a promise is compared with the
// volume's own count, which file system metadata also moves.
constexpr std::int64_t kMiB = 1024 * 1024;

// Bytes no compressor shrinks.
std::string incompressibleBytes(std::size_t size, std::uint64_t seed) {
    std::string out(size, '\0');
    // The same seed gives the same bytes, which is how two separately written files become
    // duplicates without sharing blocks. The + 1 keeps seed 0 from giving a zero state, which the
    // shifts below would never leave.
    std::uint64_t x = seed * 0x9e3779b97f4a7c15ULL + 1;
    for (char& c : out) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        c = static_cast<char>(x >> 24);
    }
    return out;
}

// Text that compresses many times over.
std::string compressibleText(std::size_t size) {
    std::string out;
    for (std::size_t line = 0; out.size() < size; ++line) {
        out += "Zeile " + std::to_string(line) + ": Der Speicher wird gemessen, nicht geschätzt.\n";
    }
    // The last line usually overshoots the size. The cut may split the two-byte ä, which does no
    // harm because both copies are written from the same string.
    out.resize(size);
    return out;
}

// The temporary stream closes at the end of the statement, so its buffer has been handed to the
// kernel on return. The blocks may still be unallocated, which is why the tests call usedBytes
// before they scan.
void writeOnVolume(const std::string& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
}

// What `cp --reflink=always` does: the clone shares every block with its source.
bool cloneByReflink(const std::string& from, const std::string& to) {
    // FICLONE needs both files on one file system that can share blocks. Elsewhere it fails, the
    // result is false and an empty target is left behind.
    const int source = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int target = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool cloned = source >= 0 && target >= 0 && ::ioctl(target, FICLONE, source) == 0;
    if (source >= 0) ::close(source);
    if (target >= 0) ::close(target);
    return cloned;
}

// Allocated space, not length: st_blocks counts units of 512 bytes whatever the block size, so
// 8192 of them are 4 MiB. A clone reports its shared blocks in full here, so this figure also
// serves as the amount expected to stay occupied.
std::int64_t spaceTakenBy(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return static_cast<std::int64_t>(st.st_blocks) * 512;
}

// The first action with a target at exactly this path, or null. The pointer leads into the
// snapshot, which must stay alive while it is used.
const NextBestAction* actionNaming(const ScanSnapshot& snapshot, const std::string& path) {
    for (const NextBestAction& action : snapshot.actions) {
        for (const ActionTarget& target : action.targets) {
            if (target.pathHint == path) return &action;
        }
    }
    return nullptr;
}

// The tests pass this ID to the preparer as the copy to keep. An empty result means that no target
// has the path.
std::string targetIDNaming(const NextBestAction& action, const std::string& path) {
    for (const ActionTarget& target : action.targets) {
        if (target.pathHint == path) return target.id;
    }
    return {};
}

// What the volume frees when `remove` runs, by its own count. Freezing the file system and thawing it
// again finishes what it frees in the background (xfs releases an unlinked file's blocks later).
template <class Remove>
std::int64_t freedByTheVolume(const LoopVolume& volume, Remove remove) {
    // Everything must be written out before this first reading, or blocks allocated late would be
    // set off against the freed ones.
    const std::int64_t before = volume.usedBytes();
    remove();
    const int fd = ::open(volume.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Thawed at once, since writers to a frozen file system block. If the freeze is refused, for
    // lack of privilege for instance, the count is taken as it stands.
    if (fd >= 0 && ::ioctl(fd, FIFREEZE, 0) == 0) ::ioctl(fd, FITHAW, 0);
    if (fd >= 0) ::close(fd);
    return before - volume.usedBytes();
}

// Tests declared with TEST_F on this class choose their kind themselves and must not call
// GetParam; only the parameterized class below has a value for it.
class VolumeFixture : public ::testing::TestWithParam<LoopVolume::Kind> {
protected:
    // Gives null when the volume cannot be made and leaves the cause in reason for the skip
    // message. The test owns the volume, so it is destroyed at the end of the test body, before
    // the tree that holds its work folder and mount point.
    std::unique_ptr<LoopVolume> mount(LoopVolume::Kind kind, LoopVolume::Options options = {}) {
        std::string whyNot;
        tree.mkdir("work");
        auto volume = LoopVolume::make(kind, tree.path("work"), tree.path("mnt"), whyNot, std::move(options));
        if (!volume) reason = whyNot;
        return volume;
    }
    test::TempTree tree;
    std::string reason;
    NativeScanCancellation token;
};

} // namespace

// A clone shares every block with its source: the scan, the plan and the emptying of a trash holding
// clones promise nothing of it, while a plain copy on the same volume still promises its space.
class ClonesOnVolume : public VolumeFixture {};

TEST_P(ClonesOnVolume, AClonePromisesOnlyWhatItsRemovalFrees) {
    auto volume = mount(GetParam());
    if (!volume) GTEST_SKIP() << reason;
    const std::string root = volume->path();
    ::mkdir((root + "/scope").c_str(), 0755);
    writeOnVolume(root + "/scope/original.bin", incompressibleBytes(8 * kMiB, 1));
    ASSERT_TRUE(cloneByReflink(root + "/scope/original.bin", root + "/scope/clone.bin"));
    // Equal seeds, separate writes: duplicates like the clone pair, but each with its own blocks.
    writeOnVolume(root + "/scope/plain-a.bin", incompressibleBytes(4 * kMiB, 2));
    writeOnVolume(root + "/scope/plain-b.bin", incompressibleBytes(4 * kMiB, 2));
    // With delayed allocation a fresh file may have no final blocks yet, so neither its extents
    // nor its st_blocks would mean much to the scan.
    volume->usedBytes(); // written out

    // The counter carries over between scans, so it is cleared to prove that this one asked for
    // extents.
    platform::extentQueryCount() = 0;
    const ScanSnapshot snapshot = NativeFileScanner::scan(root + "/scope", test::scanOptions(), token);
    EXPECT_GT(platform::extentQueryCount().load(), 0);
    const NextBestAction* clones = actionNaming(snapshot, root + "/scope/clone.bin");
    const NextBestAction* plain = actionNaming(snapshot, root + "/scope/plain-b.bin");
    ASSERT_NE(clones, nullptr);
    ASSERT_NE(plain, nullptr);
    // Of two plain 4 MiB copies one stays, so the promise is one copy's space and nothing is held
    // back.
    EXPECT_EQ(plain->savingsExpectedBytes, spaceTakenBy(root + "/scope/plain-b.bin"));
    EXPECT_EQ(plain->keptBySharedBlocksBytes, 0);
    EXPECT_EQ(clones->keptBySharedBlocksBytes, spaceTakenBy(root + "/scope/clone.bin"));
    EXPECT_NE(clones->summary.find("bleiben über gemeinsam genutzte Blöcke belegt"), std::string::npos)
        << clones->summary;
    // The figure for shared blocks has to survive being stored and read back with the action.
    EXPECT_EQ(NextBestAction::fromJson(clones->toJson()), *clones);

    // The original is kept, so the plan covers the clone, the file unlinked below.
    const PreparedCleanupPlan plan =
        Preparer::prepareExactFileTrash(*clones, targetIDNaming(*clones, root + "/scope/original.bin"), true, token);
    ASSERT_TRUE(plan.confirmation && plan.confirmation->space);
    const std::int64_t planned = plan.confirmation->space->freedBytes;
    const std::int64_t freed = freedByTheVolume(*volume, [&] { ::unlink((root + "/scope/clone.bin").c_str()); });
    // A promise may fall short but not exceed what was freed by more than 1 MiB. Removing the
    // clone frees next to nothing, so counting its 8 MiB as savings would fail here.
    EXPECT_LE(clones->savingsExpectedBytes, freed + kMiB);
    EXPECT_LE(planned, freed + kMiB);
    // Measured apart from the clone, so that neither removal can hide a wrong promise for the
    // other.
    const std::int64_t plainFreed = freedByTheVolume(*volume, [&] { ::unlink((root + "/scope/plain-b.bin").c_str()); });
    EXPECT_LE(plain->savingsExpectedBytes, plainFreed + kMiB);
}

TEST_P(ClonesOnVolume, EmptyingATrashOfClonesPromisesWhatTheVolumeFrees) {
    auto volume = mount(GetParam());
    if (!volume) GTEST_SKIP() << reason;
    const std::string root = volume->path();
    const std::string trash = root + "/.Trash-" + std::to_string(::geteuid());
    // The empty name comes first because mkdir makes no parents: the trash folder must exist
    // before files/ and info/.
    for (const char* sub : {"", "/files", "/info"}) ::mkdir((trash + sub).c_str(), 0700);
    // Lies outside the trash and stays, so it still holds the blocks of both clones after the
    // emptying.
    writeOnVolume(root + "/original.bin", incompressibleBytes(8 * kMiB, 3));
    for (const char* name : {"c1.bin", "c2.bin"}) {
        ASSERT_TRUE(cloneByReflink(root + "/original.bin", trash + "/files/" + name));
        writeOnVolume(trash + "/info/" + name + std::string(".trashinfo"),
                      std::string("[Trash Info]\nPath=/") + name + "\nDeletionDate=2026-01-01T00:00:00\n");
    }
    // The one trashed item with blocks of its own, 2 MiB that the emptying really frees.
    writeOnVolume(trash + "/files/own.bin", incompressibleBytes(2 * kMiB, 4));
    writeOnVolume(trash + "/info/own.bin.trashinfo", "[Trash Info]\nPath=/own.bin\nDeletionDate=2026-01-01T00:00:00\n");
    volume->usedBytes();

    const ScanSnapshot snapshot = NativeFileScanner::scan(trash, test::scanOptions(), token);
    const NextBestAction* emptying = actionNaming(snapshot, trash);
    ASSERT_NE(emptying, nullptr);
    // Two clones of 8 MiB each: at least 16 MiB stay occupied through the original.
    EXPECT_GE(emptying->keptBySharedBlocksBytes, 2 * spaceTakenBy(trash + "/files/c1.bin"));
    const PreparedCleanupPlan plan = Preparer::prepareReclaimableDirectory(*emptying);
    ASSERT_TRUE(plan.emptiesTrash() && plan.confirmation->space);
    // Removes the items and their .trashinfo files by hand, so the volume's figure does not depend
    // on the code that empties a trash.
    const std::int64_t freed = freedByTheVolume(*volume, [&] {
        for (const char* name : {"c1.bin", "c2.bin", "own.bin"}) {
            ::unlink((trash + "/files/" + name).c_str());
            ::unlink((trash + "/info/" + name + std::string(".trashinfo")).c_str());
        }
    });
    // These two are ceilings. The last check sets the floor: a quarter of the original's 8 MiB is
    // the 2 MiB of own.bin, so promising nothing would fail as well.
    EXPECT_LE(emptying->savingsExpectedBytes, freed + kMiB);
    EXPECT_LE(plan.confirmation->space->freedBytes, freed + kMiB);
    // The trash's own file still counts.
    EXPECT_GE(plan.confirmation->space->freedBytes, spaceTakenBy(root + "/original.bin") / 4);
}

// Both kinds can clone by reflink, which the tests above require. The name function puts the file
// system into the test's name.
INSTANTIATE_TEST_SUITE_P(SharingFileSystems, ClonesOnVolume,
                         ::testing::Values(LoopVolume::Kind::btrfs, LoopVolume::Kind::xfs),
                         [](const auto& tested) { return std::string(LoopVolume::kindName(tested.param)); });

// On a volume mounted compress=zstd a copy of a text takes far less than it reports: its promise
// stays within what removing it frees, and a note says the volume compresses.
TEST_F(VolumeFixture, ACompressedCopyPromisesNoMoreThanItsRemovalFrees) {
    auto volume = mount(LoopVolume::Kind::btrfsCompressed);
    if (!volume) GTEST_SKIP() << reason;
    const std::string root = volume->path();
    const std::string text = compressibleText(16 * kMiB);
    writeOnVolume(root + "/a.txt", text);
    writeOnVolume(root + "/b.txt", text);
    volume->usedBytes();

    const ScanSnapshot snapshot = NativeFileScanner::scan(root, test::scanOptions(), token);
    const NextBestAction* copies = actionNaming(snapshot, root + "/b.txt");
    ASSERT_NE(copies, nullptr);
    // Missing notes become an empty list, so the check below fails instead of reading an absent
    // value.
    const std::vector<std::string> notes = snapshot.analysisNotes.value_or(std::vector<std::string>{});
    EXPECT_TRUE(std::any_of(notes.begin(), notes.end(),
                            [](const std::string& note) { return note.find("komprimiert") != std::string::npos; }));
    const PreparedCleanupPlan plan =
        Preparer::prepareExactFileTrash(*copies, targetIDNaming(*copies, root + "/a.txt"), true, token);
    const std::int64_t freed = freedByTheVolume(*volume, [&] { ::unlink((root + "/b.txt").c_str()); });
    // Each file is 16 MiB long but takes a fraction of that on disk. A promise made from the
    // length would go far beyond what the volume frees.
    EXPECT_LE(copies->savingsExpectedBytes, freed + kMiB);
    EXPECT_LE(plan.confirmation->space->freedBytes, freed + kMiB);
    EXPECT_GE(copies->savingsUpperBoundBytes, copies->savingsExpectedBytes);
}

// Through an overlay only the upper layer's items are its own: a copy in the lower layer promises
// nothing, one written through the overlay its space.
TEST_F(VolumeFixture, AnOverlaysLowerLayerCopyPromisesNothing) {
    // Must be declared before the mount, since the populate function captures it by reference.
    const std::string content = incompressibleBytes(2 * kMiB, 5);
    // Fills the lower layer directly through its own path. Files written later through the mounted
    // root land in the upper layer.
    auto volume = mount(LoopVolume::Kind::overlay, {.sizeBytes = 0, .populate = [&](const std::string& lower) {
                                                        writeOnVolume(lower + "/lower-a.bin", content);
                                                        writeOnVolume(lower + "/lower-b.bin", content);
                                                    }});
    if (!volume) GTEST_SKIP() << reason;
    const std::string root = volume->path();
    writeOnVolume(root + "/upper-c.bin", content);
    writeOnVolume(root + "/upper-d.bin", content);
    EXPECT_TRUE(platform::isOnlyInLowerLayer(root + "/lower-a.bin"));
    EXPECT_FALSE(platform::isOnlyInLowerLayer(root + "/upper-c.bin"));

    const ScanSnapshot snapshot = NativeFileScanner::scan(root, test::scanOptions(), token);
    const NextBestAction* copies = actionNaming(snapshot, root + "/upper-c.bin");
    ASSERT_NE(copies, nullptr);
    // All four files have the same bytes, so both layers' copies come together in one action.
    ASSERT_EQ(copies->targets.size(), 4u);
    const std::int64_t upper = spaceTakenBy(root + "/upper-d.bin");
    // Keeping one upper copy frees the other; the lower ones free nothing.
    EXPECT_EQ(copies->savingsExpectedBytes, upper);

    const PreparedCleanupPlan plan =
        Preparer::prepareExactFileTrash(*copies, targetIDNaming(*copies, root + "/lower-a.bin"), true, token);
    ASSERT_TRUE(plan.confirmation && plan.confirmation->space);
    // Keeping a lower copy lets both upper ones go, 2 MiB + 2 MiB, twice what the scan expected
    // when it counted an upper copy as kept. The other lower copy is reported as still occupied.
    EXPECT_EQ(plan.confirmation->space->freedBytes, spaceTakenBy(root + "/upper-c.bin") + upper);
    EXPECT_EQ(plan.confirmation->space->keptBySharedBlocksBytes, spaceTakenBy(root + "/lower-b.bin"));
}

// A volume that shares no blocks is never asked for extents: not by the scan, not by a plan.
TEST_F(VolumeFixture, NoExtentQueryOffSharingFileSystems) {
    auto volume = mount(LoopVolume::Kind::ext4);
    if (!volume) GTEST_SKIP() << reason;
    const std::string root = volume->path();
    for (const char* folder : {"/copies", "/cache", "/cache/sub"}) ::mkdir((root + folder).c_str(), 0755);
    writeOnVolume(root + "/copies/a.bin", incompressibleBytes(kMiB, 6));
    writeOnVolume(root + "/copies/b.bin", incompressibleBytes(kMiB, 6));
    writeOnVolume(root + "/cache/sub/c.bin", incompressibleBytes(kMiB, 7));
    // Scans the volume itself, then the temp tree in which it is mounted, each with a pair of
    // duplicates to find.
    for (const std::string& scope : {root, tree.root()}) {
        SCOPED_TRACE(scope);
        tree.write("tmp/a.bin", test::patternedContents('t', 300000));
        tree.write("tmp/b.bin", test::patternedContents('t', 300000));
        // Cleared once per scope and read only after the plan, so a single zero covers both the
        // scan and the preparation.
        platform::extentQueryCount() = 0;
        const ScanSnapshot snapshot = NativeFileScanner::scan(scope, test::scanOptions(), token);
        const std::string copy = scope == root ? root + "/copies/b.bin" : tree.path("tmp/b.bin");
        const NextBestAction* copies = actionNaming(snapshot, copy);
        ASSERT_NE(copies, nullptr);
        EXPECT_EQ(copies->savingsExpectedBytes, spaceTakenBy(copy));
        // Which copy is kept does not matter and the plan is dropped: the call is made for the
        // queries it might cause.
        Preparer::prepareExactFileTrash(*copies, copies->targets.front().id, true, token);
        EXPECT_EQ(platform::extentQueryCount().load(), 0);
    }
}
