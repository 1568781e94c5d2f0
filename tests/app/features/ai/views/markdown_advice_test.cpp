/*
 * Checks how Markdown answers become text, first in the parser and then in the view that shows it.
 * The parser tests feed strings to parseAdviceLine and parseAdvice and compare runs, blocks and
 * tables with values written out by hand. The view tests pass a whole answer to setAnswer and read
 * the result back from the view's QTextDocument: its blocks, character formats and laid-out
 * positions. Both levels also expect a resource request count of zero, since an answer may name
 * images and addresses that must not be loaded.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include "app/features/ai/markdown_advice.h"
#include "app/features/ai/views/markdown_advice_view.h"

namespace quorvane::app {
namespace {

// Sets the text alone, so the styles and the address flag keep their defaults and a run with a
// stray style compares unequal.
AdviceRun plain(const char* text) { return AdviceRun{QString::fromUtf8(text)}; }
AdviceRun address(const char* text) {
    AdviceRun run{QString::fromUtf8(text)};
    run.address = true;
    return run;
}

TEST(MarkdownAdvice, InlineRunsKeepStylesAndShowAddresses) {
    // Fills AdviceRun by position. A change in the order of its bool members would still compile
    // here, yet test other styles than the arguments name.
    auto styled = [](const char* text, bool bold, bool italic, bool code, bool strike) {
        return AdviceRun{QString::fromUtf8(text), bold, italic, code, strike, false};
    };
    struct Case {
        const char* line;
        std::vector<AdviceRun> runs;
    };
    const std::vector<Case> cases = {
        {"**b** und *i*",
         {styled("b", true, false, false, false), plain(" und "), styled("i", false, true, false, false)}},
        {"`c`", {styled("c", false, false, true, false)}},
        {"~~weg~~", {styled("weg", false, false, false, true)}},
        {"[Doku](https://example.com) lesen", {plain("Doku"), address(" (https://example.com)"), plain(" lesen")}},
        {"[**fett** verlinkt](https://a.example)",
         {styled("fett", true, false, false, false), plain(" verlinkt"), address(" (https://a.example)")}},
        // An address written out is not repeated.
        {"<https://example.com/a>", {plain("https://example.com/a")}},
        {"www.example.com", {plain("www.example.com")}},
        {"![alt](file:///tmp/bild.png)", {plain("alt"), address(" (file:///tmp/bild.png)")}},
        // Without an alt text the image yields nothing: the line stays as typed, address and all.
        {"![](file:///tmp/bild.png)", {plain("![](file:///tmp/bild.png)")}},
        // Block syntax is the block parse's business: inline, it is text as written.
        {"# H", {plain("# H")}},
        {"- x", {plain("- x")}},
        {"1. x", {plain("1. x")}},
        {"1986. war ein Jahr", {plain("1986. war ein Jahr")}},
        {"> zitiert", {plain("> zitiert")}},
        {"---", {plain("---")}},
        {"```", {plain("```")}},
        {"    eingerückt", {plain("eingerückt")}},
        {"<b>x</b>", {plain("<b>x</b>")}},
        {"<img src=\"file:///etc/passwd\">", {plain("<img src=\"file:///etc/passwd\">")}},
        {"   ", {}},
        {"&amp;", {plain("&")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const AdviceLineParse parse = parseAdviceLine(QString::fromUtf8(c.line));
        EXPECT_EQ(parse.runs, c.runs);
        // Holds for the image lines as well: reading an image's address must not ask for the file
        // behind it.
        EXPECT_EQ(parse.resourceRequests, 0);
    }
}

// A block in short: its kind, level, list depth, marker and text.
struct Shape {
    AdviceBlockKind kind;
    // The heading level from 1 to 6, or the nesting of a quote, where ">>" gives 2. Other kinds
    // keep 0.
    int level = 0;
    // A top-level item has depth 1, and 0 means outside a list. A paragraph that continues an item
    // carries that item's depth without a marker.
    int listDepth = 0;
    const char* marker = "";
    const char* text = "";
};

// Joins the runs without a separator and drops their styles, so the block and table tests compare
// text alone; the inline test covers the styles.
QString textOf(const std::vector<AdviceRun>& runs) {
    QString text;
    for (const AdviceRun& run : runs) text += run.text;
    return text;
}

// Each input line gives its own block, so a single line break already separates paragraphs. The
// exceptions are lines that are only syntax, such as the underline of a heading or the fences
// around code.
TEST(MarkdownAdvice, BlocksKeepTheirShapeLineByLine) {
    using K = AdviceBlockKind;
    struct Case {
        const char* answer;
        std::vector<Shape> blocks;
    };
    // A gap stands for an empty line, also for the one after a final line break: "a\n\nb\n" gives
    // a, gap, b, gap. An answer of spaces alone is one empty paragraph instead. Inside a fence an
    // empty line is an empty code block, and a fence left open runs to the end of the answer.
    const std::vector<Case> cases = {
        {"## Fazit\nZeile eins\nZeile zwei",
         {{K::heading, 2, 0, "", "Fazit"},
          {K::paragraph, 0, 0, "", "Zeile eins"},
          {K::paragraph, 0, 0, "", "Zeile zwei"}}},
        {"# Titel #\n###### sechs", {{K::heading, 1, 0, "", "Titel"}, {K::heading, 6, 0, "", "sechs"}}},
        {"#Kein Titel", {{K::paragraph, 0, 0, "", "#Kein Titel"}}},
        {"Titel\n=====\nUnter\n---", {{K::heading, 1, 0, "", "Titel"}, {K::heading, 2, 0, "", "Unter"}}},
        // Numbers stay as written, also where a list is split by text or starts elsewhere.
        {"1. Eins\n2. Zwei\n\nDazwischen\n\n3) Drei\n7. Sieben",
         {{K::listItem, 0, 1, "1.", "Eins"},
          {K::listItem, 0, 1, "2.", "Zwei"},
          {K::gap},
          {K::paragraph, 0, 0, "", "Dazwischen"},
          {K::gap},
          {K::listItem, 0, 1, "3)", "Drei"},
          {K::listItem, 0, 1, "7.", "Sieben"}}},
        // "weiter" is indented as far as the text of "a", so it continues "a".
        {"- a\n  - b\n    * c\n  weiter\n+ d",
         {{K::listItem, 0, 1, "\u2022", "a"},
          {K::listItem, 0, 2, "\u25E6", "b"},
          {K::listItem, 0, 3, "\u25AA", "c"},
          {K::paragraph, 0, 1, "", "weiter"},
          {K::listItem, 0, 1, "\u2022", "d"}}},
        {"1. **Fotos** prüfen", {{K::listItem, 0, 1, "1.", "Fotos prüfen"}}},
        {"-5 °C und *kursiv*", {{K::paragraph, 0, 0, "", "-5 °C und kursiv"}}},
        {"> Zitat\n>> tiefer", {{K::quote, 1, 0, "", "Zitat"}, {K::quote, 2, 0, "", "tiefer"}}},
        {"---\n* * *", {{K::rule}, {K::rule}}},
        {"```sh\nrm -rf **x**\n\n```\nnach",
         {{K::code, 0, 0, "", "rm -rf **x**"}, {K::code}, {K::paragraph, 0, 0, "", "nach"}}},
        {"~~~\noffen", {{K::code, 0, 0, "", "offen"}}},
        {"<div>roh</div>", {{K::paragraph, 0, 0, "", "<div>roh</div>"}}},
        {"a\n\nb\n", {{K::paragraph, 0, 0, "", "a"}, {K::gap}, {K::paragraph, 0, 0, "", "b"}, {K::gap}}},
        {"  ", {{K::paragraph}}},
        // Controls and invisible characters show as marks once the Markdown is read: a mark's
        // brackets make no link, a tab in code stays a tab, an emoji sequence stays whole.
        {"# bericht\u202Efdp.exe\n- **re\u200Bport**.pdf \u2764\uFE0F\u200D\U0001F525\n\u202E(http://x)\n"
         "```\n\tcode\u2066\n```",
         {{K::heading, 1, 0, "", "bericht[U+202E]fdp.exe"},
          {K::listItem, 0, 1, "\u2022", "re[U+200B]port.pdf \u2764\uFE0F\u200D\U0001F525"},
          {K::paragraph, 0, 0, "", "[U+202E](http://x)"},
          {K::code, 0, 0, "", "\tcode[U+2066]"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        const AdviceDocument document = parseAdvice(QString::fromUtf8(c.answer));
        // Must stop the test on a mismatch, because the loop below indexes both lists with the
        // same i.
        ASSERT_EQ(document.blocks.size(), c.blocks.size());
        for (std::size_t i = 0; i < c.blocks.size(); ++i) {
            SCOPED_TRACE(i);
            const AdviceBlock& block = document.blocks[i];
            const Shape& shape = c.blocks[i];
            EXPECT_EQ(block.kind, shape.kind);
            EXPECT_EQ(block.level, shape.level);
            EXPECT_EQ(block.listDepth, shape.listDepth);
            EXPECT_EQ(block.marker, QString::fromUtf8(shape.marker));
            EXPECT_EQ(textOf(block.runs), QString::fromUtf8(shape.text));
        }
        EXPECT_EQ(document.resourceRequests, 0);
    }
}

TEST(MarkdownAdvice, TablesKeepTheirCellsAndAlignment) {
    // The body rows differ in length on purpose: three cells, then two, then four under a header
    // of three. The header sets the number of columns, so the short row is filled up and the long
    // one cut.
    const AdviceDocument document = parseAdvice(QStringLiteral("| Ordner | Größe | Anteil |\n"
                                                               "|:---|--:|:-:|\n"
                                                               "| `Fotos` | 3 GB | 40 % |\n"
                                                               "| a \\| b | 1 GB |\n"
                                                               "| x | y | z | zu viel |\n"
                                                               "danach"));
    // The whole table is a single block, and the line after it ends the table without an empty
    // line between them.
    ASSERT_EQ(document.blocks.size(), 2u);
    const AdviceBlock& table = document.blocks[0];
    ASSERT_EQ(table.kind, AdviceBlockKind::table);
    EXPECT_EQ(table.columns, (std::vector<AdviceAlignment>{AdviceAlignment::leading, AdviceAlignment::trailing,
                                                           AdviceAlignment::center}));
    // The header is row 0 and the delimiter line is no row, which leaves one header and three body
    // rows.
    ASSERT_EQ(table.rows.size(), 4u);
    std::vector<std::vector<QString>> cells;
    for (const auto& row : table.rows) {
        ASSERT_EQ(row.size(), 3u);
        std::vector<QString> texts;
        for (const auto& cell : row) texts.push_back(textOf(cell));
        cells.push_back(texts);
    }
    auto texts = [](std::initializer_list<const char*> list) {
        std::vector<QString> out;
        for (const char* text : list) out.push_back(QString::fromUtf8(text));
        return out;
    };
    EXPECT_EQ(cells[0], texts({"Ordner", "Größe", "Anteil"}));
    EXPECT_EQ(cells[1], texts({"Fotos", "3 GB", "40 %"}));
    // Cells hold runs, not bare text, so inline styles survive in a table.
    EXPECT_TRUE(table.rows[1][0].at(0).code);
    EXPECT_EQ(cells[2], texts({"a | b", "1 GB", ""})) << "an escaped pipe is text; a missing cell is empty";
    // The fourth cell, "zu viel", has no column and is dropped.
    EXPECT_EQ(cells[3], texts({"x", "y", "z"}));
    EXPECT_EQ(textOf(document.blocks[1].runs), QStringLiteral("danach"));

    // Without its delimiter line, a line with pipes is text.
    const AdviceDocument text = parseAdvice(QStringLiteral("a | b\nc | d"));
    ASSERT_EQ(text.blocks.size(), 2u);
    EXPECT_EQ(text.blocks[0].kind, AdviceBlockKind::paragraph);
    EXPECT_EQ(textOf(text.blocks[0].runs), QStringLiteral("a | b"));
}

// The rows of a view: each block's text, its layout height, and the char formats of its fragments.
struct Row {
    QString text;
    qreal height = 0;
    std::vector<QTextCharFormat> formats;
};

// Lays the document out at a fixed width and measures it from there. It changes the view's size,
// so the heights belong to this width and not to the one the view had before.
std::vector<Row> rowsOf(MarkdownAdviceView& view) {
    view.resize(500, 400);
    QTextDocument* document = view.document();
    document->setTextWidth(480);
    // Called for its effect: asking for the size makes Qt finish the layout, so the block
    // positions read below are final.
    document->size();
    std::vector<Row> rows;
    const QAbstractTextDocumentLayout* layout = document->documentLayout();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // How far the row moves the next one down, without the spacing between rows.
        const qreal top = layout->blockBoundingRect(block).top();
        const QTextBlock next = block.next();
        // The next row's top margin is spacing and is taken off. With tops at 10 and 32 and a
        // margin of 2, the row is 20 high. The last row has no successor and is measured to the
        // document's end.
        const qreal end = next.isValid() ? layout->blockBoundingRect(next).top() - next.blockFormat().topMargin()
                                         : document->size().height();
        Row row{block.text(), end - top, {}};
        // A fragment is a stretch of text with one format. An empty row has none, so its formats
        // stay empty and at(0) would throw on it.
        for (auto it = block.begin(); !it.atEnd(); ++it) row.formats.push_back(it.fragment().charFormat());
        rows.push_back(row);
    }
    return rows;
}

TEST(MarkdownAdviceView, RowsGapsAndStylesOfTheAnswer) {
    MarkdownAdviceView view;
    view.setAnswer(QStringLiteral("a\n\nb\n"));
    const std::vector<Row> rows = rowsOf(view);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].text, QStringLiteral("a"));
    EXPECT_EQ(rows[1].text, QString());
    EXPECT_EQ(rows[1].height, MarkdownAdviceView::kEmptyRowHeight);
    EXPECT_EQ(rows[2].text, QStringLiteral("b"));
    EXPECT_EQ(rows[3].height, MarkdownAdviceView::kEmptyRowHeight) << "a trailing line break ends in a gap";
    // Ties the height to the font in use instead of a fixed number, as font metrics differ between
    // platforms. The half pixel allows for rounding.
    EXPECT_NEAR(rows[0].height,
                QFontMetricsF(view.document()->begin().charFormat().font()).height() +
                    MarkdownAdviceView::kExtraLineSpacing,
                0.5);
    QTextBlock second = view.document()->begin().next();
    // The spacing sits on the top margin of the lower row, which is the value rowsOf subtracts.
    EXPECT_EQ(second.blockFormat().topMargin(), MarkdownAdviceView::kRowSpacing);
    // The line height holds only the extra distance, not a full line. The height check above shows
    // that it is added to the font's own height.
    EXPECT_EQ(view.document()->begin().blockFormat().lineHeight(), MarkdownAdviceView::kExtraLineSpacing);

    // CRLF renders exactly as LF.
    MarkdownAdviceView crlf;
    crlf.setAnswer(QStringLiteral("a\r\n\r\nb\r\n"));
    EXPECT_EQ(crlf.toPlainText(), view.toPlainText());
    EXPECT_EQ(rowsOf(crlf).size(), 4u);

    MarkdownAdviceView styled;
    styled.setAnswer(QStringLiteral("## Fazit\n**b** `c`\n[l](https://example.com)"));
    const std::vector<Row> lines = rowsOf(styled);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, QStringLiteral("Fazit"));
    EXPECT_GT(lines[0].formats.at(0).font().pixelSize(), MarkdownAdviceView::kFontPixels) << "a heading stands out";
    EXPECT_GE(lines[0].formats.at(0).fontWeight(), QFont::Bold);
    EXPECT_EQ(lines[1].text, QStringLiteral("b c"));
    EXPECT_EQ(lines[1].formats.at(0).font().pixelSize(), MarkdownAdviceView::kFontPixels);
    EXPECT_GE(lines[1].formats.at(0).fontWeight(), QFont::Bold);
    // The last fragment of "b c" is the code. Fixed pitch and a different family are checked
    // apart, since a format can carry the flag while naming the body font.
    EXPECT_TRUE(lines[1].formats.back().fontFixedPitch());
    EXPECT_NE(lines[1].formats.back().font().family(), lines[1].formats.at(0).font().family());
    // A link is its text and its address, neither styled as a link nor followed.
    EXPECT_EQ(lines[2].text, QStringLiteral("l (https://example.com)"));
    for (const QTextCharFormat& format : lines[2].formats) {
        EXPECT_FALSE(format.fontUnderline());
        EXPECT_FALSE(format.isAnchor());
        EXPECT_TRUE(format.anchorHref().isEmpty());
    }
    // Selecting must stay possible while links stay dead, so both flags are checked: dropping all
    // interaction would satisfy the first line alone.
    EXPECT_FALSE(styled.textInteractionFlags() & Qt::LinksAccessibleByMouse);
    EXPECT_TRUE(styled.textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(styled.isReadOnly());
}

// Every answer an advisor might give, through the view: the text shown keeps list numbers, headings
// and table cells, raw HTML stays text, and painting it loads nothing.
TEST(MarkdownAdviceView, AnswersKeepTheirStructureAndLoadNothing) {
    struct Case {
        const char* name;
        const char* answer;
        // The lines of toPlainText: a tab parts a marker from its item, a gap is an empty line,
        // and each table cell has a line of its own. The table case begins with an empty line
        // because Qt keeps a block before a table at the start of a document.
        std::vector<const char*> shownLines;
    };
    const std::vector<Case> cases = {
        {"numbered list",
         "Schritte:\n1. Duplikate prüfen\n2. Caches leeren\n\n3. Papierkorb leeren",
         {"Schritte:", "1.\tDuplikate prüfen", "2.\tCaches leeren", "", "3.\tPapierkorb leeren"}},
        {"bullets", "- eins\n  - zwei", {"\u2022\teins", "\u25E6\tzwei"}},
        {"headings", "# Überblick\n## Fazit\nText", {"Überblick", "Fazit", "Text"}},
        {"table",
         "| Ordner | Größe |\n|---|--:|\n| Fotos | 3 GB |\n| Cache | 1 GB |\nEnde",
         {"", "Ordner", "Größe", "Fotos", "3 GB", "Cache", "1 GB", "Ende"}},
        {"link", "Siehe [Doku](https://example.com/x).", {"Siehe Doku (https://example.com/x)."}},
        {"raw HTML",
         "<img src=\"https://example.com/p.png\">\n<b>fett</b>\n![Bild](file:///etc/passwd)",
         {"<img src=\"https://example.com/p.png\">", "<b>fett</b>", "Bild (file:///etc/passwd)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MarkdownAdviceView view;
        view.resize(500, 400);
        view.setAnswer(QString::fromUtf8(c.answer));
        QStringList expected;
        for (const char* line : c.shownLines) expected << QString::fromUtf8(line);
        EXPECT_EQ(view.toPlainText().split(QLatin1Char('\n')), expected);
        // Paints the widget off screen. Anything fetched only while painting has then been asked
        // for before the count is read.
        view.grab();
        EXPECT_EQ(view.resourceRequests(), 0);
        // Walking the blocks also enters table cells, so an image or anchor format inside a cell
        // would be found as well.
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                EXPECT_FALSE(it.fragment().charFormat().isImageFormat());
                EXPECT_FALSE(it.fragment().charFormat().isAnchor());
            }
    }
}

TEST(MarkdownAdviceView, ATableIsATableAndListTextLinesUp) {
    MarkdownAdviceView view;
    view.setAnswer(QStringLiteral("| A | B |\n|---|--:|\n| 1 | 2 |\n\n1. kurz\n10. ein Punkt\n    - tiefer"));
    view.resize(500, 400);
    view.document()->setTextWidth(480);
    QTextTable* table = nullptr;
    // Qt keeps tables as child frames of the root frame, so the cast picks them out among other
    // frames.
    for (QTextFrame* frame : view.document()->rootFrame()->childFrames())
        if (auto* t = qobject_cast<QTextTable*>(frame)) table = t;
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rows(), 2);
    EXPECT_EQ(table->columns(), 2);
    // Rows count from the header, so cell (1, 1) is the "2" of the first body row, in the column
    // marked "--:".
    EXPECT_EQ(table->cellAt(1, 1).firstCursorPosition().block().text(), QStringLiteral("2"));
    EXPECT_TRUE(table->cellAt(1, 1).firstCursorPosition().blockFormat().alignment() & Qt::AlignTrailing);
    EXPECT_GE(table->cellAt(0, 0).firstCursorPosition().block().begin().fragment().charFormat().fontWeight(),
              QFont::Bold);

    // The items' text starts in one column, whatever the width of their markers.
    std::vector<qreal> starts;
    const QAbstractTextDocumentLayout* layout = view.document()->documentLayout();
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
        // Only list items contain a tab here; table cells and the gap are passed over.
        const int tab = static_cast<int>(block.text().indexOf(QLatin1Char('\t')));
        if (tab < 0) continue;
        // Position tab + 1 is the first character after the tab. Its x is relative to the block,
        // so the block's left edge is added to compare items of different depth.
        const QTextLine line = block.layout()->lineForTextPosition(tab + 1);
        starts.push_back(layout->blockBoundingRect(block).left() + line.cursorToX(tab + 1));
    }
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_NEAR(starts[0], starts[1], 0.5);
    EXPECT_GE(starts[0], MarkdownAdviceView::kMarkerColumn);
    // A nested item's marker stands under its parent's text.
    EXPECT_NEAR(starts[2], 2 * starts[0], 0.5);
}

TEST(MarkdownAdviceView, RebuildsOnlyWhenTheTextChanges) {
    MarkdownAdviceView view;
    view.setAnswer(QStringLiteral("eins"));
    view.setAnswer(QStringLiteral("eins"));
    // The second call with equal text must keep the document as it is. The count of 1 also shows
    // that building an empty view is not counted.
    EXPECT_EQ(view.rebuildCount(), 1);
    view.setAnswer(QStringLiteral("zwei"));
    EXPECT_EQ(view.rebuildCount(), 2);
    EXPECT_EQ(view.toPlainText(), QStringLiteral("zwei"));
}

} // namespace
} // namespace quorvane::app
