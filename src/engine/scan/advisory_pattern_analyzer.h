#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/support/timestamp.h"

// Finds habits in a scan's files that waste space without anything being broken: version chains,
// aged installers and folders filled by one naming pattern. Pure functions; no I/O, no clock.
namespace quorvane::AdvisoryPatternAnalyzer {

// One file as the analyser sees it. `path` and `logicalBytes` are carried for the caller only.
struct FileFacts {
    std::string path;
    std::string parentPath; // grouping key of chains and series folders
    std::string name;       // last path component, with extension
    std::int64_t logicalBytes = 0;
    std::int64_t allocatedBytes = 0; // the size every rule weighs
    std::optional<Timestamp> modifiedAt;
};

// Files of one folder that are versions of one document, oldest first, newest last.
struct VersionChain {
    std::string baseName; // lower-case, with extension
    std::string parentPath;
    std::vector<FileFacts> files;

    // Allocated bytes of every version but the newest; 0 below two files.
    std::int64_t supersededBytes() const;
};

// A folder whose sampled files almost all follow one name pattern.
struct SeriesFolder {
    std::string parentPath;
    std::string pattern;
    double sampleShare = 0;        // files of the sample following `pattern` / sampled files
    std::int64_t sampledCount = 0; // the folder's total file count, not the sample size
};

// The lower-cased name without its version suffixes ("Report final (1).PDF" → "report.pdf"),
// or nothing when no suffix was removed.
std::optional<std::string> versionBaseName(std::string_view name);

// Groups of at least `minimumChainLength` files sharing folder and base name whose older versions
// occupy at least `minimumSupersededBytes`; largest superseded size first.
std::vector<VersionChain> versionChains(const std::vector<FileFacts>& in, std::int64_t minimumChainLength,
                                        std::int64_t minimumSupersededBytes);

// Disk images and installer packages of at least `minimumBytes` that are strictly older than
// `olderThanSeconds` at `now`; largest first.
std::vector<FileFacts> agedInstallers(const std::vector<FileFacts>& in, Timestamp now, double olderThanSeconds,
                                      std::int64_t minimumBytes);

// The name with each run of numeric characters written as "#", lower-cased ("IMG_0001.JPG" → "img_#.jpg").
std::string namePattern(std::string_view name);

// Folders with at least `minimumSampleSize` sampled files and at least `minimumFileCount` files in
// all, whose dominant pattern covers at least `minimumShare` of the sample; largest folder first.
std::vector<SeriesFolder> seriesFolders(const std::vector<FileFacts>& sampledFiles,
                                        const std::unordered_map<std::string, std::int64_t>& fileCountByParent,
                                        std::int64_t minimumFileCount, double minimumShare,
                                        std::int64_t minimumSampleSize);

} // namespace quorvane::AdvisoryPatternAnalyzer
