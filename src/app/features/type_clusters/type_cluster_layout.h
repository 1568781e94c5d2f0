#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include "app/core/treemap_options.h"
#include "engine/model/node_index.h"
#include "engine/model/scan_node.h"

namespace quorvane::app {

// The type-cluster view's layout: one cluster per file category with bytes (a squarified treemap
// over the category totals), each holding a squarified treemap of the category's largest files.
// Only the files of the level's subtree count (the zoom root's, or the top level's), and what its
// roll-ups hold: each roll-up by its parts, a tile in each category it knows of, and what it knows no
// category of in one more cluster of unlisted bytes, with what a folder holds beyond its children.
class TypeClusterLayout {
public:
    static constexpr std::size_t kMaxTilesPerCluster = 220;
    static constexpr double kHeaderHeight = 20;
    static constexpr double kInnerMargin = 2;

    struct Tile {
        std::size_t node = 0; // position in the node list
        QRectF rect;
    };
    struct Cluster {
        FileCategory category = FileCategory::other; // other for the unlisted bytes
        bool unlisted = false;                       // the cluster of bytes of no known category
        std::string title;
        std::int64_t totalBytes = 0; // every file and roll-up part of the category, saturating
        QRectF rect;                 // header band and tiles
        std::vector<Tile> tiles;
    };

    static TypeClusterLayout build(std::shared_ptr<const std::vector<ScanNode>> nodes,
                                   const std::optional<std::string>& zoomRootID, TreemapSizeMode sizeMode, QSizeF size,
                                   const ChildIndex* index = nullptr);

    // The tiles' area inside a cluster's rectangle: below the 20-point header band, 2 points in.
    static QRectF innerRect(const QRectF& cluster) noexcept;

    const std::vector<Cluster>& clusters() const noexcept { return m_clusters; }
    // Whether some category has bytes, whatever the size the clusters were laid out in.
    bool hasBytes() const noexcept { return m_hasBytes; }
    const ScanNode& node(const Tile& tile) const noexcept { return (*m_nodes)[tile.node]; }
    // The tile under a point, as (cluster, tile); header bands and margins hold none.
    std::optional<std::pair<std::size_t, std::size_t>> tileAt(QPointF point) const noexcept;

private:
    std::shared_ptr<const std::vector<ScanNode>> m_nodes = std::make_shared<const std::vector<ScanNode>>();
    std::vector<Cluster> m_clusters;
    bool m_hasBytes = false;
};

// How a cluster's tile is drawn, from its rectangle R.
struct TypeClusterTileStyle {
    static constexpr double kOpacity = 0.92;
    static constexpr double kLabelMinWidth = 74;
    static constexpr double kLabelMinHeight = 26;

    bool drawn = false;
    QRectF tile;        // R inset 0.75
    double opacity = 1; // of the category colour
    bool selected = false;
    bool labelled = false; // the name, 8 points, in R inset 5 across and 4 down
    QRectF labelBox;

    struct Input {
        QRectF rect;
        bool hovered = false;
        bool selected = false;
        bool relatedShown = false;
        bool related = false;
        TreemapLabelMode labelMode = TreemapLabelMode::name;
    };
    static TypeClusterTileStyle of(const Input& input) noexcept;
};

// A cluster's header: "title · bytes" when the cluster is wider than 70 points, in its band.
struct TypeClusterHeader {
    static constexpr double kMinWidth = 70;
    std::optional<std::string> text;
    QRectF box; // x + 7, y + 4, width − 14, height 14

    static TypeClusterHeader of(const TypeClusterLayout::Cluster& cluster, const std::string& byteText);
};

} // namespace quorvane::app
