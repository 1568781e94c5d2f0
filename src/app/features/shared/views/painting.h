#pragma once

#include <string>
#include <string_view>

#include <QColor>
#include <QObject>
#include <QRectF>
#include <QTimer>

class QPainter;
class QWidget;

namespace quorvane::app {
struct PlacedLabel;
}

// Drawing helpers the workspace's widgets share.
namespace quorvane::app {

// A symbol of the embedded symbol font, centred in the rectangle.
void drawSymbol(QPainter& painter, const QRectF& rect, std::string_view symbol, int pixels, const QColor& color);
// A label where its layout placed it, in its own font and colour.
void paintLabel(QPainter& painter, const PlacedLabel& label);
void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& color);
// A visualisation's empty state: one plain note, wrapped and centred in the area.
void drawEmptyNote(QPainter& painter, const QRectF& area, const std::string& note, const QColor& color);
// The busy indicator: a three-quarter ring of 14 px turned by `angle` degrees, centred in the
// rectangle. A BusySpinner advances the angle.
void drawSpinner(QPainter& painter, const QRectF& rect, int angle, const QColor& color);

// The turning of one busy indicator: 30° every 40 ms while running, repainting its owner.
class BusySpinner final : public QObject {
public:
    explicit BusySpinner(QWidget* owner);
    void setRunning(bool running);
    bool isRunning() const noexcept { return m_timer.isActive(); }
    int angle() const noexcept { return m_angle; }

private:
    QWidget* m_owner;
    QTimer m_timer;
    int m_angle = 0;
};

} // namespace quorvane::app
