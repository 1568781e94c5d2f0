/*
 * Pins the rules that label what a scan finds: how a path splits below a root, what kind an entry
 * is, how risky it is to clean up and which category it belongs to. The kind is worked out first,
 * because risk and category take it as an argument beside the path. Kinds are checked on bare
 * flags and on real entries in a temporary tree, while risk and category run over tables of paths
 * that need not exist. Rows that could match two rules fix which one wins, so reordering the rules
 * shows up here.
 */
#include <gtest/gtest.h>

#include "engine/platform/item_facts.h"
#include "engine/scan/node_rules.h"
#include "support/temp_tree.h"

using namespace quorvane;
using namespace quorvane::NativeFileScanner;

TEST(NodeRules, RelativePathComponents) {
    // An empty result covers both the root itself and a path outside it, so a caller cannot tell
    // the two apart from the result alone.
    EXPECT_TRUE(relativePathComponents("/a/b", "/a/b").empty());
    EXPECT_TRUE(relativePathComponents("/x/y", "/a/b").empty());
    // "/a/bc/d" begins with the text "/a/b" but lies outside it: the match has to end at a slash.
    EXPECT_TRUE(relativePathComponents("/a/bc/d", "/a/b").empty());
    EXPECT_EQ(relativePathComponents("/a/b/c", "/a/b"), (std::vector<std::string>{"c"}));
    EXPECT_EQ(relativePathComponents("/a/b/c/d", "/a/b"), (std::vector<std::string>{"c", "d"}));
    // The root "/" already ends in its slash, so a rule that expected a further one after the root
    // would lose this case.
    EXPECT_EQ(relativePathComponents("/etc/x", "/"), (std::vector<std::string>{"etc", "x"}));
}

TEST(NodeRules, NodeKind) {
    // The first flag outranks the others, and the third counts only together with the second:
    // without it the answer is a plain file.
    EXPECT_EQ(nodeKind(true, true, true), NodeKind::symlink);
    EXPECT_EQ(nodeKind(false, false, true), NodeKind::file);
    EXPECT_EQ(nodeKind(false, true, true), NodeKind::package);
    EXPECT_EQ(nodeKind(false, true, false), NodeKind::directory);

    test::TempTree tree;
    tree.mkdir("Tool.app");
    tree.mkdir("folder");
    // Points at a folder and must still come out as a symlink, so the facts have to describe the
    // link and not its target.
    tree.symlink("link", "folder");
    // A pipe is neither a link nor a folder, and everything of that sort is counted as a file.
    tree.fifo("pipe");
    const std::pair<const char*, NodeKind> cases[] = {{"Tool.app", NodeKind::package},
                                                      {"folder", NodeKind::directory},
                                                      {"link", NodeKind::symlink},
                                                      {"pipe", NodeKind::file}};
    for (const auto& [name, want] : cases) {
        const auto facts = platform::itemFacts(tree.path(name));
        ASSERT_TRUE(facts) << name;
        // Tool.app and folder are both made by the same mkdir, so only the name passed here can
        // make the first a package.
        EXPECT_EQ(nodeKind(*facts, name), want) << name;
    }
}

TEST(NodeRules, Risk) {
    using R = CleanupRisk;
    struct Case {
        const char* path;
        NodeKind kind;
        R want;
    };
    // Neighbouring rows differ in one point. System folders are protected only at the start of the
    // path, so "/Library/Caches/x" is protected while the same folders below a home are near zero.
    // Cache and module folders count for what lies inside them; the folder itself, with no slash
    // after its name, stays at review. A symlink is protected wherever it lies.
    const Case cases[] = {
        {"/Library/Caches/x", NodeKind::file, R::protected_},
        {"/System/Library/x", NodeKind::file, R::protected_},
        {"/Users/me/Library/Caches/x", NodeKind::file, R::nearZero},
        {"/Users/me/Library/Caches", NodeKind::directory, R::review},
        {"/Users/me/Downloads/x.dmg", NodeKind::file, R::conditionalLow},
        {"/Users/me/Downloads/x.dmg", NodeKind::symlink, R::protected_},
        {"/Users/me/anything", NodeKind::symlink, R::protected_},
        {"/Users/me/Pictures/Photos Library.photoslibrary/x", NodeKind::file, R::protected_},
        {"/Users/me/Library/Developer/Xcode/DerivedData/x", NodeKind::file, R::nearZero},
        {"/p/.build/x", NodeKind::file, R::nearZero},
        {"/p/node_modules/x", NodeKind::file, R::conditionalLow},
        {"/p/node_modules", NodeKind::directory, R::review},
        {"/Users/me/DOWNLOADS/x", NodeKind::file, R::conditionalLow},
        {"/Users/me/Documents/x", NodeKind::file, R::review},
        // Linux counterparts.
        {"/usr/lib/x.so", NodeKind::file, R::protected_},
        {"/etc/fstab", NodeKind::file, R::protected_},
        {"/boot/vmlinuz", NodeKind::file, R::protected_},
        {"/var/lib/dpkg/status", NodeKind::file, R::protected_},
        {"/opt/tool/bin", NodeKind::file, R::protected_},
        {"/home/me/usr/x", NodeKind::file, R::review},
        {"/var/log/syslog", NodeKind::file, R::review},
        {"/home/me/.cache/pip/x", NodeKind::file, R::nearZero},
        {"/home/me/.cache", NodeKind::directory, R::review},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(risk(c.path, c.kind), c.want) << c.path;
    }
}

