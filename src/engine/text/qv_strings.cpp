/*
 * Finds user-visible texts by key and fills their placeholders. A lookup takes the innermost
 * TableScope of the calling thread, or else the program's own table, and tries the user's language
 * before "de"; if both miss, the caller's default is used. format and plural pass the text so
 * found to substitute, which scans it once and writes numbers through a NumberLocale. The language
 * is read from the environment at each lookup in a table that isn't empty, whereas the program's
 * table is loaded only once.
 */
#include "engine/text/qv_strings.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace quorvane {

namespace {

// readlink adds no terminating null, so the string is built from the returned length. A failure
// gives an empty path, which mainTable answers with an empty table.
std::string executablePath() {
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// The program's table, loaded once per process and immutable afterwards. A missing or broken file
// leaves every default in place.
const QVStrings::StringTable& mainTable() {
    static const QVStrings::StringTable table = [] {
        const std::string exe = executablePath();
        if (exe.empty()) {
            return QVStrings::StringTable();
        }
        return QVStrings::StringTable::load(exe + ".resources/Localizable.json").value_or(QVStrings::StringTable());
    }();
    return table;
}

// The innermost living scope of this thread, or null for the program's table. Being thread-local,
// a scope doesn't affect lookups made on other threads.
thread_local QVStrings::TableScope* currentScope = nullptr;

// Records the lookup before searching, so a scope also lists keys its table lacks. The result
// points into the table and is null on a miss; value and text copy it at once.
const std::string* lookup(std::string_view key, std::string_view fallback) {
    QVStrings::TableScope* scope = currentScope;
    if (scope) {
        scope->record(key, fallback);
    }
    const QVStrings::StringTable& table = scope ? scope->table() : mainTable();
    if (table.empty()) {
        return nullptr;
    }
    return table.find(QVStrings::currentLanguage(), key);
}

// Numbers are written without grouping here; a caller that wants it passes finished text, as
// plural does with its count.
std::string argumentAsText(const FormatArgument& arg, const NumberLocale& locale) {
    if (const auto* s = std::get_if<std::string>(&arg.value)) {
        return *s;
    }
    if (const auto* i = std::get_if<std::int64_t>(&arg.value)) {
        return locale.integer(*i);
    }
    const double d = std::get<double>(arg.value);
    // Shortest form that reads back: integral values without a fraction.
    if (d == static_cast<double>(static_cast<std::int64_t>(d)) && d > -1e15 && d < 1e15) {
        return locale.integer(static_cast<std::int64_t>(d));
    }
    // Independent of the process's C locale: the decimal point is replaced below.
    char buf[64];
    // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 gives "0.3", not
    // "0.30000000000000004".
    const auto written = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 15);
    std::string s(buf, written.ec == std::errc() ? written.ptr : buf);
    const auto dot = s.find('.');
    if (dot != std::string::npos) {
        s.replace(dot, 1, locale.decimalSeparator);
    }
    return s;
}

// Doubles are cut toward zero, so 3.9 gives "3". Text is passed through unchanged, which lets
// plural's already grouped count fill a "%d".
std::string argumentAsInteger(const FormatArgument& arg, const NumberLocale& locale) {
    if (const auto* i = std::get_if<std::int64_t>(&arg.value)) {
        return locale.integer(*i);
    }
    if (const auto* d = std::get_if<double>(&arg.value)) {
        // NaN (the only value unequal to itself) and magnitudes from 9.2e18 up are caught first,
        // because converting a double outside the 64-bit range is undefined.
        if (*d != *d || *d >= 9.2e18 || *d <= -9.2e18) {
            return "0";
        }
        return locale.integer(static_cast<std::int64_t>(*d));
    }
    return std::get<std::string>(arg.value);
}

// Integers are widened, so 5 with two digits gives "5.00" under a point locale; text ignores the
// precision.
std::string argumentAsFixed(const FormatArgument& arg, int digits, const NumberLocale& locale) {
    if (const auto* d = std::get_if<double>(&arg.value)) {
        return locale.fixed(*d, digits);
    }
    if (const auto* i = std::get_if<std::int64_t>(&arg.value)) {
        return locale.fixed(static_cast<double>(*i), digits);
    }
    return std::get<std::string>(arg.value);
}

} // namespace

