#pragma once

#include <optional>
#include <span>
#include <string_view>

#include <QString>

namespace quorvane::app::Symbols {

// One symbol name of the views and its glyph in the embedded Material Icons font.
struct Entry {
    std::string_view name;
    char32_t codepoint;
};

// Every mapped symbol, sorted by name.
std::span<const Entry> all() noexcept;

// The glyph of a symbol name; absent for a name that is not mapped.
std::optional<char32_t> codepoint(std::string_view name) noexcept;

// What a name without a glyph of its own draws.
inline constexpr std::string_view kUnmappedSymbol = "questionmark.circle";

// The glyph as text for drawing with font(); the glyph of kUnmappedSymbol for a name that is not mapped.
QString text(std::string_view name);

// The embedded font file (a Qt resource).
inline constexpr const char* kFontResource = ":/quorvane/fonts/MaterialIcons-Regular.ttf";

// The family of the embedded font, registered with the font database on first use (needs a
// QGuiApplication); empty when the font could not be loaded.
QString fontFamily();

} // namespace quorvane::app::Symbols
