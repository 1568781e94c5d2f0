#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/store/scan_snapshot_store.h"
#include "engine/support/json.h"
#include "engine/support/timestamp.h"
#include "mcp/record_date.h"

namespace quorvane::mcp {

// One stored root as the scope list shows it.
struct ScopeRecord {
    std::string scanID;
    std::string rootName;
    std::optional<std::string> rootPath; // only when paths were asked for
    std::string volumeName;
    Timestamp scannedAt;
    std::int64_t allocatedBytes = 0;
    std::int64_t freeImmediateBytes = 0;
    std::int64_t fileCount = 0;

    static ScopeRecord from(const ScanSnapshotStore::ScopeSummary& summary, bool includePaths);
    Json toJson(DateEncoding dates) const;
};

} // namespace quorvane::mcp
