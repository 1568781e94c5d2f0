#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/duplicates/duplicate_file_candidate.h"

namespace quorvane {

// One group of files with the same content: proven by full digests ("duplicate-…", "sha256:…"; for
// files with large holes, digests of their extents: "duplicate-sparse-…", "sparse-sha256:…") or, at
// the quick depth, only by a sampled signature ("probable-…", "sample:…").
struct ExactDuplicateGroup {
    std::string id;
    std::string contentHash;
    std::int64_t logicalBytesPerCopy = 0;
    std::vector<DuplicateFileCandidate> members; // sorted by path
    bool isByteVerified = false;

    // Space freed by keeping one copy: bytes per copy × (members − 1); 0 without members.
    std::int64_t logicalRedundantBytes() const noexcept;

    bool operator==(const ExactDuplicateGroup&) const = default;
};

} // namespace quorvane

template <>
struct std::hash<quorvane::ExactDuplicateGroup> {
    std::size_t operator()(const quorvane::ExactDuplicateGroup& g) const noexcept;
};
