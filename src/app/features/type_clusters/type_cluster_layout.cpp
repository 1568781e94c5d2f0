#include "app/features/type_clusters/type_cluster_layout.h"

#include <algorithm>
#include <array>
#include <limits>
#include <span>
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

constexpr std::size_t kTypeClusterCategories = 11;
constexpr std::size_t kTypeClusterUnlisted = kTypeClusterCategories; // the place after the categories
constexpr std::size_t kTypeClusterPlaces = kTypeClusterCategories + 1;

// Every cluster's members with their bytes, in list order: the nodes are large, and each one read
// again later costs a trip to memory.
struct TypeClusterMembers {
    std::array<std::vector<std::size_t>, kTypeClusterPlaces> nodes;
    std::array<std::vector<std::int64_t>, kTypeClusterPlaces> sizes;
    std::array<std::int64_t, kTypeClusterPlaces> totals{};

    void add(std::size_t place, std::size_t node, std::int64_t bytes) {
        nodes[place].push_back(node);
        sizes[place].push_back(bytes);
        totals[place] = AnalyticViews::saturatingAdd(totals[place], bytes);
    }
    // What a node holds beyond its listed children (a roll-up all it holds): a piece in each category
    // it knows of, and one of the rest among the unlisted bytes.
    void addBeyond(std::size_t node, const ScanNode& n, TreemapSizeMode sizeMode, std::int64_t beyond) {
        if (beyond <= 0) return;
        AnalyticViews::CategoryBytes parts;
        AnalyticViews::addBeyondChildren(parts, n, sizeMode, beyond);
        for (std::size_t category = 0; category < kTypeClusterCategories; ++category) {
            if (parts.bytes[category] > 0) add(category, node, parts.bytes[category]);
        }
        if (parts.unlisted > 0) add(kTypeClusterUnlisted, node, parts.unlisted);
    }
    // A file under its category.
    void addFile(std::size_t node, const ScanNode& n, std::int64_t bytes) {
        const auto category = static_cast<std::size_t>(n.category);
        if (category < kTypeClusterCategories) add(category, node, bytes);
    }
};

// The top level: every file of the list and every roll-up, in one pass in list order. What a folder
// holds beyond its listed children needs its children's sizes: with `index` each folder's are read
// through it; without one, a folder that carries categories of its own is taken to list no child
// (the scan's folders at its depth), any other to list all it holds. The pass tells whether that
// held: the leaves it counted then add up to the top level's items. Only a file's kind, category and
// sizes are read (a file at the top level, which the scan does not make, only costs the pass with
// the index). On one thread: the pass waits on memory, and threads' fresh memory cost more than they
// saved.
struct TypeClusterTopLevel {
    TypeClusterMembers members;
    std::int64_t leaves = 0; // files, links, roll-ups and what folders hold beyond their children
    std::int64_t level = 0;  // the items of the top level
};

TypeClusterTopLevel typeClusterTopLevel(const std::vector<ScanNode>& nodes, TreemapSizeMode sizeMode,
                                        const AnalyticViews::ParentIndex* index) {
    TypeClusterTopLevel out;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const ScanNode& node = nodes[i];
        const std::int64_t bytes = AnalyticViews::sizeValue(node, sizeMode);
        switch (node.kind) {
        case NodeKind::file:
            out.members.addFile(i, node, bytes);
            out.leaves = AnalyticViews::saturatingAdd(out.leaves, bytes);
            continue;
        case NodeKind::symlink:
            out.leaves = AnalyticViews::saturatingAdd(out.leaves, bytes);
            break;
        case NodeKind::rollUp:
        case NodeKind::directory:
        case NodeKind::package: {
            std::int64_t beyond = 0;
            if (isRollUpNode(node)) {
                beyond = bytes;
            } else if (index) {
                std::int64_t children = 0;
                for (const std::size_t child : index->children(node.id)) {
                    const ScanNode& c = nodes[child];
                    if (c.kind == NodeKind::file || c.kind == NodeKind::symlink || holdsChildren(c.kind))
                        children = AnalyticViews::saturatingAdd(children, AnalyticViews::sizeValue(c, sizeMode));
                }
                beyond = AnalyticViews::beyondChildren(bytes, children);
            } else if (!node.categorySizes.empty()) {
                beyond = bytes;
            }
            out.members.addBeyond(i, node, sizeMode, beyond);
            out.leaves = AnalyticViews::saturatingAdd(out.leaves, beyond);
            break;
        }
        default:
            continue; // the capacity nodes and volumes hold no file
        }
        if (!node.parentID || std::string_view(*node.parentID) == "root")
            out.level = AnalyticViews::saturatingAdd(out.level, bytes);
    }
    return out;
}

