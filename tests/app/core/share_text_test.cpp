/*
 * Pins how a share just short of the whole is written: 99.6 at 0 digits would round to 100 and so
 * reads "> 99", while 99.4 rounds down to a plain "99".
 */
#include <gtest/gtest.h>

#include "app/core/share_text.h"

namespace quorvane::app {
namespace {

// The decimal separator comes first, as "100,00" shows.
const NumberLocale kGermanShare{",", "."};

TEST(ShareText, ShortOfFullNeverReadsAsFull) {
    struct Case {
        double percent;
        int digits;
        const char* text;
    };
    const Case cases[] = {
        {100, 0, "100"},          {100, 2, "100,00"},        {99.6, 0, "> 99"},        {99.4, 0, "99"},
        {99.99994, 2, "> 99,99"}, {99.99, 2, "99,99"},       {87.4, 0, "87"},          {0, 0, "0"},
        {100.4, 0, "100"},        {99.99994, 5, "99,99994"}, {99.999999, 1, "> 99,9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.percent) + " at " + std::to_string(c.digits));
        EXPECT_EQ(shareText(c.percent, c.digits, kGermanShare), c.text);
    }
}

} // namespace
} // namespace quorvane::app
