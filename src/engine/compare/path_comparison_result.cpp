/*
 * Derives differences between two stored scans and converts the whole comparison to and from JSON.
 * The deltas and the matched sum are computed on each call and are not written by toJson, so they
 * always follow the stored scans and groups.
 */
#include "engine/compare/path_comparison_result.h"

#include "engine/support/saturating.h"

namespace quorvane {

std::int64_t PathComparisonResult::allocatedDeltaBytes() const noexcept {
    // 100 allocated bytes on the left and 250 on the right give 150; a smaller right side gives a
    // negative result.
    return saturatingSub(right.scannedAllocatedBytes, left.scannedAllocatedBytes);
}

std::int64_t PathComparisonResult::fileCountDelta() const noexcept {
    return saturatingSub(right.totalFileCount, left.totalFileCount);
}

std::int64_t PathComparisonResult::exactMatchedBytes() const noexcept {
    std::int64_t sum = 0;
    for (const CrossScopeDuplicateGroup& group : exactGroups) {
        sum = saturatingAdd(sum, group.matchedBytes());
    }
    return sum;
}

PathComparisonResult PathComparisonResult::fromJson(const Json& json) {
    // The keys must stay the same as those toJson writes.
    return PathComparisonResult{
        .id = required<std::string>(json, "id"),
        .comparedAt = required<Timestamp>(json, "comparedAt"),
        .left = required<ScanSnapshot>(json, "left"),
        .right = required<ScanSnapshot>(json, "right"),
        .exactGroups = required<std::vector<CrossScopeDuplicateGroup>>(json, "exactGroups"),
    };
}

Json PathComparisonResult::toJson() const {
    Json json = Json::object();
    put(json, "id", id);
    put(json, "comparedAt", comparedAt);
    put(json, "left", left);
    put(json, "right", right);
    put(json, "exactGroups", exactGroups);
    return json;
}

} // namespace quorvane
