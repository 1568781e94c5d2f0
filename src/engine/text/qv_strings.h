#pragma once

#include <cstdint>
#include <functional>
#include <map>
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
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>) FormatArgument(I i)
        : value(static_cast<std::int64_t>(i)) {}
    FormatArgument(double d) : value(d) {}
};

// User-visible texts looked up by key in the program's "Localizable" table, German by default.
// The table is the file "Localizable.json" in the directory "<executable>.resources" beside the
// running program: {"<language>": {"<key>": "<text>"}}. A program without one gets every default.
// German is the language every default is written in, so a key missing from the user's language
// (or a user without a language section, such as a C locale) gets the table's "de" text.
namespace QVStrings {

// One parsed table file: texts by language and key.
class StringTable {
public:
    // The table in the file at path; nullopt, with the reason in *error, when the file cannot be
    // read, is not JSON, or is not an object of language objects whose values are all texts.
    static std::optional<StringTable> load(const std::string& path, std::string* error = nullptr);

    // The text for the key in the language, else in "de"; null when neither has one.
    const std::string* find(std::string_view language, std::string_view key) const;

    bool empty() const { return m_sections.empty(); }

private:
    std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>> m_sections;
};

// For tests: while alive, lookups on the creating thread use this table in place of the program's
// and record every key looked up with its default text (the key itself for value()). Scopes nest.
class TableScope {
public:
    struct Lookup {
        std::string key;
        std::string fallback;
    };

    explicit TableScope(StringTable table);
    ~TableScope();
    TableScope(const TableScope&) = delete;
    TableScope& operator=(const TableScope&) = delete;

    const std::vector<Lookup>& lookups() const { return m_lookups; }

    // Used by the lookups themselves.
    const StringTable& table() const { return m_table; }
    void record(std::string_view key, std::string_view fallback);

private:
    StringTable m_table;
    std::vector<Lookup> m_lookups;
    TableScope* m_previous;
};

// The table's text for the key in the user's language (else its German one), else the key itself.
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

// A count followed by its noun: the table's "<key>.one" text for exactly one and its "<key>.other"
// text for every other count (none, many, negative), else the given German forms. The count fills
// the first placeholder, grouped in the number locale; further arguments follow it ("%2$@" lets a
// form put it elsewhere).
std::string plural(std::string_view key, std::int64_t count, std::string_view one, std::string_view other,
                   const std::vector<FormatArgument>& more = {});
std::string plural(std::string_view key, std::int64_t count, std::string_view one, std::string_view other,
                   const std::vector<FormatArgument>& more, const NumberLocale& locale);

// The substitution alone, for a format text already looked up.
std::string substitute(std::string_view formatText, const std::vector<FormatArgument>& arguments,
                       const NumberLocale& locale);

// The user's language code ("de", "en", …) from LANGUAGE, LC_ALL, LC_MESSAGES or LANG; empty for C/POSIX.
std::string currentLanguage();

} // namespace QVStrings

} // namespace quorvane
