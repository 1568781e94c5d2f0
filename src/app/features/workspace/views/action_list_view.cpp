/*
 * Paints the action panel's rows and turns keys and clicks on them into signals. The delegate
 * draws from the ActionPanelRow the model holds; the view works out which part of a row was meant
 * and emits toggleRequested or detailsRequested, leaving the change to the receiver. Both get
 * their columns from ActionRowGeometry::make over a row of baseHeight, so drawing, click areas and
 * tool tip area move together. The keyboard's place is the current row while the list has the
 * focus and m_keyboardRow otherwise, and the focus handlers pass it between the two.
 */
#include "app/features/workspace/views/action_list_view.h"

#include <algorithm>
#include <cmath>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QToolTip>

#include "app/core/shown_text.h"
#include "app/design/app_theme.h"
#include "app/design/color_scheme.h"
#include "app/design/typography.h"
#include "app/features/shared/foreground_styles.h"
#include "app/features/shared/views/painting.h"
#include "app/features/shared/views/row_list.h"
#include "app/features/shared/views/view_text.h"
#include "app/features/workspace/action_list_model.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

namespace {

// Translucent in both schemes, so the line darkens or lightens what lies behind it; the header and
// count fills are opaque.
QColor separatorColor(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? QColor::fromRgbF(1, 1, 1, 0.08f) : QColor::fromRgbF(0, 0, 0, 0.075f);
}

QColor headerFill(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? QColor::fromRgbF(0.088f, 0.088f, 0.088f) : QColor(Qt::white);
}

QColor countFill(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? QColor::fromRgbF(0.125f, 0.125f, 0.125f)
                                       : QColor::fromRgbF(0.978f, 0.984f, 0.992f);
}

// A row's height without its separator, which is painted just below. Painting and hit testing both
// have to use this height, or the centred parts drift away from their click areas.
double baseHeight(ActionRowKind kind) {
    switch (kind) {
    case ActionRowKind::sectionHeader:
        return kSectionHeaderHeight;
    case ActionRowKind::duplicateFinding:
        return kDuplicateRowHeight;
    case ActionRowKind::action:
        return kActionRowHeight;
    case ActionRowKind::advisory:
        return kAdvisoryRowHeight;
    }
    return kActionRowHeight;
}

// Text wider than the box ends in an ellipsis. The painter keeps the font and pen set here, so
// callers set their own before drawing anything else.
void drawLine(QPainter& painter, const QRectF& box, const QString& text, const QFont& font, const QColor& color,
              Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
    painter.setFont(font);
    painter.setPen(color);
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width());
    painter.drawText(box, int(alignment | Qt::TextSingleLine), shown);
}

// At most `lines` lines of wrapped text from the top of the box; the last one elided.
void drawWrapped(QPainter& painter, const QRectF& box, const QString& text, const QFont& font, const QColor& color,
                 int lines) {
    painter.setFont(font);
    painter.setPen(color);
    const QFontMetricsF metrics(font);
    // The layout serves to find the line breaks; the pieces are painted one by one below, which
    // lets the last one be elided.
    QTextLayout layout(text, font);
    layout.beginLayout();
    double y = box.top();
    int drawn = 0;
    while (drawn < lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(box.width());
        const int start = line.textStart();
        QString piece = text.mid(start, line.textLength());
        const bool last = drawn == lines - 1;
        // Text remains after the last permitted line, so that line is made from the whole
        // remainder and elided to the width. Its ellipsis then shows that something was cut off.
        if (last && start + line.textLength() < text.size()) {
            piece = metrics.elidedText(text.mid(start), Qt::ElideRight, box.width());
        }
        // Drawing at a point places the baseline there, hence the ascent. Trimming drops the space
        // left at a line break.
        painter.drawText(QPointF(box.left(), y + metrics.ascent()), piece.trimmed());
        y += metrics.height();
        ++drawn;
    }
    layout.endLayout();
}