namespace QVStrings {

// The first variable that is set and not empty decides. LANGUAGE may hold a list, of which the
// first entry counts: "de:en" gives "de".
std::string currentLanguage() {
    auto firstNonEmpty = []() -> std::string {
        if (const char* language = std::getenv("LANGUAGE"); language && *language) {
            std::string l(language);
            return l.substr(0, l.find(':'));
        }
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            if (const char* v = std::getenv(name); v && *v) {
                return v;
            }
        }
        return {};
    };
    std::string locale = firstNonEmpty();
    // Cuts territory, encoding and modifier: "de_DE.UTF-8" becomes "de". This has to precede the
    // test below, so that "C.UTF-8" is recognised as "C".
    const std::size_t cut = locale.find_first_of("_.@");
    if (cut != std::string::npos) {
        locale.resize(cut);
    }
    if (locale == "C" || locale == "POSIX") {
        return {};
    }
    return locale;
}

// All or nothing: one entry of the wrong type rejects the whole file, and the partly filled table
// is dropped.
std::optional<StringTable> StringTable::load(const std::string& path, std::string* error) {
    auto fail = [&](const std::string& reason) -> std::optional<StringTable> {
        if (error) {
            *error = "string table '" + path + "': " + reason;
        }
        return std::nullopt;
    };
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return fail("cannot be read");
    }
    std::ostringstream contents;
    contents << in.rdbuf();
    // The false turns parse exceptions off; broken input yields a discarded value, tested next.
    const auto json = nlohmann::json::parse(contents.str(), nullptr, false);
    if (json.is_discarded()) {
        return fail("not valid JSON");
    }
    if (!json.is_object()) {
        return fail("not an object of languages");
    }
    StringTable table;
    for (auto language = json.begin(); language != json.end(); ++language) {
        if (!language->is_object()) {
            return fail("language \"" + language.key() + "\" is not an object of texts");
        }
        auto& entries = table.m_sections[language.key()];
        for (auto entry = language->begin(); entry != language->end(); ++entry) {
            if (!entry->is_string()) {
                return fail("the entry \"" + entry.key() + "\" of \"" + language.key() + "\" is not a text");
            }
            entries.emplace(entry.key(), entry->get<std::string>());
        }
    }
    return table;
}

// Falls back key by key: an "en" section that lacks one key still supplies its others, while the
// missing one comes from "de". The pointer stays valid as long as the table does.
const std::string* StringTable::find(std::string_view language, std::string_view key) const {
    for (const std::string_view name : {language, std::string_view("de")}) {
        const auto section = m_sections.find(name);
        if (section == m_sections.end()) {
            continue;
        }
        const auto it = section->second.find(key);
        if (it != section->second.end()) {
            return &it->second;
        }
    }
    return nullptr;
}

// m_previous takes the outer scope before currentScope is overwritten. The destructor puts it
// back, so scopes must end in reverse order and on the thread that created them.
TableScope::TableScope(StringTable table) : m_table(std::move(table)), m_previous(currentScope) { currentScope = this; }

TableScope::~TableScope() { currentScope = m_previous; }

void TableScope::record(std::string_view key, std::string_view fallback) {
    m_lookups.push_back({std::string(key), std::string(fallback)});
}

std::string value(std::string_view key) {
    if (const std::string* found = lookup(key, key)) {
        return *found;
    }
    return std::string(key);
}

std::string text(std::string_view key, std::optional<std::string_view> fallback) {
    // An empty fallback counts as absent. The text chosen here is also what a scope records as the
    // default.
    const std::string_view shown = fallback && !fallback->empty() ? *fallback : key;
    if (const std::string* found = lookup(key, shown)) {
        return *found;
    }
    return std::string(shown);
}

std::string format(std::string_view key, std::string_view fallback, const std::vector<FormatArgument>& arguments) {
    return format(key, fallback, arguments, NumberLocale::current());
}

std::string format(std::string_view key, std::string_view fallback, const std::vector<FormatArgument>& arguments,
                   const NumberLocale& locale) {
    return substitute(text(key, fallback), arguments, locale);
}

std::string plural(std::string_view key, std::int64_t count, std::string_view one, std::string_view other,
                   const std::vector<FormatArgument>& more) {
    return plural(key, count, one, other, more, NumberLocale::current());
}

