#include "app/features/theater/views/falling_block_backdrop.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/design/color_scheme.h"

namespace quorvane::app {

FallingBlockBackdrop::FallingBlockBackdrop(std::optional<double> debugTime, QWidget* parent)
    : QWidget(parent), m_debugTime(debugTime) {
    setObjectName(QStringLiteral("fallingBlockBackdrop"));
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    // A fixed time draws one still frame: nothing ticks.
    m_ticker = new ActiveWindowTicker(
        *this, kTickMilliseconds, Qt::PreciseTimer, [this] { update(); }, [this] { update(); }, !m_debugTime);
}

double FallingBlockBackdrop::time() const {
    if (m_debugTime) return *m_debugTime;
    return FallingBlocks::clockSeconds(m_clock ? m_clock() : Timestamp::now());
}

void FallingBlockBackdrop::paintEvent(QPaintEvent* /*event*/) {
    ++m_paints;
    const FallingBlocks::Frame frame = m_wall.frame(time(), QSizeF(size()), colorSchemeOf(this));
    if (frame.stones.empty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(frame.edge, 1));
    // Only a stone reaching into a rounded corner needs the rounded clip: a path clip costs a mask
    // over everything drawn, the widget's own rectangle clips the rest for free.
    const QRectF area(rect());
    const double corner = kCornerRadius;
    const auto inCorner = [&](const QRectF& r) {
        const bool left = r.left() < area.left() + corner;
        const bool right = r.right() > area.right() - corner;
        const bool top = r.top() < area.top() + corner;
        const bool bottom = r.bottom() > area.bottom() - corner;
        return (left || right) && (top || bottom);
    };
    QPainterPath clip;
    clip.addRoundedRect(area, corner, corner);
    for (const FallingBlocks::Stone& stone : frame.stones) {
        painter.setBrush(stone.fill);
        const bool clipped = inCorner(stone.rect);
        if (clipped) painter.setClipPath(clip);
        painter.drawRoundedRect(stone.rect, FallingBlocks::kCornerRadius, FallingBlocks::kCornerRadius);
        if (clipped) painter.setClipping(false);
    }
}

void FallingBlockBackdrop::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_ticker->widgetShown();
}

void FallingBlockBackdrop::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_ticker->widgetHidden();
}

} // namespace quorvane::app
