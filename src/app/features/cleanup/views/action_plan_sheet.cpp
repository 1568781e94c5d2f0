/*
 * Shows one cleanup action as a sheet and takes it from choosing a keeper through preparing a plan
 * to running it. Data flows in a circle: the parts report input to ActionPlanSheetState, its
 * changed signal calls refresh(), and refresh() derives a fresh ActionPlanSheetContent and pushes
 * it into the parts, which otherwise decide nothing themselves. Most parts are measured and
 * painted by hand, so each shares one geometry helper between its size hint and its drawing. The
 * constructor's order matters: content first, then parts, layout, connections and the first
 * refresh. Two factories at the end build the sheet from a request or from a seeded snapshot.
 */
#include "app/features/cleanup/views/action_plan_sheet.h"

#include <QCheckBox>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

#include "app/core/shown_text.h"
#include "app/design/app_theme.h"
#include "app/design/color_scheme.h"
#include "app/design/typography.h"
#include "app/features/cleanup/action_plan_sheet_state.h"
#include "app/features/cleanup/views/action_plan_sheet_metrics.h"
#include "app/features/cleanup/views/plan_confirmation.h"
#include "app/features/shared/foreground_styles.h"
#include "app/features/shared/sheet_chrome.h"
#include "app/features/shared/views/cleanup_sheet_parts.h"
#include "app/features/shared/views/painting.h"
#include "app/features/shared/views/sheet_request.h"
#include "app/features/shared/views/view_text.h"
#include "app/state/workspace_services.h"

namespace quorvane::app {

namespace {

// A target's path, in a fixed-width face so that similar paths line up.
QFont targetPathFont() { return monospaceFont(TextRole::sheetNote); }

// The plan's scroll area takes Tab so that the keyboard can scroll a long plan; it then shows the
// ring every other stop of the sheet shows, around what it lets scroll.
class PlanScrollArea final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    // A scroll area receives its viewport's paint events here, so the painter has to open on
    // viewport() and not on the scroll area itself.
    void paintEvent(QPaintEvent* event) override {
        QScrollArea::paintEvent(event);
        if (!hasFocus()) return;
        QPainter painter(viewport());
        drawFocusRing(painter, QRectF(viewport()->rect()), 6);
    }
    // The ring lies on the viewport, which has to be repainted both when focus arrives and when it
    // leaves; otherwise the ring would appear late or stay behind.
    void focusInEvent(QFocusEvent* event) override {
        QScrollArea::focusInEvent(event);
        viewport()->update();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QScrollArea::focusOutEvent(event);
        viewport()->update();
    }
};

} // namespace