// The height a text of one line takes in the font.
double lineHeight(const QFont& font) { return QFontMetricsF(font).height(); }

void paintHeader(QPainter& painter, const QRectF& row, const ActionPanelRow& r, ColorScheme scheme) {
    painter.fillRect(row, headerFill(scheme));
    // x moves along as parts are placed: with the row at 0, the symbol spans 14 to 26 and the
    // title starts at 33.
    double x = row.left() + 14;
    drawSymbol(painter, QRectF(x, row.top(), 12, row.height()), r.symbol, 11, AppTheme::indigo());
    x += 12 + 7;
    const QFont titleFont = fontFor(TypeScale::note.demiBold());
    const double titleWidth = QFontMetricsF(titleFont).horizontalAdvance(qs(r.title));
    // The extra pixel keeps rounding in the measured width from eliding a title that fits.
    drawLine(painter, QRectF(x, row.top(), titleWidth + 1, row.height()), qs(r.title), titleFont,
             primaryForeground(scheme));
    x += titleWidth + 7;
    const QFont countFont = fontFor(TypeScale::caption.demiBold());
    const QFontMetricsF metrics(countFont);
    // The capsule leaves 6 at either side of the count and 2 above and below it; a corner radius
    // of half its height makes the ends round.
    const QSizeF capsule(metrics.horizontalAdvance(qs(r.detail)) + 12, metrics.height() + 4);
    const QRectF box(x, row.center().y() - capsule.height() / 2, capsule.width(), capsule.height());
    painter.setRenderHint(QPainter::Antialiasing, true);
    fillRounded(painter, box, capsule.height() / 2, countFill(scheme));
    painter.setFont(countFont);
    painter.setPen(secondaryForeground(scheme));
    painter.drawText(box, Qt::AlignCenter, qs(r.detail));
}

void paintCheckbox(QPainter& painter, const QRectF& box, bool selected, ColorScheme scheme) {
    drawSymbol(painter, box, selected ? "checkmark.square.fill" : "square", 18,
               selected ? AppTheme::indigo() : secondaryForeground(scheme));
}

// The savings figure over its caption, right-aligned and centred as a block in the column.
void paintSavings(QPainter& painter, const QRectF& column, const QString& savings, const QString& caption,
                  const TextStyle& savingsStyle, const QColor& primary, const QColor& secondary) {
    const QFont savingsFont = fontFor(savingsStyle.demiBold());
    const QFont captionFont = fontFor(TypeScale::caption);
    // Both lines and the gap of 2 are centred as one block: lines of 16 and 13 make 31, so in a
    // column centred at 32 the figure starts at 16.5 and the caption at 34.5.
    const double figures = lineHeight(savingsFont) + 2 + lineHeight(captionFont);
    const double top = column.center().y() - figures / 2;
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    drawLine(painter, QRectF(column.left(), top, column.width(), lineHeight(savingsFont)), savings, savingsFont,
             primary, right);
    drawLine(painter, QRectF(column.left(), top + lineHeight(savingsFont) + 2, column.width(), lineHeight(captionFont)),
             caption, captionFont, secondary, right);
}

// This is painted text and not a widget: a click on it is recognised in mouseReleaseEvent, by the
// same rectangle that is passed in here.
void paintDetails(QPainter& painter, const QRectF& box, const TextStyle& style, ColorScheme /*scheme*/) {
    painter.setFont(fontFor(style.demiBold()));
    painter.setPen(AppTheme::indigo());
    painter.drawText(box, Qt::AlignCenter, qs(QVStrings::text("Details", "Details")));
}

