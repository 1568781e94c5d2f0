/*
 * Draws and drives the sheet that plans and runs several cleanup actions together, one painted
 * card per action. Data runs one way: the state signals a change, refresh() derives a fresh
 * content value from it, and the model, the status block and the footer are filled from that
 * value. Input runs back the other way: pickers, check box and main button call the state and
 * leave the widgets to the next refresh. Painting and hit testing share BatchPlanCardGeometry, so
 * a field is clicked where it is drawn. The two functions at the end build the sheet for a
 * request, where it follows the selection, and for a snapshot with seeded results.
 */
#include "app/features/cleanup/views/batch_plan_sheet.h"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "app/core/shown_text.h"
#include "app/design/app_theme.h"
#include "app/design/color_scheme.h"
#include "app/design/typography.h"
#include "app/features/cleanup/sheet_field_layout.h"
#include "app/features/cleanup/views/batch_plan_sheet_metrics.h"
#include "app/features/cleanup/views/plan_confirmation.h"
#include "app/features/shared/foreground_styles.h"
#include "app/features/shared/risk_badge.h"
#include "app/features/shared/sheet_chrome.h"
#include "app/features/shared/views/cleanup_sheet_parts.h"
#include "app/features/shared/views/painting.h"
#include "app/features/shared/views/sheet_request.h"
#include "app/features/shared/views/view_text.h"
#include "app/state/action_selection.h"
#include "app/state/scan_session.h"
#include "app/state/workspace_services.h"

namespace quorvane::app {

namespace {

// Scales the colour's own alpha instead of setting a fixed one, so a colour that is already
// translucent, such as the field's frame, gets fainter still when disabled.
QColor dimmed(QColor color, bool enabled) {
    if (!enabled) color.setAlphaF(color.alphaF() * kBatchDisabledAlpha);
    return color;
}

// Makes a click on a label act as a click on its check box, as on the box's own text.
class LabelClicksToggle final : public QObject {
public:
    LabelClicksToggle(QCheckBox* box, QObject* parent) : QObject(parent), m_box(box) {}

protected:
    // Runs for every event of the watched label. The cast pointer is read only after the type
    // check has found a mouse release, because other events are no QMouseEvent. click() goes
    // through the box's normal toggling, so its toggled signal reaches the state as it does for a
    // click on the box itself. Returning true keeps the release from the label.
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton && m_box->isEnabled()) {
            m_box->click();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QCheckBox* m_box;
};

// One line of text, cut in the middle when it is wider than the box, so both ends of a path stay
// readable. Text that already fits passes through unchanged, which lets a caller cut it in its own
// way first, as the card title does.
void drawText(QPainter& painter, const QRectF& box, const QString& text, const QFont& font, const QColor& color,
              Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(box, int(alignment | Qt::TextSingleLine),
                     QFontMetricsF(font).elidedText(text, Qt::ElideMiddle, box.width()));
}

// A picker's field: a rounded frame with the chosen entry and the up-down chevron.
void paintCardField(QPainter& painter, const QRectF& field, const QString& text, bool enabled, ColorScheme scheme) {
    const QColor frame = scheme == ColorScheme::dark ? QColor::fromRgbF(1, 1, 1, kBatchFieldFrameAlpha)
                                                     : QColor::fromRgbF(0, 0, 0, kBatchFieldFrameAlpha);
    fillRounded(
        painter, field, kBatchFieldRadius,
        dimmed(scheme == ColorScheme::dark ? QColor::fromRgbF(1, 1, 1, kBatchDarkFieldFillAlpha) : Qt::white, enabled));
    painter.setPen(QPen(dimmed(frame, enabled), 1));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset puts the middle of the one-pixel pen on pixel centres: a field from x =
    // 10 to 110 gets its frame at 10.5 and 109.5, sharp and inside the field.
    painter.drawRoundedRect(field.adjusted(0.5, 0.5, -0.5, -0.5), kBatchFieldRadius, kBatchFieldRadius);
    const SheetFieldLayout parts = sheetFieldLayout(field, kBatchCardFieldMetrics);
    drawSymbol(painter, parts.chevron, "chevron.up.chevron.down", kBatchChevronPixels,
               dimmed(secondaryForeground(scheme), enabled));
    drawText(painter, parts.text, text, fontFor(TextRole::sheetBody), dimmed(primaryForeground(scheme), enabled));
}

} // namespace

// The model.

void BatchPlanCardModel::setCards(std::vector<BatchPlanCard> cards) {
    // Ids are compared in order, and the four-iterator std::equal also fails on different counts,
    // so an added, removed or moved card resets the model. With cards a and b, a new keeper in b
    // only sends dataChanged; b gaining an outcome resets.
    const bool sameIDs = std::equal(cards.begin(), cards.end(), m_cards.begin(), m_cards.end(),
                                    [](const BatchPlanCard& a, const BatchPlanCard& b) {
                                        // A card that gains its outcome grows: laid out anew.
                                        return a.id == b.id && a.outcome.has_value() == b.outcome.has_value();
                                    });
    if (sameIDs) {
        m_cards = std::move(cards);
        // An empty list has no first or last index to report, so empty to empty signals nothing.
        if (!m_cards.empty()) emit dataChanged(index(0), index(rowCount() - 1));
        return;
    }
    beginResetModel();
    m_cards = std::move(cards);
    endResetModel();
}

// A flat list: a valid parent is a card, and cards have no children.
int BatchPlanCardModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_cards.size()); }

