#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/model/scan_snapshot.h"
#include "engine/scan/item_counting.h"
#include "engine/scan/native_file_scanner.h"
#include "engine/support/cancellation.h"
#include "engine/vocabulary/native_scan_options.h"
#include "engine/vocabulary/native_scan_progress.h"

namespace quorvane::app {

// The scan engine as the workspace's scan worker sees it: one seam, so tests script the scan. Every
// call runs on the worker's thread; an implementation keeps no state between calls.
class ScanRunner {
public:
    virtual ~ScanRunner() = default;

    // True only when the volume holding the root says it is not local (a network file system). A
    // volume whose facts cannot be read counts as local.
    virtual bool volumeIsKnownNonLocal(const std::string& root) = 0;

    // The engine's counting pass; `listings`, when given, receives the folder listings it kept for
    // the scan that follows (or none). Throws NativeScanError.
    virtual std::int64_t countItems(const std::string& root, bool includeHidden,
                                    const NativeScanCancellation& cancellation,
                                    const NativeFileScanner::ItemCountHandler& progress,
                                    std::shared_ptr<const platform::CountedListings>* listings) = 0;

    // The engine's scan, given the count's listings when a count just ran (else null). Throws
    // NativeScanError and whatever else the scan passes on.
    virtual ScanSnapshot scan(const std::string& root, const NativeScanOptions& options,
                              const NativeScanCancellation& cancellation, const NativeScanProgressHandler& progress,
                              const NativeFileScanner::PartialResultHandler& partialResult,
                              const platform::CountedListings* countedListings) = 0;

    // Told, on the thread that read it, once the previous scan of the root was read for the delta
    // while the scan ran (found or not). The engine has nothing to do then; a test orders a save
    // after the read by it.
    virtual void previousScanRead() {}
};

// NativeFileScanner and the platform's volume facts.
class NativeScanRunner final : public ScanRunner {
public:
    bool volumeIsKnownNonLocal(const std::string& root) override;
    std::int64_t countItems(const std::string& root, bool includeHidden, const NativeScanCancellation& cancellation,
                            const NativeFileScanner::ItemCountHandler& progress,
                            std::shared_ptr<const platform::CountedListings>* listings) override;
    ScanSnapshot scan(const std::string& root, const NativeScanOptions& options,
                      const NativeScanCancellation& cancellation, const NativeScanProgressHandler& progress,
                      const NativeFileScanner::PartialResultHandler& partialResult,
                      const platform::CountedListings* countedListings) override;
};

// The runner the application's window uses.
std::shared_ptr<ScanRunner> makeNativeScanRunner();

} // namespace quorvane::app