// Expects the row at baseHeight, without the separator's pixel, since the columns and text blocks
// are centred on it.
void paintRow(QPainter& painter, const QRectF& row, const ActionPanelRow& r, ColorScheme scheme) {
    const ActionRowGeometry g = ActionRowGeometry::make(r.kind, row);
    const QColor primary = primaryForeground(scheme);
    const QColor secondary = secondaryForeground(scheme);
    // An advisory cannot be ticked, and its geometry leaves the checkbox rectangle empty.
    if (r.kind != ActionRowKind::advisory) paintCheckbox(painter, g.checkbox, r.isSelected, scheme);
    const int symbolPixels = r.kind == ActionRowKind::duplicateFinding ? 16 : 17;
    drawSymbol(painter, g.symbol, r.symbol, symbolPixels, toneColor(r.symbolTone, scheme));

    switch (r.kind) {
    case ActionRowKind::duplicateFinding: {
        const QFont titleFont = fontFor(TypeScale::text.demiBold());
        const QFont detailFont = monospaceFont(TypeScale::caption);
        const double block = lineHeight(titleFont) + 3 + lineHeight(detailFont);
        const double top = g.text.center().y() - block / 2;
        drawLine(painter, QRectF(g.text.left(), top, g.text.width(), lineHeight(titleFont)), qs(r.title), titleFont,
                 primary);
        drawLine(painter,
                 QRectF(g.text.left(), top + lineHeight(titleFont) + 3, g.text.width(), lineHeight(detailFont)),
                 qs(r.detail), detailFont, secondary);
        paintSavings(painter, g.savings, qs(r.savingsText), qs(r.caption), TypeScale::body, primary, secondary);
        paintDetails(painter, g.details, TypeScale::note, scheme);
        break;
    }
    case ActionRowKind::action: {
        const QFont titleFont = fontFor(TypeScale::body.demiBold());
        const QFont detailFont = fontFor(TypeScale::note);
        const QSizeF badge = r.risk ? riskBadgeSize(*r.risk) : QSizeF();
        // The title line is as high as the taller of title and badge, so a badge higher than the
        // text does not run into the detail line.
        const double titleLine = std::max(lineHeight(titleFont), badge.height());
        const double block = titleLine + 2 + lineHeight(detailFont);
        const double top = g.text.center().y() - block / 2;
        const double badgeRoom = r.risk ? badge.width() + 7 : 0;
        const QFontMetricsF titleMetrics(titleFont);
        // A long title gives way to the badge. In a 200-wide column with a 50-wide badge, 57 are
        // reserved and the title gets at most 143; a title measuring 100 takes 101, and the badge
        // follows at 108. With less room than the badge needs, the title's width becomes 0.
        const double titleWidth =
            std::min(titleMetrics.horizontalAdvance(qs(r.title)) + 1, std::max(0.0, g.text.width() - badgeRoom));
        drawLine(painter, QRectF(g.text.left(), top, titleWidth, titleLine), qs(r.title), titleFont, primary);
        if (r.risk) {
            paintRiskBadge(painter, QPointF(g.text.left() + titleWidth + 7, top + (titleLine - badge.height()) / 2),
                           *r.risk, scheme);
        }
        drawLine(painter, QRectF(g.text.left(), top + titleLine + 2, g.text.width(), lineHeight(detailFont)),
                 qs(r.detail), detailFont, secondary);
        paintSavings(painter, g.savings, qs(r.savingsText), qs(r.caption), TypeScale::heading, primary, secondary);
        paintDetails(painter, g.details, TypeScale::text, scheme);
        break;
    }
    case ActionRowKind::advisory: {
        const QFont titleFont = fontFor(TypeScale::text.demiBold());
        const QFont summaryFont = fontFor(TypeScale::caption);
        // Two lines at most; the block is centred on what it really takes.
        const QFontMetricsF summaryMetrics(summaryFont);
        // The width of the text on a single line decides how much height to reserve; drawWrapped
        // is then held to the same limit of two lines.
        const bool twoLines = summaryMetrics.horizontalAdvance(qs(r.detail)) > g.text.width();
        const double summaryHeight = lineHeight(summaryFont) * (twoLines ? 2 : 1);
        const double block = lineHeight(titleFont) + 3 + summaryHeight;
        const double top = g.text.center().y() - block / 2;
        drawLine(painter, QRectF(g.text.left(), top, g.text.width(), lineHeight(titleFont)), qs(r.title), titleFont,
                 primary);
        drawWrapped(painter, QRectF(g.text.left(), top + lineHeight(titleFont) + 3, g.text.width(), summaryHeight),
                    qs(r.detail), summaryFont, secondary, 2);
        paintDetails(painter, g.details, TypeScale::note, scheme);
        break;
    }
    // Section titles go through paintHeader; the case keeps the switch complete.
    case ActionRowKind::sectionHeader:
        break;
    }
}

} // namespace

