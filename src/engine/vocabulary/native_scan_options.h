#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/vocabulary/duplicate_verification_depth.h"

namespace quorvane {

// What a scan covers and within which limits. Every limit bounds memory and output only; sizes,
// counts and totals stay complete. Callers name every field (designated initialisers); the scan
// works on clamped(), so any value is usable.
struct NativeScanOptions {
    bool includeHidden = false;
    bool crossMounts = false;
    bool analyzeExactDuplicates = false;
    std::int64_t maximumVisualDepth = 0;
    std::int64_t maximumChildrenPerDirectory = 0;
    std::int64_t maximumVisualDirectoryNodes = 0;
    std::int64_t maximumVisualFileNodes = 0;
    std::int64_t maximumExactDuplicateCandidates = 0;
    std::int64_t maximumDirectoryFingerprintEntries = 0;
    std::int64_t minimumExactDuplicateFileSize = 0;
    DuplicateVerificationDepth duplicateVerification = DuplicateVerificationDepth::none;
    // The content-hash cache database file; absent = no cache.
    std::optional<std::string> contentHashCachePath;
    std::int64_t advisoryMinimumColdBytes = 0;
    std::int64_t advisoryMinimumOutlierBytes = 0;

    // The same options with the clamps applied: maximumChildrenPerDirectory at least 4, every other
    // count and byte threshold at least 1.
    NativeScanOptions clamped() const;

    // The application's limits (every scan of the window and both scans of a comparison), without
    // hidden items, verified exactly, no content-hash cache; callers change what they vary.
    static NativeScanOptions application();

    bool operator==(const NativeScanOptions&) const = default;
};

} // namespace quorvane

template <>
struct std::hash<quorvane::NativeScanOptions> {
    std::size_t operator()(const quorvane::NativeScanOptions& o) const noexcept;
};
