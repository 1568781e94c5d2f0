/*
 * Filters an analysis down to its maximal groups and hashes a complete analysis.
 */
#include "engine/duplicates/exact_directory_analysis.h"

#include "engine/duplicates/record_hash.h"

namespace quorvane {

std::vector<ExactDirectoryGroup> ExactDirectoryAnalysis::maximalGroups() const {
    std::vector<ExactDirectoryGroup> out;
    for (const auto& group : groups) {
        if (group.isMaximal) {
            // Groups are copied, so the result stays valid after the analysis is gone.
            out.push_back(group);
        }
    }
    return out;
}

} // namespace quorvane

using quorvane::detail::hashMix;

std::size_t
std::hash<quorvane::ExactDirectoryAnalysis>::operator()(const quorvane::ExactDirectoryAnalysis& a) const noexcept {
    std::size_t h = a.groups.size();
    for (const auto& group : a.groups) {
        // Groups are mixed in one after another because their ranked order is part of equality,
        // unlike the order of the map.
        hashMix(h, std::hash<quorvane::ExactDirectoryGroup>{}(group));
    }
    // Entries combine by addition so the map hashes alike in any iteration order.
    std::size_t mapHash = a.fingerprintsByPath.size();
    for (const auto& [path, fingerprint] : a.fingerprintsByPath) {
        // Path and fingerprint are joined into one value before the sum, which ties each
        // fingerprint to its own path.
        std::size_t entry = std::hash<std::string>{}(path);
        hashMix(entry, std::hash<quorvane::DirectoryFingerprint>{}(fingerprint));
        mapHash += entry;
    }
    hashMix(h, mapHash);
    hashMix(h, std::hash<std::int64_t>{}(a.hashedFiles));
    hashMix(h, std::hash<std::int64_t>{}(a.hashedBytes));
    hashMix(h, std::hash<std::int64_t>{}(a.unreadableFiles));
    return h;
}