// Columns of fixed width are taken off both ends of the row, x moving right and right moving left,
// and the text gets what is left between them. Parts a kind does not have keep their empty default
// rectangle, which contains no point, so hit tests on them fail by themselves.
ActionRowGeometry ActionRowGeometry::make(ActionRowKind kind, const QRectF& row) {
    ActionRowGeometry g;
    const double top = row.top();
    const double h = row.height();
    const double cy = row.center().y();
    switch (kind) {
    case ActionRowKind::sectionHeader:
        break;
    // In a row from 0 to 400 the checkbox spans 14 to 34, the symbol 44 to 68, the savings 238 to
    // 328 and the details 338 to 386. The text runs from 78 to 230.
    case ActionRowKind::duplicateFinding: {
        double x = row.left() + 14;
        g.checkbox = QRectF(x, cy - 11, 20, 22);
        x += 20 + 10;
        g.symbol = QRectF(x, top, 24, h);
        x += 24 + 10;
        double right = row.right() - 14;
        g.details = QRectF(right - 48, cy - 12, 48, 24);
        right -= 48 + 10;
        g.savings = QRectF(right - 90, top, 90, h);
        right -= 90 + 8;
        // In a very narrow row the text shrinks to width 0 while the other columns keep their
        // widths.
        g.text = QRectF(x, top, std::max(0.0, right - x), h);
        break;
    }
    // The same order with wider columns: in a row from 0 to 400 the text runs from 86 to 198,
    // between the symbol and savings of 110.
    case ActionRowKind::action: {
        double x = row.left() + 14;
        g.checkbox = QRectF(x, cy - 11, 20, 22);
        x += 20 + 12;
        g.symbol = QRectF(x, top, 28, h);
        x += 28 + 12;
        double right = row.right() - 14;
        g.details = QRectF(right - 54, cy - 12, 54, 24);
        right -= 54 + 12;
        g.savings = QRectF(right - 110, top, 110, h);
        right -= 110 + 12;
        g.text = QRectF(x, top, std::max(0.0, right - x), h);
        break;
    }
    // No checkbox and no savings, so a row from 0 to 400 leaves the text 50 to 338.
    case ActionRowKind::advisory: {
        double x = row.left() + 12;
        g.symbol = QRectF(x, top, 28, h);
        x += 28 + 10;
        double right = row.right() - 12;
        g.details = QRectF(right - 44, cy - 12, 44, 24);
        right -= 44 + 6;
        g.text = QRectF(x, top, std::max(0.0, right - x), h);
        break;
    }
    }
    return g;
}

void ActionListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The view's model must be an ActionListModel itself; with a proxy in between the cast yields
    // null and nothing is painted.
    const auto* model = qobject_cast<const ActionListModel*>(index.model());
    if (!model) return;
    const ActionPanelRow& r = model->row(index.row());
    const ColorScheme scheme = colorSchemeOf(option.widget);
    // The helpers leave font, pen and render hints changed, and the view uses the same painter for
    // the next row, hence the save and restore around everything.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QRectF whole(option.rect);
    // The item's rectangle can be higher than the row by the separator, so the height comes from
    // the kind and not from option.rect.
    const QRectF row(whole.left(), whole.top(), whole.width(), baseHeight(r.kind));
    // The keyboard's current row, while the list has the focus: tinted and ringed like every other
    // control the keyboard stands on.
    if (option.state.testFlag(QStyle::State_HasFocus) && r.kind != ActionRowKind::sectionHeader) {
        QColor focus = AppTheme::indigo();
        focus.setAlphaF(0.10f);
        painter->fillRect(row, focus);
        drawFocusRing(*painter, row.adjusted(3, 2, -3, -2), 8);
    }
    if (r.kind == ActionRowKind::sectionHeader)
        paintHeader(*painter, row, r, scheme);
    else
        paintRow(*painter, row, r, scheme);
    if (r.separatorAfter) {
        const double inset = separatorInset(r.kind);
        // The line starts after the inset and runs to the right edge. QRectF::bottom() is top plus
        // height, so the line takes the first pixel below the row's content.
        painter->fillRect(QRectF(whole.left() + inset, row.bottom(), whole.width() - inset, 1), separatorColor(scheme));
    }
    painter->restore();
}

QSize ActionListDelegate::sizeHint(const QStyleOptionViewItem& /*option*/, const QModelIndex& index) const {
    // Heights come from the model alone. Its hint has to leave one pixel beyond baseHeight where a
    // separator follows, as paint draws the line there.
    return index.data(Qt::SizeHintRole).toSize();
}

bool ActionListDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) {
    const auto* model = qobject_cast<const ActionListModel*>(index.model());
    if (!model || event->type() != QEvent::ToolTip) return QStyledItemDelegate::helpEvent(event, view, option, index);
    const ActionPanelRow& r = model->row(index.row());
    // Rebuilt from the same rectangle that paint uses, so the tool tip area is the text column as
    // drawn.
    const ActionRowGeometry g = ActionRowGeometry::make(
        r.kind, QRectF(option.rect.left(), option.rect.top(), option.rect.width(), baseHeight(r.kind)));
    if (!r.help.empty() && g.text.contains(event->pos())) {
        QToolTip::showText(event->globalPos(), plainToolTip(qs(r.help)), view);
        return true;
    }
    // Beside the text, or on a row without help, a tool tip still open from before is taken down.
    QToolTip::hideText();
    event->ignore();
    return true;
}

// The model is used unchecked from here on, so it must not be null and must live as long as the
// view handles events.
ActionListView::ActionListView(ActionListModel* model, QWidget* parent) : QListView(parent), m_model(model) {
    setModel(model);
    // The delegate is a child of the view because setting a delegate on an item view does not pass
    // ownership.
    setUpRowList(*this, new ActionListDelegate(this), false, Qt::TabFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setCursor(Qt::ArrowCursor);
}

// Rectangles are in viewport coordinates, as mouse positions are, and follow scrolling. The row
// must exist in the model.
ActionRowGeometry ActionListView::geometryOf(int row) const {
    const QRect rect = visualRect(m_model->index(row));
    const ActionPanelRow& r = m_model->row(row);
    return ActionRowGeometry::make(r.kind, QRectF(rect.left(), rect.top(), rect.width(), baseHeight(r.kind)));
}

// Rounded to whole pixels; the click test in mouseReleaseEvent uses the unrounded geometry.
QRect ActionListView::checkboxRect(int row) const { return geometryOf(row).checkbox.toRect(); }
QRect ActionListView::detailsRect(int row) const { return geometryOf(row).details.toRect(); }

bool ActionListView::event(QEvent* event) {
    // Space and Return belong to the current row, before the window's shortcuts see them.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::NoModifier &&
            (key->key() == Qt::Key_Space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            // Accepting the override makes Qt send the key on as an ordinary key press, which
            // keyPressEvent then handles, instead of triggering a shortcut.
            event->accept();
            return true;
        }
    }
    return QListView::event(event);
}

