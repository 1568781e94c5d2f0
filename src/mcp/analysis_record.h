#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/model/kpi_value.h"
#include "engine/model/scan_snapshot.h"
#include "engine/support/json.h"
#include "mcp/action_record.h"

namespace quorvane::mcp {

// A stored scan's figures, its key-figure tiles (with the engine's own keys) and its first actions.
struct AnalysisRecord {
    std::string rootName;
    std::int64_t allocatedBytes = 0;
    std::int64_t freeImmediateBytes = 0;
    std::int64_t fileCount = 0;
    std::vector<KPIValue> kpis;
    std::vector<ActionRecord> actions;

    // The first `actionLimit` actions in their stored (ranking) order.
    static AnalysisRecord of(const ScanSnapshot& snapshot, std::size_t actionLimit, bool includePaths);
    // Throws JsonError for a tile whose value is not finite.
    Json toJson() const;
};

} // namespace quorvane::mcp
