#pragma once

#include <exception>
#include <string>
#include <vector>

#include "engine/cleanup/cleanup_execution_journal.h"
#include "engine/cleanup/cleanup_executor_seams.h"
#include "engine/cleanup/cleanup_record.h"
#include "engine/cleanup/journal_encoding.h"

// One run of a plan as its journal and record tell of it: the executor and a trash's emptying write
// through it.
namespace quorvane::cleanuprun {

// One run: the journal as it grows, its file, its record and the step count.
class Run {
public:
    // `folderFD` is the journal folder, open for the whole run; `folder` names it in errors.
    Run(const CleanupExecutorSeams& seams, int folderFD, std::string folder, CleanupExecutionJournal journal);

    CleanupExecutionJournal& journal() { return m_journal; }
    const CleanupExecutorSeams& seams() const { return m_seams; }
    Timestamp now() const { return m_seams.now ? m_seams.now() : Timestamp::now(); }
    void stepDone();

    // The first write: the journal, started, and its record with the plan, both durable before any
    // item is touched. Throws journalUnavailable (the record, when it cannot be made, is removed).
    void begin(const cleanuprecord::PlanItems& plan, const cleanuprecord::RecordHead& head);

    // An item done: its entry, in memory and on record. Throws journalUnavailable.
    void recordEntry(CleanupJournalEntry entry);
    // An item of a trash removed: its entry, in memory and gathered for the record's next sync (a
    // run cut short before it leaves the item gone from files/, which settling counts). Throws
    // journalUnavailable.
    void recordRemovedFromTrash(CleanupJournalEntry entry);
    // An item of a trash passed over (gone since, or not the one confirmed), gathered likewise.
    void recordSkip();
    // The item a permanent deletion is about to rename aside.
    void recordHeldAside(const HeldAsideItem& held);

    // The whole journal. Throws journalUnavailable.
    void write(bool durable, bool countStep = true);

    // The final state: status from the entries, the end time, a durable write of the whole journal;
    // then its record goes, which the journal now holds. When that write fails, the record keeps
    // every fact, written and synced.
    void finish();

private:
    void record(std::string_view line, cleanuprecord::LineTiming timing);

    const CleanupExecutorSeams& m_seams;
    int m_folderFD;
    std::string m_folder;
    CleanupExecutionJournal m_journal;
    std::string m_fileName;
    cleanuprecord::RecordWriter m_record;
    JournalEncoding m_encoding;
    int m_step = 0;
};

// One operation's failure ends the run: its entry, the final status, the last write.
CleanupExecutionJournal endWithFailure(Run& run, CleanupJournalEntry entry, const std::exception& error);

} // namespace quorvane::cleanuprun
