#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractListModel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QRectF>
#include <QStyledItemDelegate>

#include "app/features/cleanup/batch_plan_sheet_content.h"
#include "app/features/cleanup/batch_plan_sheet_state.h"
#include "app/features/cleanup/views/field_picker_list.h"
#include "app/features/shared/views/sheet_chrome_views.h"
#include "engine/model/scan_snapshot.h"

class QCheckBox;
class QLabel;

namespace quorvane::app {

struct SheetRequest;
class SymbolLine;

// The cards of the combined plan sheet. A new list with the identifiers shown changes the rows in
// place (dataChanged); any other list resets the model.
class BatchPlanCardModel final : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    void setCards(std::vector<BatchPlanCard> cards);
    const std::vector<BatchPlanCard>& cards() const noexcept { return m_cards; }
    const BatchPlanCard& card(int row) const { return m_cards.at(std::size_t(row)); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::vector<BatchPlanCard> m_cards;
};

// Where a card's parts lie inside its row (the 10-point gap below the card included in the row).
struct BatchPlanCardGeometry {
    QRectF card;
    QRectF symbol;
    QRectF title;
    QRectF savings;
    QRectF keeperCaption;
    QRectF keeperField;
    QRectF methodCaption;
    QRectF methodField;   // empty without a method picker
    QRectF outcomeSymbol; // empty before a run
    QRectF outcomeText;
    static BatchPlanCardGeometry make(const QRectF& row, bool showsMethod, bool showsOutcome = false);
    static double rowHeight(bool showsMethod, bool showsOutcome = false);
};

// Paints one card: symbol, title, risk badge and savings; the keeper field (or what a reclaimable
// folder removes) and the method field, each a self-painted field that a click opens as a menu.
class BatchPlanCardDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    BatchPlanCardDelegate(const BatchPlanCardModel* model, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const BatchPlanCardModel* m_model;
};

// A card's picker: its keeper field or its method field.
struct BatchPlanCardField {
    int row = -1;
    bool method = false;
    friend bool operator==(const BatchPlanCardField&, const BatchPlanCardField&) = default;
};

// The scrolling column of cards; a click on an enabled field opens its menu. Its pickers in tab
// order are each card's keeper, then its method.
class BatchPlanCardList final : public FieldPickerList<BatchPlanCardField> {
    Q_OBJECT

public:
    using Field = BatchPlanCardField;

    BatchPlanCardList(BatchPlanCardModel* model, QWidget* parent = nullptr);

    BatchPlanCardModel* cardModel() const noexcept { return m_model; }
    // The fields in viewport coordinates (tests click there).
    QRect keeperFieldRect(int row) const;
    QRect methodFieldRect(int row) const;
    // The menu a field opened, while it is open.
    QMenu* openMenu() const { return m_menu.data(); }

    std::vector<Field> enabledFields() const override;
    QRect fieldRect(const Field& field) const override;

signals:
    void keeperChosen(int row, const std::string& targetID);
    void methodChosen(int row, CleanupExecutionMethod method);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void openField(const Field& field) override;
    Field replacementField(const std::vector<Field>& fields) const override;
    double ringRadius(const Field& field) const override;

private:
    BatchPlanCardGeometry geometryOf(int row) const;
    void openKeeperMenu(int row, const QRect& field);
    void openMethodMenu(int row, const QRect& field);

    BatchPlanCardModel* m_model;
    QPointer<QMenu> m_menu;
};

class BatchPlanHeader;
class BatchPlanFooter;

// The combined plan sheet, 720 × 650: header, the cards, the status area and the footer. It reads
// everything it shows from batchPlanSheetContent and starts the state's operations; the
// confirmation is a window-modal message box whose default and escape button is "Abbrechen".
class BatchPlanSheet final : public SheetSurface {
    Q_OBJECT

public:
    // `state` is owned by the sheet; `dismiss` closes it.
    BatchPlanSheet(std::unique_ptr<BatchPlanSheetState> state, std::function<void()> dismiss,
                   QWidget* parent = nullptr);
    ~BatchPlanSheet() override;

    BatchPlanSheetState& state() const noexcept { return *m_state; }
    const BatchPlanSheetContent& content() const noexcept { return m_content; }
    // For tests and snapshots.
    QMessageBox* confirmation() const { return m_confirmation.data(); }
    BatchPlanCardList* cardList() const noexcept { return m_list; }
    SheetButton* mainButton() const;
    SheetButton* cancelButton() const;
    SheetCloseButton* closeButton() const;
    QCheckBox* acknowledgementBox() const { return m_acknowledgement; }
    QString acknowledgementText() const;
    QString summaryText() const;
    QString outcomeText() const;
    // What the prepared plans leave in place inside what they remove; empty when nothing stays.
    QString staysText() const;
    QString errorText() const;
    QString warningText() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void createParts();
    void layOutParts();
    void bindParts();
    void refresh();
    void mainButtonClicked();
    void showConfirmation();

    std::unique_ptr<BatchPlanSheetState> m_state;
    std::function<void()> m_dismiss;
    BatchPlanSheetContent m_content;
    BatchPlanHeader* m_header = nullptr;
    BatchPlanCardModel* m_model = nullptr;
    BatchPlanCardList* m_list = nullptr;
    QWidget* m_status = nullptr;
    SymbolLine* m_preparedLine = nullptr;
    SymbolLine* m_staysLine = nullptr;
    QWidget* m_acknowledgementRow = nullptr;
    QCheckBox* m_acknowledgement = nullptr;
    QLabel* m_acknowledgementText = nullptr;
    SymbolLine* m_outcome = nullptr;
    SymbolLine* m_error = nullptr;
    BatchPlanFooter* m_footer = nullptr;
    QPointer<QMessageBox> m_confirmation;
};

// The sheet for the router's batch route (SheetContent::batchPlan): the selected actions, taken again
// from the view model whenever it changes.
QWidget* makeBatchPlanSheet(const SheetRequest& request);

// The QA snapshot over the executable actions of `snapshot`, seeded as prepared (the first file
// action set to permanent deletion, acknowledged) or done (every plan completed); null without
// executable actions.
std::unique_ptr<QWidget> batchPlanSnapshotSheet(const ScanSnapshot& snapshot, bool done);

} // namespace quorvane::app
