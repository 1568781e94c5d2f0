#include "mcp/node_record.h"

namespace quorvane::mcp {

namespace {

// The history writes a roll-up as a folder for its older readers; a client is told what it is.
std::string kindName(NodeKind kind) { return kind == NodeKind::rollUp ? "roll_up" : std::string(toWire(kind)); }

} // namespace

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
        // A roll-up is no item on disk: its stored hint is a sentence, not a path.
        .pathHint = includePaths && !isRollUpNode(node) ? std::optional(node.pathHint) : std::nullopt,
        .otherFileSystem = node.otherFileSystem,
    };
}

Json NodeRecord::toJson() const {
    Json json = Json::object();
    put(json, "node_id", nodeID);
    putOptional(json, "parent_id", parentID);
    put(json, "display_name", displayName);
    put(json, "kind", kindName(kind));
    put(json, "category", category);
    put(json, "allocated_bytes", allocatedBytes);
    put(json, "logical_bytes", logicalBytes);
    put(json, "file_count", fileCount);
    put(json, "risk", risk);
    putOptional(json, "duplicate_group_id", duplicateGroupID);
    putOptional(json, "exact_folder_group_id", exactFolderGroupID);
    putOptional(json, "path_hint", pathHint);
    if (otherFileSystem) {
        put(json, "other_file_system", true);
    }
    return json;
}

} // namespace quorvane::mcp
