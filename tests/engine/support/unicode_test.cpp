#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/support/unicode.h"

#include <utf8proc.h>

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

TEST(Unicode, EachPathComponentIsComposedOnItsOwn) {
    const std::string decomposed = "e\xCC\x81";
    EXPECT_EQ(unicode::nfcPerComponent(decomposed + "/bad\xFF/" + decomposed), "\xC3\xA9/bad\xFF/\xC3\xA9");
    EXPECT_EQ(unicode::nfcPerComponent("/a//b/"), "/a//b/");
    EXPECT_EQ(unicode::nfcPerComponent(""), "");
}

namespace {

std::string utf8(std::int32_t codePoint) {
    utf8proc_uint8_t bytes[4];
    const auto n = utf8proc_encode_char(codePoint, bytes);
    return std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
}

} // namespace

// Text without a lead byte from 0xCC up is returned without normalising it: every pair of characters
// below U+0300 is checked against the library's own NFC, and the first characters above still compose.
TEST(Unicode, TextBelowCombiningMarksIsItsOwnNFC) {
    for (std::int32_t a = 0x20; a < 0x300; ++a) {
        for (std::int32_t b = 0x20; b < 0x300; ++b) {
            const std::string text = utf8(a) + utf8(b);
            ASSERT_TRUE(unicode::isOwnNFC(text));
            utf8proc_uint8_t* normal = utf8proc_NFC(reinterpret_cast<const utf8proc_uint8_t*>(text.c_str()));
            ASSERT_NE(normal, nullptr);
            const std::string expected(reinterpret_cast<const char*>(normal));
            std::free(normal);
            ASSERT_EQ(text, expected) << a << " " << b;
            ASSERT_EQ(unicode::nfc(text), text);
        }
    }
    EXPECT_FALSE(unicode::isOwnNFC("A" + utf8(0x30A)));
    EXPECT_EQ(unicode::nfc("A" + utf8(0x30A)), utf8(0xC5));
    EXPECT_EQ(unicode::nfc(utf8(0x212B)), utf8(0xC5)); // a singleton above U+0300 still maps
    EXPECT_EQ(unicode::nfc("\xC0\x80"), "\xC0\x80");   // an overlong form is not UTF-8: unchanged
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

// The scan's category rules match ASCII patterns in text as it stands, ignoring the letter case of
// ASCII letters only, unless the text holds one of the letters outside ASCII that lower-case into
// ASCII: these must be exactly the two they know.
TEST(Unicode, OnlyTwoLettersOutsideASCIILowerCaseIntoIt) {
    std::vector<utf8proc_int32_t> folding;
    std::string lowered;
    for (utf8proc_int32_t cp = 0x80; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        utf8proc_uint8_t bytes[4];
        const auto n = utf8proc_encode_char(cp, bytes);
        ASSERT_TRUE(unicode::lowercasedInto(
            std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n)), lowered));
        if (std::any_of(lowered.begin(), lowered.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            folding.push_back(cp);
        }
    }
    EXPECT_EQ(folding, (std::vector<utf8proc_int32_t>{0x0130, 0x212A}));
}