// An index that is invalid or past the end yields an empty value, so card() is not reached with a
// bad row. For the tip an outcome comes first; without one it is the removal path on a card with a
// removal title, else the chosen keeper's label.
QVariant BatchPlanCardModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const BatchPlanCard& c = card(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return qs(c.title);
    // A long reason is cut in the card; the tip says it whole.
    if (role == Qt::ToolTipRole && c.outcome) return plainToolTip(qs(c.outcome->text));
    if (role == Qt::ToolTipRole) return plainToolTip(qs(c.removalTitle ? c.removalPath : c.selectedKeeperLabel()));
    return {};
}

// The geometry.

double BatchPlanCardGeometry::rowHeight(bool showsMethod, bool showsOutcome) {
    // Has to add up the same rows and gaps that make() steps through; a change in one needs the
    // same change in the other, or the last field runs out of the card. The trailing kBatchGap is
    // the space below the card, which belongs to the row but not to the card's fill.
    return kBatchCardPadding + kBatchTitleRow + kBatchFieldGap + kBatchField +
           (showsMethod ? kBatchFieldGap + kBatchField : 0) + (showsOutcome ? kBatchFieldGap + kBatchField : 0) +
           kBatchCardPadding + kBatchGap;
}

// Lays the parts out from top to bottom with y as the running top edge. Parts that are not shown
// keep their default empty rectangle, so a hit test on them fails. The widths are held at zero or
// more, so a very narrow row gives empty boxes rather than inverted ones.
BatchPlanCardGeometry BatchPlanCardGeometry::make(const QRectF& row, bool showsMethod, bool showsOutcome) {
    BatchPlanCardGeometry g;
    g.card = QRectF(row.left() + kBatchSide, row.top(), std::max(0.0, row.width() - 2 * kBatchSide),
                    row.height() - kBatchGap);
    const double left = g.card.left() + kBatchCardPadding;
    const double right = g.card.right() - kBatchCardPadding;
    double y = g.card.top() + kBatchCardPadding;
    g.symbol = QRectF(left, y, kBatchSymbolWidth, kBatchTitleRow);
    g.savings = QRectF(right - kBatchSavingsWidth, y, kBatchSavingsWidth, kBatchTitleRow);
    // The title ends a gap before the savings column, whose width is fixed, so the amounts of all
    // cards line up whatever the title's length.
    g.title = QRectF(left + kBatchTitleLeft, y,
                     std::max(0.0, g.savings.left() - kBatchTitleGap - (left + kBatchTitleLeft)), kBatchTitleRow);
    y += kBatchTitleRow + kBatchFieldGap;
    g.keeperCaption = QRectF(left, y, kBatchCaptionWidth, kBatchField);
    g.keeperField = QRectF(left + kBatchCaptionWidth, y, std::max(0.0, right - left - kBatchCaptionWidth), kBatchField);
    if (showsMethod) {
        y += kBatchField + kBatchFieldGap;
        g.methodCaption = QRectF(left, y, kBatchCaptionWidth, kBatchField);
        // The method field has a width of its own but is never wider than the keeper field above
        // it, so it stays inside a narrow card.
        g.methodField =
            QRectF(left + kBatchCaptionWidth, y, std::min(kBatchMethodFieldWidth, g.keeperField.width()), kBatchField);
    }
    // Continues from the last row placed: below the method field when there is one, else directly
    // below the keeper field.
    if (showsOutcome) {
        y += kBatchField + kBatchFieldGap;
        g.outcomeSymbol = QRectF(left, y, kBatchSymbolWidth, kBatchField);
        g.outcomeText = QRectF(left + kBatchTitleLeft, y, std::max(0.0, right - left - kBatchTitleLeft), kBatchField);
    }
    return g;
}

// The delegate.

BatchPlanCardDelegate::BatchPlanCardDelegate(const BatchPlanCardModel* model, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model) {}

// The height depends on the card, so rows differ. It is rounded up because a size hint is whole
// pixels: a sum of 100.5 becomes 101, and the last row is not clipped.
QSize BatchPlanCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const bool method = index.isValid() && m_model->card(index.row()).showsMethod;
    const bool outcome = index.isValid() && m_model->card(index.row()).outcome.has_value();
    return {option.rect.width(), int(std::ceil(BatchPlanCardGeometry::rowHeight(method, outcome)))};
}

