#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/compare/folder_diff_result.h"

namespace quorvane {

class NativeScanCancellation;
class RegularFileReader;

// A file-by-file comparison of two folders with a keep recommendation per differing path. Reads
// files, never changes them; keeps nothing between calls.
namespace FolderDiffAnalyzer {

// Receives each step's localised text, on the caller's thread.
using ProgressHandler = std::function<void(const std::string&)>;

// Indexes the regular, non-hidden files below both folders (package contents included, links never
// followed), pairs them by relative path and classifies each path. Identical paths are listed only
// with `includeIdentical`; the copies of every other listed path are probed when `probeIntegrity`.
// At most FolderDiffResult::maximumEntries entries. Synchronous on the calling thread.
// Throws PathComparisonError (the same folder twice, a folder whose walk cannot start) and
// NativeScanError::cancelled.
FolderDiffResult compare(std::string_view leftRoot, std::string_view rightRoot, bool includeIdentical,
                         bool probeIntegrity, const NativeScanCancellation& cancellation,
                         const ProgressHandler& progress = {});

// The next chunk of an open file during the content comparison: the bytes placed in `buffer` (fewer
// than its size only at the end of the file), 0 at the end, -1 when the read fails. `offset` is the
// number of bytes of this file read before.
using ChunkReader = std::function<std::int64_t(const std::string& path, std::int64_t offset, RegularFileReader& file,
                                               std::span<std::uint8_t> buffer)>;

// The same diff reading contents through `readChunk` (for tests that make a read fail).
FolderDiffResult compare(std::string_view leftRoot, std::string_view rightRoot, bool includeIdentical,
                         bool probeIntegrity, const NativeScanCancellation& cancellation,
                         const ProgressHandler& progress, const ChunkReader& readChunk);

// The path of `path` below `root`, or none (no match, or the root itself). Each of the root and the
// path is also tried without a leading "/private", the root first in its given form.
std::optional<std::string> relativePath(std::string_view path, std::string_view root);

} // namespace FolderDiffAnalyzer

} // namespace quorvane
