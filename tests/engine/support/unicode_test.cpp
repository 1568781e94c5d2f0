#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/support/unicode.h"

using namespace quorvane;

TEST(Unicode, PrecomposedAndDecomposedAreEquivalent) {
    const std::string precomposed = "\xC3\xA9"; // é
    const std::string decomposed = "e\xCC\x81"; // e + combining acute
    EXPECT_EQ(unicode::nfc(decomposed), precomposed);
    EXPECT_TRUE(unicode::equalNFC(precomposed, decomposed));
    EXPECT_EQ(unicode::compareNFC(precomposed, decomposed), 0);
    EXPECT_EQ(unicode::compareNFC("f", decomposed), -1); // U+0066 < U+00E9
    EXPECT_EQ(unicode::compareNFC(precomposed + "a", decomposed + "b"), -1);
}

TEST(Unicode, InvalidUtf8FallsBackToBytes) {
    const std::string bad1 = "a\xff";
    const std::string bad2 = "a\xfe";
    EXPECT_FALSE(unicode::isValidUTF8(bad1));
    EXPECT_EQ(unicode::nfc(bad1), bad1);
    EXPECT_EQ(unicode::compareNFC(bad1, bad2), 1);
    EXPECT_EQ(unicode::lowercased("A\xff"), "A\xff");
    EXPECT_EQ(unicode::graphemeCount(bad1), 2u);
    EXPECT_EQ(unicode::sanitizedUTF8(bad1), "a\xEF\xBF\xBD");
}

TEST(Unicode, LowercasingAndGraphemes) {
    EXPECT_EQ(unicode::lowercased("ÄÖÜ ABC"), "äöü abc");
    EXPECT_EQ(unicode::graphemeCount("e\xCC\x81"
                                     "a"),
              2u);
    EXPECT_EQ(unicode::graphemeCount(""), 0u);
    EXPECT_EQ(unicode::graphemeCount("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"), 1u); // one flag
}
