#pragma once

#include "app/features/spatial/spatial_scene.h"

namespace quorvane::app::SpatialCameraMath {

inline constexpr double kMinElevationDegrees = 5;
inline constexpr double kMaxElevationDegrees = 85;
inline constexpr double kDollySeconds = 0.25;
inline constexpr double kHomeSeconds = 0.35;

// Moved toward (factor < 1) or away from (factor > 1) the focus point; the orientation is kept.
SpatialCamera dollied(const SpatialCamera& camera, double factor);
// Turntable orbit about the focus point for a drag of (dx, dy) pixels in a view `viewWidth` wide:
// 180 degrees per view width, the elevation held within 5 to 85 degrees, the distance kept; the
// camera then looks at the focus point.
SpatialCamera orbited(const SpatialCamera& camera, double dx, double dy, double viewWidth);
// The dolly factor of a wheel step: a precise pixel delta or a notch count, forward is nearer.
double wheelFactor(double delta, bool precise);
// The camera part way from `from` to `to` (t in 0…1, eased).
SpatialCamera between(const SpatialCamera& from, const SpatialCamera& to, double t);

double distanceToFocus(const SpatialCamera& camera);
double elevationDegrees(const SpatialCamera& camera);

} // namespace quorvane::app::SpatialCameraMath
