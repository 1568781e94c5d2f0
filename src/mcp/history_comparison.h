#pragma once

#include <cstdint>
#include <string>

#include "engine/model/scan_delta.h"
#include "engine/model/scan_snapshot.h"
#include "engine/support/json.h"
#include "engine/support/timestamp.h"
#include "mcp/record_date.h"

namespace quorvane::mcp {

// How a root changed from its older to its newer stored scan.
struct HistoryComparison {
    std::string rootName;
    Timestamp previousScannedAt;
    Timestamp currentScannedAt;
    std::int64_t allocatedDeltaBytes = 0;
    std::int64_t fileCountDelta = 0;
    std::int64_t proposedSavingsDeltaBytes = 0;

    static HistoryComparison between(const ScanSnapshot& older, const ScanSnapshot& newer);
    Json toJson(DateEncoding dates) const;
};

} // namespace quorvane::mcp
