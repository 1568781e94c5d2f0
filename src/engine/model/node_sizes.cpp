/*
 * Converts a node's four byte figures to and from JSON and hashes them. Reading asks for the same
 * four keys that writing puts, and each is required, so a figure of 0 is stored like any other.
 */
#include "engine/model/node_sizes.h"

#include "engine/model/model_hash.h"

namespace quorvane {

NodeSizes NodeSizes::fromJson(const Json& json) {
    return NodeSizes{
        .logicalBytes = required<std::int64_t>(json, "logicalBytes"),
        .allocatedBytes = required<std::int64_t>(json, "allocatedBytes"),
        .duplicateMemberBytes = required<std::int64_t>(json, "duplicateMemberBytes"),
        .reclaimableExpectedBytes = required<std::int64_t>(json, "reclaimableExpectedBytes"),
    };
}

Json NodeSizes::toJson() const {
    Json json = Json::object();
    put(json, "logicalBytes", logicalBytes);
    put(json, "allocatedBytes", allocatedBytes);
    put(json, "duplicateMemberBytes", duplicateMemberBytes);
    put(json, "reclaimableExpectedBytes", reclaimableExpectedBytes);
    return json;
}

} // namespace quorvane

std::size_t std::hash<quorvane::NodeSizes>::operator()(const quorvane::NodeSizes& value) const noexcept {
    using namespace quorvane::modelhash;
    // Folds in the four fields that the defaulted equality compares, so equal values hash alike. A
    // field added to the struct needs its line in both JSON functions to survive storing.
    std::size_t seed = 0;
    combine(seed, std::hash<std::int64_t>{}(value.logicalBytes));
    combine(seed, std::hash<std::int64_t>{}(value.allocatedBytes));
    combine(seed, std::hash<std::int64_t>{}(value.duplicateMemberBytes));
    combine(seed, std::hash<std::int64_t>{}(value.reclaimableExpectedBytes));
    return seed;
}
