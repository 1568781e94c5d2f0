#pragma once

#include <array>
#include <functional>
#include <optional>

#include <QPainter>
#include <QRectF>
#include <QTimer>
#include <QWidget>

#include "app/features/shared/views/active_window_ticker.h"
#include "app/features/workspace/window_decor.h"
#include "engine/support/timestamp.h"

// The window's three decorations. None takes input: clicks and drags reach what lies beneath.
namespace quorvane::app {

// The wall clock by default; tests and the snapshot run give a fixed one.
using DecorClock = std::function<Timestamp()>;

// Three soft white lights drifting over the window's background. Ticks 12 times a second while its
// window is active, and repaints on a tick only when the lights have moved far enough to change a
// pixel; the light scheme draws them at 55 % of the dark scheme's strength.
class AmbientLightBackdrop final : public QWidget {
public:
    AmbientLightBackdrop(double strengthScale, QWidget* parent = nullptr, DecorClock clock = {});

    double strengthScale() const noexcept { return m_strengthScale; }
    bool isTicking() const { return m_ticker->isTicking(); }
    void setClock(DecorClock clock) { m_clock = std::move(clock); }
    // Normal by default; the window's overlay screens its lights over the content.
    void setCompositionMode(QPainter::CompositionMode mode) { m_mode = mode; }
    // One tick: the lights at the clock's time, repainted if they differ visibly from the ones last
    // painted. True when it asked for a repaint.
    bool tick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    double m_strengthScale;
    DecorClock m_clock;
    QPainter::CompositionMode m_mode = QPainter::CompositionMode_SourceOver;
    ActiveWindowTicker* m_ticker = nullptr; // a child: the widget owns it
    // The lights as last painted, for the size and scheme they were painted in.
    struct Painted {
        std::array<AmbientGlow, 3> glows;
        QSize size;
        ColorScheme scheme;
    };
    std::optional<Painted> m_painted;
};

// Paints the scan sweep's faint indigo band over `track` at time `now`, crossing it every 2.6 s; the
// caller clips it to the track's shape and repaints it 30 times a second while a scan runs.
void paintScanSweep(QPainter& painter, const QRectF& track, Timestamp now);

// Paints the logo, a miniature treemap of four white tiles, into `box`.
void paintTreemapGlyph(QPainter& painter, const QRectF& box);

} // namespace quorvane::app
