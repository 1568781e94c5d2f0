#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/text/number_locale.h"

namespace quorvane {

// One argument of QVStrings::format: a text, an integer or a floating-point number.
struct FormatArgument {
    std::variant<std::string, std::int64_t, double> value;

    FormatArgument(std::string s) : value(std::move(s)) {}
    FormatArgument(std::string_view s) : value(std::string(s)) {}
    FormatArgument(const char* s) : value(std::string(s)) {}
    template <class I>
        requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>)
    FormatArgument(I i) : value(static_cast<std::int64_t>(i)) {}
    FormatArgument(double d) : value(d) {}
};

// User-visible texts looked up by key in the program's "Localizable" table, German by default.
// The table is the file "Localizable.json" in the directory "<executable>.resources" beside the
// running program: {"<language>": {"<key>": "<text>"}}. A program without one gets every default.
namespace QVStrings {

// The table's text for the key in the user's language, else the key itself.
std::string value(std::string_view key);

// The table's text, else the fallback, else (fallback absent or empty) the key.
std::string text(std::string_view key, std::optional<std::string_view> fallback = std::nullopt);

// The text found as for text(key, fallback), its placeholders filled from the arguments with the
// user's number locale: "%@" and "%1$@" (any argument as text), "%d"/"%ld"/"%lld" (integers),
// "%.Nf" (fixed-point), "%%". Anything else is copied literally; a missing argument fills in
// nothing. Table texts are never handed to printf.
std::string format(std::string_view key, std::string_view fallback, const std::vector<FormatArgument>& arguments);
std::string format(std::string_view key, std::string_view fallback, const std::vector<FormatArgument>& arguments,
                   const NumberLocale& locale);

// The substitution alone, for a format text already looked up.
std::string substitute(std::string_view formatText, const std::vector<FormatArgument>& arguments,
                       const NumberLocale& locale);

// The user's language code ("de", "en", …) from LANGUAGE, LC_ALL, LC_MESSAGES or LANG; empty for C/POSIX.
std::string currentLanguage();

} // namespace QVStrings

} // namespace quorvane
