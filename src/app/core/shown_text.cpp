#include "app/core/shown_text.h"

#include <cstdio>

namespace quorvane::app {

namespace {

constexpr std::string_view kFirstStrongIsolate = "\u2068";
constexpr std::string_view kPopDirectionalIsolate = "\u2069";

// The code point starting at `at` and its length in bytes; length 0 for an invalid sequence.
std::pair<char32_t, std::size_t> decodedAt(std::string_view s, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    char32_t value = 0;
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, least = 0x10000;
    } else {
        return {0, 0};
    }
    if (at + length > s.size()) return {0, 0};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return {0, 0};
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {0, 0};
    return {value, length};
}

// True when a character of `s` is right-to-left or an Arabic digit: only those reorder a
// left-to-right line (a European digit after them included).
bool holdsRightToLeft(std::string_view s) {
    std::size_t at = 0;
    while (at < s.size()) {
        const auto [codePoint, length] = decodedAt(s, at);
        if (length == 0) {
            ++at;
            continue;
        }
        const QChar::Direction direction = QChar::direction(codePoint);
        if (direction == QChar::DirR || direction == QChar::DirAL || direction == QChar::DirAN) return true;
        at += length;
    }
    return false;
}

} // namespace

std::string visibleControlMark(char32_t codePoint) {
    char mark[16];
    std::snprintf(mark, sizeof mark, "[U+%04X]", static_cast<unsigned>(codePoint));
    return mark;
}

bool isShownAsMark(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

namespace {

// The characters a text keeps although a name shows them by their mark.
enum class KeptControls {
    none,
    // An isolate as `shownName` makes it: FSI, then text holding no control and a right-to-left
    // character, then PDI.
    nameIsolates,
    // Those, and line feeds.
    nameIsolatesAndLineFeeds,
    // Tabs and line ends.
    layout,
};

// The length of the isolate `shownName` makes starting at the FSI at `at`, 0 when none starts there.
// The scan stops at the first control, so each character is looked at at most twice in all.
std::size_t nameIsolateAt(std::string_view s, std::size_t at) {
    std::size_t next = at + kFirstStrongIsolate.size();
    bool rightToLeft = false;
    while (next < s.size()) {
        const auto [codePoint, length] = decodedAt(s, next);
        if (length == 0) { // invalid UTF-8 is kept in a name as it is
            ++next;
            continue;
        }
        if (codePoint == 0x2069) return rightToLeft ? next + length - at : 0;
        if (isShownAsMark(codePoint)) return 0;
        const QChar::Direction direction = QChar::direction(codePoint);
        if (direction == QChar::DirR || direction == QChar::DirAL || direction == QChar::DirAN) rightToLeft = true;
        next += length;
    }
    return 0;
}

std::string markedExcept(std::string_view text, KeptControls kept) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const auto [codePoint, length] = decodedAt(text, at);
        if (length == 0) {
            out.push_back(text[at++]);
            continue;
        }
        std::size_t keep = isShownAsMark(codePoint) ? 0 : length;
        switch (kept) {
        case KeptControls::none:
            break;
        case KeptControls::nameIsolatesAndLineFeeds:
            if (codePoint == '\n') keep = length;
            [[fallthrough]];
        case KeptControls::nameIsolates:
            if (codePoint == 0x2068) keep = nameIsolateAt(text, at);
            break;
        case KeptControls::layout:
            if (codePoint == '\t' || codePoint == '\n' || codePoint == '\r') keep = length;
            break;
        }
        if (keep == 0) {
            out += visibleControlMark(codePoint);
            at += length;
        } else {
            out.append(text.substr(at, keep));
            at += keep;
        }
    }
    return out;
}

} // namespace

std::string markedControls(std::string_view text) { return markedExcept(text, KeptControls::none); }

std::string shownName(std::string_view name) {
    std::string marked = markedControls(name);
    if (!holdsRightToLeft(marked)) return marked;
    std::string out;
    out.reserve(marked.size() + kFirstStrongIsolate.size() + kPopDirectionalIsolate.size());
    out.append(kFirstStrongIsolate).append(marked).append(kPopDirectionalIsolate);
    return out;
}

std::string shownPath(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        out += shownName(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos) break;
        out.push_back('/');
        start = slash + 1;
    }
    return out;
}

std::string shownLine(std::string_view text) { return markedExcept(text, KeptControls::nameIsolates); }

std::string shownMessage(std::string_view text) { return markedExcept(text, KeptControls::nameIsolatesAndLineFeeds); }

std::string shownFileContent(std::string_view text) { return markedExcept(text, KeptControls::layout); }

QString shownNameText(std::string_view name) { return QString::fromStdString(shownName(name)); }

QString shownPathText(std::string_view path) { return QString::fromStdString(shownPath(path)); }

QString shownLineText(std::string_view text) { return QString::fromStdString(shownLine(text)); }

QString shownMessageText(std::string_view text) { return QString::fromStdString(shownMessage(text)); }

QString shownFileContentText(std::string_view text) { return QString::fromStdString(shownFileContent(text)); }

QString plainToolTip(const QString& plain) {
    if (plain.isEmpty()) return {};
    // A paragraph opening the text makes QToolTip take it as rich text; its content is escaped, so
    // nothing in the name is read as a tag, and "pre" keeps spaces and line breaks as written and wraps
    // no line, as a plain tooltip shows it (a wrapped path is cut at any slash).
    return QStringLiteral("<p style=\"white-space:pre\">") + plain.toHtmlEscaped() + QStringLiteral("</p>");
}

QString menuEntryText(const QString& plain) {
    QString out = plain;
    out.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return out;
}

QString windowTitleText(const QString& plain) {
    QString out = plain;
    out.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    return out;
}

} // namespace quorvane::app
