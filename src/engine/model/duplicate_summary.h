#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/support/json.h"

namespace quorvane {

// Tells a file node that it is one copy in a group of duplicate files.
struct DuplicateSummary {
    std::string groupID;
    std::int64_t copyCount = 0;
    std::int64_t sharedBytes = 0;
    double coveredPercent = 0;

    static DuplicateSummary fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const DuplicateSummary&) const = default;
};

} // namespace quorvane

template <>
struct std::hash<quorvane::DuplicateSummary> {
    std::size_t operator()(const quorvane::DuplicateSummary& value) const noexcept;
};
