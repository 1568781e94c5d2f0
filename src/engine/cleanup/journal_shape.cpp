#include "engine/cleanup/journal_shape.h"

namespace quorvane {

namespace {

bool isWhiteSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

} // namespace

JournalShape::JournalShape(std::int64_t fileSize) {
    const auto size = fileSize > 0 ? static_cast<std::size_t>(fileSize) : std::size_t{0};
    m_maximumElements = size / kShortestEntryBytes;
    // A few values of slack for the smallest journals, whose head is a larger share of them.
    m_maximumValues = size / kShortestValueBytes + 16;
}

bool JournalShape::value() {
    Open& open = m_open.back();
    if (open.empty) {
        open.empty = false;
        open.elements = 1;
    }
    if (++m_values > m_maximumValues) {
        return fail();
    }
    return true;
}

bool JournalShape::feed(std::string_view bytes) {
    if (m_failed) {
        return false;
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (m_inString) {
            // Straight to the next quote or backslash: a long path costs one search.
            if (m_escaped) {
                m_escaped = false;
                continue;
            }
            const std::size_t stop = bytes.find_first_of("\"\\", i);
            if (stop == std::string_view::npos) {
                return true;
            }
            i = stop;
            if (bytes[i] == '\\') {
                m_escaped = true;
            } else {
                m_inString = false;
            }
            continue;
        }
        const char c = bytes[i];
        if (isWhiteSpace(c)) {
            continue;
        }
        if (m_open.empty()) {
            // Outside every container: only the opening of the one object the journal is.
            if (c != '{' || m_started) {
                return fail();
            }
            m_started = true;
            m_open.push_back(Open{.array = false});
            ++m_values;
            continue;
        }
        switch (c) {
        case '{':
        case '[':
            if (m_open.back().empty && !value()) {
                return false;
            }
            if (static_cast<int>(m_open.size()) >= kMaximumDepth) {
                return fail();
            }
            m_open.push_back(Open{.array = c == '['});
            break;
        case '}':
        case ']':
            m_open.pop_back();
            break;
        case ',': {
            Open& open = m_open.back();
            ++open.elements;
            if (open.elements > (open.array ? m_maximumElements : kMaximumMembers) || !value()) {
                return fail();
            }
            break;
        }
        case '"':
            m_inString = true;
            if (m_open.back().empty && !value()) {
                return false;
            }
            break;
        default:
            // A number, true, false, null, a colon, or something the parser will refuse.
            if (c != ':' && m_open.back().empty && !value()) {
                return false;
            }
            break;
        }
    }
    return true;
}

} // namespace quorvane
