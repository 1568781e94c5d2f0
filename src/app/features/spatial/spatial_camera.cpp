/*
 * Computes new cameras from old ones for moving round a fixed focus point, kSpatialFocus. The
 * functions keep no state and leave their arguments alone, so a continued gesture passes each
 * result into the next call. Zoom and orbit both work on the offset from the focus: zoom scales
 * it, orbit turns it at constant length.
 */
#include "app/features/spatial/spatial_camera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorvane::app::SpatialCameraMath {

namespace {

SpatialVec3 spatialFromFocus(const SpatialCamera& camera) {
    return {camera.position.x - kSpatialFocus.x, camera.position.y - kSpatialFocus.y,
            camera.position.z - kSpatialFocus.z};
}

} // namespace

// A factor of 0.9 brings a camera at distance 10 to 9. No limit is applied here; a factor of 0
// lands on the focus, where orbited can no longer find a direction and returns the camera
// unchanged.
SpatialCamera dollied(const SpatialCamera& camera, double factor) {
    SpatialCamera moved = camera;
    const SpatialVec3 d = spatialFromFocus(camera);
    moved.position = {kSpatialFocus.x + factor * d.x, kSpatialFocus.y + factor * d.y, kSpatialFocus.z + factor * d.z};
    return moved;
}

SpatialCamera orbited(const SpatialCamera& camera, double dx, double dy, double viewWidth) {
    if (viewWidth <= 0) return camera;
    const SpatialVec3 d = spatialFromFocus(camera);
    const double distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (distance <= 0) return camera;
    const double perPixel = std::numbers::pi / viewWidth;
    // The azimuth is measured from the z axis towards x, and a positive dx lowers it. In a view
    // 800 pixels wide, 200 pixels turn the camera by 45 degrees.
    const double azimuth = std::atan2(d.x, d.z) - dx * perPixel;
    const double limitLow = kMinElevationDegrees * std::numbers::pi / 180;
    const double limitHigh = kMaxElevationDegrees * std::numbers::pi / 180;
    // The inner clamp keeps rounding from pushing the ratio outside the domain of asin. The outer
    // one keeps the camera off the vertical, where its direction would no longer define an
    // azimuth.
    const double elevation =
        std::clamp(std::asin(std::clamp(d.y / distance, -1.0, 1.0)) + dy * perPixel, limitLow, limitHigh);
    const SpatialVec3 position{kSpatialFocus.x + distance * std::cos(elevation) * std::sin(azimuth),
                               kSpatialFocus.y + distance * std::sin(elevation),
                               kSpatialFocus.z + distance * std::cos(elevation) * std::cos(azimuth)};
    // The new camera carries only position and direction, so the lens settings are copied over
    // from the old one.
    SpatialCamera moved = spatialCameraLookingAt(position, kSpatialFocus);
    moved.verticalFieldOfViewDegrees = camera.verticalFieldOfViewDegrees;
    moved.nearDistance = camera.nearDistance;
    moved.farDistance = camera.farDistance;
    return moved;
}

// The clamp keeps the factor between 0.65 and 1.35, so one large step cannot carry the camera
// through the focus. One notch gives 0.94, ten precise pixels 0.88.
double wheelFactor(double delta, bool precise) {
    const double d = std::clamp(delta * (precise ? 0.012 : 0.06), -0.35, 0.35);
    return 1 - d;
}

SpatialCamera between(const SpatialCamera& from, const SpatialCamera& to, double t) {
    t = std::clamp(t, 0.0, 1.0);
    // Starts and ends with zero speed: t = 0.25 gives about 0.156 and t = 0.5 gives 0.5. Field of
    // view and clip distances are taken from `to` at once, not blended.
    const double eased = t * t * (3 - 2 * t);
    auto mix = [eased](SpatialVec3 a, SpatialVec3 b) {
        return SpatialVec3{a.x + (b.x - a.x) * eased, a.y + (b.y - a.y) * eased, a.z + (b.z - a.z) * eased};
    };
    SpatialCamera result = to;
    result.position = mix(from.position, to.position);
    SpatialVec3 f = mix(from.forward, to.forward);
    const double length = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
    // Opposite directions cancel out half way, leaving nothing to normalise; the target's
    // direction is used then.
    result.forward = length > 1e-9 ? SpatialVec3{f.x / length, f.y / length, f.z / length} : to.forward;
    return result;
}

double distanceToFocus(const SpatialCamera& camera) {
    const SpatialVec3 d = spatialFromFocus(camera);
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

double elevationDegrees(const SpatialCamera& camera) {
    const double distance = distanceToFocus(camera);
    if (distance <= 0) return 0;
    return std::asin(spatialFromFocus(camera).y / distance) * 180 / std::numbers::pi;
}

} // namespace quorvane::app::SpatialCameraMath
