// Names in the engine's texts (errors, a journal's reasons) show controls as visible marks, so a
// line feed in a name never breaks a line and a direction control never reorders one.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/cleanup/cleanup_plan_preparation_error.h"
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
