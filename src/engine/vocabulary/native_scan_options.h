#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/vocabulary/duplicate_verification_depth.h"

namespace quorvane {

// What a scan covers and within which limits. Every limit bounds memory and output only; sizes,
// counts and totals stay complete. The constructor clamps, so the stored values are always usable.
class NativeScanOptions {
public:
    // All fourteen values in this order; no defaults. maximumChildrenPerDirectory becomes at
    // least 4, every other count and byte threshold at least 1.
    NativeScanOptions(bool includeHidden, bool crossMounts, bool analyzeExactDuplicates,
                      std::int64_t maximumVisualDepth, std::int64_t maximumChildrenPerDirectory,
                      std::int64_t maximumVisualDirectoryNodes, std::int64_t maximumVisualFileNodes,
                      std::int64_t maximumExactDuplicateCandidates, std::int64_t maximumDirectoryFingerprintEntries,
                      std::int64_t minimumExactDuplicateFileSize, DuplicateVerificationDepth duplicateVerification,
                      std::optional<std::string> contentHashCacheURL, std::int64_t advisoryMinimumColdBytes,
                      std::int64_t advisoryMinimumOutlierBytes);

    bool includeHidden() const { return m_includeHidden; }
    bool crossMounts() const { return m_crossMounts; }
    bool analyzeExactDuplicates() const { return m_analyzeExactDuplicates; }
    std::int64_t maximumVisualDepth() const { return m_maximumVisualDepth; }
    std::int64_t maximumChildrenPerDirectory() const { return m_maximumChildrenPerDirectory; }
    std::int64_t maximumVisualDirectoryNodes() const { return m_maximumVisualDirectoryNodes; }
    std::int64_t maximumVisualFileNodes() const { return m_maximumVisualFileNodes; }
    std::int64_t maximumExactDuplicateCandidates() const { return m_maximumExactDuplicateCandidates; }
    std::int64_t maximumDirectoryFingerprintEntries() const { return m_maximumDirectoryFingerprintEntries; }
    std::int64_t minimumExactDuplicateFileSize() const { return m_minimumExactDuplicateFileSize; }
    DuplicateVerificationDepth duplicateVerification() const { return m_duplicateVerification; }
    // The content-hash cache database file; absent = no cache.
    const std::optional<std::string>& contentHashCacheURL() const { return m_contentHashCacheURL; }
    std::int64_t advisoryMinimumColdBytes() const { return m_advisoryMinimumColdBytes; }
    std::int64_t advisoryMinimumOutlierBytes() const { return m_advisoryMinimumOutlierBytes; }

    bool operator==(const NativeScanOptions&) const = default;

private:
    bool m_includeHidden;
    bool m_crossMounts;
    bool m_analyzeExactDuplicates;
    std::int64_t m_maximumVisualDepth;
    std::int64_t m_maximumChildrenPerDirectory;
    std::int64_t m_maximumVisualDirectoryNodes;
    std::int64_t m_maximumVisualFileNodes;
    std::int64_t m_maximumExactDuplicateCandidates;
    std::int64_t m_maximumDirectoryFingerprintEntries;
    std::int64_t m_minimumExactDuplicateFileSize;
    DuplicateVerificationDepth m_duplicateVerification;
    std::optional<std::string> m_contentHashCacheURL;
    std::int64_t m_advisoryMinimumColdBytes;
    std::int64_t m_advisoryMinimumOutlierBytes;
};

} // namespace quorvane

template <>
struct std::hash<quorvane::NativeScanOptions> {
    std::size_t operator()(const quorvane::NativeScanOptions& o) const noexcept;
};
