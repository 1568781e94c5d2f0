#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/features/type_clusters/type_cluster_layout.h"

namespace quorvane::app {
namespace {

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

TypeClusterLayout typeClusterBuilt(std::vector<ScanNode> nodes, QSizeF size = {800, 500}) {
    return TypeClusterLayout::build(std::make_shared<const std::vector<ScanNode>>(std::move(nodes)), std::nullopt,
                                    TreemapSizeMode::logical, size);
}

TEST(TypeClusterLayout, KeepsThe220LargestTilesButTotalsEveryFile) {
    std::vector<ScanNode> nodes;
    for (int i = 0; i < 221; ++i)
        nodes.push_back(typeClusterNode("v" + std::to_string(i), FileCategory::video, 1000 - i));
    nodes.push_back(typeClusterNode("folder", FileCategory::video, 99999, NodeKind::directory));
    const TypeClusterLayout layout = typeClusterBuilt(nodes, {1200, 900});
    // The folder lists none of what it holds: its bytes lie in no known category.
    ASSERT_EQ(layout.clusters().size(), 2u);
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
    EXPECT_EQ(TypeClusterHeader::of(cluster, "0 B").text, "Video · 0 B");
}

TEST(TypeClusterLayout, ZeroCategoriesGetNoClusterAndEqualTotalsGoByRawValue) {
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
    EXPECT_EQ(TypeClusterLayout::innerRect(QRectF(10, 20, 100, 50)), QRectF(12, 40, 96, 28));
    EXPECT_EQ(TypeClusterLayout::innerRect(QRectF(0, 0, 3, 22)), QRectF(2, 20, 0, 0));
    // 22 high: no room for tiles.
    const TypeClusterLayout flat = typeClusterBuilt({typeClusterNode("a", FileCategory::photos, 5)}, {300, 22});
    ASSERT_EQ(flat.clusters().size(), 1u);
    EXPECT_TRUE(flat.clusters()[0].tiles.empty());

    TypeClusterLayout::Cluster cluster;
    cluster.title = "Fotos";
    cluster.rect = QRectF(5, 6, 70, 40);
    EXPECT_EQ(TypeClusterHeader::of(cluster, "1 KB").text, std::nullopt);
    cluster.rect = QRectF(5, 6, 71, 40);
    const TypeClusterHeader header = TypeClusterHeader::of(cluster, "1 KB");
    EXPECT_EQ(header.text, "Fotos · 1 KB");
    EXPECT_EQ(header.box, QRectF(12, 10, 57, 14));
}

TEST(TypeClusterLayout, OnlyTilesHit) {
    const TypeClusterLayout layout = typeClusterBuilt({typeClusterNode("a", FileCategory::photos, 5)}, {300, 200});
    ASSERT_EQ(layout.clusters().size(), 1u);
    EXPECT_EQ(layout.tileAt({150, 10}), std::nullopt); // the header band
    EXPECT_EQ(layout.tileAt({1, 100}), std::nullopt);  // the left margin
    const auto hit = layout.tileAt({150, 100});
    ASSERT_TRUE(hit);
    EXPECT_EQ(layout.node(layout.clusters()[0].tiles[hit->second]).id, "a");
}

TEST(TypeClusterTileStyle, LabelsAndOpacities) {
    TypeClusterTileStyle::Input input;
    input.rect = QRectF(0, 0, 74, 40);
    EXPECT_FALSE(TypeClusterTileStyle::of(input).labelled);
    input.rect = QRectF(0, 0, 75, 27);
    auto style = TypeClusterTileStyle::of(input);
    EXPECT_TRUE(style.labelled);
    EXPECT_EQ(style.labelBox, QRectF(5, 4, 65, 19));
    input.labelMode = TreemapLabelMode::size; // still the name
    EXPECT_TRUE(TypeClusterTileStyle::of(input).labelled);
    input.labelMode = TreemapLabelMode::none;
    EXPECT_FALSE(TypeClusterTileStyle::of(input).labelled);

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
