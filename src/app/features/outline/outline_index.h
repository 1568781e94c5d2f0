#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/core/treemap_options.h"
#include "engine/model/scan_node.h"

namespace quorvane::app {

// The outline's view of a node list: every node's size, its children largest first, the top level
// and its total. Nodes are named by their index into the shared list, never copied, so a million
// nodes cost a few bytes each here.
class OutlineIndex {
public:
    static constexpr std::uint32_t kNoNode = UINT32_MAX;

    // Children are grouped by parent identifier (none reads as "root"); the top level is the group of
    // the zoom root, or of "root" at the top. Equal sizes keep the list's order.
    static OutlineIndex build(std::shared_ptr<const std::vector<ScanNode>> nodes,
                              const std::optional<std::string>& zoomRootID, TreemapSizeMode sizeMode);
    // What the index depends on: revision, zoom root and size mode, nothing else.
    static std::string memoKey(std::int64_t revision, const std::optional<std::string>& zoomRootID,
                               TreemapSizeMode sizeMode);
    // Logical bytes in the logical basis, except free space, which only has allocated bytes.
    static std::int64_t valueOf(const ScanNode& node, TreemapSizeMode sizeMode) noexcept;

    const std::vector<ScanNode>& nodes() const noexcept { return *m_nodes; }
    const ScanNode& node(std::uint32_t index) const { return (*m_nodes)[index]; }
    std::int64_t value(std::uint32_t index) const { return m_values[index]; }
    std::span<const std::uint32_t> children(std::uint32_t index) const {
        return {m_children.data() + m_childBegin[index], m_children.data() + m_childBegin[index + 1]};
    }
    // The files and links listed on a folder's level (never those inside subfolders a roll-up folds
    // or the list does not show).
    std::int64_t fileChildren(std::uint32_t index) const { return m_fileChildren[index]; }
    // Whether the folder holds items the list does not show one by one (a roll-up child, or files
    // beyond what its listed children hold): the counts leave them out.
    bool countsUnlistedFiles(std::uint32_t index) const { return m_unlistedFiles[index] != 0; }
    // Listed subfolders and packages (a roll-up is none).
    std::uint32_t folderChildren(std::uint32_t index) const { return m_folderChildren[index]; }
    const std::vector<std::uint32_t>& rootNodes() const noexcept { return m_rootNodes; }
    // Sum over the top level, saturating, at least 1.
    std::int64_t totalBytes() const noexcept { return m_totalBytes; }
    // The node of an identifier (its first occurrence), else kNoNode.
    std::uint32_t find(const std::string& id) const;
    // Bytes this index holds beyond the shared node list.
    std::size_t ownBytes() const noexcept;

private:
    std::shared_ptr<const std::vector<ScanNode>> m_nodes;
    std::vector<std::int64_t> m_values;
    // The children of node i are m_children[m_childBegin[i] .. m_childBegin[i + 1]).
    std::vector<std::uint32_t> m_childBegin;
    std::vector<std::uint32_t> m_children;
    std::vector<std::uint32_t> m_rootNodes;
    std::vector<std::int64_t> m_fileChildren;
    std::vector<std::uint8_t> m_unlistedFiles;
    std::vector<std::uint32_t> m_folderChildren;
    std::int64_t m_totalBytes = 1;
};

// One visible line of the outline.
struct OutlineRowEntry {
    std::uint32_t node = 0;
    std::uint32_t depth = 0;
    bool hasChildren = false;
};

// The visible rows: a pre-order walk of the top level that enters the children of every expanded
// node. Toggling one node splices its visible subtree in or out, so a toggle costs that subtree, not
// the list. The walk never enters a node already on its own path, so parent links that form a cycle
// end instead of looping.
class OutlineRows {
public:
    using Expanded = std::unordered_set<std::string>;

    void rebuild(const OutlineIndex& index, const Expanded& expanded);
    // After `expanded` gained or lost the node of row `row`: shows or hides what lies below it.
    void toggled(const OutlineIndex& index, const Expanded& expanded, std::size_t row);

    const std::vector<OutlineRowEntry>& rows() const noexcept { return m_rows; }
    std::size_t size() const noexcept { return m_rows.size(); }
    const OutlineRowEntry& operator[](std::size_t i) const { return m_rows[i]; }
    // The first row of a node, else none.
    std::optional<std::size_t> rowOf(std::uint32_t node) const;
    // How often the whole list was walked again (a toggle is no walk).
    std::size_t walks() const noexcept { return m_walks; }

private:
    std::vector<OutlineRowEntry> m_rows;
    std::size_t m_walks = 0;
};

} // namespace quorvane::app
