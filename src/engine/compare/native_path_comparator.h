#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/compare/path_comparison_result.h"
#include "engine/duplicates/duplicate_file_candidate.h"
#include "engine/vocabulary/native_scan_options.h"

namespace quorvane {

class NativeScanCancellation;

// Which files exist, byte for byte, in both of two independently scanned folders or volumes.
// Stateless; several comparisons may run at once on different threads with different tokens.
namespace NativePathComparator {

// Receives each step's localised text, on the caller's thread.
using ProgressHandler = std::function<void(const std::string&)>;

// Scans both scopes completely, walks each once more for its regular, non-hidden, non-empty files
// outside packages, and proves byte equality of the files whose size occurs on both sides (four
// hashing workers, no content-hash cache). Synchronous on the calling thread.
// Throws PathComparisonError (identical or nested scopes, a scope that cannot be walked),
// NativeScanError (from the scans, or cancelled) and the duplicate analysis's errors.
PathComparisonResult compare(std::string_view leftPath, std::string_view rightPath,
                             const NativeScanCancellation& cancellation, const ProgressHandler& progress = {});

// The options of both scans: the window's (the application's limits, hidden items included),
// depth exact, no content-hash cache.
NativeScanOptions scanOptions();

// The cross-scope candidates of one canonical scope in walk order: regular files of at least one
// byte, hidden ones too, no package contents and nothing in a trash (none at all for a scope inside
// one), links never followed; identity "major:minor:dev:ino",
// so one file reached twice (hard links, also across the scopes) is one file. The token is polled
// before every item (cancelled only; a pause does not wait here).
// Throws PathComparisonError::unavailable when the scope is no folder or cannot be opened.
std::vector<DuplicateFileCandidate> candidates(const std::string& scope, const NativeScanCancellation& cancellation);

} // namespace NativePathComparator

} // namespace quorvane