void ActionListView::focusInEvent(QFocusEvent* event) {
    // Back on the row the keyboard left; arriving on no row or on a section title, on the first row
    // that acts, so the keyboard's place shows at once and Space has something to toggle. Set while
    // the list has the focus, the row is announced as the focused element.
    const QModelIndex current = currentIndex();
    // A valid current row wins over the remembered one; -1 stands for none. The remembered row is
    // used up here, so it cannot return after the keyboard has moved on.
    int row = current.isValid() ? current.row() : m_keyboardRow;
    m_keyboardRow = -1;
    const int rows = m_model->rowCount();
    // The model may have lost rows while the focus was elsewhere, so the range is checked before
    // the row is read. For a list of title, finding, action and nothing remembered, the search
    // below settles on row 1.
    if (row < 0 || row >= rows || m_model->row(row).kind == ActionRowKind::sectionHeader) {
        row = -1;
        for (int candidate = 0; candidate < rows; ++candidate) {
            if (m_model->row(candidate).kind == ActionRowKind::sectionHeader) continue;
            row = candidate;
            break;
        }
    }
    // Done before the base class runs, as that picks a current row of its own when there is none.
    // With nothing but section titles, row stays -1 and no row is set here.
    if (row >= 0 && (!current.isValid() || current.row() != row)) setCurrentIndex(m_model->index(row));
    QListView::focusInEvent(event);
}

void ActionListView::focusOutEvent(QFocusEvent* event) {
    QListView::focusOutEvent(event);
    // The ring leaves with the focus, and so does the current row: a current row stays "focused" for
    // a screen reader while the keyboard stands on a button beside the list.
    const QModelIndex current = currentIndex();
    if (!current.isValid()) return;
    // Stored before the current index is cleared, for focusInEvent to restore. It is a plain row
    // number and does not follow rows inserted or removed in the meantime.
    m_keyboardRow = current.row();
    selectionModel()->clearCurrentIndex();
}

void ActionListView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    if (current.isValid() && event->modifiers() == Qt::NoModifier) {
        const ActionRowKind kind = m_model->row(current.row()).kind;
        if (event->key() == Qt::Key_Space) {
            // An advisory has no checkbox, so Space does nothing on it, but the key is still
            // consumed and does not reach the base class.
            if (kind == ActionRowKind::duplicateFinding || kind == ActionRowKind::action)
                emit toggleRequested(current.row());
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            if (kind != ActionRowKind::sectionHeader) emit detailsRequested(current.row());
            event->accept();
            return;
        }
    }
    // Other keys, the arrows among them, keep the list's usual handling, which moves the current
    // row.
    QListView::keyPressEvent(event);
}

void ActionListView::mousePressEvent(QMouseEvent* event) {
    // The press only moves the keyboard's row (the current one while the list has the focus); the
    // release acts.
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && m_model->row(index.row()).kind != ActionRowKind::sectionHeader) {
        // Without the focus the row is only remembered: making it current would show it to a
        // screen reader as focused, and focusInEvent picks it up later.
        if (hasFocus())
            setCurrentIndex(index);
        else
            m_keyboardRow = index.row();
    }
    // The base class is not called, so the selection and current-row changes QListView makes on a
    // press do not happen.
    event->accept();
}

void ActionListView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    const QPoint point = event->position().toPoint();
    const QModelIndex index = indexAt(point);
    if (!index.isValid()) return;
    const int row = index.row();
    const ActionRowKind kind = m_model->row(row).kind;
    const ActionRowGeometry g = geometryOf(row);
    if (kind == ActionRowKind::sectionHeader) return;
    // Only the checkbox and the details label act; a click elsewhere on the row emits nothing.
    // Advisories are left out, as in keyPressEvent.
    if (kind != ActionRowKind::advisory && g.checkbox.contains(point)) {
        emit toggleRequested(row);
    } else if (g.details.contains(point)) {
        emit detailsRequested(row);
    }
}

// Qt sends this in place of the second press. The base class is not called, so its doubleClicked
// and activated signals are not emitted.
void ActionListView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The release that follows acts, so a double click on the checkbox is two toggles.
    event->accept();
}

} // namespace quorvane::app
