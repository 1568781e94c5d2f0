#pragma once

#include <string>
#include <string_view>

#include <QString>

#include "engine/text/shown_text.h"

// Names and paths come from whoever made the tree: they are shown as text, never as markup, and a
// direction control inside one never reorders what is drawn in or around it. Every display string
// that carries a name, a path or another outside text (an error message, a provider's answer) goes
// through here; the raw name stays as it is for every action on the item.
namespace quorvane::app {

// The one marking rule is the engine's: every character its texts mark, a window marks too.
// The visible form of a control or invisible character: "[U+202E]".
using text::visibleControlMark;
// The characters shown by their mark wherever they stand (controls, direction controls, characters
// drawn as nothing).
using text::isShownAsMark;
// The invisible characters a window shows as marks unless the characters beside them make them part
// of what is drawn: the zero-width joiner inside an emoji sequence or after a virama, the
// zero-width non-joiner where it keeps two Arabic letters apart or after a virama, a variation
// selector after a character it varies (an emoji, an ideograph, a Mongolian letter), and the tag
// characters of a subdivision flag. Those exceptions are all a window adds to the engine's rule.
using text::isMarkedOutsideSequences;

// `text` with each control and invisible character replaced by its mark; invalid UTF-8 is kept as
// it is. Two names that differ in such a character never look alike.
std::string markedControls(std::string_view text);
// A name as display text: controls marked, and a name holding a right-to-left character or an
// Arabic digit wrapped in FIRST STRONG ISOLATE ... POP DIRECTIONAL ISOLATE, so that it keeps its run
// to itself and does not pull the figures beside it (" · 12 MB") into it. Any other name cannot
// reorder a left-to-right line and is left as it is, without the (zero-width) isolation. The same
// name through the engine's shownName differs only where it holds such a sequence.
std::string shownName(std::string_view name);
// A path as display text: each component shown as `shownName` shows a name, the separators kept.
std::string shownPath(std::string_view path);

// A line built around names or taken from elsewhere (an action's title, an error): every character
// a name shows by its mark is shown so here too, line feeds included, so that it stays one line and
// no control in it reorders the words around a name. The isolation `shownName` (the window's or the
// engine's) gives a name is kept, so a line made of shown names, or an engine's text, shows as it is.
std::string shownLine(std::string_view text);
// A message of several lines (a notice): as `shownLine`, but its line feeds kept as the breaks
// between its lines. A name goes into it through `shownName` or `shownPath`, so that a line feed in
// the name is a mark and never a line of the message.
std::string shownMessage(std::string_view text);
// A file's text (a line of a line diff, a text preview): direction and other controls as marks, so
// a line never reads other than it is stored; tabs and line ends kept as the layout they make.
std::string shownFileContent(std::string_view text);

QString shownNameText(std::string_view name);
QString shownPathText(std::string_view path);
QString shownLineText(std::string_view text);
QString shownMessageText(std::string_view text);
QString shownFileContentText(std::string_view text);

// A tooltip's text for `plain`: the rich-text form that QToolTip renders as exactly this text,
// markup characters escaped and line breaks kept, so a tag in it is shown and never loaded.
// Empty for an empty text (which hides a tooltip).
QString plainToolTip(const QString& plain);
// A menu entry's or button's text for `plain`: '&' doubled, so that a name never makes a mnemonic.
QString menuEntryText(const QString& plain);
// A window's title for `plain`: "[*]" doubled, so that a name never hides part of itself as the
// placeholder of unsaved changes.
QString windowTitleText(const QString& plain);

} // namespace quorvane::app
