#include "engine/treemap/hierarchical_treemap.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <limits>
#include <stdexcept>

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
        const std::span<const std::uint32_t> top = m_index.childrenOf(rootParentID);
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
                // A negative size (damaged data) would push the strip beyond the rectangle: it counts as 0.
                total.add(std::max<std::int64_t>(node.sizes.allocatedBytes, 0));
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
                for (const std::size_t i : m_index.childrenOf(node.id)) {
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

namespace {

std::uint64_t textHash(std::string_view text) noexcept { return std::hash<std::string_view>{}(text); }

} // namespace

std::size_t NodeIndex::Table::start(std::uint64_t hash) const noexcept {
    // The high bits of the product: texts whose hashes differ only in their high bits still spread.
    return shift >= 64 ? 0 : static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15ULL) >> shift);
}

NodeIndex::NodeIndex(std::span<const ScanNode> nodes) : m_nodes(nodes) {
    if (nodes.size() >= std::numeric_limits<std::uint32_t>::max() / 4) {
        throw std::length_error("too many nodes to lay out");
    }
    const auto count = static_cast<std::uint32_t>(nodes.size());
    // At least twice as many cells as entries can ever be: every probe ends at a free one.
    unsigned bits = 1;
    while ((std::size_t{1} << bits) < 2 * std::size_t{count} + 2) {
        ++bits;
    }
    for (Table* table : {&m_byID, &m_byParent}) {
        table->cells.assign(std::size_t{1} << bits, 0);
        table->shift = 64 - bits;
    }
    const std::size_t mask = (std::size_t{1} << bits) - 1;
    m_idHashes.resize(count);
    m_firstOfID.resize(count);
    std::vector<std::uint32_t> parentOf(count);
    std::vector<std::uint32_t> sizes;
    for (std::uint32_t i = 0; i < count; ++i) {
        const ScanNode& node = nodes[i];
        const std::uint64_t idHash = textHash(node.id);
        m_idHashes[i] = idHash;
        for (std::size_t s = m_byID.start(idHash);; s = (s + 1) & mask) {
            const std::uint32_t entry = m_byID.cells[s];
            if (entry == 0) {
                m_byID.cells[s] = i + 1;
                m_firstOfID[i] = i;
                break;
            }
            if (m_idHashes[entry - 1] == idHash && nodes[entry - 1].id == node.id) {
                m_firstOfID[i] = entry - 1;
                break;
            }
        }
        const std::string_view parent = node.parentID ? std::string_view(*node.parentID) : std::string_view();
        const std::uint64_t parentHash = textHash(parent);
        for (std::size_t s = m_byParent.start(parentHash);; s = (s + 1) & mask) {
            const std::uint32_t entry = m_byParent.cells[s];
            if (entry == 0) {
                const auto group = static_cast<std::uint32_t>(m_parents.size());
                m_byParent.cells[s] = group + 1;
                m_parents.push_back(parent);
                m_parentHashes.push_back(parentHash);
                sizes.push_back(0);
                parentOf[i] = group;
                break;
            }
            if (m_parentHashes[entry - 1] == parentHash && m_parents[entry - 1] == parent) {
                parentOf[i] = entry - 1;
                break;
            }
        }
        ++sizes[parentOf[i]];
    }
    m_childStart.resize(sizes.size() + 1, 0);
    for (std::size_t g = 0; g < sizes.size(); ++g) {
        m_childStart[g + 1] = m_childStart[g] + sizes[g];
    }
    m_children.resize(count);
    std::vector<std::uint32_t> next(m_childStart.begin(), m_childStart.end() - 1);
    for (std::uint32_t i = 0; i < count; ++i) {
        m_children[next[parentOf[i]]++] = i;
    }
}

std::optional<std::uint32_t> NodeIndex::findParent(std::string_view parentID, std::uint64_t hash) const {
    const std::size_t mask = m_byParent.cells.size() - 1;
    for (std::size_t s = m_byParent.start(hash);; s = (s + 1) & mask) {
        const std::uint32_t entry = m_byParent.cells[s];
        if (entry == 0) {
            return std::nullopt;
        }
        if (m_parentHashes[entry - 1] == hash && m_parents[entry - 1] == parentID) {
            return entry - 1;
        }
    }
}

std::span<const std::uint32_t> NodeIndex::childrenOf(std::string_view parentID) const {
    const std::optional<std::uint32_t> group = findParent(parentID, textHash(parentID));
    if (!group) {
        return {};
    }
    return std::span<const std::uint32_t>(m_children)
        .subspan(m_childStart[*group], m_childStart[*group + 1] - m_childStart[*group]);
}

std::optional<std::uint32_t> NodeIndex::find(std::string_view id) const {
    const std::uint64_t hash = textHash(id);
    const std::size_t mask = m_byID.cells.size() - 1;
    for (std::size_t s = m_byID.start(hash);; s = (s + 1) & mask) {
        const std::uint32_t entry = m_byID.cells[s];
        if (entry == 0) {
            return std::nullopt;
        }
        if (m_idHashes[entry - 1] == hash && m_nodes[entry - 1].id == id) {
            return entry - 1;
        }
    }
}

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