// Paints from option.rect, the same rectangle the list later gets from visualRect() for its hit
// tests. The pickers are only pictures of fields here; the list opens their menus. save() and
// restore() keep pens, fonts and hints from leaking into the next row.
void BatchPlanCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    if (!index.isValid()) return;
    const BatchPlanCard& c = m_model->card(index.row());
    const ColorScheme scheme = colorSchemeOf(option.widget);
    const auto g = BatchPlanCardGeometry::make(QRectF(option.rect), c.showsMethod, c.outcome.has_value());
    const QColor primary = primaryForeground(scheme);
    const QColor secondary = secondaryForeground(scheme);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::TextAntialiasing, true);
    fillRounded(*painter, g.card, kBatchCardRadius, sheetCardFill(scheme));

    drawSymbol(*painter, g.symbol, c.symbol, kBatchSymbolPixels, c.symbolColor);
    const QFont titleFont = fontFor(TextRole::sheetHeading);
    const QFontMetricsF titleMetrics(titleFont);
    const QSizeF badge = riskBadgeSize(c.risk);
    // Room for the badge and its gap is taken off before the title is cut, so a long title loses
    // its end and the badge stays visible. With a title box of 300, a badge of 50 and a gap of 8,
    // the title gets 242; a title only 100 wide puts the badge 108 from the left.
    const double titleRoom = std::max(0.0, g.title.width() - badge.width() - kBatchTitleGap);
    const QString title = titleMetrics.elidedText(qs(c.title), Qt::ElideRight, titleRoom);
    drawText(*painter, QRectF(g.title.left(), g.title.top(), titleRoom, g.title.height()), title, titleFont, primary);
    const double badgeLeft = g.title.left() + titleMetrics.horizontalAdvance(title) + kBatchTitleGap;
    paintRiskBadge(*painter, QPointF(badgeLeft, g.title.center().y() - badge.height() / 2), c.risk, scheme);
    drawText(*painter, g.savings, qs(c.savings), fontFor(TextRole::sheetHeading), primary,
             Qt::AlignRight | Qt::AlignVCenter);

    const QFont captionFont = fontFor(TextRole::control);
    // A card with a removal title has no keeper to choose: the caption turns amber and the path
    // stands as plain text without a field. enabledFields() and mousePressEvent() make the same
    // distinction, so all three have to change together.
    if (c.removalTitle) {
        drawText(*painter, g.keeperCaption, qs(*c.removalTitle), captionFont, AppTheme::amber());
        drawText(*painter, g.keeperField, qs(c.removalPath), fontFor(TextRole::sheetBody), primary);
    } else {
        drawText(*painter, g.keeperCaption, qs(c.keeperTitle), captionFont, secondary);
        paintCardField(*painter, g.keeperField, qs(c.selectedKeeperLabel()), c.keeperEnabled, scheme);
    }
    if (c.showsMethod) {
        drawText(*painter, g.methodCaption, qs(c.methodTitle), captionFont, secondary);
        paintCardField(*painter, g.methodField, qs(c.selectedMethodLabel()), c.methodEnabled, scheme);
    }
    if (c.outcome) {
        drawSymbol(*painter, g.outcomeSymbol, c.outcome->symbol, kBatchSymbolPixels, c.outcome->color);
        drawText(*painter, g.outcomeText, qs(c.outcome->text), fontFor(TextRole::sheetBody), c.outcome->color);
    }
    painter->restore();
}

// The list.

BatchPlanCardList::BatchPlanCardList(BatchPlanCardModel* model, QWidget* parent)
    : FieldPickerList(Qt::TabFocus, false, parent), m_model(model) {
    setModel(model);
    setItemDelegate(new BatchPlanCardDelegate(model, this));
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    // Cards are tall, so scrolling by whole rows would jump; pixels keep it smooth.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar stays even when all cards fit, so the viewport's width, and with it every card's
    // layout, does not change when cards grow or leave.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Rows differ in height with the method and outcome rows; uniform sizes would let the view
    // measure one card and use its height for the others.
    setUniformItemSizes(false);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // The sheet's ground shows between the cards.
    QPalette ground = palette();
    ground.setColor(QPalette::Base, Qt::transparent);
    setPalette(ground);
    // Either kind of model change can disable or remove a picker or move it, so the fields are
    // followed after both, and once below for the cards the model already holds.
    connect(model, &QAbstractItemModel::modelReset, this, &BatchPlanCardList::followFields);
    connect(model, &QAbstractItemModel::dataChanged, this, &BatchPlanCardList::followFields);
    followFields();
}

