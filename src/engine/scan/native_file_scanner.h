#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "engine/model/node_kind.h"
#include "engine/model/scan_snapshot.h"
#include "engine/platform/counted_listings.h"
#include "engine/scan/duplicate_inputs.h"
#include "engine/scan/reclaimable_kind.h"
#include "engine/vocabulary/native_scan_options.h"
#include "engine/vocabulary/native_scan_progress.h"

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
ScanSnapshot scan(std::string_view rootPath, const NativeScanOptions& options,
                  const NativeScanCancellation& cancellation, const NativeScanProgressHandler& progress = {},
                  const PartialResultHandler& partialResult = {});

// The same scan with `prefetchWorkers` threads reading folders and describing items ahead of the
// walk (0: the walk makes its own system calls). The snapshot is the same for any count; scan()
// above picks one from the processor count.
ScanSnapshot scan(std::string_view rootPath, const NativeScanOptions& options,
                  const NativeScanCancellation& cancellation, const NativeScanProgressHandler& progress,
                  const PartialResultHandler& partialResult, std::size_t prefetchWorkers);

// The same scan after a count that kept its listings (countItems with listings): folders the count
// read and no one changed since are described without being read again. The snapshot is the same
// as without them.
ScanSnapshot scan(std::string_view rootPath, const NativeScanOptions& options,
                  const NativeScanCancellation& cancellation, const NativeScanProgressHandler& progress,
                  const PartialResultHandler& partialResult, std::size_t prefetchWorkers,
                  const platform::CountedListings* countedListings);

// The folder a scan of `rootPath` walks: the path normalized, its links resolved where they can be.
// The snapshot's rootPath is its pathHint.
std::string resolvedRootPath(std::string_view rootPath);

// The read-ahead threads scan() uses on this machine.
std::size_t defaultPrefetchWorkers();

// The duplicate candidates and folder-tree entries that a scan of `rootPath` hands to its analyses,
// gathered by the same walk with the same rules and limits; nothing is hashed. Throws as scan().
DuplicateInputs collectDuplicateInputs(std::string_view rootPath, const NativeScanOptions& options,
                                       const NativeScanCancellation& cancellation, std::size_t prefetchWorkers = 0);

// The kind under which the walk keeps a folder at `path` as reclaimable: a classifier match that is
// outermost below the root (`rootComponentCount` path components) and not in a protected place.
// `isTrash`: the walk knows the folder as a trash by its identity, whatever its path says.
std::optional<ReclaimableKind> reclaimableMatch(std::string_view path, NodeKind kind, std::int64_t rootComponentCount,
                                                bool isTrash = false);

} // namespace NativeFileScanner

} // namespace quorvane
