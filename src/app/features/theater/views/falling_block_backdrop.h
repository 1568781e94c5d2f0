#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QImage>

#include <QRegion>
#include <QTimer>
#include <QWidget>

#include "app/core/background_run.h"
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
    // The stones drawn into images so far, which paints copy instead of drawing the shapes.
    std::size_t stoneImageCount() const;
    // One tick: takes the frame of the time now and returns where it differs from the frame shown
    // (empty when nothing moved); the next paint draws that frame.
    QRegion advance();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // A stone drawn once at rest into an image of its own, in device pixels, and copied wherever
    // it moves: Qt's raster engine fills an antialiased shape line by line (and hands tall ones to
    // its thread pool, which waits behind a scan's threads), a copy is a fraction of that.
    struct StoneImage {
        QRectF rect; // the stone at rest, inset
        QColor fill;
        QColor edge;
        double ratio = 0;
        QPoint origin; // the image's top left, device pixels
        QImage image;
    };
    static StoneImage drawStoneImage(const FallingBlocks::Stone& stone, const QColor& edge, double ratio);
    // The stone's image at this ratio, if it was drawn.
    const StoneImage* stoneImage(const FallingBlocks::Stone& stone, const QColor& edge, double ratio) const;
    // Draws the images of the whole wall of the time now on a worker, unless that wall's are drawn
    // or being drawn: until they arrive, stones are drawn as shapes.
    void prepareStoneImages(const QColor& edge, double ratio);

    std::optional<double> m_debugTime;
    std::function<Timestamp()> m_clock;
    FallingBlocks::Wall m_wall;
    ActiveWindowTicker* m_ticker = nullptr; // a child: the widget owns it
    std::size_t m_paints = 0;
    // The frame a tick took, for the paint that follows it, and the frame as last painted whole.
    std::optional<FallingBlocks::Frame> m_pending;
    std::optional<FallingBlocks::Frame> m_shown;
    std::vector<StoneImage> m_stoneImages; // by placement index; emptied when hidden or resized
    // The wall whose images were last asked for: cycle, size, ratio and edge colour.
    struct StoneImagesKey {
        std::uint64_t cycle = 0;
        QSize size;
        double ratio = 0;
        QRgb edge = 0;
        bool operator==(const StoneImagesKey&) const = default;
    };
    std::optional<StoneImagesKey> m_stoneImagesKey;
    BackgroundRun m_stoneImageRun{this};
};

} // namespace quorvane::app
