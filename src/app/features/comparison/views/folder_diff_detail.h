#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QPlainTextEdit>
#include <QWidget>

#include "app/core/background_run.h"
#include "app/features/comparison/folder_diff_detail_content.h"
#include "app/features/shared/views/painting.h"
#include "engine/compare/folder_diff_result.h"
#include "engine/compare/text_diff.h"

class QLabel;
class QStackedWidget;

namespace quorvane::app {

class SymbolLine;
class SymbolMark;
class FolderDiffSideCard;

// The summary row over the lines: removed and added counts with their symbols, and "gekürzt".
class FolderDiffSummary final : public QWidget {
public:
    explicit FolderDiffSummary(QWidget* parent = nullptr);
    void set(int removed, int added, bool truncated);
    // "3 2 gekürzt": the row's texts in order, for tests.
    QString text() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_removed;
    QString m_added;
    QString m_truncated;
};

// The line diff as selectable text: one block per line (an empty line as one space), no wrap, in
// the monospaced font, controls in a line (a direction control too) shown as marks. Numbers and signs are painted in a gutter at the left, and each visible
// row's background across gutter and text, so only the lines' texts are text.
class FolderDiffLinesView final : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit FolderDiffLinesView(QWidget* parent = nullptr);

    void setLines(const std::vector<TextDiff::Line>& lines);
    const std::vector<TextDiff::Line>& lines() const noexcept { return m_lines; }
    // The gutter's width: 10 inset, two 42-point number boxes, the 16-point sign box.
    static constexpr int gutterWidth = 10 + 42 + 42 + 16;
    // For tests: the row rectangle of a line in this widget's coordinates (empty when not laid out).
    QRect rowRect(int line) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class Gutter;
    friend class Gutter;
    void paintGutter(QPaintEvent* event);

    std::vector<TextDiff::Line> m_lines;
    Gutter* m_gutter;
};

// The detail pane of the folder-diff sheet: the path, both sides' cards, the recommendation and
// the line diff of a modified text file (computed on a worker) or the message why there is none.
class FolderDiffDetail final : public QWidget {
    Q_OBJECT

public:
    // Compares two files; throws TextDiff::Failure. The default is TextDiff::compare.
    using Loader = std::function<TextDiff::Result(const std::string& left, const std::string& right)>;
    using TextTest = std::function<bool(const std::string& path)>;

    explicit FolderDiffDetail(QWidget* parent = nullptr, Loader loader = {}, TextTest isText = {});
    ~FolderDiffDetail() override;

    // Shows an entry; a new id loads again, the same id only refreshes the cards.
    void setEntry(const FolderDiffEntry& entry, const std::string& leftRoot, const std::string& rightRoot);
    const std::optional<FolderDiffEntry>& entry() const noexcept { return m_entry; }

    const std::optional<TextDiff::Result>& textDiff() const noexcept { return m_textDiff; }
    const std::optional<std::string>& diffError() const noexcept { return m_diffError; }
    bool isLoadingDiff() const noexcept { return m_isLoadingDiff; }
    // Shows a finished line diff without loading (the QA snapshots' fixed result).
    void presentTextDiff(TextDiff::Result result);
    // Loads started so far (each carries its own generation).
    std::uint64_t loadGeneration() const noexcept { return m_generation; }

    // For tests.
    FolderDiffSideCard* leftCard() const noexcept { return m_leftCard; }
    FolderDiffSideCard* rightCard() const noexcept { return m_rightCard; }
    QString pathText() const;
    QString recommendationText() const;
    QString summaryText() const;
    QString messageText() const;
    FolderDiffLinesView* linesView() const noexcept { return m_lines; }
    QWidget* diffArea() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void loadDiff();
    void refresh();

    Loader m_loader;
    TextTest m_isText;
    std::optional<FolderDiffEntry> m_entry;
    std::string m_leftRoot;
    std::string m_rightRoot;
    std::optional<TextDiff::Result> m_textDiff;
    std::optional<std::string> m_diffError;
    bool m_isLoadingDiff = false;
    std::uint64_t m_generation = 0;

    QLabel* m_path = nullptr;
    FolderDiffSideCard* m_leftCard = nullptr;
    FolderDiffSideCard* m_rightCard = nullptr;
    SymbolLine* m_recommendation = nullptr;
    QStackedWidget* m_area = nullptr;
    QWidget* m_emptyPage = nullptr;
    QWidget* m_loadingPage = nullptr;
    QWidget* m_resultPage = nullptr;
    QWidget* m_messagePage = nullptr;
    FolderDiffSummary* m_summary = nullptr;
    FolderDiffLinesView* m_lines = nullptr;
    QLabel* m_message = nullptr;
    SymbolMark* m_messageMark = nullptr;
    // Last: its worker's outcome is dropped once the pane is gone.
    BackgroundRun m_run{this};
};

// One side's card: title (with the seal when recommended), size or "nicht vorhanden", time, verdict.
class FolderDiffSideCard final : public QWidget {
public:
    explicit FolderDiffSideCard(QWidget* parent = nullptr);
    void setContent(FolderDiffSideContent content);
    const FolderDiffSideContent& content() const noexcept { return m_content; }
    QColor fill() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FolderDiffSideContent m_content;
};

// A line 1 point high across its parent: white at 8 % in the dark scheme, black at 7.5 % otherwise.
QWidget* folderDiffDivider(QWidget* parent);

// A turning indicator with a text under or beside it, in the secondary colour; turns while shown.
class FolderDiffBusyIndicator final : public QWidget {
public:
    FolderDiffBusyIndicator(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QString m_text;
    BusySpinner m_spinner{this};
};

} // namespace quorvane::app
