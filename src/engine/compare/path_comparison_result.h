#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/compare/cross_scope_duplicate_group.h"
#include "engine/model/scan_snapshot.h"
#include "engine/support/json.h"
#include "engine/support/timestamp.h"

namespace quorvane {

// The outcome of one two-scope comparison: both complete scans and the files found in both.
struct PathComparisonResult {
    std::string id; // "comparison-" + a random lower-case UUID
    Timestamp comparedAt;
    ScanSnapshot left;
    ScanSnapshot right;
    std::vector<CrossScopeDuplicateGroup> exactGroups; // matchedBytes descending, ties by id ascending

    // right − left allocated bytes and file counts; the sum of matchedBytes. Saturating.
    std::int64_t allocatedDeltaBytes() const noexcept;
    std::int64_t fileCountDelta() const noexcept;
    std::int64_t exactMatchedBytes() const noexcept;

    static PathComparisonResult fromJson(const Json& json);
    Json toJson() const;
};

} // namespace quorvane
