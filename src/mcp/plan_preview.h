#pragma once

#include <cstddef>

#include "engine/cleanup/prepared_cleanup_plan.h"
#include "engine/support/json.h"

namespace quorvane::mcp {

// How many of a trash's items a preview names; the rest are counted.
inline constexpr std::size_t kPreviewedTrashItems = 100;

// A prepared plan as the preview shows it: the plan's own JSON unchanged, paths in full
// ("preparedAt" is left to the caller), so "operations" holds every key a prepared operation
// carries and a plan reader takes it back. A plan that empties a trash also names what a run removes
// under "trashEmptying": "trashFolder", "itemCount" (the items of files/ the plan confirmed),
// "listedWhole" (false: its listing stopped at its bound and the items beyond it stay), and "items",
// the first kPreviewedTrashItems in listing order, each with "originalPath", "itemType" (the
// journal's words: "file", "folder", "link" or "other") and, for an item that is no folder,
// "logicalBytes" as the re-check saw it (a folder's contents are not walked). A plan that refuses a
// method says why under "methodRefusals", by the method's wire name ("replace_with_symbolic_link":
// the copies' volume holds no links; an emptied trash takes only "delete_permanently"); absent when
// it takes every method. A plan on a volume mounted read-only is refused whole, by its preparation.
// A folder's plan that
// leaves folders below it in place because they lie on another file system (a nested btrfs
// subvolume, a volume mounted inside) names them, in full, under "staysOnOtherFileSystems"; the key
// is absent when none does.
Json previewPlanJson(const PreparedCleanupPlan& plan);

} // namespace quorvane::mcp
