/*
 * Turns a stored scan snapshot into a record and that record into JSON. The figures are copied as
 * they are, and the leading actions are converted one by one, with includePaths handed on to each.
 */
#include "mcp/analysis_record.h"

#include <algorithm>

namespace quorvane::mcp {

AnalysisRecord AnalysisRecord::of(const ScanSnapshot& snapshot, std::size_t actionLimit, bool includePaths) {
    AnalysisRecord record{
        .rootName = snapshot.rootName,
        .allocatedBytes = snapshot.scannedAllocatedBytes,
        .freeImmediateBytes = snapshot.freeImmediateBytes,
        .fileCount = snapshot.totalFileCount,
        .kpis = snapshot.kpis,
        .actions = {},
    };
    // Capping the limit at the stored number keeps the index in range: a limit of 5 with 3 actions
    // gives 3, and a limit of 0 gives none.
    const std::size_t count = std::min(actionLimit, snapshot.actions.size());
    record.actions.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        record.actions.push_back(ActionRecord::from(snapshot.actions[i], includePaths));
    }
    return record;
}

Json AnalysisRecord::toJson() const {
    Json json = Json::object();
    put(json, "root_name", rootName);
    put(json, "allocated_bytes", allocatedBytes);
    put(json, "free_immediate_bytes", freeImmediateBytes);
    put(json, "file_count", fileCount);
    put(json, "kpis", kpis);
    // Starting from an array makes a record without actions write [] under its key.
    Json list = Json::array();
    for (const ActionRecord& action : actions) {
        list.push_back(action.toJson());
    }
    json["actions"] = std::move(list);
    return json;
}

} // namespace quorvane::mcp
