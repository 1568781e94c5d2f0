#pragma once

#include <array>
#include <string>

#include <QAbstractButton>
#include <QWidget>

#include "app/features/shared/views/renderer_overlay.h"
#include "app/features/spatial/views/spatial_renderer.h"

namespace quorvane::app {

// One camera button: a symbol on a dark translucent rounded square, drawn by itself.
class SpatialCameraButton final : public QAbstractButton {
public:
    SpatialCameraButton(std::string symbol, const QString& help, QWidget* parent);
    const std::string& symbol() const noexcept { return m_symbol; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string m_symbol;
};

// "Näher heran", "Weiter weg" and "Ansicht zurücksetzen" in a column at the bottom right of the
// 3-D frame; they act on whichever 3-D view was attached last while it lives, and on nothing
// without one.
class SpatialCameraButtons final : public RendererOverlay {
public:
    static constexpr int kSide = 30;
    static constexpr int kSpacing = 5;
    static constexpr int kMargin = 18;
    static constexpr double kNearerFactor = 0.78;
    static constexpr double kFartherFactor = 1.28;

    explicit SpatialCameraButtons(QWidget* parent);
    // Links the proxy to the 3-D view (another kind of renderer is ignored).
    void attach(TreemapRenderer& renderer) override;
    // Moves the column to 18 points from the frame's right and bottom edges.
    void placeIn(const QRect& frame) override;
    SpatialCameraProxy& proxy() noexcept { return m_proxy; }
    SpatialCameraButton* button(std::size_t index) const { return m_buttons[index]; }

private:
    SpatialCameraProxy m_proxy;
    std::array<SpatialCameraButton*, 3> m_buttons{};
};

} // namespace quorvane::app
