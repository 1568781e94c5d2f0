#include "app/features/cleanup/trash_emptying.h"

#include "app/features/cleanup/cleanup_text.h"
#include "engine/cleanup/trashed_copies.h"

namespace quorvane::app {

bool emptiesTrash(const NextBestAction& action) { return TrashedCopies::emptiesTrash(action); }

std::optional<std::string> trashEmptiedInPartNote(const PreparedCleanupPlan& plan) {
    if (!plan.emptiesTrashInPart()) return std::nullopt;
    return groupedCountText("cleanup.trash.emptied_in_part", static_cast<std::int64_t>(plan.trashItemCount()),
                            "Nur %@ Element dieses Papierkorbs wird diesmal geleert; was darüber hinaus darin liegt, "
                            "bleibt für ein weiteres Leeren.",
                            "Nur die ersten %@ Elemente dieses Papierkorbs werden diesmal geleert; was darüber hinaus "
                            "darin liegt, bleibt für ein weiteres Leeren.");
}

} // namespace quorvane::app
