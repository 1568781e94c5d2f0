#pragma once

#include <cstddef>

#include "engine/cleanup/prepared_cleanup_plan.h"
#include "engine/support/json.h"

namespace quorvane::mcp {

// How many of a trash's items a preview names; the rest are counted.
inline constexpr std::size_t kPreviewedTrashItems = 100;

// A prepared plan as the preview shows it, with its own keys and paths in full ("preparedAt" is
// left to the caller). A plan that empties a trash lists what a run removes: its "operations" are
// the items of files/ the plan confirmed, the first kPreviewedTrashItems in listing order, each with
// "id", "originalPath" and "itemType" ("file", "directory", "symlink" or "other"), and for an item
// that is no folder its "logicalBytes" and "affectedItems" (1) as the re-check saw it (a folder's
// contents are not walked); "trashEmptying" holds the trash folder, the number of items the plan
// confirmed ("itemCount"), how many "operations" name ("listedItems"), whether the plan's listing
// covered the whole trash ("listedWhole"; false: the items beyond its bound stay) and the scan's
// figures for the trash ("scannedLogicalBytes", "scannedAffectedItems"). A plan that refuses a
// method says why under "methodRefusals", by the method's wire name ("replace_with_symbolic_link": the
// copy's volume holds no links; an emptied trash takes only "delete_permanently"); absent when it
// takes every method. A plan on a volume mounted read-only is refused whole, by its preparation.
Json previewPlanJson(const PreparedCleanupPlan& plan);

} // namespace quorvane::mcp
