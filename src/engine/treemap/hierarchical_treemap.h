#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/model/node_index.h"
#include "engine/model/scan_node.h"
#include "engine/treemap/hierarchical_treemap_placement.h"
#include "engine/treemap/rect.h"

namespace quorvane::HierarchicalTreemap {

// The size a tile's area stands for; a node whose value is below 1 gets no tile.
using ValueFunction = std::function<std::int64_t(const ScanNode&)>;

inline constexpr double capacityStripGap = 2; // between content and capacity strip, when both hold nodes
inline constexpr double minimumContainerWidth = 92;
inline constexpr double minimumContainerHeight = 70;
inline constexpr double headerShare = 0.16; // of the tile height
inline constexpr double minimumHeaderHeight = 16;
inline constexpr double topLevelHeaderCap = 25;
inline constexpr double nestedHeaderCap = 20;
inline constexpr double topLevelInset = 3; // left, right and bottom of a container's child area
inline constexpr double nestedInset = 2;
inline constexpr std::int64_t smallestValue = 1;

// Lays out the children of `rootParentID` in `in` as a nested treemap. Content nodes fill the area left of a
// strip along the right edge, which holds the capacity nodes (free, purgeable, unattributed space): the strip's
// share is their allocated bytes over those plus the content's values, so a byte of free space takes the area
// a byte of content does in either size basis. Tiles at a depth below `maxDepth` that are large enough become containers with
// a header band and their own children inside. Nodes without a parent are filed under "". The result is in
// pre-order: content tiles first, then the strip's, each container directly before its contents.
//
// Node identifiers are expected to be unique. In a damaged list each identifier still gets at most one tile (the
// first node with it that the layout reaches), so repeated identifiers and parents that form a cycle yield a
// finite layout with every node drawn once.
std::vector<HierarchicalTreemapPlacement> layout(std::span<const ScanNode> nodes, const Rect& in,
                                                 std::string_view rootParentID, std::int64_t maxDepth,
                                                 const ValueFunction& value);

// The same layout over an index made from `nodes`, which all layouts of the list may share (none with an
// index of another list). With `placedNodes`, also the node of each placement (the first node of its
// identifier), in the placements' order.
std::vector<HierarchicalTreemapPlacement> layout(std::span<const ScanNode> nodes, const NodeIndex& index,
                                                 const Rect& in, std::string_view rootParentID, std::int64_t maxDepth,
                                                 const ValueFunction& value,
                                                 std::vector<std::uint32_t>* placedNodes = nullptr);

} // namespace quorvane::HierarchicalTreemap
