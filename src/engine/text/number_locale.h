#pragma once

#include <cstdint>
#include <string>

namespace quorvane {

// The separators of the user's number locale; injectable so tests pin them.
struct NumberLocale {
    std::string decimalSeparator = ".";
    std::string groupingSeparator; // empty: no grouping

    // From the environment (LC_ALL, LC_NUMERIC, LANG); "C" when that locale is missing.
    static NumberLocale current();
    static NumberLocale posix() { return NumberLocale{".", ""}; }

    std::string integer(std::int64_t value, bool grouped = false) const;
    // Fixed-point with `fractionDigits` digits, rounded half away from zero as printf does.
    std::string fixed(double value, int fractionDigits, bool grouped = false) const;
};

} // namespace quorvane
