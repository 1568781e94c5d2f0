/*
 * Checks how scan nodes are grouped by file category into clusters of tiles, and what text, shape
 * and opacity these get. The helpers build nodes and hand them to TypeClusterLayout::build, whose
 * result tells which tile lies at a point, which node a tile shows and which piece of a roll-up it
 * stands for. Bytes that no listed file or category explains go to a separate unlisted cluster,
 * and several tests check that they are counted once. Header and tile style are computed from a
 * cluster or a small input struct, so they can be tested on hand-made values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/features/type_clusters/type_cluster_layout.h"

namespace quorvane::app {
namespace {

// Makes a top-level node. Both sizes are equal, so the size mode makes no difference to a tile,
// and the id doubles as the name.
ScanNode typeClusterNode(std::string id, FileCategory category, std::int64_t bytes, NodeKind kind = NodeKind::file) {
    ScanNode n;
    n.id = id;
    n.name = id;
    n.parentID = "root";
    n.kind = kind;
    n.category = category;
    n.sizes.logicalBytes = bytes;
    n.sizes.allocatedBytes = bytes;
    return n;
}

// Lays out the top level, without a zoom root or a child index. The list is taken by value, so a
// caller can go on using its own nodes.
TypeClusterLayout typeClusterBuilt(std::vector<ScanNode> nodes, QSizeF size = {800, 500}) {
    return TypeClusterLayout::build(std::make_shared<const std::vector<ScanNode>>(std::move(nodes)), std::nullopt,
                                    TreemapSizeMode::logical, size);
}

TEST(TypeClusterLayout, KeepsThe220LargestTilesButTotalsEveryFile) {
    std::vector<ScanNode> nodes;
    // Sizes fall from 1000 to 780, so "v220" is the smallest of the 221 and the one left without a
    // tile. Its 780 bytes still count in the total of 196690.
    for (int i = 0; i < 221; ++i)
        nodes.push_back(typeClusterNode("v" + std::to_string(i), FileCategory::video, 1000 - i));
    nodes.push_back(typeClusterNode("folder", FileCategory::video, 99999, NodeKind::directory));
    const TypeClusterLayout layout = typeClusterBuilt(nodes, {1200, 900});
    // The folder lists none of what it holds: its bytes lie in no known category.
    ASSERT_EQ(layout.clusters().size(), 2u);
    // The folder is marked as video itself, yet its 99999 bytes must not join the Video cluster.
    const auto& unlisted = layout.clusters()[1];
    EXPECT_TRUE(unlisted.unlisted);
    EXPECT_EQ(unlisted.title, "nicht einzeln erfasst");
    EXPECT_EQ(unlisted.totalBytes, 99999);
    ASSERT_EQ(unlisted.tiles.size(), 1u);
    EXPECT_EQ(layout.node(unlisted.tiles[0]).id, "folder");
    const auto& cluster = layout.clusters()[0];
    EXPECT_FALSE(cluster.unlisted);
    EXPECT_EQ(cluster.tiles.size(), 220u);
    std::int64_t total = 0;
    for (int i = 0; i < 221; ++i) total += 1000 - i;
    EXPECT_EQ(cluster.totalBytes, total);
    EXPECT_EQ(cluster.title, "Video");
    for (const auto& tile : cluster.tiles) EXPECT_NE(layout.node(tile).id, "v220");
    // The header puts the given size text behind the title as it stands; it does not work out the
    // size from the cluster.
    EXPECT_EQ(TypeClusterHeader::of(cluster, "0 B").text, "Video · 0 B");
}

TEST(TypeClusterLayout, ZeroCategoriesGetNoClusterAndEqualTotalsGoByRawValue) {
    // Archives and audio both total 50, and archives come first although "song" is listed earlier:
    // a tie does not go by list order. Documents total 0, so four categories give three clusters.
    const TypeClusterLayout layout = typeClusterBuilt(
        {typeClusterNode("song", FileCategory::audio, 50), typeClusterNode("zip", FileCategory::archives, 50),
         typeClusterNode("empty-doc", FileCategory::documents, 0), typeClusterNode("empty", FileCategory::archives, 0),
         typeClusterNode("misc", FileCategory::other, 10)});
    ASSERT_EQ(layout.clusters().size(), 3u);
    EXPECT_EQ(layout.clusters()[0].category, FileCategory::archives);
    EXPECT_EQ(layout.clusters()[1].category, FileCategory::audio);
    EXPECT_EQ(layout.clusters()[2].title, "Sonstiges");
    // An empty file in a category with bytes still gets a tile.
    EXPECT_EQ(layout.clusters()[0].tiles.size(), 2u);
    EXPECT_TRUE(typeClusterBuilt({typeClusterNode("e", FileCategory::photos, 0)}).clusters().empty());
    EXPECT_TRUE(typeClusterBuilt({}).clusters().empty());
}

TEST(TypeClusterLayout, InnerRectangleAndHeaderWidth) {
    // The inner rectangle leaves 2 at the sides and the bottom and 20 at the top for the header:
    // 100 - 4 = 96 wide, 50 - 22 = 28 high. A width of 3 would give -1 and is raised to 0.
    EXPECT_EQ(TypeClusterLayout::innerRect(QRectF(10, 20, 100, 50)), QRectF(12, 40, 96, 28));
    EXPECT_EQ(TypeClusterLayout::innerRect(QRectF(0, 0, 3, 22)), QRectF(2, 20, 0, 0));
    // 22 high: no room for tiles.
    const TypeClusterLayout flat = typeClusterBuilt({typeClusterNode("a", FileCategory::photos, 5)}, {300, 22});
    // The cluster stays even without room; just its tiles are left out.
    ASSERT_EQ(flat.clusters().size(), 1u);
    EXPECT_TRUE(flat.clusters()[0].tiles.empty());

    TypeClusterLayout::Cluster cluster;
    cluster.title = "Fotos";
    // The text gets the cluster's width less 7 at either side: 70 leaves 56, too little for the
    // header, and 71 leaves 57. The box starts at 5 + 7 = 12 across and 6 + 4 = 10 down.
    cluster.rect = QRectF(5, 6, 70, 40);
    EXPECT_EQ(TypeClusterHeader::of(cluster, "1 KB").text, std::nullopt);
    cluster.rect = QRectF(5, 6, 71, 40);
    const TypeClusterHeader header = TypeClusterHeader::of(cluster, "1 KB");
    EXPECT_EQ(header.text, "Fotos · 1 KB");
    EXPECT_EQ(header.box, QRectF(12, 10, 57, 14));
}

TEST(TypeClusterLayout, OnlyTilesHit) {
    // A single file makes one cluster that fills the view, so its tiles lie between (2, 20) and
    // (298, 198) and the points below can be read off those margins.
    const TypeClusterLayout layout = typeClusterBuilt({typeClusterNode("a", FileCategory::photos, 5)}, {300, 200});
    ASSERT_EQ(layout.clusters().size(), 1u);
    EXPECT_EQ(layout.tileAt({150, 10}), std::nullopt); // the header band
    EXPECT_EQ(layout.tileAt({1, 100}), std::nullopt);  // the left margin
    // A hit is a pair of cluster and tile index; with one cluster the first is 0.
    const auto hit = layout.tileAt({150, 100});
    ASSERT_TRUE(hit);
    EXPECT_EQ(layout.node(layout.clusters()[0].tiles[hit->second]).id, "a");
}

ScanNode typeClusterChild(std::string id, std::string parent, FileCategory category, std::int64_t bytes,
                          NodeKind kind = NodeKind::file) {
    // typeClusterNode sets "root" as the parent, so the real one has to be put in afterwards.
    ScanNode n = typeClusterNode(std::move(id), category, bytes, kind);
    n.parentID = std::move(parent);
    return n;
}

// A folder of a 40-byte photo and a roll-up of 450 bytes in 6 files: 300 of video in 3 files, 120 of
// audio in 2, and 30 bytes in 1 file of no known category.
std::vector<ScanNode> typeClusterRollUpTree() {
    ScanNode rollUp = typeClusterChild("aggregate-f", "f", FileCategory::other, 450, NodeKind::rollUp);
    // The name counts 3 elements while the file count is 6, so a text built from the wrong figure
    // shows.
    rollUp.name = "3 kleinere Elemente";
    rollUp.fileCount = 6;
    rollUp.categorySizes = {{FileCategory::video, 300, 300, 3}, {FileCategory::audio, 120, 120, 2}};
    // The roll-up has to stay third, because a test below takes it as nodes[2]. The folder's 490
    // is exactly 40 + 450, so it adds no unlisted bytes of its own.
    return {typeClusterChild("f", "root", FileCategory::other, 490, NodeKind::directory),
            typeClusterChild("pic", "f", FileCategory::photos, 40), rollUp};
}

// Finds the first tile of a node, cluster by cluster; a roll-up can have tiles in several
// clusters, and then the later ones are not reported. The indexes are written just on success, and
// the pointer leads into the layout's tiles, so it must not be used after the layout is gone.
const TypeClusterLayout::Tile* typeClusterTileOf(const TypeClusterLayout& layout, const std::string& id,
                                                 std::size_t* cluster = nullptr, std::size_t* tile = nullptr) {
    for (std::size_t c = 0; c < layout.clusters().size(); ++c) {
        const auto& tiles = layout.clusters()[c].tiles;
        for (std::size_t t = 0; t < tiles.size(); ++t) {
            if (layout.node(tiles[t]).id != id) continue;
            if (cluster) *cluster = c;
            if (tile) *tile = t;
            return &tiles[t];
        }
    }
    return nullptr;
}

// A piece of a roll-up is named by its own files, never by the whole roll-up's count; a file and a
// folder's piece keep their names.
TEST(TypeClusterLayout, APieceIsNamedByItsOwnCount) {
    std::vector<ScanNode> nodes = typeClusterRollUpTree();
    // A folder without children whose one category covers its whole 70 bytes. It gets a tile in
    // the Audio cluster beside the roll-up's piece, but under its own name.
    nodes.push_back(typeClusterChild("rest", "root", FileCategory::other, 70, NodeKind::directory));
    nodes.back().categorySizes = {{FileCategory::audio, 70, 70, 1}};
    const TypeClusterLayout layout = typeClusterBuilt(nodes, {900, 600});
    const NumberLocale german{",", "."};
    // Names keep the order of the tiles, so in Audio the roll-up's 120 bytes come before the 70 of
    // "rest". A title without a cluster yields an empty list, and the comparison then fails.
    std::map<std::string, std::vector<std::string>> names; // by cluster title
    for (std::size_t c = 0; c < layout.clusters().size(); ++c) {
        for (std::size_t t = 0; t < layout.clusters()[c].tiles.size(); ++t) {
            names[layout.clusters()[c].title].push_back(layout.tileName(c, t, german));
        }
    }
    EXPECT_EQ(names["Video"], (std::vector<std::string>{"3 kleinere Video-Dateien"}));
    EXPECT_EQ(names["Audio"], (std::vector<std::string>{"2 kleinere Audio-Dateien", "rest"}));
    EXPECT_EQ(names["nicht einzeln erfasst"], (std::vector<std::string>{"1 kleinere Datei"}));
    EXPECT_EQ(names["Fotos"], (std::vector<std::string>{"pic"}));
    // A cluster index out of range gives an empty name.
    EXPECT_EQ(layout.tileName(99, 0, german), "");

    // One file of a category is said in the singular; counts are grouped in the locale.
    const struct {
        // No category means the unlisted piece. That is not the same as other, which has a wording
        // of its own with "sonstige".
        std::optional<FileCategory> category;
        std::int64_t files;
        const char* name;
    } forms[] = {
        {FileCategory::audio, 1, "1 kleinere Audio-Datei"},
        {FileCategory::photos, 1, "1 kleineres Foto"},
        {FileCategory::photos, 58, "58 kleinere Fotos"},
        {FileCategory::documents, 1, "1 kleineres Dokument"},
        {FileCategory::archives, 2, "2 kleinere Archive"},
        {FileCategory::other, 1'234, "1.234 kleinere sonstige Dateien"},
        {std::nullopt, 1, "1 kleinere Datei"},
        {std::nullopt, 0, "0 kleinere Dateien"},
    };
    // Refers into the vector, so no node may be added from here on.
    const ScanNode& rollUp = nodes[2];
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        // The 1 in the part is its bytes and plays no role in the name; category and file count
        // decide it.
        EXPECT_EQ(partName(rollUp, NodePart{rollUp.id, form.category, 1, form.files}, german), form.name);
    }
    // A folder's piece, or one whose count is not known, keeps the node's name.
    EXPECT_EQ(partName(nodes.back(), NodePart{"rest", FileCategory::audio, 70, 1}, german), "rest");
    EXPECT_EQ(partName(rollUp, NodePart{rollUp.id, std::nullopt, 1, std::nullopt}, german), "3 kleinere Elemente");
}

// Each piece of a roll-up stands for its own category's bytes and files, not for the whole roll-up.
TEST(TypeClusterLayout, ARollUpsPiecesCarryTheirCategorysBytesAndFiles) {
    // Photos come from the file; video, audio and unlisted come from the roll-up.
    const TypeClusterLayout layout = typeClusterBuilt(typeClusterRollUpTree(), {900, 600});
    ASSERT_EQ(layout.clusters().size(), 4u);
    struct Expected {
        bool unlisted;
        // Not compared for the unlisted piece, which is found by its flag alone.
        FileCategory category;
        std::int64_t bytes;
        std::optional<std::int64_t> files;
    };
    const std::vector<Expected> pieces = {
        {false, FileCategory::video, 300, 3}, {false, FileCategory::audio, 120, 2}, {true, FileCategory::other, 30, 1}};
    QRectF around;
    for (const Expected& piece : pieces) {
        SCOPED_TRACE(piece.bytes);
        // Searches by content, so the test does not depend on the order of the clusters.
        const auto cluster = std::find_if(layout.clusters().begin(), layout.clusters().end(), [&](const auto& c) {
            return c.unlisted == piece.unlisted && (piece.unlisted || c.category == piece.category);
        });
        ASSERT_NE(cluster, layout.clusters().end());
        EXPECT_EQ(cluster->totalBytes, piece.bytes);
        ASSERT_EQ(cluster->tiles.size(), 1u);
        EXPECT_EQ(layout.node(cluster->tiles[0]).id, "aggregate-f");
        EXPECT_EQ(cluster->tiles[0].bytes, piece.bytes);
        // The distance from the first cluster is the index partOf expects.
        const auto part = layout.partOf(static_cast<std::size_t>(cluster - layout.clusters().begin()), 0);
        ASSERT_TRUE(part);
        // The unlisted piece carries no category at all. Its figures are what the listed ones
        // leave: 450 - 300 - 120 = 30 bytes and 6 - 3 - 2 = 1 file.
        EXPECT_EQ(*part, (NodePart{"aggregate-f", piece.unlisted ? std::nullopt : std::optional(piece.category),
                                   piece.bytes, piece.files}));
        // The union starts from a null rectangle, which united ignores, so the origin does not
        // widen the frame.
        around = around.united(cluster->tiles[0].rect);
    }
    // The hover's frame: one rectangle around every piece.
    EXPECT_EQ(layout.tilesOf("aggregate-f"), around);
    // An id without tiles gives a null rectangle.
    EXPECT_TRUE(layout.tilesOf("nothing").isNull());
    // A file's tile is the file itself, no piece.
    std::size_t c = 0, t = 0;
    ASSERT_TRUE(typeClusterTileOf(layout, "pic", &c, &t));
    EXPECT_EQ(layout.partOf(c, t), std::nullopt);
}

// The top level is laid out in one pass over the nodes, with or without the list's index, and
// agrees with the walk below a zoom root: a roll-up by its parts, a folder the scan kept no child of
// by the categories it carries, what an older snapshot's folder holds beyond its children as
// unlisted; nothing counted twice.
TEST(TypeClusterLayout, EveryPathCountsWhatLiesBeyondTheShownChildrenOnce) {
    using Totals = std::map<std::string, std::int64_t>;
    // Unlisted bytes get a key of their own, apart from the category titles.
    const auto totalsOf = [](const TypeClusterLayout& layout) {
        Totals totals;
        for (const auto& cluster : layout.clusters())
            totals[cluster.unlisted ? "unlisted" : cluster.title] = cluster.totalBytes;
        return totals;
    };
    // "deep" has 200 bytes and names 150 of them as documents, which leaves 50 unlisted.
    ScanNode leaf = typeClusterChild("deep", "f", FileCategory::other, 200, NodeKind::directory);
    leaf.categorySizes = {{FileCategory::documents, 150, 150, 4}};
    // The entries add up to 180 in a folder of 100. The child's 40 come off first; archives then
    // take all of the 60 left and photos get nothing, so no photo cluster is expected.
    ScanNode listing = typeClusterChild("listing", "f", FileCategory::other, 100, NodeKind::directory);
    listing.categorySizes = {{FileCategory::archives, 90, 90, 1}, {FileCategory::photos, 90, 90, 1}};
    struct Case {
        const char* name;
        std::vector<ScanNode> nodes;
        Totals totals;
    };
    // In each case the totals add up to the size of "f": 490, 1000, 260 and 100. A byte counted
    // twice or dropped would break that sum.
    const std::vector<Case> cases = {
        {"roll-up", typeClusterRollUpTree(), {{"Fotos", 40}, {"Video", 300}, {"Audio", 120}, {"unlisted", 30}}},
        {"folder beyond its children",
         {typeClusterChild("f", "root", FileCategory::other, 1000, NodeKind::directory),
          typeClusterChild("a", "f", FileCategory::video, 600)},
         {{"Video", 600}, {"unlisted", 400}}},
        {"folder carrying its categories",
         {typeClusterChild("f", "root", FileCategory::other, 260, NodeKind::directory),
          typeClusterChild("a", "f", FileCategory::video, 60), leaf},
         {{"Video", 60}, {"Dokumente", 150}, {"unlisted", 50}}},
        // Categories of a folder that lists children too only cover what they do not hold.
        {"folder with children and categories",
         {typeClusterChild("f", "root", FileCategory::other, 100, NodeKind::directory), listing,
          typeClusterChild("x", "listing", FileCategory::video, 40)},
         {{"Video", 40}, {"Archive", 60}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto nodes = std::make_shared<const std::vector<ScanNode>>(c.nodes);
        // Built from the very list the layouts get, and alive for all builds that use it.
        const ChildIndex index(*nodes);
        // The cast gives both entries one type; with a bare nullptr the type of the list could not
        // be deduced. A null pointer makes the build do without an index.
        for (const ChildIndex* given : {static_cast<const ChildIndex*>(nullptr), &index}) {
            const TypeClusterLayout top =
                TypeClusterLayout::build(nodes, std::nullopt, TreemapSizeMode::logical, {900, 600}, given);
            EXPECT_EQ(totalsOf(top), c.totals);
            // "f" is the one node at the top level, so zooming into it must give the same totals.
            const TypeClusterLayout zoomed =
                TypeClusterLayout::build(nodes, std::string("f"), TreemapSizeMode::logical, {900, 600}, given);
            EXPECT_EQ(totalsOf(zoomed), c.totals);
        }
    }
}

TEST(TypeClusterTileStyle, LabelsAndOpacities) {
    // The input is changed step by step and keeps its earlier settings, so the order of the steps
    // matters.
    TypeClusterTileStyle::Input input;
    input.rect = QRectF(0, 0, 74, 40);
    EXPECT_FALSE(TypeClusterTileStyle::of(input).labelled);
    // 74 wide was too narrow even at 40 high, while 75 by 27 is enough. The label box is inset by
    // 5 at the sides and 4 above and below: 75 - 10 = 65 and 27 - 8 = 19.
    input.rect = QRectF(0, 0, 75, 27);
    auto style = TypeClusterTileStyle::of(input);
    EXPECT_TRUE(style.labelled);
    EXPECT_EQ(style.labelBox, QRectF(5, 4, 65, 19));
    input.labelMode = TreemapLabelMode::size; // still the name
    EXPECT_TRUE(TypeClusterTileStyle::of(input).labelled);
    input.labelMode = TreemapLabelMode::none;
    EXPECT_FALSE(TypeClusterTileStyle::of(input).labelled);

    // A tile rests at 0.92 and becomes opaque when hovered. While related tiles are shown, one
    // that is not related fades to 0.24, and a related one is opaque.
    EXPECT_DOUBLE_EQ(TypeClusterTileStyle::of(input).opacity, 0.92);
    input.hovered = true;
    EXPECT_DOUBLE_EQ(TypeClusterTileStyle::of(input).opacity, 1);
    input.hovered = false;
    input.relatedShown = true;
    EXPECT_DOUBLE_EQ(TypeClusterTileStyle::of(input).opacity, 0.24);
    input.related = true;
    EXPECT_DOUBLE_EQ(TypeClusterTileStyle::of(input).opacity, 1);
}

} // namespace
} // namespace quorvane::app
