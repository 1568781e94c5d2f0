#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/duplicates/group_removal_space.h"

#include "engine/duplicates/duplicate_file_candidate.h"

namespace quorvane {

// One group of files with the same content: proven by full digests ("duplicate-…", "sha256:…"; for
// files with large holes, digests of their extents: "duplicate-sparse-…", "sparse-sha256:…") or, at
// the quick depth, only by a sampled signature ("probable-…", "sample:…").
struct ExactDuplicateGroup {
    std::string id;
    std::string contentHash;
    std::int64_t logicalBytesPerCopy = 0;
    // Sorted by path; one per file (hard links folded), whose allocatedBytes is that file's space
    // as the walk counted it, once, whichever of its names stands here.
    std::vector<DuplicateFileCandidate> members;
    bool isByteVerified = false;

    // Logical size of the redundant copies: bytes per copy × (members − 1); 0 without members.
    std::int64_t logicalRedundantBytes() const noexcept;
    // Space freed on disk by keeping one copy: the members' allocated bytes less those of the one
    // that occupies the most (the least that removing the others frees), or less those of the one
    // that occupies the least (the most it frees); 0 without members.
    std::int64_t allocatedRedundantBytes() const noexcept;
    std::int64_t allocatedRedundantUpperBytes() const noexcept;

    // What removing every copy but one frees when a copy's space counts only where removing its name
    // frees it (no other link to the file, inside the scope or outside, stays), less its blocks shared
    // with another file; its blocks stored compressed count in `upper` only. `expected` keeps the
    // copy whose removal would free the most (among equals, the one taking the most space), so it is
    // the least removing the others frees; `upper` keeps the one whose removal would free the least.
    // `keptByLinks` and `keptBySharing` are the space the copies removed for `expected` take that
    // their other links, and the files sharing their blocks, keep. One pass over the members.
    using RemovalSpace = GroupRemovalSpace;
    RemovalSpace removalSpace() const noexcept;

    bool operator==(const ExactDuplicateGroup&) const = default;
};

} // namespace quorvane

template <>
struct std::hash<quorvane::ExactDuplicateGroup> {
    std::size_t operator()(const quorvane::ExactDuplicateGroup& g) const noexcept;
};
