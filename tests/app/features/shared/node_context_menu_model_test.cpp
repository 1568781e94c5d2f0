/*
 * Checks which scan nodes get a context menu, what it offers and which nodes can be previewed.
 * localPath turns a node's path hint into a real path from the home folder and a callable that
 * says whether a path exists, and the menu content must be there exactly when that path is. The
 * existence check is either a fixed set of paths or localItemExists over a temporary tree.
 * previewablePath takes no such check and decides from the hint, the kind and the category alone.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/features/shared/node_context_menu_model.h"
#include "engine/text/qv_strings.h"
#include "support/temp_tree.h"

namespace quorvane::app {
namespace {

// The identifier and the parent are fixed, so the nodes of a test differ only in hint, kind and
// category unless the test changes more.
ScanNode nodeAt(std::string hint, NodeKind kind = NodeKind::file, FileCategory category = FileCategory::other) {
    ScanNode node;
    node.id = "n";
    node.parentID = "root";
    node.pathHint = std::move(hint);
    node.kind = kind;
    node.category = category;
    return node;
}

TEST(NodeContextMenuModel, LocalURLResolvesOnlyHomeRelativeAndAbsoluteHintsOfExistingItems) {
    // Some entries are here to catch a wrong answer: "/home/ana/bob" exists so that "~bob",
    // misread as a name inside the home folder, would be found, and the path with the replacement
    // character exists so that only the rule against lossy names can refuse it.
    const std::set<std::string> onDisk = {"/home/ana",           "/home/ana/Bilder/a.jpg", "/srv/data",
                                          "/srv/mit Leer/ä.txt", "/srv/x\xEF\xBF\xBD",     "/x",
                                          "/home/ana/bob"};
    const auto exists = [&](const std::string& path) { return onDisk.contains(path); };
    struct Case {
        std::string hint;
        NodeKind kind;
        std::string home;
        std::optional<std::string> expected;
    };
    // Joining leaves exactly one slash: home "/home/ana/" gives no double slash, and "~/x" under
    // "/" becomes "/x", not "//x". An empty or relative home resolves nothing. The hint with a
    // zero byte is built with its length of 12, as the text would otherwise end at "/srv/data",
    // which exists.
    const std::vector<Case> cases = {
        {"~", NodeKind::directory, "/home/ana", "/home/ana"},
        {"~/Bilder/a.jpg", NodeKind::file, "/home/ana", "/home/ana/Bilder/a.jpg"},
        {"~/Bilder/a.jpg", NodeKind::file, "/home/ana/", "/home/ana/Bilder/a.jpg"},
        {"~/x", NodeKind::file, "/", "/x"},
        {"/srv/data", NodeKind::volume, "/home/ana", "/srv/data"},
        {"/srv/mit Leer/ä.txt", NodeKind::file, "/home/ana", "/srv/mit Leer/ä.txt"},
        // Gone since the scan.
        {"~/Bilder/b.jpg", NodeKind::file, "/home/ana", std::nullopt},
        {"/srv/gone", NodeKind::file, "/home/ana", std::nullopt},
        // Not a local path.
        {"", NodeKind::file, "/home/ana", std::nullopt},
        {"srv/data", NodeKind::directory, "/home/ana", std::nullopt},
        {"~bob", NodeKind::directory, "/home/ana", std::nullopt},
        {"~bob/x", NodeKind::file, "/home/ana", std::nullopt},
        {"~", NodeKind::directory, "", std::nullopt},
        {"~", NodeKind::directory, "home/ana", std::nullopt},
        // A name shown lossy: its bytes name another file, even one that exists.
        {"/srv/x\xEF\xBF\xBD", NodeKind::file, "/home/ana", std::nullopt},
        {std::string("/srv/data\0/x", 12), NodeKind::file, "/home/ana", std::nullopt},
        // Capacity pseudo-nodes never act on a file.
        {"/srv/data", NodeKind::capacityFree, "/home/ana", std::nullopt},
        {"/srv/data", NodeKind::capacityPurgeable, "/home/ana", std::nullopt},
        {"~", NodeKind::capacityUnattributed, "/home/ana", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(localPath(nodeAt(c.hint, c.kind), c.home, exists), c.expected) << c.hint << " home " << c.home;
        // The menu and the path must agree in each case, so that no menu opens for a node whose
        // actions would have no file to work on.
        EXPECT_EQ(nodeContextMenuContent(nodeAt(c.hint, c.kind), c.home, exists).has_value(), c.expected.has_value())
            << c.hint;
    }
}

TEST(NodeContextMenuModel, ARollUpNodeHasNoMenuEvenOverAnExistingPath) {
    quorvane::test::TempTree tree;
    // The hint is a directory that really exists, so a refusal can only come from the node being a
    // roll-up.
    ScanNode rollUp = nodeAt(tree.root(), NodeKind::rollUp);
    rollUp.id = "aggregate-1f";
    EXPECT_EQ(localPath(rollUp, "/home/ana", localItemExists), std::nullopt);
    EXPECT_FALSE(nodeContextMenuContent(rollUp, "/home/ana", localItemExists).has_value());
    // The counter-check: with an ordinary identifier and kind, the same hint resolves.
    rollUp.id = "node-1f";
    rollUp.kind = NodeKind::directory;
    EXPECT_EQ(localPath(rollUp, "/home/ana", localItemExists), tree.root());
}

TEST(NodeContextMenuModel, AFileDeletedAfterTheScanLosesItsMenu) {
    quorvane::test::TempTree tree;
    const std::string file = tree.write("report.pdf", "x");
    // The link itself is on disk, but its target is not.
    tree.symlink("dangling", "nowhere");
    const ScanNode node = nodeAt(file);
    // The path has to resolve before the file is removed, or the empty result afterwards would
    // prove nothing.
    ASSERT_EQ(localPath(node, "/home/ana", localItemExists), file);
    std::filesystem::remove(file);
    EXPECT_EQ(localPath(node, "/home/ana", localItemExists), std::nullopt);
    // Existence is judged by the link's target, so a dangling link counts as gone.
    EXPECT_EQ(localPath(nodeAt(tree.path("dangling")), "/home/ana", localItemExists), std::nullopt);
    EXPECT_EQ(localPath(nodeAt(tree.root(), NodeKind::directory), "/home/ana", localItemExists), tree.root());
}

TEST(NodeContextMenuModel, ItemsInOrderWithSymbolsShortcutsAndTheOpenTitleByKind) {
    const std::vector<NodeMenuItem> file = nodeContextMenuItems(nodeAt("/a"));
    // The order is part of the expectation, and other checks rely on it: the open item is at
    // position 2. The last flag is set for copying the path alone.
    const std::vector<NodeMenuItem> expected = {
        {NodeMenuAction::reveal, "Im Finder anzeigen", "folder", "", false},
        {NodeMenuAction::quickLook, "Schnellansicht", "eye", "Space", false},
        {NodeMenuAction::open, "Öffnen", "arrow.up.forward.app", "", false},
        {NodeMenuAction::copyPath, "Pfad kopieren", "doc.on.doc", "Ctrl+C", true},
    };
    EXPECT_EQ(file, expected);
    for (NodeKind kind :
         {NodeKind::volume, NodeKind::directory, NodeKind::package, NodeKind::file, NodeKind::symlink}) {
        // Only a plain directory gets the folder title; a volume and a package are opened under
        // the same title as a file.
        EXPECT_EQ(nodeContextMenuItems(nodeAt("/a", kind))[2].title,
                  kind == NodeKind::directory ? "Ordner öffnen" : "Öffnen");
    }
}

TEST(NodeContextMenuModel, TitlesComeFromTheStringTable) {
    quorvane::test::TempTree tree;
    // The table replaces only two of the titles, so the test also covers keys that it lacks.
    const auto table = QVStrings::StringTable::load(
        tree.write("Localizable.json",
                   R"({"de": {"Im Finder anzeigen": "Im Dateimanager anzeigen", "Ordner öffnen": "Aufmachen"}})"));
    ASSERT_TRUE(table);
    // The items are built while this scope is alive, because their titles are looked up at that
    // moment and the scope records the lookups.
    QVStrings::TableScope scope(*table);
    const auto items = nodeContextMenuItems(nodeAt("/a", NodeKind::directory));
    EXPECT_EQ(items[0].title, "Im Dateimanager anzeigen");
    // A key without an entry is shown as it stands, in German.
    EXPECT_EQ(items[1].title, "Schnellansicht");
    EXPECT_EQ(items[2].title, "Aufmachen");
    // A set ignores the order and repetition of the lookups. "Öffnen" must not be among the keys,
    // since a directory asks for "Ordner öffnen" instead.
    std::set<std::string> keys;
    for (const auto& lookup : scope.lookups()) keys.insert(lookup.key);
    EXPECT_EQ(keys, (std::set<std::string>{"Im Finder anzeigen", "Schnellansicht", "Ordner öffnen", "Pfad kopieren"}));
}

TEST(NodeContextMenuModel, PreviewablePathForMediaFilesAndDecodedPicturesWithALocalHint) {
    struct Case {
        std::string hint;
        NodeKind kind;
        FileCategory category;
        std::optional<std::string> expected;
    };
    // Photos, video, audio and documents qualify by category; otherwise the last extension
    // decides, in any letter case, so "b.WebP" passes and "alt.bmp.gz" does not. ".bmp" is a
    // hidden file's whole name and no extension. Symlinks and directories are refused whatever
    // their name or category, and so are hints that are relative, name another user's home or
    // contain a replacement character.
    const std::vector<Case> cases = {
        {"~/Bilder/a.jpg", NodeKind::file, FileCategory::photos, "/home/ana/Bilder/a.jpg"},
        {"/m/film.mkv", NodeKind::file, FileCategory::video, "/m/film.mkv"},
        {"/m/lied.flac", NodeKind::file, FileCategory::audio, "/m/lied.flac"},
        {"/m/brief.pdf", NodeKind::file, FileCategory::documents, "/m/brief.pdf"},
        {"/m/a.zip", NodeKind::file, FileCategory::archives, std::nullopt},
        {"/m/a.o", NodeKind::file, FileCategory::developer, std::nullopt},
        {"/m/other", NodeKind::file, FileCategory::other, std::nullopt},
        // Pictures decoded here by their name, whatever their category.
        {"/m/alt.bmp", NodeKind::file, FileCategory::other, "/m/alt.bmp"},
        {"~/Netz/b.WebP", NodeKind::file, FileCategory::other, "/home/ana/Netz/b.WebP"},
        {"/m/scan.tif", NodeKind::file, FileCategory::system, "/m/scan.tif"},
        {"/m/alt.bmp.gz", NodeKind::file, FileCategory::archives, std::nullopt},
        {"/m/.bmp", NodeKind::file, FileCategory::other, std::nullopt},
        {"/m/bild.svg", NodeKind::file, FileCategory::other, std::nullopt},
        {"/m/alt.bmp", NodeKind::symlink, FileCategory::other, std::nullopt},
        {"/m/Bilder.bmp", NodeKind::directory, FileCategory::other, std::nullopt},
        {"Bilder/a.bmp", NodeKind::file, FileCategory::other, std::nullopt},
        {"/m/Fotos", NodeKind::directory, FileCategory::photos, std::nullopt},
        {"/m/link.jpg", NodeKind::symlink, FileCategory::photos, std::nullopt},
        {"Bilder/a.jpg", NodeKind::file, FileCategory::photos, std::nullopt},
        {"~bob/a.jpg", NodeKind::file, FileCategory::photos, std::nullopt},
        {"/m/\xEF\xBF\xBD.jpg", NodeKind::file, FileCategory::photos, std::nullopt},
    };
    for (const Case& c : cases) {
        // None of these files has to exist: a path that comes back says only that the hint could
        // be resolved, not that the file is still there.
        EXPECT_EQ(previewablePath(nodeAt(c.hint, c.kind, c.category), "/home/ana"), c.expected) << c.hint;
    }
}

} // namespace
} // namespace quorvane::app
