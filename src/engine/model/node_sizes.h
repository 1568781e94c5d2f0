/*
 * Holds a node's byte figures as a plain value that starts at zero, compares field by field,
 * converts to and from JSON and can serve as a hash key.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "engine/support/json.h"

namespace quorvane {

// Byte figures of one scan node.
struct NodeSizes {
    std::int64_t logicalBytes = 0;
    std::int64_t allocatedBytes = 0;
    std::int64_t duplicateMemberBytes = 0;
    std::int64_t reclaimableExpectedBytes = 0;

    static NodeSizes fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const NodeSizes&) const = default;
};

} // namespace quorvane

template <>
struct std::hash<quorvane::NodeSizes> {
    std::size_t operator()(const quorvane::NodeSizes& value) const noexcept;
};
