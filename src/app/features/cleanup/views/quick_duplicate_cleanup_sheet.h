#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QRectF>
#include <QStyledItemDelegate>

#include "app/features/cleanup/quick_cleanup_list_model.h"
#include "app/features/cleanup/quick_cleanup_sheet_state.h"
#include "app/features/cleanup/views/field_picker_list.h"
#include "app/features/shared/views/sheet_chrome_views.h"
#include "engine/model/scan_snapshot.h"

class QCheckBox;
class QLabel;
class QProgressBar;

namespace quorvane::app {

struct SheetRequest;
class SymbolLine;
class QuickCleanupHeader;
class QuickCleanupTableHeader;

// Where a row's parts lie inside its item rectangle (viewport coordinates).
struct QuickCleanupRowGeometry {
    QRectF card;
    QRectF checkbox;
    QRectF group;
    QRectF keeper;
    QRectF method;
    QRectF savings;
    // The item's height: the card and the 8 below it.
    static double itemHeight();
    static QuickCleanupRowGeometry make(const QRectF& item);
};

// The texts of one row as drawn, each piece's rectangle its own width: the name's lines and the
// count line in the group column, the keeper path's lines inside its field, the method title, the
// savings. Every piece lies inside its column or field: a name or path longer than its lines is
// elided in its middle, keeping its start and its end.
struct QuickCleanupRowText {
    struct Piece {
        QString text;
        QRectF rect;
    };
    std::vector<Piece> group;
    std::vector<Piece> keeper;
    Piece method;
    Piece savings;
    // The area the keeper's lines stand in: the field less its symbol and chevron.
    QRectF keeperText;
    QRectF methodText;
    static QuickCleanupRowText make(const QuickCleanupRowGeometry& geometry, const QuickCleanupRowContent& row);
};

// At most `lines` lines of a text in `width`: wrapped at word boundaries, within a word where one is
// longer than a line; a text that needs more lines is elided in its middle. None for no width.
QStringList quickCleanupFittedLines(const QString& text, const QFont& font, double width, int lines);

// Paints one group's row: checkbox, name and count line, keeper field, method field, savings.
class QuickCleanupRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The keeper field's tooltip: the keeper's full path; elsewhere on the card but the method
    // field, the group's full path (its name is its last part).
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};

// A row's control the keyboard can be on.
enum class QuickCleanupPart { checkbox, keeper, method };
struct QuickCleanupField {
    int row = -1;
    QuickCleanupPart part = QuickCleanupPart::checkbox;
    friend bool operator==(const QuickCleanupField&, const QuickCleanupField&) = default;
};

// The table's rows over a QuickCleanupListModel. A click on a row's checkbox asks for a toggle, on
// its keeper or method field for that field's menu. Tab walks each row's checkbox, keeper and
// method before it leaves the list, the one the keyboard is on ringed; Space toggles the checkbox
// or opens the field's menu (F4 and Alt+Down open it too). While locked, no row takes input and
// the list leaves the tab chain.
class QuickCleanupListView final : public FieldPickerList<QuickCleanupField> {
    Q_OBJECT

public:
    using Part = QuickCleanupPart;
    using Field = QuickCleanupField;

    QuickCleanupListView(QuickCleanupListModel* model, QWidget* parent = nullptr);

    QuickCleanupListModel* rowModel() const noexcept { return m_model; }
    void setLocked(bool locked);
    bool isLocked() const noexcept { return m_locked; }
    QuickCleanupRowGeometry geometryOf(int row) const;

    // The controls that take input now, in tab order; none while locked.
    std::vector<Field> enabledFields() const override;
    QRect fieldRect(const Field& field) const override;

signals:
    void toggleRequested(int row);
    void keeperMenuRequested(int row, QPoint globalBottomLeft);
    void methodMenuRequested(int row, QPoint globalBottomLeft);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // The keyboard's row is the current row, however it became current.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void openField(const Field& field) override;
    Field replacementField(const std::vector<Field>& fields) const override;
    double ringRadius(const Field& field) const override;
    bool spaceOpens(Qt::KeyboardModifiers modifiers) const override { return modifiers == Qt::NoModifier; }
    // Space toggles a checkbox or opens a field; F4 and Alt+arrows only open a field.
    bool keysOpen(const Field& field) const override { return field.part != Part::checkbox; }

private:
    QuickCleanupListModel* m_model;
    bool m_locked = false;
};

