#include "engine/cleanup/journal_encoding.h"

#include "engine/support/json.h"
#include "engine/support/unicode.h"

namespace quorvane {

namespace entrytext {

namespace {

// A text the JSON dump writes as it stands: valid UTF-8 without a quote, a backslash or a control
// character below U+0020 (a slash aside, which the journal escapes).
bool isPlainText(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || c == '"' || c == '\\') {
            return false;
        }
    }
    return unicode::isValidUTF8(text);
}

void appendEscapingSlashes(std::string& out, std::string_view text) {
    for (const char c : text) {
        if (c == '/') {
            out += "\\/";
        } else {
            out += c;
        }
    }
}

void appendPlainString(std::string& out, std::string_view text) {
    out += '"';
    appendEscapingSlashes(out, text);
    out += '"';
}

bool isPlainEntry(const CleanupJournalEntry& entry) {
    return isPlainText(entry.id) && isPlainText(entry.originalPath) &&
           (!entry.trashedPath || isPlainText(*entry.trashedPath)) &&
           (!entry.errorMessage || isPlainText(*entry.errorMessage)) && !entry.keptOtherFileSystems;
}

// The keys in the dump's order, each after `open` (before the first) or `between`.
void appendPlainEntry(std::string& out, const CleanupJournalEntry& entry, std::string_view open,
                      std::string_view between, std::string_view colon, std::string_view close) {
    out += open;
    if (entry.errorMessage) {
        out += "\"errorMessage\"";
        out += colon;
        appendPlainString(out, *entry.errorMessage);
        out += between;
    }
    out += "\"id\"";
    out += colon;
    appendPlainString(out, entry.id);
    out += between;
    out += "\"originalPath\"";
    out += colon;
    appendPlainString(out, entry.originalPath);
    out += between;
    out += "\"symbolicLinkCreated\"";
    out += colon;
    out += entry.symbolicLinkCreated ? "true" : "false";
    if (entry.trashedPath) {
        out += between;
        out += "\"trashedPath\"";
        out += colon;
        appendPlainString(out, *entry.trashedPath);
    }
    out += close;
}

// The entry as it stands inside the journal: the same dump settings at the same depth.
void appendDumpedJournalEntry(std::string& out, const CleanupJournalEntry& entry) {
    Json holder = Json::object();
    holder["entries"] = Json::array({entry.toJson()});
    const std::string text = holder.dump(2, ' ', false, Json::error_handler_t::replace);
    constexpr std::string_view open = "\"entries\": [\n";
    constexpr std::string_view close = "\n  ]\n}";
    const std::size_t first = text.find(open) + open.size();
    appendEscapingSlashes(out, std::string_view(text.data() + first, text.size() - close.size() - first));
}

} // namespace

void appendEntry(std::string& out, const CleanupJournalEntry& entry, Layout layout) {
    if (!isPlainEntry(entry)) {
        if (layout == Layout::line) {
            appendEscapingSlashes(out, dumpCompact(entry.toJson()));
        } else {
            appendDumpedJournalEntry(out, entry);
        }
        return;
    }
    if (layout == Layout::line) {
        appendPlainEntry(out, entry, "{", ",", ":", "}");
    } else {
        appendPlainEntry(out, entry, "    {\n      ", ",\n      ", ": ", "\n    }");
    }
}

} // namespace entrytext

std::string_view JournalEncoding::encode(const CleanupExecutionJournal& journal) {
    // Everything but the entries: small, encoded afresh each time.
    const std::string head = encodeJournal(CleanupExecutionJournal{.id = journal.id,
                                                                   .actionID = journal.actionID,
                                                                   .planID = journal.planID,
                                                                   .method = journal.method,
                                                                   .canonicalPath = journal.canonicalPath,
                                                                   .startedAt = journal.startedAt,
                                                                   .completedAt = journal.completedAt,
                                                                   .status = journal.status,
                                                                   .entries = {},
                                                                   .heldAside = journal.heldAside,
                                                                   .batchRun = journal.batchRun});
    // Outside texts the key appears once; inside a text its quotes would be escaped.
    constexpr std::string_view emptyEntries = "\n  \"entries\": []";
    const std::size_t split = head.find(emptyEntries) + emptyEntries.size() - 1;
    const std::string_view prefix(head.data(), split);
    const std::string_view suffix(head.data() + split + 1, head.size() - split - 1);

    m_buffer.resize(m_entriesEnd); // drops the last call's closing text, keeps the capacity
    if (journal.entries.size() < m_encodedCount) {
        m_buffer.clear();
        m_prefix.clear();
        m_encodedCount = 0;
    }
    if (prefix != m_prefix) {
        // Only the last write changes the prefix (it gains "completedAt"): the entries' text moves once.
        const std::string entries = m_buffer.substr(m_prefix.size());
        m_prefix.assign(prefix);
        m_buffer = m_prefix + entries;
    }
    for (; m_encodedCount < journal.entries.size(); ++m_encodedCount) {
        m_buffer += m_encodedCount == 0 ? "\n" : ",\n";
        entrytext::appendEntry(m_buffer, journal.entries[m_encodedCount], entrytext::Layout::journal);
    }
    // The closing text goes after the entries for this call only.
    m_entriesEnd = m_buffer.size();
    m_buffer += m_encodedCount == 0 ? "]" : "\n  ]";
    m_buffer += suffix;
    return m_buffer;
}

} // namespace quorvane
