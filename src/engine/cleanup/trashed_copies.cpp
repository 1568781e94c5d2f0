/*
 * Judges an action's targets against the known trashes: whether one lies in a trash, whether the
 * action empties the trash, and which target is kept by default. Each check reduces a target's
 * path hint to an expanded, normalized path and asks KnownTrashes about that. For a reclaimable
 * folder liesInTrash first consults emptiesTrash, so a plan that empties the trash is not mistaken
 * for one that names a trashed copy.
 */
#include "engine/cleanup/trashed_copies.h"
#include "engine/platform/trash_names.h"

#include <algorithm>

#include "engine/cleanup/cleanup_plan_preparer.h"
#include "engine/platform/file_path.h"

namespace quorvane::TrashedCopies {

namespace {

std::string targetPath(const ActionTarget& target) {
    return platform::lexicallyNormalized(CleanupPlanPreparer::expandedPath(target.pathHint));
}

bool isReclaimable(const NextBestAction& action) {
    return action.verificationKind == ActionVerificationKind::reclaimableDirectory;
}

} // namespace

bool liesInTrash(const NextBestAction& action, const ActionTarget& target, const platform::KnownTrashes& trashes) {
    const std::string path = targetPath(target);
    // A hint that yields no path counts as outside every trash, so defaultKeeperID can choose such
    // a target.
    if (path.empty()) {
        return false;
    }
    if (isReclaimable(action)) {
        if (path == "/" || emptiesTrash(action, trashes)) {
            return false;
        }
        // The lookup starts at the parent, so a trash folder does not count as lying in itself,
        // while a folder inside its files/ still does.
        return trashes.enclosingTrashFolder(platform::deletingLastPathComponent(path)).has_value();
    }
    return trashes.enclosingTrashFolder(path).has_value();
}

bool liesInTrash(const NextBestAction& action, const ActionTarget& target) {
    return liesInTrash(action, target, platform::KnownTrashes::current());
}

bool namesTrashedCopy(const NextBestAction& action, const platform::KnownTrashes& trashes) {
    return std::any_of(action.targets.begin(), action.targets.end(),
                       [&](const ActionTarget& target) { return liesInTrash(action, target, trashes); });
}

bool namesTrashedCopy(const NextBestAction& action) {
    return namesTrashedCopy(action, platform::KnownTrashes::current());
}

std::string defaultKeeperID(const NextBestAction& action, const platform::KnownTrashes& trashes) {
    // Guards the front() below, which is undefined on an empty list.
    if (action.targets.empty()) {
        return {};
    }
    const auto live = std::find_if(action.targets.begin(), action.targets.end(),
                                   [&](const ActionTarget& target) { return !liesInTrash(action, target, trashes); });
    return (live == action.targets.end() ? action.targets.front() : *live).id;
}

std::string defaultKeeperID(const NextBestAction& action) {
    return defaultKeeperID(action, platform::KnownTrashes::current());
}

bool emptiesTrash(const NextBestAction& action, const platform::KnownTrashes& trashes) {
    if (!isReclaimable(action) || action.targets.empty()) {
        return false;
    }
    // Only the first target decides; further targets are not looked at.
    const std::string path = targetPath(action.targets.front());
    if (path.empty() || path == "/") {
        return false;
    }
    // A trash's files/ as the scope stands for the trash it belongs to.
    return trashes.isTrashFolderNow(path) || (platform::lastPathComponent(path) == platform::trash_names::kFiles &&
                                              trashes.isTrashFolderNow(platform::deletingLastPathComponent(path)));
}

bool emptiesTrash(const NextBestAction& action) { return emptiesTrash(action, platform::KnownTrashes::current()); }

} // namespace quorvane::TrashedCopies
