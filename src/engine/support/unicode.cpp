/*
 * Validates, normalises, compares, lower-cases, trims and measures UTF-8 text, with utf8proc
 * supplying the decoding and the Unicode tables. Functions that walk a text decode one code point
 * at a time through decodeAt and advance by the length it returns, and several take a shortcut for
 * ASCII bytes. The NFC comparisons build on nfc, which skips the library for text it could not
 * change. Invalid UTF-8 is handled by each function's own rule: returned unchanged, measured in
 * bytes, kept or replaced.
 */
#include "engine/support/unicode.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include <utf8proc.h>

namespace quorvane::unicode {

namespace {

// utf8proc_map allocates its result with malloc, so it must be released with free and not delete.
struct FreeDeleter {
    void operator()(utf8proc_uint8_t* p) const noexcept { std::free(p); }
};

const utf8proc_uint8_t* bytes(std::string_view s) { return reinterpret_cast<const utf8proc_uint8_t*>(s.data()); }

// Decodes one code point at s[i]; returns its length or -1 when invalid.
utf8proc_ssize_t decodeAt(std::string_view s, std::size_t i, utf8proc_int32_t& cp) {
    // Only the bytes left in s are offered, so a character cut off at the end is reported as
    // invalid and nothing past the view is read.
    return utf8proc_iterate(bytes(s) + i, static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
}

} // namespace

bool isASCII(std::string_view s) noexcept {
    for (const char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

bool isOwnNFC(std::string_view s) noexcept {
    for (const char c : s) {
        // 0xCC is the lead byte of U+0300, the first combining mark. The bytes C3 A9 pass, being
        // already composed, while "e" followed by CC 81 does not and goes to the library.
        if (static_cast<unsigned char>(c) >= 0xCC) {
            return false;
        }
    }
    return true;
}

bool isValidUTF8(std::string_view s) noexcept {
    std::size_t i = 0;
    while (i < s.size()) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        utf8proc_int32_t cp;
        const auto n = decodeAt(s, i, cp);
        if (n <= 0) {
            return false;
        }
        i += static_cast<std::size_t>(n);
    }
    return true;
}

std::string nfc(std::string_view s) {
    if (isOwnNFC(s)) {
        return std::string(s);
    }
    utf8proc_uint8_t* out = nullptr;
    // The length is given and UTF8PROC_NULLTERM is not, so zero bytes inside the text do not end
    // it. A negative result is an error code and leaves no buffer to free.
    const auto n = utf8proc_map(bytes(s), static_cast<utf8proc_ssize_t>(s.size()), &out,
                                static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    if (n < 0) {
        return std::string(s);
    }
    std::unique_ptr<utf8proc_uint8_t, FreeDeleter> guard(out);
    return std::string(reinterpret_cast<const char*>(out), static_cast<std::size_t>(n));
}

std::string nfcPerComponent(std::string_view path) {
    if (isOwnNFC(path)) {
        return std::string(path);
    }
    std::string out;
    out.reserve(path.size());
    std::size_t start = 0;
    // Empty components survive: "/a//b" splits into "", "a", "" and "b", joined again by the same
    // three slashes. After a trailing slash one last empty component is added and the loop ends.
    while (true) {
        const std::size_t slash = path.find('/', start);
        const std::string_view component = path.substr(start, slash == std::string_view::npos ? slash : slash - start);
        out += nfc(component);
        if (slash == std::string_view::npos) {
            return out;
        }
        out.push_back('/');
        start = slash + 1;
    }
}

int compareNFC(std::string_view a, std::string_view b) {
    if (isASCII(a) && isASCII(b)) {
        return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    }
    const std::string na = nfc(a);
    const std::string nb = nfc(b);
    // std::string compares chars as unsigned bytes, which the code-point order of UTF-8 relies on.
    const int c = na.compare(nb);
    return c < 0 ? -1 : (c == 0 ? 0 : 1);
}

bool equalNFC(std::string_view a, std::string_view b) {
    if (a == b) {
        return true;
    }
    // ASCII is its own NFC, so two ASCII texts that differ in bytes cannot be equivalent.
    if (isASCII(a) && isASCII(b)) {
        return false;
    }
    return nfc(a) == nfc(b);
}

std::string lowercased(std::string_view s) {
    std::string out;
    lowercasedInto(s, out);
    return out;
}

bool lowercasedInto(std::string_view s, std::string& out) {
    // Emptied before s is read, so s must not be a view into out.
    out.clear();
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : static_cast<char>(c));
            ++i;
            continue;
        }
        utf8proc_int32_t cp;
        const auto n = decodeAt(s, i, cp);
        if (n <= 0) {
            // Discards what was lowered so far: one invalid byte near the end still gives back the
            // whole input unchanged.
            out.assign(s);
            return false;
        }
        utf8proc_uint8_t buf[4];
        // Maps one code point to one code point, so four bytes are enough. The length can still
        // change: the Kelvin sign U+212A takes three bytes and its lower case "k" one.
        const auto w = utf8proc_encode_char(utf8proc_tolower(cp), buf);
        out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(w));
        i += static_cast<std::size_t>(n);
    }
    return true;
}

