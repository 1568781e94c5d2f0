#pragma once

#include <string_view>

#include <QColor>
#include <QRectF>

class QPainter;

// Drawing helpers the workspace's widgets share.
namespace quorvane::app {

// A symbol of the embedded symbol font, centred in the rectangle.
void drawSymbol(QPainter& painter, const QRectF& rect, std::string_view symbol, int pixels, const QColor& color);
void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& color);
// The busy indicator: a three-quarter ring of 14 px turned by `angle` degrees, centred in the rectangle.
void drawSpinner(QPainter& painter, const QRectF& rect, int angle, const QColor& color);

} // namespace quorvane::app
