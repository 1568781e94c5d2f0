#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// A point in time: seconds since 1970-01-01T00:00:00Z, with sub-second precision.
struct Timestamp {
    double secondsSince1970 = 0;

    static Timestamp now();
    auto operator<=>(const Timestamp&) const = default;
    bool operator==(const Timestamp&) const = default;
};

// Seconds × 1e9 truncated toward zero; absent when not finite or outside the int64 range.
std::optional<std::int64_t> nanosecondsSince1970(Timestamp t);

// Whole-second UTC text "YYYY-MM-DDThh:mm:ssZ" (the time is floored to the second).
// Absent when the date lies outside the years 0001–9999 or is not finite.
std::optional<std::string> iso8601String(Timestamp t);

// The nearest time that iso8601String can write: a time before 0001-01-01T00:00:00Z becomes that
// second, one from 10000-01-01T00:00:00Z on becomes 9999-12-31T23:59:59Z (infinities included).
// Times inside the range, and NaN, which is no time at all, come back unchanged.
Timestamp clampedToISO8601Range(Timestamp t);

// Reads "YYYY-MM-DDThh:mm:ss" followed by "Z" or "±hh:mm"; fractions are rejected.
std::optional<Timestamp> parseISO8601(std::string_view text);

} // namespace quorvane
