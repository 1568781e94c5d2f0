#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// Whether a journal file's text is a journal, checked piece by piece as the file is read and before
// any document is built from it: one object holding only a journal's keys, each at most once and
// with a value of its type; "entries" the only array, holding entry records, no more of them than
// the file's size can hold nor than a plan has items (each at most twice); "heldAside" a record of
// an item held aside; every record with its required keys; no text longer than a run writes under
// its key, and no id or path empty. A number or a literal is no longer than a journal writes one. So a planted file
// (one of brackets, of tiny values, of foreign keys, of a padded number) fails at the piece that
// shows it and costs no more than reading that far, and a text that passes is one the journal's
// decoder takes, but for what only the decoder checks (a method, status or date it does not know).
//
// Strings are skipped (escapes included) but for the keys, which a journal writes without escapes,
// and a short status, which is kept to tell whether the journal is finished.
class JournalShape {
public:
    // The shortest entry a journal can hold, written without spaces:
    // {"id":"x","originalPath":"/","symbolicLinkCreated":true} and its comma.
    static constexpr std::size_t kShortestEntryBytes = 57;
    // A plan holds at most 500,000 items (a trash's listing stops there), each with one entry, and the
    // last one or two more (a link that failed and the write that failed after it).
    static constexpr std::size_t kMaximumEntries = 500'002;

    // `fileSize`: the size of the whole file, which bounds how many entries it can hold.
    explicit JournalShape(std::int64_t fileSize);

    // Looks at the next bytes of the file. False, now and for every later call, once the text is
    // seen to be no journal.
    bool feed(std::string_view bytes);
    // After the last bytes: whether the whole text is one journal, closed, with its required keys.
    bool passed() const noexcept { return !m_failed && m_closed && !m_inToken; }
    bool failed() const noexcept { return m_failed; }
    // After the text passed: whether it may be a run cut short with an item held aside, the only
    // journal settling reads (a record under "heldAside", no end time, the status "started").
    bool mayHoldAnItemAside() const noexcept;
    // After the text passed: whether it is a run's journal left unfinished (no end time, the status
    // "started"), which settling closes.
    bool isUnfinished() const noexcept;

    // What a value of a key is.
    enum class Value : std::uint8_t { text, textOrNull, boolean, integer, entries, entry, heldAsideOrNull };
    // The records of a journal.
    enum class Record : std::uint8_t { journal, entries, entry, heldAside };

private:
    // Where in a record the text is.
    enum class Expect : std::uint8_t { keyOrEnd, key, colon, value, commaOrEnd, valueOrEnd };
    struct Open {
        Record record;
        Expect expect;
        std::uint32_t seen = 0;   // the record's keys met so far, by bit
        std::size_t elements = 0; // of the entries
    };

    bool fail() {
        m_failed = true;
        return false;
    }
    bool takeStringByte(std::string_view bytes, std::size_t& i);
    bool takeStringCharacter(char c);
    void keepStatus(char c);
    bool closeString();
    bool takeStructure(char c);
    bool startValue(char c);
    bool endKey();
    bool endToken();
    bool endText();
    bool closeRecord();

    std::size_t m_maximumEntries;
    std::vector<Open> m_open;
    Value m_value = Value::text; // of the value expected next
    bool m_closed = false;       // the journal's object has been closed
    bool m_failed = false;
    // Inside a string: a key (kept), a status (kept while short) or another text (skipped).
    bool m_inString = false;
    bool m_escaped = false;
    bool m_inKey = false;
    bool m_inStatus = false;
    bool m_inToken = false;       // a number or a literal, kept
    std::size_t m_textLength = 0; // of the text being read, as written
    std::size_t m_textLimit = 0;  // the longest its key allows
    std::string m_kept;
    int m_key = -1; // of the value being read
    // What tells whether the journal needs settling.
    bool m_hasHeldAside = false;
    bool m_hasEndTime = false;
    bool m_statusStarted = false;
};

} // namespace quorvane
