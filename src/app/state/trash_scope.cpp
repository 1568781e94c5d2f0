/*
 * Normalises a snapshot's root and asks the currently known trashes whether one encloses it.
 */
#include "app/state/trash_scope.h"

#include "engine/cleanup/cleanup_plan_preparer.h"
#include "engine/platform/file_path.h"
#include "engine/platform/trash.h"

namespace quorvane::app {

namespace {

std::string absoluteRoot(const ScanSnapshot& snapshot) {
    const std::string path = CleanupPlanPreparer::expandedPath(snapshot.rootPath);
    // An empty string stands for a root that is not absolute after expansion; both callers then
    // skip the lookup.
    if (path.empty() || path.front() != '/') return {};
    return platform::lexicallyNormalized(path);
}

} // namespace

bool rootLiesInTrash(const ScanSnapshot& snapshot) {
    // The flag decides without a path; enclosingTrashOf ignores it and can still return none.
    if (snapshot.scopeInTrash) return true;
    const std::string root = absoluteRoot(snapshot);
    return !root.empty() && platform::KnownTrashes::current().enclosingTrashFolder(root).has_value();
}

std::optional<std::string> enclosingTrashOf(const ScanSnapshot& snapshot) {
    const std::string root = absoluteRoot(snapshot);
    if (root.empty()) return std::nullopt;
    return platform::KnownTrashes::current().enclosingTrashFolder(root);
}

} // namespace quorvane::app
