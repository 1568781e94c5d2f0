#pragma once

#include <optional>
#include <string>

#include <QFont>

#include "app/features/spatial/scene_projector.h"

class QPainter;

namespace quorvane::app {

// The labels' face at 100 pixels; a label is drawn scaled to its own size.
QFont spatialLabelFont();
// A label's width in units of its size, for picking on the labels as drawn.
double spatialLabelWidth(const std::string& text);
// Draws a frame's list over its background, starting at the painter's origin. With an area, only
// what reaches into it is drawn (the painter's clip keeps the rest out anyway).
void paintSpatialDrawList(QPainter& painter, const SpatialDrawList& list, QSizeF size,
                          const std::optional<QRectF>& area = std::nullopt);

} // namespace quorvane::app
