/*
 * Converts between a floating-point count of seconds and whole-second ISO 8601 text, with integer
 * calendar arithmetic that does not depend on the machine's time zone. Writing floors to the
 * second, splits off the days and turns them into a date; parsing checks the fields, turns the
 * date into days and subtracts the zone offset. Both keep to the years 0001 to 9999, so a time
 * that was parsed can be written again.
 */
#include "engine/support/timestamp.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace quorvane {

namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years start in March here, which puts the leap day at the end: 2000-02-29 counts as part of
    // 1999.
    y -= m <= 2;
    // Rounds down for negative years as well, which keeps yoe within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Day within the March-based year: January has month index 10, and (153 * 10 + 2) / 5 = 306,
    // the days from March to December.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era has 146097 days, and 719468 days separate 0000-03-01 from 1970-01-01. For 1970-01-01,
    // era is 4 and doe 135080: 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365. The last day of an era, 146096, thus gives
    // year 399, where a plain division would give 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the calendar year after the March-based one.
    y += m <= 2;
}

bool isLeap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned daysInMonth(std::int64_t y, unsigned m) {
    static constexpr unsigned table[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : table[m - 1];
}

// Accepts decimal digits only, no sign or space, and leaves out untouched on failure.
bool digits(std::string_view s, std::size_t pos, std::size_t count, unsigned& out) {
    if (pos + count > s.size()) {
        return false;
    }
    unsigned v = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        const char c = s[i];
        if (c < '0' || c > '9') {
            return false;
        }
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    out = v;
    return true;
}

constexpr std::int64_t kMinSeconds = -62135596800; // 0001-01-01T00:00:00Z
constexpr std::int64_t kMaxSeconds = 253402300799; // 9999-12-31T23:59:59Z

} // namespace

Timestamp Timestamp::now() {
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // A double resolves roughly a quarter of a microsecond at present-day dates, so the clock's
    // last digits are rounded.
    return Timestamp{static_cast<double>(ns) / 1e9};
}

std::optional<std::int64_t> nanosecondsSince1970(Timestamp t) {
    // Tested while still a double, since casting a value that int64 cannot hold is undefined
    // behaviour. -2^63 itself fits, hence the strict lower comparison.
    const double ns = std::trunc(t.secondsSince1970 * 1e9);
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (!std::isfinite(ns) || ns >= 9223372036854775808.0 || ns < -9223372036854775808.0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(ns);
}

std::optional<std::string> iso8601String(Timestamp t) {
    const double floored = std::floor(t.secondsSince1970);
    if (!std::isfinite(floored) || floored < static_cast<double>(kMinSeconds) ||
        floored > static_cast<double>(kMaxSeconds)) {
        return std::nullopt;
    }
    const auto secs = static_cast<std::int64_t>(floored);
    std::int64_t days = secs / 86400;
    std::int64_t rem = secs % 86400;
    // Division rounds towards zero, so times before 1970 need a correction: -1 gives days 0 and
    // rem -1, which become day -1 and second 86399, or 23:59:59.
    if (rem < 0) {
        rem += 86400;
        days -= 1;
    }
    std::int64_t y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", static_cast<long long>(y), m, d,
                  static_cast<long long>(rem / 3600), static_cast<long long>((rem / 60) % 60),
                  static_cast<long long>(rem % 60));
    return std::string(buf);
}

Timestamp clampedToISO8601Range(Timestamp t) {
    // The writer floors to the second, so everything below the next second still writes as the last.
    if (t.secondsSince1970 < static_cast<double>(kMinSeconds)) {
        return Timestamp{static_cast<double>(kMinSeconds)};
    }
    if (t.secondsSince1970 >= static_cast<double>(kMaxSeconds + 1)) {
        return Timestamp{static_cast<double>(kMaxSeconds)};
    }
    return t;
}

std::optional<Timestamp> parseISO8601(std::string_view s) {
    unsigned y, mo, d, h, mi, se;
    // The size test comes first because the fixed positions are indexed after it: 19 characters of
    // date and time, then at least one for the zone.
    if (s.size() < 20 || !digits(s, 0, 4, y) || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
        !digits(s, 8, 2, d) || s[10] != 'T' || !digits(s, 11, 2, h) || s[13] != ':' || !digits(s, 14, 2, mi) ||
        s[16] != ':' || !digits(s, 17, 2, se)) {
        return std::nullopt;
    }
    // mo has to be checked before daysInMonth, which uses it as a table index. Second 60 is
    // refused, so leap seconds do not parse.
    if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > daysInMonth(y, mo) || h > 23 || mi > 59 || se > 59) {
        return std::nullopt;
    }
    std::int64_t offset = 0;
    const std::string_view zone = s.substr(19);
    if (zone == "Z") {
        offset = 0;
    } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
        unsigned oh, om;
        if (!digits(zone, 1, 2, oh) || !digits(zone, 4, 2, om) || oh > 23 || om > 59) {
            return std::nullopt;
        }
        offset = static_cast<std::int64_t>(oh) * 3600 + static_cast<std::int64_t>(om) * 60;
        if (zone[0] == '-') {
            offset = -offset;
        }
    } else {
        return std::nullopt;
    }
    // The offset says how far local time is ahead of UTC, so it is subtracted:
    // 1970-01-01T01:00:00+01:00 gives 3600 - 3600 = 0.
    const std::int64_t secs = daysFromCivil(y, mo, d) * 86400 + static_cast<std::int64_t>(h) * 3600 +
                              static_cast<std::int64_t>(mi) * 60 + se - offset;
    // An offset can carry a date at either end past what the writer accepts: a time that could
    // not be written again is not read either.
    if (secs < kMinSeconds || secs > kMaxSeconds) {
        return std::nullopt;
    }
    return Timestamp{static_cast<double>(secs)};
}

} // namespace quorvane
