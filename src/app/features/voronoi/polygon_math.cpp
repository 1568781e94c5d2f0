/*
 * Computes a polygon's area, centroid and closed path; area and centroid sum the same signed cross
 * terms, whose total is twice the signed area.
 */
#include "app/features/voronoi/polygon_math.h"

#include <cmath>
#include <cstddef>

namespace quorvane::app::PolygonMath {

namespace {

// The modulo pairs the last vertex with the first; the polygon must not be empty.
double polygonCross(const Polygon& polygon, std::size_t k) noexcept {
    const QPointF& a = polygon[k];
    const QPointF& b = polygon[(k + 1) % polygon.size()];
    return a.x() * b.y() - a.y() * b.x();
}

} // namespace

double area(const Polygon& polygon) noexcept {
    if (polygon.size() < 3) return 0;
    double sum = 0;
    for (std::size_t k = 0; k < polygon.size(); ++k) sum += polygonCross(polygon, k);
    return std::abs(sum) * 0.5;
}

QPointF centroid(const Polygon& polygon) noexcept {
    if (polygon.empty()) return {0, 0};
    if (polygon.size() < 3) return polygon.front();
    double a = 0;
    double x = 0;
    double y = 0;
    for (std::size_t k = 0; k < polygon.size(); ++k) {
        const double c = polygonCross(polygon, k);
        const QPointF& next = polygon[(k + 1) % polygon.size()];
        a += c;
        x += (polygon[k].x() + next.x()) * c;
        y += (polygon[k].y() + next.y()) * c;
    }
    if (std::abs(a) <= 0.0001) return polygon.front();
    // The sign of a cancels, so either vertex order works. For the unit square from (0, 0), a is 2
    // and x is 3, giving 3 / 6 = 0.5.
    return {x / (3 * a), y / (3 * a)};
}

QPainterPath path(const Polygon& polygon) {
    QPainterPath result;
    if (polygon.empty()) return result;
    result.moveTo(polygon.front());
    for (std::size_t k = 1; k < polygon.size(); ++k) result.lineTo(polygon[k]);
    result.closeSubpath();
    return result;
}

} // namespace quorvane::app::PolygonMath
