#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/duplicates/exact_duplicate_group.h"

namespace quorvane {

// The result of one duplicate-file analysis.
struct ExactDuplicateAnalysis {
    std::vector<ExactDuplicateGroup> groups; // largest logicalRedundantBytes first
    std::int64_t hashedFiles = 0;            // read in full while verifying (cache answers excluded)
    std::int64_t hashedBytes = 0;
    std::int64_t unreadableFiles = 0; // both stages
    // Bare 64-digit digests of every file the verifying stage obtained, matched or not. Keyed by the
    // exact path bytes: two names that differ only in Unicode form are two files.
    std::unordered_map<std::string, std::string> contentHashesByPath;
    std::int64_t hashCacheHits = 0;

    // Sums over all groups, probable ones included.
    std::int64_t logicalRedundantBytes() const noexcept;
    std::int64_t allocatedRedundantBytes() const noexcept; // each group keeping its largest copy

    bool operator==(const ExactDuplicateAnalysis&) const = default;
};

} // namespace quorvane

template <>
struct std::hash<quorvane::ExactDuplicateAnalysis> {
    std::size_t operator()(const quorvane::ExactDuplicateAnalysis& a) const noexcept;
};