// The header: symbol and title, summary, the checksum switch and sampling note at the left, the
// close button at the top right (actionPlanHeaderLayout).
class ActionPlanHeader final : public QWidget {
public:
    // The text lines sit in a child widget with a layout of its own, while the header itself has
    // none: place() sets the geometry of that column and of the close button.
    explicit ActionPlanHeader(QWidget* parent) : QWidget(parent) {
        m_column = new QWidget(this);
        auto* column = new QVBoxLayout(m_column);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(kPlanHeaderLineGap);
        auto* titleRow = new QHBoxLayout;
        titleRow->setSpacing(kPlanTitleSymbolGap);
        m_symbol = new SymbolMark(kPlanTitleSymbol, m_column);
        m_title = sheetLabel(m_column, TextRole::sheetTitle);
        titleRow->addWidget(m_symbol, 0, Qt::AlignVCenter);
        titleRow->addWidget(m_title, 1);
        column->addLayout(titleRow);
        m_summary = sheetLabel(m_column, TypeScale::body);
        column->addWidget(m_summary);
        m_checksum = new QCheckBox(m_column);
        m_checksum->setFont(fontFor(TextRole::control));
        column->addSpacing(kPlanChecksumLift);
        column->addWidget(m_checksum);
        m_note = new SymbolLine(TextRole::sheetNote, m_column);
        column->addWidget(m_note);
        m_close = new SheetCloseButton(this);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    // Lines that are hidden or whose text wraps differently change the height needed at an
    // unchanged width. No resize event follows from that by itself, so the function ends by asking
    // the outer layout to measure again and by placing the children.
    void set(const ActionPlanSheetContent& c, ColorScheme scheme) {
        m_symbol->set(c.symbol, c.symbolColor);
        m_title->setText(qs(c.title));
        m_summary->setText(qs(c.summary));
        setForeground(m_summary, secondaryForeground(scheme));
        m_checksum->setVisible(c.showsChecksumSwitch);
        m_checksum->setText(qs(c.checksumLabel));
        if (m_checksum->isChecked() != c.checksumOn) {
            // setChecked() emits toggled, which bindParts() connects to the state. Blocked here, a
            // refresh shows the state's value without writing it back.
            const QSignalBlocker quiet(m_checksum);
            m_checksum->setChecked(c.checksumOn);
        }
        m_note->setVisible(c.samplingNote.has_value());
        if (c.samplingNote) m_note->set("lock.shield", *c.samplingNote, secondaryForeground(scheme));
        m_close->setAccessibleName(qs(c.closeAccessibleName));
        updateGeometry();
        place();
    }

    SheetCloseButton* closeButton() const { return m_close; }
    QCheckBox* checksum() const { return m_checksum; }

    bool hasHeightForWidth() const override { return true; }
    // Takes the same three steps as place(): the text width beside the close button, the column's
    // height at that width, then the layout of both. The two have to stay alike, or the height
    // reserved would not fit what is placed.
    int heightForWidth(int width) const override {
        const double text = actionPlanHeaderTextWidth(width, m_close->sizeHint());
        return int(std::ceil(actionPlanHeaderLayout(width, columnHeight(int(text)), m_close->sizeHint()).height));
    }
    QSize sizeHint() const override { return {kPlanNominalWidth, heightForWidth(kPlanNominalWidth)}; }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    // A layout with wrapping labels has no single height, so it is asked for the height at this
    // width; a layout without them answers with its plain hint.
    int columnHeight(int width) const {
        QLayout* layout = m_column->layout();
        return layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->sizeHint().height();
    }
    void place() {
        const QSizeF closeSize = m_close->sizeHint();
        const double textWidth = actionPlanHeaderTextWidth(width(), closeSize);
        const auto layout = actionPlanHeaderLayout(width(), columnHeight(int(textWidth)), closeSize);
        m_column->setGeometry(layout.textColumn.toAlignedRect());
        m_close->setGeometry(layout.closeButton.toAlignedRect());
    }

    QWidget* m_column;
    SymbolMark* m_symbol;
    QLabel* m_title;
    QLabel* m_summary;
    QCheckBox* m_checksum;
    SymbolLine* m_note;
    SheetCloseButton* m_close;
};

// The four tiles (actionPlanMetricRowLayout).
class ActionPlanMetricRow final : public QWidget {
public:
    explicit ActionPlanMetricRow(QWidget* parent) : QWidget(parent) {
        for (auto& tile : m_tiles) tile = new PlanMetric(QString(), QString(), this);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    // Reads c.metrics by the index of the tile, so the content has to carry an entry for each of
    // the four tiles, in the order they show from the first on.
    void set(const ActionPlanSheetContent& c) {
        for (std::size_t i = 0; i < m_tiles.size(); ++i) {
            m_tiles[i]->setLabel(qs(c.metrics[i].label));
            m_tiles[i]->setValue(qs(c.metrics[i].value));
        }
        place();
    }
    QSize sizeHint() const override { return {kPlanNominalWidth, m_tiles[0]->sizeHint().height()}; }
    // A minimum width of zero lets the row narrow with the sheet; its height is not given up.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    void place() {
        // The first tile's height stands for the whole row, here as in sizeHint(), so the tiles
        // are expected to be equally high.
        const auto layout = actionPlanMetricRowLayout(width(), m_tiles[0]->sizeHint().height());
        for (std::size_t i = 0; i < m_tiles.size(); ++i) m_tiles[i]->setGeometry(layout.tiles[i].toAlignedRect());
    }
    std::array<PlanMetric*, 4> m_tiles{};
};

// The footer: note, "Abbrechen" and the main button on the card fill (actionPlanFooterLayout).
class ActionPlanFooter final : public CardFillBand {
public:
    explicit ActionPlanFooter(QWidget* parent) : CardFillBand(parent) {
        m_note = sheetLabel(this, TextRole::sheetFinePrint, false);
        m_cancel = new SheetButton(QString(), SheetButton::Style::bordered, this);
        m_main = new SheetButton(QString(), SheetButton::Style::prominent, this);
    }
    void set(const ActionPlanSheetContent& c, ColorScheme scheme) {
        m_note->setText(qs(c.footerNote));
        setForeground(m_note, secondaryForeground(scheme));
        m_cancel->setText(qs(c.cancelLabel));
        m_cancel->setVisible(c.showsCancel);
        m_main->setText(qs(c.mainLabel));
        m_main->setSymbol(c.mainSymbol);
        m_main->setTint(c.mainTint);
        m_main->setBusy(c.mainBusy);
        // A busy button is disabled too, so a second click cannot reach mainButtonClicked() while
        // the state is still at work.
        m_main->setEnabled(c.mainEnabled && !c.mainBusy);
        m_main->setDefault(c.mainIsDefault);
        // New labels and a hidden cancel button change the buttons' widths without resizing the
        // footer, so the parts are placed again here.
        place();
        update();
    }
    SheetButton* cancel() const { return m_cancel; }
    SheetButton* main() const { return m_main; }
    QSize sizeHint() const override {
        // Takes the height from the layout function place() uses, only at the nominal width
        // instead of the real one.
        return {kPlanNominalWidth, int(std::ceil(actionPlanFooterLayout(kPlanNominalWidth, m_note->sizeHint().height(),
                                                                        cancelSize(), m_main->sizeHint())
                                                     .height))};
    }
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    // cancelSize() asks isVisibleTo(this), which tells whether the button itself was hidden.
    // isVisible() would also be false for as long as the sheet is not on screen, and the button
    // would then be laid out with no size.
    void place() {
        const auto layout =
            actionPlanFooterLayout(width(), m_note->sizeHint().height(), cancelSize(), m_main->sizeHint());
        m_note->setGeometry(layout.note.toAlignedRect());
        m_cancel->setGeometry(layout.cancel.toAlignedRect());
        m_main->setGeometry(layout.main.toAlignedRect());
    }
    // A hidden "Abbrechen" takes no room.
    QSizeF cancelSize() const { return m_cancel->isVisibleTo(this) ? QSizeF(m_cancel->sizeHint()) : QSizeF(0, 0); }
    QLabel* m_note;
    SheetButton* m_cancel;
    SheetButton* m_main;
};

// One step: the numbered badge, then the title with the safety tag and under it the detail, wrapped.
class StepRow final : public QWidget {
public:
    // The row keeps its own copy of the step. Its detail wraps, so the policy announces that the
    // height depends on the width, and the layout around it then asks heightForWidth().
    StepRow(const ActionPlanStepRow& step, QWidget* parent) : QWidget(parent), m_step(step) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        // Badge and text both start at kPlanStepPadding, so the taller of the two sets the height:
        // a one-line detail may leave it to the badge, a long one decides it alone.
        const double text = titleHeight() + kPlanStepTitleDetailGap + detailRect(width).height();
        return int(std::ceil(kPlanStepPadding + std::max(kPlanStepBadge, text) + kPlanStepPadding));
    }
    QSize sizeHint() const override { return {kPlanRowNominalWidth, heightForWidth(kPlanRowNominalWidth)}; }
    QSize minimumSizeHint() const override { return {kPlanRowMinimumWidth, heightForWidth(kPlanRowMinimumWidth)}; }

protected:
    void paintEvent(QPaintEvent*) override {
        const ColorScheme scheme = colorSchemeOf(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        const QRectF badge(0, kPlanStepPadding, kPlanStepBadge, kPlanStepBadge);
        // The disc gets the step's colour at a reduced alpha, while the number on it is drawn in
        // the full colour.
        QColor fill = m_step.color;
        fill.setAlphaF(kPlanStepBadgeFillAlpha);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(badge);
        painter.setPen(m_step.color);
        painter.setFont(fontFor(TypeScale::note.bold()));
        painter.drawText(badge, Qt::AlignCenter, qs(m_step.number));

        const double left = kPlanStepTextLeft;
        const QFont titleFont = fontFor(TextRole::sheetHeading);
        const QFontMetricsF title(titleFont);
        // Elided against the full room to the right of the badge; the tag does not reduce it.
        const QString titleText = title.elidedText(qs(m_step.title), Qt::ElideRight, width() - left);
        painter.setFont(titleFont);
        painter.setPen(primaryForeground(scheme));
        painter.drawText(QRectF(left, kPlanStepPadding, width() - left, titleHeight()),
                         Qt::AlignLeft | Qt::AlignVCenter, titleText);
        if (m_step.tag) {
            // The tag follows the title as elided, not as given. When the title takes the whole
            // row the remaining width would fall below zero, which std::max prevents.
            const double tagLeft = left + title.horizontalAdvance(titleText) + kPlanStepTagGap;
            painter.setFont(fontFor(TypeScale::fine.bold()));
            painter.setPen(AppTheme::amber());
            painter.drawText(QRectF(tagLeft, kPlanStepPadding, std::max(0.0, width() - tagLeft), titleHeight()),
                             Qt::AlignLeft | Qt::AlignVCenter, qs(*m_step.tag));
        }
        painter.setFont(fontFor(TextRole::sheetBody));
        painter.setPen(secondaryForeground(scheme));
        painter.drawText(detailRect(width()), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, qs(m_step.detail));
    }

private:
    static double titleHeight() { return QFontMetricsF(fontFor(TextRole::sheetHeading)).height(); }
    // Measures the wrapped detail in a box of kPlanUnboundedHeight, then keeps the box's left, top
    // and width and replaces only its height. The measured text can be narrower than the box;
    // painting into that narrower width could break lines differently. heightForWidth() and
    // paintEvent() both come through here and so agree on the wrapping.
    QRectF detailRect(int width) const {
        const QRectF room(kPlanStepTextLeft, kPlanStepPadding + titleHeight() + kPlanStepTitleDetailGap,
                          std::max(kPlanMinimumTextWidth, width - kPlanStepTextLeft), kPlanUnboundedHeight);
        const QRectF used = QFontMetricsF(fontFor(TextRole::sheetBody))
                                .boundingRect(room, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, qs(m_step.detail));
        return {room.left(), room.top(), room.width(), used.height()};
    }

    ActionPlanStepRow m_step;
};

// The copies: a list with one row per target, painted by its delegate; a click, Return or Space on
// a row chooses it as the keeper.

void ActionPlanTargetModel::setRows(std::vector<ActionPlanTargetRow> rows) {
    // The first test matches entries that stand for the same target, the second tells whether such
    // an entry still looks the same. The second compares what the delegate paints, so a newly
    // painted field belongs in it as well, or a change to that field alone would count as no
    // change.
    replaceRows(
        m_rows, std::move(rows), [](const auto& a, const auto& b) { return a.id == b.id; },
        [](const ActionPlanTargetRow& a, const ActionPlanTargetRow& b) {
            return a.path == b.path && a.countLine == b.countLine && a.symbol == b.symbol &&
                   a.symbolColor == b.symbolColor && a.fill == b.fill && a.tag == b.tag && a.tagColor == b.tagColor;
        });
}

int ActionPlanTargetModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: only the invalid root index has rows under it.
    return parent.isValid() ? 0 : int(m_rows.size());
}

