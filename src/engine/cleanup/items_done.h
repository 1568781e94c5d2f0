#pragma once

#include <cstddef>
#include <vector>

#include "engine/cleanup/cleanup_execution_journal.h"
#include "engine/cleanup/cleanup_journal_entry.h"
#include "engine/cleanup/cleanup_record.h"

// What a run cut short did after its record's last line, found on disk.
namespace quorvane::itemsdone {

// The items of the plan a run cut short had done after its record's last line, from `next` on, as
// entries: a run takes them in order, so they are the next ones gone from their place: for a trash
// emptied, gone from its files/ (their .trashinfo goes too); for a move into the trash or a link,
// lying in the trash under their .trashinfo. Stops at the first still in place (or not found where
// the run puts it). A link run's item in the trash without its link in place is the one the run was
// cut short on: it goes back under its name (or its entry says where it lies), its entry has an error
// and ends the run (stoppedHere).
struct Found {
    std::size_t count = 0;    // entries appended to `found`, one per item taken up
    bool stoppedHere = false; // the last one closes the run: no entry needs to say where it stopped
};
Found find(const CleanupExecutionJournal& journal, const cleanuprecord::ReadRecord& record, std::size_t next,
           std::vector<CleanupJournalEntry>& found);

} // namespace quorvane::itemsdone
