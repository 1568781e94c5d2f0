/*
 * Turns typed text and file names into extensions that can be compared. A typed list is first cut
 * by extensionListPieces, whose pieces are raw and still need normalizedExtension to clean or
 * refuse them. File names take the shorter path of lowercasedFileExtension, which checks neither
 * length nor characters.
 */
#include "app/state/normalized_extension.h"

#include <utf8proc.h>

#include "engine/support/unicode.h"

namespace quorvane::app {
namespace {

constexpr std::size_t kMaximumExtensionCharacters = 16;

// One code point at `offset`; -1 with length 1 for an invalid byte, so callers step over it.
utf8proc_int32_t codePointAt(std::string_view text, std::size_t offset, std::size_t& length) {
    utf8proc_int32_t c = -1;
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data() + offset);
    const utf8proc_ssize_t read = utf8proc_iterate(bytes, static_cast<utf8proc_ssize_t>(text.size() - offset), &c);
    if (read <= 0) {
        length = 1;
        return -1;
    }
    length = static_cast<std::size_t>(read);
    return c;
}

bool isExtensionScalar(utf8proc_int32_t c) {
    if (c == '-' || c == '_' || c == '+') return true;
    switch (utf8proc_category(c)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
        return true;
    default:
        return false;
    }
}

} // namespace

std::string normalizedExtension(std::string_view text) {
    const std::string lowered = unicode::lowercased(unicode::trimmedUnicodeSpace(text));
    // Checked first, so the counting and the loop below work on valid UTF-8.
    if (!unicode::isValidUTF8(lowered)) return {};
    // Text of dots alone finds nothing; the minimum turns npos into the size, which leaves an
    // empty rest.
    const std::string_view rest =
        std::string_view(lowered).substr(std::min(lowered.find_first_not_of('.'), lowered.size()));
    // Counts graphemes, not bytes, so a letter with its combining mark is one character.
    if (rest.empty() || unicode::graphemeCount(rest) > kMaximumExtensionCharacters) return {};
    for (std::size_t offset = 0; offset < rest.size();) {
        std::size_t length = 0;
        const utf8proc_int32_t c = codePointAt(rest, offset, length);
        // An inner dot fails here: ".TAR" gives "tar", but "tar.gz" gives an empty string.
        if (c < 0 || !isExtensionScalar(c)) return {};
        offset += length;
    }
    return std::string(rest);
}

std::vector<std::string> extensionListPieces(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // Runs one step past the last byte so the end closes the final piece: "a, b" yields "a" at
    // offset 1, nothing at 2, and "b" at 4.
    for (std::size_t offset = 0; offset <= text.size();) {
        std::size_t length = 1;
        const bool atEnd = offset == text.size();
        bool separator = atEnd;
        if (!atEnd) {
            const utf8proc_int32_t c = codePointAt(text, offset, length);
            // An invalid byte reads as -1 and stays inside its piece.
            separator = c == ',' || c == ';' || (c >= 0 && unicode::isUnicodeSpace(c));
        }
        if (separator) {
            if (offset > start) pieces.emplace_back(text.substr(start, offset - start));
            start = offset + length;
        }
        offset += length;
    }
    return pieces;
}

std::string lowercasedFileExtension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {};
    return unicode::lowercased(name.substr(dot + 1));
}

} // namespace quorvane::app
