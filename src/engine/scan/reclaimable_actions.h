#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/next_best_action.h"
#include "engine/scan/directory_aggregate.h"
#include "engine/scan/reclaimable_kind.h"
#include "engine/text/number_locale.h"

namespace quorvane::NativeFileScanner {

// An outermost reclaimable folder kept by the walk.
struct ReclaimableFolder {
    std::string path;
    std::string name; // its last path component
    ReclaimableKind kind = ReclaimableKind::cache;
    // This user's trash lies inside it: it is never moved into a trash, only deleted for good.
    bool holdsTrash = false;

    bool operator==(const ReclaimableFolder&) const = default;
};

// One action per kept folder whose aggregate has allocated bytes, in the folders' order. A folder
// without aggregate (deeper than the tracked tree) or without allocated bytes gets none.
std::vector<NextBestAction> reclaimableActions(const std::vector<ReclaimableFolder>& folders,
                                               const DirectoryAggregateTable& directories, const NumberLocale& locale);

// The action that removes one whole reclaimable folder, its measured allocated size being the
// saving. The action counts at least one affected item; its single target keeps the real file count.
// A trash is only emptied for good, and so is a folder that holds one (`holdsTrash`): their method
// and steps offer nothing else.
NextBestAction reclaimableAction(std::string_view path, std::string_view name, ReclaimableKind kind,
                                 std::int64_t logicalBytes, std::int64_t allocatedBytes, std::int64_t fileCount,
                                 const NumberLocale& locale, bool holdsTrash = false);

} // namespace quorvane::NativeFileScanner
