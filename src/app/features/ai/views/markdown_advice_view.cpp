/*
 * Shows a Markdown answer as read-only, selectable text by writing parsed blocks into the widget's
 * own text document. A new answer is stored and triggers a rebuild, which clears the document,
 * gathers fonts and colours, parses the text and walks the blocks with one cursor. Helpers choose
 * styles, measure the list column and insert formatted runs. Because colours are written into the
 * text itself, a palette change repeats the whole build from the stored answer.
 */
#include "app/features/ai/views/markdown_advice_view.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include "app/design/color_scheme.h"
#include "app/design/typography.h"
#include "app/features/ai/markdown_advice.h"
#include "app/features/shared/foreground_styles.h"

namespace quorvane::app {

namespace {

// A heading's step by its level; deeper headings stand out by weight alone.
TextStyle headingStyle(int level) {
    switch (level) {
    case 1:
        return TypeScale::title;
    case 2:
        return TypeScale::heading;
    default:
        return TypeScale::body;
    }
}

// Qt swaps leading and trailing in right-to-left text, so the columns mirror with it.
Qt::Alignment alignmentOf(AdviceAlignment alignment) {
    switch (alignment) {
    case AdviceAlignment::leading:
        return Qt::AlignLeading;
    case AdviceAlignment::center:
        return Qt::AlignHCenter;
    case AdviceAlignment::trailing:
        return Qt::AlignTrailing;
    }
    return Qt::AlignLeading;
}

// Translucent white or black, so the line blends with whatever shows through the unfilled view.
QColor hairline(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? QColor::fromRgbF(1, 1, 1, 0.18f) : QColor::fromRgbF(0, 0, 0, 0.16f);
}

// The fonts and colours of one build, read from the widget's scheme.
struct Styles {
    QFont body;
    QFont code;
    QColor text;
    QColor secondary;
    QColor rule;
};

void insertRuns(QTextCursor& cursor, const std::vector<AdviceRun>& runs, const QFont& base, const Styles& styles,
                const QColor& color, bool bold = false) {
    for (const AdviceRun& run : runs) {
        QTextCharFormat format;
        QFont font = run.code ? styles.code : base;
        // Inline code takes the surrounding size, so it stays as large as the heading or row it is
        // in. The base font must be sized in pixels, since pixelSize() gives -1 for a font sized
        // in points.
        if (run.code) font.setPixelSize(base.pixelSize());
        // The whole font goes in first: it also sets weight, italic and strikeout, and would
        // overwrite the run's own settings if it came after them.
        format.setFont(font);
        if (bold || run.bold) format.setFontWeight(QFont::Bold);
        format.setFontItalic(run.italic);
        format.setFontStrikeOut(run.strikethrough);
        // An address is text to read or copy: neither underlined nor coloured like a link.
        format.setForeground(run.address ? styles.secondary : color);
        // A lone carriage return would start a block of its own: it stays inside the row.
        QString text = run.text;
        text.replace(QLatin1Char('\r'), QLatin1Char(' '));
        cursor.insertText(text, format);
    }
}

// A list's marker sits in a column left of the item's text, one column for the whole answer: the
// widest marker widens it.
qreal markerColumn(const AdviceDocument& document, const QFont& body) {
    // Measured in the body font, the one markers are drawn with. A widest marker of 20.3 pixels
    // rounds up to 21 and gives a column of 27; kMarkerColumn is the lower limit.
    const QFontMetricsF metrics(body);
    qreal column = MarkdownAdviceView::kMarkerColumn;
    for (const AdviceBlock& block : document.blocks)
        if (block.kind == AdviceBlockKind::listItem)
            column = std::max(column, std::ceil(metrics.horizontalAdvance(block.marker)) + 6);
    return column;
}

} // namespace

MarkdownAdviceView::MarkdownAdviceView(QWidget* parent) : QTextEdit(parent) {
    // This resets the interaction flags to mouse selection, so the flags that add the keyboard
    // must be set after it.
    setReadOnly(true);
    // Selectable for copying; nothing in it is a link.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setUndoRedoEnabled(false);
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    document()->setDocumentMargin(0);
}

void MarkdownAdviceView::setAnswer(const QString& markdown) {
    // m_shown lets the first call build even if the text equals m_answer's initial value. Later,
    // an unchanged answer keeps the document and the reader's selection, which a rebuild would
    // drop.
    if (m_shown && markdown == m_answer) return;
    m_answer = markdown;
    m_shown = true;
    rebuild();
}

// Each request is counted and answered with an invalid variant, so nothing is fetched from disk or
// network here.
QVariant MarkdownAdviceView::loadResource(int, const QUrl&) {
    ++m_resourceRequests;
    return {};
}

void MarkdownAdviceView::changeEvent(QEvent* event) {
    QTextEdit::changeEvent(event);
    // Colours of the other scheme are written into the rows: they are written again.
    if (event->type() == QEvent::PaletteChange && m_shown) rebuild();
}

void MarkdownAdviceView::rebuild() {
    ++m_rebuilds;
    QTextDocument* doc = document();
    doc->clear();
    const ColorScheme scheme = colorSchemeOf(this);
    Styles styles;
    styles.body = fontFor(TypeScale::body);
    styles.code = monospaceFont(TypeScale::body);
    styles.code.setStyleHint(QFont::TypeWriter);
    styles.code.setFixedPitch(true);
    styles.text = palette().color(QPalette::Text);
    styles.secondary = secondaryForeground(scheme);
    styles.rule = hairline(scheme);
    doc->setDefaultFont(styles.body);

    const AdviceDocument parsed = parseAdvice(m_answer);
    // Measured before any row is written, because every list row is indented by this one width.
    const qreal column = markerColumn(parsed, styles.body);
    QTextCursor cursor(doc);
    // The document starts with an empty block, and a table is followed by one: the next row takes
    // it instead of adding its own.
    bool reuseBlock = true;
    bool first = true;
    AdviceBlockKind previous = AdviceBlockKind::gap;
    for (const AdviceBlock& block : parsed.blocks) {
        // The first test wins, so a heading that opens the answer gets no space above it.
        // Consecutive code blocks touch and read as one listing.
        const int spacing = first                                                                      ? 0
                            : block.kind == AdviceBlockKind::heading                                   ? kHeadingSpacing
                            : block.kind == AdviceBlockKind::code && previous == AdviceBlockKind::code ? 0
                                                                                                       : kRowSpacing;
        first = false;
        // Set before the table branch leaves the loop, so tables count as the previous block too.
        previous = block.kind;

        if (block.kind == AdviceBlockKind::table) {
            // The table goes after an empty block that takes no room.
            if (!reuseBlock) cursor.insertBlock();
            QTextBlockFormat before;
            before.setLineHeight(0, QTextBlockFormat::FixedHeight);
            cursor.setBlockFormat(before);
            const int rows = static_cast<int>(block.rows.size());
            const int columns = static_cast<int>(block.columns.size());
            QTextTableFormat format;
            format.setTopMargin(spacing);
            format.setBorder(1);
            format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            format.setBorderBrush(styles.rule);
            format.setBorderCollapse(true);
            format.setCellSpacing(0);
            format.setCellPadding(kCellPadding);
            format.setHeaderRowCount(1);
            // A table block needs at least one row and one column: insertTable returns null
            // otherwise, and the pointer is used below.
            QTextTable* table = cursor.insertTable(rows, columns, format);
            for (int r = 0; r < rows; ++r) {
                for (int c = 0; c < columns; ++c) {
                    QTextCursor cell = table->cellAt(r, c).firstCursorPosition();
                    QTextBlockFormat alignment;
                    alignment.setAlignment(alignmentOf(block.columns[static_cast<std::size_t>(c)]));
                    alignment.setLineHeight(kExtraLineSpacing, QTextBlockFormat::LineDistanceHeight);
                    cell.setBlockFormat(alignment);
                    // Cells are looked up by the column count, so each row must hold at least as
                    // many cells as there are columns. Row 0 is the header and is bold.
                    insertRuns(cell, block.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)], styles.body,
                               styles, styles.text, r == 0);
                }
            }
            // The cursor is still in the first cell after the insertion; from the last cell, one
            // block forward leaves the table.
            cursor = table->lastCursorPosition();
            cursor.movePosition(QTextCursor::NextBlock);
            // Until a row takes it, the block after the table takes no room.
            QTextBlockFormat after;
            after.setLineHeight(0, QTextBlockFormat::FixedHeight);
            cursor.setBlockFormat(after);
            reuseBlock = true;
            continue;
        }

