#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quorvane {

// Whether a journal file's text has the structure of a journal, checked piece by piece as the file
// is read and before any document is built from it: one object, nested no deeper than a journal
// nests, no object with more members than a journal has, and no array, nor the text as a whole,
// holding more values than a journal of the file's size can. So a document built from text that
// passes holds at most one value per 10 bytes of the file, as a real journal does, and a planted
// file of brackets or of a million tiny values fails at the piece that shows it instead of costing
// a document tree many times its size.
//
// Only the structure is looked at: strings are skipped (escapes included), anything else between
// the brackets is left to the parser, which rejects what is not JSON.
class JournalShape {
public:
    // A journal nests three deep (the journal, its entries, an entry): one level more is let pass.
    static constexpr int kMaximumDepth = 4;
    // A journal has at most 11 members, its record of an item held aside 8, an entry 7.
    static constexpr std::size_t kMaximumMembers = 16;
    // The shortest entry a journal can hold, written without spaces:
    // {"id":"","originalPath":"","symbolicLinkCreated":false} and its comma.
    static constexpr std::size_t kShortestEntryBytes = 56;
    // The densest part of a journal holds a value in 10 bytes ("inode":0, and its comma).
    static constexpr std::size_t kShortestValueBytes = 10;

    // `fileSize`: the size of the whole file, which bounds how many values it can hold.
    explicit JournalShape(std::int64_t fileSize);

    // Looks at the next bytes of the file. False, now and for every later call, once the text has a
    // structure no journal has.
    bool feed(std::string_view bytes);
    // After the last bytes: whether the whole text passed, as one closed object.
    bool passed() const noexcept { return !m_failed && m_started && m_open.empty(); }
    bool failed() const noexcept { return m_failed; }

private:
    struct Open {
        bool array = false;
        bool empty = true;        // nothing but white space since its bracket
        std::size_t elements = 0; // counted at each comma, and for the first element
    };

    bool fail() {
        m_failed = true;
        return false;
    }
    bool value(); // a value starts in the innermost container

    std::size_t m_maximumElements;
    std::size_t m_maximumValues;
    std::size_t m_values = 0;
    std::vector<Open> m_open;
    bool m_started = false; // the top-level object has been opened
    bool m_inString = false;
    bool m_escaped = false;
    bool m_failed = false;
};

} // namespace quorvane
