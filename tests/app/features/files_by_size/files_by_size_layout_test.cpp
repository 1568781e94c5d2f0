/*
 * Checks the treemap of a scan's largest files, from node list to drawn tile.
 * FilesBySizeSelection::select picks files from a shared node list as indices into it, largest
 * first; FilesBySizeLayout::build turns that selection into rectangles, and tileAt leads from a
 * point back to a tile index. The coverage line is worked out from the selection, without a
 * layout. The style tests bypass this path and hand one node and a rectangle to
 * FilesBySizeTileStyle::of. Selection and layout are given the same size mode, since it governs
 * both order and area.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/features/files_by_size/files_by_size_layout.h"
#include "engine/scan/native_file_scanner.h"
#include "engine/support/cancellation.h"
#include "engine/vocabulary/scan_identity.h"
#include "support/scan_fixture.h"
#include "support/temp_tree.h"

namespace quorvane::app {
namespace {

// A negative allocated size stands for the logical one, so both size modes agree unless a test
// passes its own figure; an explicit 0 is kept. The id doubles as the name, which becomes the
// label text.
ScanNode filesBySizeNode(std::string id, NodeKind kind, std::int64_t logical, std::int64_t allocated = -1) {
    ScanNode n;
    n.id = id;
    n.name = id;
    n.parentID = "root";
    n.kind = kind;
    n.sizes.logicalBytes = logical;
    n.sizes.allocatedBytes = allocated < 0 ? logical : allocated;
    return n;
}

using FilesNodes = std::vector<ScanNode>;

// The ids come in tile order, so one comparison covers which files have a tile and how they are
// ranked.
std::vector<std::string> filesBySizeIDs(const FilesBySizeLayout& layout) {
    std::vector<std::string> ids;
    for (const auto& tile : layout.tiles()) ids.push_back(layout.node(tile).id);
    return ids;
}

// Selects without a zoom root and passes one mode to both steps. The local pointer ends on return
// while callers go on asking the layout for nodes, so the layout has to keep the list alive
// itself.
FilesBySizeLayout filesBySizeLaidOut(FilesNodes nodes, TreemapSizeMode mode = TreemapSizeMode::logical,
                                     QSizeF size = {800, 500}) {
    auto shared = std::make_shared<const FilesNodes>(std::move(nodes));
    return FilesBySizeLayout::build(FilesBySizeSelection::select(shared, std::nullopt, mode), mode, size);
}

// The 899 large files leave one of the 900 places for two files of 5 bytes, so the cut falls
// inside a tie. The selection is in descending order, hence its last entry is the one that won
// that place.
TEST(FilesBySizeLayout, KeepsThe900LargestFilesDroppingTheLaterAtATie) {
    FilesNodes nodes;
    for (int i = 0; i < 899; ++i) nodes.push_back(filesBySizeNode("big-" + std::to_string(i), NodeKind::file, 1000));
    nodes.push_back(filesBySizeNode("tie-first", NodeKind::file, 5));
    nodes.push_back(filesBySizeNode("tie-later", NodeKind::file, 5));
    const auto shared = std::make_shared<const FilesNodes>(nodes);
    const FilesBySizeSelection selection = FilesBySizeSelection::select(shared, std::nullopt, TreemapSizeMode::logical);
    ASSERT_EQ(selection.files.size(), 900u);
    EXPECT_EQ((*shared)[selection.files.back()].id, "tie-first");
    const auto ids = filesBySizeIDs(FilesBySizeLayout::build(selection, TreemapSizeMode::logical, {800, 500}));
    EXPECT_EQ(ids.size(), 900u);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "tie-later"), 0);

    // 901 distinct sizes: the smallest goes.
    nodes.clear();
    // Sizes run from 2000 down to 1100, with f900 the smallest, so no tie decides which file drops
    // out.
    for (int i = 0; i < 901; ++i) nodes.push_back(filesBySizeNode("f" + std::to_string(i), NodeKind::file, 2000 - i));
    const auto distinct = filesBySizeIDs(filesBySizeLaidOut(nodes));
    EXPECT_EQ(distinct.size(), 900u);
    EXPECT_EQ(std::count(distinct.begin(), distinct.end(), "f900"), 0);
}

TEST(FilesBySizeLayout, OnlyFilesAndAnEmptyFileWeighsOne) {
    const FilesBySizeLayout layout = filesBySizeLaidOut(
        {filesBySizeNode("dir", NodeKind::directory, 100), filesBySizeNode("pkg", NodeKind::package, 100),
         filesBySizeNode("link", NodeKind::symlink, 100), filesBySizeNode("free", NodeKind::capacityFree, 100),
         filesBySizeNode("purge", NodeKind::capacityPurgeable, 100),
         filesBySizeNode("rest", NodeKind::capacityUnattributed, 100), filesBySizeNode("vol", NodeKind::volume, 100),
         filesBySizeNode("empty", NodeKind::file, 0), filesBySizeNode("one", NodeKind::file, 1)},
        TreemapSizeMode::logical, {100, 100});
    ASSERT_EQ(filesBySizeIDs(layout), (std::vector<std::string>{"empty", "one"})); // equal weights by id
    // An empty file is weighed as 1, the same as the one-byte file, so each takes half of 100 ×
    // 100, or 5000. With a weight of 0 its tile would have no area.
    EXPECT_DOUBLE_EQ(layout.tiles()[0].rect.width() * layout.tiles()[0].rect.height(), 5000);
}

TEST(FilesBySizeLayout, SizeModeReordersAndARepeatedIdentifierShowsOnce) {
    // The allocated sizes 9000, 10 and 5 run against the logical 10, 20 and 30, so the two modes
    // must give opposite orders.
    const FilesNodes nodes{filesBySizeNode("a", NodeKind::file, 10, 9000), filesBySizeNode("b", NodeKind::file, 20, 10),
                           filesBySizeNode("c", NodeKind::file, 30, 5)};
    EXPECT_EQ(filesBySizeIDs(filesBySizeLaidOut(nodes, TreemapSizeMode::logical)),
              (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(filesBySizeIDs(filesBySizeLaidOut(nodes, TreemapSizeMode::physical)),
              (std::vector<std::string>{"a", "b", "c"}));
    // A repeated identifier: the larger copy keeps the one tile.
    const FilesBySizeLayout repeated =
        filesBySizeLaidOut({filesBySizeNode("x", NodeKind::file, 10), filesBySizeNode("y", NodeKind::file, 20),
                            filesBySizeNode("x", NodeKind::file, 99)});
    ASSERT_EQ(filesBySizeIDs(repeated), (std::vector<std::string>{"x", "y"}));
    // The id cannot tell the two copies apart; reading 99 through node() shows that the tile
    // points at the larger one.
    EXPECT_EQ(repeated.node(repeated.tiles()[0]).sizes.logicalBytes, 99);
}

TEST(FilesBySizeLayout, ASharedEdgeBelongsToTheTileWhoseMinimumEdgeItIs) {
    const FilesBySizeLayout layout =
        filesBySizeLaidOut({filesBySizeNode("left", NodeKind::file, 50), filesBySizeNode("right", NodeKind::file, 50)},
                           TreemapSizeMode::logical, {100, 50});
    ASSERT_EQ(layout.tiles().size(), 2u);
    const QRectF first = layout.tiles()[0].rect;
    const QRectF second = layout.tiles()[1].rect;
    // The two halves meet at x = 50.
    ASSERT_DOUBLE_EQ(first.right(), second.left());
    // A tile holds its left edge but not its right one, so a point on the common edge has one
    // owner, here index 1. By the same rule x = 100, the outer right edge, belongs to no tile,
    // while the corner (0, 0) belongs to tile 0.
    const auto hit = layout.tileAt({second.left(), 10});
    ASSERT_TRUE(hit);
    EXPECT_EQ(*hit, 1u);
    EXPECT_EQ(layout.tileAt({first.left(), 0}), std::optional<std::size_t>(0));
    EXPECT_EQ(layout.tileAt({100, 10}), std::nullopt);
    EXPECT_EQ(layout.tileAt({-1, 10}), std::nullopt);
}

// One row of the label table. Without a label the tile shows no text, and points is then not
// compared.
struct FilesLabelCase {
    double width;
    double height;
    TreemapLabelMode mode;
    std::optional<std::string> label;
    int points;
};

TEST(FilesBySizeTileStyle, LabelsBySizeAndMode) {
    const ScanNode file = filesBySizeNode("movie.mov", NodeKind::file, 1'500'000);
    // Rows sit on both sides of each limit. Text needs a width above 66 and a height above 30; in
    // nameAndSize the second line appears at height 45 but not at 44; the type grows from 8 to 10
    // points between widths 150 and 151.
    const FilesLabelCase cases[] = {
        {66, 80, TreemapLabelMode::name, std::nullopt, 0},
        {120, 30, TreemapLabelMode::name, std::nullopt, 0},
        {67, 31, TreemapLabelMode::name, "movie.mov", 8},
        {67, 31, TreemapLabelMode::none, std::nullopt, 0},
        {67, 44, TreemapLabelMode::nameAndSize, "movie.mov", 8},
        {67, 45, TreemapLabelMode::nameAndSize, "movie.mov\n1.5 MB", 8},
        {150, 31, TreemapLabelMode::size, "1.5 MB", 8},
        {151, 31, TreemapLabelMode::size, "1.5 MB", 10},
    };
    for (const FilesLabelCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        FilesBySizeTileStyle::Input input;
        input.rect = QRectF(3, 4, c.width, c.height);
        input.labelMode = c.mode;
        const auto style = FilesBySizeTileStyle::of(file, input, NumberLocale::posix());
        EXPECT_EQ(style.label, c.label);
        if (c.label) {
            EXPECT_EQ(style.labelPoints, c.points);
            // The box leaves 6 at the left and right and 5 at the top and bottom. For 67 × 31 it
            // starts at (3 + 6, 4 + 5) and measures 55 × 21; the tile's origin is not (0, 0), so a
            // box that ignored it would fail.
            EXPECT_EQ(style.labelBox, QRectF(9, 9, c.width - 12, c.height - 10));
        }
    }
}

TEST(FilesBySizeTileStyle, InsetDimmingAndThinTiles) {
    const ScanNode file = filesBySizeNode("f", NodeKind::file, 1);
    FilesBySizeTileStyle::Input input;
    input.rect = QRectF(0, 0, 10, 10);
    auto style = FilesBySizeTileStyle::of(file, input, NumberLocale::posix());
    EXPECT_TRUE(style.drawn);
    // 0.75 comes off each side, leaving 10 − 1.5 = 8.5.
    EXPECT_EQ(style.tile, QRectF(0.75, 0.75, 8.5, 8.5));
    EXPECT_DOUBLE_EQ(style.opacity, 1);
    input.relatedShown = true;
    // Once relatedShown is set, a tile that is neither related nor hovered fades to 0.24; either
    // of the two brings it back to full opacity. The flag stays on for the checks that follow.
    EXPECT_DOUBLE_EQ(FilesBySizeTileStyle::of(file, input, NumberLocale::posix()).opacity, 0.24);
    input.hovered = true;
    EXPECT_DOUBLE_EQ(FilesBySizeTileStyle::of(file, input, NumberLocale::posix()).opacity, 1);
    input.hovered = false;
    input.related = true;
    EXPECT_DOUBLE_EQ(FilesBySizeTileStyle::of(file, input, NumberLocale::posix()).opacity, 1);
    input.rect = QRectF(0, 0, 2, 10); // T is 0.5 wide
    EXPECT_FALSE(FilesBySizeTileStyle::of(file, input, NumberLocale::posix()).drawn);
    // 2.01 − 1.5 = 0.51 lies just over the limit, while exactly 0.5 is not drawn.
    input.rect = QRectF(0, 0, 2.01, 10);
    EXPECT_TRUE(FilesBySizeTileStyle::of(file, input, NumberLocale::posix()).drawn);
}

// The line above the tiles says what part of the scope they cover: all of it, or the largest files
// of how many, in bytes of how many; below a zoom root, of that folder.
TEST(FilesBySizeLayout, TheCoverageLineSaysWhatPartOfTheScopeTheTilesCover) {
    // The decimal mark comes first and the grouping mark second: 12345 becomes 12.345 and 3000
    // bytes become 3,0 KB.
    const NumberLocale german{",", "."};
    // Adds the parent and the file count that filesBySizeNode does not take; the line's totals
    // depend on them, because a roll-up stands for many files in one node.
    const auto child = [](std::string id, std::string parent, NodeKind kind, std::int64_t bytes, std::int64_t files) {
        ScanNode n = filesBySizeNode(std::move(id), kind, bytes);
        n.parentID = std::move(parent);
        n.fileCount = files;
        return n;
    };
    // A home of 203 MB in 12,345 files, of which the list holds two (the rest in a roll-up), and the
    // free space beside it.
    const FilesNodes home{child("home", "root", NodeKind::directory, 203'000'000, 12'345),
                          child("video", "home", NodeKind::file, 120'000'000, 1),
                          child("typescript", "home", NodeKind::file, 8'400'000, 1),
                          child("aggregate-home", "home", NodeKind::rollUp, 74'600'000, 12'343),
                          child("free", "root", NodeKind::capacityFree, 900'000'000, 0)};
    const auto shared = std::make_shared<const FilesNodes>(home);
    const auto top = FilesBySizeSelection::select(shared, std::nullopt, TreemapSizeMode::logical);
    EXPECT_EQ(top.shownBytes, 128'400'000);
    // The totals are those of home: 2 + 12,343 files and 128.4 + 74.6 = 203 MB. The 900 MB of free
    // space must not enter them.
    EXPECT_EQ(filesBySizeCoverage(top, german), "Die 2 größten von 12.345 Dateien · 128 MB von 203 MB");
    // home is the one top entry that holds files, so zooming into it leaves the line as it was.
    const auto zoomed = FilesBySizeSelection::select(shared, std::string("home"), TreemapSizeMode::logical);
    EXPECT_EQ(filesBySizeCoverage(zoomed, german), "Die 2 größten von 12.345 Dateien · 128 MB von 203 MB");

    // Every file of the scope shown; one file in the singular.
    const FilesNodes all{child("d", "root", NodeKind::directory, 3'000, 2), child("a", "d", NodeKind::file, 2'000, 1),
                         child("b", "d", NodeKind::file, 1'000, 1)};
    const auto every =
        FilesBySizeSelection::select(std::make_shared<const FilesNodes>(all), std::nullopt, TreemapSizeMode::logical);
    EXPECT_EQ(filesBySizeCoverage(every, german), "Alle 2 Dateien · 3,0 KB");
    const FilesNodes single{child("d", "root", NodeKind::directory, 5'000, 1),
                            child("a", "d", NodeKind::file, 5'000, 1)};
    const auto one = FilesBySizeSelection::select(std::make_shared<const FilesNodes>(single), std::nullopt,
                                                  TreemapSizeMode::logical);
    EXPECT_EQ(filesBySizeCoverage(one, german), "1 Datei · 5,0 KB");
    const FilesNodes largest{child("d", "root", NodeKind::directory, 9'000, 3),
                             child("a", "d", NodeKind::file, 5'000, 1),
                             child("aggregate-d", "d", NodeKind::rollUp, 4'000, 2)};
    // One file shown out of three has a wording of its own; the roll-up's 4,000 bytes count in the
    // total but not among the shown.
    EXPECT_EQ(filesBySizeCoverage(FilesBySizeSelection::select(std::make_shared<const FilesNodes>(largest),
                                                               std::nullopt, TreemapSizeMode::logical),
                                  german),
              "1 Datei, die größte von 3 · 5,0 KB von 9,0 KB");
    // With no nodes there is no line at all, rather than one that counts zero files.
    EXPECT_EQ(filesBySizeCoverage(FilesBySizeSelection::select(std::make_shared<const FilesNodes>(FilesNodes{}),
                                                               std::nullopt, TreemapSizeMode::logical),
                                  german),
              std::nullopt);
}

// Below the coverage line: the tiles fill the area they are given, not the whole canvas.
TEST(FilesBySizeLayout, TilesFillTheAreaTheyAreGiven) {
    auto shared = std::make_shared<const FilesNodes>(
        FilesNodes{filesBySizeNode("a", NodeKind::file, 600), filesBySizeNode("b", NodeKind::file, 400)});
    const auto selection = FilesBySizeSelection::select(shared, std::nullopt, TreemapSizeMode::logical);
    const FilesBySizeLayout layout =
        FilesBySizeLayout::build(selection, TreemapSizeMode::logical, QRectF(0, 20, 800, 480));
    // A null rectangle is neutral in united, so the first tile sets the bounds instead of
    // stretching them to the origin.
    QRectF around;
    for (const auto& tile : layout.tiles()) around = around.united(tile.rect);
    EXPECT_EQ(around, QRectF(0, 20, 800, 480));
    EXPECT_FALSE(layout.tileAt({400, 10}));
}

// Over a scanned tree whose largest files lie below the visual depth: they have tiles, largest
// first, before the small files near the top, and the line names the scope's files and bytes.
TEST(FilesBySizeLayout, TheLargestFilesOfAScanWhereverTheyLie) {
    quorvane::test::TempTree tree;
    tree.write("a/b/c/d/e/f/g/video.bin", quorvane::test::patternedContents('v', 120'000));
    tree.write("p/one/node_modules/ts/lib/typescript.js", quorvane::test::patternedContents('t', 84'000));
    tree.write("p/two/node_modules/ts/lib/typescript.js", quorvane::test::patternedContents('t', 84'000));
    for (int i = 0; i < 20; ++i) {
        tree.write("notes/n" + std::to_string(i), quorvane::test::patternedContents('n', 500));
    }
    NativeScanOptions options = quorvane::test::scanOptions();
    // Seven folders lie above video.bin and five above each typescript.js, so all three are deeper
    // than this limit and must still be selected.
    options.maximumVisualDepth = 2;
    options.duplicateVerification = DuplicateVerificationDepth::none;
    NativeScanCancellation token;
    auto nodes = std::make_shared<const FilesNodes>(NativeFileScanner::scan(tree.root(), options, token).nodes);
    const auto selection = FilesBySizeSelection::select(nodes, std::nullopt, TreemapSizeMode::logical);
    ASSERT_EQ(selection.files.size(), 23u);
    std::vector<std::string> first;
    for (std::size_t i = 0; i < 3; ++i) first.push_back((*nodes)[selection.files[i]].pathHint);
    const std::vector<std::string> expected{
        NativeFileScanner::pathHint(tree.path("a/b/c/d/e/f/g/video.bin")),
        NativeFileScanner::pathHint(tree.path("p/one/node_modules/ts/lib/typescript.js")),
        NativeFileScanner::pathHint(tree.path("p/two/node_modules/ts/lib/typescript.js"))};
    EXPECT_EQ(first, expected);
    // 120,000 + 2 × 84,000 + 20 × 500 = 298,000 bytes, so the depth limit has taken nothing from
    // the total.
    EXPECT_EQ(filesBySizeCoverage(selection, NumberLocale{",", "."}), "Alle 23 Dateien · 298 KB");
}

} // namespace
} // namespace quorvane::app