// The delegate reads whole rows through row(); the roles here serve Qt's own needs, such as tool
// tips and screen readers. The accessible text joins path, tag and count line with commas, because
// colours and symbol say nothing to a screen reader.
QVariant ActionPlanTargetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const ActionPlanTargetRow& r = row(index.row());
    if (role == Qt::DisplayRole) return qs(r.path);
    if (role == Qt::ToolTipRole) return plainToolTip(qs(r.path));
    if (role == Qt::AccessibleTextRole) return qs(r.path + ", " + r.tag + ", " + r.countLine);
    return {};
}

namespace {

QFontMetricsF targetPathMetrics() { return QFontMetricsF(targetPathFont()); }

// targetTextRect() ends the path to the left of this width and paint() right-aligns the tag within
// it. Measuring in one place, with the font the tag is painted in, keeps the two apart from each
// other.
double targetTagWidth(const ActionPlanTargetRow& row) {
    return QFontMetricsF(fontFor(TypeScale::fine.bold())).horizontalAdvance(qs(row.tag)) + 1;
}

// Where a row's path and count go in a row `width` wide.
QRectF targetTextRect(const ActionPlanTargetRow& row, double width) {
    const double left = kPlanTargetTextLeft;
    const double right = width - kPlanTargetPadding - targetTagWidth(row) - kPlanTargetTagGap;
    // A wide tag narrows the path. The lower bound keeps the wrapping from being measured at a
    // zero or negative width in a very narrow row.
    return {left, kPlanTargetPadding, std::max(kPlanMinimumTextWidth, right - left), kPlanUnboundedHeight};
}

// A row's height for `width`, the gap to the next row included.
double targetRowHeight(const ActionPlanTargetRow& row, double width) {
    // A path may hold no spaces at all, so it may break at any character. paint() has to use the
    // same flag and rectangle for the height to fit.
    const double path =
        targetPathMetrics().boundingRect(targetTextRect(row, width), Qt::TextWrapAnywhere, qs(row.path)).height();
    const double count = QFontMetricsF(fontFor(TextRole::sheetCaption)).height();
    // Only the content is rounded up and the gap is added after it: content of 51.3 gives 52 plus
    // kPlanTargetsSpacing. paint() takes the same gap off again.
    return std::ceil(kPlanTargetPadding + path + kPlanTargetPathCountGap + count + kPlanTargetPadding) +
           kPlanTargetsSpacing;
}

class ActionPlanTargetDelegate final : public QStyledItemDelegate {
public:
    ActionPlanTargetDelegate(const ActionPlanTargetModel* model, QObject* parent)
        : QStyledItemDelegate(parent), m_model(model) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        // Before the view is laid out its viewport may have no width; the nominal one then stands
        // in, so the path is not wrapped against zero.
        const int width = view && view->viewport()->width() > 0 ? view->viewport()->width() : kPlanRowNominalWidth;
        return {width, int(targetRowHeight(m_model->row(index.row()), width))};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const ActionPlanTargetRow& row = m_model->row(index.row());
        const ColorScheme scheme = colorSchemeOf(option.widget);
        // The item's rectangle includes the gap to the next row. Cutting it off here leaves the
        // gap unpainted, so neither fill nor focus outline reaches it.
        const QRectF rect = QRectF(option.rect).adjusted(0, 0, 0, -kPlanTargetsSpacing);
        painter->save();
        // From here on coordinates are relative to the row's own top left corner. The view passes
        // the same painter on to other rows, so save() and restore() enclose the move, the opacity
        // and the render hints.
        painter->translate(rect.topLeft());
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setRenderHint(QPainter::TextAntialiasing, true);
        // Follows the list's setEnabled(), which refresh() takes from targetsEnabled; the opacity
        // applies to everything drawn after it in this row.
        if (!(option.state & QStyle::State_Enabled)) painter->setOpacity(kPlanDisabledTargetOpacity);
        const QRectF local(0, 0, rect.width(), rect.height());
        // A fully transparent fill means a row without a background of its own.
        if (row.fill.alpha() > 0) fillRounded(*painter, local, kPlanTargetRadius, row.fill);
        drawSymbol(*painter, QRectF(kPlanTargetPadding, kPlanTargetSymbolTop, kPlanTargetSymbol, kPlanTargetSymbol),
                   row.symbol, int(kPlanTargetSymbol), row.symbolColor);
        const QRectF text = targetTextRect(row, rect.width());
        painter->setFont(targetPathFont());
        painter->setPen(primaryForeground(scheme));
        // The path is measured again because its height depends on how it wraps, and the count
        // line sits directly under its last line.
        const QRectF path = targetPathMetrics().boundingRect(text, Qt::TextWrapAnywhere, qs(row.path));
        painter->drawText(QRectF(text.left(), text.top(), text.width(), path.height()),
                          Qt::TextWrapAnywhere | Qt::AlignLeft | Qt::AlignTop, qs(row.path));
        painter->setFont(fontFor(TextRole::sheetCaption));
        painter->setPen(secondaryForeground(scheme));
        painter->drawText(QRectF(text.left(), text.top() + path.height() + kPlanTargetPathCountGap, text.width(),
                                 kPlanTargetCountHeight),
                          Qt::AlignLeft | Qt::AlignTop, qs(row.countLine));
        painter->setFont(fontFor(TypeScale::fine.bold()));
        painter->setPen(row.tagColor);
        const double tag = targetTagWidth(row);
        painter->drawText(QRectF(rect.width() - kPlanTargetPadding - tag, kPlanTargetTagTop, tag, kPlanTargetTagHeight),
                          Qt::AlignRight | Qt::AlignTop, qs(row.tag));
        const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        // The list has no selection, so this outline is the only mark of the current row, drawn
        // only while the list has focus. It is inset by 1 so that its stroke stays inside the row.
        if (view && view->hasFocus() && view->currentIndex() == index) {
            painter->setPen(QPen(AppTheme::indigo(), kPlanTargetFocusWidth));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(local.adjusted(1, 1, -1, -1), kPlanTargetRadius, kPlanTargetRadius);
        }
        painter->restore();
    }

private:
    // Borrowed: the list is the parent of both the model and this delegate.
    const ActionPlanTargetModel* m_model;
};

} // namespace

