/*
 * Checks how a finished layout turns into drawable tiles with their texts, symbols, fill, wash and
 * opacity. layoutOf assembles the layout by hand, inputs supplies the label mode and number
 * format, and build joins the two into tiles; only does so for a single placement. Many cases sit
 * just on either side of a size limit. Label limits apply to the inset tile, which is smaller than
 * its placement by 3 points each way at depth 0 and by 2 at depth 1. The last tests cover the
 * links between tiles and restyle, which updates built tiles in place and has to agree with build.
 */
#include <gtest/gtest.h>

#include <memory>

#include "app/design/app_theme.h"
#include "app/features/shared/treemap_color_resolver.h"
#include "app/features/treemap/tile_scene.h"

namespace quorvane::app {
namespace {

namespace NTL = NestedTreemapLayout;
using TileScene::Content;
using TileScene::Tile;

// The first string is the decimal separator, which is why the expected texts read "1,0 KB" and
// "12,3 %".
const NumberLocale kGermanTiles{",", "."};

// Allocated bytes are twice the logical ones, so a text shows which basis it used: the default
// node reads "1,0 KB" in logical and "2,0 KB" in physical mode.
ScanNode makeNode(std::string id, NodeKind kind = NodeKind::file, std::int64_t bytes = 1000) {
    ScanNode n;
    n.id = id;
    n.name = id + ".dat";
    n.pathHint = "~/" + n.name;
    n.parentID = "root";
    n.kind = kind;
    n.category = FileCategory::photos;
    n.sizes.logicalBytes = bytes;
    n.sizes.allocatedBytes = bytes * 2;
    return n;
}

struct Placed {
    ScanNode node;
    double width, height;
    std::int64_t depth = 0;
    bool container = false;
};

// A layout of hand-made placements, so each threshold is hit exactly.
NTL::Result layoutOf(const std::vector<Placed>& placed, std::int64_t rootBytes = 0) {
    NTL::Result result;
    auto nodes = std::make_shared<std::vector<ScanNode>>();
    // The list is filled completely before the next loop takes addresses into it; a later
    // push_back could move the nodes and leave the nodeFor pointers dangling.
    for (const Placed& p : placed) nodes->push_back(p.node);
    // The result shares ownership of the list, which keeps the pointers in nodeFor valid after
    // this function returns.
    result.nodes = nodes;
    double x = 0;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        HierarchicalTreemapPlacement placement;
        placement.id = placed[i].node.id;
        placement.rect = Rect{x, 0, placed[i].width, placed[i].height};
        placement.depth = placed[i].depth;
        placement.isContainer = placed[i].container;
        placement.headerHeight = placed[i].container ? 20 : 0;
        // Placements stand side by side in one row, whatever their depth, so a child does not lie
        // inside its container here. Tests that need nesting set parentID themselves.
        x += placed[i].width;
        result.placements.push_back(placement);
        // The inset comes from the production function, so a limit met here is met in the same way
        // by a computed layout. placements, tileRects and nodeFor grow together and must stay the
        // same length.
        result.tileRects.push_back(NTL::insetRect(placement));
        result.nodeFor.push_back(&(*nodes)[i]);
    }
    result.index = std::make_shared<const NodeIndex>(*nodes);
    result.rootBytes = rootBytes;
    return result;
}

TileScene::Inputs inputs(TreemapLabelMode label = TreemapLabelMode::name) {
    TileScene::Inputs in;
    in.labelMode = label;
    in.locale = kGermanTiles;
    return in;
}

Tile only(const Placed& placed, const TileScene::Inputs& in = inputs(), std::int64_t rootBytes = 0) {
    auto tiles = TileScene::build(layoutOf({placed}, rootBytes), in);
    // An ASSERT macro cannot be used in a function that returns a value, so a wrong count is only
    // recorded here; at(0) then throws on an empty list instead of reading past its end.
    EXPECT_EQ(tiles.size(), 1u);
    return tiles.at(0);
}

std::vector<std::string> texts(const Tile& tile) {
    std::vector<std::string> out;
    for (const auto& text : tile.texts) out.push_back(text.text);
    return out;
}

TEST(TileScene, LeafLabelThresholdsUseTheInsetTile) {
    struct Case {
        double width, height;
        std::int64_t depth;
        TreemapLabelMode mode;
        bool block;
        std::size_t textCount;
    };
    // Depth 0 takes 3 points off each dimension and depth 1 takes 2, so 61 x 30 gives a 58 x 27
    // tile, still too small for a block, and half a point more each way gives one. A block can
    // exist without text: in size mode a 60 x 30 tile has room for the block but not for the
    // figure.
    const Case cases[] = {
        {61, 30, 0, TreemapLabelMode::name, false, 0},    // tile 58 x 27
        {61.5, 30.5, 0, TreemapLabelMode::name, true, 1}, // tile 58.5 x 27.5
        {200, 200, 0, TreemapLabelMode::none, false, 0},
        {62, 32, 1, TreemapLabelMode::size, true, 0},         // 60 x 30: the block stays empty
        {72, 42, 1, TreemapLabelMode::size, true, 1},         // 70 x 40: only the size
        {102, 38, 1, TreemapLabelMode::nameAndSize, true, 1}, // 100 x 36: no size line
        {102, 39, 1, TreemapLabelMode::nameAndSize, true, 2}, // 100 x 37: name and size
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << rawValue(c.mode));
        const Tile tile = only({makeNode("a"), c.width, c.height, c.depth}, inputs(c.mode));
        EXPECT_EQ(tile.labelBlock.has_value(), c.block);
        EXPECT_EQ(tile.texts.size(), c.textCount);
    }
    // The last row of the table again, now for the content: the name comes first and the size
    // follows in smaller, fainter type.
    const Tile both = only({makeNode("a"), 102, 39, 1}, inputs(TreemapLabelMode::nameAndSize));
    EXPECT_EQ(texts(both), (std::vector<std::string>{"a.dat", "1,0 KB"}));
    EXPECT_EQ(both.texts[1].size, 8);
    EXPECT_DOUBLE_EQ(both.texts[1].opacity, 0.8);
    auto physical = inputs(TreemapLabelMode::size);
    physical.sizeMode = TreemapSizeMode::physical;
    EXPECT_EQ(texts(only({makeNode("a"), 102, 39, 1}, physical)), (std::vector<std::string>{"2,0 KB"}));
}

