/*
 * Feeds single lines of Markdown to parseAdviceLine() and compares the runs that come back, in
 * order and with their style flags. One table holds the lines with their expected runs, and one
 * loop checks them, so a new rule needs just a new row.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/features/ai/markdown_advice.h"

namespace quorvane::app {
namespace {

TEST(MarkdownAdvice, RunsKeepInlineStylesAndDropBlockSyntax) {
    // Names the text alone and leaves the style flags at the defaults of AdviceRun.
    auto plain = [](const char* text) { return AdviceRun{QString::fromUtf8(text)}; };
    auto styled = [](const char* text, bool bold, bool italic, bool code, bool strike, bool link) {
        return AdviceRun{QString::fromUtf8(text), bold, italic, code, strike, link};
    };
    struct Case {
        const char* line;
        std::vector<AdviceRun> runs;
    };
    // One line can give several runs: the first row yields a bold "b", a plain " und " that keeps
    // both its spaces, and an italic "i". HTML tags stay literal text, an image shrinks to its alt
    // text, and a blank line gives no runs at all.
    const std::vector<Case> cases = {
        {"**b** und *i*",
         {styled("b", true, false, false, false, false), plain(" und "),
          styled("i", false, true, false, false, false)}},
        {"`c`", {styled("c", false, false, true, false, false)}},
        {"~~weg~~", {styled("weg", false, false, false, true, false)}},
        {"[Doku](https://example.com)", {styled("Doku", false, false, false, false, true)}},
        {"# H", {plain("H")}},
        {"## Fazit", {plain("Fazit")}},
        {"- x", {plain("x")}},
        {"1. x", {plain("x")}},
        {"> zitiert", {plain("zitiert")}},
        {"<b>x</b>", {plain("<b>x</b>")}},
        {"<img src=\"file:///etc/passwd\">", {plain("<img src=\"file:///etc/passwd\">")}},
        {"![alt](file:///tmp/bild.png)", {plain("alt")}},
        // Lines that parse to no text at all stay readable as they were typed.
        {"---", {plain("---")}},
        {"```", {plain("```")}},
        {"![](file:///tmp/bild.png)", {plain("![](file:///tmp/bild.png)")}},
        {"   ", {}},
        {"&amp;", {plain("&")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const AdviceLineParse parse = parseAdviceLine(QString::fromUtf8(c.line));
        EXPECT_EQ(parse.runs, c.runs);
        // Has to be zero even for the rows that name a local file as an image source.
        EXPECT_EQ(parse.resourceRequests, 0);
    }
}

} // namespace
} // namespace quorvane::app