ActionPlanTargetList::ActionPlanTargetList(std::function<void(const std::string&)> chosen, QWidget* parent)
    : QListView(parent), m_chosen(std::move(chosen)) {
    m_model = new ActionPlanTargetModel(this);
    setModel(m_model);
    setItemDelegate(new ActionPlanTargetDelegate(m_model, this));
    setFrameShape(QFrame::NoFrame);
    // Choosing a keeper goes through choose() and the state, not through Qt's selection. The
    // current index remains as the keyboard's position.
    setSelectionMode(QAbstractItemView::NoSelection);
    // Tab brings focus here but a click alone does not, so choosing with the mouse does not move
    // the keyboard's place in the sheet.
    setFocusPolicy(Qt::TabFocus);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Long paths wrap to more lines than short ones, so the view must ask for each row's height
    // and not reuse the first.
    setUniformItemSizes(false);
    setResizeMode(QListView::Adjust);
    setCursor(Qt::PointingHandCursor);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    QPalette ground = palette();
    // An item view paints its viewport with the palette's Base colour. It is made transparent,
    // next to switching off the automatic fill, so that the sheet shows through between the rows.
    ground.setColor(QPalette::Base, Qt::transparent);
    setPalette(ground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A double click can send clicked and then activated, so m_chosen may be called more than once
    // with the same id and has to bear it.
    connect(this, &QAbstractItemView::clicked, this, &ActionPlanTargetList::choose);
    connect(this, &QAbstractItemView::activated, this, &ActionPlanTargetList::choose);
}

void ActionPlanTargetList::setRows(std::vector<ActionPlanTargetRow> rows) {
    m_model->setRows(std::move(rows));
    // The height hint is a sum over the rows, so new rows can change it.
    updateGeometry();
}

QSize ActionPlanTargetList::sizeHint() const {
    // As high as its first rows, at most kPlanVisibleTargets of them; the rest scroll in the list.
    // Before the list is laid out its viewport has no real width: the rows are measured at the
    // nominal one, not wrapped to a sliver.
    const int width = viewport()->width() >= kPlanRowNominalWidth / 2 ? viewport()->width() : kPlanRowNominalWidth;
    double height = 0;
    const int shown = std::min(m_model->rowCount(), kPlanVisibleTargets);
    for (int i = 0; i < shown; ++i) height += targetRowHeight(m_model->row(i), width);
    // Each row's height already contains the gap below it, so nothing is added between rows. With
    // no rows only the frame remains. The vertical policy is Fixed, which makes this the height
    // the layout gives the list.
    return {kPlanRowNominalWidth, int(std::ceil(height)) + 2 * frameWidth()};
}

// The minimum height equals the hint, so a tight layout cannot squeeze the list below its first
// rows.
QSize ActionPlanTargetList::minimumSizeHint() const { return {kPlanRowMinimumWidth, sizeHint().height()}; }

QRect ActionPlanTargetList::rowRect(int row) const { return visualRect(m_model->index(row)); }

// Space is taken before the base class can use it for its own selection or search. Arrow keys go
// on to the base class, which moves the current index without choosing a keeper.
void ActionPlanTargetList::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && currentIndex().isValid()) {
        choose(currentIndex());
        return;
    }
    QListView::keyPressEvent(event);
}

