#pragma once

#include <functional>
#include <string_view>

#include "engine/model/scan_snapshot.h"
#include "engine/scan/native_scan_options.h"
#include "engine/scan/native_scan_progress.h"

namespace quorvane {

class NativeScanCancellation;

namespace NativeFileScanner {

using PartialResultHandler = std::function<void(const ScanSnapshot&)>;

// Scans one folder or volume into a complete snapshot, synchronously on the calling thread: the
// walk measures every item, then duplicate and identical-folder detection run (unless the depth is
// none) and the nodes, key figures and ranked actions are built. `partialResult`, when given, gets
// one preliminary snapshot after the walk and before any duplicate work. `progress` may be called
// from any thread.
// Throws NativeScanError (rootIsNotDirectory, rootIsInaccessible, cancelled).
ScanSnapshot scan(std::string_view rootURL, const NativeScanOptions& options,
                  const NativeScanCancellation& cancellation, const NativeScanProgressHandler& progress = {},
                  const PartialResultHandler& partialResult = {});

} // namespace NativeFileScanner

} // namespace quorvane
