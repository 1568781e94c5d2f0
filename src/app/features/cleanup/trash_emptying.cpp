#include "app/features/cleanup/trash_emptying.h"

#include "engine/cleanup/cleanup_plan_preparer.h"
#include "engine/platform/file_path.h"
#include "engine/platform/trash.h"

namespace quorvane::app {

bool emptiesTrash(const NextBestAction& action) {
    if (action.verificationKind != ActionVerificationKind::reclaimableDirectory || action.targets.size() != 1) {
        return false;
    }
    const std::string path =
        platform::lexicallyNormalized(CleanupPlanPreparer::expandedPath(action.targets.front().pathHint));
    // By spelling and by identity, as the preparer judges it: a linked data folder's trash is one too.
    return !path.empty() && platform::KnownTrashes::current().isTrashFolderNow(path);
}

} // namespace quorvane::app
