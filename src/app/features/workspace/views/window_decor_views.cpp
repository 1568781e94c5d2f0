#include "app/features/workspace/views/window_decor_views.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRegion>

#include "app/design/app_theme.h"
#include "app/design/color_scheme.h"
#include "app/features/workspace/window_decor.h"

namespace quorvane::app {

namespace {

Timestamp read(const DecorClock& clock) { return clock ? clock() : Timestamp::now(); }

void makeDecorative(QWidget* widget) {
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    widget->setAttribute(Qt::WA_NoSystemBackground);
    widget->setFocusPolicy(Qt::NoFocus);
}

} // namespace

AmbientLightBackdrop::AmbientLightBackdrop(double strengthScale, QWidget* parent, DecorClock clock)
    : QWidget(parent), m_strengthScale(strengthScale), m_clock(std::move(clock)) {
    makeDecorative(this);
    // Back in an active window the lights jump to where the clock puts them.
    m_ticker = new ActiveWindowTicker(
        *this, 1000 / 12, Qt::CoarseTimer, [this] { tick(); }, [this] { update(); });
}

bool AmbientLightBackdrop::tick() {
    const ColorScheme scheme = colorSchemeOf(this);
    if (m_painted && m_painted->size == size() && m_painted->scheme == scheme) {
        const auto now = ambientGlows(QSizeF(size()), decorTime(read(m_clock)), scheme, m_strengthScale);
        if (glowLevelChange(now, m_painted->glows) < glowRepaintLevels) return false;
    }
    update();
    return true;
}

void AmbientLightBackdrop::paintEvent(QPaintEvent* event) {
    const double t = decorTime(read(m_clock));
    QPainter painter(this);
    // Screening white light over a colour gives what laying the same light over it gives
    // (s + d - s d = s + (1 - s) d for white), and laying over is the painter's fast path.
    painter.setCompositionMode(m_mode == QPainter::CompositionMode_Screen ? QPainter::CompositionMode_SourceOver
                                                                          : m_mode);
    painter.setPen(Qt::NoPen);
    const ColorScheme scheme = colorSchemeOf(this);
    const auto glows = ambientGlows(QSizeF(size()), t, scheme, m_strengthScale);
    // A partial repaint leaves the rest showing the lights as they were; only a whole one is the new
    // reference for the next tick.
    if ((QRegion(rect()) - event->region()).isEmpty()) m_painted = Painted{glows, size(), scheme};
    for (const AmbientGlow& glow : glows) {
        if (glow.opacity <= 0 || glow.radius <= 0) continue;
        QRadialGradient gradient(glow.centre, glow.radius);
        QColor centre(Qt::white);
        centre.setAlphaF(static_cast<float>(std::min(glow.opacity, 1.0)));
        QColor edge(Qt::white);
        edge.setAlphaF(0);
        gradient.setColorAt(0, centre);
        gradient.setColorAt(1, edge);
        // The gradient is clear at its rim and beyond (padded), so filling the light's square gives
        // the disc's pixels without rasterising a smoothed outline the size of the window.
        const QRectF square(glow.centre.x() - glow.radius, glow.centre.y() - glow.radius, 2 * glow.radius,
                            2 * glow.radius);
        painter.fillRect(square.intersected(QRectF(rect())), gradient);
    }
}

void AmbientLightBackdrop::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_ticker->widgetShown();
}

void AmbientLightBackdrop::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_ticker->widgetHidden();
}

void paintScanSweep(QPainter& painter, const QRectF& track, Timestamp now) {
    const SweepBand band = scanSweepBand(track.width(), decorTime(now));
    const double x0 = track.left() + band.x0;
    const double x1 = track.left() + band.x1;
    QLinearGradient gradient(QPointF(x0, 0), QPointF(x1, 0));
    QColor peak = AppTheme::indigo();
    peak.setAlphaF(static_cast<float>(scanSweepPeakOpacity));
    QColor clear = AppTheme::indigo();
    clear.setAlphaF(0);
    gradient.setColorAt(0, clear);
    gradient.setColorAt(0.5, peak);
    gradient.setColorAt(1, clear);
    painter.fillRect(QRectF(x0, track.top(), x1 - x0, track.height()), gradient);
}

void paintTreemapGlyph(QPainter& painter, const QRectF& box) {
    QPainterPath path;
    for (const GlyphTile& tile : treemapGlyphTiles(box.size())) {
        path.addRoundedRect(tile.rect.translated(box.topLeft()), tile.corner, tile.corner);
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, Qt::white);
    painter.restore();
}

} // namespace quorvane::app