TEST(TileScene, LeafNameFontLinesSymbolAndFill) {
    // This tile and the 131 x 59 one below lie on two sides of a step where font, line count and
    // padding change together: 8 points, one line and 5 of padding against 10 points, two lines
    // and 7.
    const Tile narrow = only({makeNode("a"), 103, 61, 0}); // tile 100 x 58
    ASSERT_EQ(narrow.texts.size(), 1u);
    EXPECT_EQ(narrow.texts[0].size, 8);
    EXPECT_EQ(narrow.texts[0].maxLines, 1);
    EXPECT_EQ(narrow.labelBlock->left(), 1.5 + 5);
    const Tile wide = only({makeNode("a"), 134, 62, 0}); // tile 131 x 59
    EXPECT_EQ(wide.texts[0].size, 10);
    EXPECT_EQ(wide.texts[0].maxLines, 2);
    EXPECT_EQ(wide.labelBlock->left(), 1.5 + 7);
    ASSERT_EQ(wide.symbols.size(), 1u);
    EXPECT_EQ(wide.symbols[0].name, "doc.fill");

    // Fill opacity falls with depth and stays at 0.93 from depth 2 on, as depth 5 shows; the
    // symbol shrinks at depth 2 as well. The tolerance allows for a colour's alpha being stored as
    // an integer: rounding to 1/255 steps is off by at most 0.002.
    for (const auto& [depth, opacity, symbol] :
         {std::tuple{0, 1.0, 9.0}, std::tuple{1, 0.97, 9.0}, std::tuple{2, 0.93, 7.0}, std::tuple{5, 0.93, 7.0}}) {
        SCOPED_TRACE(depth);
        const Tile tile = only({makeNode("a"), 200, 100, depth});
        EXPECT_NEAR(tile.fill.alphaF(), opacity, 0.003);
        EXPECT_EQ(tile.symbols.at(0).size, symbol);
    }
}

