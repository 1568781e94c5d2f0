#pragma once

#include <string>
#include <string_view>
#include <utility>

// Names and paths come from whoever made the tree. Where the engine puts one into a text meant to be
// read (an error, a journal's reason), it goes in through here: a line feed, a direction control or a
// character drawn as nothing shows as a visible mark, so it never breaks or reorders the line around
// it and two names that differ only in it never read alike. This is the one marking rule: the
// application marks no character the engine leaves and only spares, where it draws a name, the
// invisible characters an emoji or a script sequence is built of.
namespace quorvane::text {

// The code point starting at byte `at` of `s` and its length in bytes; length 0 for an invalid
// sequence.
std::pair<char32_t, std::size_t> decodedCodePoint(std::string_view s, std::size_t at);
// True when a character of `s` is right-to-left or an Arabic digit: only those reorder a
// left-to-right line (a European digit after them included).
bool holdsRightToLeft(std::string_view s);

// The visible form of a control or invisible character: "[U+202E]".
std::string visibleControlMark(char32_t codePoint);
// True for the characters shown by their mark wherever they stand: the direction controls (U+061C,
// U+200E, U+200F, U+202A-U+202E, U+2066-U+2069), the C0 and C1 controls, the line and paragraph
// separators, and the characters that are drawn as nothing (zero-width space, word joiner and the
// invisible operators, the byte order mark, soft hyphen, the Hangul fillers and the other
// default-ignorable format characters).
bool isShownAsMark(char32_t codePoint);
// True for the invisible characters that only the characters beside them can make part of what is
// drawn: the zero-width joiner and non-joiner, the variation selectors and the tag characters. The
// engine's texts mark them wherever they stand; a window may spare them inside a sequence it draws
// (an emoji, a join a script shows, a subdivision flag).
bool isMarkedOutsideSequences(char32_t codePoint);

// `text` with each character of either kind replaced by its mark; invalid UTF-8 is kept as it is.
std::string markedControls(std::string_view text);
// A name as display text: controls marked, and a name holding a right-to-left character or an
// Arabic digit wrapped in FIRST STRONG ISOLATE ... POP DIRECTIONAL ISOLATE.
std::string shownName(std::string_view name);
// A path as display text: each component shown as `shownName` shows a name, the separators kept.
std::string shownPath(std::string_view path);

// The two steps both the engine's and the application's marking share: a name whose controls are
// already marked, wrapped in an isolate when it reorders a line (a character `holdsRightToLeft`
// finds); a path whose components go through `shownComponent`.
std::string isolatedWhereRightToLeft(std::string marked);
std::string shownPathWith(std::string_view path, std::string (*shownComponent)(std::string_view));

} // namespace quorvane::text
