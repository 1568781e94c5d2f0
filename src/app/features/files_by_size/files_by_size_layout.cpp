/*
 * Picks the largest files of a node list, words how much of the scope they cover, and lays them
 * out as one flat treemap with a drawing style per tile. A selection holds positions into a shared
 * node list, and the layout built from it shares that same list, so its tiles can still be
 * resolved after the selection is gone. Selecting needs no canvas size, so a resize only has to
 * rebuild the layout. Styles are worked out tile by tile from the placed rectangle and the
 * interaction state.
 */
#include "app/features/files_by_size/files_by_size_layout.h"

#include <algorithm>

#include "app/core/shown_text.h"
#include "app/features/shared/analytic_views.h"
#include "app/features/shared/zoom_scope.h"
#include "engine/text/byte_format.h"
#include "engine/text/qv_strings.h"
#include "engine/treemap/squarified_treemap.h"

namespace quorvane::app {

FilesBySizeSelection FilesBySizeSelection::select(std::shared_ptr<const std::vector<ScanNode>> list,
                                                  const std::optional<std::string>& zoomRootID,
                                                  TreemapSizeMode sizeMode, const ChildIndex* index) {
    FilesBySizeSelection selection;
    // A null list becomes an empty one, so the reference below is valid and the result simply has
    // no files.
    selection.nodes = list ? std::move(list) : std::make_shared<const std::vector<ScanNode>>();
    const std::vector<ScanNode>& nodes = *selection.nodes;
    const std::vector<std::size_t> files = ZoomScope::filesBelow(nodes, zoomRootID, index);
    std::vector<std::int64_t> sizes(files.size());
    // `sizes` runs parallel to `files`, so one index reads both.
    for (std::size_t i = 0; i < files.size(); ++i) sizes[i] = AnalyticViews::sizeValue(nodes[files[i]], sizeMode);
    selection.files.reserve(std::min(files.size(), kMaxTiles));
    const auto idOf = [&](std::size_t position) { return std::string_view(nodes[files[position]].id); };
    // The cut yields indexes into `files` and `sizes`, not node positions. With files {4, 9}, a
    // kept value of 1 means node 9 and sizes[1].
    for (const std::size_t kept : AnalyticViews::largestFirstUniqueCut(sizes, idOf, kMaxTiles)) {
        selection.files.push_back(files[kept]);
        selection.shownBytes = AnalyticViews::saturatingAdd(selection.shownBytes, sizes[kept]);
    }
    // The scope: the zoom root folder, or every item of the top level but the capacity nodes.
    if (zoomRootID) {
        const auto root =
            std::find_if(nodes.begin(), nodes.end(), [&](const ScanNode& n) { return n.id == *zoomRootID; });
        // A zoom root that is absent from the list or is no folder leaves both scope values unset,
        // which filesBySizeCoverage takes as an unknown scope.
        if (root != nodes.end() && (root->kind == NodeKind::directory || root->kind == NodeKind::package)) {
            selection.scopeFiles = root->fileCount;
            selection.scopeBytes = AnalyticViews::sizeValue(*root, sizeMode);
        }
    } else {
        std::int64_t scopeFiles = 0;
        std::int64_t scopeBytes = 0;
        for (const ScanNode& n : nodes) {
            // Only direct children of "root" are summed. Their own counts stand for what lies
            // below them, so adding deeper nodes would count files twice.
            if (!n.parentID || *n.parentID != "root") continue;
            switch (n.kind) {
            case NodeKind::file:
            case NodeKind::symlink:
            case NodeKind::directory:
            case NodeKind::package:
            case NodeKind::rollUp:
                scopeFiles = AnalyticViews::saturatingAdd(scopeFiles, n.fileCount);
                scopeBytes = AnalyticViews::saturatingAdd(scopeBytes, AnalyticViews::sizeValue(n, sizeMode));
                break;
            default:
                break; // volumes and capacity nodes hold no scanned file
            }
        }
        selection.scopeFiles = scopeFiles;
        selection.scopeBytes = scopeBytes;
    }
    return selection;
}

std::optional<std::string> filesBySizeCoverage(const FilesBySizeSelection& selection, const NumberLocale& locale) {
    const auto shown = static_cast<std::int64_t>(selection.files.size());
    if (shown == 0) return std::nullopt;
    const std::string shownBytes = formatBytes(selection.shownBytes, locale);
    // An unknown scope, or one with no more files than are shown, gets the short wording: 52 tiles
    // of 52 files read as all of them.
    if (!selection.scopeFiles || !selection.scopeBytes || *selection.scopeFiles <= shown) {
        return QVStrings::plural("files_by_size.coverage.all", shown, "%@ Datei · %@", "Alle %@ Dateien · %@",
                                 {shownBytes}, locale);
    }
    // The count fills the first placeholder, so the list starts at the second. The maximum keeps
    // the part from exceeding the whole: 10 MB shown of a recorded 8 MB prints 10 MB for both.
    return QVStrings::plural("files_by_size.coverage.largest", shown, "%1$@ Datei, die größte von %2$@ · %3$@ von %4$@",
                             "Die %1$@ größten von %2$@ Dateien · %3$@ von %4$@",
                             {locale.integer(*selection.scopeFiles, true), shownBytes,
                              formatBytes(std::max(*selection.scopeBytes, selection.shownBytes), locale)},
                             locale);
}

FilesBySizeLayout FilesBySizeLayout::build(const FilesBySizeSelection& selection, TreemapSizeMode sizeMode,
                                           QSizeF size) {
    return build(selection, sizeMode, QRectF(QPointF(0, 0), size));
}

FilesBySizeLayout FilesBySizeLayout::build(const FilesBySizeSelection& selection, TreemapSizeMode sizeMode,
                                           QRectF area) {
    FilesBySizeLayout layout;
    // A default-made selection has a null list; the layout then keeps its own empty one, so the
    // dereference below holds.
    if (selection.nodes) layout.m_nodes = selection.nodes;
    const std::vector<ScanNode>& nodes = *layout.m_nodes;
    std::vector<SquarifiedTreemap::IndexedItem> items;
    items.reserve(selection.files.size());
    for (const std::size_t file : selection.files) {
        const double weight = std::max(1.0, static_cast<double>(AnalyticViews::sizeValue(nodes[file], sizeMode)));
        // The third value carries the node position through the treemap, which may reorder the
        // items; it returns as placement.index.
        items.push_back({nodes[file].id, weight, file});
    }
    const auto placements = SquarifiedTreemap::layoutIndexed(
        std::move(items), Rect{area.x(), area.y(), std::max(0.0, area.width()), std::max(0.0, area.height())});
    layout.m_tiles.reserve(placements.size());
    for (const auto& placement : placements) {
        const Rect r = placement.rect.standardized();
        layout.m_tiles.push_back({placement.index, QRectF(r.x, r.y, r.width, r.height)});
    }
    return layout;
}

std::optional<std::size_t> FilesBySizeLayout::tileAt(QPointF point) const noexcept {
    // The result is an index into m_tiles, not a node position. A shared edge belongs to one
    // neighbour because the rectangles are half-open.
    for (std::size_t i = 0; i < m_tiles.size(); ++i) {
        if (AnalyticViews::containsHalfOpen(m_tiles[i].rect, point)) return i;
    }
    return std::nullopt;
}

FilesBySizeTileStyle FilesBySizeTileStyle::of(const ScanNode& node, const Input& input, const NumberLocale& locale) {
    FilesBySizeTileStyle style;
    const QRectF& r = input.rect;
    style.tile = r.adjusted(kInset, kInset, -kInset, -kInset);
    // The inset takes 1.5 off each dimension, so a placement 2 wide leaves exactly 0.5 and is not
    // drawn, while 2.1 leaves 0.6 and is.
    style.drawn = style.tile.width() > 0.5 && style.tile.height() > 0.5;
    if (!style.drawn) return style;
    // Dimming applies only while a related set is shown and this node is outside it; hovering
    // lifts the tile back to full opacity.
    const double dim = !input.relatedShown || input.related ? 1 : AnalyticViews::kDimmedOpacity;
    style.opacity = input.hovered || input.related ? 1 : dim;
    style.selected = input.selected;
    // The label limits test the placement rectangle, not the inset tile, and are exclusive: a
    // width of exactly 66 gets no label.
    if (input.labelMode == TreemapLabelMode::none || r.width() <= kLabelMinWidth || r.height() <= kLabelMinHeight) {
        return style;
    }
    const std::string bytes = formatBytes(AnalyticViews::sizeValue(node, input.sizeMode), locale);
    switch (input.labelMode) {
    case TreemapLabelMode::name:
        style.label = shownName(node.name);
        break;
    case TreemapLabelMode::nameAndSize:
        style.label = r.height() > kSizeLineMinHeight ? shownName(node.name) + "\n" + bytes : shownName(node.name);
        break;
    case TreemapLabelMode::size:
        style.label = bytes;
        break;
    case TreemapLabelMode::none:
        break;
    }
    // The renderer compares this with 10 to choose its larger font, so a new value here needs a
    // change there too.
    style.labelPoints = r.width() > kLargeLabelMinWidth ? 10 : 8;
    style.labelBox = r.adjusted(6, 5, -6, -5);
    return style;
}

} // namespace quorvane::app
