#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quorvane {

// One file offered to duplicate detection.
struct DuplicateFileCandidate {
    std::string path;              // absolute path; the file is opened by these exact bytes
    std::int64_t logicalBytes = 0; // sizes of 0 or less never take part in an analysis
    std::int64_t allocatedBytes = 0;
    std::string identityKey;                  // equal exactly for hard links of one file
    std::optional<std::int64_t> modifiedAtNs; // absent: hashed, but never looked up in or stored to the cache

    bool operator==(const DuplicateFileCandidate&) const = default;
};

} // namespace quorvane

template <>
struct std::hash<quorvane::DuplicateFileCandidate> {
    std::size_t operator()(const quorvane::DuplicateFileCandidate& c) const noexcept;
};
