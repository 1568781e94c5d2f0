#include "app/features/type_clusters/type_cluster_layout.h"

#include <algorithm>
#include <array>

#include "app/features/shared/analytic_views.h"
#include "app/features/shared/file_category_titles.h"
#include "app/features/shared/zoom_scope.h"
#include "engine/text/qv_strings.h"
#include "engine/treemap/squarified_treemap.h"

namespace quorvane::app {

namespace {

QRectF typeClusterRect(const Rect& rect) {
    const Rect r = rect.standardized();
    return QRectF(r.x, r.y, r.width, r.height);
}

} // namespace

QRectF TypeClusterLayout::innerRect(const QRectF& p) noexcept {
    return QRectF(p.left() + kInnerMargin, p.top() + kHeaderHeight, std::max(0.0, p.width() - 2 * kInnerMargin),
                  std::max(0.0, p.height() - kHeaderHeight - kInnerMargin));
}

TypeClusterLayout TypeClusterLayout::build(std::shared_ptr<const std::vector<ScanNode>> list,
                                           const std::optional<std::string>& zoomRootID, TreemapSizeMode sizeMode,
                                           QSizeF size, const ChildIndex* index) {
    TypeClusterLayout layout;
    if (list) layout.m_nodes = std::move(list);
    const std::vector<ScanNode>& nodes = *layout.m_nodes;

    // Files by category in list order, with their sizes: the nodes are large, and each one read
    // again later costs a trip to memory.
    constexpr std::size_t categoryCount = 11;
    std::array<std::vector<std::size_t>, categoryCount> members;
    std::array<std::vector<std::int64_t>, categoryCount> memberSizes;
    std::array<std::int64_t, categoryCount> totals{};
    for (const std::size_t i : ZoomScope::filesBelow(nodes, zoomRootID, index)) {
        const ScanNode& node = nodes[i];
        const auto category = static_cast<std::size_t>(node.category);
        if (category >= categoryCount) continue;
        const std::int64_t bytes = AnalyticViews::sizeValue(node, sizeMode);
        members[category].push_back(i);
        memberSizes[category].push_back(bytes);
        totals[category] = AnalyticViews::saturatingAdd(totals[category], bytes);
    }

    // Equal totals fall back on the raw value as identifier: archives before audio.
    std::vector<SquarifiedTreemap::IndexedItem> outer;
    for (std::size_t category = 0; category < categoryCount; ++category) {
        if (totals[category] <= 0) continue;
        layout.m_hasBytes = true;
        outer.push_back({toWire(static_cast<FileCategory>(category)), static_cast<double>(totals[category]), category});
    }
    for (const auto& placement :
         SquarifiedTreemap::layoutIndexed(std::move(outer), Rect{0, 0, size.width(), size.height()})) {
        const std::size_t category = placement.index;
        Cluster cluster;
        cluster.category = static_cast<FileCategory>(category);
        cluster.title = typeClusterTitle(cluster.category);
        cluster.totalBytes = totals[category];
        cluster.rect = typeClusterRect(placement.rect);

        const std::vector<std::size_t>& files = members[category];
        const std::vector<std::int64_t>& sizes = memberSizes[category];
        std::vector<SquarifiedTreemap::IndexedItem> inner;
        // Of a repeated identifier only the first member in that order gets a tile.
        const auto idOf = [&](std::size_t position) { return std::string_view(nodes[files[position]].id); };
        for (const std::size_t kept : AnalyticViews::largestFirstUniqueCut(sizes, idOf, kMaxTilesPerCluster)) {
            // The placement carries its member's position: no search per tile.
            inner.push_back({nodes[files[kept]].id, std::max(1.0, static_cast<double>(sizes[kept])), files[kept]});
        }
        const QRectF in = innerRect(cluster.rect);
        for (const auto& tile :
             SquarifiedTreemap::layoutIndexed(std::move(inner), Rect{in.x(), in.y(), in.width(), in.height()})) {
            cluster.tiles.push_back({tile.index, typeClusterRect(tile.rect)});
        }
        layout.m_clusters.push_back(std::move(cluster));
    }
    return layout;
}

std::optional<std::pair<std::size_t, std::size_t>> TypeClusterLayout::tileAt(QPointF point) const noexcept {
    for (std::size_t c = 0; c < m_clusters.size(); ++c) {
        if (!AnalyticViews::containsHalfOpen(m_clusters[c].rect, point)) continue;
        const auto& tiles = m_clusters[c].tiles;
        for (std::size_t t = 0; t < tiles.size(); ++t) {
            if (AnalyticViews::containsHalfOpen(tiles[t].rect, point)) return std::pair{c, t};
        }
    }
    return std::nullopt;
}

TypeClusterTileStyle TypeClusterTileStyle::of(const Input& input) noexcept {
    TypeClusterTileStyle style;
    const QRectF& r = input.rect;
    style.tile = r.adjusted(0.75, 0.75, -0.75, -0.75);
    style.drawn = style.tile.width() > 0.5 && style.tile.height() > 0.5;
    if (!style.drawn) return style;
    const double dim = !input.relatedShown || input.related ? kOpacity : AnalyticViews::kDimmedOpacity;
    style.opacity = input.hovered || input.related ? 1 : dim;
    style.selected = input.selected;
    style.labelled =
        input.labelMode != TreemapLabelMode::none && r.width() > kLabelMinWidth && r.height() > kLabelMinHeight;
    if (style.labelled) style.labelBox = r.adjusted(5, 4, -5, -4);
    return style;
}

TypeClusterHeader TypeClusterHeader::of(const TypeClusterLayout::Cluster& cluster, const std::string& byteText) {
    TypeClusterHeader header;
    const QRectF& p = cluster.rect;
    if (p.width() <= kMinWidth) return header;
    header.text = QVStrings::format("%@ · %@", "%@ · %@", {cluster.title, byteText});
    header.box = QRectF(p.left() + 7, p.top() + 4, p.width() - 14, 14);
    return header;
}

} // namespace quorvane::app
