#pragma once

#include <QString>
#include <QTextEdit>

#include "app/design/typography.h"

namespace quorvane::app {

// The advisor's answer as Markdown, read line by line (parseAdvice): one read-only, selectable text
// whose rows are filled run by run (never from HTML). Headings, list markers with their numbers,
// quotes, code and tables keep their shape. The answer is untrusted text: nothing it names is
// loaded, and a link shows its address as plain text and opens nothing.
class MarkdownAdviceView final : public QTextEdit {
    Q_OBJECT

public:
    static constexpr int kFontPixels = TypeScale::body.pixels;
    static constexpr int kExtraLineSpacing = 2;
    static constexpr int kRowSpacing = 6;
    static constexpr int kEmptyRowHeight = 4;
    // More room above a heading than between rows.
    static constexpr int kHeadingSpacing = 12;
    // A list item's marker column; a nested list's marker stands under its parent's text.
    static constexpr int kMarkerColumn = 22;
    static constexpr int kQuoteIndent = 14;
    static constexpr int kCodeIndent = 12;
    static constexpr int kCellPadding = 5;

    explicit MarkdownAdviceView(QWidget* parent = nullptr);

    // Rebuilds the rows only when the text differs from the one shown.
    void setAnswer(const QString& markdown);
    const QString& answer() const noexcept { return m_answer; }
    int rebuildCount() const noexcept { return m_rebuilds; }
    // How often the document asked for a resource; every answer is empty.
    int resourceRequests() const noexcept { return m_resourceRequests; }

    // Always empty: the answer may name files or addresses, and none is read.
    QVariant loadResource(int type, const QUrl& name) override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();

    QString m_answer;
    bool m_shown = false;
    int m_rebuilds = 0;
    int m_resourceRequests = 0;
};

} // namespace quorvane::app
