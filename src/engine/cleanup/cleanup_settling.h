#pragma once

#include <string>
#include <vector>

#include "engine/cleanup/cleanup_executor_seams.h"
#include "engine/cleanup/settled_item.h"

// Settling: reads the journals and records runs cut short left, finds what happened after their last
// line, and closes each journal.
namespace quorvane::CleanupSettling {

// Ends the journals in `journalDirectory` of runs cut short, whatever their method: each journal
// left started takes the entries its record holds, then those of the items the run had done since
// its last line (the next items of its plan gone from their place and lying in the trash under their
// .trashinfo, or, for a trash emptied, gone from its files/ — their .trashinfo goes too), an entry
// saying where the run stopped, a final status and an end time; its record then goes. An item a
// permanent deletion held under a private name goes back under its name when it is still the one
// named there (by device and inode, under a private name of its own name in its own folder) and the
// name is free (else the entry says where it lies). A finished journal (with an end time, or a status
// other than started) is never settled again. Does nothing while a run is under way in that folder,
// or when the folder is a link. A trash emptied when the run was cut short has its private folder
// emptied back into files/ (each item under its own name, never over another) and removed. `execute`
// does this before its re-preparation, the application once at start-up. Each run closed is reported
// as interrupted, with its counts; the runs of one batch as one, with the batch's counts
// (batchrunfold::fold). First the temporary files of journal writes cut short go
// (journalleftovers::removeUnfinishedWrites).
// Settling goes one call at a time in the process: a call while another thread settles waits for
// it to end, so a run never starts while the application's settling is under way.
// Only regular files of at most 64 MiB are read, opened without following a link or waiting on a
// writer, and only while their text is a journal's (JournalShape): no document is built from any
// other file, nor from a journal that holds no item aside or is finished. Entries that are no
// regular file are left as they are; every file named like a journal that is left as it is, being
// larger, no journal, one the decoder refuses, or with a record or journal naming anything but its
// own run's items, is reported as leftAlone once: the folder's "refused-journals" remembers it and
// its record (device, inode, size, modification time) while they stay as they are. A journal or
// record a read failed on is left alone and reported each time, never remembered. One its rights
// close to this user is reported as notPermitted. A record beside a finished journal gives it the
// entries only the record held, then goes. Returns what it found of each held item and run, in the
// order of the journals' file names.
std::vector<SettledItem> settleInterruptedRuns(const std::string& journalDirectory,
                                               const CleanupExecutorSeams& seams = {});

} // namespace quorvane::CleanupSettling
