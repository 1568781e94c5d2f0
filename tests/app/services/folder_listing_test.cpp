/*
 * Checks the functions behind choosing a folder: listing subfolders, telling network mounts from
 * local ones, offering starting places and resolving the final choice. Listing and choosing work
 * on a real temporary tree with links, while the mount questions are answered from a table built
 * in the test, so they do not depend on the machine's own mounts.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/services/folder_listing.h"
#include "engine/platform/file_path.h"
#include "support/temp_tree.h"

namespace quorvane::app {
namespace {

// Fills just the two fields these tests set; the others keep their defaults.
platform::MountEntry mount(std::string point, std::string type) {
    platform::MountEntry entry;
    entry.mountPoint = std::move(point);
    entry.fileSystemType = std::move(type);
    return entry;
}

// Folders and links to folders, in German order; files, hidden folders and links elsewhere are not.
TEST(FolderListing, ListsTheSubfoldersAsTheyAreShown) {
    quorvane::test::TempTree tree;
    for (const char* folder : {"b", "A", "ä", "z10", "z9", ".hidden"}) tree.mkdir(folder);
    tree.write("file.txt", "x");
    ASSERT_EQ(::symlink(tree.path("b").c_str(), tree.path("link").c_str()), 0);
    ASSERT_EQ(::symlink(tree.path("file.txt").c_str(), tree.path("filelink").c_str()), 0);
    ASSERT_EQ(::symlink(tree.path("gone").c_str(), tree.path("broken").c_str()), 0);
    const FolderListing listing = listSubfolders(tree.root(), {});
    EXPECT_EQ(listing.error, 0);
    // \"ä\" sorts between \"A\" and \"b\", not after \"z\", and digits compare as numbers, so z9
    // precedes z10. The link to a folder stays under its own name.
    EXPECT_EQ(listing.subfolders, (std::vector<std::string>{"A", "ä", "b", "link", "z9", "z10"}));
    EXPECT_EQ(listSubfolders(tree.path("missing"), {}).error, ENOENT);
}

// A mount point is a folder by the table alone, and a network mount is known by its type there.
TEST(FolderListing, MountsAreKnownFromTheTable) {
    const std::vector<platform::MountEntry> mounts = {mount("/", "ext4"), mount("/srv/share", "fuse.sshfs"),
                                                      mount("/mnt/nas", "nfs4"), mount("/media/stick", "vfat")};
    struct Case {
        const char* path;
        bool network;
    };
    // Matching goes by whole path components: /srv/shared is not below /srv/share. The \"..\"
    // stays inside the mount, and /srv itself belongs to the local root.
    for (const Case& c : {Case{"/srv/share", true}, Case{"/srv/share/a/../b", true}, Case{"/mnt/nas/x", true},
                          Case{"/srv", false}, Case{"/media/stick/d", false}, Case{"/srv/shared", false}}) {
        EXPECT_EQ(liesOnNetworkMount(c.path, mounts), c.network) << c.path;
    }
    const std::vector<FolderPlace> places = folderPlaces("/home/u", mounts);
    // Home and root come first. The share under /srv is in the table but not among the places; the
    // others are named after the last part of their mount point.
    ASSERT_EQ(places.size(), 4u);
    EXPECT_EQ(places[0], (FolderPlace{"Persönlicher Ordner", "/home/u"}));
    EXPECT_EQ(places[1], (FolderPlace{"Dateisystem", "/"}));
    EXPECT_EQ(places[2], (FolderPlace{"nas", "/mnt/nas"}));
    EXPECT_EQ(places[3], (FolderPlace{"stick", "/media/stick"}));
}

// A choice resolves its links and must be a folder.
TEST(FolderListing, AChoiceIsAFolderWithItsLinksResolved) {
    quorvane::test::TempTree tree;
    const std::string made = tree.mkdir("real");
    // The expected value is resolved too, since the temporary folder may itself lie behind a link.
    const std::optional<std::string> real = platform::realPath(made);
    ASSERT_TRUE(real);
    ASSERT_EQ(::symlink(made.c_str(), tree.path("link").c_str()), 0);
    tree.write("file.txt", "x");
    EXPECT_EQ(chosenFolder(tree.path("link")), real);
    // The \"..\" and the trailing slash vanish, so one folder has one spelling.
    EXPECT_EQ(chosenFolder(tree.path("real/../real/")), real);
    EXPECT_EQ(chosenFolder(tree.path("file.txt")), std::nullopt);
    EXPECT_EQ(chosenFolder(tree.path("missing")), std::nullopt);
    EXPECT_EQ(chosenFolder("relative"), std::nullopt);
}

} // namespace
} // namespace quorvane::app