namespace {

// Byte offset after the first `limit` extended grapheme clusters (the whole text when it has no
// more), and the clusters counted up to there. Valid UTF-8 only.
std::pair<std::size_t, std::size_t> graphemeBoundary(std::string_view s, std::size_t limit) {
    std::size_t count = 0;
    utf8proc_int32_t previous = -1;
    utf8proc_int32_t state = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        utf8proc_int32_t cp;
        // n is used unchecked because callers validate the text first; a result of zero or less
        // would spoil the advance below.
        const auto n = decodeAt(s, i, cp);
        // The first code point opens a cluster, and so does each break from the one before. state
        // carries context between calls, which pairs of regional indicators need, so every code
        // point must pass through in order.
        if (previous < 0 || utf8proc_grapheme_break_stateful(previous, cp, &state)) {
            // Tested only where a new cluster begins, so marks that extend the last counted one
            // stay with it: "e", U+0301, "x" with limit 1 stops at offset 3.
            if (count == limit) {
                return {i, count};
            }
            ++count;
        }
        previous = cp;
        i += static_cast<std::size_t>(n);
    }
    return {s.size(), count};
}

} // namespace

std::size_t graphemeCount(std::string_view s) {
    if (!isValidUTF8(s)) {
        return s.size();
    }
    return graphemeBoundary(s, std::numeric_limits<std::size_t>::max()).second;
}

std::string graphemePrefix(std::string_view s, std::size_t count) {
    if (!isValidUTF8(s)) {
        return std::string(s.substr(0, std::min(s.size(), count)));
    }
    return std::string(s.substr(0, graphemeBoundary(s, count).first));
}

bool isUnicodeSpace(std::int32_t cp) {
    // Tab, the line feeds and U+0085 are control characters to Unicode, so the separator
    // categories miss them and they are listed by value.
    const auto category = utf8proc_category(cp);
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x85 || category == UTF8PROC_CATEGORY_ZS ||
           category == UTF8PROC_CATEGORY_ZL || category == UTF8PROC_CATEGORY_ZP;
}

bool isRightToLeftOrArabicDigit(std::int32_t cp) {
    // Keeps values outside the Unicode range away from the property lookup.
    if (cp < 0 || cp > 0x10FFFF) {
        return false;
    }
    const auto bidi = utf8proc_get_property(cp)->bidi_class;
    return bidi == UTF8PROC_BIDI_CLASS_R || bidi == UTF8PROC_BIDI_CLASS_AL || bidi == UTF8PROC_BIDI_CLASS_AN;
}

bool isUnicodeBlank(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        utf8proc_int32_t cp;
        const auto n = decodeAt(s, i, cp);
        if (n <= 0 || !isUnicodeSpace(cp)) {
            return false;
        }
        i += static_cast<std::size_t>(n);
    }
    return true;
}

std::string trimmedUnicodeSpace(std::string_view s) {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool seenKept = false;
    for (std::size_t i = 0; i < s.size();) {
        utf8proc_int32_t cp;
        const auto n = decodeAt(s, i, cp);
        // An invalid byte is kept and stepped over alone.
        const std::size_t length = n > 0 ? static_cast<std::size_t>(n) : 1;
        // begin is set once, at the first kept character, while end moves past each later one, so
        // inner space survives: " a b " gives begin 1, end 4 and "a b".
        if (n <= 0 || !isUnicodeSpace(cp)) {
            if (!seenKept) {
                begin = i;
            }
            seenKept = true;
            end = i + length;
        }
        i += length;
    }
    return seenKept ? std::string(s.substr(begin, end - begin)) : std::string();
}

std::string sanitizedUTF8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            out.push_back(s[i]);
            ++i;
            continue;
        }
        utf8proc_int32_t cp;
        const auto n = decodeAt(s, i, cp);
        if (n <= 0) {
            // Steps over one byte only, so decoding resumes at the next: E2 82 followed by "A"
            // gives two replacement characters and then "A".
            out.append("\xEF\xBF\xBD");
            ++i;
        } else {
            out.append(s.substr(i, static_cast<std::size_t>(n)));
            i += static_cast<std::size_t>(n);
        }
    }
    return out;
}

} // namespace quorvane::unicode
