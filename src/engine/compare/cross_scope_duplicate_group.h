#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/support/json.h"

namespace quorvane {

// One set of byte-identical files with copies in both scopes of a comparison.
struct CrossScopeDuplicateGroup {
    std::string id; // "cross-" + the exact duplicate group's identifier
    std::int64_t logicalBytesPerFile = 0;
    std::vector<std::string> leftPaths;  // absolute, ascending by NFC code points
    std::vector<std::string> rightPaths; // the same for the right scope

    // The bytes one side holds again in the other: bytes per file × the smaller side's copy count
    // (saturating).
    std::int64_t matchedBytes() const noexcept;

    static CrossScopeDuplicateGroup fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const CrossScopeDuplicateGroup&) const = default;
};

} // namespace quorvane

template <>
struct std::hash<quorvane::CrossScopeDuplicateGroup> {
    std::size_t operator()(const quorvane::CrossScopeDuplicateGroup& group) const noexcept;
};
