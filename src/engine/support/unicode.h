#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvane::unicode {

bool isASCII(std::string_view s) noexcept;
// True when no byte could start a character at or above U+0300 (no lead byte from 0xCC up). Such a
// text is its own NFC: every character below U+0300 is a starter that nothing composes with, and a
// text that is not valid UTF-8 is left as it is anyway.
bool isOwnNFC(std::string_view s) noexcept;
bool isValidUTF8(std::string_view s) noexcept;

// NFC form; text that is not valid UTF-8 is returned unchanged (its raw bytes).
std::string nfc(std::string_view s);

// The NFC form of each "/"-separated component of a path on its own: a component that is not valid
// UTF-8 stays byte for byte without keeping its neighbours from being composed.
std::string nfcPerComponent(std::string_view path);

// Orders by the code points of the NFC forms (byte order of NFC UTF-8 is code-point order).
// ASCII text is compared directly. Returns <0, 0, >0. Prefer precomputed NFC keys in sorts.
int compareNFC(std::string_view a, std::string_view b);

// Canonical equivalence: equal NFC forms.
bool equalNFC(std::string_view a, std::string_view b);

// Locale-independent lower-casing of every code point; invalid UTF-8 is returned unchanged.
std::string lowercased(std::string_view s);
// The same into `out` (replaced), whose buffer a caller reuses: no allocation once it is large enough.
// False when `s` is not valid UTF-8 (and `out` holds it unchanged).
bool lowercasedInto(std::string_view s, std::string& out);

// Number of extended grapheme clusters; invalid UTF-8 counts bytes.
std::size_t graphemeCount(std::string_view s);

// The first `count` extended grapheme clusters; invalid UTF-8 is cut by bytes.
std::string graphemePrefix(std::string_view s, std::size_t count);

// True when every character is white space or a line break as Unicode classes them (separators
// Zs, Zl, Zp; tab, line feed, vertical tab, form feed, carriage return, next line); also for "".
// Invalid UTF-8 is never blank.
bool isUnicodeBlank(std::string_view s);
// One code point of that class.
bool isUnicodeSpace(std::int32_t codePoint);
// A right-to-left character (bidirectional class R or AL) or an Arabic digit (AN): only those
// reorder a left-to-right line.
bool isRightToLeftOrArabicDigit(std::int32_t codePoint);
// Without the white space and line breaks of that class at both ends; invalid bytes are kept.
std::string trimmedUnicodeSpace(std::string_view s);

// Replaces every invalid UTF-8 sequence with U+FFFD.
std::string sanitizedUTF8(std::string_view s);

} // namespace quorvane::unicode
