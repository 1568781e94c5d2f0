#include "engine/cleanup/journal_shape.h"

#include <algorithm>
#include <span>

namespace quorvane {

namespace {

struct ShapeKey {
    std::string_view name;
    JournalShape::Value value;
    bool required;
    // The longest text a run writes under the key, counted as written (escapes included); 0 for
    // values that are no text.
    std::size_t longest = 0;
    // A run never writes this text empty.
    bool nonEmpty = false;
};

// A path of at most 64 KiB (deeper than PATH_MAX: a walk reaches items through their folders), each
// byte written as at most six characters (a "\\u" escape for a byte that is not UTF-8, a slash
// escaped); its exact bytes take at most three ("%XX") each.
constexpr std::size_t kLongestPathText = std::size_t{6} << 16;
// Ids, the action's and the plan's: a prefix and a digest.
constexpr std::size_t kLongestIdText = 1024;
// An error text names at most two paths beside the system's message.
constexpr std::size_t kLongestMessageText = 4 * kLongestPathText;
// A method, a status, a date, an item's type.
constexpr std::size_t kLongestWordText = 64;

// The keys of each record, as the journal's encoder writes them and its decoder reads them (a
// path's exact bytes beside its readable form under the key with "Bytes" added).
constexpr ShapeKey kShapeJournalKeys[] = {
    {"id", JournalShape::Value::text, true, kLongestIdText, true},
    {"actionID", JournalShape::Value::text, true, kLongestIdText},
    {"planID", JournalShape::Value::text, true, kLongestIdText},
    {"method", JournalShape::Value::text, true, kLongestWordText},
    {"canonicalPath", JournalShape::Value::text, true, kLongestPathText},
    {"canonicalPathBytes", JournalShape::Value::textOrNull, false, kLongestPathText},
    {"startedAt", JournalShape::Value::text, true, kLongestWordText},
    {"completedAt", JournalShape::Value::textOrNull, false, kLongestWordText},
    {"status", JournalShape::Value::text, true, kLongestWordText},
    {"entries", JournalShape::Value::entries, true},
    {"heldAside", JournalShape::Value::heldAsideOrNull, false},
    // The batch run the plan was one of (CleanupBatchRunMark).
    {"batchRunID", JournalShape::Value::text, false, kLongestIdText, true},
    {"batchItems", JournalShape::Value::integer, false},
    {"batchCopies", JournalShape::Value::boolean, false},
};
constexpr int kShapeStatusKey = 8;
constexpr int kShapeCompletedAtKey = 7;

constexpr ShapeKey kShapeEntryKeys[] = {
    {"id", JournalShape::Value::text, true, kLongestIdText, true},
    {"originalPath", JournalShape::Value::text, true, kLongestPathText, true},
    {"originalPathBytes", JournalShape::Value::textOrNull, false, kLongestPathText},
    {"trashedPath", JournalShape::Value::textOrNull, false, kLongestPathText},
    {"trashedPathBytes", JournalShape::Value::textOrNull, false, kLongestPathText},
    {"symbolicLinkCreated", JournalShape::Value::boolean, true},
    {"errorMessage", JournalShape::Value::textOrNull, false, kLongestMessageText},
    {"keptOtherFileSystems", JournalShape::Value::integer, false},
};

constexpr ShapeKey kShapeHeldAsideKeys[] = {
    {"id", JournalShape::Value::text, true, kLongestIdText, true},
    {"originalPath", JournalShape::Value::text, true, kLongestPathText, true},
    {"originalPathBytes", JournalShape::Value::textOrNull, false, kLongestPathText},
    {"heldAsidePath", JournalShape::Value::text, true, kLongestPathText, true},
    {"heldAsidePathBytes", JournalShape::Value::textOrNull, false, kLongestPathText},
    {"device", JournalShape::Value::integer, true},
    {"inode", JournalShape::Value::integer, true},
    {"type", JournalShape::Value::textOrNull, false, kLongestWordText},
};

std::span<const ShapeKey> shapeKeysOf(JournalShape::Record record) {
    switch (record) {
    case JournalShape::Record::journal:
        return kShapeJournalKeys;
    case JournalShape::Record::entry:
        return kShapeEntryKeys;
    case JournalShape::Record::heldAside:
        return kShapeHeldAsideKeys;
    case JournalShape::Record::entries:
        break;
    }
    return {};
}

// No key of a journal is longer; a longer one is refused before it is kept whole.
constexpr std::size_t kShapeLongestKey = 20;
// A signed 64-bit number takes at most 20 characters; a literal 5.
constexpr std::size_t kShapeLongestToken = 20;
// Long enough for every status a journal writes.
constexpr std::size_t kShapeLongestStatus = 32;

bool isWhiteSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// What may belong to a number or a literal; the whole token is judged where it ends.
bool isShapeTokenCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '+' ||
           c == '.';
}

bool isShapeInteger(std::string_view token) {
    if (token.starts_with('-')) {
        token.remove_prefix(1);
    }
    if (token.empty() || token.size() > 19) {
        return false;
    }
    for (const char c : token) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

bool shapeAllowsNull(JournalShape::Value value) {
    return value == JournalShape::Value::textOrNull || value == JournalShape::Value::heldAsideOrNull;
}

} // namespace

JournalShape::JournalShape(std::int64_t fileSize) {
    const auto size = fileSize > 0 ? static_cast<std::size_t>(fileSize) : std::size_t{0};
    m_maximumEntries = std::min(size / kShortestEntryBytes, kMaximumEntries);
}

bool JournalShape::mayHoldAnItemAside() const noexcept { return isUnfinished() && m_hasHeldAside; }

bool JournalShape::isUnfinished() const noexcept { return passed() && !m_hasEndTime && m_statusStarted; }

bool JournalShape::endText() {
    const Open& open = m_open.back();
    const std::span<const ShapeKey> keys = shapeKeysOf(open.record);
    if (m_key >= 0 && static_cast<std::size_t>(m_key) < keys.size() && keys[static_cast<std::size_t>(m_key)].nonEmpty &&
        m_textLength == 0) {
        return fail();
    }
    return true;
}

bool JournalShape::endKey() {
    Open& open = m_open.back();
    const std::span<const ShapeKey> keys = shapeKeysOf(open.record);
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (keys[k].name == m_kept) {
            // Each key once: a second one would be read over the first.
            if ((open.seen & (1u << k)) != 0) {
                return fail();
            }
            open.seen |= 1u << k;
            m_key = static_cast<int>(k);
            m_value = keys[k].value;
            open.expect = Expect::colon;
            return true;
        }
    }
    return fail();
}

