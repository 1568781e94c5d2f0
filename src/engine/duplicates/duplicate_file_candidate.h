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
    // Links to the file (st_nlink) when the walk met it; removing one name frees its space only
    // when no other link stays.
    std::int64_t links = 1;
    // Names of this file the analysis met (its hard links in the scope, folded into this one); 1
    // until the analysis folds them.
    std::int64_t namesFound = 1;
    // Of `allocatedBytes`, what removing it would not free (measured only for the copies whose
    // removal is offered, else 0): blocks shared with another file, and blocks stored compressed,
    // counted at their uncompressed size, which removing frees at most.
    std::int64_t keptBySharingBytes = 0;
    std::int64_t compressedBytes = 0;

    // Whether removing this name alone frees the file's space: no other link, found or not, stays.
    bool freedByRemoval() const noexcept { return links <= 1 && namesFound <= 1; }

    bool operator==(const DuplicateFileCandidate&) const = default;
};

} // namespace quorvane

template <>
struct std::hash<quorvane::DuplicateFileCandidate> {
    std::size_t operator()(const quorvane::DuplicateFileCandidate& c) const noexcept;
};
