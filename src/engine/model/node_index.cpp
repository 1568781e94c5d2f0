#include "engine/model/node_index.h"

#include <functional>
#include <limits>
#include <stdexcept>

namespace quorvane {

namespace node_index_detail {

void Cells::size(std::size_t entries) {
    if (entries >= std::numeric_limits<std::uint32_t>::max() / 4) {
        throw std::length_error("too many nodes to index");
    }
    // At least twice as many cells as entries can ever be: every probe ends at a free one.
    unsigned bits = 1;
    while ((std::size_t{1} << bits) < 2 * entries + 2) {
        ++bits;
    }
    cells.assign(std::size_t{1} << bits, 0);
    shift = 64 - bits;
}

std::size_t Cells::start(std::uint64_t hash) const noexcept {
    // The high bits of the product: texts whose hashes differ only in their high bits still spread.
    return static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15ULL) >> shift);
}

std::uint64_t textHash(std::string_view text) noexcept { return std::hash<std::string_view>{}(text); }

} // namespace node_index_detail

using node_index_detail::textHash;

ChildIndex::ChildIndex(std::span<const ScanNode> nodes) : m_nodes(nodes) {
    m_byParent.size(nodes.size());
    const auto count = static_cast<std::uint32_t>(nodes.size());
    const std::size_t mask = m_byParent.mask();
    std::vector<std::uint32_t> parentOf(count);
    std::vector<std::uint32_t> sizes;
    for (std::uint32_t i = 0; i < count; ++i) {
        const ScanNode& node = nodes[i];
        const std::string_view parent = node.parentID ? std::string_view(*node.parentID) : std::string_view();
        const std::uint64_t hash = textHash(parent);
        for (std::size_t s = m_byParent.start(hash);; s = (s + 1) & mask) {
            const std::uint32_t entry = m_byParent.cells[s];
            if (entry == 0) {
                const auto group = static_cast<std::uint32_t>(m_parents.size());
                m_byParent.cells[s] = group + 1;
                m_parents.push_back(parent);
                m_parentHashes.push_back(hash);
                sizes.push_back(0);
                parentOf[i] = group;
                break;
            }
            if (m_parentHashes[entry - 1] == hash && m_parents[entry - 1] == parent) {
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

std::span<const std::uint32_t> ChildIndex::children(std::string_view parentID) const {
    const std::uint64_t hash = textHash(parentID);
    const std::size_t mask = m_byParent.mask();
    for (std::size_t s = m_byParent.start(hash);; s = (s + 1) & mask) {
        const std::uint32_t entry = m_byParent.cells[s];
        if (entry == 0) {
            return {};
        }
        if (m_parentHashes[entry - 1] == hash && m_parents[entry - 1] == parentID) {
            const std::uint32_t g = entry - 1;
            return std::span<const std::uint32_t>(m_children)
                .subspan(m_childStart[g], m_childStart[g + 1] - m_childStart[g]);
        }
    }
}

NodeIndex::NodeIndex(std::span<const ScanNode> nodes) : m_children(nodes) {
    m_byID.size(nodes.size());
    const auto count = static_cast<std::uint32_t>(nodes.size());
    const std::size_t mask = m_byID.mask();
    m_idHashes.resize(count);
    m_firstOfID.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t hash = textHash(nodes[i].id);
        m_idHashes[i] = hash;
        for (std::size_t s = m_byID.start(hash);; s = (s + 1) & mask) {
            const std::uint32_t entry = m_byID.cells[s];
            if (entry == 0) {
                m_byID.cells[s] = i + 1;
                m_firstOfID[i] = i;
                break;
            }
            if (m_idHashes[entry - 1] == hash && nodes[entry - 1].id == nodes[i].id) {
                m_firstOfID[i] = entry - 1;
                break;
            }
        }
    }
}

std::optional<std::uint32_t> NodeIndex::find(std::string_view id) const {
    const std::uint64_t hash = textHash(id);
    const std::size_t mask = m_byID.mask();
    for (std::size_t s = m_byID.start(hash);; s = (s + 1) & mask) {
        const std::uint32_t entry = m_byID.cells[s];
        if (entry == 0) {
            return std::nullopt;
        }
        if (m_idHashes[entry - 1] == hash && nodes()[entry - 1].id == id) {
            return entry - 1;
        }
    }
}

} // namespace quorvane
