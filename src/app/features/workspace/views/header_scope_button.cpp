/*
 * Shows the current scope in two lines beside an icon tile and takes a dropped file or folder as a
 * new one. The content set from outside feeds both the size hint and the painting, which measure
 * with the same fonts, so a button given its hinted size has room for the full texts. In less room
 * the first line shortens its names and the second picks shorter forms of its figures. Hover and
 * drag events only set flags and ask for a repaint; the paint handler turns them into a
 * background. A drop passes its path on through the event loop.
 */
#include "app/features/workspace/views/header_scope_button.h"

#include <algorithm>
#include <cmath>

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>

#include "app/design/app_theme.h"
#include "app/design/color_scheme.h"
#include "app/design/typography.h"
#include "app/features/shared/foreground_styles.h"
#include "app/features/shared/views/painting.h"
#include "app/features/shared/views/view_text.h"
#include "app/features/workspace/header_bar_layout.h"
#include "app/features/workspace/views/header_bar_painting.h"
#include "app/features/workspace/views/window_decor_views.h"

namespace quorvane::app::header_detail {

ScopeButton::ScopeButton(QWidget* parent) : QAbstractButton(parent) {
    setAttribute(Qt::WA_Hover, true);
    // Qt delivers drag and drop events only to widgets that accept drops, so the four handlers
    // below depend on this.
    setAcceptDrops(true);
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("scopeButton"));
}

void ScopeButton::setContent(const HeaderBarContent& content) {
    // Only the address is kept, so the content must outlive the button or be replaced by another
    // call. After a change made in place, a new call is what asks for the repaint.
    m_content = &content;
    update();
}

QFont ScopeButton::volumeFont() { return fontFor(TypeScale::heading.demiBold()); }
QFont ScopeButton::rootFont() { return fontFor(TypeScale::body); }
QFont ScopeButton::secondLineFont() { return fontFor(TypeScale::text.medium()); }

double ScopeButton::firstLineHeight() const {
    // The two names share one line but not one font, so the taller font sets its height.
    return std::max(QFontMetricsF(volumeFont()).height(), QFontMetricsF(rootFont()).height());
}

double ScopeButton::secondLineHeight() const { return QFontMetricsF(secondLineFont()).height(); }

QSize ScopeButton::sizeHint() const {
    // Without content there is nothing to measure, and the default QSize is invalid, which Qt
    // reads as no preference.
    if (!m_content) return {};
    const QSizeF size =
        ScopeButtonLayout::preferredSize(firstLineWidth(), firstLineHeight(), secondLineWidth(), secondLineHeight());
    // Rounded up so that no fraction of a pixel is lost: 240.2 becomes 241, where rounding down
    // would shorten a text that should just fit.
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
}

