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
#include "app/features/shared/node_part.h"
#include "engine/model/node_index.h"
#include "engine/model/scan_node.h"
#include "engine/text/number_locale.h"

namespace quorvane::app {

// The type-cluster view's layout: one cluster per file category with bytes (a squarified treemap
// over the category totals), each holding a squarified treemap of the category's largest files.
// Only the files of the level's subtree count (the zoom root's, or every file of the list at the top
// level), and what its roll-ups hold: each roll-up by its parts, a piece in each category it knows
// of, and what it knows no category of in one more cluster of unlisted bytes; what a folder holds
// beyond its listed children the same way, by the categories it carries. One pass over the nodes at
// the top level; below a zoom root one walk of its subtree.
class TypeClusterLayout {
public:
    static constexpr std::size_t kMaxTilesPerCluster = 220;
    static constexpr double kHeaderHeight = 20;
    static constexpr double kInnerMargin = 2;

    struct Tile {
        std::size_t node = 0; // position in the node list
        QRectF rect;
        // The bytes it stands for under the size mode: a file's size, or the piece of a roll-up or
        // folder that lies in the tile's cluster.
        std::int64_t bytes = 0;
    };
    struct Cluster {
        FileCategory category = FileCategory::other; // other for the unlisted bytes
        bool unlisted = false;                       // the cluster of bytes of no known category
        std::string title;
        std::int64_t totalBytes = 0; // every file and roll-up part of the category, saturating
        QRectF rect;                 // header band and tiles
        std::vector<Tile> tiles;
    };

    // `index` and `ids`, when they are of `nodes`, spare a pass to find children and the zoom root.
    static TypeClusterLayout build(std::shared_ptr<const std::vector<ScanNode>> nodes,
                                   const std::optional<std::string>& zoomRootID, TreemapSizeMode sizeMode, QSizeF size,
                                   const ChildIndex* index = nullptr, const NodeIndex* ids = nullptr);

    // The tiles' area inside a cluster's rectangle: below the 20-point header band, 2 points in.
    static QRectF innerRect(const QRectF& cluster) noexcept;

    const std::vector<Cluster>& clusters() const noexcept { return m_clusters; }
    // Whether some category has bytes, whatever the size the clusters were laid out in.
    bool hasBytes() const noexcept { return m_hasBytes; }
    const ScanNode& node(const Tile& tile) const noexcept { return (*m_nodes)[tile.node]; }
    // The tile under a point, as (cluster, tile); header bands and margins hold none.
    std::optional<std::pair<std::size_t, std::size_t>> tileAt(QPointF point) const noexcept;
    // Every tile of a node (a roll-up has one in each cluster it has bytes in), as one rectangle
    // around them all; empty when the node has none.
    QRectF tilesOf(std::string_view id) const;
    // What the tile stands for when it is a piece of a node (a roll-up's, or a folder's bytes beyond
    // its children), none for a file's own tile.
    std::optional<NodePart> partOf(std::size_t cluster, std::size_t tile) const;
    // The name a tile is labelled with: a file's name, a folder's, or a roll-up's piece by its own
    // count (partName), never the whole roll-up's.
    std::string tileName(std::size_t cluster, std::size_t tile, const NumberLocale& locale) const;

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
