/*
 * Answers what a zoom level holds: the files beneath it, the bytes of its own files by category,
 * and whether a view has anything to draw there, with a note for when it has not. A level is named
 * by an optional node id, and none stands for the parent id "root". The functions keep no state
 * and read the node list passed in; one walks the whole subtree, the others look at direct
 * children.
 */
#include "app/features/shared/zoom_scope.h"

#include <algorithm>
#include <unordered_set>

#include "app/features/shared/analytic_views.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app::ZoomScope {

// The view points into the given id, so the optional must outlive the result; a temporary would
// leave it dangling.
std::string_view levelParent(const std::optional<std::string>& zoomRootID) noexcept {
    return zoomRootID ? std::string_view(*zoomRootID) : std::string_view("root");
}

std::vector<std::size_t> filesBelow(std::span<const ScanNode> nodes, const std::optional<std::string>& zoomRootID,
                                    const ChildIndex* given) {
    std::vector<std::size_t> files;
    // Without a zoom the whole list is taken whatever the parents, so a file whose parent chain is
    // broken still counts here.
    if (!zoomRootID) {
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            if (nodes[i].kind == NodeKind::file) files.push_back(i);
        }
        return files;
    }
    // Declared out here so that an index built into it lives as long as the reference used by the
    // walk.
    std::optional<AnalyticViews::ParentIndex> local;
    const AnalyticViews::ParentIndex& index = AnalyticViews::parentIndexFor(nodes, given, local);
    // Both containers view ids held by the argument and the nodes, which stay unchanged during the
    // walk. Starting with the root marked stops a parent cycle from walking it again.
    std::unordered_set<std::string_view> walked{*zoomRootID};
    std::vector<std::string_view> stack{*zoomRootID};
    while (!stack.empty()) {
        const std::string_view parent = stack.back();
        stack.pop_back();
        for (const std::size_t child : index.children(parent)) {
            const ScanNode& node = nodes[child];
            if (node.kind == NodeKind::file) {
                files.push_back(child);
            } else if (walked.insert(node.id).second) {
                // An id enters the stack only on its first insertion, so repeated ids cannot loop.
                stack.push_back(node.id);
            }
        }
    }
    // List order, so equal sizes keep the order they have at the top level.
    std::sort(files.begin(), files.end());
    return files;
}

std::string ownFilesTitle() { return QVStrings::text("Dateien in diesem Ordner", "Dateien in diesem Ordner"); }

std::optional<AnalyticViews::CategoryBytes> ownFiles(const AnalyticViews::ParentIndex& index,
                                                     const std::optional<std::string>& zoomRootID,
                                                     TreemapSizeMode sizeMode) {
    const std::span<const ScanNode> nodes = index.nodes();
    const std::string_view parent = levelParent(zoomRootID);
    if (parent.empty()) return std::nullopt; // "" files the nodes without a parent
    AnalyticViews::CategoryBytes files;
    bool anyFile = false;
    // Kept apart from the file sum: a file of 30 and a subfolder of 50 give walkedTotal 30 but
    // children 80.
    std::int64_t children = 0; // every child the views show, folders included
    for (const std::size_t child : index.children(parent)) {
        const ScanNode& node = nodes[child];
        const std::int64_t bytes = AnalyticViews::sizeValue(node, sizeMode);
        switch (node.kind) {
        case NodeKind::file:
        case NodeKind::symlink: {
            anyFile = true;
            auto& sum = files.bytes[static_cast<std::size_t>(node.category)];
            sum = AnalyticViews::saturatingAdd(sum, bytes);
            files.walkedTotal = AnalyticViews::saturatingAdd(files.walkedTotal, bytes);
            children = AnalyticViews::saturatingAdd(children, bytes);
            break;
        }
        case NodeKind::directory:
        case NodeKind::package:
        case NodeKind::rollUp:
            children = AnalyticViews::saturatingAdd(children, bytes);
            break;
        // Other kinds, such as the capacity ones, enter neither sum.
        default:
            break;
        }
    }
    if (zoomRootID) {
        // The top level has no node looked up, so bytes beyond the children are added only under a
        // zoomed folder or package.
        const auto root = std::find_if(nodes.begin(), nodes.end(), [&](const ScanNode& n) { return n.id == parent; });
        if (root != nodes.end() && (root->kind == NodeKind::directory || root->kind == NodeKind::package)) {
            const std::int64_t beyond =
                AnalyticViews::beyondChildren(AnalyticViews::sizeValue(*root, sizeMode), children);
            if (beyond > 0) {
                AnalyticViews::addBeyondChildren(files, *root, sizeMode, beyond);
                anyFile = true;
            }
        }
    }
    // Decided by the flag, not the total: a level with only zero-byte files still returns a
    // result.
    if (!anyFile) return std::nullopt;
    return files;
}

namespace {

bool zoomScopeDraws(NodeKind kind, Drawn drawn) noexcept {
    switch (drawn) {
    case Drawn::anything:
        return true;
    case Drawn::allButFreeSpace:
        return kind != NodeKind::capacityFree;
    case Drawn::allButCapacity:
        return kind != NodeKind::capacityFree && kind != NodeKind::capacityPurgeable &&
               kind != NodeKind::capacityUnattributed;
    case Drawn::folders:
        return holdsChildren(kind);
    }
    return true;
}

} // namespace

// Only direct children count, and a node without a parent id matches no level, not even the top
// one.
bool levelHolds(std::span<const ScanNode> nodes, const std::optional<std::string>& zoomRootID, Drawn drawn) {
    const std::string_view parent = levelParent(zoomRootID);
    return std::any_of(nodes.begin(), nodes.end(), [&](const ScanNode& node) {
        return node.parentID && *node.parentID == parent && zoomScopeDraws(node.kind, drawn);
    });
}

std::string emptyNote(Missing missing) {
    const char* note = "Keine Elemente in diesem Bereich";
    switch (missing) {
    case Missing::items:
        break;
    case Missing::files:
        note = "Keine Dateien in diesem Bereich";
        break;
    case Missing::folders:
        note = "Keine Unterordner in diesem Bereich";
        break;
    case Missing::room:
        note = "Zu wenig Platz für diese Ansicht – Fenster vergrößern";
        break;
    }
    return QVStrings::text(note, note);
}

} // namespace quorvane::app::ZoomScope
