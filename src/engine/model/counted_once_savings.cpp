#include "engine/model/counted_once_savings.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "engine/support/saturating.h"

namespace quorvane {

namespace {

struct RemovedItem {
    std::string_view path;
    std::int64_t bytes = 0;
    std::size_t action = 0;
};

std::string_view withoutTrailingSlashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

} // namespace

bool pathSortsBefore(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (a[i] == b[i]) continue;
        if (a[i] == '/') return true;
        if (b[i] == '/') return false;
        return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    }
    return a.size() < b.size();
}

bool isSameOrInsidePath(std::string_view path, std::string_view folder) {
    if (folder.empty()) return path.empty();
    if (!path.starts_with(folder)) return false;
    if (path.size() == folder.size() || folder == "/") return true;
    return path[folder.size()] == '/';
}

CountedOnceSavings countedOnceSavings(const std::vector<const NextBestAction*>& actions, const KeeperOf& keeperOf) {
    CountedOnceSavings savings;
    std::vector<RemovedItem> items;
    for (std::size_t a = 0; a < actions.size(); ++a) {
        const NextBestAction& action = *actions[a];
        const std::int64_t figure = std::max<std::int64_t>(action.savingsExpectedBytes, 0);
        // A reclaimable folder goes whole; its keeper entry exists only because the preparer asks
        // for one. An advisory keeps nothing either: its figure is what its targets take, so one
        // that lies inside another action's item is already counted there.
        const bool keepsOne = action.verificationKind != ActionVerificationKind::reclaimableDirectory &&
                              action.verificationKind != ActionVerificationKind::advisory;
        std::string keeper;
        if (keepsOne) {
            keeper = keeperOf ? keeperOf(action) : (action.targets.empty() ? std::string() : action.targets.front().id);
        }
        const std::size_t first = items.size();
        for (const ActionTarget& target : action.targets) {
            if (keepsOne && !keeper.empty() && target.id == keeper) continue;
            items.push_back({withoutTrailingSlashes(target.pathHint), 0, a});
        }
        const auto removed = static_cast<std::int64_t>(items.size() - first);
        if (removed == 0) {
            // Nothing it removes can lie in another action's item: its figure stands alone.
            savings.bytes = saturatingAdd(savings.bytes, figure);
            continue;
        }
        // Shared out evenly, the remainder one byte each to the first, so the shares sum to the figure.
        for (std::int64_t i = 0; i < removed; ++i) {
            items[first + static_cast<std::size_t>(i)].bytes = figure / removed + (i < figure % removed ? 1 : 0);
        }
    }

    // Of equal paths the larger share first; then one pass: an item inside the last item counted is
    // covered by it, as everything between the two lies inside it too.
    std::sort(items.begin(), items.end(), [](const RemovedItem& a, const RemovedItem& b) {
        if (a.path != b.path) return pathSortsBefore(a.path, b.path);
        return a.bytes > b.bytes;
    });
    const RemovedItem* cover = nullptr;
    for (const RemovedItem& item : items) {
        if (cover && isSameOrInsidePath(item.path, cover->path)) {
            if (item.action != cover->action) savings.countedOverlapOnce = true;
            continue;
        }
        cover = &item;
        savings.bytes = saturatingAdd(savings.bytes, item.bytes);
    }
    return savings;
}

} // namespace quorvane
