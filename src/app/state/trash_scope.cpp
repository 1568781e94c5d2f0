#include "app/state/trash_scope.h"

#include <algorithm>

#include "engine/cleanup/cleanup_plan_preparer.h"
#include "engine/platform/file_path.h"
#include "engine/platform/trash.h"
#include "engine/scan/reclaimable_actions.h"
#include "engine/text/number_locale.h"

namespace quorvane::app {

namespace {

std::string absoluteRoot(const ScanSnapshot& snapshot) {
    const std::string path = CleanupPlanPreparer::expandedPath(snapshot.rootPath);
    if (path.empty() || path.front() != '/') return {};
    return platform::lexicallyNormalized(path);
}

} // namespace

bool rootLiesInTrash(const ScanSnapshot& snapshot) {
    if (snapshot.scopeInTrash) return true;
    const std::string root = absoluteRoot(snapshot);
    return !root.empty() && platform::KnownTrashes::current().enclosingTrashFolder(root).has_value();
}

ScanSnapshot withTrashScopeAction(ScanSnapshot snapshot) {
    const std::string root = absoluteRoot(snapshot);
    if (root.empty() || snapshot.scannedAllocatedBytes <= 0 ||
        !platform::KnownTrashes::current().isTrashFolderNow(root))
        return snapshot;
    std::int64_t logical = snapshot.scannedAllocatedBytes;
    for (const ScanNode& node : snapshot.nodes) {
        if (!node.parentID) {
            logical = node.sizes.logicalBytes;
            break;
        }
    }
    NextBestAction action = NativeFileScanner::reclaimableAction(
        root, platform::lastPathComponent(root), ReclaimableKind::trash, logical, snapshot.scannedAllocatedBytes,
        snapshot.totalFileCount, NumberLocale::current());
    const bool offered = std::any_of(snapshot.actions.begin(), snapshot.actions.end(),
                                     [&](const NextBestAction& each) { return each.id == action.id; });
    if (!offered) snapshot.actions.insert(snapshot.actions.begin(), std::move(action));
    return snapshot;
}

} // namespace quorvane::app