void ActionPlanTargetList::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // Rows wrap to the new width: their heights change with it.
    scheduleDelayedItemsLayout();
    // sizeHint() measures at the viewport's width, so the surrounding layout has to ask for it
    // again. The hint's own width stays nominal; only the height follows the resize.
    updateGeometry();
}

// Does not touch the row itself: its new look arrives with the rows that refresh() sets after the
// state has changed. Without a valid index, an enabled list and a callback nothing happens.
void ActionPlanTargetList::choose(const QModelIndex& index) {
    if (!index.isValid() || !isEnabled() || !m_chosen) return;
    m_chosen(m_model->row(index.row()).id);
}

// The method picker.

ActionPlanMethodPicker::ActionPlanMethodPicker(std::function<void(CleanupExecutionMethod)> chosen, QWidget* parent)
    : QWidget(parent), m_chosen(std::move(chosen)) {
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Ausführung"));
}

// Only stores and repaints, without calling m_chosen, so refresh() can bring the picker in line
// with the state without starting another change.
void ActionPlanMethodPicker::setSegments(std::vector<ActionPlanMethodSegment> segments,
                                         CleanupExecutionMethod selected) {
    m_segments = std::move(segments);
    m_selected = selected;
    updateGeometry();
    update();
}

// Painting and hit testing both use this split. Whole-pixel division leaves a remainder, which the
// last segment takes: a width of 200 over three segments gives 66, 66 and 68, starting at 0, 66
// and 132. The early return also keeps the division from a count of zero.
QRect ActionPlanMethodPicker::segmentRect(std::size_t index) const {
    if (m_segments.empty()) return {};
    const int count = int(m_segments.size());
    const int each = width() / count;
    return {int(index) * each, 0, index + 1 == m_segments.size() ? width() - int(index) * each : each, height()};
}

QSize ActionPlanMethodPicker::sizeHint() const {
    const QFontMetricsF metrics(fontFor(TextRole::control));
    double widest = 0;
    for (const auto& segment : m_segments) widest = std::max(widest, metrics.horizontalAdvance(qs(segment.label)));
    // segmentRect() shares the width evenly, so every segment needs the room of the widest label.
    // An empty picker is measured as one segment of padding alone.
    return {int(std::ceil((widest + kPlanPickerSegmentPadding) * double(std::max<std::size_t>(1, m_segments.size())))),
            kPlanPickerHeight};
}

