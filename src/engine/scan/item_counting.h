#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "engine/platform/counted_listings.h"

#include "engine/support/cancellation.h"

namespace quorvane::NativeFileScanner {

// Receives the running count every 4096 items, on the calling thread.
using ItemCountHandler = std::function<void(std::int64_t count)>;

// Counts every item below a folder (files, folders, links) from directory entries alone, for a
// progress estimate. A mount of another device below it counts as one item and is neither entered
// nor looked at, as the scan names it without entering (platform::MountBoundaries). Hidden names and everything
// below them count only with includeHidden. Unreadable parts are ignored. Throws
// NativeScanError::cancelled when the token is cancelled before an item, and rootIsInaccessible
// when the root cannot even be named (a relative path without a working directory).
std::int64_t countItems(std::string_view rootPath, bool includeHidden, const NativeScanCancellation& cancellation,
                        const ItemCountHandler& progress = {});

// The same count, keeping in `listings` the folders' listings it read (within their budget) for a
// scan of the same folder that follows: see platform::CountedListings. `listings` is left empty
// when none can be kept (a file system whose change times are not trusted) and on any error.
std::int64_t countItems(std::string_view rootPath, bool includeHidden, const NativeScanCancellation& cancellation,
                        const ItemCountHandler& progress, std::shared_ptr<const platform::CountedListings>* listings);

} // namespace quorvane::NativeFileScanner
