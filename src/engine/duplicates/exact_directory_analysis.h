#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/duplicates/exact_directory_group.h"
#include "engine/model/directory_fingerprint.h"

namespace quorvane {

// The result of one identical-folder-tree analysis.
struct ExactDirectoryAnalysis {
    std::vector<ExactDirectoryGroup> groups; // ranked
    // Fingerprints of the folders whose structure matched another folder's, keyed by exact path bytes.
    std::unordered_map<std::string, DirectoryFingerprint> fingerprintsByPath;
    std::int64_t hashedFiles = 0; // read from disk in this run
    std::int64_t hashedBytes = 0;
    std::int64_t unreadableFiles = 0; // candidate folders whose exact-tree hash failed on a file or link

    // The groups whose isMaximal is true, in the order of `groups`.
    std::vector<ExactDirectoryGroup> maximalGroups() const;

    bool operator==(const ExactDirectoryAnalysis&) const = default;
};

} // namespace quorvane

template <>
struct std::hash<quorvane::ExactDirectoryAnalysis> {
    std::size_t operator()(const quorvane::ExactDirectoryAnalysis& a) const noexcept;
};
