/*
 * Turns Markdown text into a flat list of styled blocks, in two layers. parseAdvice walks the
 * lines once, finds block syntax with its own patterns and hands the inline text to
 * parseAdviceLine, which lets a short-lived QTextDocument parse it and reads the runs back from
 * the fragments. From line to line the walk carries the open fence, the marker columns of the open
 * list items and whether the last line was a plain paragraph. Several patterns can fit one line,
 * so the order of the tests decides what it becomes. Control characters are marked in a last pass,
 * once all syntax has been read.
 */
#include "app/features/ai/markdown_advice.h"

#include <algorithm>
#include <optional>

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QUrl>
#include <QVariant>

#include "app/core/shown_text.h"

namespace quorvane::app {

namespace {

// The answer is untrusted text: an image or link in it must never make the document read a file or
// the network, so every resource it names comes back empty.
class InertDocument final : public QTextDocument {
public:
    int requests = 0;

protected:
    QVariant loadResource(int, const QUrl&) override {
        // The base implementation is not called, as it would try the name as a local file; the
        // request is only counted.
        ++requests;
        return {};
    }
};

// The address flag counts as style, so link text and the address behind it stay two runs even when
// both are otherwise plain.
bool sameStyle(const AdviceRun& a, const AdviceRun& b) {
    return a.bold == b.bold && a.italic == b.italic && a.code == b.code && a.strikethrough == b.strikethrough &&
           a.address == b.address;
}

// Drops empty text and merges equal neighbours: bold "a" followed by bold "b" ends as one bold run
// "ab".
void append(std::vector<AdviceRun>& runs, AdviceRun run) {
    if (run.text.isEmpty()) return;
    if (!runs.empty() && sameStyle(runs.back(), run)) {
        runs.back().text += run.text;
        return;
    }
    runs.push_back(std::move(run));
}

// Where a text run came from a link or an image: the address follows it, unless it says the same.
void appendAddress(std::vector<AdviceRun>& runs, const QString& shown, const QString& address) {
    if (address.isEmpty() || shown == address) return;
    // An address written out ("www.example.com", "a@example.com") is already shown.
    for (const char* scheme : {"mailto:", "http://", "https://"}) {
        if (address.startsWith(QLatin1String(scheme)) && address.mid(qsizetype(qstrlen(scheme))) == shown) return;
    }
    AdviceRun run;
    run.address = true;
    run.text = shown.isEmpty() ? address : QStringLiteral(" (%1)").arg(address);
    append(runs, std::move(run));
}

// Block syntax at the start of an inline text would make the inline parse a heading, a list, a quote
// or a fence of it: escaped there, it stays the text it is. Leading spaces would make it code.
QString inlineOnly(const QString& text) {
    // The marker has to be followed by a blank or the end, here and for bullets, so "#tag" and
    // "-5" pass unescaped.
    static const QRegularExpression heading(QStringLiteral("^#{1,6}(\\s|$)"));
    static const QRegularExpression bullet(QStringLiteral("^[-+*](\\s|$)"));
    // The lookahead keeps the full stop or parenthesis out of the match, so its length is the
    // position where the backslash goes.
    static const QRegularExpression number(QStringLiteral("^\\d{1,9}(?=[.)](\\s|$))"));
    static const QRegularExpression fence(QStringLiteral("^(```|~~~)"));
    static const QRegularExpression rule(QStringLiteral("^[-*_=][-*_= \\t]*$"));
    QString s = text;
    while (!s.isEmpty() && (s.front() == QLatin1Char(' ') || s.front() == QLatin1Char('\t'))) s.remove(0, 1);
    if (s.isEmpty()) return s;
    if (s.front() == QLatin1Char('>') || heading.match(s).hasMatch() || bullet.match(s).hasMatch() ||
        fence.match(s).hasMatch() || rule.match(s).hasMatch()) {
        return QLatin1Char('\\') + s;
    }
    if (const QRegularExpressionMatch m = number.match(s); m.hasMatch()) {
        // Markdown escapes punctuation but not digits, so the backslash goes behind the number:
        // "12. x" becomes "12\. x".
        s.insert(m.capturedLength(), QLatin1Char('\\'));
    }
    return s;
}

// Counts columns, not characters: a tab advances to the next multiple of 4, so a space and a tab
// give 1 + 3 = 4.
int indentOf(const QString& line) {
    int column = 0;
    for (const QChar c : line) {
        if (c == QLatin1Char(' ')) {
            ++column;
        } else if (c == QLatin1Char('\t')) {
            column += 4 - column % 4;
        } else {
            break;
        }
    }
    return column;
}

QString withoutIndent(const QString& line) {
    int i = 0;
    while (i < line.size() && (line[i] == QLatin1Char(' ') || line[i] == QLatin1Char('\t'))) ++i;
    return line.mid(i);
}

// A table row's cells: outer pipes dropped, split at every pipe not escaped by a backslash.
std::vector<QString> tableCells(const QString& line) {
    QString s = line.trimmed();
    if (s.startsWith(QLatin1Char('|'))) s.remove(0, 1);
    // An odd number of backslashes directly before a pipe escapes it; in an even number they
    // escape each other and the pipe still splits.
    auto escaped = [&s](qsizetype at) {
        int slashes = 0;
        for (qsizetype i = at - 1; i >= 0 && s[i] == QLatin1Char('\\'); --i) ++slashes;
        return slashes % 2 == 1;
    };
    if (s.endsWith(QLatin1Char('|')) && !escaped(s.size() - 1)) s.chop(1);
    std::vector<QString> cells;
    QString cell;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('|') && !escaped(i)) {
            cells.push_back(cell.trimmed());
            cell.clear();
        } else {
            // The backslash of an escaped pipe stays in the cell; the inline parse resolves it
            // later.
            cell += s[i];
        }
    }
    // The last cell has no pipe behind it. It is added even when empty, so the result holds at
    // least one cell.
    cells.push_back(cell.trimmed());
    return cells;
}

