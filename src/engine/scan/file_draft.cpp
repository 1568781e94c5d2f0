/*
 * Turns one drafted file or link into a scan node, working out ids, path hint and risk from its
 * paths and kind at each call.
 */
#include "engine/scan/file_draft.h"

#include "engine/scan/node_rules.h"
#include "engine/vocabulary/scan_identity.h"

namespace quorvane {

// With a summary, 5000 logical and 8192 allocated bytes give 5000 duplicate bytes; without one, 0.
// A link has a file count of 0.
ScanNode FileDraft::node(const std::optional<DuplicateSummary>& duplicate, std::string_view volumeID) const {
    // Parent ids come from the path text alone, so parentPath must match the folder's own path
    // exactly; depth 0 ignores it and uses "root".
    return ScanNode{
        .id = "node-" + NativeFileScanner::stableID(path),
        .parentID = depth == 0 ? std::string("root") : "node-" + NativeFileScanner::stableID(parentPath),
        .volumeID = std::string(volumeID),
        .name = name,
        .pathHint = NativeFileScanner::pathHint(path),
        .kind = kind,
        .category = category,
        .fileCount = kind == NodeKind::file ? 1 : 0,
        // A date beyond what the history can write would make the whole scan unsaveable.
        .modifiedAt = modifiedAt ? std::optional(clampedToISO8601Range(*modifiedAt)) : std::nullopt,
        .sizes = NodeSizes{logicalBytes, allocatedBytes, duplicate ? logicalBytes : 0, 0},
        .risk = NativeFileScanner::risk(path, kind),
        .duplicate = duplicate,
        .directoryFingerprint = std::nullopt,
        .folderMatch = std::nullopt,
    };
}

} // namespace quorvane
