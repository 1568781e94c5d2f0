#include "app/features/outline/outline_index.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace quorvane::app {

namespace {

constexpr std::string_view kOutlineTopLevelKey = "root";

std::int64_t outlineSaturatingAdd(std::int64_t a, std::int64_t b) noexcept {
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// Appends the pre-order walk below `children` (at `depth`) to `out`. `path` holds the ancestors of
// those children; a node already on it is not entered again, which ends parent cycles.
void outlineWalk(const OutlineIndex& index, const OutlineRows::Expanded& expanded,
                 std::span<const std::uint32_t> children, std::uint32_t depth, std::vector<std::uint32_t>& path,
                 std::vector<OutlineRowEntry>& out) {
    struct Frame {
        std::span<const std::uint32_t> children;
        std::size_t next = 0;
    };
    const std::size_t basePath = path.size();
    std::vector<Frame> stack{{children, 0}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.children.size()) {
            stack.pop_back();
            if (path.size() > basePath) path.pop_back();
            continue;
        }
        const std::uint32_t node = frame.children[frame.next++];
        if (std::find(path.begin(), path.end(), node) != path.end()) continue;
        const auto below = index.children(node);
        OutlineRowEntry row;
        row.node = node;
        row.depth = depth + static_cast<std::uint32_t>(stack.size() - 1);
        row.hasChildren = !below.empty();
        out.push_back(row);
        if (!below.empty() && expanded.contains(index.node(node).id)) {
            path.push_back(node);
            stack.push_back({below, 0});
        }
    }
}

} // namespace

std::int64_t OutlineIndex::valueOf(const ScanNode& node, TreemapSizeMode sizeMode) noexcept {
    if (sizeMode == TreemapSizeMode::logical && node.kind != NodeKind::capacityFree) return node.sizes.logicalBytes;
    return node.sizes.allocatedBytes;
}

std::string OutlineIndex::memoKey(std::int64_t revision, const std::optional<std::string>& zoomRootID,
                                  TreemapSizeMode sizeMode) {
    return std::to_string(revision) + "|" + zoomRootID.value_or("") + "|" + std::string(rawValue(sizeMode));
}

OutlineIndex OutlineIndex::build(std::shared_ptr<const std::vector<ScanNode>> nodes,
                                 const std::optional<std::string>& zoomRootID, TreemapSizeMode sizeMode) {
    OutlineIndex index;
    index.m_nodes = nodes ? std::move(nodes) : std::make_shared<const std::vector<ScanNode>>();
    const std::vector<ScanNode>& list = *index.m_nodes;
    const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(list.size(), kNoNode - 1));
    const std::string_view rootKey = zoomRootID ? std::string_view(*zoomRootID) : kOutlineTopLevelKey;

    index.m_values.resize(count);
    std::unordered_map<std::string_view, std::uint32_t> byID;
    byID.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        index.m_values[i] = valueOf(list[i], sizeMode);
        byID.try_emplace(list[i].id, i);
    }

    // Parent of every node: an index, `count` for the top level, kNoNode for a parent not in the list.
    std::vector<std::uint32_t> parentOf(count, kNoNode);
    std::vector<std::uint32_t> childCount(count + 1, 0);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string_view key = list[i].parentID ? std::string_view(*list[i].parentID) : kOutlineTopLevelKey;
        if (key == rootKey) {
            parentOf[i] = count;
            index.m_rootNodes.push_back(i);
        } else if (const auto found = byID.find(key); found != byID.end()) {
            parentOf[i] = found->second;
            ++childCount[found->second];
        }
    }
    // The direct files and folders of every node, counted here while the list is walked anyway, so a
    // row shows them without walking its children (a million for one folder row). Only the files and
    // links listed on the level count: a roll-up folds files and subfolders alike, and a folder's own
    // file count holds the files of every subfolder it does not list, so neither tells how many of
    // its files lie on its level. A folder that holds more than it lists is marked as such.
    index.m_fileChildren.assign(count, 0);
    index.m_unlistedFiles.assign(count, 0);
    index.m_folderChildren.assign(count, 0);
    std::vector<std::int64_t> listedFiles(count, 0); // the files its listed children hold
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t parent = parentOf[i];
        if (parent >= count) continue;
        switch (list[i].kind) {
        case NodeKind::file:
        case NodeKind::symlink:
            ++index.m_fileChildren[parent];
            listedFiles[parent] = outlineSaturatingAdd(listedFiles[parent], list[i].fileCount);
            break;
        case NodeKind::rollUp:
        case NodeKind::directory:
        case NodeKind::package:
            // A roll-up stands for items of either kind, not for a subfolder.
            if (isRollUpNode(list[i])) {
                index.m_unlistedFiles[parent] = 1;
            } else {
                ++index.m_folderChildren[parent];
                listedFiles[parent] = outlineSaturatingAdd(listedFiles[parent], list[i].fileCount);
            }
            break;
        default:
            break;
        }
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const ScanNode& node = list[i];
        if ((node.kind != NodeKind::directory && node.kind != NodeKind::package) || isRollUpNode(node)) continue;
        if (node.fileCount > listedFiles[i]) index.m_unlistedFiles[i] = 1;
    }
    std::optional<std::uint32_t> zoomRoot;
    if (zoomRootID) {
        if (const auto found = byID.find(*zoomRootID); found != byID.end()) zoomRoot = found->second;
    }
    byID = {};

    index.m_childBegin.assign(count + 1, 0);
    for (std::uint32_t i = 0; i < count; ++i) index.m_childBegin[i + 1] = index.m_childBegin[i] + childCount[i];
    index.m_children.resize(index.m_childBegin[count]);
    std::vector<std::uint32_t> fill(index.m_childBegin.begin(), index.m_childBegin.end() - 1);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t parent = parentOf[i];
        if (parent < count) index.m_children[fill[parent]++] = i;
    }

    const auto largerFirst = [&values = index.m_values](std::uint32_t a, std::uint32_t b) {
        return values[a] > values[b];
    };
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto first = index.m_children.begin() + index.m_childBegin[i];
        const auto last = index.m_children.begin() + index.m_childBegin[i + 1];
        if (last - first > 1) std::stable_sort(first, last, largerFirst);
    }
    std::stable_sort(index.m_rootNodes.begin(), index.m_rootNodes.end(), largerFirst);

    std::int64_t total = 0;
    for (const std::uint32_t i : index.m_rootNodes) total = outlineSaturatingAdd(total, index.m_values[i]);
    // Below a folder, shares are of the folder's own size: its children may hold less than it (a
    // snapshot whose roll-ups do not hold all the scan kept no node of).
    if (zoomRoot && (list[*zoomRoot].kind == NodeKind::directory || list[*zoomRoot].kind == NodeKind::package))
        total = std::max(total, index.m_values[*zoomRoot]);
    index.m_totalBytes = std::max<std::int64_t>(total, 1);
    return index;
}

