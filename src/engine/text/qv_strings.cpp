#include "engine/text/qv_strings.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace quorvane {

namespace {

using Table = std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>>;

std::string executablePath() {
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

Table loadTable() {
    Table table;
    const std::string exe = executablePath();
    if (exe.empty()) {
        return table;
    }
    std::ifstream in(exe + ".resources/Localizable.json");
    if (!in) {
        return table;
    }
    std::ostringstream text;
    text << in.rdbuf();
    const auto json = nlohmann::json::parse(text.str(), nullptr, false);
    if (!json.is_object()) {
        return table;
    }
    for (auto lang = json.begin(); lang != json.end(); ++lang) {
        if (!lang->is_object()) {
            continue;
        }
        auto& entries = table[lang.key()];
        for (auto e = lang->begin(); e != lang->end(); ++e) {
            if (e->is_string()) {
                entries.emplace(e.key(), e->get<std::string>());
            }
        }
    }
    return table;
}

// Loaded once per process and immutable afterwards.
const Table& mainTable() {
    static const Table table = loadTable();
    return table;
}

const std::string* lookup(std::string_view key) {
    const Table& table = mainTable();
    if (table.empty()) {
        return nullptr;
    }
    const auto lang = table.find(QVStrings::currentLanguage());
    if (lang == table.end()) {
        return nullptr;
    }
    const auto it = lang->second.find(key);
    return it == lang->second.end() ? nullptr : &it->second;
}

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
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", d);
    std::string s(buf);
    const auto dot = s.find('.');
    if (dot != std::string::npos) {
        s.replace(dot, 1, locale.decimalSeparator);
    }
    return s;
}

std::string argumentAsInteger(const FormatArgument& arg, const NumberLocale& locale) {
    if (const auto* i = std::get_if<std::int64_t>(&arg.value)) {
        return locale.integer(*i);
    }
    if (const auto* d = std::get_if<double>(&arg.value)) {
        if (*d != *d || *d >= 9.2e18 || *d <= -9.2e18) {
            return "0";
        }
        return locale.integer(static_cast<std::int64_t>(*d));
    }
    return std::get<std::string>(arg.value);
}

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
    const std::size_t cut = locale.find_first_of("_.@");
    if (cut != std::string::npos) {
        locale.resize(cut);
    }
    if (locale == "C" || locale == "POSIX") {
        return {};
    }
    return locale;
}

std::string value(std::string_view key) {
    if (const std::string* found = lookup(key)) {
        return *found;
    }
    return std::string(key);
}

std::string text(std::string_view key, std::optional<std::string_view> fallback) {
    if (const std::string* found = lookup(key)) {
        return *found;
    }
    if (fallback && !fallback->empty()) {
        return std::string(*fallback);
    }
    return std::string(key);
}

std::string format(std::string_view key, std::string_view fallback, const std::vector<FormatArgument>& arguments) {
    return format(key, fallback, arguments, NumberLocale::current());
}

std::string format(std::string_view key, std::string_view fallback, const std::vector<FormatArgument>& arguments,
                   const NumberLocale& locale) {
    return substitute(text(key, fallback), arguments, locale);
}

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
            if (j > i + 1) {
                precision = p;
                i = j;
            }
        }
        // Length modifiers.
        while (i < f.size() && f[i] == 'l') {
            ++i;
        }
        if (i >= f.size()) {
            out.append(f.substr(start));
            break;
        }
        const char conversion = f[i];
        const bool known = (conversion == '@' && precision < 0) || ((conversion == 'd' || conversion == 'i' ||
                            conversion == 'u') && precision < 0) || conversion == 'f';
        if (!known) {
            // Unknown conversions (a stray "%s" or "%n") are plain text.
            out.append(f.substr(start, i + 1 - start));
            ++i;
            continue;
        }
        ++i;
        const std::size_t index = position ? *position : nextArgument++;
        if (index >= arguments.size()) {
            continue;
        }
        const FormatArgument& arg = arguments[index];
        if (conversion == '@') {
            out += argumentAsText(arg, locale);
        } else if (conversion == 'f') {
            out += argumentAsFixed(arg, precision < 0 ? 6 : precision, locale);
        } else {
            out += argumentAsInteger(arg, locale);
        }
    }
    return out;
}

} // namespace QVStrings

} // namespace quorvane
