#include "app/features/shared/analytic_views.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace quorvane::app::AnalyticViews {

std::int64_t sizeValue(const ScanNode& node, TreemapSizeMode sizeMode) noexcept {
    return sizeMode == TreemapSizeMode::logical ? node.sizes.logicalBytes : node.sizes.allocatedBytes;
}

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) noexcept {
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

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

void addRollUp(CategoryBytes& sums, const ScanNode& rollUp, TreemapSizeMode sizeMode) {
    const std::int64_t total = sizeValue(rollUp, sizeMode);
    std::int64_t known = 0;
    for (const CategorySize& part : rollUp.categorySizes) {
        const auto category = static_cast<std::size_t>(part.category);
        if (category >= sums.bytes.size()) continue;
        const std::int64_t bytes = sizeMode == TreemapSizeMode::logical ? part.logicalBytes : part.allocatedBytes;
        sums.bytes[category] = saturatingAdd(sums.bytes[category], bytes);
        known = saturatingAdd(known, bytes);
    }
    std::int64_t rest = 0;
    if (total > known && !__builtin_sub_overflow(total, known, &rest))
        sums.unlisted = saturatingAdd(sums.unlisted, rest);
    sums.walkedTotal = saturatingAdd(sums.walkedTotal, std::max(total, known));
}

CategoryBytes categoryBytesOf(const ParentIndex& index, const ScanNode& node, TreemapSizeMode sizeMode) {
    if (!isRollUpNode(node)) return categoryBytesBelow(index, node.id, sizeMode);
    CategoryBytes sums;
    addRollUp(sums, node, sizeMode);
    return sums;
}

CategoryBytes categoryBytesBelow(const ParentIndex& index, std::string_view folderID, TreemapSizeMode sizeMode) {
    CategoryBytes result;
    const std::span<const ScanNode> nodes = index.nodes();
    std::unordered_set<std::string_view> visited{folderID};
    std::vector<std::string_view> stack{folderID};
    while (!stack.empty()) {
        const std::string_view current = stack.back();
        stack.pop_back();
        for (const std::size_t child : index.children(current)) {
            const ScanNode& node = nodes[child];
            if (isRollUpNode(node)) {
                addRollUp(result, node, sizeMode);
                continue;
            }
            switch (node.kind) {
            case NodeKind::directory:
            case NodeKind::package:
                if (visited.insert(node.id).second) stack.push_back(node.id);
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
                break;
            }
        }
    }
    return result;
}

} // namespace quorvane::app::AnalyticViews
