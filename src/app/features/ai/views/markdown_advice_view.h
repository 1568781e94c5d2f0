#pragma once

#include <QString>
#include <QTextEdit>

namespace quorvane::app {

// The advisor's answer, one row per line, each line parsed by itself as Markdown: one read-only,
// selectable text whose rows are filled run by run (never from HTML). The answer is untrusted text:
// nothing it names is loaded and a link in it opens nothing.
class MarkdownAdviceView final : public QTextEdit {
    Q_OBJECT

public:
    static constexpr int kFontPixels = 12;
    static constexpr int kExtraLineSpacing = 2;
    static constexpr int kRowSpacing = 6;
    static constexpr int kEmptyRowHeight = 4;

    explicit MarkdownAdviceView(QWidget* parent = nullptr);

    // Rebuilds the rows only when the text differs from the one shown.
    void setAnswer(const QString& markdown);
    const QString& answer() const noexcept { return m_answer; }
    int rebuildCount() const noexcept { return m_rebuilds; }

    // Always empty: the answer may name files or addresses, and none is read.
    QVariant loadResource(int type, const QUrl& name) override;

private:
    void rebuild();

    QString m_answer;
    bool m_shown = false;
    int m_rebuilds = 0;
};

} // namespace quorvane::app