// Below a zoom root: its subtree, each folder once (a parent cycle in a damaged list ends). The walk
// reads only kinds, and a folder's identifier; the files' and pieces' sizes are read after it, in
// list order. What lies beyond the shown children is first taken to be only what roll-ups and
// folders that list no child hold, which holds when the leaves then add up to the zoom root; else
// the subtree is walked again, summing each folder's children (an older snapshot).
TypeClusterMembers typeClusterBelow(const std::vector<ScanNode>& nodes, const std::string& zoomRootID,
                                    TreemapSizeMode sizeMode, const AnalyticViews::ParentIndex& index,
                                    const NodeIndex* ids) {
    std::optional<std::size_t> root;
    if (ids && ids->indexes(nodes)) {
        root = ids->find(zoomRootID);
    } else if (const auto found =
                   std::find_if(nodes.begin(), nodes.end(), [&](const ScanNode& n) { return n.id == zoomRootID; });
               found != nodes.end()) {
        root = static_cast<std::size_t>(found - nodes.begin());
    }
    if (root && (!holdsChildren(nodes[*root].kind) || isRollUpNode(nodes[*root]))) root.reset();

    struct Level {
        std::string_view id;
        std::optional<std::size_t> folder; // the node whose children these are
    };
    // Walks the subtree; `visit(child)` sees every child of a kind that holds files, `done(level,
    // children)` every folder after its children, with the children it lists.
    const auto walk = [&](const auto& visit, const auto& done) {
        std::vector<Level> stack{{zoomRootID, root}};
        std::unordered_set<std::string_view> walked{zoomRootID};
        while (!stack.empty()) {
            const Level level = stack.back();
            stack.pop_back();
            const std::span<const std::uint32_t> children = index.children(level.id);
            for (const std::size_t child : children) {
                const ScanNode& node = nodes[child];
                switch (node.kind) {
                case NodeKind::file:
                case NodeKind::symlink:
                    break;
                case NodeKind::rollUp:
                case NodeKind::directory:
                case NodeKind::package:
                    if (!isRollUpNode(node) && walked.insert(node.id).second) stack.push_back({node.id, child});
                    break;
                default:
                    continue; // the capacity nodes and volumes hold no file
                }
                visit(child, node);
            }
            done(level, children);
        }
    };

    // The pieces: what a node holds beyond its listed children, in list order.
    struct Piece {
        std::size_t node = 0;
        std::int64_t beyond = 0;
    };
    std::vector<std::size_t> files;
    std::vector<Piece> pieces;
    std::int64_t links = 0;
    walk(
        [&](std::size_t child, const ScanNode& node) {
            if (node.kind == NodeKind::file) {
                files.push_back(child);
            } else if (node.kind == NodeKind::symlink) {
                links = AnalyticViews::saturatingAdd(links, AnalyticViews::sizeValue(node, sizeMode));
            } else if (isRollUpNode(node)) {
                pieces.push_back({child, AnalyticViews::sizeValue(node, sizeMode)});
            }
        },
        [&](const Level& level, std::span<const std::uint32_t> children) {
            if (children.empty() && level.folder && level.folder != root)
                pieces.push_back({*level.folder, AnalyticViews::sizeValue(nodes[*level.folder], sizeMode)});
        });
    // The members in list order, so equal sizes keep the order they have at the top level; the sum
    // of the leaves they hold.
    const auto assemble = [&](TypeClusterMembers& members) {
        std::sort(files.begin(), files.end());
        std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.node < b.node; });
        std::int64_t leaves = links;
        auto piece = pieces.begin();
        const auto addPieces = [&](std::size_t upTo) {
            for (; piece != pieces.end() && piece->node < upTo; ++piece) {
                members.addBeyond(piece->node, nodes[piece->node], sizeMode, piece->beyond);
                leaves = AnalyticViews::saturatingAdd(leaves, piece->beyond);
            }
        };
        for (const std::size_t i : files) {
            addPieces(i);
            const std::int64_t bytes = AnalyticViews::sizeValue(nodes[i], sizeMode);
            members.addFile(i, nodes[i], bytes);
            leaves = AnalyticViews::saturatingAdd(leaves, bytes);
        }
        addPieces(nodes.size());
        return leaves;
    };
    TypeClusterMembers members;
    const std::int64_t leaves = assemble(members);
    if (!root) return members;
    const std::int64_t own = AnalyticViews::sizeValue(nodes[*root], sizeMode);
    if (leaves == own && own != std::numeric_limits<std::int64_t>::max()) return members;

    // Some folder holds more (or less) than it lists: each folder's rest from its children's sizes.
    pieces.clear();
    walk([](std::size_t, const ScanNode&) {},
         [&](const Level& level, std::span<const std::uint32_t> children) {
             std::int64_t sum = 0;
             for (const std::size_t child : children) {
                 const ScanNode& node = nodes[child];
                 if (node.kind != NodeKind::file && node.kind != NodeKind::symlink && !holdsChildren(node.kind))
                     continue;
                 const std::int64_t bytes = AnalyticViews::sizeValue(node, sizeMode);
                 sum = AnalyticViews::saturatingAdd(sum, bytes);
                 if (isRollUpNode(node)) pieces.push_back({child, bytes});
             }
             if (level.folder) {
                 const std::int64_t folder = AnalyticViews::sizeValue(nodes[*level.folder], sizeMode);
                 pieces.push_back({*level.folder, AnalyticViews::beyondChildren(folder, sum)});
             }
         });
    members = TypeClusterMembers{};
    assemble(members);
    return members;
}