TEST(TileScene, LeafIconPrecedence) {
    // Carries both a folder match and a duplicate entry, to show that a directory then gets the
    // folder symbol and not the duplicate one.
    ScanNode exact = makeNode("a", NodeKind::directory);
    exact.folderMatch = FolderMatchSummary{};
    exact.duplicate = DuplicateSummary{"g", 2, 1, 50};
    ScanNode contained = makeNode("b", NodeKind::directory);
    contained.folderMatch = FolderMatchSummary{};
    // With this kind the match earns no symbol, so the directory ends up like the plain one, "f".
    contained.folderMatch->kind = FolderMatchKind::containedExactTree;
    ScanNode duplicateFile = makeNode("c");
    duplicateFile.duplicate = DuplicateSummary{"g", 2, 1, 50};
    const std::pair<ScanNode, std::optional<std::string>> cases[] = {
        {exact, "folder.fill"},
        {contained, std::nullopt},
        {duplicateFile, "square.on.square"},
        {makeNode("d"), "doc.fill"},
        {makeNode("e", NodeKind::package), "shippingbox.fill"},
        {makeNode("f", NodeKind::directory), std::nullopt},
        {makeNode("g", NodeKind::symlink), std::nullopt},
    };
    for (const auto& [n, icon] : cases) {
        SCOPED_TRACE(n.id);
        EXPECT_EQ(TileScene::leafIcon(n), icon);
    }
}

TEST(TileScene, ContainerHeader) {
    auto in = inputs(TreemapLabelMode::size);
    // At depth 1 a placement 110 wide gives a tile of 108, which is too narrow for the size text;
    // one point more shows it.
    const Tile at108 = only({makeNode("d", NodeKind::directory), 110, 80, 1, true}, in);
    EXPECT_EQ(at108.content, Content::container);
    EXPECT_TRUE(texts(at108).empty());
    const Tile at109 = only({makeNode("d", NodeKind::directory), 111, 80, 1, true}, in);
    EXPECT_EQ(texts(at109), (std::vector<std::string>{"1,0 KB"}));
    EXPECT_EQ(at109.texts[0].size, 7);

    auto selected = inputs(TreemapLabelMode::name);
    selected.selectedNodeID = "d";
    // A selected container has two symbols in a fixed order, first the one for its kind and then
    // the checkmark. At depth 0 its fill is fainter and its symbol larger than at depth 2 below.
    const Tile top = only({makeNode("d", NodeKind::package), 300, 120, 0, true}, selected);
    EXPECT_NEAR(top.fill.alphaF(), 0.82, 0.003);
    EXPECT_EQ(texts(top), (std::vector<std::string>{"d.dat"}));
    ASSERT_EQ(top.symbols.size(), 2u);
    EXPECT_EQ(top.symbols[0].name, "shippingbox.fill");
    EXPECT_EQ(top.symbols[0].size, 10);
    EXPECT_EQ(top.symbols[1].name, "checkmark.circle.fill");
    const Tile nested = only({makeNode("d", NodeKind::directory), 300, 120, 2, true});
    EXPECT_NEAR(nested.fill.alphaF(), 0.9, 0.003);
    EXPECT_EQ(nested.symbols.at(0).name, "folder.fill");
    EXPECT_EQ(nested.symbols.at(0).size, 8);

    // The same node is still selected, yet label mode none removes the checkmark along with the
    // kind's symbol.
    selected.labelMode = TreemapLabelMode::none;
    EXPECT_TRUE(only({makeNode("d", NodeKind::directory), 300, 120, 0, true}, selected).symbols.empty());
}

TEST(TileScene, HoverRelationAndDimming) {
    const std::set<std::string> related{"leaf-r", "dir-r"};
    auto in = inputs();
    // The inputs hold only a pointer to the set, so the set has to outlive every build that uses
    // them.
    in.relatedNodeIDs = &related;
    in.hoveredNodeID = "leaf-r";
    const auto tiles = TileScene::build(layoutOf({{makeNode("dir-r", NodeKind::directory), 200, 100, 0, true},
                                                  {makeNode("dir-x", NodeKind::directory), 200, 100, 0, true},
                                                  {makeNode("leaf-r"), 100, 100, 1},
                                                  {makeNode("leaf-x"), 100, 100, 1},
                                                  {makeNode("free", NodeKind::capacityFree), 100, 100, 0}}),
                                        in);
    ASSERT_EQ(tiles.size(), 5u);
    // Washes differ by role: a related container gets 0.09 and a hovered one 0.16, a related leaf
    // 0.12 and a hovered one 0.2. Tiles outside the set get no wash and fade to 0.28, free space
    // to 0.35.
    EXPECT_NEAR(tiles[0].wash->alphaF(), 0.09, 0.003);
    EXPECT_EQ(tiles[0].opacity, 1.0);
    EXPECT_FALSE(tiles[1].wash);
    EXPECT_EQ(tiles[1].opacity, 0.28);
    EXPECT_NEAR(tiles[2].wash->alphaF(), 0.2, 0.003);
    EXPECT_EQ(tiles[3].opacity, 0.28);
    EXPECT_EQ(tiles[4].content, Content::freeSpace);
    EXPECT_EQ(tiles[4].opacity, 0.35);

    in.hoveredNodeID = "dir-r";
    const Tile hoveredContainer = only({makeNode("dir-r", NodeKind::directory), 200, 100, 0, true}, in);
    EXPECT_NEAR(hoveredContainer.wash->alphaF(), 0.16, 0.003);
    in.hoveredNodeID = std::nullopt;
    EXPECT_NEAR(only({makeNode("leaf-r"), 100, 100, 1}, in).wash->alphaF(), 0.12, 0.003);

    in.selectedNodeID = "leaf-x";
    const Tile selected = only({makeNode("leaf-x"), 100, 100, 1}, in);
    // Selection does not lift the dimming: the tile is outside the related set and stays faded,
    // but still shows its checkmark.
    EXPECT_EQ(selected.opacity, 0.28);
    EXPECT_EQ(selected.symbols.back().name, "checkmark.circle.fill");
    // The placement is inset by 1 at depth 1, so the tile runs from 1 to 99. The 13 point mark
    // sits 6 points from the right and bottom edges, at 99 - 6 - 13 = 80.
    EXPECT_EQ(selected.symbols.back().box, QRectF(1 + 98 - 6 - 13, 1 + 98 - 6 - 13, 13, 13));
}

