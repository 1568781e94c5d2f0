/*
 * Puts three self-drawn buttons in a column over the 3-D view and passes their clicks to its
 * camera. The clicks go through one proxy owned by the column, which attach hands to a renderer,
 * so the buttons hold no pointer to the view themselves. placeIn sets the column into the frame's
 * corner and relies on the fixed size given in the constructor.
 */
#include "app/features/spatial/views/spatial_camera_buttons.h"

#include <QPainter>
#include <QPainterPath>

#include "app/features/shared/views/painting.h"
#include "app/features/spatial/views/spatial_renderer.h"

namespace quorvane::app {

SpatialCameraButton::SpatialCameraButton(std::string symbol, const QString& help, QWidget* parent)
    : QAbstractButton(parent), m_symbol(std::move(symbol)) {
    setToolTip(help);
    // A click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

QSize SpatialCameraButton::sizeHint() const { return {SpatialCameraButtons::kSide, SpatialCameraButtons::kSide}; }

void SpatialCameraButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset of half a unit centres the 1-wide outline inside the widget: on a side of 30 it
    // runs from 0.5 to 29.5 and is not cut off.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 7, 7);
    QColor fill(0, 0, 0);
    fill.setAlphaF(0.45f);
    painter.fillPath(shape, fill);
    QColor stroke(255, 255, 255);
    stroke.setAlphaF(0.25f);
    painter.setPen(QPen(stroke, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    drawSymbol(painter, QRectF(rect()), m_symbol, 12, QColor(Qt::white));
}

SpatialCameraButtons::SpatialCameraButtons(QWidget* parent) : RendererOverlay(parent) {
    setObjectName(QStringLiteral("spatialCameraButtons"));
    // Tooltips are shown verbatim, not looked up in the string table.
    m_buttons[0] = new SpatialCameraButton("plus.magnifyingglass", QStringLiteral("Näher heran"), this);
    m_buttons[1] = new SpatialCameraButton("minus.magnifyingglass", QStringLiteral("Weiter weg"), this);
    m_buttons[2] = new SpatialCameraButton("arrow.counterclockwise", QStringLiteral("Ansicht zurücksetzen"), this);
    // One step nearer and one farther nearly cancel out: 0.78 * 1.28 = 0.9984.
    connect(m_buttons[0], &QAbstractButton::clicked, this, [this] { m_proxy.dolly(kNearerFactor); });
    connect(m_buttons[1], &QAbstractButton::clicked, this, [this] { m_proxy.dolly(kFartherFactor); });
    connect(m_buttons[2], &QAbstractButton::clicked, this, [this] { m_proxy.reset(); });
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        // The tops lie at 0, 35 and 70, which with the last button's 30 makes the column 100 high.
        m_buttons[i]->move(0, static_cast<int>(i) * (kSide + kSpacing));
    }
    setFixedSize(kSide, 3 * kSide + 2 * kSpacing);
}

void SpatialCameraButtons::attach(TreemapRenderer& renderer) {
    // For another kind of renderer the cast gives null, and the proxy keeps the link it had.
    if (auto* spatial = dynamic_cast<SpatialRenderer*>(&renderer)) spatial->setCameraProxy(&m_proxy);
}

void SpatialCameraButtons::placeIn(const QRect& frame) {
    move(frame.x() + frame.width() - kMargin - width(), frame.y() + frame.height() - kMargin - height());
}

} // namespace quorvane::app