TEST(NodeRules, Category) {
    using C = FileCategory;
    struct Case {
        const char* path;
        NodeKind kind;
        C want;
    };
    // A known extension decides before the folders do: backup.zip is an archive and photo.png
    // below Library a photo. Only without one do the path rules apply, system ahead of backups, as
    // state.plist in Library/Backup shows. The kind does not block an extension, so a folder named
    // Photos.zip is an archive too. The Kelvin sign literal is split because a hex escape would
    // swallow the "e" that follows it.
    const Case cases[] = {
        {"/Users/me/IMG_1.JPG", NodeKind::file, C::photos},
        {"/Users/me/a.tar.gz", NodeKind::file, C::archives},
        {"/Users/me/backup.zip", NodeKind::file, C::archives},
        {"/Users/me/Library/Backup/state.plist", NodeKind::file, C::system},
        {"/Volumes/Backup Disk/notes", NodeKind::file, C::backups},
        {"/Users/me/Library/Application Support/MobileSync/x", NodeKind::file, C::system},
        {"/Users/me/MobileSync/x", NodeKind::file, C::backups},
        {"/Users/me/notes", NodeKind::file, C::other},
        {"/Users/me/Library/photo.png", NodeKind::file, C::photos},
        {"/Applications/Tool.app", NodeKind::package, C::applications},
        {"/Users/me/Fake.app", NodeKind::directory, C::applications},
        {"/Users/me/Photos.zip", NodeKind::directory, C::archives},
        {"/Users/me/report.KEY", NodeKind::file, C::documents},
        {"/Users/me/main.cpp", NodeKind::file, C::developer},
        {"/Users/me/song.flac", NodeKind::file, C::audio},
        {"/Users/me/clip.mkv", NodeKind::file, C::video},
        {"/Users/me/link.jpg", NodeKind::symlink, C::photos},
        {"/private/var/x", NodeKind::file, C::system},
        {"/Users/me/dotted.", NodeKind::file, C::other},
        // Extensions: letter case, length, a dot only in a folder's name, a hidden name.
        {"/Users/me/a.C", NodeKind::file, C::developer},
        {"/Users/me/a.Mm", NodeKind::file, C::developer},
        {"/Users/me/a.NUMBERS", NodeKind::file, C::documents},
        {"/Users/me/a.abcdefgh", NodeKind::file, C::other},
        {"/Users/me/a.numbersnumbers", NodeKind::file, C::other},
        {"/Users/me/pics.jpg/readme", NodeKind::file, C::other},
        {"/Users/me/.jpg", NodeKind::file, C::photos},
        {"/Applications/Tool.APP", NodeKind::package, C::applications},
        // Full lower-casing: the Kelvin sign becomes "k"; other non-ASCII extensions match no list.
        {"/Users/me/talk.\xE2\x84\xAA"
         "ey",
         NodeKind::file, C::documents},
        {"/Users/me/photo.jp\xC3\xA9", NodeKind::file, C::other},
        {"/Users/me/Backup/photo.jp\xC3\xA9", NodeKind::file, C::backups},
        // Linux counterparts.
        {"/usr/lib/libz.so", NodeKind::file, C::system},
        {"/etc/hosts", NodeKind::file, C::system},
        {"/boot/initrd", NodeKind::file, C::system},
        {"/var/lib/apt/lists/x", NodeKind::file, C::system},
        {"/opt/tool/bin/tool", NodeKind::file, C::system},
        {"/usr/share/doc/readme.md", NodeKind::file, C::documents},
        {"/home/me/src/usr/notes", NodeKind::file, C::other},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(category(c.path, c.kind), c.want) << c.path;
    }
}