TypeClusterMembers typeClusterMembers(const std::vector<ScanNode>& nodes, const std::optional<std::string>& zoomRootID,
                                      TreemapSizeMode sizeMode, const ChildIndex* given, const NodeIndex* ids) {
    if (!zoomRootID) {
        // The pass that reads no child comes first; only a list whose folders hold more (or less)
        // than it lists reads their children, through the index (made here when none is given).
        TypeClusterTopLevel top = typeClusterTopLevel(nodes, sizeMode, nullptr);
        constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
        if (top.leaves == top.level && top.leaves != most) return std::move(top.members);
        std::optional<AnalyticViews::ParentIndex> local;
        return typeClusterTopLevel(nodes, sizeMode, &AnalyticViews::parentIndexFor(nodes, given, local)).members;
    }
    std::optional<AnalyticViews::ParentIndex> local;
    return typeClusterBelow(nodes, *zoomRootID, sizeMode, AnalyticViews::parentIndexFor(nodes, given, local), ids);
}

} // namespace

QRectF TypeClusterLayout::innerRect(const QRectF& p) noexcept {
    return QRectF(p.left() + kInnerMargin, p.top() + kHeaderHeight, std::max(0.0, p.width() - 2 * kInnerMargin),
                  std::max(0.0, p.height() - kHeaderHeight - kInnerMargin));
}

