#pragma once

#include <vector>

#include <QPainterPath>
#include <QPointF>

namespace quorvane::app {

// A polygon as its vertices in order, implicitly closed (the last joins the first).
using Polygon = std::vector<QPointF>;

// Area, centroid and drawing path of a polygon, over the cross terms x_k·y_(k+1) − y_k·x_(k+1).
namespace PolygonMath {

// The unsigned area; 0 below 3 vertices.
double area(const Polygon& polygon) noexcept;
// The area centroid; (0, 0) for no vertex, the first vertex for 1 or 2 vertices and for a
// degenerate polygon (twice the signed area at most 0.0001 in size).
QPointF centroid(const Polygon& polygon) noexcept;
// A closed path through the vertices; empty for no vertex.
QPainterPath path(const Polygon& polygon);

} // namespace PolygonMath

} // namespace quorvane::app
