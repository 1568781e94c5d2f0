#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include "app/features/ai/markdown_advice.h"
#include "app/features/ai/views/markdown_advice_view.h"

namespace quorvane::app {
namespace {

TEST(MarkdownAdvice, RunsKeepInlineStylesAndDropBlockSyntax) {
    auto plain = [](const char* text) { return AdviceRun{QString::fromUtf8(text)}; };
    auto styled = [](const char* text, bool bold, bool italic, bool code, bool strike, bool link) {
        return AdviceRun{QString::fromUtf8(text), bold, italic, code, strike, link};
    };
    struct Case {
        const char* line;
        std::vector<AdviceRun> runs;
    };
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
        EXPECT_EQ(parse.resourceRequests, 0);
    }
}

// The rows of a view: each block's text, its layout height, and the char formats of its fragments.
struct Row {
    QString text;
    qreal height = 0;
    std::vector<QTextCharFormat> formats;
};

std::vector<Row> rowsOf(MarkdownAdviceView& view) {
    view.resize(500, 400);
    QTextDocument* document = view.document();
    document->setTextWidth(480);
    document->size();
    std::vector<Row> rows;
    const QAbstractTextDocumentLayout* layout = document->documentLayout();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // How far the row moves the next one down, without the spacing between rows.
        const qreal top = layout->blockBoundingRect(block).top();
        const QTextBlock next = block.next();
        const qreal end = next.isValid() ? layout->blockBoundingRect(next).top() - next.blockFormat().topMargin()
                                         : document->size().height();
        Row row{block.text(), end - top, {}};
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
    EXPECT_NEAR(rows[0].height,
                QFontMetricsF(view.document()->begin().charFormat().font()).height() +
                    MarkdownAdviceView::kExtraLineSpacing,
                0.5);
    QTextBlock second = view.document()->begin().next();
    EXPECT_EQ(second.blockFormat().topMargin(), MarkdownAdviceView::kRowSpacing);
    EXPECT_EQ(view.document()->begin().blockFormat().lineHeight(), MarkdownAdviceView::kExtraLineSpacing);

    // CRLF renders exactly as LF.
    MarkdownAdviceView crlf;
    crlf.setAnswer(QStringLiteral("a\r\n\r\nb\r\n"));
    EXPECT_EQ(crlf.toPlainText(), view.toPlainText());
    EXPECT_EQ(rowsOf(crlf).size(), 4u);

    MarkdownAdviceView styled;
    styled.setAnswer(QStringLiteral("# H\n**b** `c`\n- x\n1. y\n<b>z</b>\n[l](https://example.com)"));
    const std::vector<Row> lines = rowsOf(styled);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0].text, QStringLiteral("H"));
    EXPECT_EQ(lines[0].formats.at(0).font().pixelSize(), MarkdownAdviceView::kFontPixels);
    EXPECT_LT(lines[0].formats.at(0).fontWeight(), QFont::Bold);
    EXPECT_EQ(lines[1].text, QStringLiteral("b c"));
    EXPECT_GE(lines[1].formats.at(0).fontWeight(), QFont::Bold);
    EXPECT_TRUE(lines[1].formats.back().fontFixedPitch());
    EXPECT_NE(lines[1].formats.back().font().family(), lines[1].formats.at(0).font().family());
    EXPECT_EQ(lines[2].text, QStringLiteral("x"));
    EXPECT_EQ(lines[3].text, QStringLiteral("y"));
    EXPECT_EQ(lines[4].text, QStringLiteral("<b>z</b>"));
    EXPECT_EQ(lines[5].text, QStringLiteral("l"));
    // A link looks like one but leads nowhere, and the view follows none.
    EXPECT_TRUE(lines[5].formats.at(0).fontUnderline());
    EXPECT_FALSE(lines[5].formats.at(0).isAnchor());
    EXPECT_TRUE(lines[5].formats.at(0).anchorHref().isEmpty());
    EXPECT_FALSE(styled.textInteractionFlags() & Qt::LinksAccessibleByMouse);
    EXPECT_TRUE(styled.textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(styled.isReadOnly());
    for (const Row& row : lines)
        for (const QTextCharFormat& format : row.formats) EXPECT_FALSE(format.isImageFormat());
}

TEST(MarkdownAdviceView, AnImageGivesItsAltTextAndNothingIsLoaded) {
    MarkdownAdviceView view;
    view.setAnswer(QStringLiteral("![Diagramm](file:///etc/passwd) und ![x](https://example.com/x.png)"));
    const std::vector<Row> rows = rowsOf(view);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text, QStringLiteral("Diagramm und x"));
    EXPECT_EQ(view.loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("file:///etc/passwd"))), QVariant());
}

TEST(MarkdownAdviceView, RebuildsOnlyWhenTheTextChanges) {
    MarkdownAdviceView view;
    view.setAnswer(QStringLiteral("eins"));
    view.setAnswer(QStringLiteral("eins"));
    EXPECT_EQ(view.rebuildCount(), 1);
    view.setAnswer(QStringLiteral("zwei"));
    EXPECT_EQ(view.rebuildCount(), 2);
    EXPECT_EQ(view.toPlainText(), QStringLiteral("zwei"));
}

} // namespace
} // namespace quorvane::app
