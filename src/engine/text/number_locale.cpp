/*
 * Writes integers and fixed-point numbers with separators held in a NumberLocale value, not with
 * the process's C locale. The digits are first produced plain, then grouped and joined with the
 * decimal separator, and the sign is put back last.
 */
#include "engine/text/number_locale.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <langinfo.h>
#include <locale.h>

namespace quorvane {

namespace {

// Expects digits without a sign and groups them by three from the right. "1234567" has a head of
// 1, so separators go before indexes 1 and 4.
std::string groupDigits(const std::string& digits, const std::string& separator) {
    if (separator.empty() || digits.size() <= 3) {
        return digits;
    }
    std::string out;
    const std::size_t head = digits.size() % 3;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // The test i >= head is needed because i - head is unsigned: with "12345" (head 2) and i =
        // 1 it wraps to a multiple of 3, which would give "1,2,345".
        if (i != 0 && (i - head) % 3 == 0 && i >= head) {
            out += separator;
        }
        out.push_back(digits[i]);
    }
    return out;
}

} // namespace

NumberLocale NumberLocale::current() {
    locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr)) {
        return posix();
    }
    NumberLocale result;
    const char* radix = nl_langinfo_l(RADIXCHAR, loc);
    const char* thousands = nl_langinfo_l(THOUSEP, loc);
    result.decimalSeparator = radix && *radix ? radix : ".";
    result.groupingSeparator = thousands ? thousands : "";
    // Freed only now: the strings from nl_langinfo_l belong to loc, and the assignments above have
    // copied them.
    freelocale(loc);
    return result;
}

std::string NumberLocale::integer(std::int64_t value, bool grouped) const {
    const bool negative = value < 0;
    // Magnitude through unsigned so INT64_MIN is safe.
    const std::uint64_t magnitude =
        negative ? static_cast<std::uint64_t>(-(value + 1)) + 1u : static_cast<std::uint64_t>(value);
    std::string digits = std::to_string(magnitude);
    if (grouped) {
        digits = groupDigits(digits, groupingSeparator);
    }
    return negative ? "-" + digits : digits;
}

std::string NumberLocale::fixed(double value, int fractionDigits, bool grouped) const {
    if (!std::isfinite(value)) {
        return std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf");
    }
    if (fractionDigits < 0) {
        fractionDigits = 0;
    }
    // With at most 30 fraction digits the longest result, 309 whole digits with sign and point,
    // fits the 512-byte buffer.
    if (fractionDigits > 30) {
        fractionDigits = 30;
    }
    // to_chars ignores the process's C locale (a GUI toolkit sets it from the environment), so the
    // only separators are the ones added below.
    char buf[512];
    const auto written = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, fractionDigits);
    std::string s(buf, written.ec == std::errc() ? written.ptr : buf);
    bool negative = false;
    // The sign comes off before grouping, which would otherwise count it as a digit and turn
    // "-123" into "-,123".
    if (!s.empty() && s[0] == '-') {
        negative = true;
        s.erase(0, 1);
    }
    const std::size_t dot = s.find('.');
    std::string whole = dot == std::string::npos ? s : s.substr(0, dot);
    const std::string fraction = dot == std::string::npos ? std::string() : s.substr(dot + 1);
    if (grouped) {
        whole = groupDigits(whole, groupingSeparator);
    }
    std::string out = negative ? "-" + whole : whole;
    if (!fraction.empty()) {
        out += decimalSeparator + fraction;
    }
    return out;
}

} // namespace quorvane
