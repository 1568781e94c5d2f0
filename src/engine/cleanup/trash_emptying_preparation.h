#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/cleanup/prepared_cleanup_plan.h"

// The preparation of a trash's emptying: this user's trash in use, its files/ and info/ as they
// are, the items of files/ its run removes, and what removing them frees.
namespace quorvane::emptyingpreparation {

// A trash's files/ is listed up to this many items: some 100 bytes each, so a plan stays within tens
// of megabytes whatever the trash holds; what lies beyond stays for a later emptying.
inline constexpr std::size_t kMaximumTrashItems = 500000;

// The bound a listing stops at: kMaximumTrashItems unless a test set another.
std::atomic<std::size_t>& listingBound();

struct PreparedEmptying {
    TrashContents contents;
    // With the listing, what removing the listed items and their .trashinfo frees, by the scan's
    // rule: a file freed only when every link to it lies among them, else kept by links.
    std::optional<RemovedSpace> space;
    // With the listing, the files the run removes from files/: each listed item that is no folder,
    // and each such item a listed folder holds on its volume. A .trashinfo is none of them, nor is
    // anything else lying beside files/ and info/.
    std::int64_t files = 0;
};

// This user's trash in use at `folder` (resolved) as a plan empties it: files/ and info/ directly
// inside it, reached without following a link, the items of files/ listed when `listItems` (in
// listing order, at most listingBound(); an item that vanishes while listed, or cannot be described,
// is not listed). Each item is described once, by the listing's own no-follow stat through files/,
// and its .trashinfo through info/; a folder among them is walked whole once. A trash that cannot be
// read is refused, naming the folder that fails (trashUnreadable): files/ missing, a link, closed to
// us or failing to list, info/ a link or closed to us (a trash without info/ is emptied all the
// same); a trash folder that cannot be opened is pathUnavailable with `pathHint`. Nothing is ever
// removed whole in its place.
PreparedEmptying prepareEmptying(const std::string& folder, bool listItems, const std::string& pathHint);

} // namespace quorvane::emptyingpreparation
