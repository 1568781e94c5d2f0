#include "app/features/theater/views/falling_block_backdrop.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/design/color_scheme.h"

namespace quorvane::app {

namespace {

// What a stone's pixels can reach: its 1-point edge is centred on its rectangle, and one more pixel
// of smoothing.
QRect backdropReach(const QRectF& rect) { return rect.adjusted(-1.5, -1.5, 1.5, 1.5).toAlignedRect(); }

bool backdropSameStone(const FallingBlocks::Stone& a, const FallingBlocks::Stone& b) {
    return a.rect == b.rect && a.fill == b.fill;
}

} // namespace

FallingBlockBackdrop::FallingBlockBackdrop(std::optional<double> debugTime, QWidget* parent)
    : QWidget(parent), m_debugTime(debugTime) {
    setObjectName(QStringLiteral("fallingBlockBackdrop"));
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    // A fixed time draws one still frame: nothing ticks.
    m_ticker = new ActiveWindowTicker(
        *this, kTickMilliseconds, Qt::PreciseTimer,
        [this] {
            const QRegion changed = advance();
            if (!changed.isEmpty()) update(changed);
        },
        [this] {
            m_shown.reset();
            update();
        },
        !m_debugTime);
}

double FallingBlockBackdrop::time() const {
    if (m_debugTime) return *m_debugTime;
    return FallingBlocks::clockSeconds(m_clock ? m_clock() : Timestamp::now());
}

QRegion FallingBlockBackdrop::advance() {
    m_pending = m_wall.frame(time(), QSizeF(size()), colorSchemeOf(this));
    if (!m_shown || m_shown->edge != m_pending->edge) return QRegion(rect());
    // Both lists are in placement order; a stone only in one of them came or went.
    QRegion changed;
    const auto& before = m_shown->stones;
    const auto& after = m_pending->stones;
    std::size_t b = 0;
    std::size_t a = 0;
    while (b < before.size() || a < after.size()) {
        if (a == after.size() || (b < before.size() && before[b].index < after[a].index)) {
            changed += backdropReach(before[b++].rect);
        } else if (b == before.size() || after[a].index < before[b].index) {
            changed += backdropReach(after[a++].rect);
        } else {
            if (!backdropSameStone(before[b], after[a])) {
                changed += backdropReach(before[b].rect);
                changed += backdropReach(after[a].rect);
            }
            ++a;
            ++b;
        }
    }
    return changed;
}

void FallingBlockBackdrop::paintEvent(QPaintEvent* event) {
    ++m_paints;
    const QRegion area = event->region();
    const bool whole = area.contains(rect());
    // A tick's frame, drawn where it changed; a paint of part of the backdrop for any other reason
    // draws the frame shown, so that no stone shows half here and half where it was.
    FallingBlocks::Frame frame = m_pending           ? std::move(*m_pending)
                                 : m_shown && !whole ? *m_shown
                                                     : m_wall.frame(time(), QSizeF(size()), colorSchemeOf(this));
    m_pending.reset();
    m_shown = frame;
    if (frame.stones.empty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(frame.edge, 1));
    // Only a stone reaching into a rounded corner needs the rounded clip: a path clip costs a mask
    // over everything drawn, the widget's own rectangle clips the rest for free.
    const QRectF bounds(rect());
    const double corner = kCornerRadius;
    const auto inCorner = [&](const QRectF& r) {
        const bool left = r.left() < bounds.left() + corner;
        const bool right = r.right() > bounds.right() - corner;
        const bool top = r.top() < bounds.top() + corner;
        const bool bottom = r.bottom() > bounds.bottom() - corner;
        return (left || right) && (top || bottom);
    };
    QPainterPath clip;
    clip.addRoundedRect(bounds, corner, corner);
    for (const FallingBlocks::Stone& stone : frame.stones) {
        if (!area.intersects(backdropReach(stone.rect))) continue;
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

void FallingBlockBackdrop::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_pending.reset();
    m_shown.reset();
}

} // namespace quorvane::app