// The pickers that can be opened now, in reading order: rows from top to bottom, the keeper before
// the method within a row. replacementField() relies on this order. A card with a removal title
// can still contribute its method picker.
std::vector<BatchPlanCardList::Field> BatchPlanCardList::enabledFields() const {
    std::vector<Field> fields;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const BatchPlanCard& card = m_model->card(row);
        if (!card.removalTitle && card.keeperEnabled) fields.push_back({row, false});
        if (card.showsMethod && card.methodEnabled) fields.push_back({row, true});
    }
    return fields;
}

QRect BatchPlanCardList::fieldRect(const Field& field) const {
    return field.method ? methodFieldRect(field.row) : keeperFieldRect(field.row);
}

// Needs a non-empty list, since it falls back to the last entry. The order is row first, then
// keeper before method. If the keeper of row 1 went away and row 0's keeper, row 1's method and
// row 2's keeper remain, row 1's method is taken; if the method of row 2 went away and nothing
// follows, the last remaining field is.
BatchPlanCardList::Field BatchPlanCardList::replacementField(const std::vector<Field>& fields) const {
    // The next picker after the one that went away, else the last.
    const auto after = std::find_if(fields.begin(), fields.end(), [this](const Field& f) {
        return f.row > m_field.row || (f.row == m_field.row && f.method && !m_field.method);
    });
    return after != fields.end() ? *after : fields.back();
}

double BatchPlanCardList::ringRadius(const Field&) const { return kBatchFieldRadius + 1; }

// Opens the same menus as a click does, placed by the field's current rectangle.
void BatchPlanCardList::openField(const Field& field) {
    const QRect rect = fieldRect(field);
    if (field.method)
        openMethodMenu(field.row, rect);
    else
        openKeeperMenu(field.row, rect);
}

// Rectangles in viewport coordinates, which shift with scrolling, so they are worked out on each
// call and not kept. The row has to exist, because its card decides which parts are laid out.
BatchPlanCardGeometry BatchPlanCardList::geometryOf(int row) const {
    const QRect rect = visualRect(m_model->index(row));
    const BatchPlanCard& card = m_model->card(row);
    return BatchPlanCardGeometry::make(QRectF(rect), card.showsMethod, card.outcome.has_value());
}

// toAlignedRect() rounds outwards, so the whole-pixel rectangle covers the painted field
// completely.
QRect BatchPlanCardList::keeperFieldRect(int row) const { return geometryOf(row).keeperField.toAlignedRect(); }

// Empty for a card that shows no method.
QRect BatchPlanCardList::methodFieldRect(int row) const { return geometryOf(row).methodField.toAlignedRect(); }

// Handles the press completely and does not pass it to the base class. Only a left press inside an
// enabled field does something; the rest of a card, and the gap below it that still belongs to the
// row's index, are inert.
void BatchPlanCardList::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    const QModelIndex index = indexAt(point);
    if (event->button() != Qt::LeftButton || !index.isValid()) return;
    const int row = index.row();
    const BatchPlanCard& card = m_model->card(row);
    const auto g = geometryOf(row);
    if (!card.removalTitle && card.keeperEnabled && g.keeperField.contains(point)) {
        openKeeperMenu(row, g.keeperField.toAlignedRect());
    } else if (card.showsMethod && card.methodEnabled && g.methodField.contains(point)) {
        openMethodMenu(row, g.methodField.toAlignedRect());
    }
}

// The menu is opened with popup(), which returns at once, so the cards may be replaced while it is
// open. The actions therefore hold the card's id and not its row, and look the row up when
// triggered: a card opened at row 2 that has moved up to row 1 reports row 1, and one that has
// left reports nothing. The menu deletes itself when it closes.
void BatchPlanCardList::openKeeperMenu(int row, const QRect& field) {
    const BatchPlanCard& card = m_model->card(row);
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("batchPlanKeeperMenu"));
    const std::string cardID = card.id;
    for (const BatchPlanKeeperEntry& entry : card.keeperEntries) {
        // Shown verbatim: no "&" turns into a shortcut.
        QAction* action = menu->addAction(menuEntryText(qs(entry.label)));
        action->setCheckable(true);
        action->setChecked(entry.targetID == card.selectedKeeper);
        connect(action, &QAction::triggered, this, [this, cardID, target = entry.targetID] {
            // The row count and the card are read again on every pass, because a receiver of the
            // signal may replace the cards before the loop goes on.
            for (int i = 0; i < m_model->rowCount(); ++i) {
                if (m_model->card(i).id == cardID) emit keeperChosen(i, target);
            }
        });
    }
    m_menu = menu;
    menu->setMinimumWidth(field.width());
    // The field's rectangle is in viewport coordinates, so it is the viewport and not the list
    // that maps it to the screen.
    menu->popup(viewport()->mapToGlobal(field.bottomLeft()));
}

