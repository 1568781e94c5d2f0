/*
 * Converts a duplicate-group note to and from JSON and hashes it for use as a key. All four fields
 * are required on reading, and toJson writes all four, so its output has every key fromJson asks
 * for.
 */
#include "engine/model/duplicate_summary.h"

#include "engine/model/model_hash.h"

namespace quorvane {

DuplicateSummary DuplicateSummary::fromJson(const Json& json) {
    return DuplicateSummary{
        .groupID = required<std::string>(json, "groupID"),
        .copyCount = required<std::int64_t>(json, "copyCount"),
        .sharedBytes = required<std::int64_t>(json, "sharedBytes"),
        .coveredPercent = required<double>(json, "coveredPercent"),
    };
}

Json DuplicateSummary::toJson() const {
    Json json = Json::object();
    put(json, "groupID", groupID);
    put(json, "copyCount", copyCount);
    put(json, "sharedBytes", sharedBytes);
    put(json, "coveredPercent", coveredPercent);
    return json;
}

} // namespace quorvane

std::size_t std::hash<quorvane::DuplicateSummary>::operator()(const quorvane::DuplicateSummary& value) const noexcept {
    using namespace quorvane::modelhash;
    std::size_t seed = 0;
    combine(seed, ofText(value.groupID));
    combine(seed, std::hash<std::int64_t>{}(value.copyCount));
    combine(seed, std::hash<std::int64_t>{}(value.sharedBytes));
    // ofDouble gives 0.0 and -0.0 the same hash, which is needed because the defaulted equality
    // treats them as equal.
    combine(seed, ofDouble(value.coveredPercent));
    return seed;
}