std::string plural(std::string_view key, std::int64_t count, std::string_view one, std::string_view other,
                   const std::vector<FormatArgument>& more, const NumberLocale& locale) {
    // German and English share the rule: the singular for exactly one, the plural for 0 and the rest.
    const bool singular = count == 1;
    // Key "files" with a count of 1 looks up "files.one"; 0, 2 and -1 look up "files.other".
    const std::string formKey = std::string(key) + (singular ? ".one" : ".other");
    std::vector<FormatArgument> arguments;
    arguments.reserve(more.size() + 1);
    // The count goes in as grouped text, because substitute writes integer arguments ungrouped.
    // With a point as separator, 1234 fills "%@" or "%d" as "1.234".
    arguments.emplace_back(locale.integer(count, true));
    arguments.insert(arguments.end(), more.begin(), more.end());
    return substitute(text(formKey, singular ? one : other), arguments, locale);
}

// Copies the text while replacing placeholders from left to right. "%2$@: %1$d" with the arguments
// 3 and "x" gives "x: 3". Inserted text isn't scanned again, so a "%d" inside an argument comes
// out as written.
std::string substitute(std::string_view f, const std::vector<FormatArgument>& arguments, const NumberLocale& locale) {
    std::string out;
    out.reserve(f.size() + 16);
    std::size_t nextArgument = 0;
    std::size_t i = 0;
    while (i < f.size()) {
        const char c = f[i];
        if (c != '%') {
            out.push_back(c);
            ++i;
            continue;
        }
        // Remembers the percent sign, so that a placeholder that turns out unknown or cut off can
        // be copied whole.
        const std::size_t start = i;
        ++i;
        if (i < f.size() && f[i] == '%') {
            out.push_back('%');
            ++i;
            continue;
        }
        // Optional positional index "N$".
        std::optional<std::size_t> position;
        {
            std::size_t j = i;
            std::size_t n = 0;
            while (j < f.size() && f[j] >= '0' && f[j] <= '9' && j - i < 3) {
                n = n * 10 + static_cast<std::size_t>(f[j] - '0');
                ++j;
            }
            // The digits are consumed only when a "$" follows and the index is at least 1. In
            // "%5d" i stays on the 5, which is no known conversion, so the text is kept literally.
            if (j > i && j < f.size() && f[j] == '$' && n >= 1) {
                position = n - 1;
                i = j + 1;
            }
        }
        // Optional precision ".N".
        int precision = -1;
        if (i < f.size() && f[i] == '.') {
            std::size_t j = i + 1;
            int p = 0;
            while (j < f.size() && f[j] >= '0' && f[j] <= '9' && j - i <= 2) {
                p = p * 10 + (f[j] - '0');
                ++j;
            }
            // At most two digits are read, and a dot without digits isn't consumed: "%.f" stays as
            // it is.
            if (j > i + 1) {
                precision = p;
                i = j;
            }
        }
        // Length modifiers.
        while (i < f.size() && f[i] == 'l') {
            ++i;
        }
        // The text ended inside a placeholder, as in "100 %"; the rest is copied from its percent
        // sign.
        if (i >= f.size()) {
            out.append(f.substr(start));
            break;
        }
        const char conversion = f[i];
        // A precision is accepted only with "f", so "%.2d" and "%.2@" stay literal.
        const bool known = (conversion == '@' && precision < 0) ||
                           ((conversion == 'd' || conversion == 'i' || conversion == 'u') && precision < 0) ||
                           conversion == 'f';
        if (!known) {
            // Unknown conversions (a stray "%s" or "%n") are plain text.
            out.append(f.substr(start, i + 1 - start));
            ++i;
            continue;
        }
        ++i;
        // Only placeholders without an index advance the counter: in "%2$@ %@" the second one
        // takes the first argument.
        const std::size_t index = position ? *position : nextArgument++;
        if (index >= arguments.size()) {
            continue;
        }
        const FormatArgument& arg = arguments[index];
        if (conversion == '@') {
            out += argumentAsText(arg, locale);
        } else if (conversion == 'f') {
            // Without a precision, six digits are written, as printf does.
            out += argumentAsFixed(arg, precision < 0 ? 6 : precision, locale);
        } else {
            out += argumentAsInteger(arg, locale);
        }
    }
    return out;
}

} // namespace QVStrings

} // namespace quorvane
