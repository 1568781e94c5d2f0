#include "mcp/node_record.h"

namespace quorvane::mcp {

NodeRecord NodeRecord::from(const ScanNode& node, bool includePaths) {
    return NodeRecord{
        .nodeID = node.id,
        .parentID = node.parentID,
        .displayName = node.name,
        .kind = node.kind,
        .category = node.category,
        .allocatedBytes = node.sizes.allocatedBytes,
        .logicalBytes = node.sizes.logicalBytes,
        .fileCount = node.fileCount,
        .risk = node.risk,
        .duplicateGroupID = node.duplicate ? std::optional(node.duplicate->groupID) : std::nullopt,
        .exactFolderGroupID = node.folderMatch ? std::optional(node.folderMatch->groupID) : std::nullopt,
        .pathHint = includePaths ? std::optional(node.pathHint) : std::nullopt,
    };
}

Json NodeRecord::toJson() const {
    Json json = Json::object();
    put(json, "node_id", nodeID);
    putOptional(json, "parent_id", parentID);
    put(json, "display_name", displayName);
    put(json, "kind", kind);
    put(json, "category", category);
    put(json, "allocated_bytes", allocatedBytes);
    put(json, "logical_bytes", logicalBytes);
    put(json, "file_count", fileCount);
    put(json, "risk", risk);
    putOptional(json, "duplicate_group_id", duplicateGroupID);
    putOptional(json, "exact_folder_group_id", exactFolderGroupID);
    putOptional(json, "path_hint", pathHint);
    return json;
}

} // namespace quorvane::mcp