void ScopeButton::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ScopeButton::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ScopeButton::dragEnterEvent(QDragEnterEvent* event) {
    // The highlight appears only for a drag with a usable path, so it promises nothing that the
    // drop handler would turn down.
    if (!firstLocalPath(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setDropTargeted(true);
}

void ScopeButton::dragMoveEvent(QDragMoveEvent* event) {
    // Each move is answered by the same test as the entry, which keeps the cursor's feedback in
    // step with what a drop would do.
    if (firstLocalPath(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void ScopeButton::dragLeaveEvent(QDragLeaveEvent* event) {
    setDropTargeted(false);
    event->accept();
}

void ScopeButton::dropEvent(QDropEvent* event) {
    // Qt sends no leave event after a drop, so the highlight has to be cleared here, before the
    // path test, or a refused drop would leave it on.
    setDropTargeted(false);
    const auto path = firstLocalPath(event->mimeData());
    if (!path) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The drop is answered first; the scope changes once the event has been handled.
    const std::string dropped = path->toStdString();
    // The path is captured by value because the event and its data are gone when the queued call
    // runs. With the button as context object, Qt discards the call if the button is destroyed
    // first. The callback is looked up only then, so the one set at that moment is used.
    QMetaObject::invokeMethod(
        this,
        [this, dropped] {
            if (onDrop) onDrop(dropped);
        },
        Qt::QueuedConnection);
}

void ScopeButton::paintEvent(QPaintEvent*) {
    if (!m_content) return;
    const ColorScheme scheme = colorSchemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF bounds = QRectF(rect());
    // A drag over the button takes precedence over hovering: only one of the two backgrounds is
    // painted.
    if (m_dropTargeted) {
        QColor fill = AppTheme::indigo();
        fill.setAlphaF(0.18f);
        fillRounded(painter, bounds, 12, fill);
        QPen pen(AppTheme::indigo(), 2.0);
        pen.setDashPattern({2.5, 2.0}); // 5 drawn, 4 apart, in units of the 2-wide line
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // A pen 2 wide reaches 1 to each side of its path, so the outline is inset by 1 to stay
        // inside the widget, and its radius drops from 12 to 11 to stay parallel to the fill's
        // corner.
        painter.drawRoundedRect(bounds.adjusted(1, 1, -1, -1), 11, 11);
    } else if (m_hovered) {
        QColor fill = headerBarColors(scheme).controlFill;
        fill.setAlphaF(0.72f);
        fillRounded(painter, bounds, 12, fill);
    }

    const ScopeButtonLayout layout = ScopeButtonLayout::make(bounds.size(), firstLineHeight(), secondLineHeight());
    // The tile's glyph is drawn by the backdrop's glyph view where one is installed.
    fillRounded(painter, layout.tile, 10, AppTheme::indigo());
    // Half of 18 is taken off the tile's centre in both directions, which centres the 18 × 18
    // glyph.
    paintTreemapGlyph(painter, QRectF(layout.tile.center() - QPointF(9, 9), QSizeF(18, 18)));
    paintFirstLine(painter, layout.firstLine, scheme);
    paintSecondLine(painter, layout.secondLine, scheme);
    drawFocusRingIfFocused(painter, *this, 12);
}

void ScopeButton::setDropTargeted(bool value) {
    m_dropTargeted = value;
    update();
}

// A line without end: the width the whole names need.
double ScopeButton::firstLineWidth() const {
    return ScopeFirstLine::make(QRectF(), textWidth(volumeFont(), qs(m_content->volumeName)),
                                textWidth(rootFont(), qs(m_content->rootName)))
        .width;
}

// Full texts only: the preferred width asks for room to show the figures unshortened.
std::vector<double> ScopeButton::figureTextWidths() const {
    const QFont font = secondLineFont();
    std::vector<double> widths;
    for (const HeaderScopeLabel& label : m_content->labels) widths.push_back(textWidth(font, qs(label.text)));
    return widths;
}

std::vector<std::vector<double>> ScopeButton::figureFormWidths() const {
    const QFont font = secondLineFont();
    std::vector<std::vector<double>> widths;
    for (const HeaderScopeLabel& label : m_content->labels) {
        // The position in this list is the form number that painting reads back: 0 is the full
        // text and n is shorterTexts[n - 1]. Changing the order here would draw a text in the room
        // measured for another.
        std::vector<double> forms{textWidth(font, qs(label.text))};
        for (const std::string& shorter : label.shorterTexts) forms.push_back(textWidth(font, qs(shorter)));
        widths.push_back(std::move(forms));
    }
    return widths;
}

double ScopeButton::secondLineWidth() const {
    // The awaiting text replaces the figures, so it alone decides the width, matching the branch
    // in paintSecondLine.
    if (m_content->awaitingText) return textWidth(secondLineFont(), qs(*m_content->awaitingText));
    return ScopeSecondLine::make(QRectF(), figureTextWidths()).width;
}

void ScopeButton::paintFirstLine(QPainter& painter, const QRectF& line, ColorScheme scheme) const {
    painter.save();
    painter.setClipRect(line);
    const QFont volume = volumeFont();
    const QFont root = rootFont();
    // One line only: the scope path gives way first, in its middle, then the volume name.
    const auto room = ScopeFirstLine::room(line.width(), textWidth(volume, qs(m_content->volumeName)),
                                           textWidth(root, qs(m_content->rootName)));
    // The extra 0.5 is slack for rounding: a name given exactly its own measured width is not
    // elided.
    const QString volumeText =
        QFontMetricsF(volume).elidedText(qs(m_content->volumeName), Qt::ElideRight, room.volume + 0.5);
    const QString rootText = QFontMetricsF(root).elidedText(qs(m_content->rootName), Qt::ElideMiddle, room.root + 0.5);
    // The line is laid out again from the shortened texts, so the chevrons and the path follow
    // what is really drawn and not the room set aside for it.
    const ScopeFirstLine layout = ScopeFirstLine::make(line, textWidth(volume, volumeText), textWidth(root, rootText));
    painter.setFont(volume);
    painter.setPen(primaryForeground(scheme));
    painter.drawText(layout.volume, Qt::AlignLeft | Qt::AlignVCenter, volumeText);
    // An empty rectangle from the layout means that this line has no path chevron.
    if (!layout.pathChevron.isEmpty()) {
        drawSymbol(painter, layout.pathChevron, kHeaderPathChevron, int(ScopeFirstLine::kPathChevronWidth),
                   tertiaryForeground(scheme));
    }
    painter.setFont(root);
    painter.setPen(secondaryForeground(scheme));
    painter.drawText(layout.root, Qt::AlignLeft | Qt::AlignVCenter, rootText);
    drawSymbol(painter, layout.scopeChevron, kHeaderScopeChevron, int(ScopeFirstLine::kScopeChevronWidth),
               tertiaryForeground(scheme));
    painter.restore();
}

void ScopeButton::paintSecondLine(QPainter& painter, const QRectF& line, ColorScheme scheme) const {
    painter.save();
    painter.setClipRect(line);
    const QFont font = secondLineFont();
    const QColor secondary = secondaryForeground(scheme);
    if (m_content->awaitingText) {
        painter.setFont(font);
        painter.setPen(secondary);
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(font).elidedText(qs(*m_content->awaitingText), Qt::ElideRight, line.width()));
    } else {
        // A figure is shown whole, in fewer words, or not at all: never cut short of its unit.
        const ScopeSecondLine layout = ScopeSecondLine::fit(line, figureFormWidths());
        // Figures and labels are matched by index, so the layout must keep the labels' order;
        // labels beyond its last figure are not drawn.
        for (std::size_t i = 0; i < layout.figures.size(); ++i) {
            const HeaderScopeLabel& label = m_content->labels[i];
            const std::size_t form = layout.figures[i].form;
            // Form 0 is the full text; form 2 reads shorterTexts[1].
            const std::string& text = form == 0 ? label.text : label.shorterTexts[form - 1];
            // A label's own colour applies to both its symbol and its text; without one, both use
            // the secondary colour.
            const QColor color = label.color.value_or(secondary);
            drawSymbol(painter, layout.figures[i].symbol, label.symbol, 12, color);
            painter.setFont(font);
            painter.setPen(color);
            painter.drawText(layout.figures[i].text, Qt::AlignLeft | Qt::AlignVCenter, qs(text));
        }
    }
    painter.restore();
}

} // namespace quorvane::app::header_detail