bool hasPipe(const QString& line) { return line.contains(QLatin1Char('|')); }

// Gives one alignment per column, or nothing as soon as one cell is not dashes with optional
// colons. "|:--|--:|:-:|" gives leading, trailing, center. The pipe is required so that a bare
// "---" stays a rule or an underline.
std::optional<std::vector<AdviceAlignment>> delimiterRow(const QString& line) {
    static const QRegularExpression delimiter(QStringLiteral("^:?-+:?$"));
    if (!hasPipe(line) || indentOf(line) > 3) return std::nullopt;
    std::vector<AdviceAlignment> columns;
    for (const QString& cell : tableCells(line)) {
        if (!delimiter.match(cell).hasMatch()) return std::nullopt;
        const bool left = cell.startsWith(QLatin1Char(':'));
        const bool right = cell.endsWith(QLatin1Char(':'));
        columns.push_back(left && right ? AdviceAlignment::center
                          : right       ? AdviceAlignment::trailing
                                        : AdviceAlignment::leading);
    }
    return columns;
}

QString bulletFor(int depth) {
    static const QString bullets[] = {QStringLiteral("\u2022"), QStringLiteral("\u25E6"), QStringLiteral("\u25AA")};
    // Depths beyond 3 keep the third bullet.
    return bullets[std::clamp(depth, 1, 3) - 1];
}

AdviceBlock blockOf(AdviceBlockKind kind, std::vector<AdviceRun> runs = {}) {
    AdviceBlock block;
    block.kind = kind;
    block.runs = std::move(runs);
    return block;
}

// An open code fence: its character and length; none while length is 0.
struct Fence {
    QChar mark;
    qsizetype length = 0;
};

// The answer is outside text: a direction control or an invisible character in it shows as its mark,
// as it does in a name. Marked once the Markdown is read, so a mark's brackets are never link syntax.
void markControls(std::vector<AdviceRun>& runs) {
    for (AdviceRun& run : runs) run.text = shownFileContentText(run.text.toStdString());
}

} // namespace

std::vector<QString> adviceLines(const QString& text) {
    QString unified = text;
    // Done before the split, or each line of a CRLF text would end in a carriage return. A lone
    // carriage return is no line break and stays in its line.
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    std::vector<QString> lines;
    for (const QString& line : unified.split(QLatin1Char('\n'), Qt::KeepEmptyParts)) lines.push_back(line);
    return lines;
}

