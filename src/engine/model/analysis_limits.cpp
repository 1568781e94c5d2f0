/*
 * Reads and writes the two optional analysis limits as JSON, using the same keys both ways so that
 * an absent count stays distinct from a count of zero.
 */
#include "engine/model/analysis_limits.h"

namespace quorvane {

AnalysisLimits AnalysisLimits::fromJson(const Json& json) {
    return AnalysisLimits{
        .duplicateCandidates = optional<std::int64_t>(json, "duplicateCandidates"),
        .folderTreeEntries = optional<std::int64_t>(json, "folderTreeEntries"),
    };
}

Json AnalysisLimits::toJson() const {
    Json json = Json::object();
    putOptional(json, "duplicateCandidates", duplicateCandidates);
    putOptional(json, "folderTreeEntries", folderTreeEntries);
    return json;
}

} // namespace quorvane
