#include "engine/vocabulary/native_scan_options.h"
#include "engine/support/hash_combine.h"

#include <algorithm>

namespace quorvane {

NativeScanOptions::NativeScanOptions(bool includeHidden, bool crossMounts, bool analyzeExactDuplicates,
                                     std::int64_t maximumVisualDepth, std::int64_t maximumChildrenPerDirectory,
                                     std::int64_t maximumVisualDirectoryNodes, std::int64_t maximumVisualFileNodes,
                                     std::int64_t maximumExactDuplicateCandidates,
                                     std::int64_t maximumDirectoryFingerprintEntries,
                                     std::int64_t minimumExactDuplicateFileSize,
                                     DuplicateVerificationDepth duplicateVerification,
                                     std::optional<std::string> contentHashCacheURL,
                                     std::int64_t advisoryMinimumColdBytes, std::int64_t advisoryMinimumOutlierBytes)
    : m_includeHidden(includeHidden),
      m_crossMounts(crossMounts),
      m_analyzeExactDuplicates(analyzeExactDuplicates),
      m_maximumVisualDepth(std::max<std::int64_t>(maximumVisualDepth, 1)),
      m_maximumChildrenPerDirectory(std::max<std::int64_t>(maximumChildrenPerDirectory, 4)),
      m_maximumVisualDirectoryNodes(std::max<std::int64_t>(maximumVisualDirectoryNodes, 1)),
      m_maximumVisualFileNodes(std::max<std::int64_t>(maximumVisualFileNodes, 1)),
      m_maximumExactDuplicateCandidates(std::max<std::int64_t>(maximumExactDuplicateCandidates, 1)),
      m_maximumDirectoryFingerprintEntries(std::max<std::int64_t>(maximumDirectoryFingerprintEntries, 1)),
      m_minimumExactDuplicateFileSize(std::max<std::int64_t>(minimumExactDuplicateFileSize, 1)),
      m_duplicateVerification(duplicateVerification),
      m_contentHashCacheURL(std::move(contentHashCacheURL)),
      m_advisoryMinimumColdBytes(std::max<std::int64_t>(advisoryMinimumColdBytes, 1)),
      m_advisoryMinimumOutlierBytes(std::max<std::int64_t>(advisoryMinimumOutlierBytes, 1)) {}

} // namespace quorvane

std::size_t std::hash<quorvane::NativeScanOptions>::operator()(const quorvane::NativeScanOptions& o) const noexcept {
    std::size_t h = 0;
    auto mix = [&h](std::size_t v) { quorvane::hashCombine(h, v); };
    mix((o.includeHidden() ? 1u : 0u) | (o.crossMounts() ? 2u : 0u) | (o.analyzeExactDuplicates() ? 4u : 0u));
    for (const std::int64_t v :
         {o.maximumVisualDepth(), o.maximumChildrenPerDirectory(), o.maximumVisualDirectoryNodes(),
          o.maximumVisualFileNodes(), o.maximumExactDuplicateCandidates(), o.maximumDirectoryFingerprintEntries(),
          o.minimumExactDuplicateFileSize(), o.advisoryMinimumColdBytes(), o.advisoryMinimumOutlierBytes()}) {
        mix(std::hash<std::int64_t>{}(v));
    }
    mix(static_cast<std::size_t>(o.duplicateVerification()));
    // An absent cache location hashes differently from every present one, the empty path included.
    mix(o.contentHashCacheURL() ? std::hash<std::string>{}(*o.contentHashCacheURL()) * 2 + 1 : 0);
    return h;
}