// Works as the keeper menu does, including the lookup by card id when an entry is triggered.
void BatchPlanCardList::openMethodMenu(int row, const QRect& field) {
    const BatchPlanCard& card = m_model->card(row);
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("batchPlanMethodMenu"));
    const std::string cardID = card.id;
    for (const BatchPlanMethodEntry& entry : card.methodEntries) {
        QAction* action = menu->addAction(qs(entry.label));
        action->setCheckable(true);
        action->setChecked(entry.method == card.selectedMethod);
        connect(action, &QAction::triggered, this, [this, cardID, method = entry.method] {
            for (int i = 0; i < m_model->rowCount(); ++i) {
                if (m_model->card(i).id == cardID) emit methodChosen(i, method);
            }
        });
    }
    m_menu = menu;
    menu->setMinimumWidth(field.width());
    menu->popup(viewport()->mapToGlobal(field.bottomLeft()));
}

// The header: title and summary at the left, the close button at the top right.
class BatchPlanHeader final : public QWidget {
public:
    explicit BatchPlanHeader(QWidget* parent) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(kBatchHeaderLeft, kBatchHeaderTop, kBatchHeaderRight, kBatchHeaderBottom);
        row->setSpacing(kBatchHeaderSpacing);
        auto* column = new QVBoxLayout;
        column->setSpacing(kBatchHeaderLineGap);
        m_title = new QLabel(this);
        m_title->setFont(fontFor(TextRole::sheetTitle));
        // Plain text keeps a title containing "<" from being taken for markup.
        m_title->setTextFormat(Qt::PlainText);
        m_summary = new QLabel(this);
        m_summary->setFont(fontFor(TextRole::sheetSubtitle));
        m_summary->setTextFormat(Qt::PlainText);
        column->addWidget(m_title);
        column->addWidget(m_summary);
        row->addLayout(column, 1);
        m_close = new SheetCloseButton(this);
        row->addWidget(m_close, 0, Qt::AlignTop);
        // A fixed height leaves the sheet's spare height to the card list.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    // The summary's colour is set on each call because the colour scheme can change while the
    // sheet is open.
    void set(const BatchPlanSheetContent& c, ColorScheme scheme) {
        m_title->setText(qs(c.title));
        m_summary->setText(qs(c.summary));
        setForeground(m_summary, secondaryForeground(scheme));
        m_close->setAccessibleName(qs(c.closeAccessibleName));
    }
    SheetCloseButton* closeButton() const { return m_close; }
    QString summary() const { return m_summary->text(); }

private:
    QLabel* m_title;
    QLabel* m_summary;
    SheetCloseButton* m_close;
};

// The footer: the warning at the left, the buttons at the right, on the card fill.
class BatchPlanFooter final : public CardFillBand {
public:
    explicit BatchPlanFooter(QWidget* parent) : CardFillBand(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(kBatchBlockSide, kBatchFooterPadding, kBatchBlockSide, kBatchFooterPadding);
        row->setSpacing(kBatchFooterSpacing);
        m_warning = new SymbolLine(TextRole::sheetFinePrint, this);
        row->addWidget(m_warning, 1, Qt::AlignVCenter);
        row->addStretch(0);
        m_cancel = new SheetButton(QString(), SheetButton::Style::bordered, this);
        m_main = new SheetButton(QString(), SheetButton::Style::prominent, this);
        row->addWidget(m_cancel, 0, Qt::AlignVCenter);
        row->addWidget(m_main, 0, Qt::AlignVCenter);
    }
    // Without a warning the line is hidden but keeps its former text, so a reader of warning() has
    // to check the content first, as BatchPlanSheet::warningText() does.
    void set(const BatchPlanSheetContent& c) {
        if (c.warning) {
            m_warning->setRole(c.warning->semibold ? TextRole::sheetEmphasis : TextRole::sheetFinePrint);
            m_warning->set(c.warning->symbol, c.warning->text, c.warning->color);
        }
        // Hidden keeps its room: the buttons stay where they are.
        QSizePolicy keep = m_warning->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        m_warning->setSizePolicy(keep);
        m_warning->setVisible(c.warning.has_value());
        m_cancel->setText(qs(c.cancelLabel));
        m_cancel->setVisible(c.showsCancel);
        m_main->setText(qs(c.mainLabel));
        m_main->setTint(c.mainTint);
        m_main->setBusy(c.mainBusy);
        // A busy button is disabled even when the content calls it enabled, so a running operation
        // cannot be started again from it.
        m_main->setEnabled(c.mainEnabled && !c.mainBusy);
        m_main->setDefault(c.mainIsDefault);
        update();
    }
    SheetButton* cancel() const { return m_cancel; }
    SheetButton* main() const { return m_main; }
    QString warning() const { return m_warning->text(); }

private:
    SymbolLine* m_warning;
    SheetButton* m_cancel;
    SheetButton* m_main;
};

// The sheet.

