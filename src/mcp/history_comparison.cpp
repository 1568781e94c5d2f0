#include "mcp/history_comparison.h"

namespace quorvane::mcp {

HistoryComparison HistoryComparison::between(const ScanSnapshot& older, const ScanSnapshot& newer) {
    const ScanDelta delta = ScanDelta::between(older, newer);
    return HistoryComparison{
        .rootName = newer.rootName,
        .previousScannedAt = older.scannedAt,
        .currentScannedAt = newer.scannedAt,
        .allocatedDeltaBytes = delta.allocatedBytes,
        .fileCountDelta = delta.fileCount,
        .proposedSavingsDeltaBytes = delta.proposedSavingsBytes,
    };
}

Json HistoryComparison::toJson(DateEncoding dates) const {
    Json json = Json::object();
    put(json, "root_name", rootName);
    json["previous_scanned_at"] = encodeDate(previousScannedAt, dates);
    json["current_scanned_at"] = encodeDate(currentScannedAt, dates);
    put(json, "allocated_delta_bytes", allocatedDeltaBytes);
    put(json, "file_count_delta", fileCountDelta);
    put(json, "proposed_savings_delta_bytes", proposedSavingsDeltaBytes);
    return json;
}

} // namespace quorvane::mcp
