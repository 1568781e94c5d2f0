#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

#include "engine/platform/item_identity.h"
#include "engine/platform/volume_abilities.h"
#include "engine/support/unique_fd.h"
#include "support/file_checks.h"
#include "support/loop_volume.h"
#include "support/temp_tree.h"

using namespace quorvane;

using quorvane::test::contentsOf;
using quorvane::test::exists;
using quorvane::test::LoopVolume;
using quorvane::test::namesIn;

namespace {

// What stands at a name, link or not: a file's bytes, a link's destination, "folder", or "" when
// nothing does.
std::string whatIsAt(const std::string& path) {
    struct stat facts {};
    if (::lstat(path.c_str(), &facts) != 0) return "";
    if (S_ISLNK(facts.st_mode)) {
        char destination[256] = {};
        const ssize_t n = ::readlink(path.c_str(), destination, sizeof destination - 1);
        return "link:" + std::string(destination, n > 0 ? static_cast<std::size_t>(n) : 0);
    }
    if (S_ISDIR(facts.st_mode)) return "folder";
    return "file:" + contentsOf(path);
}

struct RenameCase {
    const char* name;
    int refusal;       // what renameat2 with the flag answers; 0: the real call
    const char* taken; // what stands at the target first: "", "file", "link" (dangling), "folder"
};

class RenameNoReplaceTest : public ::testing::TestWithParam<RenameCase> {};

// Where the file system refuses RENAME_NOREPLACE, the rename still never takes a name that stands:
// a file, a dangling link (the look does not follow it) and a folder all stay, the item stays where
// it was, and a free name is taken.
TEST_P(RenameNoReplaceTest, NeverRenamesOverAName) {
    const RenameCase& c = GetParam();
    test::TempTree tree;
    tree.write("item", "the item");
    if (std::string_view(c.taken) == "file") tree.write("target", "someone else's");
    if (std::string_view(c.taken) == "link") tree.symlink("target", "nowhere");
    if (std::string_view(c.taken) == "folder") tree.mkdir("target");
    const std::string before = whatIsAt(tree.path("target"));
    std::optional<platform::ScopedRenameFlagRefusal> refused;
    if (c.refusal != 0) refused.emplace(c.refusal);

    const UniqueFd folder(::open(tree.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    errno = 0;
    const int result = platform::renameNoReplace(folder.get(), "item", folder.get(), "target");

    if (std::string_view(c.taken).empty()) {
        EXPECT_EQ(result, 0) << std::strerror(errno);
        EXPECT_EQ(whatIsAt(tree.path("target")), "file:the item");
        EXPECT_FALSE(exists(tree.path("item")));
    } else {
        EXPECT_EQ(result, -1);
        EXPECT_EQ(errno, EEXIST);
        EXPECT_EQ(whatIsAt(tree.path("target")), before);
        EXPECT_EQ(whatIsAt(tree.path("item")), "file:the item");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RenameNoReplaceTest,
    ::testing::Values(RenameCase{"flagTaken_free", 0, ""}, RenameCase{"flagTaken_file", 0, "file"},
                      RenameCase{"einval_free", EINVAL, ""}, RenameCase{"einval_file", EINVAL, "file"},
                      RenameCase{"einval_link", EINVAL, "link"}, RenameCase{"einval_folder", EINVAL, "folder"},
                      RenameCase{"enosys_file", ENOSYS, "file"}, RenameCase{"eopnotsupp_free", EOPNOTSUPP, ""},
                      RenameCase{"eopnotsupp_link", EOPNOTSUPP, "link"}),
    [](const ::testing::TestParamInfo<RenameCase>& param) { return std::string(param.param.name); });

// Any other failure is the rename's own, passed on: no plain rename is tried for it.
TEST(RenameNoReplace, OtherFailuresPassThrough) {
    test::TempTree tree;
    const UniqueFd folder(::open(tree.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const platform::ScopedRenameFlagRefusal refused(EINVAL);
    errno = 0;
    EXPECT_EQ(platform::renameNoReplace(folder.get(), "missing", folder.get(), "target"), -1);
    EXPECT_EQ(errno, ENOENT);
}

// A move that stamps its own time (FAT through FUSE) keeps the item; a time from before the move,
// one put back, another size or another item is a change.
TEST(SameAfterStampingMove, TakesOnlyTheMovesOwnStamp) {
    constexpr std::int64_t kSecond = 1'000'000'000;
    const platform::ItemIdentity confirmed{.device = 1,
                                           .inode = 2,
                                           .type = platform::ItemType::regular,
                                           .mountID = 3,
                                           .size = 10,
                                           .modifiedNanoseconds = 100 * kSecond,
                                           .changedNanoseconds = 100 * kSecond};
    const std::int64_t movedFrom = 500 * kSecond;
    const auto with = [&](auto change) {
        platform::ItemIdentity live = confirmed;
        change(live);
        return live.sameAfterStampingMove(confirmed, movedFrom);
    };
    EXPECT_TRUE(with([](auto&) {}));
    EXPECT_TRUE(with([&](auto& live) { live.modifiedNanoseconds = movedFrom + kSecond / 2; }));
    // FAT keeps two-second steps: a stamp rounded down to the step before the move is the move's.
    EXPECT_TRUE(with([&](auto& live) { live.modifiedNanoseconds = movedFrom - kSecond; }));
    EXPECT_FALSE(with([&](auto& live) { live.modifiedNanoseconds = movedFrom - 3 * kSecond; }));
    EXPECT_FALSE(with([&](auto& live) { live.modifiedNanoseconds = 99 * kSecond; }));
    EXPECT_FALSE(with([&](auto& live) {
        live.modifiedNanoseconds = movedFrom;
        live.size = 11;
    }));
    EXPECT_FALSE(with([&](auto& live) { live.inode = 9; }));
    EXPECT_FALSE(with([&](auto& live) { live.mountID = 9; }));
}

TEST(FileSystemOfBootSector, NamesTheSignature) {
    const auto sector = [](std::size_t at, std::string_view text) {
        std::string bytes(512, '\0');
        bytes.replace(at, text.size(), text);
        return bytes;
    };
    EXPECT_EQ(platform::fileSystemOfBootSector(sector(3, "EXFAT   ")), "exFAT");
    EXPECT_EQ(platform::fileSystemOfBootSector(sector(3, "NTFS    ")), "NTFS");
    EXPECT_EQ(platform::fileSystemOfBootSector(sector(54, "FAT16   ")), "FAT");
    EXPECT_EQ(platform::fileSystemOfBootSector(sector(82, "FAT32   ")), "FAT");
    EXPECT_EQ(platform::fileSystemOfBootSector(sector(3, "mkfs.fat")), "");
    EXPECT_EQ(platform::fileSystemOfBootSector(std::string(40, 'x')), "");
}

TEST(ShownFileSystemName, ByMountType) {
    EXPECT_EQ(platform::shownFileSystemName("vfat", "/dev/sdb1"), "FAT");
    EXPECT_EQ(platform::shownFileSystemName("fuse.fusefat", "fusefat"), "FAT");
    EXPECT_EQ(platform::shownFileSystemName("exfat", "/dev/sdb1"), "exFAT");
    EXPECT_EQ(platform::shownFileSystemName("fuse.sshfs", "server:/share"), "");
    // A FUSE block device that is no block device names nothing.
    EXPECT_EQ(platform::shownFileSystemName("fuseblk", "/dev/null"), "");
}

// The volumes themselves answer: what each FUSE driver, a share and read-only mounts say of links,
// writing and renames without replacing.
class VolumeAbilitiesTest : public ::testing::Test {
protected:
    std::unique_ptr<LoopVolume> mount(LoopVolume::Kind kind, const std::string& name) {
        std::string whyNot;
        auto volume = LoopVolume::make(
            kind, tree.root(), tree.path(name), whyNot,
            {.sizeBytes = 0, .populate = [](const std::string& folder) { ::mkdir((folder + "/d").c_str(), 0755); }});
        if (!volume) m_whyNot = whyNot;
        return volume;
    }

    test::TempTree tree;
    std::string m_whyNot;
};

TEST_F(VolumeAbilitiesTest, FatAndExfatHoldNoLinksAndATestLinkLeavesNothing) {
    struct Case {
        LoopVolume::Kind kind;
        const char* name;
        bool holdsLinks;
    };
    for (const Case& c : {Case{LoopVolume::Kind::exfat, "exFAT", false}, Case{LoopVolume::Kind::fat, "FAT", false},
                          Case{LoopVolume::Kind::ntfs, "", true}, Case{LoopVolume::Kind::ext4, "", true},
                          // A share of no type known here: asked by the test link, which goes again.
                          Case{LoopVolume::Kind::sshfsShare, "", true}}) {
        SCOPED_TRACE(LoopVolume::kindName(c.kind));
        const auto volume = mount(c.kind, "links");
        if (!volume) {
            GTEST_SKIP() << m_whyNot;
        }
        const std::string folder = volume->path() + "/d";
        const platform::LinkAbility ability = platform::linkAbilityOf(folder);
        EXPECT_EQ(ability.holdsLinks, c.holdsLinks);
        EXPECT_EQ(ability.fileSystemName, c.name);
        EXPECT_TRUE(namesIn(folder).empty()) << "the test link stays";
    }
}

TEST_F(VolumeAbilitiesTest, ReadOnlyVolumesNameTheirMountPoint) {
    for (const LoopVolume::Kind kind : {LoopVolume::Kind::squashfs, LoopVolume::Kind::ext4ReadOnly}) {
        SCOPED_TRACE(LoopVolume::kindName(kind));
        const auto volume = mount(kind, "ro");
        if (!volume) {
            GTEST_SKIP() << m_whyNot;
        }
        EXPECT_EQ(platform::readOnlyMountPointOf(volume->path() + "/d"), volume->path());
    }
    EXPECT_EQ(platform::readOnlyMountPointOf(tree.root()), std::nullopt);
}

// exFAT through FUSE answers RENAME_NOREPLACE with EINVAL: the rename still moves to a free name and
// refuses a taken one, which keeps its bytes.
TEST_F(VolumeAbilitiesTest, RenamesWithoutReplacingOnExfat) {
    const auto volume = mount(LoopVolume::Kind::exfat, "exfat");
    if (!volume) {
        GTEST_SKIP() << m_whyNot;
    }
    const std::string d = volume->path() + "/d";
    for (const char* name : {"/a", "/b", "/taken"}) {
        const int fd = ::open((d + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, name, std::strlen(name)), static_cast<ssize_t>(std::strlen(name)));
        ::close(fd);
    }
    const UniqueFd folder(::open(d.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EXPECT_EQ(platform::renameNoReplace(folder.get(), "a", folder.get(), ".a.private"), 0) << std::strerror(errno);
    EXPECT_EQ(contentsOf(d + "/.a.private"), "/a");
    errno = 0;
    EXPECT_EQ(platform::renameNoReplace(folder.get(), "b", folder.get(), "taken"), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(contentsOf(d + "/taken"), "/taken");
    EXPECT_EQ(contentsOf(d + "/b"), "/b");
}

} // namespace
