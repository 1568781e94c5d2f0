#pragma once

#include <optional>
#include <string>

#include "engine/cleanup/cleanup_execution_method.h"

namespace quorvane {

struct PreparedCleanupPlan;

// What the executor takes: the one rule the plan, the preparer, the executor and the batch executor
// ask. It reads only the plan's own data and stands below all of them, so a plan answers for itself
// without asking the layer that runs it.
namespace methodfit {

// Refuses a method that would move a trash, or a folder holding one, into a trash: trashRole emptied
// with any method but deletePermanently (trashIntoTrash), holdsTrash with any method
// (folderWithTrashIntoTrash, or targetHoldsTrash for a permanent deletion); the payload is the plan's
// canonical path. Throws CleanupPlanPreparationError.
void requireFits(const PreparedCleanupPlan& plan, CleanupExecutionMethod method);

// A link to the kept path in place of an item that is that path, or a folder holding it, would point
// at itself or into the trash.
bool linkWouldPointIntoItself(const PreparedCleanupPlan& plan);

// Whether the executor runs `plan` with `method`: requireFits passes, and a link would not point into
// what it replaces.
bool accepts(const PreparedCleanupPlan& plan, CleanupExecutionMethod method);

// Why the executor refuses `method` for `plan`, in German, as it would say it; none when it takes it.
std::optional<std::string> refusal(const PreparedCleanupPlan& plan, CleanupExecutionMethod method);

} // namespace methodfit

} // namespace quorvane
