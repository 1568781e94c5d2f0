#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/support/timestamp.h"

using namespace quorvane;

TEST(Timestamp, WritesWholeSecondsUtc) {
    struct Case {
        double seconds;
        const char* text;
    };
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
    EXPECT_EQ(nanosecondsSince1970(Timestamp{-1.0000000019}), -1000000001);
    EXPECT_FALSE(nanosecondsSince1970(Timestamp{1e10}));
    EXPECT_FALSE(nanosecondsSince1970(Timestamp{std::nan("")}));
}
