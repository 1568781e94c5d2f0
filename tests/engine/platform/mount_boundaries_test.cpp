#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <vector>

#include "engine/platform/directory_walker.h"
#include "engine/platform/file_path.h"
#include "engine/platform/mount_boundaries.h"
#include "engine/platform/volume_facts.h"
#include "support/temp_tree.h"
#include "support/tmpfs_mount.h"

using namespace quorvane;
using platform::MountBoundaries;
using platform::MountEntry;

namespace {

MountEntry mount(std::string point, unsigned minorNumber, std::string type = "ext4") {
    return MountEntry{.mountPoint = std::move(point),
                      .device = static_cast<std::uint64_t>(makedev(0, minorNumber)),
                      .fileSystemType = std::move(type),
                      .source = ""};
}

std::vector<std::string> pathsOf(const MountBoundaries& boundaries) {
    std::vector<std::string> paths;
    for (const MountBoundaries::Boundary& b : boundaries.boundaries()) paths.push_back(b.path);
    return paths;
}

} // namespace

// Only mounts strictly below the scope and on another device are boundaries; the one on top at a
// point counts, and one inside another boundary is never met.
TEST(MountBoundaries, AreTheOtherDevicesMountedBelowTheScope) {
    const std::uint64_t root = makedev(0, 1);
    const std::vector<MountEntry> table = {
        mount("/", 1),
        mount("/scope", 1),                     // the scope itself
        mount("/scope/share", 7, "fuse.sshfs"), // a network share
        mount("/scope/share/inner", 8),         // inside it: never met
        mount("/scope/bind", 1),                // the scope's own file system again
        mount("/scope/stack", 1),               // covered by a later mount of another device
        mount("/scope/stack", 9, "tmpfs"),
        mount("/scope/covered", 10, "tmpfs"), // covered by the scope's own device
        mount("/scope/covered", 1),
        mount("/scopex/beside", 11), // beside the scope, not below it
        mount("/scope/a b", 12),     // a name with a space, as the table decodes it
    };
    const MountBoundaries boundaries = MountBoundaries::below("/scope", root, table);
    EXPECT_EQ(pathsOf(boundaries), (std::vector<std::string>{"/scope/a b", "/scope/share", "/scope/stack"}));
    ASSERT_NE(boundaries.at("/scope/share"), nullptr);
    EXPECT_EQ(boundaries.at("/scope/share")->mount.fileSystemType, "fuse.sshfs");
    EXPECT_EQ(boundaries.at("/scope/share")->name, "share");
    EXPECT_EQ(boundaries.at("/scope/share")->parentPath, "/scope");
    EXPECT_EQ(boundaries.at("/scope/bind"), nullptr);
    EXPECT_EQ(boundaries.at("/scope/shar"), nullptr);
    EXPECT_TRUE(boundaries.holdsAny("/scope"));
    EXPECT_FALSE(boundaries.holdsAny("/scope/share"));
    EXPECT_TRUE(MountBoundaries::below("/", makedev(0, 1), {mount("/", 1), mount("/proc", 3, "proc")}).holdsAny("/"));
}

// The walk and its read-ahead yield a boundary from the table alone, as a folder of the mount's
// device, and never enter it; the rest of the tree is walked as before.
TEST(MountBoundaries, TheWalkNamesABoundaryAndNeverEntersIt) {
    if (!test::TmpfsMount::canMount()) GTEST_SKIP() << "mounting a tmpfs needs root";
    test::TempTree tree;
    tree.write("own/file.txt", "own");
    test::TmpfsMount mounted(tree.mkdir("ram"), "size=8m");
    tree.write("ram/inside.txt", "inside");
    const std::string root = platform::realPath(tree.root()).value_or(tree.root());
    struct stat rootFacts {};
    ASSERT_EQ(::stat(root.c_str(), &rootFacts), 0);
    const MountBoundaries boundaries =
        MountBoundaries::below(root, static_cast<std::uint64_t>(rootFacts.st_dev), platform::readMountTable());
    ASSERT_NE(boundaries.at(root + "/ram"), nullptr);
    for (const std::size_t readAhead : {std::size_t{0}, std::size_t{3}}) {
        SCOPED_TRACE("read-ahead workers " + std::to_string(readAhead));
        platform::DirectoryWalkerOptions options;
        options.prefetchWorkers = readAhead;
        options.mountBoundaries = &boundaries;
        platform::DirectoryWalker walker(root, options);
        std::vector<std::string> seen;
        while (walker.next()) {
            seen.push_back(std::string(walker.path().substr(root.size())));
            if (walker.name() == "ram") {
                ASSERT_NE(walker.mountBoundary(), nullptr);
                EXPECT_TRUE(walker.isDirectory());
                EXPECT_NE(walker.facts().device, static_cast<std::uint64_t>(rootFacts.st_dev));
            } else {
                EXPECT_EQ(walker.mountBoundary(), nullptr);
            }
        }
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, (std::vector<std::string>{"/own", "/own/file.txt", "/ram"}));
    }
}
