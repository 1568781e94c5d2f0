#include "engine/model/scan_snapshot.h"

#include "engine/support/unicode.h"

namespace quorvane {

ScanSnapshot ScanSnapshot::removingActions(const std::set<std::string>& withIDs) const {
    ScanSnapshot copy{
        .scanID = scanID,
        .rootName = rootName,
        .rootPath = rootPath,
        .volumeName = volumeName,
        .scannedAt = scannedAt,
        .totalCapacityBytes = totalCapacityBytes,
        .scannedAllocatedBytes = scannedAllocatedBytes,
        .freeImmediateBytes = freeImmediateBytes,
        .totalFileCount = totalFileCount,
        .totalFolderCount = totalFolderCount,
        .analysisNotes = analysisNotes,
        .nodes = nodes,
        .kpis = kpis,
        .actions = {},
    };
    if (withIDs.empty()) {
        copy.actions = actions;
        return copy;
    }
    // Action identifiers compare by canonical equivalence, like every text of an action.
    std::set<std::string> removed;
    for (const auto& id : withIDs) {
        removed.insert(unicode::nfc(id));
    }
    copy.actions.reserve(actions.size());
    for (const auto& action : actions) {
        if (!removed.contains(unicode::nfc(action.id))) {
            copy.actions.push_back(action);
        }
    }
    return copy;
}

ScanSnapshot ScanSnapshot::fromJson(const Json& json) {
    return ScanSnapshot{
        .scanID = required<std::string>(json, "scanID"),
        .rootName = required<std::string>(json, "rootName"),
        .rootPath = required<std::string>(json, "rootPath"),
        .volumeName = required<std::string>(json, "volumeName"),
        .scannedAt = required<Timestamp>(json, "scannedAt"),
        .totalCapacityBytes = required<std::int64_t>(json, "totalCapacityBytes"),
        .scannedAllocatedBytes = required<std::int64_t>(json, "scannedAllocatedBytes"),
        .freeImmediateBytes = required<std::int64_t>(json, "freeImmediateBytes"),
        .totalFileCount = required<std::int64_t>(json, "totalFileCount"),
        .totalFolderCount = optional<std::int64_t>(json, "totalFolderCount"),
        .analysisNotes = optional<std::vector<std::string>>(json, "analysisNotes"),
        .nodes = required<std::vector<ScanNode>>(json, "nodes"),
        .kpis = required<std::vector<KPIValue>>(json, "kpis"),
        .actions = required<std::vector<NextBestAction>>(json, "actions"),
    };
}

Json ScanSnapshot::toJson() const {
    Json json = Json::object();
    put(json, "scanID", scanID);
    put(json, "rootName", rootName);
    put(json, "rootPath", rootPath);
    put(json, "volumeName", volumeName);
    put(json, "scannedAt", scannedAt);
    put(json, "totalCapacityBytes", totalCapacityBytes);
    put(json, "scannedAllocatedBytes", scannedAllocatedBytes);
    put(json, "freeImmediateBytes", freeImmediateBytes);
    put(json, "totalFileCount", totalFileCount);
    putOptional(json, "totalFolderCount", totalFolderCount);
    putOptional(json, "analysisNotes", analysisNotes);
    put(json, "nodes", nodes);
    put(json, "kpis", kpis);
    put(json, "actions", actions);
    return json;
}

} // namespace quorvane
