#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/support/json.h"

namespace quorvane {

// One item a prepared plan removes. JSON: exactly "id", "originalPath", "logicalBytes" and
// "affectedItems", all required. Texts compare by canonical equivalence.
struct PreparedCleanupOperation {
    std::string id;           // "trash-" or "operation-" + the target's id
    std::string originalPath; // the path to remove
    std::int64_t logicalBytes = 0;
    std::int64_t affectedItems = 0;

    static PreparedCleanupOperation fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const PreparedCleanupOperation& other) const;
};

} // namespace quorvane

template <>
struct std::hash<quorvane::PreparedCleanupOperation> {
    std::size_t operator()(const quorvane::PreparedCleanupOperation& value) const;
};
