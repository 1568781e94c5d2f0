#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "engine/platform/item_identity.h"
#include "engine/support/unique_fd.h"

// How a run tells that a live item is still the one the user confirmed, shared by the executor and
// a trash's emptying.
namespace quorvane::itemchecks {

// Whether a live item is still the confirmed one. A folder is judged by identity and mount alone:
// its times move whenever an entry inside comes or goes (a reclaimable folder's owner writes into it
// at any time, another plan of a batch may remove an item inside a kept folder), and its contents
// are read again where they matter, before a permanent deletion. A file also by size and times.
bool stillConfirmed(const platform::ItemIdentity& live, const platform::ItemIdentity& confirmed);

// What a move leaves of the confirmed item: identity and mount, for a file also size and
// modification time (the move itself sets the change time). `movedFrom`: the file clock just before
// the move, after the item was checked unchanged; a modification time the move itself stamped (as
// the FAT drivers through FUSE do) is then no change. A permanent deletion proves the bytes besides.
bool arrivedAsConfirmed(const platform::ItemIdentity& live, const platform::ItemIdentity& confirmed,
                        std::optional<std::int64_t> movedFrom = std::nullopt);

bool sameFolder(const platform::ItemIdentity& live, const platform::ItemIdentity& confirmed);

// A folder opened in `parentFD` without following a link and still the confirmed one. Throws
// planChanged.
UniqueFd openConfirmedFolder(int parentFD, const char* name, const platform::ItemIdentity& confirmed);

// An error whose item could not be put back: the message says where it lies.
[[noreturn]] void failHeldAside(const std::exception& error, const std::string& where);

} // namespace quorvane::itemchecks