void ActionPlanMethodPicker::paintEvent(QPaintEvent*) {
    const ColorScheme scheme = colorSchemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (!isEnabled()) painter.setOpacity(kPlanDisabledPickerOpacity);
    // Half a pixel in on each side centres the 1 wide frame on whole pixels, which keeps it crisp
    // under antialiasing.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    fillRounded(painter, bounds, kPlanPickerRadius, sheetCardFill(scheme));
    painter.setPen(QPen(scheme == ColorScheme::dark ? QColor::fromRgbF(1, 1, 1, kPlanPickerFrameAlpha)
                                                    : QColor::fromRgbF(0, 0, 0, kPlanPickerFrameAlpha),
                        1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(bounds, kPlanPickerRadius, kPlanPickerRadius);
    painter.setFont(fontFor(TextRole::control));
    for (std::size_t i = 0; i < m_segments.size(); ++i) {
        const QRectF segment = QRectF(segmentRect(i))
                                   .adjusted(kPlanPickerSegmentInset, kPlanPickerSegmentInset, -kPlanPickerSegmentInset,
                                             -kPlanPickerSegmentInset);
        // The highlight follows the method, not a position. If no segment carries m_selected, none
        // is highlighted.
        const bool chosen = m_segments[i].method == m_selected;
        if (chosen) fillRounded(painter, segment, kPlanPickerSegmentRadius, AppTheme::indigo());
        painter.setPen(chosen ? QColor(Qt::white) : primaryForeground(scheme));
        painter.drawText(
            segment, Qt::AlignCenter,
            QFontMetricsF(painter.font())
                .elidedText(qs(m_segments[i].label), Qt::ElideRight, segment.width() - kPlanPickerLabelPadding));
    }
    if (hasFocus()) {
        painter.setPen(QPen(AppTheme::indigo(), kPlanPickerFocusWidth));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kPlanPickerRadius, kPlanPickerRadius);
    }
}

// m_selected stays as it is until the state answers through setSegments(). That answer can replace
// m_segments during the callback, so the loop has to end right after it.
void ActionPlanMethodPicker::mousePressEvent(QMouseEvent* event) {
    for (std::size_t i = 0; i < m_segments.size(); ++i) {
        if (segmentRect(i).contains(event->position().toPoint())) {
            if (m_chosen) m_chosen(m_segments[i].method);
            return;
        }
    }
}

// Left and right arrows move the choice by one and stop at the ends. With three segments and the
// second selected, Right reports the third, and pressing it again reports the third once more. If
// no segment matches the selection, counting starts at the first. Other keys go on to the base
// class.
void ActionPlanMethodPicker::keyPressEvent(QKeyEvent* event) {
    if (m_segments.empty() || (event->key() != Qt::Key_Left && event->key() != Qt::Key_Right)) {
        QWidget::keyPressEvent(event);
        return;
    }
    std::size_t index = 0;
    for (std::size_t i = 0; i < m_segments.size(); ++i) {
        if (m_segments[i].method == m_selected) index = i;
    }
    if (event->key() == Qt::Key_Left && index > 0) --index;
    if (event->key() == Qt::Key_Right && index + 1 < m_segments.size()) ++index;
    if (m_chosen) m_chosen(m_segments[index].method);
}

// The sheet.

ActionPlanSheet::ActionPlanSheet(std::unique_ptr<ActionPlanSheetState> state, std::function<void()> dismiss,
                                 QWidget* parent)
    : SheetSurface(parent), m_state(std::move(state)), m_dismiss(std::move(dismiss)) {
    setObjectName(QStringLiteral("actionPlanSheet"));
    // Needed before createParts(), which builds the step rows and their heading from it. refresh()
    // derives the content anew at the end of the constructor.
    m_content = actionPlanSheetContent(ActionPlanSheetInput::of(*m_state), colorSchemeOf(this));
    createParts();
    layOutParts();
    bindParts();
    refresh();
}

// Every part under the container it shows in, in the order of the tab chain. The steps and the
// copies are fixed for the sheet's life: one action, its targets known when it opens.
void ActionPlanSheet::createParts() {
    m_header = new ActionPlanHeader(this);
    m_metrics = new ActionPlanMetricRow(this);

    m_planArea = new PlanScrollArea(this);
    m_planArea->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so steps and paths wrap; a horizontal scroll bar
    // is therefore not needed.
    m_planArea->setWidgetResizable(true);
    m_planArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A scroll bar that is always there keeps the viewport's width the same whether or not the
    // plan overflows. One that came and went would change the wrapping, and with it the height
    // that decides about the scroll bar.
    m_planArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_planArea->viewport()->setAutoFillBackground(false);
    // Has no parent yet: setWidget() in layOutParts() passes it to the scroll area, which owns it
    // from then on.
    m_planContent = new QWidget;
    m_steps = new QWidget(m_planContent);
    m_stepsHeading = sheetLabel(m_steps, TextRole::sheetHeading);
    m_stepsHeading->setText(qs(m_content.stepsHeading));
    // Step rows are made once, here; refresh() does not touch them. A step that could change while
    // the sheet is open would need code there too.
    for (const ActionPlanStepRow& step : m_content.steps) m_stepRows.push_back(new StepRow(step, m_steps));
    m_targetsSection = new QWidget(m_planContent);
    m_targetsHeading = sheetLabel(m_targetsSection, TextRole::sheetHeading);
    m_targetList =
        new ActionPlanTargetList([this](const std::string& id) { m_state->chooseKeeper(id); }, m_targetsSection);

    m_statusBox = new QWidget(this);
    m_statusStrip = new SymbolLine(TextRole::control, m_statusBox);

    m_preparedSection = new QWidget(this);
    m_preparedLine = new SymbolLine(TextRole::control, m_preparedSection);
    m_picker = new ActionPlanMethodPicker(
        [this](CleanupExecutionMethod method) { m_state->setExecutionMethod(method); }, m_preparedSection);
    m_linkWarning = new SymbolLine(TextRole::sheetNote, m_preparedSection);
    m_permanentWarning = new SymbolLine(TextRole::sheetNote, m_preparedSection);
    m_permanentWarning->setWeight(QFont::DemiBold);
    m_staysNote = new SymbolLine(TextRole::sheetNote, m_preparedSection);
    m_acknowledgement = new QCheckBox(m_preparedSection);
    m_acknowledgement->setFont(fontFor(TextRole::sheetNote));
    m_resultLine = new SymbolLine(TextRole::sheetEmphasis, m_preparedSection);
    m_reasonLine = new SymbolLine(TextRole::sheetNote, m_preparedSection);

    // Must be created last: refresh() takes a null m_footer as the sign that the sheet is still
    // being built.
    m_footer = new ActionPlanFooter(this);
}

// Header, figures, the scrolling plan (steps, then copies), the status strip, the prepared
// section and the footer, top to bottom.
void ActionPlanSheet::layOutParts() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(m_metrics);

    auto* planColumn = new QVBoxLayout(m_planContent);
    planColumn->setContentsMargins(0, 0, 0, 0);
    planColumn->setSpacing(0);
    auto* steps = new QVBoxLayout(m_steps);
    steps->setContentsMargins(kPlanMargin, kPlanMargin, kPlanMargin, kPlanMargin);
    steps->setSpacing(0);
    steps->addWidget(m_stepsHeading);
    steps->addSpacing(kPlanStepsHeadingGap);
    for (QWidget* row : m_stepRows) steps->addWidget(row);
    planColumn->addWidget(m_steps);
    auto* targets = new QVBoxLayout(m_targetsSection);
    targets->setContentsMargins(kPlanMargin, 0, kPlanMargin, kPlanTargetsBottom);
    targets->setSpacing(kPlanTargetsSpacing);
    targets->addWidget(m_targetsHeading);
    targets->addWidget(m_targetList);
    planColumn->addWidget(m_targetsSection);
    // Takes up spare height below the copies, so that a short plan stays at the top of the scroll
    // area instead of spreading out.
    planColumn->addStretch(1);
    m_planArea->setWidget(m_planContent);
    // The scroll area fills what it is given: the sheet's ground shows through.
    m_planContent->setAutoFillBackground(false);
    // The only part with a stretch factor: extra height goes to the plan, and the parts below it
    // take their height from it when they appear.
    column->addWidget(m_planArea, 1);

    // The margins belong to the box and not to the sheet's column, so hiding m_statusBox removes
    // its spacing along with its text. The prepared section is built the same way.
    auto* strip = new QVBoxLayout(m_statusBox);
    strip->setContentsMargins(kPlanBelowPlanSide, 0, kPlanBelowPlanSide, kPlanBelowPlanBottom);
    strip->addWidget(m_statusStrip);
    column->addWidget(m_statusBox);

    auto* prepared = new QVBoxLayout(m_preparedSection);
    prepared->setContentsMargins(kPlanBelowPlanSide, 0, kPlanBelowPlanSide, kPlanBelowPlanBottom);
    prepared->setSpacing(kPlanPreparedSpacing);
    prepared->addWidget(m_preparedLine);
    prepared->addWidget(m_picker);
    prepared->addWidget(m_linkWarning);
    prepared->addWidget(m_permanentWarning);
    prepared->addWidget(m_staysNote);
    prepared->addWidget(m_acknowledgement);
    prepared->addWidget(m_resultLine);
    prepared->addWidget(m_reasonLine);
    column->addWidget(m_preparedSection);

    column->addWidget(m_footer);
}

