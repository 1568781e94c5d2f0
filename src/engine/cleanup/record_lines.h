#pragma once

#include <string_view>

#include "engine/cleanup/cleanup_journal_entry.h"
#include "engine/cleanup/recorded_plan_item.h"

// The record's most common lines read as the writer spells them, without building a document: a
// plan line of plain texts and an entry line of plain texts (what a run writes by the hundred
// thousand). A line spelt any other way, valid or not, is not taken here: the reader then parses it
// as a document, so a record reads the same either way, only faster.
namespace quorvane::cleanuprecord::lines {

// {"plan":{"device":D,"id":"…","inode":I,"path":"…"}} with texts of valid UTF-8 and no escape but
// \" \\ \/; false for anything else (a path's exact bytes beside it, another order, a space).
bool scanPlanLine(std::string_view line, RecordedPlanItem& out);

// {"entry":{["errorMessage":"…",]"id":"…","originalPath":"…","symbolicLinkCreated":B[,"trashedPath":"…"]}}
// as entrytext::appendEntry writes a plain entry, naming `next` by its id and path: the entry takes
// those texts from `next` (left empty: the item is known from its entry from now on). False for
// anything else, `next` untouched.
bool scanEntryLine(std::string_view line, RecordedPlanItem& next, CleanupJournalEntry& out);

} // namespace quorvane::cleanuprecord::lines
