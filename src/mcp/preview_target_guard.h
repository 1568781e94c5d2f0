#pragma once

#include "engine/model/next_best_action.h"
#include "engine/model/scan_snapshot.h"

namespace quorvane::mcp {

// Keeps the cleanup preview from becoming a way to look at files the scan never covered. Throws
// CleanupPlanPreparationError::pathUnavailable with the target's path hint, before anything reads
// or inspects the target itself, when
// - the hint holds U+FFFD: the history writes names that are not UTF-8 that way, so the text may
//   name another file than the one scanned (so may a root path holding it, for every target);
// - the target's resolved path is not the snapshot's resolved root or inside it: a stored row can
//   be edited, and a link can be put in place of a folder after the scan.
// Resolving follows links in the path's components; nothing is opened.
void refuseTargetsOutsideScannedRoot(const ScanSnapshot& snapshot, const NextBestAction& action);

} // namespace quorvane::mcp