// The parts' input to the state and the state's changes to the parts.
void ActionPlanSheet::bindParts() {
    // toggled also fires when code sets the box, which is why refresh() blocks signals around its
    // setChecked().
    connect(m_acknowledgement, &QCheckBox::toggled, this, [this](bool on) { m_state->setUnderstandsExecution(on); });
    // Used by both the close and the cancel button. Without a dismiss callback, as in a snapshot,
    // they do nothing.
    const auto close = [this] {
        if (m_dismiss) m_dismiss();
    };
    connect(m_header->closeButton(), &QAbstractButton::clicked, this, close);
    connect(m_header->checksum(), &QCheckBox::toggled, this,
            [this](bool on) { m_state->setVerifyChecksumsOnExecution(on); });
    connect(m_footer->cancel(), &QAbstractButton::clicked, this, close);
    connect(m_footer->main(), &QAbstractButton::clicked, this, &ActionPlanSheet::mainButtonClicked);
    // One signal stands for every change. refresh() derives everything again, so nothing here has
    // to know which value has changed.
    connect(m_state.get(), &ActionPlanSheetState::changed, this, &ActionPlanSheet::refresh);
}

ActionPlanSheet::~ActionPlanSheet() {
    // The box is modal to the window, not owned by the sheet's dialog only: close it with the sheet.
    if (m_confirmation) m_confirmation->deleteLater();
}

SheetButton* ActionPlanSheet::mainButton() const { return m_footer->main(); }
SheetButton* ActionPlanSheet::cancelButton() const { return m_footer->cancel(); }
SheetCloseButton* ActionPlanSheet::closeButton() const { return m_header->closeButton(); }
QCheckBox* ActionPlanSheet::checksumBox() const { return m_header->checksum(); }

QSize ActionPlanSheet::sizeHint() const { return {int(kActionPlanSheetIdealWidth), int(kActionPlanSheetIdealHeight)}; }

QSize ActionPlanSheet::minimumSizeHint() const {
    return {int(kActionPlanSheetMinimumWidth), int(kActionPlanSheetMinimumHeight)};
}

void ActionPlanSheet::changeEvent(QEvent* event) {
    // The content carries colours chosen for the scheme, and several parts measure text
    // themselves, so a new palette or font needs a full refresh and not just a repaint.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) refresh();
    SheetSurface::changeEvent(event);
}

// Runs on every change of the state, so each step has to be repeatable and must not write to the
// state. Optional parts are first shown or hidden by whether their value is present, and that
// value is read only if it is.
void ActionPlanSheet::refresh() {
    if (!m_footer) return; // a palette change while the sheet is being built
    const ColorScheme scheme = colorSchemeOf(this);
    m_content = actionPlanSheetContent(ActionPlanSheetInput::of(*m_state), scheme);
    const ActionPlanSheetContent& c = m_content;

    m_header->set(c, scheme);
    m_metrics->set(c);
    m_targetsSection->setVisible(c.showsTargets);
    m_targetsHeading->setText(qs(c.targetsHeading));
    m_targetList->setRows(c.targets);
    m_targetList->setEnabled(c.targetsEnabled);

    m_statusBox->setVisible(c.statusStrip.has_value());
    if (c.statusStrip) m_statusStrip->set("exclamationmark.triangle.fill", *c.statusStrip, AppTheme::amber());

    m_preparedSection->setVisible(c.prepared.has_value());
    // The prepared section below the plan takes its height from the plan area; the copies the user
    // picks the keeper from keep room for their list, and on preparing the plan area scrolls to them
    // (the steps above stay a scroll away).
    const bool showsPreparedCopies = c.prepared && c.showsTargets && !c.targets.empty();
    // Zero withdraws the minimum of an earlier refresh as soon as there are no prepared copies to
    // keep in view.
    int planMinimum = 0;
    if (showsPreparedCopies) {
        // Adds up what layOutParts() gives the section: heading, spacing, list and bottom margin.
        // A change to those margins has to be made here too, or the list is cut off or leaves a
        // gap.
        planMinimum = m_targetsHeading->sizeHint().height() + kPlanTargetsSpacing + kPlanTargetsBottom +
                      m_targetList->sizeHint().height();
    }
    m_planArea->setMinimumHeight(planMinimum);
    // Scrolls only when the prepared copies first appear. Later refreshes, such as after choosing
    // a method, leave the user's scroll position alone.
    if (showsPreparedCopies && !m_showedPreparedCopies) {
        // The visibility and minimum height set above take effect only once the layouts run.
        // ensureWidgetVisible() reads current positions, so the sheet's layout is brought up to
        // date first and then the plan's, which depends on the room it gets.
        layout()->activate();
        m_planContent->layout()->activate();
        m_planArea->ensureWidgetVisible(m_targetsSection, 0, 0);
    }
    // Becomes false again when the prepared section goes away, so preparing once more scrolls to
    // the copies again.
    m_showedPreparedCopies = showsPreparedCopies;
    if (c.prepared) {
        const ActionPlanPreparedSection& p = *c.prepared;
        m_preparedLine->set(p.symbol, p.line, AppTheme::teal());
        m_preparedLine->setAccessibleName(qs(p.accessibleName));
        m_picker->setSegments(p.segments, p.selectedMethod);
        // A plan that takes no method offers no choice: the line under it says why.
        m_picker->setVisible(!p.segments.empty());
        m_picker->setEnabled(p.methodEnabled);
        m_linkWarning->setVisible(p.linkWarning.has_value());
        if (p.linkWarning) m_linkWarning->set("exclamationmark.triangle.fill", *p.linkWarning, AppTheme::amber());
        m_permanentWarning->setVisible(p.permanentWarning.has_value());
        if (p.permanentWarning) {
            m_permanentWarning->set("exclamationmark.triangle.fill", *p.permanentWarning, actionPlanDestructiveTint());
        }
        m_staysNote->setVisible(p.staysNote.has_value());
        if (p.staysNote) m_staysNote->set("externaldrive", *p.staysNote, AppTheme::amber());
        m_acknowledgement->setText(qs(p.acknowledgement));
        // Without the blocker, setting the box would call setUnderstandsExecution() from inside a
        // refresh.
        if (m_acknowledgement->isChecked() != p.acknowledged) {
            const QSignalBlocker quiet(m_acknowledgement);
            m_acknowledgement->setChecked(p.acknowledged);
        }
        // One line serves both the result and an error, and a result takes precedence. The text
        // role is set in both branches because the line may have shown the other kind before.
        m_resultLine->setVisible(p.outcome || p.errorLine);
        if (p.outcome) {
            m_resultLine->setRole(TextRole::sheetEmphasis);
            m_resultLine->set(p.outcome->symbol, p.outcome->text, p.outcome->color);
        } else if (p.errorLine) {
            m_resultLine->setRole(TextRole::sheetNote);
            m_resultLine->set("exclamationmark.triangle.fill", *p.errorLine, AppTheme::amber());
        }
        m_reasonLine->setVisible(p.failureReason.has_value());
        if (p.failureReason) m_reasonLine->set("exclamationmark.triangle", *p.failureReason, AppTheme::amber());
    }
    m_footer->set(c, scheme);

    // The state says when the question is due. Further refreshes can come while the box is open,
    // and the check of m_confirmation keeps them from opening a second one.
    if (m_state->showsExecutionConfirmation() && !m_confirmation) showConfirmation();
}

