#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/model/scan_snapshot.h"
#include "engine/support/json.h"
#include "mcp/node_record.h"

namespace quorvane::mcp {

// One page of the children of one node of a stored scan tree.
struct StructurePage {
    std::string scopeName;
    std::string parentID;
    std::vector<NodeRecord> nodes;
    bool truncated = false;
    std::optional<std::string> nextCursor; // present exactly when truncated

    // The children of `parentID` (a node stored without a parent counts as a child of "root"),
    // largest allocated bytes first, equal sizes by identifier; then `limit` of them from `offset`
    // on. Only the parent links of single nodes are read, never followed, so a damaged tree (a
    // cycle, a repeated identifier) gives a page like any other.
    static StructurePage of(const ScanSnapshot& snapshot, const std::string& parentID, std::int64_t offset,
                            std::int64_t limit, bool includePaths);

    Json toJson() const;
};

} // namespace quorvane::mcp
