#include "engine/cleanup/trashed_copies.h"

#include <algorithm>

#include "engine/cleanup/cleanup_plan_preparer.h"
#include "engine/platform/file_path.h"
#include "engine/platform/trash.h"

namespace quorvane::TrashedCopies {

bool liesInTrash(const NextBestAction& action, const ActionTarget& target) {
    const std::string path = platform::lexicallyNormalized(CleanupPlanPreparer::expandedPath(target.pathHint));
    if (path.empty()) {
        return false;
    }
    if (action.verificationKind == ActionVerificationKind::reclaimableDirectory) {
        return path != "/" && platform::enclosingTrashFolder(platform::deletingLastPathComponent(path)).has_value();
    }
    return platform::enclosingTrashFolder(path).has_value();
}

bool namesTrashedCopy(const NextBestAction& action) {
    return std::any_of(action.targets.begin(), action.targets.end(),
                       [&](const ActionTarget& target) { return liesInTrash(action, target); });
}

std::string defaultKeeperID(const NextBestAction& action) {
    if (action.targets.empty()) {
        return {};
    }
    const auto live = std::find_if(action.targets.begin(), action.targets.end(),
                                   [&](const ActionTarget& target) { return !liesInTrash(action, target); });
    return (live == action.targets.end() ? action.targets.front() : *live).id;
}

} // namespace quorvane::TrashedCopies
