/*
 * Turns the scan snapshot into what the treemap shows: the zoom position and its trail, the list
 * of nodes that pass the filters, and the set of nodes related to the hovered one. Filtering keeps
 * the matching nodes together with their ancestors, and trims nodes that know their files only by
 * category to the chosen part. The visible list and its index are cached by revision. The relation
 * index and related set also depend on where the node vector lies in memory, and the related set
 * on hover and relation mode as well. Zoom changes clear the hover before they set the new root.
 */
#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "app/state/normalized_extension.h"
#include "app/state/scan_session.h"
#include "app/state/treemap_view_state.h"
#include "engine/support/saturating.h"
#include "engine/support/unicode.h"

namespace quorvane::app {
namespace {

// As a parent identifier this marks the top of the tree: walks up the parent links stop here and
// do not look it up as a node.
constexpr std::string_view kRootParent = "root";
// Counted in graphemes, not bytes, and inclusive: an extension of 8 is listed, one of 9 is not.
constexpr std::size_t kMaximumListedExtensionCharacters = 8;
constexpr std::size_t kMaximumListedExtensions = 24;

// Linear search that yields the first node with the identifier, or null. The pointer leads into
// the vector, so it must not outlive a change of the snapshot.
const ScanNode* firstNode(const std::vector<ScanNode>& nodes, std::string_view id) {
    const auto found = std::find_if(nodes.begin(), nodes.end(), [id](const ScanNode& node) { return node.id == id; });
    return found == nodes.end() ? nullptr : &*found;
}

// A node whose files are known only by category: a roll-up, or a folder shown without children of
// its own (at the visual depth), which carries its categories on itself.
bool holdsCategoryParts(const ScanNode& node) { return isRollUpNode(node) || !node.categorySizes.empty(); }

} // namespace

// --- Zoom ---

std::optional<std::string> TreemapViewState::zoomableNodeID(const std::optional<std::string>& id) const {
    // Containers zoom to themselves, files and links to the folder around them. No identifier, an
    // unknown one, or a file directly under the root parent gives nothing.
    if (!id) return std::nullopt;
    const ScanNode* node = firstNode(snapshot().nodes, *id);
    if (!node) return std::nullopt;
    switch (node->kind) {
    case NodeKind::volume:
    case NodeKind::directory:
    case NodeKind::package:
        return node->id;
    case NodeKind::file:
    case NodeKind::symlink:
        // The parent is not looked up: the renderers only zoom into what they drew.
        if (node->parentID && *node->parentID != kRootParent) return node->parentID;
        return std::nullopt;
    case NodeKind::capacityFree:
    case NodeKind::capacityPurgeable:
    case NodeKind::capacityUnattributed:
        return std::nullopt;
    case NodeKind::rollUp:
        // Its children were folded away: zooming into it would leave nothing to draw.
        return std::nullopt;
    }
    return std::nullopt;
}

void TreemapViewState::zoomIn(const std::string& id) {
    auto target = zoomableNodeID(id);
    // Choosing a file inside the folder already zoomed resolves to that same folder, so the hover
    // stays and no change is made.
    if (!target || target == m_zoomRootID) return;
    m_hoverModel.setHoveredNodeID(std::nullopt);
    setZoomRootID(std::move(target));
}

void TreemapViewState::zoomOut() {
    // This is a copy of the node, so its parent identifier stays usable while the hover and the
    // zoom change. If the zoomed node is not in the snapshot, nothing happens here; resetZoom
    // still works then.
    const auto node = zoomedNode();
    if (!node) return;
    m_hoverModel.setHoveredNodeID(std::nullopt);
    if (node->parentID && *node->parentID != kRootParent) {
        setZoomRootID(node->parentID);
    } else {
        setZoomRootID(std::nullopt);
    }
}

void TreemapViewState::resetZoom() {
    m_hoverModel.setHoveredNodeID(std::nullopt);
    setZoomRootID(std::nullopt);
}

std::optional<ScanNode> TreemapViewState::zoomedNode() const {
    if (!m_zoomRootID) return std::nullopt;
    const ScanNode* node = firstNode(snapshot().nodes, *m_zoomRootID);
    return node ? std::optional<ScanNode>(*node) : std::nullopt;
}

// Names from the topmost ancestor down to the zoomed node. They are collected upwards and reversed
// at the end: zoomed on c inside b inside a, the walk gathers c, b, a and returns a, b, c.
std::vector<std::string> TreemapViewState::zoomTrail() const {
    if (!m_zoomRootID) return {};
    const ScanNode* current = firstNode(snapshot().nodes, *m_zoomRootID);
    if (!current) return {};
    // The keys are views into the snapshot's own strings, so the map is valid only while the
    // snapshot stays unchanged.
    std::unordered_map<std::string_view, const ScanNode*> byID;
    byID.reserve(snapshot().nodes.size());
    for (const ScanNode& node : snapshot().nodes) byID[node.id] = &node;

    std::vector<std::string> trail{current->name};
    // Parent links should form a tree; a snapshot whose links loop must still end the walk.
    std::unordered_set<std::string_view> visited{current->id};
    while (current->parentID && *current->parentID != kRootParent) {
        const auto parent = byID.find(*current->parentID);
        // A parent that is missing or was already visited ends the walk, and the names gathered so
        // far are kept. With x and y naming each other as parent, a zoom on x gives y, x.
        if (parent == byID.end() || !visited.insert(parent->second->id).second) break;
        current = parent->second;
        trail.push_back(current->name);
    }
    std::reverse(trail.begin(), trail.end());
    return trail;
}

// --- Type filter ---

void TreemapViewState::toggleCategory(FileCategory category) {
    std::set<FileCategory> categories = m_selectedCategories;
    // erase returns 0 when the category was not selected, and only then is it added.
    if (!categories.erase(category)) categories.insert(category);
    setSelectedCategories(std::move(categories));
}

void TreemapViewState::toggleExtension(const std::string& extension) {
    std::string normalized = normalizedExtension(extension);
    // Text that normalizes to nothing would otherwise enter the set as an empty extension.
    if (normalized.empty()) return;
    std::set<std::string> extensions = m_selectedExtensions;
    if (!extensions.erase(normalized)) extensions.insert(std::move(normalized));
    setSelectedExtensions(std::move(extensions));
}

// Returns how many extensions are new, not how many were typed: with jpg selected, pieces that
// normalize to jpg and png return 1.
std::int64_t TreemapViewState::addExtensions(const std::string& text) {
    std::set<std::string> extensions = m_selectedExtensions;
    const std::size_t before = extensions.size();
    for (const std::string& piece : extensionListPieces(text)) {
        std::string normalized = normalizedExtension(piece);
        if (!normalized.empty()) extensions.insert(std::move(normalized));
    }
    const std::size_t after = extensions.size();
    setSelectedExtensions(std::move(extensions));
    // The set only grows in between, so the unsigned difference cannot wrap.
    return static_cast<std::int64_t>(after - before);
}

void TreemapViewState::clearTypeFilter() {
    setSelectedCategories({});
    setSelectedExtensions({});
}

// Counts files by lowercased extension and returns the most frequent ones, at most
// kMaximumListedExtensions. Links are not counted, although matchesTypeFilter lets them through by
// extension.
std::vector<TreemapViewState::ExtensionCount> TreemapViewState::availableExtensions() const {
    std::unordered_map<std::string, std::int64_t> counts;
    for (const ScanNode& node : snapshot().nodes) {
        if (node.kind != NodeKind::file) continue;
        std::string ext = lowercasedFileExtension(node.name);
        if (ext.empty() || unicode::graphemeCount(ext) > kMaximumListedExtensionCharacters) continue;
        ++counts[std::move(ext)];
    }
    std::vector<ExtensionCount> list;
    list.reserve(counts.size());
    for (auto& [ext, count] : counts) list.push_back({ext, count});
    // Equal counts fall back to the name, because the hash map's order is unspecified and the list
    // would otherwise vary.
    const auto before = [](const ExtensionCount& a, const ExtensionCount& b) {
        return a.count != b.count ? a.count > b.count : a.ext < b.ext;
    };
    const std::size_t kept = std::min(list.size(), kMaximumListedExtensions);
    // Only the part that is kept gets sorted: of 100 extensions the first 24 end up in order, and
    // the rest is cut off below.
    std::partial_sort(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(kept), list.end(), before);
    list.resize(kept);
    return list;
}

// --- Visible nodes ---

bool TreemapViewState::matchesFilterMode(const ScanNode& node) const {
    switch (m_filterMode) {
    case TreemapFilterMode::none:
        return true;
    case TreemapFilterMode::duplicates:
        return node.duplicate.has_value() || node.folderMatch.has_value();
    case TreemapFilterMode::reclaimable:
        return node.sizes.reclaimableExpectedBytes > 0 || node.sizes.duplicateMemberBytes > 0;
    case TreemapFilterMode::review:
        return node.risk == CleanupRisk::review || node.risk == CleanupRisk::protected_;
    }
    return true;
}

// Categories and extensions are alternatives: a node passes if either one fits.
// computeVisibleNodes additionally requires matchesFilterMode.
bool TreemapViewState::matchesTypeFilter(const ScanNode& node) const {
    if (!hasTypeFilter()) return true;
    // A roll-up or a childless folder holds files of a chosen category where it knows of some (never
    // by extension).
    if (holdsCategoryParts(node)) return !typeFilteredParts(node).empty();
    // Plain folders and capacity nodes never match by themselves; a folder reappears only as the
    // ancestor of a match.
    if (node.kind != NodeKind::file && node.kind != NodeKind::symlink) return false;
    if (m_selectedCategories.contains(node.category)) return true;
    const std::string ext = lowercasedFileExtension(node.name);
    return !ext.empty() && m_selectedExtensions.contains(ext);
}

// Parts without bytes and files are left out, so an empty result means that nothing of the chosen
// categories is held. With only extensions chosen it is always empty.
std::vector<CategorySize> TreemapViewState::typeFilteredParts(const ScanNode& rollUp) const {
    std::vector<CategorySize> parts;
    for (const CategorySize& part : rollUp.categorySizes) {
        if (m_selectedCategories.contains(part.category) &&
            (part.logicalBytes > 0 || part.allocatedBytes > 0 || part.fileCount > 0))
            parts.push_back(part);
    }
    return parts;
}

// The reference points into the cache and lasts until a later call rebuilds it; sharedVisibleNodes
// lets a caller keep its list beyond that.
const std::vector<ScanNode>& TreemapViewState::visibleNodes() { return *sharedVisibleNodes(); }

std::shared_ptr<const std::vector<ScanNode>> TreemapViewState::sharedVisibleNodes() {
    if (!m_visibleNodesCache || m_visibleNodesCache->revision != revision()) {
        auto nodes = std::make_shared<const std::vector<ScanNode>>(computeVisibleNodes());
        // The index is built over the very list stored beside it, and both are replaced together,
        // so they cannot belong to different revisions.
        auto index = std::make_shared<const NodeListIndex>(nodes);
        m_visibleNodesCache = VisibleNodesCache{revision(), std::move(nodes), std::move(index)};
    }
    return m_visibleNodesCache->nodes;
}

std::shared_ptr<const NodeListIndex> TreemapViewState::sharedVisibleNodeIndex() {
    // Called for its effect: it fills or renews the cache that the next line dereferences.
    sharedVisibleNodes();
    return m_visibleNodesCache->index;
}

// Works in three steps: mark the nodes that match, mark their ancestors, then copy the marked
// nodes in snapshot order.
std::vector<ScanNode> TreemapViewState::computeVisibleNodes() const {
    const std::vector<ScanNode>& nodes = snapshot().nodes;
    const auto inBase = [this](const ScanNode& node) {
        return m_showsFreeSpace || node.kind != NodeKind::capacityFree;
    };
    std::vector<ScanNode> result;
    if (m_filterMode == TreemapFilterMode::none && !hasTypeFilter()) {
        result.reserve(nodes.size());
        std::copy_if(nodes.begin(), nodes.end(), std::back_inserter(result), inBase);
        return result;
    }

    // Parents come from every node, not only the base ones, so a chain never breaks off early.
    std::unordered_map<std::string_view, std::string_view> parentOf;
    parentOf.reserve(nodes.size());
    for (const ScanNode& node : nodes) {
        if (node.parentID) parentOf.try_emplace(node.id, *node.parentID);
    }
    std::unordered_set<std::string_view> keep;
    std::vector<std::string_view> work;
    for (const ScanNode& node : nodes) {
        // The insertion comes last, so only nodes that pass every test are marked, and a repeated
        // identifier is queued once.
        if (inBase(node) && matchesFilterMode(node) && matchesTypeFilter(node) && keep.insert(node.id).second) {
            work.push_back(node.id);
        }
    }
    // Each identifier is queued only when first marked, so shared ancestors are climbed once and
    // looping links still end. Two matches in one folder queue that folder a single time.
    while (!work.empty()) {
        const std::string_view id = work.back();
        work.pop_back();
        const auto parent = parentOf.find(id);
        if (parent == parentOf.end() || parent->second == kRootParent) continue;
        if (keep.insert(parent->second).second) work.push_back(parent->second);
    }
    for (const ScanNode& node : nodes) {
        if (!inBase(node)) continue;
        // Free space ignores the filters: once shown at all, it stays.
        if (node.kind != NodeKind::capacityFree && !keep.contains(node.id)) continue;
        result.push_back(node);
        if (holdsCategoryParts(node) && hasTypeFilter()) {
            // Only the chosen categories' part of what it folds passes the filter.
            ScanNode& shown = result.back();
            shown.categorySizes = typeFilteredParts(node);
            // Starts again from default sizes, so figures covering the unchosen categories do not
            // remain. With images of 30 bytes and videos of 70, choosing images leaves 30.
            shown.sizes = NodeSizes{};
            shown.fileCount = 0;
            for (const CategorySize& part : shown.categorySizes) {
                shown.sizes.logicalBytes = saturatingAdd(shown.sizes.logicalBytes, part.logicalBytes);
                shown.sizes.allocatedBytes = saturatingAdd(shown.sizes.allocatedBytes, part.allocatedBytes);
                shown.fileCount = saturatingAdd(shown.fileCount, part.fileCount);
            }
        }
    }
    return result;
}

// --- Relations ---

const TreemapViewState::RelationIndexCache& TreemapViewState::relationIndex() {
    // The index holds pointers into the node vector, so its address is part of the key: a vector
    // stored elsewhere would leave them dangling even at an equal revision.
    const ScanNode* source = snapshot().nodes.data();
    if (m_relationIndexCache && m_relationIndexCache->revision == revision() &&
        m_relationIndexCache->source == source) {
        return *m_relationIndexCache;
    }
    // The stale index goes first, so the new one can take over its memory.
    m_relationIndexCache.reset();
    RelationIndexCache& index = m_relationIndexCache.emplace();
    index.revision = revision();
    index.source = source;
    index.nodesByID.reserve(snapshot().nodes.size());
    for (const ScanNode& node : snapshot().nodes) {
        // A repeated identifier keeps its last node.
        index.nodesByID.insert_or_assign(node.id, &node);
        if (node.duplicate) index.duplicateGroups[node.duplicate->groupID].insert(node.id);
        if (node.folderMatch) index.folderGroups[node.folderMatch->groupID].insert(node.id);
    }
    return index;
}

std::set<std::string> TreemapViewState::relatedNodeIDs() { return *sharedRelatedNodeIDs(); }

std::shared_ptr<const std::set<std::string>> TreemapViewState::sharedRelatedNodeIDs() {
    const ScanNode* source = snapshot().nodes.data();
    const auto& hovered = m_hoverModel.hoveredNodeID();
    if (m_relatedNodesCache && m_relatedNodesCache->revision == revision() && m_relatedNodesCache->source == source &&
        m_relatedNodesCache->hoveredNodeID == hovered && m_relatedNodesCache->relationMode == m_relationMode) {
        return m_relatedNodesCache->ids;
    }
    std::set<std::string> ids = computeRelatedNodeIDs();
    std::shared_ptr<const std::set<std::string>> shared;
    // An equal result reuses the previous set, so moving the hover between two members of one
    // group hands out the same pointer and callers can detect that nothing changed.
    if (m_relatedNodesCache && *m_relatedNodesCache->ids == ids) {
        shared = m_relatedNodesCache->ids;
    } else {
        shared = std::make_shared<const std::set<std::string>>(std::move(ids));
    }
    m_relatedNodesCache = RelatedNodesCache{revision(), source, hovered, m_relationMode, shared};
    return shared;
}

// Looks up the hovered node's group; the result includes the hovered node itself. No hover, an
// unknown node or relation mode none gives an empty set.
std::set<std::string> TreemapViewState::computeRelatedNodeIDs() {
    const auto& hovered = m_hoverModel.hoveredNodeID();
    if (!hovered) return {};
    const RelationIndexCache& index = relationIndex();
    const auto found = index.nodesByID.find(*hovered);
    if (found == index.nodesByID.end() || m_relationMode == TreemapRelationMode::none) return {};
    const ScanNode& node = *found->second;
    const auto groupOf = [](const auto& groups, const std::string& groupID) {
        const auto group = groups.find(groupID);
        return group == groups.end() ? std::set<std::string>{} : group->second;
    };
    const bool folders =
        m_relationMode == TreemapRelationMode::exactFolders || m_relationMode == TreemapRelationMode::all;
    const bool duplicates =
        m_relationMode == TreemapRelationMode::duplicates || m_relationMode == TreemapRelationMode::all;
    // Folder matches come first: in mode all, a node with both a folder match and a duplicate
    // group yields only the folder group, not the union.
    if (folders && node.folderMatch) return groupOf(index.folderGroups, node.folderMatch->groupID);
    if (duplicates && node.duplicate) return groupOf(index.duplicateGroups, node.duplicate->groupID);
    return {};
}

} // namespace quorvane::app
