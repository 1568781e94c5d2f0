#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include "app/core/treemap_options.h"
#include "engine/model/node_index.h"
#include "engine/model/scan_node.h"
#include "engine/text/number_locale.h"

namespace quorvane::app {

// The files the files-by-size view shows: positions into the node list, largest first (equal sizes
// in list order), at most kMaxTiles. Only files, and below a zoom root only those of its subtree; of
// a repeated identifier the first in that order. Depends on the node list, the zoom root and the
// size mode alone, so a resize keeps it.
struct FilesBySizeSelection {
    static constexpr std::size_t kMaxTiles = 900;
    // The list chosen from: a later list under the same memo key cannot move a position out of range.
    std::shared_ptr<const std::vector<ScanNode>> nodes;
    std::vector<std::size_t> files;
    // What part of the scope the tiles cover: their bytes under the size mode, and the scope's files
    // and bytes (the zoom root's, or the top level's items together), none where the list does not
    // tell them (a zoom root that is no folder).
    std::int64_t shownBytes = 0;
    std::optional<std::int64_t> scopeFiles;
    std::optional<std::int64_t> scopeBytes;

    static FilesBySizeSelection select(std::shared_ptr<const std::vector<ScanNode>> nodes,
                                       const std::optional<std::string>& zoomRootID, TreemapSizeMode sizeMode,
                                       const ChildIndex* index = nullptr);
};

// The line above the tiles that says what part of the scope they cover: "Alle 52 Dateien · 4,1 MB",
// or "Die 900 größten von 12.345 Dateien · 185 MB von 203 MB", so that what a bound (the tiles', the
// scan's) left out is named. None without files.
std::optional<std::string> filesBySizeCoverage(const FilesBySizeSelection& selection, const NumberLocale& locale);

// One flat squarified treemap of the selected files in (0, 0, W, H), each weighing its size but at
// least 1.
class FilesBySizeLayout {
public:
    struct Tile {
        std::size_t node = 0; // position in the node list
        QRectF rect;
    };

    static FilesBySizeLayout build(const FilesBySizeSelection& selection, TreemapSizeMode sizeMode, QSizeF size);
    // The same in a rectangle of the canvas (below the coverage line).
    static FilesBySizeLayout build(const FilesBySizeSelection& selection, TreemapSizeMode sizeMode, QRectF area);

    // The node list the tiles' positions point into.
    const std::vector<ScanNode>& nodes() const noexcept { return *m_nodes; }
    const ScanNode& node(const Tile& tile) const noexcept { return (*m_nodes)[tile.node]; }

    // In the squarified layout's order.
    const std::vector<Tile>& tiles() const noexcept { return m_tiles; }
    // The tile under a point: the first whose half-open rectangle holds it.
    std::optional<std::size_t> tileAt(QPointF point) const noexcept;

private:
    std::shared_ptr<const std::vector<ScanNode>> m_nodes = std::make_shared<const std::vector<ScanNode>>();
    std::vector<Tile> m_tiles;
};

// How one tile is drawn, from its placement rectangle R.
struct FilesBySizeTileStyle {
    static constexpr double kInset = 0.75;
    static constexpr double kLabelMinWidth = 66;
    static constexpr double kLabelMinHeight = 30;
    static constexpr double kSizeLineMinHeight = 44;
    static constexpr double kLargeLabelMinWidth = 150;

    bool drawn = false; // T wider and higher than 0.5
    QRectF tile;        // T = R inset 0.75
    double opacity = 1; // of the fill
    bool selected = false;
    std::optional<std::string> label;
    int labelPoints = 0; // 8 or 10
    QRectF labelBox;     // R inset 6 across and 5 down

    struct Input {
        QRectF rect;
        bool hovered = false;
        bool selected = false;
        bool relatedShown = false; // the related set is not empty
        bool related = false;      // the node is in it
        TreemapLabelMode labelMode = TreemapLabelMode::name;
        TreemapSizeMode sizeMode = TreemapSizeMode::logical;
    };
    static FilesBySizeTileStyle of(const ScanNode& node, const Input& input, const NumberLocale& locale);
};

} // namespace quorvane::app