bool JournalShape::endToken() {
    m_inToken = false;
    const bool right = m_value == JournalShape::Value::boolean   ? m_kept == "true" || m_kept == "false"
                       : m_value == JournalShape::Value::integer ? isShapeInteger(m_kept)
                                                                 : shapeAllowsNull(m_value) && m_kept == "null";
    return right || fail();
}

bool JournalShape::closeRecord() {
    // A record closes: it must hold every key it requires.
    const Open& open = m_open.back();
    const std::span<const ShapeKey> keys = shapeKeysOf(open.record);
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (keys[k].required && (open.seen & (1u << k)) == 0) {
            return fail();
        }
    }
    m_open.pop_back();
    m_closed = m_open.empty();
    return true;
}

bool JournalShape::startValue(char c) {
    Open& open = m_open.back();
    if (open.record == JournalShape::Record::entries) {
        // Each element an entry, and no more of them than the file has room for.
        if (++open.elements > m_maximumEntries) {
            return fail();
        }
        m_value = JournalShape::Value::entry;
        m_key = -1;
    }
    open.expect = Expect::commaOrEnd; // once the value is read
    const bool ofJournal = open.record == JournalShape::Record::journal;
    switch (c) {
    case '"':
        if (m_value != JournalShape::Value::text && m_value != JournalShape::Value::textOrNull) {
            return fail();
        }
        m_inString = true;
        m_textLength = 0;
        m_textLimit = m_key >= 0 ? shapeKeysOf(open.record)[static_cast<std::size_t>(m_key)].longest : 0;
        m_inStatus = ofJournal && m_key == kShapeStatusKey;
        m_hasEndTime = m_hasEndTime || (ofJournal && m_key == kShapeCompletedAtKey);
        m_kept.clear();
        return true;
    case '{':
        if (m_value == JournalShape::Value::entry) {
            m_open.push_back(Open{.record = JournalShape::Record::entry, .expect = Expect::keyOrEnd});
            return true;
        }
        if (m_value == JournalShape::Value::heldAsideOrNull) {
            m_hasHeldAside = true;
            m_open.push_back(Open{.record = JournalShape::Record::heldAside, .expect = Expect::keyOrEnd});
            return true;
        }
        return fail();
    case '[':
        if (m_value != JournalShape::Value::entries) {
            return fail();
        }
        m_open.push_back(Open{.record = JournalShape::Record::entries, .expect = Expect::valueOrEnd});
        return true;
    default:
        if (!isShapeTokenCharacter(c) || m_value == JournalShape::Value::entry ||
            m_value == JournalShape::Value::entries) {
            return fail();
        }
        m_inToken = true;
        m_kept.assign(1, c);
        return true;
    }
}