AdviceLineParse parseAdviceLine(const QString& line) {
    AdviceLineParse parse;
    if (line.trimmed().isEmpty()) return parse;

    InertDocument document;
    document.setMarkdown(inlineOnly(line), QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                                           QTextDocument::MarkdownNoHTML));
    QString linkHref;
    QString linkText;
    // A link can span several fragments, for example when part of it is bold. Its text is gathered
    // in linkText and the address added once, when the link ends.
    auto closeLink = [&] {
        if (!linkHref.isEmpty()) appendAddress(parse.runs, linkText, linkHref);
        linkHref.clear();
        linkText.clear();
    };
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const QString href = format.isAnchor() ? format.anchorHref() : QString();
            // This also fires when plain text passes into a link: linkHref is still empty, so no
            // address is added, but the plain text gathered so far is dropped from linkText.
            if (href != linkHref) closeLink();
            AdviceRun run;
            run.bold = format.fontWeight() >= QFont::Bold;
            run.italic = format.fontItalic();
            run.code = format.fontFixedPitch();
            run.strikethrough = format.fontStrikeOut();
            if (format.isImageFormat()) {
                // Each image stands for one object character; its alt text and address are shown.
                const QString alt = format.property(QTextFormat::ImageAltText).toString();
                const QString source = format.toImageFormat().name();
                // Equal images side by side can share one fragment, so the alt text is added once
                // per object character.
                for (qsizetype i = 0; i < fragment.text().size(); ++i) {
                    append(parse.runs, AdviceRun{alt, run.bold, run.italic, run.code, run.strikethrough, false});
                    // Inside a link the image's own address is left out; its alt text counts as
                    // link text and the link's address follows.
                    if (href.isEmpty()) appendAddress(parse.runs, alt, source);
                    linkText += alt;
                }
            } else {
                run.text = fragment.text();
                linkText += run.text;
                append(parse.runs, std::move(run));
            }
            linkHref = href;
        }
        // A link that runs to the end of the block meets no change of address, so it is closed
        // here.
        closeLink();
    }
    parse.resourceRequests = document.requests;
    // Some text parses to nothing, such as the reference definition "[a]: b". The line as passed
    // in is shown then, not the escaped copy.
    if (parse.runs.empty()) parse.runs.push_back(AdviceRun{line});
    return parse;
}

