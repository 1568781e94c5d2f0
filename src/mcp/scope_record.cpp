/*
 * Builds one entry of the scope list from a store summary and turns it into JSON; whether the path
 * is shown is settled when the record is built, and the date form when it is written.
 */
#include "mcp/scope_record.h"

namespace quorvane::mcp {

ScopeRecord ScopeRecord::from(const ScanSnapshotStore::ScopeSummary& summary, bool includePaths) {
    // Without includePaths the path never enters the record, so toJson has nothing to withhold.
    return ScopeRecord{
        .scanID = summary.scanID,
        .rootName = summary.rootName,
        .rootPath = includePaths ? std::optional(summary.rootPath) : std::nullopt,
        .volumeName = summary.volumeName,
        .scannedAt = summary.scannedAt,
        .allocatedBytes = summary.allocatedBytes,
        .freeImmediateBytes = summary.freeImmediateBytes,
        .fileCount = summary.totalFileCount,
    };
}

Json ScopeRecord::toJson(DateEncoding dates) const {
    Json json = Json::object();
    put(json, "scan_id", scanID);
    put(json, "root_name", rootName);
    putOptional(json, "root_path", rootPath);
    put(json, "volume_name", volumeName);
    // This can throw JsonError for a date that cannot be written, so one bad stored date fails the
    // whole record.
    json["scanned_at"] = encodeDate(scannedAt, dates);
    put(json, "allocated_bytes", allocatedBytes);
    put(json, "free_immediate_bytes", freeImmediateBytes);
    put(json, "file_count", fileCount);
    return json;
}

} // namespace quorvane::mcp
