/*
 * Adds up the per-group redundancy figures of an analysis and hashes the whole record. Both totals
 * are recomputed from `groups` on each call, so they follow later changes to the list, and the
 * hash takes in each field that the defaulted equality compares.
 */
#include "engine/duplicates/exact_duplicate_analysis.h"

#include "engine/duplicates/record_hash.h"
#include "engine/support/saturating.h"

namespace quorvane {

std::int64_t ExactDuplicateAnalysis::logicalRedundantBytes() const noexcept {
    std::int64_t total = 0;
    for (const auto& group : groups) {
        // Starting at 0 makes an analysis without groups report 0.
        total = saturatingAdd(total, group.logicalRedundantBytes());
    }
    return total;
}

std::int64_t ExactDuplicateAnalysis::allocatedRedundantBytes() const noexcept {
    std::int64_t total = 0;
    for (const auto& group : groups) {
        total = saturatingAdd(total, group.allocatedRedundantBytes());
    }
    return total;
}

} // namespace quorvane

using quorvane::detail::hashMix;

std::size_t
std::hash<quorvane::ExactDuplicateAnalysis>::operator()(const quorvane::ExactDuplicateAnalysis& a) const noexcept {
    std::size_t h = a.groups.size();
    for (const auto& group : a.groups) {
        hashMix(h, std::hash<quorvane::ExactDuplicateGroup>{}(group));
    }
    hashMix(h, std::hash<std::int64_t>{}(a.hashedFiles));
    hashMix(h, std::hash<std::int64_t>{}(a.hashedBytes));
    hashMix(h, std::hash<std::int64_t>{}(a.unreadableFiles));
    // Entries combine by addition so the map hashes alike in any iteration order.
    std::size_t mapHash = a.contentHashesByPath.size();
    for (const auto& [path, digest] : a.contentHashesByPath) {
        std::size_t entry = std::hash<std::string>{}(path);
        // Path and digest are mixed into one entry before the sum: summed separately, two paths
        // that swapped digests would leave the total unchanged.
        hashMix(entry, std::hash<std::string>{}(digest));
        mapHash += entry;
    }
    hashMix(h, mapHash);
    hashMix(h, std::hash<std::int64_t>{}(a.hashCacheHits));
    return h;
}
