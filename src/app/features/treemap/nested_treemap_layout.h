#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QPointF>
#include <QRectF>

#include "app/core/treemap_options.h"
#include "engine/model/scan_node.h"
#include "engine/treemap/hierarchical_treemap.h"
#include "engine/treemap/hierarchical_treemap_placement.h"

namespace quorvane::app::NestedTreemapLayout {

// The memo key: revision, zoom root ("" for none), size basis, view mode and the whole-point size,
// joined by "|" ("7||Physische Größe|Treemap|812x540"). Fractions of a point never relayout.
std::string layoutKey(std::int64_t revision, const std::optional<std::string>& zoomRootID, TreemapSizeMode sizeMode,
                      TreemapViewMode viewMode, double width, double height);

// What a tile's area stands for: logical bytes in the logical basis, except for the free space,
// which is always its allocated bytes; allocated bytes in the physical basis.
std::int64_t value(const ScanNode& node, TreemapSizeMode sizeMode) noexcept;

// Depth 0 tiles are inset 1.5 points per side, deeper ones 1; a rectangle smaller than twice the inset
// keeps its centre and no size.
double inset(std::int64_t depth) noexcept;
QRectF insetRect(const HierarchicalTreemapPlacement& placement) noexcept;

// Sum of the allocated bytes of the top-level nodes (parent exactly "root"), capacity nodes included,
// saturating instead of overflowing.
std::int64_t rootBytes(const std::vector<ScanNode>& nodes) noexcept;

// A coarse grid of cells over the inset tile rectangles; each cell lists the tiles that touch it.
class HitGrid {
public:
    HitGrid() = default;
    HitGrid(const std::vector<QRectF>& tiles, double width, double height);

    // The index of the deepest tile whose inset rectangle holds the point (a point in the gap between
    // two children is inside their container); none over empty space.
    std::optional<std::size_t> hit(QPointF point) const;

private:
    double m_cell = 1;
    int m_columns = 0;
    int m_rows = 0;
    std::vector<QRectF> m_tiles;
    std::vector<std::vector<std::uint32_t>> m_cells;
};

// One computed layout, shared by every repaint until the key changes.
struct Result {
    std::shared_ptr<const std::vector<ScanNode>> nodes; // keeps the nodes the pointers below name alive
    std::vector<HierarchicalTreemapPlacement> placements;
    std::vector<QRectF> tileRects;          // inset rectangle per placement
    std::vector<const ScanNode*> nodeFor;   // per placement: the first node of its identifier
    std::shared_ptr<const NodeIndex> index; // of `nodes`: the first of a repeated id wins
    std::int64_t rootBytes = 0;
    HitGrid grid;

    const ScanNode* node(std::string_view id) const;
    // The placement index under the point (layout coordinates).
    std::optional<std::size_t> hit(QPointF point) const { return grid.hit(point); }
};

struct Request {
    std::shared_ptr<const std::vector<ScanNode>> nodes;
    std::optional<std::string> zoomRootID;
    TreemapSizeMode sizeMode = TreemapSizeMode::logical;
    TreemapViewMode viewMode = TreemapViewMode::hierarchical;
    double width = 0;
    double height = 0;
    // An index of `nodes` made for an earlier layout of them (Result::index), shared by their layouts;
    // made anew when absent or of another list.
    std::shared_ptr<const NodeIndex> index = nullptr;
};

// Lays out the zoom root's children (the top level's without one) in (0, 0, width, height): nested up
// to three levels in the hierarchical mode, the direct children only in the flat mode.
Result compute(const Request& request);

} // namespace quorvane::app::NestedTreemapLayout
