#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/support/json.h"

namespace quorvane {

// One item an action concerns. `pathHint` writes the home folder as "~". `nodeID` need not name a
// node of the (bounded) snapshot. Texts compare by canonical equivalence.
struct ActionTarget {
    std::string id;
    std::optional<std::string> nodeID;
    std::string pathHint;
    std::int64_t logicalBytes = 0;
    std::int64_t affectedItems = 0;

    static ActionTarget fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const ActionTarget& other) const;
};

} // namespace quorvane

template <>
struct std::hash<quorvane::ActionTarget> {
    std::size_t operator()(const quorvane::ActionTarget& value) const;
};
