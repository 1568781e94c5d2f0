/*
 * Checks how keys, arguments and byte counts become text in a given language. A lookup takes the
 * table entry, then the fallback passed in, then the key itself; substitution fills the
 * placeholders, with separators taken from a NumberLocale. Tests that depend on the user's
 * language open a LanguageScope before their first lookup, while plain substitution and byte sizes
 * are given their locale directly.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "engine/text/qv_strings.h"
#include "engine/vocabulary/native_scan_error.h"
#include "support/language_scope.h"

using namespace quorvane;

namespace {
using test::LanguageScope;
} // namespace

TEST(QVStrings, MissingKeysFallBack) {
    LanguageScope scope("de_DE.UTF-8");
    EXPECT_EQ(QVStrings::text("missing.key"), "missing.key");
    EXPECT_EQ(QVStrings::text("missing.key", ""), "missing.key");
    EXPECT_EQ(QVStrings::text("missing.key", "Hallo"), "Hallo");
    EXPECT_EQ(QVStrings::value("Nur Deutsch."), "Nur Deutsch.");
}

TEST(QVStrings, TableEntriesInTheUsersLanguage) {
    LanguageScope scope("en_US.UTF-8");
    // The table's English entry wins over the German fallback passed here, and the argument goes
    // in unchanged.
    EXPECT_EQ(QVStrings::format("test.greeting", "Hallo %@", {"Welt"}), "Hello Welt");
    EXPECT_EQ(NativeScanError(NativeScanError::Kind::cancelled).description(), "The scan was cancelled.");
    // A table entry with printf conversions it cannot satisfy stays harmless text.
    EXPECT_EQ(QVStrings::format("test.stray", "", {"x"}), "%s%s%nx");
}

TEST(QVStrings, GermanIsTheDefault) {
    LanguageScope scope("de_DE.UTF-8");
    EXPECT_EQ(QVStrings::format("test.greeting", "Hallo %@", {"Welt"}), "Hallo Welt");
    EXPECT_EQ(NativeScanError(NativeScanError::Kind::rootIsNotDirectory).description(),
              "Der ausgewählte Bereich ist weder ein Ordner noch ein Volume.");
}

TEST(QVStrings, FormatsNumbersWithTheLocale) {
    LanguageScope scope("de_DE.UTF-8");
    EXPECT_EQ(QVStrings::format("k", "%.1f GB", {1.5}), "1,5 GB");
    EXPECT_EQ(NumberLocale::current().integer(1234567, true), "1.234.567");
    const NumberLocale posix = NumberLocale::posix();
    struct Case {
        const char* format;
        std::vector<FormatArgument> args;
        const char* expected;
    };
    // Numbered placeholders pick their argument by position, so %2$@ takes "b". A placeholder
    // without an argument becomes nothing, a number is accepted for %@, and a lone percent sign at
    // the end stays as text.
    const std::vector<Case> cases = {
        {"%@ und %@", {"a", "b"}, "a und b"},
        {"%2$@ vor %1$@", {"a", "b"}, "b vor a"},
        {"%d/%ld/%lld", {1, 2, 3}, "1/2/3"},
        {"%.2f", {2.345}, "2.35"},
        {"100%%", {}, "100%"},
        {"[%@]", {}, "[]"},
        {"%@", {42}, "42"},
        {"end %", {}, "end %"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QVStrings::substitute(c.format, c.args, posix), c.expected) << c.format;
    }
}

// A GUI toolkit sets the process's C locale from the environment; the separators must still come
// only from the NumberLocale given.
TEST(QVStrings, NumbersIgnoreTheProcessCLocale) {
    LanguageScope scope("de_DE.UTF-8");
    // Copied into a string because a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    const NumberLocale german = NumberLocale::current();
    const std::string fixed = german.fixed(99.97, 2, true);
    const std::string grouped = german.fixed(1234.5, 1, true);
    const std::string substituted = QVStrings::substitute("%@", {2.5}, german);
    // The results are already held in strings, so the process's locale is put back before any
    // check and a failing one cannot leave it changed for later tests.
    std::setlocale(LC_NUMERIC, before.c_str());
    EXPECT_EQ(fixed, "99,97");
    EXPECT_EQ(grouped, "1.234,5");
    EXPECT_EQ(substituted, "2,5");
}

#include "engine/text/byte_format.h"

TEST(ByteFormat, MetricAndText) {
    struct Case {
        std::int64_t bytes;
        ByteMetric metric;
        const char* text;
    };
    // Units step by 1000. Values below 10 get one decimal and larger ones none, and that choice is
    // made before rounding: 9960 is 9.96 KB, so it shows as 10.0 KB and not 10 KB. Negative counts
    // are treated as zero.
    const Case cases[] = {
        {999, {999, "B"}, "999 B"},       {1000, {1, "KB"}, "1.0 KB"},     {1500000, {1.5, "MB"}, "1.5 MB"},
        {25000000, {25, "MB"}, "25 MB"},  {-5, {0, "B"}, "0.0 B"},         {0, {0, "B"}, "0.0 B"},
        {65536, {65.536, "KB"}, "66 KB"}, {9960, {9.96, "KB"}, "10.0 KB"}, {4000000000, {4, "GB"}, "4.0 GB"},
    };
    const NumberLocale english{".", ","};
    for (const auto& c : cases) {
        EXPECT_EQ(byteMetric(c.bytes), c.metric) << c.bytes;
        EXPECT_EQ(formatBytes(c.bytes, english), c.text) << c.bytes;
    }
    EXPECT_EQ(formatBytes(1500000, NumberLocale{",", "."}), "1,5 MB");
}

TEST(ByteFormat, MemoryStyleStepsBy1024) {
    struct Case {
        std::int64_t bytes;
        ByteMetric metric;
        const char* text;
    };
    constexpr std::int64_t gib = std::int64_t(1) << 30;
    // With steps of 1024, 1023 is still bytes and needs the group separator. 1000000000 is below
    // 2^30, so it stays in MB: divided by 1048576 it is 953.67, shown as 954.
    const Case cases[] = {
        {1023, {1023, "B"}, "1,023 B"},
        {1024, {1, "KB"}, "1.0 KB"},
        {1536 * 1024, {1.5, "MB"}, "1.5 MB"},
        {3 * gib, {3, "GB"}, "3.0 GB"},
        {16 * gib, {16, "GB"}, "16 GB"},
        {1000000000, {1000000000 / 1073741824.0, "MB"}, "954 MB"},
        {-1, {0, "B"}, "0.0 B"},
        {2048 * gib, {2, "TB"}, "2.0 TB"},
    };
    const NumberLocale english{".", ","};
    for (const auto& c : cases) {
        EXPECT_EQ(memoryByteMetric(c.bytes).unit, c.metric.unit) << c.bytes;
        EXPECT_EQ(formatMemoryBytes(c.bytes, english), c.text) << c.bytes;
    }
    EXPECT_EQ(formatMemoryBytes(3 * gib, NumberLocale{",", "."}), "3,0 GB");
}