BatchPlanSheet::BatchPlanSheet(std::unique_ptr<BatchPlanSheetState> state, std::function<void()> dismiss,
                               QWidget* parent)
    : SheetSurface(parent), m_state(std::move(state)), m_dismiss(std::move(dismiss)) {
    // The order matters: the parts have to exist before they are laid out and connected, and
    // refresh() comes last to fill them from the state.
    setObjectName(QStringLiteral("batchPlanSheet"));
    setFixedSize(kBatchPlanSheetWidth, kBatchPlanSheetHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    createParts();
    layOutParts();
    bindParts();
    refresh();
}

// Every part under the container it shows in, in the order of the tab chain.
void BatchPlanSheet::createParts() {
    m_header = new BatchPlanHeader(this);
    m_model = new BatchPlanCardModel(this);
    m_list = new BatchPlanCardList(m_model, this);
    m_status = new QWidget(this);
    m_preparedLine = new SymbolLine(TextRole::sheetNote, m_status);
    m_staysLine = new SymbolLine(TextRole::sheetNote, m_status);
    m_acknowledgementRow = new QWidget(m_status);
    m_acknowledgement = new QCheckBox(m_acknowledgementRow);
    m_acknowledgementText = sheetLabel(m_acknowledgementRow, TextRole::sheetNote);
    m_outcome = new SymbolLine(TextRole::sheetNote, m_status);
    m_error = new SymbolLine(TextRole::sheetNote, m_status);
    // Has to stay the last part created: refresh() takes a non-null footer as the sign that all
    // other parts exist.
    m_footer = new BatchPlanFooter(this);
}

// Header, the cards, the status block and the footer, top to bottom.
void BatchPlanSheet::layOutParts() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    // The list is the one part that stretches, so it takes up the height that the status block
    // frees when it is hidden.
    column->addWidget(m_list, 1);

    auto* status = new QVBoxLayout(m_status);
    status->setContentsMargins(kBatchBlockSide, kBatchStatusPadding, kBatchBlockSide, kBatchStatusPadding);
    status->setSpacing(kBatchStatusSpacing);
    status->addWidget(m_preparedLine);
    status->addWidget(m_staysLine);
    // The box with its text beside it, wrapped: a permanent deletion's text runs longer than a line.
    auto* acknowledgement = new QHBoxLayout(m_acknowledgementRow);
    acknowledgement->setContentsMargins(0, 0, 0, 0);
    acknowledgement->setSpacing(kBatchAcknowledgementGap);
    // The text's first line beside the box.
    const int lift = (m_acknowledgement->sizeHint().height() - m_acknowledgementText->fontMetrics().height()) / 2;
    m_acknowledgementText->setContentsMargins(0, std::max(0, lift), 0, 0);
    acknowledgement->addWidget(m_acknowledgement, 0, Qt::AlignTop);
    acknowledgement->addWidget(m_acknowledgementText, 1);
    status->addWidget(m_acknowledgementRow);
    status->addWidget(m_outcome);
    status->addWidget(m_error);
    column->addWidget(m_status);

    column->addWidget(m_footer);
}

// The parts' input to the state and the state's changes to the parts.
void BatchPlanSheet::bindParts() {
    connect(m_acknowledgement, &QCheckBox::toggled, this, [this](bool on) { m_state->setUnderstandsExecution(on); });
    // The label is the filter's parent, so the filter lives exactly as long as the label it
    // watches.
    m_acknowledgementText->installEventFilter(new LabelClicksToggle(m_acknowledgement, m_acknowledgementText));
    // The callback may be empty, as in a snapshot sheet; the buttons then do nothing.
    const auto close = [this] {
        if (m_dismiss) m_dismiss();
    };
    connect(m_header->closeButton(), &QAbstractButton::clicked, this, close);
    connect(m_footer->cancel(), &QAbstractButton::clicked, this, close);
    connect(m_footer->main(), &QAbstractButton::clicked, this, &BatchPlanSheet::mainButtonClicked);
    // The row of a card serves as the index into the state's actions, so the cards have to be in
    // the same order as the actions. The bound check drops a choice whose row lies past the end of
    // the current actions.
    connect(m_list, &BatchPlanCardList::keeperChosen, this, [this](int row, const std::string& target) {
        if (row < int(m_state->actions().size())) m_state->setKeeper(m_state->actions()[std::size_t(row)], target);
    });
    connect(m_list, &BatchPlanCardList::methodChosen, this, [this](int row, CleanupExecutionMethod method) {
        if (row < int(m_state->actions().size())) m_state->setMethod(m_state->actions()[std::size_t(row)], method);
    });
    connect(m_state.get(), &BatchPlanSheetState::changed, this, &BatchPlanSheet::refresh);
}

BatchPlanSheet::~BatchPlanSheet() {
    // The box is modal to the window, not owned by the sheet's dialog only: close it with the sheet.
    if (m_confirmation) m_confirmation->deleteLater();
}

