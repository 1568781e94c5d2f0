/*
 * Reads, writes and hashes one scan node. A roll-up is a directory on the wire, so reading settles
 * the kind in two steps: first the stored name, then the identifier's prefix. The category sizes
 * and the other-file-system flag are written only when they hold something, and a missing key
 * reads back as empty or false, so leaving them out loses nothing.
 */
#include "engine/model/scan_node.h"

#include "engine/model/model_hash.h"

namespace quorvane {

namespace {

// Roll-ups are written as folders; their identifier tells them apart.
NodeKind kindOf(const std::string& id, NodeKind wire) {
    // A directory "aggregate-7" becomes a roll-up, while a file of that identifier stays a file.
    // An ordinary folder must therefore not have an identifier that starts with the prefix, or it
    // would be read back as a roll-up.
    return wire == NodeKind::directory && id.starts_with(kRollUpIDPrefix) ? NodeKind::rollUp : wire;
}

} // namespace

ScanNode ScanNode::fromJson(const Json& json) {
    ScanNode node{
        .id = required<std::string>(json, "id"),
        .parentID = optional<std::string>(json, "parentID"),
        .volumeID = required<std::string>(json, "volumeID"),
        .name = required<std::string>(json, "name"),
        .pathHint = required<std::string>(json, "pathHint"),
        .kind = required<NodeKind>(json, "kind"),
        .category = required<FileCategory>(json, "category"),
        .fileCount = required<std::int64_t>(json, "fileCount"),
        .modifiedAt = optional<Timestamp>(json, "modifiedAt"),
        .sizes = required<NodeSizes>(json, "sizes"),
        .risk = required<CleanupRisk>(json, "risk"),
        .duplicate = optional<DuplicateSummary>(json, "duplicate"),
        .directoryFingerprint = optional<DirectoryFingerprint>(json, "directoryFingerprint"),
        .folderMatch = optional<FolderMatchSummary>(json, "folderMatch"),
        .categorySizes =
            optional<std::vector<CategorySize>>(json, "categorySizes").value_or(std::vector<CategorySize>{}),
        .otherFileSystem = optional<bool>(json, "otherFileSystem").value_or(false),
    };
    // Done once the node is built, since the choice needs both the identifier and the stored kind.
    // Without it a stored roll-up would come back as an ordinary folder and isRollUpNode would be
    // false for it.
    node.kind = kindOf(node.id, node.kind);
    return node;
}

Json ScanNode::toJson() const {
    Json json = Json::object();
    put(json, "id", id);
    putOptional(json, "parentID", parentID);
    put(json, "volumeID", volumeID);
    put(json, "name", name);
    put(json, "pathHint", pathHint);
    put(json, "kind", kind);
    put(json, "category", category);
    put(json, "fileCount", fileCount);
    putOptional(json, "modifiedAt", modifiedAt);
    put(json, "sizes", sizes);
    put(json, "risk", risk);
    putOptional(json, "duplicate", duplicate);
    putOptional(json, "directoryFingerprint", directoryFingerprint);
    putOptional(json, "folderMatch", folderMatch);
    if (!categorySizes.empty()) {
        put(json, "categorySizes", categorySizes);
    }
    if (otherFileSystem) {
        put(json, "otherFileSystem", true);
    }
    return json;
}

} // namespace quorvane

std::size_t std::hash<quorvane::ScanNode>::operator()(const quorvane::ScanNode& value) const noexcept {
    using namespace quorvane;
    using namespace quorvane::modelhash;
    std::size_t seed = 0;
    combine(seed, ofText(value.id));
    combineOptional(seed, value.parentID, ofText);
    combine(seed, ofText(value.volumeID));
    combine(seed, ofText(value.name));
    combine(seed, ofText(value.pathHint));
    combine(seed, ofEnum(value.kind));
    combine(seed, ofEnum(value.category));
    combine(seed, std::hash<std::int64_t>{}(value.fileCount));
    combineOptional(seed, value.modifiedAt, ofTimestamp);
    combine(seed, std::hash<NodeSizes>{}(value.sizes));
    combine(seed, ofEnum(value.risk));
    combineOptional(seed, value.duplicate, std::hash<DuplicateSummary>{});
    combineOptional(seed, value.directoryFingerprint, std::hash<DirectoryFingerprint>{});
    combineOptional(seed, value.folderMatch, std::hash<FolderMatchSummary>{});
    // An empty list and a false flag add nothing to the seed, so a node that uses neither hashes
    // as if the two fields did not exist. Equal nodes take the same branches here, so this does
    // not set them apart.
    if (!value.categorySizes.empty()) {
        combineList(seed, value.categorySizes, std::hash<CategorySize>{});
    }
    if (value.otherFileSystem) {
        combine(seed, std::hash<bool>{}(true));
    }
    return seed;
}