// Inside a string at bytes[i]: a text that is not kept is passed over up to its next quote or
// backslash (i moves there, or to the piece's last byte when the piece ends inside it).
bool JournalShape::takeStringByte(std::string_view bytes, std::size_t& i) {
    const bool keeping = m_inKey || m_inStatus;
    if (!m_inKey && ++m_textLength > m_textLimit) {
        return fail(); // longer than a run writes under its key
    }
    if (m_escaped) {
        m_escaped = false;
        keepStatus(bytes[i]);
        return true;
    }
    if (!keeping) {
        // Straight to the next quote or backslash: a long path costs one search.
        const std::size_t stop = bytes.find_first_of("\"\\", i);
        // The character at i is counted already; the one at the stop is, as any other.
        m_textLength += stop == std::string_view::npos ? bytes.size() - i - 1 : stop - i;
        if (m_textLength > m_textLimit) {
            return fail();
        }
        if (stop == std::string_view::npos) {
            i = bytes.size() - 1;
            return true;
        }
        i = stop;
    }
    return takeStringCharacter(bytes[i]);
}

bool JournalShape::takeStringCharacter(char c) {
    if (c == '"') {
        return closeString();
    }
    if (c == '\\') {
        // A journal writes its keys plain: an escaped one is another text.
        if (m_inKey) {
            return fail();
        }
        m_escaped = true;
        keepStatus(c);
        return true;
    }
    if (m_inKey) {
        if (m_kept.size() >= kShapeLongestKey) {
            return fail();
        }
        m_kept += c;
        return true;
    }
    keepStatus(c);
    return true;
}

void JournalShape::keepStatus(char c) {
    if (m_inStatus && m_kept.size() < kShapeLongestStatus) {
        m_kept += c;
    }
}

bool JournalShape::closeString() {
    m_inString = false;
    --m_textLength; // the closing quote is no part of the text
    if (m_inKey) {
        m_inKey = false;
        return endKey();
    }
    if (!endText()) {
        return false;
    }
    if (m_inStatus) {
        m_inStatus = false;
        m_statusStarted = m_kept == "started";
    }
    return true;
}

// A character outside any string, token or white space: where it stands in its record decides.
bool JournalShape::takeStructure(char c) {
    if (m_open.empty()) {
        // Outside the journal: only its opening, once.
        if (c != '{' || m_closed) {
            return fail();
        }
        m_open.push_back(Open{.record = JournalShape::Record::journal, .expect = Expect::keyOrEnd});
        return true;
    }
    Open& open = m_open.back();
    const bool entries = open.record == JournalShape::Record::entries;
    switch (open.expect) {
    case Expect::keyOrEnd:
    case Expect::key:
        if (c == '"') {
            m_inString = true;
            m_inKey = true;
            m_kept.clear();
            open.expect = Expect::key;
            return true;
        }
        return (c == '}' && open.expect != Expect::key && closeRecord()) || fail();
    case Expect::colon:
        if (c != ':') {
            return fail();
        }
        open.expect = Expect::value;
        return true;
    case Expect::value:
        return startValue(c);
    case Expect::valueOrEnd:
        if (c == ']') {
            m_open.pop_back();
            return true;
        }
        return startValue(c);
    case Expect::commaOrEnd:
        if (c == ',') {
            open.expect = entries ? Expect::value : Expect::key;
            return true;
        }
        if (c != (entries ? ']' : '}')) {
            return fail();
        }
        if (entries) {
            m_open.pop_back();
            return true;
        }
        return closeRecord();
    }
    return fail();
}

bool JournalShape::feed(std::string_view bytes) {
    if (m_failed) {
        return false;
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (m_inString) {
            if (!takeStringByte(bytes, i)) {
                return false;
            }
            continue;
        }
        const char c = bytes[i];
        if (m_inToken) {
            if (isShapeTokenCharacter(c)) {
                if (m_kept.size() >= kShapeLongestToken) {
                    return fail();
                }
                m_kept += c;
                continue;
            }
            if (!endToken()) {
                return false;
            }
        }
        if (!isWhiteSpace(c) && !takeStructure(c)) {
            return false;
        }
    }
    return true;
}

} // namespace quorvane