AdviceDocument parseAdvice(const QString& markdown) {
    static const QRegularExpression openingFence(QStringLiteral("^(`{3,}|~{3,})(.*)$"));
    // Optional closing hashes are cut off: "## Title ##" gives level 2 and "Title". A bare "#" is
    // a heading without runs.
    static const QRegularExpression atxHeading(QStringLiteral("^(#{1,6})(?:[ \\t]+(.*?))?(?:[ \\t]+#+)?[ \\t]*$"));
    // The back reference demands the same mark at least three times: "* * *" fits, "*-*" does not.
    static const QRegularExpression rule(QStringLiteral("^([-*_])(?:[ \\t]*\\1){2,}[ \\t]*$"));
    static const QRegularExpression setext(QStringLiteral("^(=+|-+)[ \\t]*$"));
    static const QRegularExpression listItem(QStringLiteral("^([-*+]|\\d{1,9}[.)])(?:[ \\t]+(.*))?$"));
    static const QRegularExpression quote(QStringLiteral("^((?:>[ \\t]?)+)(.*)$"));

    AdviceDocument document;
    auto inlineRuns = [&document](const QString& text) {
        AdviceLineParse parse = parseAdviceLine(text);
        document.resourceRequests += parse.resourceRequests;
        return std::move(parse.runs);
    };

    const std::vector<QString> lines = adviceLines(markdown);
    // The marker columns of the list items still open, outermost first.
    std::vector<int> openItems;
    Fence fence;
    // Whether the block before came from the line just before (a setext underline needs one).
    bool previousIsParagraphLine = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        // The flag is read and cleared at once, so each branch that ends in `continue` leaves it
        // false; only the paragraph at the end of the loop sets it.
        const bool underlinable = previousIsParagraphLine;
        previousIsParagraphLine = false;
        // Tested before everything else, so that nothing inside a fence is read as Markdown and a
        // blank line there is code, not a gap. A fence left open runs to the end of the text.
        if (fence.length > 0) {
            const QString body = withoutIndent(line);
            qsizetype marks = 0;
            while (marks < body.size() && body[marks] == fence.mark) ++marks;
            // Closes on at least as many marks as opened it, with only blanks behind: after four
            // backticks, a line of three is still code.
            if (marks >= fence.length && body.mid(marks).trimmed().isEmpty()) {
                fence = Fence{};
            } else {
                document.blocks.push_back(blockOf(AdviceBlockKind::code, {AdviceRun{line}}));
            }
            continue;
        }
        // The open list items are kept, so an indented line after a gap still belongs to its item.
        if (line.isEmpty()) {
            document.blocks.push_back(blockOf(AdviceBlockKind::gap));
            continue;
        }
        const int indent = indentOf(line);
        const QString body = withoutIndent(line);
        if (body.isEmpty()) {
            // Spaces only: a row of its own, with nothing in it.
            document.blocks.push_back(blockOf(AdviceBlockKind::paragraph));
            continue;
        }
        if (const QRegularExpressionMatch m = openingFence.match(body); m.hasMatch()) {
            const QString mark = m.captured(1);
            // A backtick fence may not have another backtick behind it: "```a```" is inline code
            // and goes on as text. Whatever follows the marks of a real fence is dropped.
            if (mark.front() == QLatin1Char('~') || !m.captured(2).contains(QLatin1Char('`'))) {
                fence = Fence{mark.front(), mark.size()};
                continue;
            }
        }
        while (!openItems.empty() && openItems.back() >= indent) openItems.pop_back();
        // Only items whose marker lies left of this line are still open. With markers at columns 0
        // and 2, an indent of 2 leaves one and an indent of 4 leaves both.
        const int listDepth = static_cast<int>(openItems.size());
        // Outside a list, a line indented by 4 or more columns starts no block and ends as a
        // paragraph; under an item such an indent is normal nesting.
        const bool blockStart = indent <= 3 || listDepth > 0;

        if (const QRegularExpressionMatch m = atxHeading.match(body); blockStart && m.hasMatch()) {
            openItems.clear();
            AdviceBlock heading = blockOf(AdviceBlockKind::heading, inlineRuns(m.captured(2)));
            heading.level = static_cast<int>(m.captured(1).size());
            document.blocks.push_back(std::move(heading));
            continue;
        }
        // Must come before the rule test, since "---" fits both: right under a paragraph line it
        // turns that block into a heading, elsewhere it is a rule.
        if (const QRegularExpressionMatch m = setext.match(body);
            m.hasMatch() && underlinable && indent <= 3 && !document.blocks.empty()) {
            AdviceBlock& previous = document.blocks.back();
            previous.kind = AdviceBlockKind::heading;
            previous.level = m.captured(1).front() == QLatin1Char('=') ? 1 : 2;
            previous.listDepth = 0;
            openItems.clear();
            continue;
        }
        // Must come before the list test, because "* * *" also looks like an item.
        if (blockStart && rule.match(body).hasMatch()) {
            openItems.clear();
            document.blocks.push_back(blockOf(AdviceBlockKind::rule));
            continue;
        }
        if (indent <= 3 && hasPipe(body) && i + 1 < lines.size()) {
            const auto columns = delimiterRow(lines[i + 1]);
            const std::vector<QString> header = tableCells(body);
            // Header and delimiter row must agree in their number of cells, otherwise the line is
            // read on as ordinary text.
            if (columns && columns->size() == header.size()) {
                openItems.clear();
                AdviceBlock table = blockOf(AdviceBlockKind::table);
                table.columns = *columns;
                auto addRow = [&](const std::vector<QString>& cells) {
                    std::vector<std::vector<AdviceRun>> row;
                    // Rows are fitted to the column count: missing cells become empty, surplus
                    // ones are dropped.
                    for (std::size_t c = 0; c < columns->size(); ++c)
                        row.push_back(c < cells.size() ? inlineRuns(cells[c]) : std::vector<AdviceRun>{});
                    table.rows.push_back(std::move(row));
                };
                addRow(header);
                i += 2;
                while (i < lines.size() && !lines[i].trimmed().isEmpty() && hasPipe(lines[i]))
                    addRow(tableCells(lines[i++]));
                --i;
                document.blocks.push_back(std::move(table));
                continue;
            }
        }
        if (const QRegularExpressionMatch m = listItem.match(body); blockStart && m.hasMatch()) {
            // Items at this column or further right were popped above, so the columns in openItems
            // rise strictly and its size is the depth.
            openItems.push_back(indent);
            const QString mark = m.captured(1);
            const int depth = static_cast<int>(openItems.size());
            const bool ordered = mark.front().isDigit();
            AdviceBlock item = blockOf(AdviceBlockKind::listItem, inlineRuns(m.captured(2)));
            item.listDepth = depth;
            item.marker = ordered ? mark : bulletFor(depth);
            document.blocks.push_back(std::move(item));
            continue;
        }
        if (const QRegularExpressionMatch m = quote.match(body); blockStart && m.hasMatch()) {
            openItems.clear();
            // The quoted text is parsed as inline text only, so a list inside a quote keeps its
            // markers as text.
            AdviceBlock quoted = blockOf(AdviceBlockKind::quote, inlineRuns(m.captured(2)));
            quoted.level = static_cast<int>(m.captured(1).count(QLatin1Char('>')));
            document.blocks.push_back(std::move(quoted));
            continue;
        }
        AdviceBlock paragraph = blockOf(AdviceBlockKind::paragraph, inlineRuns(body));
        paragraph.listDepth = listDepth;
        document.blocks.push_back(std::move(paragraph));
        // A line inside a list cannot be underlined: "---" below it is a rule.
        previousIsParagraphLine = listDepth == 0;
    }
    // Covers code lines and addresses too. Table text sits in the cells, as a table's own runs are
    // empty.
    for (AdviceBlock& block : document.blocks) {
        markControls(block.runs);
        for (auto& row : block.rows)
            for (auto& cell : row) markControls(cell);
    }
    return document;
}

} // namespace quorvane::app
