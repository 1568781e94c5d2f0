#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/core/treemap_options.h"
#include "engine/model/scan_node.h"

namespace quorvane::app {

// One slice of the partition the sunburst and the icicle draw: a node, its depth below the root
// parent and the part of the unit range it takes. The node is named by its index into the node list
// the slices were cut from, never copied.
struct HierarchySlice {
    std::uint32_t node = 0;
    std::int64_t depth = 0;
    double startFraction = 0;
    double endFraction = 0;

    double span() const noexcept { return endFraction - startFraction; }
};

// Cuts a node list into nested intervals: the children of the root parent share the unit range by
// value, largest first, and every node's children share its interval the same way down to a maximum
// depth. Slices thinner than kMinimumSpan are left out with everything below them, but still take
// their room, so the slices after them keep their places. Pure; never fails.
class HierarchySlicer {
public:
    static constexpr double kMinimumSpan = 0.0015;
    using Value = std::function<std::int64_t(const ScanNode&)>;

    // The slices in pre-order, siblings largest first (equal values in list order). A node without a
    // parent is grouped under "", so only the root parent "" reaches it. `value` runs once per node.
    static std::vector<HierarchySlice> slices(std::span<const ScanNode> nodes, std::string_view rootParentID,
                                              std::int64_t maxDepth, const Value& value);
};

// What both radial renderers memoise: the slices below the zoom root and every node by identifier.
class HierarchySliceSet {
public:
    static HierarchySliceSet build(std::shared_ptr<const std::vector<ScanNode>> nodes,
                                   const std::optional<std::string>& zoomRootID, TreemapSizeMode sizeMode,
                                   std::int64_t maxDepth);
    // Revision, zoom root and size mode: the slices are fractions, so the view size is not part of it.
    static std::string memoKey(std::int64_t revision, const std::optional<std::string>& zoomRootID,
                               TreemapSizeMode sizeMode);
    // Logical bytes in the logical basis, except free space, which is measured by what it occupies.
    static std::int64_t sliceValue(const ScanNode& node, TreemapSizeMode sizeMode) noexcept;

    const std::vector<HierarchySlice>& slices() const noexcept { return m_slices; }
    const std::vector<ScanNode>& nodes() const noexcept { return *m_nodes; }
    const ScanNode& node(const HierarchySlice& slice) const { return (*m_nodes)[slice.node]; }
    // The node of an identifier (its first occurrence in the list), else none. The map is built on
    // the first call, so a memo miss does not pay for it: drawing needs only the zoom node.
    const ScanNode* find(std::string_view id) const;
    // The node of the zoom root, else none (no zoom root, or one not in the list).
    const ScanNode* zoomNode() const noexcept { return m_zoomNode ? &(*m_nodes)[*m_zoomNode] : nullptr; }
    // The deepest depth among the slices, -1 without slices.
    std::int64_t deepestDepth() const noexcept { return m_deepest; }
    // The slice values of the top-level nodes ("root" parent, the first of a repeated identifier),
    // free space left out; saturating.
    std::int64_t topLevelTotal() const noexcept { return m_topLevelTotal; }
    TreemapSizeMode sizeMode() const noexcept { return m_sizeMode; }

private:
    std::shared_ptr<const std::vector<ScanNode>> m_nodes;
    std::vector<HierarchySlice> m_slices;
    mutable std::optional<std::unordered_map<std::string_view, std::uint32_t>> m_byID;
    std::optional<std::uint32_t> m_zoomNode;
    std::int64_t m_deepest = -1;
    std::int64_t m_topLevelTotal = 0;
    TreemapSizeMode m_sizeMode = TreemapSizeMode::logical;
};

} // namespace quorvane::app
