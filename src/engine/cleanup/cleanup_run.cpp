/*
 * Keeps a run's progress on disk so that a run cut short can be settled later. begin() writes the
 * journal and its record, the calls that follow add lines to the record while entries gather in
 * memory, and finish() writes the whole journal and drops the record. Failed writes surface as
 * journalUnavailable.
 */
#include "engine/cleanup/cleanup_run.h"

#include <unistd.h>

#include "engine/cleanup/cleanup_execution_error.h"
#include "engine/cleanup/cleanup_failure_text.h"
#include "engine/platform/atomic_write.h"

namespace quorvane::cleanuprun {

// m_fileName and m_record read the member m_journal, not the moved-from parameter, so it must stay
// declared before them.
Run::Run(const CleanupExecutorSeams& seams, int folderFD, std::string folder, CleanupExecutionJournal journal)
    : m_seams(seams), m_folderFD(folderFD), m_folder(std::move(folder)), m_journal(std::move(journal)),
      m_fileName(journalFileName(m_journal)), m_record(folderFD, m_folder, m_journal.id, seams.fileOperations) {}

void Run::stepDone() {
    ++m_step;
    if (m_seams.afterStep) {
        m_seams.afterStep(m_step);
    }
}

void Run::begin(const cleanuprecord::PlanItems& plan, const cleanuprecord::RecordHead& head) {
    // Not counted here: journal and record together make step 1, counted once both exist.
    write(true, false);
    try {
        m_record.begin(head, plan);
    } catch (const std::exception& error) {
        // Nothing was touched: neither file is left to tell of a run that never began.
        ::unlinkat(m_folderFD, m_fileName.c_str(), 0);
        throw CleanupExecutionError::journalUnavailable(cleanupFailureText(error));
    }
    stepDone();
}

void Run::recordEntry(CleanupJournalEntry entry) {
    // The line is built before the entry is moved from; if this throws, the entry stays out of the
    // journal in memory.
    record(cleanuprecord::entryLine(entry), cleanuprecord::LineTiming::written);
    m_journal.entries.push_back(std::move(entry));
}

void Run::recordRemovedFromTrash(CleanupJournalEntry entry) {
    record(cleanuprecord::entryLine(entry), cleanuprecord::LineTiming::gathered);
    m_journal.entries.push_back(std::move(entry));
}

void Run::recordSkip() { record(cleanuprecord::skipLine(), cleanuprecord::LineTiming::gathered); }

// Nothing else names the private name: it is on disk before the rename.
void Run::recordHeldAside(const HeldAsideItem& held) {
    record(cleanuprecord::heldAsideLine(held), cleanuprecord::LineTiming::durable);
}

void Run::write(bool durable, bool countStep) {
    try {
        const std::string_view bytes = m_encoding.encode(m_journal);
        platform::atomicWriteFileAt(m_folderFD, m_folder, m_fileName, bytes, durable, m_seams.fileOperations);
    } catch (const std::exception& error) {
        throw CleanupExecutionError::journalUnavailable(cleanupFailureText(error));
    }
    if (countStep) {
        stepDone();
    }
}

void Run::finish() {
    m_journal.status = finalStatus(m_journal.entries);
    m_journal.completedAt = now();
    try {
        write(true);
    } catch (const std::exception&) {
        try {
            // Gathered lines may still await a sync, and without the final journal the record is
            // their only place on disk.
            m_record.flush();
        } catch (const std::exception&) {
            // Settling finds what those lines would have told: each item removed is gone.
        }
        throw;
    }
    // Only after the durable write: a run cut short in between leaves a finished journal with its
    // record, which settling folds in.
    m_record.remove();
}

void Run::record(std::string_view line, cleanuprecord::LineTiming timing) {
    try {
        m_record.append(line, timing);
    } catch (const std::exception& error) {
        throw CleanupExecutionError::journalUnavailable(cleanupFailureText(error));
    }
    stepDone();
}

CleanupExecutionJournal endWithFailure(Run& run, CleanupJournalEntry entry, const std::exception& error) {
    entry.errorMessage = cleanupFailureText(error, &entry.originalPath);
    // Added before finish(), which derives the final status from the entries and writes them out.
    run.journal().entries.push_back(std::move(entry));
    run.finish();
    return run.journal();
}

} // namespace quorvane::cleanuprun
