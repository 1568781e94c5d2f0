/*
 * Supplies the application's preset, raises limits that are too low and hashes the options. The
 * preset is a plain value that callers may vary before clamped() is applied. The hash takes in
 * every field the defaulted equality compares, so equal options hash equally.
 */
#include "engine/vocabulary/native_scan_options.h"

#include <algorithm>

#include "engine/support/hash_combine.h"

namespace quorvane {

NativeScanOptions NativeScanOptions::application() {
    // minimumExactDuplicateFileSize is 64 KiB, advisoryMinimumColdBytes 5 GiB and
    // advisoryMinimumOutlierBytes 2 GiB. Each limit here already meets its minimum, so clamped()
    // leaves the preset unchanged.
    return NativeScanOptions{.includeHidden = false,
                             .crossMounts = false,
                             .analyzeExactDuplicates = true,
                             .maximumVisualDepth = 4,
                             .maximumChildrenPerDirectory = 80,
                             .maximumVisualDirectoryNodes = 30000,
                             .maximumVisualFileNodes = 30000,
                             .maximumExactDuplicateCandidates = 100000,
                             .maximumDirectoryFingerprintEntries = 75000,
                             .minimumExactDuplicateFileSize = 65536,
                             .duplicateVerification = DuplicateVerificationDepth::exact,
                             .contentHashCachePath = std::nullopt,
                             .advisoryMinimumColdBytes = 5368709120,
                             .advisoryMinimumOutlierBytes = 2147483648};
}

NativeScanOptions NativeScanOptions::clamped() const {
    // Works on a copy, so the caller's options stay as they were. Only lower bounds are applied;
    // large values pass through.
    NativeScanOptions o = *this;
    o.maximumChildrenPerDirectory = std::max<std::int64_t>(maximumChildrenPerDirectory, 4);
    // The pointers lead into the copy, so the loop changes o and not this object. A depth of 0 or
    // -5 becomes 1. A new limit has to be listed here, or zero and negative values would get
    // through.
    for (std::int64_t* atLeastOne :
         {&o.maximumVisualDepth, &o.maximumVisualDirectoryNodes, &o.maximumVisualFileNodes,
          &o.maximumExactDuplicateCandidates, &o.maximumDirectoryFingerprintEntries, &o.minimumExactDuplicateFileSize,
          &o.advisoryMinimumColdBytes, &o.advisoryMinimumOutlierBytes}) {
        *atLeastOne = std::max<std::int64_t>(*atLeastOne, 1);
    }
    return o;
}

} // namespace quorvane

std::size_t std::hash<quorvane::NativeScanOptions>::operator()(const quorvane::NativeScanOptions& o) const noexcept {
    std::size_t h = 0;
    auto mix = [&h](std::size_t v) { quorvane::hashCombine(h, v); };
    // Each flag has its own bit, so the eight combinations give eight different values:
    // includeHidden with analyzeExactDuplicates is 1 | 4 = 5.
    mix((o.includeHidden ? 1u : 0u) | (o.crossMounts ? 2u : 0u) | (o.analyzeExactDuplicates ? 4u : 0u));
    for (const std::int64_t v :
         {o.maximumVisualDepth, o.maximumChildrenPerDirectory, o.maximumVisualDirectoryNodes, o.maximumVisualFileNodes,
          o.maximumExactDuplicateCandidates, o.maximumDirectoryFingerprintEntries, o.minimumExactDuplicateFileSize,
          o.advisoryMinimumColdBytes, o.advisoryMinimumOutlierBytes}) {
        mix(std::hash<std::int64_t>{}(v));
    }
    mix(static_cast<std::size_t>(o.duplicateVerification));
    // An absent cache location hashes differently from every present one, the empty path included.
    mix(o.contentHashCachePath ? std::hash<std::string>{}(*o.contentHashCachePath) * 2 + 1 : 0);
    return h;
}
