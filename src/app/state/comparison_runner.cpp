/*
 * Forwards the two comparison calls to the engine's static functions, passing token and progress
 * callback through and letting results and exceptions travel back untouched. The runner holds no
 * state of its own.
 */
#include "app/state/comparison_runner.h"

#include "engine/compare/folder_diff_analyzer.h"
#include "engine/compare/native_path_comparator.h"

namespace quorvane::app {
namespace {

class EngineComparisonRunner final : public ComparisonRunner {
public:
    PathComparisonResult compare(const std::string& left, const std::string& right,
                                 const NativeScanCancellation& cancellation, const Progress& progress) override {
        return NativePathComparator::compare(left, right, cancellation, progress);
    }

    FolderDiffResult folderDiff(const std::string& left, const std::string& right,
                                const NativeScanCancellation& cancellation, const Progress& progress) override {
        // Both flags are fixed here, so callers of the interface cannot choose them per run.
        return FolderDiffAnalyzer::compare(left, right, /*includeIdentical=*/false, /*probeIntegrity=*/true,
                                           cancellation, progress);
    }
};

} // namespace

// Callers see only the interface, so another subclass can stand in.
std::shared_ptr<ComparisonRunner> makeComparisonRunner() { return std::make_shared<EngineComparisonRunner>(); }

} // namespace quorvane::app