std::uint32_t OutlineIndex::find(const std::string& id) const {
    for (std::uint32_t i = 0; i < m_values.size(); ++i) {
        if ((*m_nodes)[i].id == id) return i;
    }
    return kNoNode;
}

std::size_t OutlineIndex::ownBytes() const noexcept {
    return sizeof(*this) + (m_values.capacity() + m_fileChildren.capacity()) * sizeof(std::int64_t) +
           m_unlistedFiles.capacity() +
           (m_childBegin.capacity() + m_children.capacity() + m_rootNodes.capacity() + m_folderChildren.capacity()) *
               sizeof(std::uint32_t);
}

void OutlineRows::rebuild(const OutlineIndex& index, const Expanded& expanded) {
    m_rows.clear();
    std::vector<std::uint32_t> path;
    outlineWalk(index, expanded, index.rootNodes(), 0, path, m_rows);
    ++m_walks;
}

void OutlineRows::toggled(const OutlineIndex& index, const Expanded& expanded, std::size_t row) {
    if (row >= m_rows.size()) return;
    const OutlineRowEntry entry = m_rows[row];
    std::size_t end = row + 1;
    while (end < m_rows.size() && m_rows[end].depth > entry.depth) ++end;
    m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(row + 1),
                 m_rows.begin() + static_cast<std::ptrdiff_t>(end));
    if (!entry.hasChildren || !expanded.contains(index.node(entry.node).id)) return;

    // The row's ancestors, nearest last: the rows above it of each smaller depth.
    std::vector<std::uint32_t> path{entry.node};
    std::uint32_t depth = entry.depth;
    for (std::size_t i = row; i-- > 0 && depth > 0;) {
        if (m_rows[i].depth < depth) {
            path.push_back(m_rows[i].node);
            depth = m_rows[i].depth;
        }
    }
    std::reverse(path.begin(), path.end());
    std::vector<OutlineRowEntry> below;
    outlineWalk(index, expanded, index.children(entry.node), entry.depth + 1, path, below);
    m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(row + 1), below.begin(), below.end());
}

std::optional<std::size_t> OutlineRows::rowOf(std::uint32_t node) const {
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].node == node) return i;
    }
    return std::nullopt;
}

} // namespace quorvane::app
