#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QListView>
#include <QStyledItemDelegate>

#include "app/features/comparison/folder_diff_entry_model.h"
#include "app/features/comparison/folder_diff_sheet_content.h"
#include "app/features/comparison/views/folder_diff_detail.h"
#include "app/features/shared/views/sheet_chrome_views.h"

class QLabel;
class QSplitter;
class QStackedWidget;
class QHBoxLayout;

namespace quorvane::app {

struct SheetRequest;
class SymbolLine;
class SymbolMark;
class ComparisonSession;

// One filter chip: a capsule with "<title> <count>", indigo when selected.
class FolderDiffChipButton final : public QAbstractButton {
public:
    FolderDiffChipButton(FolderDiffChip chip, QWidget* parent = nullptr);
    const FolderDiffChip& chip() const noexcept { return m_chip; }
    QSize sizeHint() const override;
    // The capsule's fill and outline in a scheme.
    QColor fill() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FolderDiffChip m_chip;
};

// Paints one entry row: status symbol, name over its path (elided at its start), the damage mark
// and the size text; the selected row on an indigo wash. The damage mark's tooltip names the damage.
class FolderDiffRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit FolderDiffRowDelegate(const FolderDiffEntryModel* model, QObject* parent = nullptr)
        : QStyledItemDelegate(parent), m_model(model) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    static constexpr int rowHeight = 36;
    // Where the damage mark lies in a row.
    static QRect damageRect(const QRect& row);

private:
    const FolderDiffEntryModel* m_model;
};

// The folder-diff sheet, at least 940 × 600, ideally 1120 × 720: header with the two roots, the
// running state, the empty state or the split of filtered list and detail pane, and the footer. It
// owns no diff: it follows the view model's result, running state and stage text.
class FolderDiffSheet final : public SheetSurface {
    Q_OBJECT

public:
    // Shows the session's folder diff; `chooseScopes` asks for two folders and diffs them.
    FolderDiffSheet(ComparisonSession& session, std::function<void()> chooseScopes, std::function<void()> dismiss,
                    QWidget* parent = nullptr, FolderDiffDetail::Loader loader = {});
    ~FolderDiffSheet() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    const std::optional<std::string>& selectedEntryID() const noexcept { return m_selectedEntryID; }
    const std::optional<FolderDiffStatus>& statusFilter() const noexcept { return m_statusFilter; }
    // As a click on the row of that entry (tests and snapshots); false when no row shows it.
    bool selectEntry(const std::string& id);
    // As a press on the chip of that status (none: "Alle"); false when no chip has it.
    bool pressChip(std::optional<FolderDiffStatus> status);

    const FolderDiffSheetContent& content() const noexcept { return m_content; }
    FolderDiffEntryModel* entryModel() const noexcept { return m_model; }
    QListView* list() const noexcept { return m_list; }
    std::vector<FolderDiffChipButton*> chips() const;
    // The detail pane while an entry is shown, else null (the placeholder shows).
    FolderDiffDetail* detail() const;
    QWidget* contentPage() const;
    QWidget* runningPage() const noexcept { return m_runningPage; }
    QWidget* splitPage() const noexcept { return m_splitPage; }
    QWidget* emptyPage() const noexcept { return m_emptyPage; }
    QSplitter* splitter() const noexcept { return m_splitter; }
    SheetButton* chooseButton() const noexcept { return m_choose; }
    SheetButton* chooseOtherButton() const noexcept { return m_chooseOther; }
    SheetButton* doneButton() const noexcept { return m_done; }
    SheetCloseButton* closeButton() const noexcept { return m_close; }
    QString subtitleText() const;
    QString runningText() const;
    QString truncatedText() const;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void rebuildChips();
    void showSelection();
    void refreshDetail();

    ComparisonSession& m_session;
    std::function<void()> m_chooseScopes;
    std::function<void()> m_dismiss;
    FolderDiffDetail::Loader m_loader;
    std::optional<std::string> m_selectedEntryID;
    std::optional<FolderDiffStatus> m_statusFilter;
    std::optional<std::uint64_t> m_shownRevision;
    FolderDiffSheetContent m_content;
    bool m_settingSelection = false;
    bool m_framed = false;

    SymbolLine* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    SheetCloseButton* m_close = nullptr;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_runningPage = nullptr;
    FolderDiffBusyIndicator* m_running = nullptr;
    QWidget* m_emptyPage = nullptr;
    SheetButton* m_choose = nullptr;
    QWidget* m_splitPage = nullptr;
    QSplitter* m_splitter = nullptr;
    QWidget* m_chipBar = nullptr;
    QHBoxLayout* m_chipRow = nullptr;
    FolderDiffEntryModel* m_model = nullptr;
    QListView* m_list = nullptr;
    QStackedWidget* m_detailPages = nullptr;
    QWidget* m_placeholder = nullptr;
    FolderDiffDetail* m_detail = nullptr;
    SymbolLine* m_truncated = nullptr;
    SheetButton* m_chooseOther = nullptr;
    SheetButton* m_done = nullptr;
    std::vector<std::pair<SymbolMark*, std::string>> m_noteMarks;
    std::vector<QLabel*> m_secondaryLabels;
};

// The sheet for SheetContent::folderDiff over the window's view model.
QWidget* makeFolderDiffSheet(const SheetRequest& request);

} // namespace quorvane::app
