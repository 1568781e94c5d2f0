/*
 * Converts one file category's totals to and from JSON and hashes them. All four keys are required
 * on reading, so a missing count is not taken as zero.
 */
#include "engine/model/category_size.h"

#include "engine/model/model_hash.h"

namespace quorvane {

CategorySize CategorySize::fromJson(const Json& json) {
    return CategorySize{
        .category = required<FileCategory>(json, "category"),
        .logicalBytes = required<std::int64_t>(json, "logicalBytes"),
        .allocatedBytes = required<std::int64_t>(json, "allocatedBytes"),
        .fileCount = required<std::int64_t>(json, "fileCount"),
    };
}

Json CategorySize::toJson() const {
    Json json = Json::object();
    put(json, "category", category);
    put(json, "logicalBytes", logicalBytes);
    put(json, "allocatedBytes", allocatedBytes);
    put(json, "fileCount", fileCount);
    return json;
}

} // namespace quorvane

// Folds in the same four fields that the JSON carries; a field that takes part in equality must be
// hashed only in a way that gives equal values equal hashes.
std::size_t std::hash<quorvane::CategorySize>::operator()(const quorvane::CategorySize& value) const noexcept {
    using namespace quorvane::modelhash;
    std::size_t seed = 0;
    combine(seed, ofEnum(value.category));
    combine(seed, std::hash<std::int64_t>{}(value.logicalBytes));
    combine(seed, std::hash<std::int64_t>{}(value.allocatedBytes));
    combine(seed, std::hash<std::int64_t>{}(value.fileCount));
    return seed;
}