TypeClusterLayout TypeClusterLayout::build(std::shared_ptr<const std::vector<ScanNode>> list,
                                           const std::optional<std::string>& zoomRootID, TreemapSizeMode sizeMode,
                                           QSizeF size, const ChildIndex* index, const NodeIndex* ids) {
    TypeClusterLayout layout;
    if (list) layout.m_nodes = std::move(list);
    const std::vector<ScanNode>& nodes = *layout.m_nodes;

    // Files by category and the pieces of what roll-ups and folders hold beyond their listed
    // children: a roll-up adds a tile of its own to each category it knows of, and one of the rest to
    // the unlisted bytes.
    const TypeClusterMembers members = typeClusterMembers(nodes, zoomRootID, sizeMode, index, ids);
    const auto& totals = members.totals;
    constexpr std::size_t places = kTypeClusterPlaces;
    constexpr std::size_t unlisted = kTypeClusterUnlisted;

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

        const std::vector<std::size_t>& files = members.nodes[place];
        const std::vector<std::int64_t>& sizes = members.sizes[place];
        std::vector<SquarifiedTreemap::IndexedItem> inner;
        // Of a repeated identifier only the first member in that order gets a tile.
        const auto idOf = [&](std::size_t position) { return std::string_view(nodes[files[position]].id); };
        for (const std::size_t kept : AnalyticViews::largestFirstUniqueCut(sizes, idOf, kMaxTilesPerCluster)) {
            // The placement carries its member's position among the members: no search per tile.
            inner.push_back({nodes[files[kept]].id, std::max(1.0, static_cast<double>(sizes[kept])), kept});
        }
        const QRectF in = innerRect(cluster.rect);
        for (const auto& tile :
             SquarifiedTreemap::layoutIndexed(std::move(inner), Rect{in.x(), in.y(), in.width(), in.height()})) {
            cluster.tiles.push_back({files[tile.index], typeClusterRect(tile.rect), sizes[tile.index]});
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

QRectF TypeClusterLayout::tilesOf(std::string_view id) const {
    // The first tile by identifier; the node's other pieces, if it has any, by its place in the list,
    // so the other tiles' nodes are not read.
    std::optional<std::size_t> of;
    std::optional<QRectF> around;
    for (const Cluster& cluster : m_clusters) {
        for (const Tile& tile : cluster.tiles) {
            if (of ? tile.node != *of : node(tile).id != id) continue;
            const QRectF r = tile.rect.normalized();
            around = around
                         ? QRectF(QPointF(std::min(around->left(), r.left()), std::min(around->top(), r.top())),
                                  QPointF(std::max(around->right(), r.right()), std::max(around->bottom(), r.bottom())))
                         : r;
            if (of) continue;
            // A file has one tile; a repeated identifier's later nodes have none.
            if (node(tile).kind == NodeKind::file) return *around;
            of = tile.node;
        }
    }
    return around.value_or(QRectF());
}

std::optional<NodePart> TypeClusterLayout::partOf(std::size_t c, std::size_t t) const {
    if (c >= m_clusters.size() || t >= m_clusters[c].tiles.size()) return std::nullopt;
    const Cluster& cluster = m_clusters[c];
    const Tile& tile = cluster.tiles[t];
    const ScanNode& n = node(tile);
    if (n.kind == NodeKind::file) return std::nullopt;
    NodePart part;
    part.nodeID = n.id;
    if (!cluster.unlisted) part.category = cluster.category;
    part.bytes = tile.bytes;
    part.fileCount = partFileCount(n, part.category);
    return part;
}

std::string TypeClusterLayout::tileName(std::size_t c, std::size_t t, const NumberLocale& locale) const {
    if (c >= m_clusters.size() || t >= m_clusters[c].tiles.size()) return {};
    const ScanNode& n = node(m_clusters[c].tiles[t]);
    const std::optional<NodePart> part = partOf(c, t);
    return part ? partName(n, *part, locale) : n.name;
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
