#include "engine/cleanup/record_lines.h"

#include <charconv>
#include <string>

#include "engine/support/unicode.h"

namespace quorvane::cleanuprecord::lines {

namespace {

// The rest of a line, taken from the front. Texts are gathered in one buffer that outlives the
// line, so each text costs one allocation of its own size.
class Cursor {
public:
    explicit Cursor(std::string_view line) : m_rest(line) {}

    bool literal(std::string_view text) {
        if (!m_rest.starts_with(text)) {
            return false;
        }
        m_rest.remove_prefix(text.size());
        return true;
    }

    // A text between quotes: valid UTF-8, no control character, no escape but \" \\ \/ (what a
    // document parser would take the same way).
    bool text(std::string& out) {
        if (!gather()) {
            return false;
        }
        out.assign(gathered());
        return true;
    }

    // A text as `text` takes it, equal to `expected`.
    bool textEquals(std::string_view expected) { return gather() && gathered() == expected; }

    bool integer(std::int64_t& out) {
        const auto [end, error] = std::from_chars(m_rest.data(), m_rest.data() + m_rest.size(), out);
        // As a document writes it: no leading zero (but the zero itself), no plus sign.
        const std::size_t length = static_cast<std::size_t>(end - m_rest.data());
        const std::size_t digitsFrom = !m_rest.empty() && m_rest[0] == '-' ? 1 : 0;
        if (error != std::errc() || length == digitsFrom || (m_rest[digitsFrom] == '0' && length > digitsFrom + 1)) {
            return false;
        }
        m_rest.remove_prefix(length);
        return true;
    }

    bool boolean(bool& out) {
        out = m_rest.starts_with('t');
        return literal(out ? "true" : "false");
    }

    bool atEnd() const { return m_rest.empty(); }

private:
    // One buffer for the texts of every line, so a text costs no allocation of its own until kept.
    static std::string& gathered() {
        thread_local std::string buffer;
        return buffer;
    }

    // One pass over the text: its plain runs appended whole, an escape taken, a control character or
    // any other escape refused; UTF-8 checked only where a byte above 0x7f is met.
    bool gather() {
        std::string& gathered = Cursor::gathered();
        if (!literal("\"")) {
            return false;
        }
        gathered.clear();
        bool ascii = true;
        std::size_t i = 0;
        while (true) {
            const std::size_t from = i;
            while (i < m_rest.size() && m_rest[i] != '"' && m_rest[i] != '\\') {
                const auto byte = static_cast<unsigned char>(m_rest[i]);
                if (byte < 0x20) {
                    return false;
                }
                ascii = ascii && byte < 0x80;
                ++i;
            }
            gathered.append(m_rest.substr(from, i - from));
            if (i >= m_rest.size()) {
                return false; // no closing quote
            }
            if (m_rest[i] == '"') {
                m_rest.remove_prefix(i + 1);
                return ascii || unicode::isValidUTF8(gathered);
            }
            const char escaped = i + 1 < m_rest.size() ? m_rest[i + 1] : '\0';
            if (escaped != '"' && escaped != '\\' && escaped != '/') {
                return false;
            }
            gathered += escaped;
            i += 2;
        }
    }

    std::string_view m_rest;
};

} // namespace

bool scanPlanLine(std::string_view line, RecordedPlanItem& out) {
    Cursor at(line);
    return at.literal(R"({"plan":{"device":)") && at.integer(out.device) && at.literal(R"(,"id":)") &&
           at.text(out.id) && at.literal(R"(,"inode":)") && at.integer(out.inode) && at.literal(R"(,"path":)") &&
           at.text(out.path) && at.literal("}}") && at.atEnd();
}

bool scanEntryLine(std::string_view line, RecordedPlanItem& next, CleanupJournalEntry& out) {
    Cursor at(line);
    if (!at.literal(R"({"entry":{)")) {
        return false;
    }
    out.errorMessage.reset();
    out.trashedPath.reset();
    out.keptOtherFileSystems.reset();
    if (at.literal(R"("errorMessage":)")) {
        if (!at.text(out.errorMessage.emplace()) || !at.literal(",")) {
            return false;
        }
    }
    if (!at.literal(R"("id":)") || !at.textEquals(next.id) || !at.literal(R"(,"originalPath":)") ||
        !at.textEquals(next.path) || !at.literal(R"(,"symbolicLinkCreated":)") ||
        !at.boolean(out.symbolicLinkCreated)) {
        return false;
    }
    if (at.literal(R"(,"trashedPath":)") && !at.text(out.trashedPath.emplace())) {
        return false;
    }
    if (!at.literal("}}") || !at.atEnd()) {
        return false;
    }
    out.id = std::move(next.id);
    out.originalPath = std::move(next.path);
    return true;
}

} // namespace quorvane::cleanuprecord::lines
