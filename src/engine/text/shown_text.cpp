/*
 * Makes names and paths readable on one line by replacing control and invisible characters with
 * marks and isolating right-to-left text. UTF-8 is decoded one code point at a time, and a decoded
 * length of 0 tells the loops to step over a single byte. A path goes through the same steps
 * component by component.
 */
#include "engine/text/shown_text.h"

#include <cstdio>
#include <utility>

#include "engine/support/unicode.h"

namespace quorvane::text {

namespace {

constexpr std::string_view kFirstStrongIsolate = "\u2068";
constexpr std::string_view kPopDirectionalIsolate = "\u2069";

} // namespace

// Needs at < s.size(), since the lead byte is read unchecked. The bytes E2 80 AE start with 2 and
// become 0x80, then 0x202E, with length 3.
std::pair<char32_t, std::size_t> decodedCodePoint(std::string_view s, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        return {lead, 1};
    }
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
    if (at + length > s.size()) {
        return {0, 0};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return {0, 0};
        }
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    // Rejects overlong forms, surrogates and values past the Unicode range. C0 AF, for instance,
    // would decode to 0x2F, a slash, but lies below the least value of 0x80 for two bytes.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return {0, 0};
    }
    return {value, length};
}

bool holdsRightToLeft(std::string_view s) {
    std::size_t at = 0;
    while (at < s.size()) {
        const auto [codePoint, length] = decodedCodePoint(s, at);
        // Moves on by one byte, because adding a length of 0 would loop forever.
        if (length == 0) {
            ++at;
            continue;
        }
        if (unicode::isRightToLeftOrArabicDigit(static_cast<std::int32_t>(codePoint))) {
            return true;
        }
        at += length;
    }
    return false;
}

std::string visibleControlMark(char32_t codePoint) {
    char mark[16];
    // Pads to at least four digits: a line feed gives "[U+000A]". The longest mark, "[U+10FFFF]",
    // has ten characters and fits.
    std::snprintf(mark, sizeof mark, "[U+%04X]", static_cast<unsigned>(codePoint));
    return mark;
}

bool isShownAsMark(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    // Quick exit for printable ASCII and U+00A0 to U+00AC, none of which is marked.
    if (c < 0xAD) return false;
    // The last range leaves out what isMarkedOutsideSequences claims, so no character belongs to
    // both groups: U+E0001 is answered here, U+E0061 there.
    return c == 0x00AD || c == 0x034F || c == 0x061C || c == 0x115F || c == 0x1160 || c == 0x17B4 || c == 0x17B5 ||
           c == 0x180E || c == 0x200B || c == 0x200E || c == 0x200F || (c >= 0x2028 && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x206F) || c == 0x3164 || c == 0xFEFF || c == 0xFFA0 || (c >= 0xFFF0 && c <= 0xFFFB) ||
           (c >= 0x1BCA0 && c <= 0x1BCA3) || (c >= 0x1D173 && c <= 0x1D17A) ||
           (c >= 0xE0000 && c <= 0xE0FFF && !isMarkedOutsideSequences(c));
}

bool isMarkedOutsideSequences(char32_t c) {
    return c == 0x200C || c == 0x200D || (c >= 0x180B && c <= 0x180D) || c == 0x180F || (c >= 0xFE00 && c <= 0xFE0F) ||
           (c >= 0xE0020 && c <= 0xE007F) || (c >= 0xE0100 && c <= 0xE01EF);
}

std::string markedControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const auto [codePoint, length] = decodedCodePoint(text, at);
        if (length == 0) {
            out.push_back(text[at++]);
            continue;
        }
        if (isShownAsMark(codePoint) || isMarkedOutsideSequences(codePoint)) {
            out += visibleControlMark(codePoint);
        } else {
            out.append(text.substr(at, length));
        }
        at += length;
    }
    return out;
}

std::string isolatedWhereRightToLeft(std::string marked) {
    if (!holdsRightToLeft(marked)) {
        return marked;
    }
    std::string out;
    out.reserve(marked.size() + kFirstStrongIsolate.size() + kPopDirectionalIsolate.size());
    out.append(kFirstStrongIsolate).append(marked).append(kPopDirectionalIsolate);
    return out;
}

// Empty components are passed on too, so "/a//b" keeps its slashes. Handling components singly
// keeps an isolate from spanning a separator.
std::string shownPathWith(std::string_view path, std::string (*shownComponent)(std::string_view)) {
    std::string out;
    out.reserve(path.size());
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        out += shownComponent(
            path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos) {
            break;
        }
        out.push_back('/');
        start = slash + 1;
    }
    return out;
}

// Marking must come first: the isolate characters are themselves among those marked, so wrapping
// earlier would turn the added pair into visible marks.
std::string shownName(std::string_view name) { return isolatedWhereRightToLeft(markedControls(name)); }

std::string shownPath(std::string_view path) { return shownPathWith(path, &shownName); }

} // namespace quorvane::text