// The quick duplicate cleanup sheet: header with the selection's figures, the column titles with
// select-all, one row per duplicate group, and the footer with progress, notes, the proof box and
// the buttons. It reads everything from its state and starts the state's operations; the
// confirmation is a window-modal message box whose default and escape button is "Abbrechen".
class QuickDuplicateCleanupSheet final : public SheetSurface {
    Q_OBJECT

public:
    QuickDuplicateCleanupSheet(std::unique_ptr<QuickCleanupSheetState> state, std::function<void()> dismiss,
                               QWidget* parent = nullptr);
    ~QuickDuplicateCleanupSheet() override;

    QuickCleanupSheetState& state() const noexcept { return *m_state; }

    // For tests and snapshots.
    QuickCleanupListView* list() const noexcept { return m_list; }
    QAbstractButton* selectAllButton() const;
    SheetCloseButton* closeButton() const;
    QCheckBox* checksumBox() const noexcept { return m_checksum; }
    SheetButton* cancelButton() const noexcept { return m_cancel; }
    SheetButton* executeButton() const noexcept { return m_execute; }
    // Offered after a refusal in place of the cleanup, which stays disabled until a check passes.
    SheetButton* recheckButton() const noexcept { return m_recheck; }
    SheetButton* finishButton() const noexcept { return m_finish; }
    SymbolLine* explanationLine() const noexcept { return m_explanation; }
    SymbolLine* symlinkNote() const noexcept { return m_symlinkNote; }
    SymbolLine* permanentWarning() const noexcept { return m_permanentWarning; }
    SymbolLine* errorLine() const noexcept { return m_errorLine; }
    SymbolLine* outcomeLine() const noexcept { return m_outcomeLine; }
    QWidget* progressBlock() const noexcept { return m_progressBlock; }
    QString progressText() const;
    QString headerCounts() const;
    // The menu a field click opened, while it is open.
    QMenu* openMenu() const { return m_menu.data(); }
    QMessageBox* confirmation() const { return m_confirmation.data(); }
    // Opens a row's field menu, as a click on the field does.
    void openKeeperMenu(int row);
    void openMethodMenu(int row);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createParts();
    void layOutParts();
    void bindParts();
    void refresh();
    void showConfirmation();
    void showMenu(QMenu* menu, QPoint at);
    void keeperMenu(int row, QPoint at);
    void methodMenu(int row, QPoint at);

    std::unique_ptr<QuickCleanupSheetState> m_state;
    std::function<void()> m_dismiss;
    QuickCleanupHeader* m_header = nullptr;
    QWidget* m_rule = nullptr;
    QuickCleanupTableHeader* m_tableHeader = nullptr;
    QuickCleanupListModel* m_model = nullptr;
    QuickCleanupListView* m_list = nullptr;
    QWidget* m_footer = nullptr;
    QWidget* m_progressBlock = nullptr;
    QLabel* m_progressStatus = nullptr;
    QLabel* m_progressTitle = nullptr;
    QProgressBar* m_progressBar = nullptr;
    SymbolLine* m_permanentWarning = nullptr;
    SymbolLine* m_symlinkNote = nullptr;
    SymbolLine* m_errorLine = nullptr;
    SymbolLine* m_outcomeLine = nullptr;
    QCheckBox* m_checksum = nullptr;
    SymbolLine* m_explanation = nullptr;
    SheetButton* m_cancel = nullptr;
    SheetButton* m_recheck = nullptr;
    SheetButton* m_execute = nullptr;
    SheetButton* m_finish = nullptr;
    QPointer<QMenu> m_menu;
    QPointer<QMessageBox> m_confirmation;
};

// The sheet for the router's quick cleanup route (SheetContent::quickCleanup); its list follows the
// view model's duplicate cleanup actions while it is open.
QWidget* makeQuickDuplicateCleanupSheet(const SheetRequest& request);

// The QA snapshot of the sheet over the preview snapshot's duplicate groups: one unselected and one
// on "Symlink"; `running`: an execution under way at a fixed progress.
std::unique_ptr<QWidget> quickCleanupSnapshotSheet(const ScanSnapshot& snapshot, bool running);

} // namespace quorvane::app
