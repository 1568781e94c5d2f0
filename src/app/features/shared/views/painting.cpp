#include "app/features/shared/views/painting.h"

#include <algorithm>

#include <QStyle>

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QWidget>

#include "app/design/app_theme.h"
#include "app/design/symbols.h"
#include "app/design/typography.h"
#include "app/features/shared/label_fit.h"

namespace quorvane::app {

void drawSymbol(QPainter& painter, const QRectF& rect, std::string_view symbol, int pixels, const QColor& color) {
    painter.setFont(symbolFont(pixels));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, Symbols::text(symbol));
}

BusySpinner::BusySpinner(QWidget* owner) : QObject(owner), m_owner(owner) {
    m_timer.setInterval(40);
    connect(&m_timer, &QTimer::timeout, this, [this, owner] {
        m_angle = (m_angle + 30) % 360;
        owner->update();
    });
}

void BusySpinner::setRunning(bool running) {
    if (running == m_timer.isActive()) return;
    // A style without animations (snapshots, widget tests) keeps the indicator still, so that every
    // frame of a busy sheet paints the same.
    if (running && m_owner->style()->styleHint(QStyle::SH_Widget_Animation_Duration, nullptr, m_owner) == 0) return;
    if (running)
        m_timer.start();
    else
        m_timer.stop();
}

void drawEmptyNote(QPainter& painter, const QRectF& area, const std::string& note, const QColor& color) {
    painter.save();
    painter.setFont(fontFor(TextRole::body));
    painter.setPen(color);
    painter.drawText(area.adjusted(24, 24, -24, -24), Qt::AlignCenter | Qt::TextWordWrap, QString::fromStdString(note));
    painter.restore();
}

void paintLabel(QPainter& painter, const PlacedLabel& label) {
    painter.save();
    painter.translate(label.origin);
    painter.rotate(label.rotationDegrees);
    painter.setFont(label.font);
    painter.setPen(label.color);
    painter.drawText(label.box, static_cast<int>(label.alignment), label.text);
    painter.restore();
}

void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& color) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, color);
}

void drawFocusRing(QPainter& painter, const QRectF& bounds, double radius, bool onFill) {
    painter.save();
    painter.setOpacity(1);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    const QRectF outer = bounds.adjusted(1, 1, -1, -1);
    if (onFill) {
        constexpr double inset = 2.5;
        const double inner = std::max(0.0, radius - inset);
        painter.setPen(QPen(Qt::white, 1.5));
        painter.drawRoundedRect(outer.adjusted(inset, inset, -inset, -inset), inner, inner);
    }
    painter.setPen(QPen(AppTheme::indigo(), 2));
    painter.drawRoundedRect(outer, radius, radius);
    painter.restore();
}

void drawFocusRingIfFocused(QPainter& painter, const QWidget& widget, double radius, bool onFill) {
    if (widget.hasFocus()) drawFocusRing(painter, QRectF(widget.rect()), radius, onFill);
}

void drawSpinner(QPainter& painter, const QRectF& rect, int angle, const QColor& color) {
    const QRectF ring = QRectF(rect.center() - QPointF(7, 7), QSizeF(14, 14));
    QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(ring, -angle * 16, 270 * 16);
}

} // namespace quorvane::app