// Acts on the content last shown, so a click does what the button's label said. From preparing to
// closing, the same button goes through all three cases.
void ActionPlanSheet::mainButtonClicked() {
    switch (m_content.mainButton) {
    case ActionPlanMainButton::prepare:
        m_state->preparePlan();
        break;
    case ActionPlanMainButton::execute:
        // Nothing runs yet. The request makes showsExecutionConfirmation() true, and the next
        // refresh() opens the box.
        m_state->requestConfirmation();
        break;
    case ActionPlanMainButton::close:
        if (m_dismiss) m_dismiss();
        break;
    }
}

void ActionPlanSheet::showConfirmation() {
    // executePlan is passed on as a member pointer for the confirmation to call; nothing in this
    // class calls it directly, so the run cannot start without going through the box.
    m_confirmation = openPlanConfirmation(*this, QStringLiteral("actionPlanConfirmation"), m_content, *m_state,
                                          &ActionPlanSheetState::executePlan);
}

// Returns null for a request without an action. The sheet is created without a parent, so the
// caller has to take it over.
QWidget* makeActionPlanSheet(const SheetRequest& request) {
    if (!request.action) return nullptr;
    const WorkspaceServices& services = request.context.services;
    const std::string journals = cleanupJournalFolder(services.locations);
    auto state = std::make_unique<ActionPlanSheetState>(*request.action, request.onExecuted, services.cleanupRunner,
                                                        journals, request.context.poster);
    // The state is completed before it moves into the sheet, whose constructor already reads it
    // and connects to it.
    state->setOnDisproved(request.onDisproved);
    return new ActionPlanSheet(std::move(state), request.dismiss);
}

std::unique_ptr<QWidget> actionPlanSnapshotSheet(const ScanSnapshot& snapshot, ActionPlanPhase phase) {
    const NextBestAction* action = nullptr;
    for (const NextBestAction& candidate : snapshot.actions) {
        // At least two targets are required because the code below keeps the one at index 1 and
        // removes the others. The first action that qualifies is taken; without one there is no
        // sheet.
        if (candidate.verificationKind == ActionVerificationKind::exactFile && candidate.targets.size() > 1) {
            action = &candidate;
            break;
        }
    }
    if (!action) return nullptr;
    // Nothing runs in a snapshot: no runner is asked, nothing is posted.
    auto state =
        std::make_unique<ActionPlanSheetState>(*action, nullptr, nullptr, std::string(), WorkerBridge::Poster());
    // In the choosing phase the state stays as constructed, without a plan. Every other phase gets
    // a made-up plan, and only the done phase a journal to go with it.
    if (phase != ActionPlanPhase::choosing) {
        PreparedCleanupPlan plan;
        plan.id = "plan-snapshot";
        plan.actionID = action->id;
        // Times come from the snapshot and not from the clock, here and in the journal, so the
        // same snapshot gives the same sheet each time.
        plan.preparedAt = snapshot.scannedAt;
        plan.canonicalTargetID = action->targets[1].id;
        plan.canonicalPath = fullPath(QString::fromStdString(action->targets[1].pathHint)).toStdString();
        plan.verificationFingerprint = "sha256:snapshot";
        for (std::size_t i = 0; i < action->targets.size(); ++i) {
            // The keeper gets no operation: with three targets, those at index 0 and 2 leave and
            // index 1 stays.
            if (i == 1) continue;
            plan.operations.push_back(PreparedCleanupOperation{
                .id = "trash-" + action->targets[i].id,
                .originalPath = fullPath(QString::fromStdString(action->targets[i].pathHint)).toStdString(),
                .logicalBytes = action->targets[i].logicalBytes,
                .affectedItems = 1});
        }
        std::optional<CleanupExecutionJournal> journal;
        if (phase == ActionPlanPhase::done) {
            journal.emplace();
            journal->id = "cleanup-00000000-0000-4000-8000-000000000000";
            journal->actionID = action->id;
            journal->planID = plan.id;
            journal->canonicalPath = plan.canonicalPath;
            journal->startedAt = snapshot.scannedAt;
            journal->completedAt = snapshot.scannedAt;
            journal->status = CleanupExecutionStatus::completed;
            // One entry for each operation with the same id and path, and no error, so the journal
            // fits its completed status.
            for (const PreparedCleanupOperation& operation : plan.operations) {
                journal->entries.push_back(CleanupJournalEntry{.id = operation.id,
                                                               .originalPath = operation.originalPath,
                                                               .trashedPath = std::nullopt,
                                                               .symbolicLinkCreated = false,
                                                               .errorMessage = std::nullopt,
                                                               .keptOtherFileSystems = std::nullopt});
            }
        }
        // Outside the done phase the journal is still empty here, and the state gets the plan
        // alone.
        state->seed(std::move(plan), std::move(journal));
        // Set before the sheet exists, so that its first refresh already shows the acknowledgement
        // ticked.
        state->setUnderstandsExecution(true);
    }
    return std::make_unique<ActionPlanSheet>(std::move(state), nullptr);
}

} // namespace quorvane::app
