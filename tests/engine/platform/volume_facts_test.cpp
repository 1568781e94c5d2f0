/*
 * Checks how mount table text becomes entries, how a path finds the mount that holds it, and how
 * capacity, names and paths are derived from there. The parsing, lookup, capacity arithmetic and
 * most path cases run on fixed input with exact answers. The tests on real folders cannot know the
 * machine's numbers, so they ask stat or statvfs themselves and compare. Parsed entries flow into
 * the lookup, and the label test uses that same lookup to learn which device its links must point
 * at.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "engine/platform/file_path.h"
#include "engine/platform/item_facts.h"
#include "engine/platform/volume_facts.h"
#include "support/temp_tree.h"

using namespace quorvane::platform;

namespace {

// Order matters here: tests index the parsed entries by position, and the two /srv lines must stay
// in this sequence. The lines differ on purpose in the optional fields before the lone dash: none,
// shared:5 or master:1, so type and source can only be found by looking for the dash. \040 is the
// octal escape for a space.
const char* kMountInfo = "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
                         "40 27 8:17 / /media/My\\040Disk rw,nosuid shared:5 - vfat /dev/sdb1 rw\n"
                         "41 27 0:50 / /media/My\\040Disk/inner rw master:1 - nfs4 server:/export rw\n"
                         "garbage line without fields\n"
                         "42 27 0:51 / /srv rw - fuse.sshfs me@host:/ rw\n"
                         "43 27 0:52 / /srv rw - tmpfs tmpfs rw\n";

} // namespace

TEST(MountInfo, ParsesEscapesOptionalFieldsAndDevices) {
    const auto mounts = parseMountInfo(kMountInfo);
    // Six lines give five entries, because the garbage line is dropped without ending the parse.
    // It leaves no gap either: the sshfs line after it becomes entry 3. The size must hold before
    // the entries are indexed.
    ASSERT_EQ(mounts.size(), 5u);
    EXPECT_EQ(mounts[1].mountPoint, "/media/My Disk");
    EXPECT_EQ(mounts[1].device, static_cast<std::uint64_t>(makedev(8, 17)));
    EXPECT_EQ(mounts[1].fileSystemType, "vfat");
    EXPECT_EQ(mounts[1].source, "/dev/sdb1");
    EXPECT_EQ(mounts[2].fileSystemType, "nfs4");
    EXPECT_EQ(mounts[3].fileSystemType, "fuse.sshfs");
}

TEST(MountInfo, LongestContainingMountPointWins) {
    const auto mounts = parseMountInfo(kMountInfo);
    // A match has to end at a path separator. /media/My Disk/innerx begins with the text of the
    // inner mount point but is its sibling, so it belongs to /media/My Disk; likewise /media/My
    // falls back to the root.
    const std::pair<const char*, const char*> cases[] = {
        {"/", "/"},
        {"/home/me", "/"},
        {"/media/My Disk", "/media/My Disk"},
        {"/media/My Disk/photo.jpg", "/media/My Disk"},
        {"/media/My Disk/inner/x", "/media/My Disk/inner"},
        {"/media/My Disk/innerx", "/media/My Disk"},
        {"/media/My", "/"},
    };
    for (const auto& [path, want] : cases) {
        const MountEntry* m = mountContaining(path, mounts);
        ASSERT_NE(m, nullptr) << path;
        EXPECT_EQ(m->mountPoint, want) << path;
    }
    // Two mounts on one point: the later one is on top.
    EXPECT_EQ(mountContaining("/srv/a", mounts)->fileSystemType, "tmpfs");
    EXPECT_TRUE(isVolumeRoot("/", mounts));
    // The root counts as a volume root even when the mount table is empty.
    EXPECT_TRUE(isVolumeRoot("/", {}));
    EXPECT_TRUE(isVolumeRoot("/media/My Disk", mounts));
    // Lying above a mount point is not enough: /media holds one but is an ordinary folder of the
    // root volume.
    EXPECT_FALSE(isVolumeRoot("/media", mounts));
    // Mount points are absolute, so a relative path has no containing mount and the answer is
    // null, which callers must check.
    EXPECT_EQ(mountContaining("relative", mounts), nullptr);
}

TEST(VolumeFacts, NetworkFileSystems) {
    EXPECT_TRUE(isNetworkFileSystem(0x6969, "nfs4"));
    // The unsigned literal widens to a positive 64-bit value; going through a signed 32-bit type
    // would make it negative.
    EXPECT_TRUE(isNetworkFileSystem(static_cast<std::int64_t>(0xFF534D42u), "cifs"));
    // This number and the one in the next check are equal while the answers differ, so for FUSE
    // the type name has to decide.
    EXPECT_TRUE(isNetworkFileSystem(0x65735546, "fuse.sshfs"));
    EXPECT_FALSE(isNetworkFileSystem(0x65735546, "fuse.ntfs-3g"));
    EXPECT_FALSE(isNetworkFileSystem(0xEF53, "ext4"));
}

TEST(VolumeFacts, OfATemporaryFolder) {
    quorvane::test::TempTree tree;
    struct stat st {};
    ASSERT_EQ(::stat(tree.root().c_str(), &st), 0);
    const auto facts = volumeFacts(tree.root());
    ASSERT_TRUE(facts);
    // The identifier is the device number written as "major:minor", the same form the mount table
    // uses.
    EXPECT_EQ(facts->identifier, std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev)));
    // Items are compared with the root's volume through the same text.
    const auto item = itemFacts(tree.write("x", "x"));
    ASSERT_TRUE(item);
    EXPECT_EQ(volumeIdentifierText(item->device), facts->identifier);
    EXPECT_FALSE(facts->isVolumeRoot);
    EXPECT_GT(facts->totalCapacityBytes, 0);
    EXPECT_LE(facts->availableCapacityBytes, facts->totalCapacityBytes);
    EXPECT_FALSE(facts->name.empty());
    EXPECT_FALSE(volumeFacts(tree.path("missing")));

    const auto root = volumeFacts("/");
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->isVolumeRoot);
    EXPECT_EQ(root->mountPoint, "/");
}

TEST(VolumeFacts, LabelAndUuidComeFromDeviceLinks) {
    quorvane::test::TempTree tree;
    struct stat st {};
    ASSERT_EQ(::stat(tree.root().c_str(), &st), 0);
    // Needs a block device node behind the test folder's file system.
    const auto mounts = readMountTable();
    const MountEntry* m = mountContaining(tree.root(), mounts);
    struct stat dev {};
    // The links below only prove something if the mount's source is a block device whose own
    // number (st_rdev) equals the device number of the folder (st_dev). A tmpfs has no such node,
    // so the test skips. The null check comes first because m is dereferenced right after it.
    if (!m || ::stat(m->source.c_str(), &dev) != 0 || !S_ISBLK(dev.st_mode) || dev.st_rdev != st.st_dev) {
        GTEST_SKIP() << "no block device node behind the temporary folder";
    }
    tree.mkdir("by-uuid");
    tree.mkdir("by-label");
    tree.symlink("by-uuid/0a1b-2c3d", m->source);
    // The link's name contains the four characters \x20, and the expected volume name shows them
    // decoded to a space. The label is thus read from the link's name, and its destination only
    // ties it to the device.
    tree.symlink("by-label/My\\x20Disk", m->source);
    VolumeProbe probe;
    probe.byUUIDDirectory = tree.path("by-uuid");
    probe.byLabelDirectory = tree.path("by-label");
    const auto facts = volumeFacts(tree.root(), probe);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->uuid, std::optional<std::string>("0a1b-2c3d"));
    EXPECT_EQ(facts->name, "My Disk");
}

TEST(FilePath, LexicalNormalisationAndComponents) {
    // Parent steps at the root stay at the root, and a name of three dots is an ordinary
    // component.
    const std::pair<const char*, const char*> cases[] = {
        {"/", "/"},        {"//a//b/", "/a/b"}, {"/a/./b/../c", "/a/c"},  {"/..", "/"},
        {"/a/../..", "/"}, {"/a/b/.", "/a/b"},  {"/a/.../b", "/a/.../b"},
    };
    for (const auto& [in, want] : cases) {
        EXPECT_EQ(lexicallyNormalized(in), want) << in;
    }
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    // A relative path is completed with the working directory, and x need not exist because the
    // work is purely textual. A working directory of "/" contributes an empty prefix, otherwise
    // the expectation would read "//y".
    EXPECT_EQ(lexicallyNormalized("x/../y"), std::string(cwd == std::string("/") ? "" : cwd) + "/y");

    EXPECT_EQ(pathComponents("/"), (std::vector<std::string>{"/"}));
    EXPECT_EQ(pathComponents("/private/tmp"), (std::vector<std::string>{"/", "private", "tmp"}));
    EXPECT_TRUE(pathComponents("").empty());
    EXPECT_EQ(lastPathComponent("/a/b"), "b");
    EXPECT_EQ(lastPathComponent("/"), "/");
    EXPECT_EQ(deletingLastPathComponent("/a/b"), "/a");
    EXPECT_EQ(deletingLastPathComponent("/a"), "/");
}

TEST(FilePath, RealPathResolvesLinks) {
    quorvane::test::TempTree tree;
    tree.mkdir("real/inner");
    tree.symlink("link", "real");
    // The temporary root may itself be reached through a link, so it is resolved first and the
    // expectation is built on the result.
    const auto real = realPath(tree.root());
    ASSERT_TRUE(real);
    EXPECT_EQ(realPath(tree.path("link/inner")), *real + "/real/inner");
    EXPECT_FALSE(realPath(tree.path("missing/x")));
}

// Used, available and reserved as df counts them: the superuser's reserve is neither used nor free.
TEST(VolumeCapacity, FromStatvfsBlockCounts) {
    struct Case {
        const char* name;
        std::uint64_t blocks, freeBlocks, availableBlocks, fragmentSize;
        // Total, used, available, reserved, in bytes. With 1000 blocks, 400 free, 350 available
        // and 4096 bytes each, used is 600 blocks (2,457,600), available 350 (1,433,600) and
        // reserved the 50 between free and available (204,800).
        VolumeCapacity expected;
    };
    // The last case multiplies 2^62 blocks by 4096, which is 2^74 and would wrap to 0 in 64 bits;
    // the result is held at this maximum instead.
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    const Case cases[] = {
        {"no reserve", 1000, 400, 400, 4096, {4'096'000, 2'457'600, 1'638'400, 0}},
        {"5 % reserved", 1000, 400, 350, 4096, {4'096'000, 2'457'600, 1'433'600, 204'800}},
        {"reserve larger than what is available", 1000, 800, 100, 1024, {1'024'000, 204'800, 102'400, 716'800}},
        {"full for users, reserve left", 1000, 50, 0, 4096, {4'096'000, 3'891'200, 0, 204'800}},
        {"empty volume", 0, 0, 0, 4096, {0, 0, 0, 0}},
        {"available above free is bounded", 1000, 300, 500, 1, {1000, 700, 300, 0}},
        {"free above the total is bounded", 1000, 1500, 1200, 1, {1000, 0, 1000, 0}},
        {"past the signed range saturates", std::uint64_t{1} << 62, 0, 0, 4096, {kMax, kMax, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(volumeCapacity(c.blocks, c.freeBlocks, c.availableBlocks, c.fragmentSize), c.expected) << c.name;
    }
}

TEST(VolumeCapacity, FactsOfARealVolumeAddUpToItsCapacity) {
    const auto facts = volumeFacts("/");
    ASSERT_TRUE(facts);
    struct statvfs vfs {};
    ASSERT_EQ(::statvfs("/", &vfs), 0);
    // The reserve is a fixed count of blocks; what is free moves with other writers.
    EXPECT_EQ(facts->reservedCapacityBytes, static_cast<std::int64_t>((vfs.f_bfree - vfs.f_bavail) * vfs.f_frsize));
    // Available plus reserved is the free space, so it cannot exceed the total. Both come from one
    // set of facts, which keeps the check independent of writers active between the two calls.
    EXPECT_LE(facts->availableCapacityBytes + facts->reservedCapacityBytes, facts->totalCapacityBytes);
}
