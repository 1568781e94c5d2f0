#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include "app/core/treemap_options.h"
#include "app/design/app_appearance.h"
#include "engine/model/file_category.h"
#include "engine/model/node_index.h"
#include "engine/model/scan_node.h"
#include "engine/support/saturating.h"

// What the analytic canvas views (files by size, type clusters, type bars and their kin) share:
// pure helpers over the flat node list, no widgets.
namespace quorvane::app::AnalyticViews {

// The canvas lies this far inside the view on the left, right and bottom, and is rounded this much.
inline constexpr double kCanvasInset = 10;
inline constexpr double kCanvasCornerRadius = 10;
// Unrelated nodes while a related set is shown.
inline constexpr double kDimmedOpacity = 0.24;

// A node's bytes under the size mode: logical or allocated. Inline: the layouts read it for every
// node of the list.
inline std::int64_t sizeValue(const ScanNode& node, TreemapSizeMode sizeMode) noexcept {
    return sizeMode == TreemapSizeMode::logical ? node.sizes.logicalBytes : node.sizes.allocatedBytes;
}

// a + b, held at the ends of the 64-bit range instead of wrapping: the engine's.
using quorvane::saturatingAdd;

// A layout memo key: the decimal revision, the zoom root's identifier when the view keys on one
// (empty for the top level), the size mode's raw value and, when the layout depends on it, the size
// truncated to whole points as "WxH", joined by "|".
struct MemoKeyZoom {
    std::optional<std::string> rootID;
};
std::string memoKey(std::int64_t revision, const std::optional<MemoKeyZoom>& zoom, TreemapSizeMode sizeMode,
                    const std::optional<QSizeF>& size);

// Each node's children in the shared node list, in list order; a node without a parent identifier is
// filed under "". Views into the node list, which must outlive the index.
using ParentIndex = ChildIndex;

// `given` when it was made of `nodes` (the one the view model keeps for its list), else an index made
// into `local`: a view of another list, or one without a kept index, still gets the right children.
const ParentIndex& parentIndexFor(std::span<const ScanNode> nodes, const ParentIndex* given,
                                  std::optional<ParentIndex>& local);

// Positions into `values`, the largest value first, equal values in their order, at most `limit`.
std::vector<std::size_t> largestFirstCut(std::span<const std::int64_t> values, std::size_t limit);
// The same cut where of positions sharing an identifier only the first in that order is kept (a
// damaged list may repeat one). Hashes only what it keeps, not the whole list.
std::vector<std::size_t> largestFirstUniqueCut(std::span<const std::int64_t> values,
                                               const std::function<std::string_view(std::size_t)>& idOf,
                                               std::size_t limit);
// Positions of the node list's children of `parent` without free space, largest first (equal
// values in node-list order), at most `limit`.
std::vector<std::size_t> largestChildren(const ParentIndex& index, std::string_view parent, TreemapSizeMode sizeMode,
                                         std::size_t limit);

// Whether the rectangle holds the point: its minimum edges belong to it, its maximum edges do not,
// so a point on an edge two tiles share belongs to exactly one of them.
bool containsHalfOpen(const QRectF& rect, const QPointF& point) noexcept;

// Behind every canvas: a grey of white level 0.019 in the dark scheme, white in the light one.
QColor canvasBackground(ColorScheme scheme);
// A node's default outline: black at 55 % in the dark scheme, white at 90 % in the light one.
QColor nodeOutline(ColorScheme scheme);
// Edges and branches between nodes: white at 8 % in the dark scheme, black at 7.5 % in the light one.
QColor linkColor(ColorScheme scheme);

// Bytes per file category below a folder, by FileCategory's position, and those of no known
// category (UnlistedBytes).
struct CategoryBytes {
    std::array<std::int64_t, 11> bytes{};
    std::int64_t unlisted = 0;
    std::int64_t walkedTotal = 0; // every file, symlink and roll-up walked
    std::int64_t operator[](FileCategory category) const noexcept { return bytes[static_cast<std::size_t>(category)]; }
};

// What a node's size holds beyond its listed children: a roll-up's whole size (it lists none), a
// folder's size less the sum of its children. Its categorySizes (a roll-up's, or a folder's that the
// scan kept no child of) describe these bytes: they count under those categories as far as they
// reach, the rest as unlisted; nothing is counted twice.
void addBeyondChildren(CategoryBytes& sums, const ScanNode& node, TreemapSizeMode sizeMode, std::int64_t beyond);
// addBeyondChildren with the roll-up's whole size.
void addRollUp(CategoryBytes& sums, const ScanNode& rollUp, TreemapSizeMode sizeMode);
// What `folder` (the node's size `own`) holds beyond children whose sizes sum to `children`; 0 when
// they hold all of it or more.
std::int64_t beyondChildren(std::int64_t own, std::int64_t children) noexcept;

// Walks the folder's subtree: folders and packages descend, files and symlinks add their size value
// to their category and to the walked total, roll-ups as addRollUp, other kinds are skipped; a
// folder below that lists no child but carries categories of its own (the scan's folders at its
// depth) counts as addBeyondChildren (what other folders hold beyond their children is the caller's
// remainder: folder size less walked total); sums saturate. Each folder identifier is walked once,
// so a parent cycle or a repeated identifier in a damaged node list ends (with the same result as on
// a tree).
CategoryBytes categoryBytesBelow(const ParentIndex& index, std::string_view folderID, TreemapSizeMode sizeMode);
// The same for a node a view shows as a folder, the node itself included: a roll-up's own parts, a
// folder's subtree (or, listing no child, its own categories).
CategoryBytes categoryBytesOf(const ParentIndex& index, const ScanNode& node, TreemapSizeMode sizeMode);

} // namespace quorvane::app::AnalyticViews
