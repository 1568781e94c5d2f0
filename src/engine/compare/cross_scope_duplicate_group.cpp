/*
 * Converts a duplicate group to and from JSON, computes its matched bytes and hashes it. Both JSON
 * directions use the same four keys and must change together. The hash covers the same fields as
 * the defaulted equality, so equal groups hash alike.
 */
#include "engine/compare/cross_scope_duplicate_group.h"

#include <algorithm>

#include "engine/support/hash_combine.h"
#include "engine/support/saturating.h"

namespace quorvane {

std::int64_t CrossScopeDuplicateGroup::matchedBytes() const noexcept {
    // With 3 left paths, 2 right paths and 100 bytes per file, 2 copies match and the result is
    // 200; an empty side gives 0.
    const std::size_t copies = std::min(leftPaths.size(), rightPaths.size());
    return saturatingMul(logicalBytesPerFile, static_cast<std::int64_t>(copies));
}

CrossScopeDuplicateGroup CrossScopeDuplicateGroup::fromJson(const Json& json) {
    return CrossScopeDuplicateGroup{
        .id = required<std::string>(json, "id"),
        .logicalBytesPerFile = required<std::int64_t>(json, "logicalBytesPerFile"),
        .leftPaths = required<std::vector<std::string>>(json, "leftPaths"),
        .rightPaths = required<std::vector<std::string>>(json, "rightPaths"),
    };
}

Json CrossScopeDuplicateGroup::toJson() const {
    Json json = Json::object();
    put(json, "id", id);
    put(json, "logicalBytesPerFile", logicalBytesPerFile);
    put(json, "leftPaths", leftPaths);
    put(json, "rightPaths", rightPaths);
    return json;
}

} // namespace quorvane

std::size_t std::hash<quorvane::CrossScopeDuplicateGroup>::operator()(
    const quorvane::CrossScopeDuplicateGroup& group) const noexcept {
    using quorvane::hashCombine;
    std::size_t seed = std::hash<std::string>{}(group.id);
    hashCombine(seed, std::hash<std::int64_t>{}(group.logicalBytesPerFile));
    for (const auto* paths : {&group.leftPaths, &group.rightPaths}) {
        // The length goes in before the paths, so the hash input shows where the left list ends
        // and the right one begins.
        hashCombine(seed, paths->size());
        for (const std::string& path : *paths) {
            hashCombine(seed, std::hash<std::string>{}(path));
        }
    }
    return seed;
}