SheetButton* BatchPlanSheet::mainButton() const { return m_footer->main(); }
SheetButton* BatchPlanSheet::cancelButton() const { return m_footer->cancel(); }
SheetCloseButton* BatchPlanSheet::closeButton() const { return m_header->closeButton(); }
QString BatchPlanSheet::summaryText() const { return m_header->summary(); }
QString BatchPlanSheet::acknowledgementText() const { return m_acknowledgementText->text(); }
// These getters ask the content first, because a hidden line keeps the text it last showed;
// without a current line they return an empty string.
QString BatchPlanSheet::outcomeText() const { return m_content.outcome ? m_outcome->text() : QString(); }
QString BatchPlanSheet::staysText() const { return m_content.staysLine ? m_staysLine->text() : QString(); }
QString BatchPlanSheet::errorText() const { return m_content.errorLine ? m_error->text() : QString(); }
QString BatchPlanSheet::warningText() const { return m_content.warning ? m_footer->warning() : QString(); }

// The content carries finished colours for the current scheme, so a new palette means deriving it
// again and not just repainting.
void BatchPlanSheet::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) refresh();
    SheetSurface::changeEvent(event);
}

// Fills every part from one newly derived content value, so nothing is patched piece by piece and
// calling it twice does no harm. The content is kept because the main button and the text getters
// read it later.
void BatchPlanSheet::refresh() {
    if (!m_footer) return; // a palette change while the sheet is being built
    const ColorScheme scheme = colorSchemeOf(this);
    m_content = batchPlanSheetContent(*m_state, scheme);
    const BatchPlanSheetContent& c = m_content;

    m_header->set(c, scheme);
    m_model->setCards(c.cards);
    // Card colours such as the text's come from the scheme at paint time, not from the model, so
    // the viewport is repainted whatever the model signalled.
    m_list->viewport()->update();

    m_preparedLine->setVisible(c.preparedLine.has_value());
    if (c.preparedLine) m_preparedLine->set(c.preparedLine->symbol, c.preparedLine->text, c.preparedLine->color);
    m_staysLine->setVisible(c.staysLine.has_value());
    if (c.staysLine) m_staysLine->set(c.staysLine->symbol, c.staysLine->text, c.staysLine->color);
    m_acknowledgementRow->setVisible(c.showsAcknowledgement);
    m_acknowledgementText->setText(qs(c.acknowledgement));
    m_acknowledgement->setAccessibleName(qs(c.acknowledgement));
    if (m_acknowledgement->isChecked() != c.acknowledged) {
        // setChecked() would emit toggled and send the state's own value back to it, starting
        // another refresh inside this one.
        const QSignalBlocker quiet(m_acknowledgement);
        m_acknowledgement->setChecked(c.acknowledged);
    }
    m_outcome->setVisible(c.outcome.has_value());
    if (c.outcome) m_outcome->set(c.outcome->symbol, c.outcome->text, c.outcome->color);
    m_error->setVisible(c.errorLine.has_value());
    if (c.errorLine) m_error->set(c.errorLine->symbol, c.errorLine->text, c.errorLine->color);
    // Hidden as a whole when it has nothing to show, else its padding would leave an empty strip
    // above the footer.
    m_status->setVisible(c.preparedLine || c.staysLine || c.showsAcknowledgement || c.outcome || c.errorLine);
    m_footer->set(c);

    // This runs on every change of the state, so the second condition prevents a second box while
    // one is open.
    if (m_state->showsExecutionConfirmation() && !m_confirmation) showConfirmation();
}

// Decides by the content last shown, so the button does what its label says. Executing starts
// nothing here: it sets the flag that refresh() reads to open the confirmation.
void BatchPlanSheet::mainButtonClicked() {
    switch (m_content.mainButton) {
    case BatchPlanMainButton::prepare:
        m_state->prepare();
        break;
    case BatchPlanMainButton::execute:
        m_state->setShowsExecutionConfirmation(true);
        break;
    case BatchPlanMainButton::close:
        if (m_dismiss) m_dismiss();
        break;
    }
}

// execute is handed over as a member pointer and not called here, so the run is left to the
// confirmation.
void BatchPlanSheet::showConfirmation() {
    m_confirmation = openPlanConfirmation(*this, QStringLiteral("batchPlanConfirmation"), m_content, *m_state,
                                          &BatchPlanSheetState::execute);
}

