#include "app/features/type_clusters/type_cluster_layout.h"

#include <algorithm>
#include <array>
#include <unordered_set>
#include <utility>

#include "app/features/shared/analytic_views.h"
#include "app/features/shared/file_category_titles.h"
#include "app/features/shared/unlisted_bytes.h"
#include "engine/text/qv_strings.h"
#include "engine/treemap/squarified_treemap.h"

namespace quorvane::app {

namespace {

QRectF typeClusterRect(const Rect& rect) {
    const Rect r = rect.standardized();
    return QRectF(r.x, r.y, r.width, r.height);
}

// What the view shows of the level's subtree, each in list order.
struct TypeClusterContent {
    std::vector<std::size_t> files;
    std::vector<std::size_t> rollUps;
    std::vector<std::pair<std::size_t, std::int64_t>> beyondChildren; // a folder, what it holds beyond them
};

// Walks the subtree of the zoom root, or of the top level (with the nodes read as top-level for want
// of a parent), each folder once: the children of a folder folded into a roll-up, which the roll-up
// holds already, are never reached.
TypeClusterContent typeClusterContent(const std::vector<ScanNode>& nodes, const std::optional<std::string>& zoomRootID,
                                      TreemapSizeMode sizeMode, const ChildIndex* given) {
    TypeClusterContent content;
    std::optional<AnalyticViews::ParentIndex> local;
    const AnalyticViews::ParentIndex& index = AnalyticViews::parentIndexFor(nodes, given, local);
    struct Level {
        std::string_view id;
        std::optional<std::size_t> folder; // the node whose children these are
    };
    std::vector<Level> stack;
    std::unordered_set<std::string_view> walked;
    if (zoomRootID) {
        const auto root =
            std::find_if(nodes.begin(), nodes.end(), [&](const ScanNode& n) { return n.id == *zoomRootID; });
        std::optional<std::size_t> folder;
        if (root != nodes.end() && (root->kind == NodeKind::directory || root->kind == NodeKind::package))
            folder = static_cast<std::size_t>(root - nodes.begin());
        stack.push_back({*zoomRootID, folder});
        walked.insert(*zoomRootID);
    } else {
        stack.push_back({"root", std::nullopt});
        stack.push_back({"", std::nullopt});
    }
    while (!stack.empty()) {
        const Level level = stack.back();
        stack.pop_back();
        std::int64_t children = 0;
        for (const std::size_t child : index.children(level.id)) {
            const ScanNode& node = nodes[child];
            switch (node.kind) {
            case NodeKind::file:
                content.files.push_back(child);
                break;
            case NodeKind::symlink:
                break;
            case NodeKind::rollUp:
            case NodeKind::directory:
            case NodeKind::package:
                if (isRollUpNode(node)) {
                    content.rollUps.push_back(child);
                } else if (walked.insert(node.id).second) {
                    stack.push_back({node.id, child});
                }
                break;
            default:
                continue; // the capacity nodes and volumes hold no file
            }
            children = AnalyticViews::saturatingAdd(children, AnalyticViews::sizeValue(node, sizeMode));
        }
        if (level.folder) {
            const std::int64_t own = AnalyticViews::sizeValue(nodes[*level.folder], sizeMode);
            std::int64_t beyond = 0;
            if (own > children && !__builtin_sub_overflow(own, children, &beyond) && beyond > 0)
                content.beyondChildren.emplace_back(*level.folder, beyond);
        }
    }
    std::sort(content.files.begin(), content.files.end());
    std::sort(content.rollUps.begin(), content.rollUps.end());
    std::sort(content.beyondChildren.begin(), content.beyondChildren.end());
    return content;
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
    // again later costs a trip to memory. A roll-up adds a tile of its own to each category it knows
    // of, and one of the rest to the unlisted bytes; so does a folder whose size holds more than its
    // children (a snapshot whose roll-ups do not hold all it left out).
    constexpr std::size_t categoryCount = 11;
    constexpr std::size_t unlisted = categoryCount;
    constexpr std::size_t places = categoryCount + 1;
    std::array<std::vector<std::size_t>, places> members;
    std::array<std::vector<std::int64_t>, places> memberSizes;
    std::array<std::int64_t, places> totals{};
    const auto add = [&](std::size_t place, std::size_t node, std::int64_t bytes) {
        members[place].push_back(node);
        memberSizes[place].push_back(bytes);
        totals[place] = AnalyticViews::saturatingAdd(totals[place], bytes);
    };
    const TypeClusterContent content = typeClusterContent(nodes, zoomRootID, sizeMode, index);
    for (const std::size_t i : content.files) {
        const ScanNode& node = nodes[i];
        const auto category = static_cast<std::size_t>(node.category);
        if (category >= categoryCount) continue;
        add(category, i, AnalyticViews::sizeValue(node, sizeMode));
    }
    for (const std::size_t i : content.rollUps) {
        AnalyticViews::CategoryBytes parts;
        AnalyticViews::addRollUp(parts, nodes[i], sizeMode);
        for (std::size_t category = 0; category < categoryCount; ++category) {
            if (parts.bytes[category] > 0) add(category, i, parts.bytes[category]);
        }
        if (parts.unlisted > 0) add(unlisted, i, parts.unlisted);
    }
    for (const auto& [folder, beyond] : content.beyondChildren) add(unlisted, folder, beyond);

    // Equal totals fall back on the raw value as identifier: archives before audio.
    std::vector<SquarifiedTreemap::IndexedItem> outer;
    for (std::size_t place = 0; place < places; ++place) {
        if (totals[place] <= 0) continue;
        layout.m_hasBytes = true;
        const std::string_view rawValue =
            place == unlisted ? UnlistedBytes::kRawValue : toWire(static_cast<FileCategory>(place));
        outer.push_back({rawValue, static_cast<double>(totals[place]), place});
    }
    for (const auto& placement :
         SquarifiedTreemap::layoutIndexed(std::move(outer), Rect{0, 0, size.width(), size.height()})) {
        const std::size_t place = placement.index;
        Cluster cluster;
        cluster.unlisted = place == unlisted;
        cluster.category = cluster.unlisted ? FileCategory::other : static_cast<FileCategory>(place);
        cluster.title = cluster.unlisted ? UnlistedBytes::title() : typeClusterTitle(cluster.category);
        cluster.totalBytes = totals[place];
        cluster.rect = typeClusterRect(placement.rect);

        const std::vector<std::size_t>& files = members[place];
        const std::vector<std::int64_t>& sizes = memberSizes[place];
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
