#include "app/features/ai/views/markdown_advice_view.h"

#include <QFontDatabase>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "app/design/app_theme.h"
#include "app/design/typography.h"
#include "app/features/ai/markdown_advice.h"

namespace quorvane::app {

MarkdownAdviceView::MarkdownAdviceView(QWidget* parent) : QTextEdit(parent) {
    setReadOnly(true);
    // Selectable for copying; links are never activated.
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
    if (m_shown && markdown == m_answer) return;
    m_answer = markdown;
    m_shown = true;
    rebuild();
}

QVariant MarkdownAdviceView::loadResource(int, const QUrl&) { return {}; }

void MarkdownAdviceView::rebuild() {
    ++m_rebuilds;
    QTextDocument* doc = document();
    doc->clear();
    const QFont body = fontFor(TypeScale::callout);
    QFont code = monospaceFont(TypeScale::callout);
    code.setStyleHint(QFont::TypeWriter);
    code.setFixedPitch(true);
    doc->setDefaultFont(body);

    QTextCursor cursor(doc);
    bool first = true;
    for (const QString& line : adviceLines(m_answer)) {
        QTextBlockFormat row;
        if (!first) row.setTopMargin(kRowSpacing);
        if (line.isEmpty()) {
            row.setLineHeight(kEmptyRowHeight, QTextBlockFormat::FixedHeight);
        } else {
            row.setLineHeight(kExtraLineSpacing, QTextBlockFormat::LineDistanceHeight);
        }
        QTextCharFormat plain;
        plain.setFont(body);
        if (first) {
            cursor.setBlockFormat(row);
            cursor.setBlockCharFormat(plain);
        } else {
            cursor.insertBlock(row, plain);
        }
        first = false;
        for (const AdviceRun& run : adviceRuns(line)) {
            QTextCharFormat format;
            format.setFont(run.code ? code : body);
            if (run.bold) format.setFontWeight(QFont::Bold);
            format.setFontItalic(run.italic);
            format.setFontStrikeOut(run.strikethrough);
            if (run.link) {
                // Styled as a link, but without its address: there is nothing to follow.
                format.setFontUnderline(true);
                format.setForeground(AppTheme::indigo());
            }
            // A lone carriage return would start a block of its own: it stays inside the row.
            QString text = run.text;
            text.replace(QLatin1Char('\r'), QLatin1Char(' '));
            cursor.insertText(text, format);
        }
    }
    moveCursor(QTextCursor::Start);
}

} // namespace quorvane::app
