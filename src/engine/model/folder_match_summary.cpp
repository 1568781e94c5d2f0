/*
 * Converts a folder's match summary to and from JSON and hashes it in line with its defaulted
 * equality. Both directions share their key names, and a field added to the struct needs a line in
 * each of the three functions.
 */
#include "engine/model/folder_match_summary.h"

#include "engine/model/model_hash.h"

namespace quorvane {

// A peer list of any length is taken as it stands, without applying kListedFolderMatchPeers. Only
// rootCount may be missing.
FolderMatchSummary FolderMatchSummary::fromJson(const Json& json) {
    return FolderMatchSummary{
        .groupID = required<std::string>(json, "groupID"),
        .kind = required<FolderMatchKind>(json, "kind"),
        .peerNodeIDs = required<std::vector<std::string>>(json, "peerNodeIDs"),
        .sharedBytes = required<std::int64_t>(json, "sharedBytes"),
        .sourceCoveredPercent = required<double>(json, "sourceCoveredPercent"),
        .targetCoveredPercent = required<double>(json, "targetCoveredPercent"),
        .isMaximalRoot = required<bool>(json, "isMaximalRoot"),
        .rootCount = optional<std::int64_t>(json, "rootCount"),
    };
}

Json FolderMatchSummary::toJson() const {
    Json json = Json::object();
    put(json, "groupID", groupID);
    put(json, "kind", kind);
    put(json, "peerNodeIDs", peerNodeIDs);
    put(json, "sharedBytes", sharedBytes);
    put(json, "sourceCoveredPercent", sourceCoveredPercent);
    put(json, "targetCoveredPercent", targetCoveredPercent);
    put(json, "isMaximalRoot", isMaximalRoot);
    putOptional(json, "rootCount", rootCount);
    return json;
}

} // namespace quorvane

std::size_t
std::hash<quorvane::FolderMatchSummary>::operator()(const quorvane::FolderMatchSummary& value) const noexcept {
    using namespace quorvane::modelhash;
    std::size_t seed = 0;
    combine(seed, ofText(value.groupID));
    combine(seed, ofEnum(value.kind));
    // The list's length goes in before its entries, and their order counts, as it does in vector
    // equality.
    combineList(seed, value.peerNodeIDs, ofText);
    combine(seed, std::hash<std::int64_t>{}(value.sharedBytes));
    combine(seed, ofDouble(value.sourceCoveredPercent));
    combine(seed, ofDouble(value.targetCoveredPercent));
    combine(seed, value.isMaximalRoot ? 1u : 0u);
    // A missing rootCount hashes with a different presence marker from a stored 0, since equality
    // tells them apart too.
    combineOptional(seed, value.rootCount, std::hash<std::int64_t>{});
    return seed;
}
