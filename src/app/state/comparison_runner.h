#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/compare/folder_diff_result.h"
#include "engine/compare/path_comparison_result.h"
#include "engine/support/cancellation.h"

namespace quorvane::app {

// The workspace's way to the two comparison tools of the engine, so tests can hold a run open.
// Both calls are synchronous and run on a worker thread; they throw what the engine throws
// (NativeScanError::cancelled once the token is cancelled).
class ComparisonRunner {
public:
    using Progress = std::function<void(const std::string&)>;

    virtual ~ComparisonRunner() = default;
    virtual PathComparisonResult compare(const std::string& left, const std::string& right,
                                         const NativeScanCancellation& cancellation, const Progress& progress) = 0;
    // Lists differing paths only and probes the copies of each.
    virtual FolderDiffResult folderDiff(const std::string& left, const std::string& right,
                                        const NativeScanCancellation& cancellation, const Progress& progress) = 0;
};

// The engine's comparator and folder-diff analyser.
std::shared_ptr<ComparisonRunner> makeComparisonRunner();

} // namespace quorvane::app
