#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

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
// strip along the right edge, which holds the capacity nodes (free, purgeable, unattributed space) at their
// share of the allocated bytes. Tiles at a depth below `maxDepth` that are large enough become containers with
// a header band and their own children inside. Nodes without a parent are filed under "". The result is in
// pre-order: content tiles first, then the strip's, each container directly before its contents.
//
// Node identifiers are expected to be unique. In a damaged list each identifier still gets at most one tile (the
// first node with it that the layout reaches), so repeated identifiers and parents that form a cycle yield a
// finite layout with every node drawn once.
std::vector<HierarchicalTreemapPlacement> layout(std::span<const ScanNode> nodes, const Rect& in,
                                                 std::string_view rootParentID, std::int64_t maxDepth,
                                                 const ValueFunction& value);

// The look-ups a layout makes in a node list: each node's children and the first node of each
// identifier. Made once per list and shared by all its layouts (another zoom root, size or basis),
// which then cost what they place rather than a pass over every node. Holds views of the nodes'
// texts: the list must outlive it, unchanged.
class NodeIndex {
public:
    explicit NodeIndex(std::span<const ScanNode> nodes);

    // Whether it was made from this very list (its place in memory and length).
    bool indexes(std::span<const ScanNode> nodes) const noexcept {
        return nodes.data() == m_nodes.data() && nodes.size() == m_nodes.size();
    }
    // The nodes whose parent is `parentID` ("" for those without one), in list order.
    std::span<const std::uint32_t> childrenOf(std::string_view parentID) const;
    // The first node with node `i`'s identifier: two nodes share one exactly when this is the same.
    std::uint32_t firstOfID(std::size_t i) const noexcept { return m_firstOfID[i]; }
    // The first node with the identifier, or none.
    std::optional<std::uint32_t> find(std::string_view id) const;

private:
    // Open-addressed: a slot holds an entry's number + 1, or 0. Each text is hashed once.
    struct Table {
        std::vector<std::uint32_t> cells;
        unsigned shift = 64;
        std::size_t start(std::uint64_t hash) const noexcept;
    };
    std::optional<std::uint32_t> findParent(std::string_view parentID, std::uint64_t hash) const;

    std::span<const ScanNode> m_nodes;
    std::vector<std::uint64_t> m_idHashes;   // per node
    Table m_byID;                            // entries: the first node of each identifier
    std::vector<std::uint32_t> m_firstOfID;  // per node
    std::vector<std::string_view> m_parents; // per parent, with its hash below
    std::vector<std::uint64_t> m_parentHashes;
    Table m_byParent;                        // entries: parents
    std::vector<std::uint32_t> m_childStart; // per parent, then one past the last
    std::vector<std::uint32_t> m_children;   // grouped by parent, list order within each
};

// The same layout over an index made from `nodes` (none with an index of another list). With `placedNodes`, also the node of each
// placement (the first node of its identifier), in the placements' order.
std::vector<HierarchicalTreemapPlacement> layout(std::span<const ScanNode> nodes, const NodeIndex& index,
                                                 const Rect& in, std::string_view rootParentID, std::int64_t maxDepth,
                                                 const ValueFunction& value,
                                                 std::vector<std::uint32_t>* placedNodes = nullptr);

} // namespace quorvane::HierarchicalTreemap
