#include "engine/treemap/hierarchical_treemap.h"

#include <algorithm>
#include <cstddef>

#include "engine/treemap/squarified_treemap.h"

namespace quorvane::HierarchicalTreemap {

namespace {

bool isCapacity(NodeKind kind) noexcept {
    return kind == NodeKind::capacityFree || kind == NodeKind::capacityPurgeable ||
           kind == NodeKind::capacityUnattributed;
}

// A node about to be laid out, with the weight its tile is sized by.
struct Child {
    std::size_t index;
    std::int64_t weight;
};

// A sum of byte counts: exact while it fits 64 bits, beyond that carried on as a double so that
// shares stay right instead of clamping.
class ByteSum {
public:
    void add(std::int64_t bytes) noexcept {
        m_approximate += static_cast<double>(bytes);
        if (!m_overflowed) {
            m_overflowed = __builtin_add_overflow(m_exact, bytes, &m_exact);
        }
    }
    double value() const noexcept { return m_overflowed ? m_approximate : static_cast<double>(m_exact); }

private:
    std::int64_t m_exact = 0;
    double m_approximate = 0;
    bool m_overflowed = false;
};

// A node whose tile is known and which waits to be placed.
struct Pending {
    std::size_t index;
    Rect rect;
    std::int64_t depth;
    bool byAllocatedBytes; // capacity subtrees are sized by allocated bytes whatever the caller's value
};

class Layouter {
public:
    Layouter(std::span<const ScanNode> nodes, const NodeIndex& index, std::int64_t maxDepth, const ValueFunction& value)
        : m_nodes(nodes), m_index(index), m_maxDepth(maxDepth), m_value(value), m_claimed(nodes.size(), 0) {}

    std::vector<HierarchicalTreemapPlacement> run(const Rect& bounds, std::string_view rootParentID,
                                                  std::vector<std::uint32_t>* placedNodes) {
        const std::span<const std::uint32_t> top = m_index.children(rootParentID);
        if (top.empty()) {
            return {};
        }
        std::vector<Child> content;
        std::vector<Child> capacity;
        ByteSum capacityBytes;
        ByteSum total; // content and capacity; every count added is at least 0
        for (const std::size_t i : top) {
            const ScanNode& node = m_nodes[i];
            if (claimed(i)) {
                continue; // a repeated identifier: its first node stands
            }
            if (isCapacity(node.kind)) {
                if (node.sizes.allocatedBytes > 0) {
                    claim(i);
                    capacity.push_back({i, node.sizes.allocatedBytes});
                    capacityBytes.add(node.sizes.allocatedBytes);
                    total.add(node.sizes.allocatedBytes);
                }
            } else if (const std::int64_t v = m_value(node); v >= smallestValue) {
                claim(i);
                content.push_back({i, v});
                // The strip's share is taken on the basis the content is sized by: free bytes beside
                // logical ones when the content shows logical sizes (sparse files hold far more
                // logical bytes than blocks), so one byte takes one area on both sides.
                total.add(v);
            }
        }
        if (!(total.value() > 0)) {
            return {};
        }

        double stripWidth = 0;
        double gap = 0;
        if (!capacity.empty()) {
            stripWidth = (capacityBytes.value() / total.value()) * bounds.width;
            gap = content.empty() ? 0 : capacityStripGap;
        }
        const double contentWidth = bounds.width - stripWidth - gap;
        if (contentWidth < 0) {
            // The content's share is narrower than the gap: keep the strip inside the rectangle.
            stripWidth = std::max(bounds.width - gap, 0.0);
        }
        const Rect contentArea{bounds.x, bounds.y, std::max(contentWidth, 0.0), bounds.height};
        const Rect stripArea{contentArea.x + contentArea.width + gap, bounds.y, stripWidth, bounds.height};

        // Pushed in reverse, so the content tiles come off the stack first, then the strip's.
        if (!capacity.empty() && stripArea.width > 0 && stripArea.height > 0) {
            push(capacity, stripArea, 0, true);
        }
        if (!content.empty() && contentArea.width > 0 && contentArea.height > 0) {
            push(content, contentArea, 0, false);
        }

        std::vector<HierarchicalTreemapPlacement> result;
        std::vector<Child> children;
        // Depth-first with an explicit stack: a deep tree cannot exhaust the call stack.
        while (!m_pending.empty()) {
            const Pending p = m_pending.back();
            m_pending.pop_back();
            const ScanNode& node = m_nodes[p.index];

            children.clear();
            if (p.depth < m_maxDepth && p.rect.width >= minimumContainerWidth &&
                p.rect.height >= minimumContainerHeight) {
                for (const std::size_t i : m_index.children(node.id)) {
                    if (claimed(i)) {
                        continue; // laid out already: a repeated identifier, or parents that form a cycle
                    }
                    const std::int64_t v = p.byAllocatedBytes ? m_nodes[i].sizes.allocatedBytes : m_value(m_nodes[i]);
                    if (v >= smallestValue) {
                        children.push_back({i, v});
                    }
                }
            }
            const bool isContainer = !children.empty();
            const double headerHeight = isContainer
                                            ? std::min(std::max(headerShare * p.rect.height, minimumHeaderHeight),
                                                       p.depth == 0 ? topLevelHeaderCap : nestedHeaderCap)
                                            : 0;
            result.push_back({node.id, node.parentID, p.rect, p.depth, isContainer, headerHeight});
            if (placedNodes) {
                placedNodes->push_back(m_index.firstOfID(p.index));
            }
            if (!isContainer) {
                continue;
            }
            // Claimed before they are placed; a repeated identifier among siblings keeps its first node only.
            std::erase_if(children, [this](const Child& c) {
                if (claimed(c.index)) {
                    return true;
                }
                claim(c.index);
                return false;
            });
            const double inset = p.depth == 0 ? topLevelInset : nestedInset;
            const Rect childArea{p.rect.x + inset, p.rect.y + headerHeight, std::max(p.rect.width - 2 * inset, 0.0),
                                 std::max(p.rect.height - headerHeight - inset, 0.0)};
            push(children, childArea, p.depth + 1, p.byAllocatedBytes);
        }
        return result;
    }

private:
    // Lays the nodes out in `area` and queues their tiles so that they are placed in the layout's order.
    void push(const std::vector<Child>& children, const Rect& area, std::int64_t depth, bool byAllocatedBytes) {
        std::vector<SquarifiedTreemap::IndexedItem> items;
        items.reserve(children.size());
        for (std::size_t k = 0; k < children.size(); ++k) {
            const double weight = static_cast<double>(std::max<std::int64_t>(children[k].weight, 0));
            items.push_back({m_nodes[children[k].index].id, weight, k});
        }
        const auto tiles = SquarifiedTreemap::layoutIndexed(std::move(items), area);
        for (auto it = tiles.rbegin(); it != tiles.rend(); ++it) {
            m_pending.push_back({children[it->index].index, it->rect, depth, byAllocatedBytes});
        }
    }

