#pragma once

#include "engine/cleanup/cleanup_execution_journal.h"
#include "engine/cleanup/cleanup_run.h"
#include "engine/cleanup/prepared_cleanup_operation.h"
#include "engine/cleanup/prepared_cleanup_plan.h"

namespace quorvane::trashemptying {

// Empties a trash: each item the plan confirmed in files/ is moved into a private folder of the
// trash, checked there against its confirmation, removed, and then its info/<name>.trashinfo (on a
// thread of its own, beside the next items' removals; the line of an item goes on record only once
// its .trashinfo is gone, and the run returns only once every one is); an
// item gone since is passed over, one that is not the confirmed item (it came later under the same
// name) goes back and stays. files/, info/ and the trash folder stay. The journal names the private
// folder before the first item goes in, so the next run's settling puts back an item a run cut short
// left there; it holds one item at a time. Each item removed is one line of the record, each item
// passed over one too, gathered and written with the record's sync about once a second: a trash of
// n items costs O(n) journal bytes and a write a second, not a rewrite or a write per item; a run
// cut short leaves word of every item it removed up to its last sync, and the items it removed
// after that are gone from the files/ it held, which settling counts. A run that removed nothing
// ends failed, saying so.
CleanupExecutionJournal emptyTrash(cleanuprun::Run& run, const PreparedCleanupOperation& operation,
                                   const TrashContents& trash);

} // namespace quorvane::trashemptying