// Returns the sheet without a parent, so the caller has to take ownership. The selection and the
// session are borrowed from the request; the selection has to outlive the sheet, since both
// connections read it.
QWidget* makeBatchPlanSheet(const SheetRequest& request) {
    const WorkspaceServices& services = request.context.services;
    const std::string journals = cleanupJournalFolder(services.locations);
    auto state = std::make_unique<BatchPlanSheetState>(request.actions, request.onExecuted, services.cleanupRunner,
                                                       journals, request.context.poster);
    state->setOnDisproved(request.onDisproved);
    auto* sheet = new BatchPlanSheet(std::move(state), request.dismiss);
    // The router builds a sheet once: the list follows the selection (executed actions leave it),
    // and nothing else: a progress tick re-derives nothing.
    const ActionSelection* selection = &request.context.actionSelection;
    const auto follow = [sheet, selection] { sheet->state().setActions(selection->selectedActions()); };
    // The sheet is the context object of both connections, so they end when it is destroyed and
    // the captured pointer is not used afterwards.
    QObject::connect(selection, &ActionSelection::selectionChanged, sheet, follow);
    QObject::connect(&request.context.scanSession, &ScanSession::snapshotReplaced, sheet, follow);
    return sheet;
}

// Builds a sheet as it looks after preparing, or with done set after executing, by seeding the
// state with made-up plans and journals. Returns null when the snapshot has no action to show.
std::unique_ptr<QWidget> batchPlanSnapshotSheet(const ScanSnapshot& snapshot, bool done) {
    std::vector<NextBestAction> actions;
    for (const NextBestAction& action : snapshot.actions) {
        // Advisory actions are left out, and those without targets too, because the first target
        // is read below without a further check.
        if (action.verificationKind != ActionVerificationKind::advisory && !action.targets.empty())
            actions.push_back(action);
    }
    if (actions.empty()) return nullptr;
    // Nothing runs in a snapshot: no runner is asked, nothing is posted.
    auto state =
        std::make_unique<BatchPlanSheetState>(actions, nullptr, nullptr, std::string(), WorkerBridge::Poster());
    Json batch = Json::object();
    batch["id"] = "batch-00000000-0000-4000-8000-000000000000";
    batch["plans"] = Json::array();
    std::vector<CleanupExecutionJournal> journals;
    for (const NextBestAction& action : actions) {
        const bool reclaimable = action.verificationKind == ActionVerificationKind::reclaimableDirectory;
        PreparedCleanupPlan plan;
        plan.id = "plan-" + action.id;
        plan.actionID = action.id;
        plan.preparedAt = snapshot.scannedAt;
        plan.verificationKind =
            reclaimable ? CleanupVerificationKind::reclaimableDirectory : CleanupVerificationKind::exactFile;
        plan.canonicalTargetID = action.targets.front().id;
        plan.canonicalPath = fullPath(QString::fromStdString(action.targets.front().pathHint)).toStdString();
        plan.verificationFingerprint = "sha256:snapshot";
        // An exact-file plan keeps its first target and removes the others, so targets a, b and c
        // give operations for b and c. A reclaimable directory has no copy to keep, so its loop
        // starts at 0 and the first target is removed too.
        for (std::size_t i = reclaimable ? 0 : 1; i < action.targets.size(); ++i) {
            plan.operations.push_back(PreparedCleanupOperation{
                .id = "op-" + action.targets[i].id,
                .originalPath = fullPath(QString::fromStdString(action.targets[i].pathHint)).toStdString(),
                .logicalBytes = action.targets[i].logicalBytes,
                .affectedItems = 1});
        }
        const Json json = plan.toJson();
        // Overwritten on each pass, but with the same value, since every plan takes the snapshot's
        // scan time.
        batch["preparedAt"] = json["preparedAt"];
        batch["plans"].push_back(json);
        CleanupExecutionJournal journal;
        // The remainder keeps the number to one digit and the id at a constant length: the first
        // ten actions get 0 to 9, the eleventh 0 again.
        journal.id = "cleanup-00000000-0000-4000-8000-00000000000" + std::to_string(journals.size() % 10);
        journal.actionID = action.id;
        journal.planID = plan.id;
        journal.canonicalPath = plan.canonicalPath;
        journal.startedAt = snapshot.scannedAt;
        journal.completedAt = snapshot.scannedAt;
        journal.status = CleanupExecutionStatus::completed;
        journals.push_back(std::move(journal));
    }
    // Before execution the first action with a method choice is switched to permanent deletion, so
    // the snapshot includes that case; the others keep their method.
    if (!done) {
        for (const NextBestAction& action : actions) {
            if (batchPlanOffersMethod(action)) {
                state->setMethod(action, CleanupExecutionMethod::deletePermanently);
                break;
            }
        }
    }
    // The journals are built in both cases but handed over only when done; otherwise the state
    // gets an empty list and shows a prepared batch without results.
    state->seed(PreparedCleanupBatch::fromJson(batch),
                done ? std::move(journals) : std::vector<CleanupExecutionJournal>{});
    state->setUnderstandsExecution(true);
    return std::make_unique<BatchPlanSheet>(std::move(state), nullptr);
}

} // namespace quorvane::app
