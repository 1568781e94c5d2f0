#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/model/next_best_action.h"
#include "engine/support/json.h"

namespace quorvane::mcp {

// One suggested action as the analysis lists it: what it is and what it would save, not how.
struct ActionRecord {
    std::string actionID;
    std::string title;
    std::string method;
    CleanupRisk risk = CleanupRisk::nearZero;
    std::int64_t expectedBytes = 0;
    SavingsBasis savingsBasis = SavingsBasis::physicalEstimate;
    std::int64_t affectedItems = 0;
    std::int64_t targetCount = 0;
    std::optional<std::vector<std::string>> targetPaths; // only when paths were asked for; may be empty

    static ActionRecord from(const NextBestAction& action, bool includePaths);
    Json toJson() const;
};

} // namespace quorvane::mcp