// The free tile's share: of the volume's capacity when it is known, else of the map's root.
TEST(TileScene, FreeSpacePercentage) {
    struct Case {
        const char* name;
        std::int64_t free, capacity, root;
        double percent;
    };
    // Capacity goes first if it is above zero, then the root's bytes; with neither the answer is 0
    // and nothing is divided by zero. 300 free of 200 would be 150 % and is held at 100.
    const Case cases[] = {
        // A 270 GB volume, 46 GB available, 56 GB scanned: 17 %, not the 45 % the map's root gives.
        {"of the volume", 46'000'000'000, 270'000'000'000, 102'000'000'000, 46.0 / 270.0 * 100},
        {"capacity unknown: of the root", 25, 0, 100, 25},
        {"neither known", 25, 0, 0, 0},
        {"inconsistent figures stay within 100", 300, 200, 0, 100},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(TileScene::freeSpacePercentage(c.free, c.capacity, c.root), c.percent) << c.name;
    }
}

TEST(TileScene, FreeSpaceTile) {
    // Logical bytes are zero here, so the "123 MB" expected below can only come from the allocated
    // figure.
    ScanNode free = makeNode("free", NodeKind::capacityFree, 0);
    free.sizes.allocatedBytes = 123'000'000;
    const Tile at180 = only({free, 183, 100, 0}, inputs(), 1'000'000'000); // tile 180 wide
    EXPECT_EQ(texts(at180), (std::vector<std::string>{"VERFÜGBAR", "123 MB", "12,3 % des Volumes",
                                                      "Frei · nicht in Größenrangfolge"}));
    EXPECT_EQ(at180.texts[1].size, 19);
    // One point wider than the tile above, 181 instead of 180, and the figure jumps from size 19
    // to 26.
    EXPECT_EQ(only({free, 184, 100, 0}, inputs(), 1'000'000'000).texts[1].size, 26);
    EXPECT_EQ(only({free, 184, 100, 0}, inputs(), 0).texts[2].text, "0,0 % des Volumes");
    EXPECT_EQ(TileScene::percentOfVolume(7, kGermanTiles), "7,0 % des Volumes");
    // With the volume's capacity known, the share is of the volume, not of the map's root.
    auto onVolume = inputs();
    // 46 of 270 GB is 17,0 %. The root passed below is 102 GB, which would give 45,1 %, so the
    // text shows which figure was used.
    onVolume.volumeCapacityBytes = 270'000'000'000;
    ScanNode volumeFree = free;
    volumeFree.sizes.allocatedBytes = 46'000'000'000;
    EXPECT_EQ(only({volumeFree, 184, 100, 0}, onVolume, 102'000'000'000).texts[2].text, "17,0 % des Volumes");

    auto dark = inputs();
    dark.scheme = ColorScheme::dark;
    dark.hoveredNodeID = "free";
    const Tile darkTile = only({free, 184, 100, 0}, dark, 1);
    // name() gives the colour as eight bit hex without alpha, so float rounding does not matter.
    // For the same reason the borders below are compared by rgb(), which also leaves alpha out,
    // with the alpha checked separately.
    EXPECT_EQ(darkTile.fill.name(), QColor::fromRgbF(0.125f, 0.125f, 0.125f).name());
    EXPECT_NEAR(darkTile.wash->alphaF(), 0.06, 0.003);
    EXPECT_NEAR(darkTile.dotColor.alphaF(), 0.1, 0.003);
    EXPECT_EQ(darkTile.border.rgb(), QColor(Qt::black).rgb());
    EXPECT_NEAR(darkTile.border.alphaF(), 0.55, 0.003);
    EXPECT_EQ(at180.border.rgb(), QColor(Qt::white).rgb());
    EXPECT_NEAR(at180.border.alphaF(), 0.9, 0.003);
    // Dots are counted from the tile's corner, not the placement's: 1.5 of inset plus the first
    // dot's offset of 9.
    EXPECT_EQ(at180.dots.front(), QPointF(1.5 + 9, 1.5 + 9));

    // A narrow tile (a comparison map's) keeps its figures whole: no symbol, dot, words or note.
    const Tile narrow = only({free, 91, 300, 0}, inputs(), 1'000'000'000);
    EXPECT_EQ(texts(narrow), (std::vector<std::string>{"VERFÜGBAR", "123 MB", "12,3 %"}));
    EXPECT_TRUE(narrow.symbols.empty());
    EXPECT_FALSE(narrow.badge);
    // Each line starts at the tile's inner edge and ends inside it.
    for (const auto& text : narrow.texts) {
        EXPECT_GE(text.box.left(), narrow.rect.left()) << text.text;
        EXPECT_LE(text.box.right(), narrow.rect.right()) << text.text;
    }
}

TEST(TileScene, PatternDots) {
    // The first dot lies at 9 and has to be strictly inside, so an extent of 9 holds none and 10
    // holds one. A second column fits in 24 but not in 23, which agrees with a step of 14: 9 + 14
    // = 23.
    EXPECT_TRUE(TileScene::patternDots(9, 100).empty());
    EXPECT_TRUE(TileScene::patternDots(100, 9).empty());
    EXPECT_EQ(TileScene::patternDots(10, 10), (std::vector<QPointF>{QPointF(9, 9)}));
    EXPECT_EQ(TileScene::patternDots(24, 24).size(), 4u);
    EXPECT_EQ(TileScene::patternDots(23, 24).size(), 2u);
}

TEST(TileScene, ThumbnailOverlayUsesThePlacementRectangle) {
    auto in = inputs();
    in.showsMediaPreviews = true;
    // Decides which nodes have a preview at all; an empty result means none, which is why the
    // directory below gets no overlay however large it is.
    in.previewablePath = [](const ScanNode& n) -> std::optional<std::string> {
        if (n.kind != NodeKind::file) return std::nullopt;
        return "/home/u/" + n.name;
    };
    // The limits are judged on the placement, 72 x 60, and not on its 69 x 57 tile. The two cases
    // after it fail on one side each, 70 wide and 54 high.
    const Tile yes = only({makeNode("a"), 72, 60, 0}, in);
    ASSERT_TRUE(yes.overlay);
    EXPECT_EQ(yes.overlay->path, "/home/u/a.dat");
    ASSERT_TRUE(yes.overlay->name);
    EXPECT_EQ(yes.overlay->name->text, "a.dat");
    EXPECT_FALSE(only({makeNode("a"), 70, 60, 0}, in).overlay);
    EXPECT_FALSE(only({makeNode("a"), 72, 54, 0}, in).overlay);
    EXPECT_FALSE(only({makeNode("d", NodeKind::directory), 200, 100, 0, true}, in).overlay);
    // Label mode none takes the name off the overlay but keeps the picture; switching previews off
    // removes the overlay although the path is still available.
    in.labelMode = TreemapLabelMode::none;
    const Tile unlabelled = only({makeNode("a"), 72, 60, 0}, in);
    ASSERT_TRUE(unlabelled.overlay);
    EXPECT_FALSE(unlabelled.overlay->name);
    in.showsMediaPreviews = false;
    EXPECT_FALSE(only({makeNode("a"), 72, 60, 0}, in).overlay);
}

TEST(TileScene, TooltipAndAccessibleName) {
    ScanNode free = makeNode("free", NodeKind::capacityFree, 5);
    EXPECT_EQ(TileScene::tooltip(makeNode("a"), TreemapSizeMode::logical, kGermanTiles), "~/a.dat · 1,0 KB");
    // The free node has 5 logical and 10 allocated bytes, and the tooltip reads 10 B even in
    // logical mode.
    EXPECT_EQ(TileScene::tooltip(free, TreemapSizeMode::logical, kGermanTiles), "~/free.dat · 10 B");
    EXPECT_EQ(TileScene::accessibleName(makeNode("a"), TreemapSizeMode::physical, kGermanTiles), "a.dat, 2,0 KB");
}

TEST(TileScene, PlacementsWithoutANodeDrawNothing) {
    NTL::Result layout = layoutOf({{makeNode("a"), 100, 100, 0}, {makeNode("b"), 100, 100, 0}});
    // The placement stays in the layout and only its node is gone. build skips it, so positions in
    // the tile list can differ from those in the layout: "b" is placement 1 but tile 0.
    layout.nodeFor[0] = nullptr;
    const auto tiles = TileScene::build(layout, inputs());
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_EQ(tiles[0].id, "b");
    EXPECT_EQ(tiles[0].fill.rgb(), TreemapColorResolver::color(makeNode("b"), TreemapColorMode::category,
                                                               AppTheme::TreemapPalette::opsCockpit)
                                       .rgb());
}

// A container, a child, a grandchild, a child whose container has no node and a second top tile.
NTL::Result nestedLayout() {
    NTL::Result layout = layoutOf({{makeNode("dir", NodeKind::directory), 200, 200, 0, true},
                                   {makeNode("sub", NodeKind::directory), 150, 150, 1, true},
                                   {makeNode("leaf"), 80, 80, 2},
                                   {makeNode("gone", NodeKind::directory), 100, 100, 0, true},
                                   {makeNode("orphan"), 60, 60, 1},
                                   {makeNode("top"), 100, 100, 0}});
    // layoutOf leaves parentID unset, so the nesting is added here; the rectangles do not show it,
    // as they stand in a row.
    layout.placements[1].parentID = "dir";
    layout.placements[2].parentID = "sub";
    layout.placements[4].parentID = "gone";
    layout.nodeFor[3] = nullptr;
    return layout;
}

TEST(TileScene, EachTileKnowsTheContainerItLiesIn) {
    const auto tiles = TileScene::build(nestedLayout(), inputs());
    ASSERT_EQ(tiles.size(), 5u);
    EXPECT_EQ(tiles[0].parent, std::nullopt);
    // A parent is a position in the tile list, not in the layout. "gone" is skipped, so "orphan"
    // moves from placement 4 to tile 3 and "top" from 5 to 4.
    EXPECT_EQ(tiles[1].parent, std::optional<std::size_t>(0));
    EXPECT_EQ(tiles[2].parent, std::optional<std::size_t>(1));
    EXPECT_EQ(tiles[3].id, "orphan");
    EXPECT_EQ(tiles[3].parent, std::nullopt); // its container draws nothing
    EXPECT_EQ(tiles[4].parent, std::nullopt);
}

// Restyling the old and the new hover's tiles gives the scene a whole build with the new hover gives.
TEST(TileScene, RestyleForANewHoverMatchesAWholeBuild) {
    const NTL::Result layout = nestedLayout();
    TileScene::Inputs in = inputs(TreemapLabelMode::nameAndSize);
    // The steps cover entering the map, moving from a leaf to a container, moving on to another
    // top tile, and leaving.
    for (const auto& [from, to] : std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>>{
             {std::nullopt, "leaf"}, {"leaf", "dir"}, {"dir", "top"}, {"top", std::nullopt}}) {
        in.hoveredNodeID = from;
        auto tiles = TileScene::build(layout, in);
        // The inputs must already hold the new hover when restyle runs, since it styles the named
        // tiles from them.
        in.hoveredNodeID = to;
        std::vector<std::string> ids;
        // The tile that loses the hover has to be named as well, or it would keep its wash.
        if (from) ids.push_back(*from);
        if (to) ids.push_back(*to);
        TileScene::restyle(tiles, layout, in, ids);
        const auto whole = TileScene::build(layout, in);
        ASSERT_EQ(tiles.size(), whole.size());
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            SCOPED_TRACE(tiles[i].id + " hovering " + to.value_or("nothing"));
            EXPECT_EQ(tiles[i].hovered, whole[i].hovered);
            EXPECT_EQ(tiles[i].wash, whole[i].wash);
            EXPECT_EQ(tiles[i].fill, whole[i].fill);
            EXPECT_EQ(tiles[i].parent, whole[i].parent);
            EXPECT_EQ(texts(tiles[i]), texts(whole[i]));
        }
    }
}

} // namespace
} // namespace quorvane::app
