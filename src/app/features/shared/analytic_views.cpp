#include "app/features/shared/analytic_views.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace quorvane::app::AnalyticViews {

namespace {

// Truncated towards zero, held to the int range: a size never makes an overlong key.
long long analyticWholePoints(double value) {
    if (!std::isfinite(value)) return 0;
    return static_cast<long long>(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

} // namespace

std::string memoKey(std::int64_t revision, const std::optional<MemoKeyZoom>& zoom, TreemapSizeMode sizeMode,
                    const std::optional<QSizeF>& size) {
    std::string key = std::to_string(revision);
    if (zoom) {
        key += '|';
        key += zoom->rootID.value_or("");
    }
    key += '|';
    key += rawValue(sizeMode);
    if (size) {
        key += '|';
        key += std::to_string(analyticWholePoints(size->width()));
        key += 'x';
        key += std::to_string(analyticWholePoints(size->height()));
    }
    return key;
}

std::vector<std::size_t> largestChildren(const ParentIndex& index, std::string_view parent, TreemapSizeMode sizeMode,
                                         std::size_t limit) {
    std::vector<std::size_t> members;
    std::vector<std::int64_t> values;
    for (const std::size_t child : index.children(parent)) {
        const ScanNode& node = index.nodes()[child];
        if (node.kind == NodeKind::capacityFree) continue;
        members.push_back(child);
        values.push_back(sizeValue(node, sizeMode));
    }
    std::vector<std::size_t> kept = largestFirstCut(values, limit);
    for (std::size_t& k : kept) k = members[k];
    return kept;
}

std::vector<std::size_t> largestFirstCut(std::span<const std::int64_t> values, std::size_t limit) {
    std::vector<std::size_t> order(values.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Position breaks ties, so the order is total and a partial sort keeps what a stable sort keeps.
    const auto before = [&values](std::size_t a, std::size_t b) {
        return values[a] != values[b] ? values[a] > values[b] : a < b;
    };
    const std::size_t kept = std::min(limit, order.size());
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(kept), order.end(), before);
    order.resize(kept);
    return order;
}

std::vector<std::size_t> largestFirstUniqueCut(std::span<const std::int64_t> values,
                                               const std::function<std::string_view(std::size_t)>& idOf,
                                               std::size_t limit) {
    const auto unique = [&](const std::vector<std::size_t>& order) {
        std::vector<std::size_t> kept;
        std::unordered_set<std::string_view> seen;
        for (const std::size_t position : order) {
            if (kept.size() == limit) break;
            if (seen.insert(idOf(position)).second) kept.push_back(position);
        }
        return kept;
    };
    std::vector<std::size_t> kept = unique(largestFirstCut(values, limit));
    // Repeats inside the cut left room: cut again from the whole list.
    if (kept.size() < limit && values.size() > limit) kept = unique(largestFirstCut(values, values.size()));
    return kept;
}

bool containsHalfOpen(const QRectF& rect, const QPointF& point) noexcept {
    const QRectF r = rect.normalized();
    return point.x() >= r.left() && point.x() < r.right() && point.y() >= r.top() && point.y() < r.bottom();
}

QColor canvasBackground(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? QColor::fromRgbF(0.019f, 0.019f, 0.019f) : QColor(Qt::white);
}

QColor nodeOutline(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? QColor::fromRgbF(0, 0, 0, 0.55f) : QColor::fromRgbF(1, 1, 1, 0.9f);
}

QColor linkColor(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? QColor::fromRgbF(1, 1, 1, 0.08f) : QColor::fromRgbF(0, 0, 0, 0.075f);
}

const ParentIndex& parentIndexFor(std::span<const ScanNode> nodes, const ParentIndex* given,
                                  std::optional<ParentIndex>& local) {
    if (given && given->indexes(nodes)) return *given;
    return local.emplace(nodes);
}

std::int64_t beyondChildren(std::int64_t own, std::int64_t children) noexcept {
    std::int64_t beyond = 0;
    if (own > children && !__builtin_sub_overflow(own, children, &beyond)) return beyond;
    return 0;
}

void addBeyondChildren(CategoryBytes& sums, const ScanNode& node, TreemapSizeMode sizeMode, std::int64_t beyond) {
    if (beyond <= 0) return;
    std::int64_t left = beyond;
    for (const CategorySize& part : node.categorySizes) {
        const auto category = static_cast<std::size_t>(part.category);
        if (category >= sums.bytes.size() || left == 0) continue;
        const std::int64_t bytes =
            std::min(left, std::max<std::int64_t>(0, sizeMode == TreemapSizeMode::logical ? part.logicalBytes
                                                                                          : part.allocatedBytes));
        sums.bytes[category] = saturatingAdd(sums.bytes[category], bytes);
        left -= bytes;
    }
    sums.unlisted = saturatingAdd(sums.unlisted, left);
    sums.walkedTotal = saturatingAdd(sums.walkedTotal, beyond);
}

void addRollUp(CategoryBytes& sums, const ScanNode& rollUp, TreemapSizeMode sizeMode) {
    addBeyondChildren(sums, rollUp, sizeMode, sizeValue(rollUp, sizeMode));
}

namespace {

// The walk below `start` (a folder's identifier; `startNode` its node when known). A folder that
// lists no child but carries categories (one the scan kept no child of) counts by them; what any
// other folder holds beyond its children is left to the caller's remainder, which never makes the
// sum exceed the folder (a subfolder whose size says less than it lists would count twice). So the
// walk reads what it read before folders carried categories, and a folder's categories only when it
// lists nothing.
CategoryBytes categoryWalk(const ParentIndex& index, std::string_view start, const ScanNode* startNode,
                           TreemapSizeMode sizeMode) {
    CategoryBytes result;
    const std::span<const ScanNode> nodes = index.nodes();
    struct Folder {
        std::string_view id;
        const ScanNode* node = nullptr; // none: not known
    };
    std::unordered_set<std::string_view> visited{start};
    std::vector<Folder> stack{{start, startNode}};
    while (!stack.empty()) {
        const Folder folder = stack.back();
        stack.pop_back();
        const std::span<const std::uint32_t> children = index.children(folder.id);
        if (children.empty()) {
            if (folder.node && !folder.node->categorySizes.empty())
                addBeyondChildren(result, *folder.node, sizeMode, sizeValue(*folder.node, sizeMode));
            continue;
        }
        for (const std::size_t child : children) {
            const ScanNode& node = nodes[child];
            // The kind first: only a folder's identifier is read, never a file's.
            switch (node.kind) {
            case NodeKind::rollUp:
            case NodeKind::directory:
            case NodeKind::package:
                if (isRollUpNode(node)) {
                    addRollUp(result, node, sizeMode);
                } else if (visited.insert(node.id).second) {
                    stack.push_back({node.id, &node});
                }
                break;
            case NodeKind::file:
            case NodeKind::symlink: {
                const std::int64_t bytes = sizeValue(node, sizeMode);
                auto& sum = result.bytes[static_cast<std::size_t>(node.category)];
                sum = saturatingAdd(sum, bytes);
                result.walkedTotal = saturatingAdd(result.walkedTotal, bytes);
                break;
            }
            default:
                break; // the capacity nodes and volumes hold no file
            }
        }
    }
    return result;
}

} // namespace

CategoryBytes categoryBytesOf(const ParentIndex& index, const ScanNode& node, TreemapSizeMode sizeMode) {
    if (!isRollUpNode(node)) return categoryWalk(index, node.id, &node, sizeMode);
    CategoryBytes sums;
    addRollUp(sums, node, sizeMode);
    return sums;
}

CategoryBytes categoryBytesBelow(const ParentIndex& index, std::string_view folderID, TreemapSizeMode sizeMode) {
    return categoryWalk(index, folderID, nullptr, sizeMode);
}

} // namespace quorvane::app::AnalyticViews
