// Names in the engine's texts (errors, a journal's reasons) show controls as visible marks, so a
// line feed in a name never breaks a line and a direction control never reorders one.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "engine/cleanup/cleanup_failure_text.h"
#include "engine/cleanup/cleanup_plan_preparation_error.h"
#include "engine/support/platform_error.h"
#include "engine/text/shown_text.h"

using namespace quorvane;

TEST(ShownText, ControlsShowAsMarksAndRightToLeftNamesAreIsolated) {
    struct Case {
        std::string path;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"/home/u/Urlaubsfoto.jpg", "/home/u/Urlaubsfoto.jpg"},
        {"/home/u/two\nlines", "/home/u/two[U+000A]lines"},
        {"/a/\u202Egpj.exe", "/a/[U+202E]gpj.exe"},
        {"/a/tab\there\x7f", "/a/tab[U+0009]here[U+007F]"},
        {"/a/\u05E9\u05DC\u05D5\u05DD/b", "/a/\u2068\u05E9\u05DC\u05D5\u05DD\u2069/b"},
        {"/a/not\xFFutf8", "/a/not\xFFutf8"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text::shownPath(c.path), c.shown) << c.path;
    }
    EXPECT_EQ(text::shownName("a/b"), "a/b");
    EXPECT_EQ(text::markedControls("x\u2028y"), "x[U+2028]y");
}

TEST(ShownText, APreparationErrorNamesItsPathOnOneLine) {
    const std::string path = "/home/u/Urlaub\n2024/foto.jpg";
    const CleanupPlanPreparationError error(CleanupPlanPreparationError::Kind::pathUnavailable, path);
    EXPECT_EQ(std::string(error.what()), "Das Ziel ist nicht mehr verfügbar: /home/u/Urlaub[U+000A]2024/foto.jpg");
    EXPECT_EQ(error.path(), path) << "the payload stays as it is";
}

// Characters drawn as nothing: a name holding one must never read like the name without it, so the
// engine's texts show each by its mark, in the name itself, in a preparation's error and in a
// journal's line. The joiners, selectors and tags a window may draw as part of an emoji are marked
// here wherever they stand: the engine draws no sequence.
TEST(ShownText, InvisibleCharactersShowAsMarksInEveryTextOfTheEngine) {
    struct Case {
        const char* label;
        std::string character;
        std::string mark;
    };
    const std::vector<Case> cases = {
        {"zero-width space", "\u200B", "[U+200B]"},
        {"word joiner", "\u2060", "[U+2060]"},
        {"invisible times", "\u2062", "[U+2062]"},
        {"byte order mark", "\uFEFF", "[U+FEFF]"},
        {"soft hyphen", "\u00AD", "[U+00AD]"},
        {"combining grapheme joiner", "\u034F", "[U+034F]"},
        {"Hangul choseong filler", "\u115F", "[U+115F]"},
        {"Hangul filler", "\u3164", "[U+3164]"},
        {"halfwidth Hangul filler", "\uFFA0", "[U+FFA0]"},
        {"Mongolian vowel separator", "\u180E", "[U+180E]"},
        {"Khmer inherent vowel", "\u17B4", "[U+17B4]"},
        {"interlinear annotation", "\uFFF9", "[U+FFF9]"},
        {"shorthand format control", "\U0001BCA0", "[U+1BCA0]"},
        {"musical format control", "\U0001D173", "[U+1D173]"},
        {"language tag", "\U000E0001", "[U+E0001]"},
        {"tag letter", "\U000E0041", "[U+E0041]"},
        {"cancel tag", "\U000E007F", "[U+E007F]"},
        {"zero-width joiner", "\u200D", "[U+200D]"},
        {"zero-width non-joiner", "\u200C", "[U+200C]"},
        {"emoji presentation selector", "\uFE0F", "[U+FE0F]"},
        {"ideographic variation selector", "\U000E0100", "[U+E0100]"},
        {"Mongolian variation selector", "\u180B", "[U+180B]"},
        {"left-to-right mark", "\u200E", "[U+200E]"},
        {"right-to-left override", "\u202E", "[U+202E]"},
        {"line feed", "\n", "[U+000A]"},
        {"delete", "\x7F", "[U+007F]"},
        {"next line", "\u0085", "[U+0085]"},
        {"line separator", "\u2028", "[U+2028]"},
    };
    const std::string hebrew = "\u05E9\u05DC\u05D5\u05DD";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A name read left to right, and one a right-to-left word keeps in its isolate.
        for (const bool rightToLeft : {false, true}) {
            const std::string stem = rightToLeft ? hebrew : "report";
            const std::string name = stem + c.character + ".pdf";
            const std::string shown = rightToLeft ? "\u2068" + stem + c.mark + ".pdf\u2069" : stem + c.mark + ".pdf";
            const std::string path = "/home/u/" + name;
            EXPECT_EQ(text::markedControls(name), stem + c.mark + ".pdf");
            EXPECT_EQ(text::shownName(name), shown);
            EXPECT_EQ(text::shownPath(path), "/home/u/" + shown);

            const CleanupPlanPreparationError refused(CleanupPlanPreparationError::Kind::pathUnavailable, path);
            EXPECT_EQ(std::string(refused.what()), "Das Ziel ist nicht mehr verfügbar: /home/u/" + shown);

            const std::string line = cleanupFailureText(PlatformError("remove", path, EACCES), &path);
            EXPECT_EQ(line, "\u201E/home/u/" + shown + "\u201C konnte nicht gelöscht werden: Zugriff verweigert");
            EXPECT_EQ(line.find(c.character), std::string::npos) << line;
        }
    }
    // Marked or not, the characters of a name the engine draws stay as they are.
    EXPECT_EQ(text::shownName("\u00C9t\u00E9 \U0001F600 e\u0301.txt"), "\u00C9t\u00E9 \U0001F600 e\u0301.txt");
    EXPECT_FALSE(text::isShownAsMark(0x200D));
    EXPECT_TRUE(text::isMarkedOutsideSequences(0x200D));
    EXPECT_TRUE(text::isShownAsMark(0x200B));
}
