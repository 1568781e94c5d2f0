#pragma once

#include <string>

#include <QFont>

#include "app/features/spatial/scene_projector.h"

class QPainter;

namespace quorvane::app {

// The labels' face at 100 pixels; a label is drawn scaled to its own size.
QFont spatialLabelFont();
// A label's width in units of its size, for picking on the labels as drawn.
double spatialLabelWidth(const std::string& text);
// Draws a frame's list over its background, starting at the painter's origin.
void paintSpatialDrawList(QPainter& painter, const SpatialDrawList& list, QSizeF size);

} // namespace quorvane::app
