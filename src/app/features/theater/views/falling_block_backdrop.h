#pragma once

#include <cstddef>
#include <functional>
#include <optional>

#include <QRegion>
#include <QTimer>
#include <QWidget>

#include "app/features/shared/views/active_window_ticker.h"
#include "app/features/theater/falling_blocks.h"
#include "engine/support/timestamp.h"

namespace quorvane::app {

// The scan theatre's falling grey stones, clipped to a rounded rectangle of radius 10. Takes no
// input. Ticks every 25 ms while it is shown in an active window, unless a fixed time is set, which
// draws the same frame on every render. A tick repaints only where a stone moved, came or went:
// a resting wall costs nothing.
class FallingBlockBackdrop final : public QWidget {
public:
    static constexpr int kTickMilliseconds = 25;
    static constexpr double kCornerRadius = 10;

    explicit FallingBlockBackdrop(std::optional<double> debugTime = std::nullopt, QWidget* parent = nullptr);

    // The wall clock by default.
    void setClock(std::function<Timestamp()> clock) { m_clock = std::move(clock); }
    std::optional<double> debugTime() const noexcept { return m_debugTime; }
    // The animation's time now: the fixed time, else the clock's seconds since 2001.
    double time() const;
    bool isTicking() const { return m_ticker->isTicking(); }
    std::size_t paints() const noexcept { return m_paints; }
    std::size_t layoutComputations() const noexcept { return m_wall.layoutComputations(); }
    // One tick: takes the frame of the time now and returns where it differs from the frame shown
    // (empty when nothing moved); the next paint draws that frame.
    QRegion advance();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::optional<double> m_debugTime;
    std::function<Timestamp()> m_clock;
    FallingBlocks::Wall m_wall;
    ActiveWindowTicker* m_ticker = nullptr; // a child: the widget owns it
    std::size_t m_paints = 0;
    // The frame a tick took, for the paint that follows it, and the frame as last painted whole.
    std::optional<FallingBlocks::Frame> m_pending;
    std::optional<FallingBlocks::Frame> m_shown;
};

} // namespace quorvane::app
