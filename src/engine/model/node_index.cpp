/*
 * Builds two lookups over a flat list of scan nodes: from a parent's identifier to the positions
 * of its children, and from a node's identifier to its own position. Both use a text's hash to
 * reach a chain of candidates and compare the real text along it. For large inputs the identifier
 * lookup is built on a second thread while the calling thread builds the child lookup, and the
 * constructor returns once both are done.
 */
#include "engine/model/node_index.h"

#include <functional>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace quorvane {

namespace {

std::uint64_t textHash(std::string_view text) noexcept { return std::hash<std::string_view>{}(text); }

// Positions are stored in 32 bits, so 4,294,967,295 nodes or more are refused before any count is
// narrowed.
std::span<const ScanNode> indexable(std::span<const ScanNode> nodes) {
    if (nodes.size() >= std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("too many nodes to index");
    }
    return nodes;
}

} // namespace

// Texts are found by their hashes; the rare texts of one hash are chained and told apart by comparing them.
ChildIndex::ChildIndex(std::span<const ScanNode> nodes) : m_nodes(indexable(nodes)), m_byParent(nodes.size()) {
    const auto count = static_cast<std::uint32_t>(nodes.size());
    std::vector<std::uint32_t> parentOf(count);
    std::vector<std::uint32_t> sizes;
    for (std::uint32_t i = 0; i < count; ++i) {
        const ScanNode& node = nodes[i];
        // A node without a parent is filed under the empty text, so children("") finds it.
        const std::string_view parent = node.parentID ? std::string_view(*node.parentID) : std::string_view();
        std::size_t& newest = m_byParent.at(textHash(parent));
        std::size_t group = newest;
        while (group != ValuePositions::none && m_parents[group] != parent) {
            group = m_sameHash[group];
        }
        if (group == ValuePositions::none) {
            group = m_parents.size();
            m_parents.push_back(parent);
            // The new group points to the former head of its hash chain, then becomes the head
            // itself.
            m_sameHash.push_back(newest);
            sizes.push_back(0);
            newest = group;
        }
        parentOf[i] = static_cast<std::uint32_t>(group);
        ++sizes[group];
    }
    // Running totals mark where each group's children begin. Parents none, "a", "a", none form
    // groups of 2 and 2, so the starts are 0, 2, 4 and the children are stored as 0, 3, 1, 2.
    m_childStart.resize(sizes.size() + 1, 0);
    for (std::size_t g = 0; g < sizes.size(); ++g) {
        m_childStart[g + 1] = m_childStart[g] + sizes[g];
    }
    m_children.resize(count);
    // Write positions, one per group, that advance while the starts stay intact; filling in node
    // order keeps siblings in that order.
    std::vector<std::uint32_t> next(m_childStart.begin(), m_childStart.end() - 1);
    for (std::uint32_t i = 0; i < count; ++i) {
        m_children[next[parentOf[i]]++] = i;
    }
}

// An unknown parent gives an empty span. The span views this index's own storage and must not
// outlive it.
std::span<const std::uint32_t> ChildIndex::children(std::string_view parentID) const {
    std::size_t group = m_byParent.find(textHash(parentID));
    while (group != ValuePositions::none && m_parents[group] != parentID) {
        group = m_sameHash[group];
    }
    if (group == ValuePositions::none) {
        return {};
    }
    return std::span<const std::uint32_t>(m_children)
        .subspan(m_childStart[group], m_childStart[group + 1] - m_childStart[group]);
}

namespace {

// Below this many nodes a thread costs more than it saves.
constexpr std::size_t kNodesForTwoThreads = 20'000;

} // namespace

NodeIndex::Identifiers NodeIndex::identifiersOf(std::span<const ScanNode> nodes) {
    const auto count = static_cast<std::uint32_t>(indexable(nodes).size());
    Identifiers out{ValuePositions(nodes.size()), std::vector<std::size_t>(nodes.size(), ValuePositions::none),
                    std::vector<std::uint32_t>(nodes.size())};
    for (std::uint32_t i = 0; i < count; ++i) {
        std::size_t& newest = out.byID.at(textHash(nodes[i].id));
        std::size_t first = newest;
        while (first != ValuePositions::none && nodes[first].id != nodes[i].id) {
            first = out.sameHash[first];
        }
        // Only the first node of an identifier joins the chain; a repeat just points back to it.
        // Identifiers "a", "b", "a" give firstOfID 0, 1, 0.
        if (first == ValuePositions::none) {
            out.sameHash[i] = newest;
            newest = i;
            first = i;
        }
        out.firstOfID[i] = static_cast<std::uint32_t>(first);
    }
    return out;
}

NodeIndex::NodeIndex(std::span<const ScanNode> nodes)
    : NodeIndex(nodes, [nodes] {
          if (nodes.size() >= kNodesForTwoThreads) {
              try {
                  return std::async(std::launch::async, [nodes] { return identifiersOf(nodes); });
              } catch (const std::system_error&) {
                  // No thread to spare: indexed on this one.
              }
          }
          std::promise<Identifiers> here;
          here.set_value(identifiersOf(nodes));
          return here.get_future();
      }()) {}

// The child index is built in the initializer list, while the other thread may still be running;
// get() then waits for it and rethrows what it threw.
NodeIndex::NodeIndex(std::span<const ScanNode> nodes, std::future<Identifiers> identifiers)
    : m_children(nodes), m_byID(0) {
    Identifiers made = identifiers.get();
    m_byID = std::move(made.byID);
    m_sameHash = std::move(made.sameHash);
    m_firstOfID = std::move(made.firstOfID);
}

// Where several nodes share an identifier, the earliest is returned.
std::optional<std::uint32_t> NodeIndex::find(std::string_view id) const {
    std::size_t first = m_byID.find(textHash(id));
    while (first != ValuePositions::none && nodes()[first].id != id) {
        first = m_sameHash[first];
    }
    if (first == ValuePositions::none) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(first);
}

} // namespace quorvane
