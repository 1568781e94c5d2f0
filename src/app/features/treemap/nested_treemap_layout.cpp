/*
 * Computes the treemap's tiles for a list of nodes and finds the tile under a point. compute()
 * settles the node list and its index, has HierarchicalTreemap place the nodes, shrinks the
 * placements by their insets and builds a HitGrid over the shrunken rectangles. The placements,
 * tile rectangles and node pointers in a Result run in parallel, so an index returned by the grid
 * applies to all three. layoutKey() names a layout by its inputs, with the size cut to whole
 * points.
 */
#include "app/features/treemap/nested_treemap_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ranges>

#include "engine/treemap/hierarchical_treemap.h"

namespace quorvane::app::NestedTreemapLayout {

namespace {

long long wholePoints(double size) {
    if (!std::isfinite(size) || size <= 0) return 0;
    // The cap keeps the cast within the range of long long.
    return static_cast<long long>(std::trunc(std::min(size, 1e15)));
}

constexpr double kGridCell = 48; // points; a few dozen tiles per cell at most on a full window

} // namespace

// Sizes that differ by less than a point can share a key: 800.2 and 800.9 both give 800.
std::string layoutKey(std::int64_t revision, const std::optional<std::string>& zoomRootID, TreemapSizeMode sizeMode,
                      TreemapViewMode viewMode, double width, double height) {
    std::string key = std::to_string(revision);
    key += '|';
    key += zoomRootID.value_or(std::string());
    key += '|';
    key += rawValue(sizeMode);
    key += '|';
    key += rawValue(viewMode);
    key += '|';
    key += std::to_string(wholePoints(width));
    key += 'x';
    key += std::to_string(wholePoints(height));
    return key;
}

std::int64_t value(const ScanNode& node, TreemapSizeMode sizeMode) noexcept {
    // Free capacity is measured by its allocated bytes in both size modes.
    if (sizeMode == TreemapSizeMode::logical && node.kind != NodeKind::capacityFree) return node.sizes.logicalBytes;
    return node.sizes.allocatedBytes;
}

// Taken off on both sides: a tile 100 wide becomes 97 at depth 0 and 98 further down.
double inset(std::int64_t depth) noexcept { return depth == 0 ? 1.5 : 1.0; }

QRectF insetRect(const HierarchicalTreemapPlacement& placement) noexcept {
    const Rect r = placement.rect.standardized();
    const double i = inset(placement.depth);
    const double width = std::max(r.width - 2 * i, 0.0);
    const double height = std::max(r.height - 2 * i, 0.0);
    // A tile too small for its inset keeps its centre.
    return QRectF(r.x + (r.width - width) / 2, r.y + (r.height - height) / 2, width, height);
}

namespace {

// Saturating, in list order.
std::int64_t rootBytesOf(auto&& topLevel) noexcept {
    std::int64_t total = 0;
    for (const ScanNode& node : topLevel) {
        std::int64_t sum = 0;
        if (__builtin_add_overflow(total, node.sizes.allocatedBytes, &sum)) {
            // A sum can only overflow when both terms have the same sign, so the sign of the added
            // value tells which limit was passed.
            sum = node.sizes.allocatedBytes > 0 ? std::numeric_limits<std::int64_t>::max()
                                                : std::numeric_limits<std::int64_t>::min();
        }
        total = sum;
    }
    return total;
}

// `index` when it was made from `nodes`, else a new index of them.
std::shared_ptr<const NodeIndex> indexFor(const std::vector<ScanNode>& nodes, std::shared_ptr<const NodeIndex> index) {
    if (index && index->indexes(nodes)) return index;
    return std::make_shared<const NodeIndex>(nodes);
}

} // namespace

// Searches the whole list and needs no index; compute() reaches the same nodes through the index's
// children.
std::int64_t rootBytes(const std::vector<ScanNode>& nodes) noexcept {
    return rootBytesOf(
        nodes | std::views::filter([](const ScanNode& node) { return node.parentID && *node.parentID == "root"; }));
}

HitGrid::HitGrid(const std::vector<QRectF>& tiles, double width, double height) : m_tiles(tiles) {
    m_cell = kGridCell;
    // The lower bound of 1 gives even an empty area one column and one row, so the clamps below
    // have a valid range. A width of 100 gives 3 columns.
    m_columns = static_cast<int>(std::ceil(std::max(width, 1.0) / m_cell));
    m_rows = static_cast<int>(std::ceil(std::max(height, 1.0) / m_cell));
    m_cells.resize(static_cast<std::size_t>(m_columns) * static_cast<std::size_t>(m_rows));
    for (std::size_t index = 0; index < m_tiles.size(); ++index) {
        const QRectF& r = m_tiles[index];
        // Tiles without area never enter the grid and so cannot be hit.
        if (r.width() <= 0 || r.height() <= 0) continue;
        const int c0 = std::clamp(static_cast<int>(std::floor(r.left() / m_cell)), 0, m_columns - 1);
        // The clamp matters for tiles that touch the far edge: in a grid 96 wide, a right edge at
        // 96 falls in column 2, but only 0 and 1 exist.
        const int c1 = std::clamp(static_cast<int>(std::floor(r.right() / m_cell)), 0, m_columns - 1);
        const int r0 = std::clamp(static_cast<int>(std::floor(r.top() / m_cell)), 0, m_rows - 1);
        const int r1 = std::clamp(static_cast<int>(std::floor(r.bottom() / m_cell)), 0, m_rows - 1);
        for (int row = r0; row <= r1; ++row) {
            for (int column = c0; column <= c1; ++column) {
                // Tiles are added in ascending index order, which the backward search in hit()
                // relies on.
                m_cells[static_cast<std::size_t>(row * m_columns + column)].push_back(
                    static_cast<std::uint32_t>(index));
            }
        }
    }
}

std::optional<std::size_t> HitGrid::hit(QPointF point) const {
    // Written as negated comparisons so that NaN is turned away too, before the casts to int.
    if (m_cells.empty() || !(point.x() >= 0) || !(point.y() >= 0)) return std::nullopt;
    const int column = static_cast<int>(point.x() / m_cell);
    const int row = static_cast<int>(point.y() / m_cell);
    if (column >= m_columns || row >= m_rows) return std::nullopt;
    // Tiles are listed in pre-order: a later one containing the point lies inside an earlier one.
    const auto& cell = m_cells[static_cast<std::size_t>(row * m_columns + column)];
    for (auto it = cell.rbegin(); it != cell.rend(); ++it) {
        const QRectF& r = m_tiles[*it];
        // Left and top edges belong to the tile, right and bottom edges do not, so a point on an
        // edge shared by two neighbours hits just one of them.
        if (point.x() >= r.left() && point.x() < r.right() && point.y() >= r.top() && point.y() < r.bottom()) {
            return *it;
        }
    }
    return std::nullopt;
}

// The pointer leads into the shared node list and is valid only while that list lives. An unknown
// id gives null.
const ScanNode* Result::node(std::string_view id) const {
    if (!nodes || !index) return nullptr;
    const auto found = index->find(id);
    return found ? &(*nodes)[*found] : nullptr;
}

Result compute(const Request& request) {
    Result result;
    // A request without nodes gets an empty list, so `nodes` is set in any computed result.
    result.nodes = request.nodes ? request.nodes : std::make_shared<const std::vector<ScanNode>>();
    const std::vector<ScanNode>& nodes = *result.nodes;
    result.index = indexFor(nodes, request.index);
    // NaN and infinite sizes count as 0, which keeps them out of the layout and the grid's cell
    // count.
    const double width = std::isfinite(request.width) ? std::max(request.width, 0.0) : 0.0;
    const double height = std::isfinite(request.height) ? std::max(request.height, 0.0) : 0.0;
    const std::string rootParent = request.zoomRootID.value_or("root");
    const std::int64_t maxDepth = request.viewMode == TreemapViewMode::hierarchical ? 3 : 0;
    const TreemapSizeMode sizeMode = request.sizeMode;
    std::vector<std::uint32_t> placed;
    result.placements = HierarchicalTreemap::layout(
        nodes, *result.index, Rect{0, 0, width, height}, rootParent, maxDepth,
        [sizeMode](const ScanNode& node) { return value(node, sizeMode); }, &placed);
    // The total covers the children of "root" in allocated bytes, whatever the zoom root and size
    // mode are.
    result.rootBytes =
        rootBytesOf(result.index->children("root") |
                    std::views::transform([&nodes](std::uint32_t i) -> const ScanNode& { return nodes[i]; }));
    result.tileRects.reserve(result.placements.size());
    result.nodeFor.reserve(result.placements.size());
    for (std::size_t p = 0; p < result.placements.size(); ++p) {
        result.tileRects.push_back(insetRect(result.placements[p]));
        // `placed` holds the node's position in the list for the placement at the same index. The
        // pointers stay valid because the result shares ownership of the list.
        result.nodeFor.push_back(&nodes[placed[p]]);
    }
    // Built from the inset rectangles, so a point in the gap around a nested tile falls through to
    // the tile that encloses it, if there is one.
    result.grid = HitGrid(result.tileRects, width, height);
    return result;
}

} // namespace quorvane::app::NestedTreemapLayout
