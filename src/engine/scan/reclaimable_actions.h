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
    // The space removing it frees: its files whose links all lie inside it. What its files take
    // beyond that stays held by links outside.
    std::int64_t freedBytes = 0;
    std::int64_t keptByLinksBytes = 0;
    // What its files with one link take beyond `freedBytes` in blocks shared with other files (kept),
    // and in blocks stored compressed (freed at most, never promised).
    std::int64_t keptBySharedBlocksBytes = 0;
    std::int64_t compressedBytes = 0;
    // This user's trash lies inside it: it is never removed whole, by any method.
    bool holdsTrash = false;

    bool operator==(const ReclaimableFolder&) const = default;
};

// Whether the folder's files take any space, freed or held by links outside.
bool takesSpace(const ReclaimableFolder& folder);

// One action per kept folder whose files take space, in the folders' order; its saving is the space
// removing it frees. A folder without aggregate (deeper than the tracked tree) or whose files take
// no space gets none.
std::vector<NextBestAction> reclaimableActions(const std::vector<ReclaimableFolder>& folders,
                                               const DirectoryAggregateTable& directories, const NumberLocale& locale);

// The action that removes one whole reclaimable folder, the space that frees (`allocatedBytes`)
// being the saving; `keptByLinksBytes` is what its files take beyond that, held by links outside it,
// and said in its summary. The action counts at least one affected item; its single target keeps
// the real file count. A trash is only emptied for good: its method and steps offer nothing else.
// A folder that holds a trash gets no action (`reclaimableActions`).
NextBestAction reclaimableAction(std::string_view path, std::string_view name, ReclaimableKind kind,
                                 std::int64_t logicalBytes, std::int64_t allocatedBytes, std::int64_t fileCount,
                                 const NumberLocale& locale, std::int64_t keptByLinksBytes = 0);

// The same, with what shared blocks keep of its files said beside the links (kept, never promised)
// and what compressed blocks may free on top (the upper bound only).
NextBestAction reclaimableAction(const ReclaimableFolder& folder, std::int64_t logicalBytes, std::int64_t fileCount,
                                 const NumberLocale& locale);

} // namespace quorvane::NativeFileScanner
