/*
 * Checks the strict JSON layer in both directions: decoding throws JsonError when a value has the
 * wrong type or range, and encoding refuses values its text form cannot hold. Single values come
 * first, then key access on objects, the compact writer and dates written as text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/support/json.h"

using namespace quorvane;

TEST(StrictJson, Int64RejectsWhatIsNotAnInteger) {
    // 9223372036854775808 is 2^63, one past the largest value, and 1e30 is whole but far too big,
    // so the range is refused as well as the type.
    for (const char* text : {"true", "1.5", "9223372036854775808", "null", "\"1\"", "1e30"}) {
        const Json j = Json::parse(text);
        EXPECT_THROW(decodeJson<std::int64_t>(j), JsonError) << text;
    }
    EXPECT_EQ(decodeJson<std::int64_t>(Json::parse("9223372036854775807")), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(decodeJson<std::int64_t>(Json::parse("-9223372036854775808")), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(decodeJson<std::int64_t>(Json::parse("3.0")), 3);
}

TEST(StrictJson, DoubleAcceptsIntegersAndRefusesToWriteNonFinite) {
    EXPECT_EQ(decodeJson<double>(Json::parse("3")), 3.0);
    EXPECT_THROW(decodeJson<double>(Json::parse("true")), JsonError);
    EXPECT_THROW(encodeJson(std::nan("")), JsonError);
    EXPECT_THROW(encodeJson(std::numeric_limits<double>::infinity()), JsonError);
}

TEST(StrictJson, RequiredAndOptionalKeys) {
    const Json o = Json::parse(R"({"a": 1, "n": null, "s": "x", "extra": [1]})");
    EXPECT_EQ(required<std::int64_t>(o, "a"), 1);
    EXPECT_THROW(required<std::int64_t>(o, "missing"), JsonError);
    EXPECT_THROW(required<std::int64_t>(o, "n"), JsonError);
    EXPECT_FALSE(optional<std::int64_t>(o, "missing"));
    EXPECT_FALSE(optional<std::int64_t>(o, "n"));
    // A null counts as absent, but a present value of the wrong type still throws instead of
    // passing for a missing key.
    EXPECT_THROW(optional<std::int64_t>(o, "s"), JsonError);

    Json out = Json::object();
    putOptional(out, "absent", std::optional<std::int64_t>{});
    putOptional(out, "present", std::optional<std::int64_t>{7});
    EXPECT_FALSE(out.contains("absent"));
    EXPECT_EQ(out["present"], 7);
}

TEST(StrictJson, WritesSlashUnescapedAndReplacesInvalidUtf8) {
    Json o = Json::object();
    o["p"] = "/a/b";
    o["bad"] = std::string("x\xff");
    // The lone 0xFF byte becomes U+FFFD, the bytes EF BF BD, and bad comes before p although p was
    // set first.
    EXPECT_EQ(dumpCompact(o), "{\"bad\":\"x\xEF\xBF\xBD\",\"p\":\"/a/b\"}");
    EXPECT_THROW(parseJson("{"), JsonError);
}

TEST(StrictJson, DatesAreWholeSecondText) {
    // The fraction is dropped: 1.9 is written as second 1.
    EXPECT_EQ(encodeJson(Timestamp{1.9}), "1970-01-01T00:00:01Z");
    EXPECT_THROW(decodeJson<Timestamp>(Json::parse("\"1970-01-01T00:00:01.5Z\"")), JsonError);
    EXPECT_THROW(encodeJson(Timestamp{1e13}), JsonError);
}