    // Each identifier gets at most one tile: marked at the first node of the identifier.
    bool claimed(std::size_t i) const noexcept { return m_claimed[m_index.firstOfID(i)] != 0; }
    void claim(std::size_t i) noexcept { m_claimed[m_index.firstOfID(i)] = 1; }

    std::span<const ScanNode> m_nodes;
    const NodeIndex& m_index;
    std::int64_t m_maxDepth;
    const ValueFunction& m_value;
    std::vector<char> m_claimed; // by node
    std::vector<Pending> m_pending;
};

} // namespace

std::vector<HierarchicalTreemapPlacement> layout(std::span<const ScanNode> nodes, const Rect& in,
                                                 std::string_view rootParentID, std::int64_t maxDepth,
                                                 const ValueFunction& value) {
    const Rect bounds = in.standardized();
    if (!(bounds.width > 0) || !(bounds.height > 0) || !bounds.isFinite()) {
        return {};
    }
    return layout(nodes, NodeIndex(nodes), bounds, rootParentID, maxDepth, value);
}

std::vector<HierarchicalTreemapPlacement> layout(std::span<const ScanNode> nodes, const NodeIndex& index,
                                                 const Rect& in, std::string_view rootParentID, std::int64_t maxDepth,
                                                 const ValueFunction& value, std::vector<std::uint32_t>* placedNodes) {
    if (placedNodes) {
        placedNodes->clear();
    }
    const Rect bounds = in.standardized();
    if (!(bounds.width > 0) || !(bounds.height > 0) || !bounds.isFinite() || !index.indexes(nodes)) {
        return {};
    }
    return Layouter(nodes, index, maxDepth, value).run(bounds, rootParentID, placedNodes);
}

} // namespace quorvane::HierarchicalTreemap
