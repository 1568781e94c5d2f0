#include "app/features/ai/markdown_advice.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QUrl>
#include <QVariant>

namespace quorvane::app {

namespace {

// The answer is untrusted text: an image or link in it must never make the document read a file or
// the network, so every resource it names comes back empty.
class InertDocument final : public QTextDocument {
public:
    int requests = 0;

protected:
    QVariant loadResource(int, const QUrl&) override {
        ++requests;
        return {};
    }
};

void append(std::vector<AdviceRun>& runs, AdviceRun run) {
    if (run.text.isEmpty()) return;
    if (!runs.empty()) {
        AdviceRun& last = runs.back();
        if (last.bold == run.bold && last.italic == run.italic && last.code == run.code &&
            last.strikethrough == run.strikethrough && last.link == run.link) {
            last.text += run.text;
            return;
        }
    }
    runs.push_back(std::move(run));
}

} // namespace

std::vector<QString> adviceLines(const QString& text) {
    QString unified = text;
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    std::vector<QString> lines;
    for (const QString& line : unified.split(QLatin1Char('\n'), Qt::KeepEmptyParts)) lines.push_back(line);
    return lines;
}

AdviceLineParse parseAdviceLine(const QString& line) {
    AdviceLineParse parse;
    if (line.trimmed().isEmpty()) return parse;

    InertDocument document;
    document.setMarkdown(
        line, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub | QTextDocument::MarkdownNoHTML));
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // A heading's weight is its size's companion, dropped with it.
        const bool heading = block.blockFormat().headingLevel() > 0;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            AdviceRun run;
            if (format.isImageFormat()) {
                run.text = format.property(QTextFormat::ImageAltText).toString();
            } else {
                run.text = fragment.text();
            }
            run.bold = !heading && format.fontWeight() >= QFont::Bold;
            run.italic = format.fontItalic();
            run.code = format.fontFixedPitch();
            run.strikethrough = format.fontStrikeOut();
            run.link = format.isAnchor() && !format.anchorHref().isEmpty();
            append(parse.runs, std::move(run));
        }
    }
    parse.resourceRequests = document.requests;
    if (parse.runs.empty()) parse.runs.push_back(AdviceRun{line});
    return parse;
}

} // namespace quorvane::app
