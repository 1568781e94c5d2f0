#pragma once

#include <cstddef>
#include <cstdint>
#include <future>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/model/scan_node.h"
#include "engine/support/repeated_values.h"

namespace quorvane {

// Each node's children in a node list, found without a pass over the list: made once per list and
// shared by the layouts of it. Holds views of the nodes' texts: the list must outlive it, unchanged.
class ChildIndex {
public:
    explicit ChildIndex(std::span<const ScanNode> nodes);

    std::span<const ScanNode> nodes() const noexcept { return m_nodes; }
    // Whether it was made from this very list (its place in memory and length).
    bool indexes(std::span<const ScanNode> nodes) const noexcept {
        return nodes.data() == m_nodes.data() && nodes.size() == m_nodes.size();
    }
    // The nodes whose parent is `parentID` ("" for those without one), in list order.
    std::span<const std::uint32_t> children(std::string_view parentID) const;

private:
    std::span<const ScanNode> m_nodes;
    std::vector<std::string_view> m_parents; // per parent
    ValuePositions m_byParent;               // a parent's text's hash: the newest parent of that hash
    std::vector<std::size_t> m_sameHash;     // per parent: the one before it of an equal hash, or none
    std::vector<std::uint32_t> m_childStart; // per parent, then one past the last
    std::vector<std::uint32_t> m_children;   // grouped by parent, list order within each
};

// The children, and the first node of each identifier (a damaged list may repeat one).
class NodeIndex {
public:
    // A long list's identifiers are indexed on a thread of their own while this one indexes the children.
    explicit NodeIndex(std::span<const ScanNode> nodes);

    std::span<const ScanNode> nodes() const noexcept { return m_children.nodes(); }
    bool indexes(std::span<const ScanNode> nodes) const noexcept { return m_children.indexes(nodes); }
    std::span<const std::uint32_t> children(std::string_view parentID) const { return m_children.children(parentID); }
    const ChildIndex& childIndex() const noexcept { return m_children; }
    // The first node with node `i`'s identifier: two nodes share one exactly when this is the same.
    std::uint32_t firstOfID(std::size_t i) const noexcept { return m_firstOfID[i]; }
    // The first node with the identifier, or none.
    std::optional<std::uint32_t> find(std::string_view id) const;

private:
    struct Identifiers {
        ValuePositions byID{0};
        std::vector<std::size_t> sameHash;
        std::vector<std::uint32_t> firstOfID;
    };
    static Identifiers identifiersOf(std::span<const ScanNode> nodes);
    NodeIndex(std::span<const ScanNode> nodes, std::future<Identifiers> identifiers);

    ChildIndex m_children;
    ValuePositions m_byID;                  // an identifier's hash: the newest first node of that hash
    std::vector<std::size_t> m_sameHash;    // per first node: the one before it of an equal hash, or none
    std::vector<std::uint32_t> m_firstOfID; // per node
};

} // namespace quorvane
