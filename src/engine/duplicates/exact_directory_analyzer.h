#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/duplicates/directory_fingerprint_entry.h"
#include "engine/duplicates/exact_directory_analysis.h"

namespace quorvane {

class ContentHashCache;
class NativeScanCancellation;

// Identical folder trees: folders are narrowed by equal totals, then an equal structure hash (names,
// kinds, sizes, link targets), and only then compared by an exact-tree hash that covers every file's
// content. Runs on the caller's thread; stateless between calls.
namespace ExactDirectoryAnalyzer {

// Files read from disk so far, their logical bytes, and the path just read; on the analysing thread.
using ProgressHandler =
    std::function<void(std::int64_t hashedFiles, std::int64_t hashedBytes, const std::string& path)>;

inline constexpr std::string_view schema = "directory-merkle-v1";
inline constexpr std::string_view structureDomain = "directory-merkle-v1:structure";
inline constexpr std::string_view exactTreeDomain = "directory-merkle-v1:exact-tree";

// Throws only NativeScanError::cancelled (then nothing is stored in the cache). Folder entries with
// equal identity keys are one folder seen at several paths (a bind mount): it is compared only at
// the first of those paths; the others and every folder above them are never compared, since
// removing one of them would remove the folder itself.
ExactDirectoryAnalysis analyze(const std::vector<DirectoryFingerprintEntry>& entries,
                               const std::unordered_map<std::string, std::string>& initialContentHashesByPath,
                               ContentHashCache* hashCache, const std::optional<std::string>& volumeUUID,
                               const NativeScanCancellation& cancellation, const ProgressHandler& progress = {});

} // namespace ExactDirectoryAnalyzer

} // namespace quorvane
