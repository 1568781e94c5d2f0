/*
 * Checks the conversions between seconds since 1970, held as a double, and their two other forms:
 * ISO 8601 text and whole nanoseconds. Text covers the years 0001 to 9999, and both the writer and
 * the reader return nothing outside that range. Nanoseconds are bounded by a signed 64-bit integer
 * instead, a much shorter span. Clamping moves a time that is too early or too late to the nearest
 * end, so that the writer accepts it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/support/timestamp.h"

using namespace quorvane;

TEST(Timestamp, WritesWholeSecondsUtc) {
    struct Case {
        double seconds;
        const char* text;
    };
    // Fractions round down, not toward zero: -0.1 belongs to the second before 1970. For the same
    // reason 253402300799.5 is still the last second of year 9999.
    const Case cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {-1, "1969-12-31T23:59:59Z"},
        {-0.1, "1969-12-31T23:59:59Z"},
        {1700000000.9, "2023-11-14T22:13:20Z"},
        {951782400, "2000-02-29T00:00:00Z"},
        {-62135596800, "0001-01-01T00:00:00Z"},
        {253402300799.5, "9999-12-31T23:59:59Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(iso8601String(Timestamp{c.seconds}), std::optional<std::string>(c.text)) << c.seconds;
    }
}

TEST(Timestamp, RefusesDatesOutsideTheYearRange) {
    // One second before the first writable time; the next line is one second after the last.
    EXPECT_FALSE(iso8601String(Timestamp{-62135596801}));
    EXPECT_FALSE(iso8601String(Timestamp{253402300800}));
    EXPECT_FALSE(iso8601String(Timestamp{std::nan("")}));
    EXPECT_FALSE(iso8601String(Timestamp{std::numeric_limits<double>::infinity()}));
}

TEST(Timestamp, ReadsZuluAndOffsets) {
    struct Case {
        const char* text;
        std::optional<double> seconds;
    };
    // An offset is subtracted to reach UTC: 02:00 at +02:00 is 0, and 00:00 at -01:30 is 90
    // minutes later, 5400. The range is checked on that result, so a local time inside the range
    // can still be refused. Fractions, a missing zone, a space for the T, hour 24 and days that do
    // not exist are refused as well.
    const Case cases[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"1969-12-31T23:59:59Z", -1},
        {"1970-01-01T02:00:00+02:00", 0},
        {"1970-01-01T00:00:00-01:30", 5400},
        {"0001-01-01T00:00:00Z", -62135596800},
        {"9999-12-31T23:59:59Z", 253402300799},
        {"2024-02-29T12:00:00Z", 1709208000},
        {"1970-01-01T00:00:00.5Z", std::nullopt},
        {"1970-01-01T00:00:00", std::nullopt},
        {"1970-01-01 00:00:00Z", std::nullopt},
        {"2023-02-29T00:00:00Z", std::nullopt},
        {"0000-01-01T00:00:00Z", std::nullopt},
        {"1970-01-01T24:00:00Z", std::nullopt},
        {"", std::nullopt},
        // Offsets that carry the time past either end of what can be written again.
        {"0001-01-01T00:00:00+01:00", std::nullopt},
        {"0001-01-01T00:59:59+01:00", std::nullopt},
        {"0001-01-01T01:00:00+01:00", -62135596800},
        {"9999-12-31T23:59:59-00:01", std::nullopt},
        {"9999-12-31T23:58:59-00:01", 253402300799},
    };
    for (const auto& c : cases) {
        const auto t = parseISO8601(c.text);
        if (c.seconds) {
            ASSERT_TRUE(t) << c.text;
            EXPECT_EQ(t->secondsSince1970, *c.seconds) << c.text;
        } else {
            EXPECT_FALSE(t) << c.text;
        }
    }
}

TEST(Timestamp, RoundTripsAcrossTheRange) {
    // The step is 997 days and 3661 seconds, so the date and the hour, minute and second all shift
    // on each pass. Whole seconds of this size are exact in a double, which is why the comparison
    // below needs no tolerance.
    for (double s = -62135596800; s < 253402300799; s += 86400.0 * 997 + 3661) {
        const auto text = iso8601String(Timestamp{s});
        ASSERT_TRUE(text);
        const auto back = parseISO8601(*text);
        ASSERT_TRUE(back) << *text;
        EXPECT_EQ(back->secondsSince1970, s) << *text;
    }
}

TEST(Timestamp, NanosecondsTruncateTowardZero) {
    EXPECT_EQ(nanosecondsSince1970(Timestamp{1.5}), 1500000000);
    // This is -1000000001.9 ns; rounding down, as the text form does, would give -1000000002.
    EXPECT_EQ(nanosecondsSince1970(Timestamp{-1.0000000019}), -1000000001);
    // 1e10 s is 1e19 ns, above the limit of about 9.22e18.
    EXPECT_FALSE(nanosecondsSince1970(Timestamp{1e10}));
    EXPECT_FALSE(nanosecondsSince1970(Timestamp{std::nan("")}));
}

TEST(Timestamp, NanosecondsRefuseWhatDoesNotFit) {
    const double inf = std::numeric_limits<double>::infinity();
    // 2^63 ns lies just past 9223372036.854775807 s; -2^63 ns itself fits.
    EXPECT_FALSE(nanosecondsSince1970(Timestamp{9223372036.854775807}));
    EXPECT_EQ(nanosecondsSince1970(Timestamp{-9223372036.854775808}), std::numeric_limits<std::int64_t>::min());
    // Doubles of this size lie about 1.9 microseconds apart, and just under 2^63 the products lie
    // 1024 apart, so the result is 2^63 - 1024.
    EXPECT_EQ(nanosecondsSince1970(Timestamp{9223372036.854774}), 9223372036854774784); // the largest below
    // Casting a double to an integer type that cannot hold it is undefined in C++, so these have
    // to be refused before the cast.
    for (const double seconds : {300000000000.0, -300000000000.0, 9.2e18, -9.2e18, 1e300, -1e300, inf, -inf,
                                 std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest()}) {
        EXPECT_FALSE(nanosecondsSince1970(Timestamp{seconds})) << seconds;
    }
}

TEST(Timestamp, ClampsIntoTheWritableRange) {
    constexpr double first = -62135596800; // 0001-01-01T00:00:00Z
    constexpr double last = 253402300799;  // 9999-12-31T23:59:59Z
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double seconds;
        double clamped;
    };
    // The upper limit is the end of the last second, not its start: last + 0.5 stays as it is,
    // while last + 1 falls back to last. At the lower end anything below first moves up to it.
    const Case cases[] = {
        {0, 0},
        {-1.5, -1.5},
        {first, first},
        {first + 0.5, first + 0.5},
        {first - 0.001, first},
        {first - 1, first},
        {last, last},
        {last + 0.5, last + 0.5}, // still written as the last second
        {last + 1, last},
        {last + 1.5, last},
        {300000000000, last},
        {-300000000000, first},
        {9.2e18, last},
        {-9.2e18, first},
        {std::numeric_limits<double>::max(), last},
        {std::numeric_limits<double>::lowest(), first},
        {inf, last},
        {-inf, first},
    };
    for (const auto& c : cases) {
        const Timestamp clamped = clampedToISO8601Range(Timestamp{c.seconds});
        EXPECT_EQ(clamped.secondsSince1970, c.clamped) << c.seconds;
        EXPECT_TRUE(iso8601String(clamped)) << c.seconds;
    }
    EXPECT_EQ(iso8601String(clampedToISO8601Range(Timestamp{300000000000})), "9999-12-31T23:59:59Z");
    EXPECT_EQ(iso8601String(clampedToISO8601Range(Timestamp{-300000000000})), "0001-01-01T00:00:00Z");
    // NaN is no time to move anywhere: it stays, and the writer still refuses it.
    EXPECT_TRUE(std::isnan(clampedToISO8601Range(Timestamp{std::nan("")}).secondsSince1970));
}