        QTextBlockFormat row;
        row.setTopMargin(spacing);
        row.setLineHeight(kExtraLineSpacing, QTextBlockFormat::LineDistanceHeight);
        QFont font = styles.body;
        QColor color = styles.text;
        bool bold = false;
        switch (block.kind) {
        case AdviceBlockKind::gap:
            // Replaces the line distance set above with a fixed height, so an empty row does not
            // depend on the font.
            row.setLineHeight(kEmptyRowHeight, QTextBlockFormat::FixedHeight);
            break;
        case AdviceBlockKind::heading:
            font = fontFor(headingStyle(block.level));
            bold = true;
            break;
        case AdviceBlockKind::listItem: {
            // With a column of 24 and depth 2, the left margin is 48 and the negative indent
            // starts the marker at 24; wrapped lines return to 48, under the item's text. Depth
            // must be at least 1, or the marker starts left of the view.
            const qreal left = block.listDepth * column;
            row.setLeftMargin(left);
            row.setTextIndent(-column);
            // The tab after the marker reaches the item's text column; tab positions count from
            // where the first line starts.
            row.setTabPositions({QTextOption::Tab(column, QTextOption::LeftTab)});
            break;
        }
        case AdviceBlockKind::paragraph:
            // A paragraph that belongs to a list item lines up with that item's text.
            if (block.listDepth > 0) row.setLeftMargin(block.listDepth * column);
            break;
        case AdviceBlockKind::quote:
            row.setLeftMargin(block.level * kQuoteIndent);
            color = styles.secondary;
            break;
        case AdviceBlockKind::code:
            row.setLeftMargin(kCodeIndent);
            // Long code lines wrap, as there is no horizontal scroll bar to reach their end.
            row.setNonBreakableLines(false);
            font = styles.code;
            font.setPixelSize(styles.body.pixelSize());
            break;
        case AdviceBlockKind::rule:
            row.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
                            QTextLength(QTextLength::PercentageLength, 100));
            break;
        // Tables have already left the loop above; the case only completes the switch.
        case AdviceBlockKind::table:
            break;
        }
        QTextCharFormat plain;
        plain.setFont(font);
        plain.setForeground(color);
        if (reuseBlock) {
            // Replaces the block's whole format, so the zero height left after a table does not
            // squash this row.
            cursor.setBlockFormat(row);
            cursor.setBlockCharFormat(plain);
        } else {
            cursor.insertBlock(row, plain);
        }
        reuseBlock = false;

        if (block.kind == AdviceBlockKind::listItem) {
            QTextCharFormat marker = plain;
            // Numbers keep the text colour, other markers such as bullets are muted. The marker
            // must not be empty, since front() needs a character.
            marker.setForeground(block.marker.front().isDigit() ? color : styles.secondary);
            cursor.insertText(block.marker + QLatin1Char('\t'), marker);
        }
        if (block.kind == AdviceBlockKind::code) {
            QTextCharFormat verbatim = plain;
            // Only the first run is used, without inline styles; a code block with no runs still
            // keeps its row.
            QString text = block.runs.empty() ? QString() : block.runs.front().text;
            text.replace(QLatin1Char('\r'), QLatin1Char(' '));
            cursor.insertText(text, verbatim);
        } else {
            insertRuns(cursor, block.runs, font, styles, color, bold);
        }
    }
    // The insertions push the widget's own cursor along with the text; moving it back shows the
    // answer from its top.
    moveCursor(QTextCursor::Start);
}

} // namespace quorvane::app
