#pragma once

#include "engine/support/hash_combine.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace quorvane {

// Totals of one subtree: file bytes, files, and elements (every file, link and folder below a
// folder, the folder itself not counted; 1 for a file or a link), and the space of its files and
// links. Identical trees can occupy different space, so that is no part of the signature below.
struct TreeMetrics {
    std::int64_t logicalBytes = 0;
    std::int64_t files = 0;
    std::int64_t elements = 0;
    std::int64_t allocatedBytes = 0;

    bool operator==(const TreeMetrics&) const = default;
};

// The grouping key of structural candidates: only folders with equal totals can be identical.
struct CandidateSignature {
    std::int64_t logicalBytes = 0;
    std::int64_t files = 0;
    std::int64_t elements = 0;

    bool operator==(const CandidateSignature&) const = default;
};

} // namespace quorvane

template <>
struct std::hash<quorvane::CandidateSignature> {
    std::size_t operator()(const quorvane::CandidateSignature& s) const noexcept {
        std::size_t h = std::hash<std::int64_t>{}(s.logicalBytes);
        quorvane::hashCombine(h, std::hash<std::int64_t>{}(s.files));
        quorvane::hashCombine(h, std::hash<std::int64_t>{}(s.elements));
        return h;
    }
};
