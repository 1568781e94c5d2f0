#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/cleanup/cleanup_execution_journal.h"
#include "engine/cleanup/cleanup_journal_entry.h"

namespace quorvane {

// The one encoder of an entry, shared by the journal and its record: the bytes the JSON dump of
// CleanupJournalEntry::toJson writes (keys sorted, invalid UTF-8 replaced, every "/" written "\/"),
// for an entry of plain texts without building a document for it (a trash emptied writes them by
// the hundred thousand).
namespace entrytext {

enum class Layout {
    line,    // compact, on one line: the record's
    journal, // two spaces a level, as an element of the journal's "entries" (four deep, keys six)
};

void appendEntry(std::string& out, const CleanupJournalEntry& entry, Layout layout);

} // namespace entrytext

// The journal's file content, equal to encodeJournal(journal), built in one buffer that lives
// from write to write: each entry is encoded once, when it comes, and the text is neither copied
// nor allocated afresh, so a run of n operations costs about what writing its n + 2 versions
// costs. The journals passed in must only ever gain entries at the end.
// Measured with bench_cleanup_journal (move to trash, load 13-16 on 8 processors): encoding the
// whole journal for every write took 7.2 s for 1,000 files and 304.7 s for 10,000 (9.8 times the
// floor of writing the same bytes); this encoding took 2.1 s and 35.5 s (0.94 times the floor).
class JournalEncoding {
public:
    // Valid until the next call.
    std::string_view encode(const CleanupExecutionJournal& journal);

private:
    std::string m_prefix;         // the text up to and including "\"entries\": ["
    std::string m_buffer;         // m_prefix, then the entries so far, each after "\n" or ",\n"
    std::size_t m_entriesEnd = 0; // where the entries end in m_buffer
    std::size_t m_encodedCount = 0;
};

} // namespace quorvane
