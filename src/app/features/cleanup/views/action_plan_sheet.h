#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "app/features/cleanup/action_plan_sheet_content.h"
#include "app/features/cleanup/action_plan_sheet_state.h"
#include "app/features/shared/row_list_model.h"
#include "app/features/shared/views/sheet_chrome_views.h"
#include "engine/model/scan_snapshot.h"

class QCheckBox;
class QLabel;
class QScrollArea;

namespace quorvane::app {

class ActionPlanSheetState;
struct SheetRequest;
class ActionPlanHeader;
class ActionPlanMetricRow;
class ActionPlanFooter;

class SymbolLine;

// The copies of the action, one row each.
class ActionPlanTargetModel final : public RowListModel {
    Q_OBJECT

public:
    explicit ActionPlanTargetModel(QObject* parent = nullptr) : RowListModel(parent) {}
    // The same targets change only the rows that differ; others reset the model.
    void setRows(std::vector<ActionPlanTargetRow> rows);
    const ActionPlanTargetRow& row(int index) const { return m_rows.at(std::size_t(index)); }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::vector<ActionPlanTargetRow> m_rows;
};

// The keeper choice: the copies as a list, as high as its first few rows and scrolling beyond them,
// so a group of a thousand copies builds and lays out only what is in view. A click, Return or
// Space on a row calls `chosen` with its target's id; a disabled list takes none.
class ActionPlanTargetList final : public QListView {
    Q_OBJECT

public:
    ActionPlanTargetList(std::function<void(const std::string&)> chosen, QWidget* parent = nullptr);
    void setRows(std::vector<ActionPlanTargetRow> rows);
    const ActionPlanTargetModel& rows() const { return *m_model; }
    // A row's rectangle in the viewport, to click it.
    QRect rowRect(int row) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void choose(const QModelIndex& index);

    ActionPlanTargetModel* m_model = nullptr;
    std::function<void(const std::string&)> m_chosen;
};

// The segmented method choice: one segment per offered method, the chosen one filled.
class ActionPlanMethodPicker final : public QWidget {
public:
    explicit ActionPlanMethodPicker(std::function<void(CleanupExecutionMethod)> chosen, QWidget* parent = nullptr);

    void setSegments(std::vector<ActionPlanMethodSegment> segments, CleanupExecutionMethod selected);
    const std::vector<ActionPlanMethodSegment>& segments() const noexcept { return m_segments; }
    CleanupExecutionMethod selected() const noexcept { return m_selected; }
    // The segment's rectangle, to click it.
    QRect segmentRect(std::size_t index) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void(CleanupExecutionMethod)> m_chosen;
    std::vector<ActionPlanMethodSegment> m_segments;
    CleanupExecutionMethod m_selected = CleanupExecutionMethod::moveToTrash;
};

// The single-action plan sheet: the action's figures, steps and copies with the keeper choice;
// once prepared, the method, the acknowledgement and the outcome; the footer's buttons. It reads
// everything it shows from actionPlanSheetContent and starts the state's operations; the
// confirmation is a window-modal message box whose default and escape button is "Abbrechen".
class ActionPlanSheet final : public SheetSurface {
    Q_OBJECT

public:
    // `state` is owned by the sheet; `dismiss` closes it.
    ActionPlanSheet(std::unique_ptr<ActionPlanSheetState> state, std::function<void()> dismiss,
                    QWidget* parent = nullptr);
    ~ActionPlanSheet() override;

    ActionPlanSheetState& state() const noexcept { return *m_state; }
    // For tests: the open confirmation, else null.
    QMessageBox* confirmation() const { return m_confirmation.data(); }
    // For tests and snapshots: the controls.
    SheetButton* mainButton() const;
    SheetButton* cancelButton() const;
    SheetCloseButton* closeButton() const;
    QCheckBox* checksumBox() const;
    QCheckBox* acknowledgementBox() const { return m_acknowledgement; }
    ActionPlanMethodPicker* methodPicker() const { return m_picker; }
    // The red warning of a permanent deletion, the outcome (or error) line and the reason under it.
    SymbolLine* permanentWarningLine() const { return m_permanentWarning; }
    // What the plan leaves in place inside what it removes (another file system's folders).
    SymbolLine* staysNoteLine() const { return m_staysNote; }
    SymbolLine* resultLine() const { return m_resultLine; }
    SymbolLine* reasonLine() const { return m_reasonLine; }
    SymbolLine* statusStripLine() const { return m_statusStrip; }
    ActionPlanTargetList* targetList() const { return m_targetList; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void createParts();
    void layOutParts();
    void bindParts();
    void refresh();
    void mainButtonClicked();
    void showConfirmation();

    std::unique_ptr<ActionPlanSheetState> m_state;
    std::function<void()> m_dismiss;
    ActionPlanSheetContent m_content;
    ActionPlanHeader* m_header = nullptr;
    ActionPlanMetricRow* m_metrics = nullptr;
    QScrollArea* m_planArea = nullptr;
    QWidget* m_planContent = nullptr;
    QWidget* m_steps = nullptr;
    QLabel* m_stepsHeading = nullptr;
    std::vector<QWidget*> m_stepRows;
    QWidget* m_targetsSection = nullptr;
    QLabel* m_targetsHeading = nullptr;
    ActionPlanTargetList* m_targetList = nullptr;
    QWidget* m_statusBox = nullptr;
    SymbolLine* m_statusStrip = nullptr;
    QWidget* m_preparedSection = nullptr;
    SymbolLine* m_preparedLine = nullptr;
    ActionPlanMethodPicker* m_picker = nullptr;
    SymbolLine* m_linkWarning = nullptr;
    SymbolLine* m_permanentWarning = nullptr;
    SymbolLine* m_staysNote = nullptr;
    QCheckBox* m_acknowledgement = nullptr;
    SymbolLine* m_resultLine = nullptr;
    SymbolLine* m_reasonLine = nullptr;
    ActionPlanFooter* m_footer = nullptr;
    QPointer<QMessageBox> m_confirmation;
    // The plan area was scrolled to the copies when the action was prepared.
    bool m_showedPreparedCopies = false;
};

// The sheet for the router's action route (SheetContent::actionPlan).
QWidget* makeActionPlanSheet(const SheetRequest& request);

// The QA snapshot of the sheet over the first exact-file action of `snapshot`, its state seeded for
// `phase` (choosing, prepared with the second copy kept and acknowledged, or done); null when the
// snapshot has no such action.
std::unique_ptr<QWidget> actionPlanSnapshotSheet(const ScanSnapshot& snapshot, ActionPlanPhase phase);

} // namespace quorvane::app
