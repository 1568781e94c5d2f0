#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "engine/model/file_category.h"
#include "engine/support/json.h"

namespace quorvane {

// The part of a node's sizes and files that one file category holds.
struct CategorySize {
    FileCategory category = FileCategory::other;
    std::int64_t logicalBytes = 0;
    std::int64_t allocatedBytes = 0;
    std::int64_t fileCount = 0;

    static CategorySize fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const CategorySize&) const = default;
};

} // namespace quorvane

template <>
struct std::hash<quorvane::CategorySize> {
    std::size_t operator()(const quorvane::CategorySize& value) const noexcept;
};
