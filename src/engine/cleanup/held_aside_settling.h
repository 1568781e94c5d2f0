#pragma once

#include <optional>
#include <string_view>

#include "engine/cleanup/cleanup_execution_journal.h"
#include "engine/cleanup/cleanup_journal_entry.h"
#include "engine/cleanup/settled_item.h"

// What settling does with an item a run cut short held under a private name, or with the private
// folder of a trash it was emptying.
namespace quorvane::heldaside {

// Whether the record names what a permanent deletion leaves: an item renamed to a private name of
// its own name (platform::privateName) in its own folder, both paths spelt alike up to the name; a
// trash's private folder (type "contents") only as a private name of its "files" beside it.
bool heldAsByThisSystem(const HeldAsideItem& held);

// Whether `held` is the private folder the emptying of the trash at `trash` holds its items in: a
// "contents" hold of that trash's files/, under a private name of "files" beside it.
bool isEmptyingHold(const HeldAsideItem& held, std::string_view trash);

// What a run cut short left of the item it held aside, with the item put back under its name where
// it can be; returns the entry that ends the interrupted operation, and clears `held` unless the
// item may still lie under the private name. `outcome` says which.
CleanupJournalEntry settle(std::optional<HeldAsideItem>& held, SettledItem::Outcome& outcome);

} // namespace quorvane::heldaside
