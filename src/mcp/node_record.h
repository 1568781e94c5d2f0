#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/model/scan_node.h"
#include "engine/support/json.h"

namespace quorvane::mcp {

// One node of a structure page. The parent is the one stored: a top-level node stored without a
// parent has none here either, though it is listed under "root". A roll-up (the smaller items of
// one folder folded together) is of the kind "roll_up", with the files and bytes it stands for and
// no path: it is none of its items.
struct NodeRecord {
    std::string nodeID;
    std::optional<std::string> parentID;
    std::string displayName;
    NodeKind kind = NodeKind::file;
    FileCategory category = FileCategory::other;
    std::int64_t allocatedBytes = 0;
    std::int64_t logicalBytes = 0;
    std::int64_t fileCount = 0;
    CleanupRisk risk = CleanupRisk::nearZero;
    std::optional<std::string> duplicateGroupID;
    std::optional<std::string> exactFolderGroupID;
    std::optional<std::string> pathHint; // only when paths were asked for, never for a roll-up
    // A folder on another file system the scan named and did not walk: its sizes are not its
    // contents. Written ("other_file_system": true) only when set.
    bool otherFileSystem = false;

    static NodeRecord from(const ScanNode& node, bool includePaths);
    Json toJson() const;
};

} // namespace quorvane::mcp
