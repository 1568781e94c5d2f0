/*
 * Passes a scan worker's calls on to NativeFileScanner and to the platform's volume facts, keeping
 * nothing between them. The count runs first and can leave folder listings with the caller, who
 * hands them to the scan.
 */
#include "app/state/scan_runner.h"

#include "engine/platform/volume_facts.h"

namespace quorvane::app {

bool NativeScanRunner::volumeIsKnownNonLocal(const std::string& root) {
    const auto facts = platform::volumeFacts(root);
    // The facts are tested before they are read: without them the answer is false.
    return facts && !facts->isLocal;
}

std::int64_t NativeScanRunner::countItems(const std::string& root, bool includeHidden,
                                          const NativeScanCancellation& cancellation,
                                          const NativeFileScanner::ItemCountHandler& progress,
                                          std::shared_ptr<const platform::CountedListings>* listings) {
    return NativeFileScanner::countItems(root, includeHidden, cancellation, progress, listings);
}

ScanSnapshot NativeScanRunner::scan(const std::string& root, const NativeScanOptions& options,
                                    const NativeScanCancellation& cancellation,
                                    const NativeScanProgressHandler& progress,
                                    const NativeFileScanner::PartialResultHandler& partialResult,
                                    const platform::CountedListings* countedListings) {
    // The number of prefetch workers is the scanner's default, since the interface gives callers
    // no way to choose it.
    return NativeFileScanner::scan(root, options, cancellation, progress, partialResult,
                                   NativeFileScanner::defaultPrefetchWorkers(), countedListings);
}

std::shared_ptr<ScanRunner> makeNativeScanRunner() { return std::make_shared<NativeScanRunner>(); }

} // namespace quorvane::app
