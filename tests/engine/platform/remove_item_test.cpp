/*
 * Exercises removal of files and whole folder trees on real temporary trees, and the making of
 * symbolic links. Each removal test builds a tree, removes it and then checks both what is gone
 * and what had to survive: link targets, folders on other mounts, folders that cannot be opened.
 * Mount boundaries are played through a replaceable probe, so those tests run without root, and
 * once more with real mounts where mounting is possible. Failures are judged by errno and by the
 * path that the message names.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engine/platform/file_operations.h"
#include "engine/platform/remove_item.h"
#include "engine/support/platform_error.h"
#include "engine/support/unique_fd.h"
#include "support/file_checks.h"
#include "support/temp_tree.h"
#include "support/tmpfs_mount.h"
#include "support/unprivileged_child.h"

using namespace quorvane;

using quorvane::test::BindMount;
using quorvane::test::exists;
using quorvane::test::platformErrorOf;

namespace {

// Counts the entries of /proc/self/fd, which include "." and ".." and the descriptor that the
// listing itself holds. The number is therefore too high by a constant, and only the difference
// between two calls means something. Without /proc both calls give 0 and compare equal.
int openDescriptorsNow() {
    int count = 0;
    if (DIR* fds = ::opendir("/proc/self/fd")) {
        while (::readdir(fds) != nullptr) {
            ++count;
        }
        ::closedir(fds);
    }
    return count;
}

} // namespace

TEST(RemoveItem, FilesFifosAndNestedFoldersGo) {
    test::TempTree tree;
    tree.write("single", "x");
    tree.fifo("pipe"); // opening it for reading would block: it must only be unlinked
    tree.write("top/a/b/c/file", "deep");
    tree.write("top/.hidden", "h");
    tree.mkdir("top/empty");
    tree.fifo("top/a/pipe");
    // Gives the file a second name inside the folder, so removing "single" takes away one name
    // while the other goes later with "top".
    tree.hardlink("top/a/second-name", "single");
    for (int i = 0; i < 3000; ++i) {
        // More entries than one directory read returns, removed while the listing runs.
        tree.write("top/wide/f" + std::to_string(i), "");
    }
    // Taken once the tree is built, so that a difference afterwards can only come from the
    // removals.
    const int descriptorsBefore = openDescriptorsNow();

    platform::removeItem(tree.path("single"));
    platform::removeItem(tree.path("pipe"));
    platform::removeItem(tree.path("top"));

    EXPECT_FALSE(exists(tree.path("single")));
    EXPECT_FALSE(exists(tree.path("pipe")));
    EXPECT_FALSE(exists(tree.path("top")));
    EXPECT_EQ(openDescriptorsNow(), descriptorsBefore);
}

TEST(RemoveItem, LinksAreRemovedNeverFollowed) {
    test::TempTree tree;
    tree.write("outside/folder/keep", "keep");
    tree.write("outside/file", "keep");
    // Two links to the same folder, because each removal uses one up: one is named plainly, the
    // other with a trailing slash.
    tree.symlink("root-link", tree.path("outside/folder"));
    tree.symlink("root-link-2", tree.path("outside/folder"));
    tree.write("top/file", "x");
    tree.symlink("top/to-folder", tree.path("outside/folder"));
    tree.symlink("top/sub/to-file", tree.path("outside/file"));
    tree.symlink("top/sub/dangling", "nowhere");

    platform::removeItem(tree.path("root-link"));
    // A trailing slash still names the link, not the folder it points at.
    platform::removeItem(tree.path("root-link-2") + "/");
    platform::removeItem(tree.path("top"));

    EXPECT_FALSE(exists(tree.path("root-link")));
    EXPECT_FALSE(exists(tree.path("root-link-2")));
    EXPECT_FALSE(exists(tree.path("top")));
    // The targets lie beside "top", so they survive only if no link was followed, neither at the
    // root of a removal nor inside the tree.
    EXPECT_TRUE(exists(tree.path("outside/folder/keep")));
    EXPECT_TRUE(exists(tree.path("outside/file")));
}

TEST(RemoveItem, AnotherMountReportedByTheProbeFailsAndStaysWhole) {
    test::TempTree tree;
    tree.write("top/a/file", "x");
    tree.write("top/bound/inner/file", "kept");
    tree.write("top/bound/other", "kept");
    const std::string bound = tree.path("top/bound");
    platform::FileOperationSeams seams;
    // The probe stands in for the question which mount a folder is on: it fills in the device and
    // mount id and returns 0, or returns an errno. Comparing devices alone would miss this
    // boundary, since both answers carry device 7 and differ only in 43 against 42.
    seams.folderMount = [&](int, const std::string& path, platform::FolderMount& out) {
        // A bind mount: same device, another mount id.
        out = platform::FolderMount{7, path == bound ? 43u : 42u};
        return 0;
    };

    std::string message;
    EXPECT_EQ(platformErrorOf([&] { platform::removeItem(tree.path("top"), seams); }, &message), EXDEV);
    // The message has to name the mounted folder itself, not the "top" that the caller asked to
    // remove.
    EXPECT_NE(message.find("remove '" + bound + "'"), std::string::npos) << message;
    EXPECT_TRUE(exists(tree.path("top/bound/inner/file")));
    EXPECT_TRUE(exists(tree.path("top/bound/other")));

    // A failing probe fails the removal with its errno.
    seams.folderMount = [](int, const std::string&, platform::FolderMount&) { return EIO; };
    EXPECT_EQ(platformErrorOf([&] { platform::removeItem(tree.path("top"), seams); }), EIO);
    EXPECT_TRUE(exists(tree.path("top")));
}

// The keeping removal leaves each folder on another mount whole, and the folders on the way to it,
// removes everything else (deeper than the descriptor limit too) and names what it left.
TEST(RemoveItem, KeepingOtherFileSystemsLeavesThemAndTheFoldersHoldingThem) {
    test::TempTree tree;
    std::string deep = "top/deep";
    // Adds 70 levels, with the mounted folder at the bottom, so that every folder on the way down
    // has to stay while its other contents go.
    for (int i = 0; i < 70; ++i) deep += "/d";
    tree.write(deep + "/bound/inner/file", "kept");
    tree.write(deep + "/gone", "x");
    tree.write("top/bound2/file", "kept");
    tree.write("top/a/file", "x");
    tree.write("top/file", "x");
    const std::string first = tree.path(deep + "/bound");
    const std::string second = tree.path("top/bound2");
    platform::FileOperationSeams seams;
    seams.folderMount = [&](int, const std::string& path, platform::FolderMount& out) {
        // Two folders answer with the other mount id, one deep and one directly under "top", so
        // the removal has to carry on after meeting the first.
        out = platform::FolderMount{7, path == first || path == second ? 43u : 42u};
        return 0;
    };
    // This removal works from an open parent folder and a name in it. The full path is passed as
    // well, and it is in that spelling that the probe is asked and the kept folders are returned.
    const UniqueFd folder(::open(tree.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const std::vector<std::string> kept =
        platform::removeItemAtKeepingOtherFileSystems(folder.get(), "top", tree.path("top"), seams);
    // "top/bound2" sorts before "top/deep/...", so the second path comes first whatever order the
    // folders were met in.
    EXPECT_EQ(kept, (std::vector<std::string>{second, first})); // sorted
    EXPECT_TRUE(exists(tree.path(deep + "/bound/inner/file")));
    EXPECT_TRUE(exists(tree.path("top/bound2/file")));
    EXPECT_FALSE(exists(tree.path(deep + "/gone")));
    // A folder with nothing kept below it goes entirely, unlike "top/deep", which still leads to a
    // mount.
    EXPECT_FALSE(exists(tree.path("top/a")));
    EXPECT_FALSE(exists(tree.path("top/file")));

    // Nothing elsewhere: the item goes whole and nothing is named.
    tree.write("plain/a/file", "x");
    EXPECT_TRUE(platform::removeItemAtKeepingOtherFileSystems(folder.get(), "plain", tree.path("plain")).empty());
    EXPECT_FALSE(exists(tree.path("plain")));
}

TEST(RemoveItem, RealMountsInsideFailAndStayWhole) {
    if (!test::TmpfsMount::canMount()) {
        GTEST_SKIP() << "mounting needs root";
    }
    test::TempTree tree;
    tree.mkdir("top/tmpfs");
    tree.write("top/file", "x");
    tree.mkdir("bind-top/bind");
    tree.write("bind-top/file", "x");
    tree.write("elsewhere/kept", "kept");
    {
        // The mount lasts for this block only; the removal of the same tree further down succeeds
        // because the mount is gone by then.
        test::TmpfsMount mount(tree.path("top/tmpfs"));
        tree.write("top/tmpfs/kept", "kept");
        EXPECT_EQ(platformErrorOf([&] { platform::removeItem(tree.path("top")); }), EXDEV);
        EXPECT_TRUE(exists(tree.path("top/tmpfs/kept")));
    }
    {
        // Same file system, same st_dev: only the mount id tells it apart.
        BindMount mount(tree.path("elsewhere"), tree.path("bind-top/bind"));
        EXPECT_EQ(platformErrorOf([&] { platform::removeItem(tree.path("bind-top")); }), EXDEV);
        // Seen from both sides: the files are still there under their own folder and through the
        // bind mount.
        EXPECT_TRUE(exists(tree.path("elsewhere/kept")));
        EXPECT_TRUE(exists(tree.path("bind-top/bind/kept")));
    }
    // With the mounts gone the same trees can be removed, including whatever the failed attempts
    // left in them.
    platform::removeItem(tree.path("top"));
    platform::removeItem(tree.path("bind-top"));
    EXPECT_FALSE(exists(tree.path("top")));
    EXPECT_FALSE(exists(tree.path("bind-top")));
}

TEST(RemoveItem, ChainDeeperThanPathLimitGoes) {
    test::TempTree tree;
    // 2,000 levels of 9-byte names: about 20,000 bytes of path, five times what one call takes.
    constexpr int kLevels = 2000;
    // Built one level at a time relative to an open folder, since a path to the lower levels would
    // be too long for a single call. Only the current folder stays open, so the depth costs no
    // descriptors.
    int fd = ::open(tree.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::mkdirat(fd, "top", 0755), 0);
    int child = ::openat(fd, "top", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    fd = child;
    // Stops at the first folder that does not open; the assertion after the loop then reports it.
    for (int level = 0; level < kLevels && fd >= 0; ++level) {
        ::close(::openat(fd, "file", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        ASSERT_EQ(::mkdirat(fd, "level-dir", 0755), 0);
        child = ::openat(fd, "level-dir", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = child;
    }
    ASSERT_GE(fd, 0);
    ::close(fd);
    const int descriptorsBefore = openDescriptorsNow();

    platform::removeItem(tree.path("top"));

    EXPECT_FALSE(exists(tree.path("top")));
    EXPECT_EQ(openDescriptorsNow(), descriptorsBefore);
}

TEST(RemoveItem, UnreadableSubfolder) {
    test::TempTree tree;
    // Root is not held back by permission bits, so a folder with mode 0000 is removed like any
    // other. The failing case therefore needs an ordinary user.
    if (test::TempTree::runningAsRoot()) {
        tree.write("top/closed/inner/file", "x");
        tree.chmod("top/closed", 0000);
        platform::removeItem(tree.path("top"));
        EXPECT_FALSE(exists(tree.path("top")));

        // The empty name is the tree's own root: the other user has to be able to pass through it
        // to reach "user", and to own "user" in order to create files there.
        tree.chmod("", 0755);
        tree.mkdir("user", 0755);
        ASSERT_EQ(::chown(tree.path("user").c_str(), test::kUnprivilegedID, test::kUnprivilegedID), 0);
    } else {
        tree.mkdir("user", 0755);
    }
    // An ordinary user cannot open it: the removal fails, names it and leaves it whole.
    test::runAsUnprivilegedUser([&] {
        tree.write("user/top/closed/inner/file", "x");
        tree.chmod("user/top/closed", 0000);
        std::string message;
        EXPECT_EQ(platformErrorOf([&] { platform::removeItem(tree.path("user/top")); }, &message), EACCES);
        EXPECT_EQ(message.rfind("remove '" + tree.path("user/top/closed") + "': ", 0), 0u) << message;
        // Opened again before the check, because without search permission the file inside could
        // not be looked up.
        tree.chmod("user/top/closed", 0755);
        EXPECT_TRUE(exists(tree.path("user/top/closed/inner/file")));
    });
}

TEST(RemoveItem, MissingItemFails) {
    test::TempTree tree;
    std::string message;
    EXPECT_EQ(platformErrorOf([&] { platform::removeItem(tree.path("missing")); }, &message), ENOENT);
    // A position of 0 from rfind with start 0 means that the message begins with this text.
    EXPECT_EQ(message.rfind("remove '" + tree.path("missing") + "': ", 0), 0u) << message;
}

TEST(CreateSymlink, HoldsTheTargetTextAndNeverReplaces) {
    test::TempTree tree;
    platform::createSymlink("/some/absolute target", tree.path("link"));
    char buffer[64] = {};
    const ssize_t length = ::readlink(tree.path("link").c_str(), buffer, sizeof buffer);
    // readlink adds no terminating zero, so the string is built from the returned length; a
    // failure (-1) becomes an empty string and fails the comparison. The target does not exist,
    // which a link does not mind.
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(length > 0 ? length : 0)), "/some/absolute target");

    tree.write("file", "kept");
    std::string message;
    EXPECT_EQ(platformErrorOf([&] { platform::createSymlink("/x", tree.path("file")); }, &message), EEXIST);
    EXPECT_EQ(message.rfind("symlink '" + tree.path("file") + "': ", 0), 0u) << message;
    EXPECT_TRUE(exists(tree.path("file")));
}
