#pragma once

#include <vector>

#include <QString>

namespace quorvane::app {

// The answer's lines: CRLF becomes LF, then every LF splits, empty pieces kept, so a blank line is an
// empty entry and a trailing line break a final one.
std::vector<QString> adviceLines(const QString& text);

// A piece of one line with its inline styling. Sizes, bullets, numbers and quote marks are gone.
struct AdviceRun {
    QString text;
    bool bold = false;
    bool italic = false;
    bool code = false;
    bool strikethrough = false;
    bool link = false;
    bool operator==(const AdviceRun&) const = default;
};

// One line parsed by itself, and how often the parse asked for a resource (an image, a style
// sheet); nothing asked for is ever loaded.
struct AdviceLineParse {
    std::vector<AdviceRun> runs;
    int resourceRequests = 0;
};

// The line as Markdown (GitHub dialect, raw HTML kept as text): its text runs. An image gives its
// alt text. A line that is not blank but yields no text (a rule, a lone fence) comes back as plain
// text; a blank line yields no run.
AdviceLineParse parseAdviceLine(const QString& line);
inline std::vector<AdviceRun> adviceRuns(const QString& line) { return parseAdviceLine(line).runs; }

} // namespace quorvane::app
