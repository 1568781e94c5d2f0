#pragma once

#include <vector>

#include <QString>

namespace quorvane::app {

// The answer's lines: CRLF becomes LF, then every LF splits, empty pieces kept, so a blank line is an
// empty entry and a trailing line break a final one.
std::vector<QString> adviceLines(const QString& text);

// A piece of text with its inline styling. A link's text is an ordinary run followed by its address
// as a run of its own (`address`); nothing in the answer is ever followed.
struct AdviceRun {
    QString text;
    bool bold = false;
    bool italic = false;
    bool code = false;
    bool strikethrough = false;
    bool address = false;
    bool operator==(const AdviceRun&) const = default;
};

// One inline text parsed by itself, and how often the parse asked for a resource (an image, a style
// sheet); nothing asked for is ever loaded.
struct AdviceLineParse {
    std::vector<AdviceRun> runs;
    int resourceRequests = 0;
};

// The text as inline Markdown (GitHub dialect, raw HTML kept as text): its runs. Block syntax at its
// start (a hash, a bullet, a number and a full stop) is text here: blocks are found line by line by
// parseAdvice. A link keeps its text and adds its address in parentheses (once, when the text is the
// address); an image gives its alt text and its address the same way. A text that is not blank but
// yields nothing comes back as plain text; a blank one yields no run.
AdviceLineParse parseAdviceLine(const QString& line);
inline std::vector<AdviceRun> adviceRuns(const QString& line) { return parseAdviceLine(line).runs; }

enum class AdviceBlockKind {
    gap,       // an empty line
    paragraph, // one line of running text
    heading,   // "# …" to "###### …", or a line underlined with "=" or "-"
    listItem,  // "- …", "* …", "+ …", "7. …", "7) …"
    quote,     // "> …"
    code,      // one line inside a fenced block, verbatim
    rule,      // "---", "***", "___"
    table,     // a header line, a delimiter line, then its rows
};

enum class AdviceAlignment { leading, center, trailing };

// One row of the answer as shown. Each line of the answer gives one block, except a table, which
// takes all its lines.
struct AdviceBlock {
    AdviceBlockKind kind = AdviceBlockKind::paragraph;
    // A heading's level (1 to 6); a quote's depth (1 and more).
    int level = 0;
    // How many list levels the row sits in: an item's own level counts (the outermost item is 1), a
    // line indented under an item continues it one level deeper than its marker.
    int listDepth = 0;
    // A list item's marker as shown: its number as written ("7.", "7)") or a bullet.
    QString marker;
    std::vector<AdviceRun> runs;
    // A table: the alignment of each column, and its rows, the header first; every row has one cell
    // per column.
    std::vector<AdviceAlignment> columns;
    std::vector<std::vector<std::vector<AdviceRun>>> rows;
    bool operator==(const AdviceBlock&) const = default;
};

struct AdviceDocument {
    std::vector<AdviceBlock> blocks;
    int resourceRequests = 0;
};

// The answer as Markdown, read line by line as it was written: every line stays a row of its own
// (a single line break is kept), list numbers stay as written, a table becomes rows of cells. Raw
// HTML stays text and no resource is loaded. Direction controls and invisible characters in the
// text show as their marks (`shownFileContent`: a tab stays a tab).
AdviceDocument parseAdvice(const QString& markdown);

} // namespace quorvane::app
