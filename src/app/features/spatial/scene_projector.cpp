/*
 * Turns a spatial scene and a camera into a back-to-front list of flat polygons and labels, and
 * finds the block under a viewport point. Both jobs start from spatialViewOf, which derives the
 * camera's frame and focal length: drawing divides by depth, picking runs the same mapping
 * backwards as a ray. There is no depth buffer, so the order in which project appends items
 * decides what covers what. project and pick share shownLabels and the ring constants and repeat
 * the block and floor extents, which must change together or picking no longer matches the
 * picture.
 */
#include "app/features/spatial/scene_projector.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

#include "app/design/app_theme.h"
#include "app/design/flattened_color.h"
#include "engine/support/unicode.h"

namespace quorvane::app {

namespace {

using V3 = SpatialVec3;

V3 spatialSub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 spatialAdd(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 spatialScale(V3 a, double k) { return {a.x * k, a.y * k, a.z * k}; }
double spatialDot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 spatialCross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// A zero vector comes back unchanged instead of being divided by zero, so the result is not
// guaranteed to have unit length. project meets this case when the camera stands straight above a
// ringed block.
V3 spatialNormalized(V3 a) {
    const double length = std::sqrt(spatialDot(a, a));
    return length > 0 ? spatialScale(a, 1 / length) : a;
}

// Radii in world units, where a block's footprint is one unit wide. A block's corner lies 0.5 *
// sqrt(2), about 0.707, from its centre, between the two radii, so the corners reach into the band
// and the ring has to be drawn partly before and partly after the block.
constexpr double kSpatialRingInner = 0.62;
constexpr double kSpatialRingOuter = 0.72;
constexpr double kSpatialRingHeight = 0.06;
constexpr int kSpatialRingSegments = 16; // per half
// Extent of a label above and below its baseline as fractions of the text size, 1.2 sizes in
// total. labelBox applies them in pixels and pick in world units, so both describe the same box.
constexpr double kSpatialLabelAscent = 0.95;
constexpr double kSpatialLabelDescent = 0.25;

// The camera's frame: right, up and forward, and the focal length in pixels.
struct SpatialView {
    V3 eye, right, up, forward;
    double focal = 1;
    double nearDistance = 1;
    QSizeF size;

    // The resulting z is the depth along `forward`, not the straight-line distance to the eye;
    // near-plane tests and label sizes use this depth.
    V3 toCamera(V3 p) const {
        const V3 d = spatialSub(p, eye);
        return {spatialDot(d, right), spatialDot(d, up), spatialDot(d, forward)};
    }
    // The up component is subtracted because viewport y grows downwards. The division needs a
    // depth other than zero, so callers reject or clip whatever is nearer than nearDistance before
    // they come here.
    QPointF toScreen(V3 c) const {
        return {size.width() / 2 + focal * c.x / c.z, size.height() / 2 - focal * c.y / c.z};
    }
    // The inverse of toScreen: the offsets from the viewport's centre, divided by the focal
    // length, are the sideways and upward steps per unit of depth. The viewport's centre gives
    // `forward` itself.
    V3 rayThrough(QPointF point) const {
        const double sx = (point.x() - size.width() / 2) / focal;
        const double sy = (size.height() / 2 - point.y()) / focal;
        return spatialNormalized(spatialAdd(forward, spatialAdd(spatialScale(right, sx), spatialScale(up, sy))));
    }
};

SpatialView spatialViewOf(const SpatialCamera& camera, QSizeF size) {
    SpatialView view;
    view.eye = camera.position;
    view.forward = spatialNormalized(camera.forward);
    V3 right = spatialCross(view.forward, {0, 1, 0});
    // Looking straight up or down makes the cross product with the y axis vanish, so a fixed right
    // vector stands in; without it the frame would collapse to zero vectors.
    if (spatialDot(right, right) < 1e-12) right = {1, 0, 0};
    view.right = spatialNormalized(right);
    view.up = spatialCross(view.right, view.forward);
    // Dividing by 360 instead of 180 gives half the angle in radians. A 60 degree field in a view
    // 600 pixels high has a half angle of 30 degrees and a focal length of 300 / tan 30°, about
    // 520 pixels.
    const double halfAngle = camera.verticalFieldOfViewDegrees * std::numbers::pi / 360;
    view.focal = (size.height() / 2) / std::tan(halfAngle);
    view.nearDistance = camera.nearDistance;
    view.size = size;
    return view;
}

// The polygon's part beyond the near plane, on screen; empty when none is left.
QPolygonF spatialProjected(const SpatialView& view, const std::vector<V3>& world) {
    std::vector<V3> in;
    in.reserve(world.size());
    for (const V3& p : world) in.push_back(view.toCamera(p));
    const double nearZ = view.nearDistance;
    QPolygonF out;
    out.reserve(static_cast<qsizetype>(in.size()) + 2);
    for (std::size_t i = 0; i < in.size(); ++i) {
        const V3& a = in[i];
        const V3& b = in[(i + 1) % in.size()];
        const bool aIn = a.z >= nearZ;
        const bool bIn = b.z >= nearZ;
        if (aIn) out << view.toScreen(a);
        if (aIn != bIn) {
            // The edge's ends lie on different sides here, so the divisor cannot be zero. With the
            // near plane at 1, an edge from depth 0.5 to 2.5 is cut at t = 0.5 / 2 = 0.25.
            const double t = (nearZ - a.z) / (b.z - a.z);
            out << view.toScreen({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, nearZ});
        }
    }
    if (out.size() < 3) out.clear();
    return out;
}

// Diffuse light plus glow. `ambient` counts in thousandths, so 340 gives a base of 0.34; a face
// square to the light adds 0.9, and the sum of 1.24 is why each channel is clamped. The emission's
// alpha serves as the glow's strength, not as transparency: the returned colour is opaque, and a
// caller that wants opacity sets it afterwards.
QColor spatialShaded(const QColor& diffuse, const QColor& emission, double ambient, V3 normal, V3 toLight) {
    const double k = ambient / 1000 + 0.9 * std::max(0.0, spatialDot(normal, toLight));
    const double e = emission.alphaF();
    auto channel = [&](double d, double em) { return static_cast<float>(std::clamp(d * k + em * e, 0.0, 1.0)); };
    return QColor::fromRgbF(channel(diffuse.redF(), emission.redF()), channel(diffuse.greenF(), emission.greenF()),
                            channel(diffuse.blueF(), emission.blueF()));
}

// Clips a convex polygon on y = 0 to the floor square.
std::vector<V3> spatialClippedToFloor(std::vector<V3> polygon, double half) {
    auto clip = [](const std::vector<V3>& in, auto inside, auto cross) {
        std::vector<V3> out;
        for (std::size_t i = 0; i < in.size(); ++i) {
            const V3& a = in[i];
            const V3& b = in[(i + 1) % in.size()];
            if (inside(a)) out.push_back(a);
            if (inside(a) != inside(b)) out.push_back(cross(a, b));
        }
        return out;
    };
    for (int axis = 0; axis < 2; ++axis) {
        for (const double sign : {-1.0, 1.0}) {
            auto coord = [axis](const V3& p) { return axis == 0 ? p.x : p.z; };
            // One test serves both edges of an axis: with sign 1 it reads coord <= half, with sign
            // -1 it reads coord >= -half.
            auto inside = [&](const V3& p) { return sign * coord(p) <= half; };
            auto cross = [&](const V3& a, const V3& b) {
                // Called just for edges whose ends differ in `inside`, so the two coordinates are
                // never equal. With half = 5, an edge from x = 4 to x = 7 is cut at t = 1/3.
                const double t = (sign * half - coord(a)) / (coord(b) - coord(a));
                return V3{a.x + (b.x - a.x) * t, 0, a.z + (b.z - a.z) * t};
            };
            polygon = clip(polygon, inside, cross);
            if (polygon.empty()) return polygon;
        }
    }
    return polygon;
}

// Convex hull of points on a plane (x, z), counter-clockwise.
std::vector<V3> spatialHull(std::vector<V3> points) {
    std::sort(points.begin(), points.end(),
              [](const V3& a, const V3& b) { return a.x < b.x || (a.x == b.x && a.z < b.z); });
    auto turn = [](const V3& o, const V3& a, const V3& b) {
        return (a.x - o.x) * (b.z - o.z) - (a.z - o.z) * (b.x - o.x);
    };
    std::vector<V3> hull(points.size() * 2);
    std::size_t k = 0;
    for (const V3& p : points) {
        while (k >= 2 && turn(hull[k - 2], hull[k - 1], p) <= 0) --k;
        hull[k++] = p;
    }
    // `t` protects the finished first chain: the return pass may pop its own points but not those
    // below. The last sorted point is already in the hull, so the loop begins with the one before
    // it.
    for (std::size_t i = points.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && turn(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
        hull[k++] = points[i];
    }
    // The return pass ends on the starting point again, so that repeated last entry is dropped.
    hull.resize(k > 0 ? k - 1 : 0);
    return hull;
}

double spatialDefaultTextWidth(const std::string& text) {
    return 0.55 * static_cast<double>(unicode::graphemeCount(text));
}

// The cell below the camera, in (fractional) grid columns and rows.
std::pair<double, double> spatialCameraCell(const SpatialScene& scene, const SpatialCamera& camera) {
    return {camera.position.x / SpatialScene::kPitch + (scene.columns - 1) / 2.0,
            camera.position.z / SpatialScene::kPitch + scene.lastRow / 2.0};
}

// Angles run from the x axis towards the z axis. When `from` is greater than `to` the points come
// in reverse, which callers use to append a second arc so that the joined outline runs round the
// band without crossing itself. Both ends are included, so 16 segments give 17 points.
std::vector<V3> spatialArc(V3 centre, double radius, double y, double from, double to) {
    std::vector<V3> points;
    points.reserve(kSpatialRingSegments + 1);
    for (int i = 0; i <= kSpatialRingSegments; ++i) {
        const double a = from + (to - from) * i / kSpatialRingSegments;
        points.push_back({centre.x + radius * std::cos(a), y, centre.z + radius * std::sin(a)});
    }
    return points;
}

// The ray's distance to an axis-aligned box, none when it misses.
std::optional<double> spatialRayBox(V3 origin, V3 dir, V3 low, V3 high) {
    double tMin = -std::numeric_limits<double>::infinity();
    double tMax = std::numeric_limits<double>::infinity();
    const std::array<double, 3> o{origin.x, origin.y, origin.z}, d{dir.x, dir.y, dir.z}, lo{low.x, low.y, low.z},
        hi{high.x, high.y, high.z};
    for (std::size_t i = 0; i < 3; ++i) {
        // A ray parallel to this pair of planes cannot be divided by its direction: it misses when
        // it starts outside them, and otherwise the pair sets no limit.
        if (std::abs(d[i]) < 1e-12) {
            if (o[i] < lo[i] || o[i] > hi[i]) return std::nullopt;
            continue;
        }
        double t1 = (lo[i] - o[i]) / d[i];
        double t2 = (hi[i] - o[i]) / d[i];
        if (t1 > t2) std::swap(t1, t2);
        tMin = std::max(tMin, t1);
        tMax = std::min(tMax, t2);
        if (tMin > tMax) return std::nullopt;
    }
    return tMin;
}

} // namespace

// Writes emission and opacity for each block on every call, so earlier highlights leave no trace
// and calls may be repeated on the same scene. Hover and selection share one white glow, which
// wins over the teal of related blocks.
void applySpatialHighlights(SpatialScene& scene, const std::optional<std::string>& hovered,
                            const std::optional<std::string>& selected, const std::set<std::string>& related) {
    for (SpatialBlock& block : scene.blocks) {
        const bool isHovered = hovered && *hovered == block.id;
        const bool isSelected = selected && *selected == block.id;
        const bool isRelated = !related.empty() && related.contains(block.id);
        if (isHovered || isSelected) {
            block.material.emission = QColor(255, 255, 255);
            block.material.emission.setAlphaF(0.28f);
        } else if (isRelated) {
            block.material.emission = AppTheme::teal();
            block.material.emission.setAlphaF(0.35f);
        } else {
            block.material.emission = QColor(0, 0, 0, 0);
        }
        // With no related blocks everything is opaque. Otherwise the unrelated blocks fade to
        // 0.35, except the hovered one; being selected does not by itself prevent fading.
        block.material.opacity = (related.empty() || isRelated || isHovered) ? 1.0 : 0.35;
    }
}

namespace SceneProjector {

// Only the near plane is tested, so the returned point may lie outside the viewport.
std::optional<QPointF> projectPoint(const SpatialCamera& camera, QSizeF size, SpatialVec3 point) {
    const SpatialView view = spatialViewOf(camera, size);
    const V3 c = view.toCamera(point);
    if (c.z < view.nearDistance) return std::nullopt;
    return view.toScreen(c);
}

std::optional<QRectF> labelBox(const SpatialLabel& label, const SpatialCamera& camera, QSizeF size,
                               const SpatialTextWidth& textWidth) {
    const SpatialView view = spatialViewOf(camera, size);
    const V3 at = view.toCamera(label.anchor);
    if (at.z < view.nearDistance) return std::nullopt;
    // Text shrinks with depth like any other world length. At 20 pixels the box reaches from 19
    // pixels above the baseline to 5 below it.
    const double pixels = SpatialScene::kLabelSize * view.focal / at.z;
    const double width = (textWidth ? textWidth(label.text) : spatialDefaultTextWidth(label.text)) * pixels;
    const QPointF anchor = view.toScreen(at);
    return QRectF(anchor.x() - width / 2, anchor.y() - kSpatialLabelAscent * pixels, width,
                  (kSpatialLabelAscent + kSpatialLabelDescent) * pixels);
}

// A greedy pass in which a label once accepted is not given up for a later one, so the order of
// scene.labels is the order of priority. A rejected label takes no room, and a later one may use
// that spot.
std::vector<bool> shownLabels(const SpatialScene& scene, const SpatialCamera& camera, QSizeF size,
                              const SpatialTextWidth& textWidth) {
    std::vector<bool> shown(scene.labels.size(), false);
    const QRectF viewport(QPointF(0, 0), size);
    std::vector<QRectF> taken;
    for (std::size_t l = 0; l < scene.labels.size(); ++l) {
        const auto box = labelBox(scene.labels[l], camera, size, textWidth);
        // Dividing the box height by its 1.2 sizes recovers the text's pixel size, so the limit
        // applies to the text and not to the box.
        if (!box || box->height() / (kSpatialLabelAscent + kSpatialLabelDescent) < kMinLabelPixels) continue;
        if (!viewport.contains(*box)) continue;
        if (std::any_of(taken.begin(), taken.end(), [&](const QRectF& other) { return other.intersects(*box); })) {
            continue;
        }
        taken.push_back(*box);
        shown[l] = true;
    }
    return shown;
}

SpatialDrawList project(const SpatialScene& scene, const SpatialCamera& camera, QSizeF size,
                        const SpatialTextWidth& textWidth) {
    SpatialDrawList list;
    list.background = scene.background;
    // An empty view or a scene without a floor yields just the background; pick returns early on
    // the same condition.
    if (size.isEmpty() || !scene.hasFloor) return list;
    const SpatialView view = spatialViewOf(camera, size);
    // keyLight points the way the light travels, so it is reversed for shading.
    const V3 toLight = spatialNormalized(spatialScale(scene.keyLight, -1));
    const V3 eye = camera.position;
    const QColor noGlow(0, 0, 0, 0);
    // A block gives at most a shadow, three visible faces and a label, a ring three items and the
    // floor three, so this bound avoids regrowing the list.
    list.items.reserve(scene.blocks.size() * 6 + scene.rings.size() * 3 + 16);

    // Polygons wholly in front of the near plane are dropped here. Nothing is cut at the
    // viewport's edges, so polygons may extend beyond it.
    auto add = [&](SpatialDrawItem::Role role, int block, const std::vector<V3>& world, const QColor& color) {
        QPolygonF polygon = spatialProjected(view, world);
        if (polygon.isEmpty()) return;
        SpatialDrawItem item;
        item.role = role;
        item.block = block;
        item.polygon = std::move(polygon);
        item.color = color;
        list.items.push_back(std::move(item));
    };

    // The floor: its top and the sides turned to the camera.
    const double half = scene.floorSide / 2;
    const QColor floorTop = spatialShaded(scene.floorColor, noGlow, scene.ambient, {0, 1, 0}, toLight);
    if (eye.y > 0) {
        add(SpatialDrawItem::Role::floor, -1, {{-half, 0, -half}, {half, 0, -half}, {half, 0, half}, {-half, 0, half}},
            floorTop);
    }
    const std::array<std::pair<V3, std::vector<V3>>, 4> floorSides{{
        {{0, 0, 1}, {{-half, 0, half}, {half, 0, half}, {half, -0.2, half}, {-half, -0.2, half}}},
        {{0, 0, -1}, {{half, 0, -half}, {-half, 0, -half}, {-half, -0.2, -half}, {half, -0.2, -half}}},
        {{1, 0, 0}, {{half, 0, half}, {half, 0, -half}, {half, -0.2, -half}, {half, -0.2, half}}},
        {{-1, 0, 0}, {{-half, 0, -half}, {-half, 0, half}, {-half, -0.2, half}, {-half, -0.2, -half}}},
    }};
    for (const auto& [normal, corners] : floorSides) {
        // A side is visible only when the eye lies on the outer side of its plane. Any corner
        // serves as the point on the plane, so the first is taken.
        if (spatialDot(normal, spatialSub(eye, corners[0])) <= 0) continue;
        add(SpatialDrawItem::Role::floor, -1, corners,
            spatialShaded(scene.floorColor, noGlow, scene.ambient, normal, toLight));
    }

    // The shadows: each block's footprint swept along the light onto y = 0, cut at the floor's
    // edge. Opaque over the known floor colour, so overlapping shadows form their union.
    QColor shadowTint(0, 0, 0);
    shadowTint.setAlphaF(0.35f);
    const QColor shadow = flattenedOnto(shadowTint, floorTop);
    // Seen from below, the floor's top is hidden and its shadows with it. The light must also
    // point downwards, or the division by -keyLight.y would fail or throw the shadow the wrong
    // way.
    if (eye.y > 0 && scene.keyLight.y < 0) {
        for (std::size_t i = 0; i < scene.blocks.size(); ++i) {
            const SpatialBlock& block = scene.blocks[i];
            // How far along keyLight a top corner travels before it reaches y = 0. For a light of
            // (0.5, -1, 0) and a height of 2, t is 2 and the shadow's far end is shifted by 1
            // along x. The hull of the footprint and its shifted copy is the whole shadow.
            const double t = block.height / -scene.keyLight.y;
            const V3 shift{scene.keyLight.x * t, 0, scene.keyLight.z * t};
            std::vector<V3> points;
            for (const double dx : {-0.5, 0.5}) {
                for (const double dz : {-0.5, 0.5}) {
                    const V3 foot{block.centre.x + dx, 0, block.centre.z + dz};
                    points.push_back(foot);
                    points.push_back(spatialAdd(foot, shift));
                }
            }
            const std::vector<V3> outline = spatialClippedToFloor(spatialHull(std::move(points)), half);
            if (outline.size() >= 3) add(SpatialDrawItem::Role::shadow, -1, outline, shadow);
        }
    }

    // The blocks, farthest cell first.
    const auto [cameraColumn, cameraRow] = spatialCameraCell(scene, camera);
    std::vector<std::pair<double, std::size_t>> order;
    order.reserve(scene.blocks.size());
    for (std::size_t i = 0; i < scene.blocks.size(); ++i) {
        const SpatialBlock& block = scene.blocks[i];
        // Column steps plus row steps to the camera's cell. Along a line of sight towards the
        // camera neither part grows, so a covering block has the smaller sum and is drawn later.
        // From column 2, row 6, the cell at column 0, row 0 counts 8 and the one at column 2, row
        // 4 counts 2.
        order.emplace_back(std::abs(block.column - cameraColumn) + std::abs(block.row - cameraRow), i);
    }
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

    // Lookup from block index to ring, and below to shown label, with -1 for none. The block
    // indices stored in rings and labels must be valid positions in scene.blocks, as they are used
    // here unchecked.
    std::vector<int> ringOf(scene.blocks.size(), -1);
    for (std::size_t r = 0; r < scene.rings.size(); ++r) ringOf[scene.rings[r].block] = static_cast<int>(r);
    std::vector<int> labelOf(scene.blocks.size(), -1);
    const std::vector<bool> shown = shownLabels(scene, camera, size, textWidth);
    for (std::size_t l = 0; l < scene.labels.size(); ++l) {
        if (shown[l]) labelOf[scene.labels[l].block] = static_cast<int>(l);
    }

    const QColor ringTop = spatialShaded(scene.ringDiffuse, scene.ringEmission, scene.ambient, {0, 1, 0}, toLight);
    for (const auto& [distance, index] : order) {
        const SpatialBlock& block = scene.blocks[index];
        const int id = static_cast<int>(index);
        const V3 c = block.centre;

        // Ring halves split across the line through its centre square to the camera.
        double nearAngle = 0;
        if (ringOf[index] >= 0) {
            // The direction from the block to the camera on the floor plane, as spatialArc
            // measures angles. The far half spans the half turn centred opposite to it, the near
            // half the one centred on it. For a camera straight along +z the angle is 90 degrees
            // and the far half runs from 180 to 360, on the -z side.
            nearAngle = std::atan2(eye.z - c.z, eye.x - c.x);
            const V3 rc = scene.rings[static_cast<std::size_t>(ringOf[index])].centre;
            const double top = rc.y + kSpatialRingHeight / 2;
            const double from = nearAngle + std::numbers::pi / 2;
            std::vector<V3> band = spatialArc(rc, kSpatialRingOuter, top, from, from + std::numbers::pi);
            std::vector<V3> inner = spatialArc(rc, kSpatialRingInner, top, from + std::numbers::pi, from);
            band.insert(band.end(), inner.begin(), inner.end());
            add(SpatialDrawItem::Role::ringFar, id, band, ringTop);
        }

        const double x0 = c.x - 0.5, x1 = c.x + 0.5, z0 = c.z - 0.5, z1 = c.z + 0.5, h = block.height;
        // Corners start at the block's height and end at y = 0; there is no bottom face because
        // the block stands on the floor. At most the top and two sides pass the test below, and as
        // the block is convex those do not overlap, so their order does not matter.
        const std::array<std::pair<V3, std::array<V3, 4>>, 5> faces{{
            {{0, 1, 0}, {{{x0, h, z0}, {x1, h, z0}, {x1, h, z1}, {x0, h, z1}}}},
            {{0, 0, 1}, {{{x0, h, z1}, {x1, h, z1}, {x1, 0, z1}, {x0, 0, z1}}}},
            {{0, 0, -1}, {{{x1, h, z0}, {x0, h, z0}, {x0, 0, z0}, {x1, 0, z0}}}},
            {{1, 0, 0}, {{{x1, h, z1}, {x1, h, z0}, {x1, 0, z0}, {x1, 0, z1}}}},
            {{-1, 0, 0}, {{{x0, h, z0}, {x0, h, z1}, {x0, 0, z1}, {x0, 0, z0}}}},
        }};
        for (const auto& [normal, corners] : faces) {
            if (spatialDot(normal, spatialSub(eye, corners[0])) <= 0) continue;
            QColor color =
                spatialShaded(block.material.diffuse, block.material.emission, scene.ambient, normal, toLight);
            // Set after shading, which returns an opaque colour. Where the block is faded, the
            // items already in the list show through.
            color.setAlphaF(static_cast<float>(block.material.opacity));
            add(SpatialDrawItem::Role::face, id, {corners.begin(), corners.end()}, color);
        }

        if (ringOf[index] >= 0) {
            const V3 rc = scene.rings[static_cast<std::size_t>(ringOf[index])].centre;
            const double top = rc.y + kSpatialRingHeight / 2;
            const double from = nearAngle - std::numbers::pi / 2;
            const double to = nearAngle + std::numbers::pi / 2;
            // The wall runs along the floor one way and back along the top edge the other way,
            // closing one outline. It is shaded as a single flat piece with the direction to the
            // camera as its normal.
            std::vector<V3> wall = spatialArc(rc, kSpatialRingOuter, 0, from, to);
            std::vector<V3> wallTop = spatialArc(rc, kSpatialRingOuter, top, to, from);
            wall.insert(wall.end(), wallTop.begin(), wallTop.end());
            const V3 toEye = spatialNormalized({eye.x - c.x, 0, eye.z - c.z});
            add(SpatialDrawItem::Role::ringNear, id, wall,
                spatialShaded(scene.ringDiffuse, scene.ringEmission, scene.ambient, toEye, toLight));
            std::vector<V3> band = spatialArc(rc, kSpatialRingOuter, top, from, to);
            std::vector<V3> inner = spatialArc(rc, kSpatialRingInner, top, to, from);
            band.insert(band.end(), inner.begin(), inner.end());
            add(SpatialDrawItem::Role::ringNear, id, band, ringTop);
        }

        // The label joins its block's turn in the order, so blocks drawn later can cover it.
        if (labelOf[index] >= 0) {
            const SpatialLabel& label = scene.labels[static_cast<std::size_t>(labelOf[index])];
            const V3 at = view.toCamera(label.anchor);
            if (at.z >= view.nearDistance) {
                const double pixels = SpatialScene::kLabelSize * view.focal / at.z;
                if (pixels >= kMinLabelPixels) {
                    SpatialDrawItem item;
                    item.role = SpatialDrawItem::Role::label;
                    item.block = id;
                    item.text = QString::fromStdString(label.text);
                    item.anchor = view.toScreen(at);
                    item.pixelSize = pixels;
                    item.color = scene.labelColor;
                    list.items.push_back(std::move(item));
                }
            }
        }
    }
    return list;
}

// Tests everything project draws except the shadows and keeps the nearest hit. Things that are not
// blocks compete with an empty index, so when one is nearest the result is none, just as when
// nothing is hit. Opacity plays no part: a faded block is picked like any other.
std::optional<std::string> pick(const SpatialScene& scene, const SpatialCamera& camera, QSizeF size, QPointF point,
                                const SpatialTextWidth& textWidth) {
    if (size.isEmpty() || !scene.hasFloor) return std::nullopt;
    const SpatialView view = spatialViewOf(camera, size);
    const V3 o = camera.position;
    const V3 d = view.rayThrough(point);
    const double along = spatialDot(d, view.forward);
    if (along <= 0) return std::nullopt;
    // Converts the near plane's depth into a distance along this slanted ray. With a near distance
    // of 0.1 and `along` at 0.5, hits closer than 0.2 are ignored.
    const double tNear = view.nearDistance / along; // nearer than this is clipped
    double best = std::numeric_limits<double>::infinity();
    std::optional<std::size_t> bestBlock;
    auto consider = [&](double t, std::optional<std::size_t> block) {
        // The strict comparison lets the first tested win a tie. Blocks come first, so a block
        // keeps the hit where its foot touches the floor.
        if (t >= tNear && t < best) {
            best = t;
            bestBlock = block;
        }
    };

    for (std::size_t i = 0; i < scene.blocks.size(); ++i) {
        const SpatialBlock& b = scene.blocks[i];
        if (const auto t = spatialRayBox(o, d, {b.centre.x - 0.5, 0, b.centre.z - 0.5},
                                         {b.centre.x + 0.5, b.height, b.centre.z + 0.5})) {
            consider(*t, i);
        }
    }
    for (const SpatialRing& ring : scene.rings) {
        const double top = ring.centre.y + kSpatialRingHeight / 2;
        // The ring's upper band: the ray meets the plane at the ring's top and counts if it lands
        // between the two radii. A nearly level ray has no usable crossing and is left to the wall
        // test.
        if (std::abs(d.y) > 1e-12) {
            const double t = (top - o.y) / d.y;
            const double px = o.x + d.x * t - ring.centre.x, pz = o.z + d.z * t - ring.centre.z;
            const double r = std::sqrt(px * px + pz * pz);
            if (t > 0 && r >= kSpatialRingInner && r <= kSpatialRingOuter) consider(t, std::nullopt);
        }
        // The outer wall.
        const double ox = o.x - ring.centre.x, oz = o.z - ring.centre.z;
        // Solves for the ray's crossing with the outer cylinder, ignoring height. From x = 10
        // straight towards a ring at the origin, a = 1, bq = -20 and the discriminant is 2.0736,
        // so t = (20 - 1.44) / 2 = 9.28, which is 10 less the radius of 0.72.
        const double a = d.x * d.x + d.z * d.z;
        const double bq = 2 * (ox * d.x + oz * d.z);
        const double cq = ox * ox + oz * oz - kSpatialRingOuter * kSpatialRingOuter;
        const double disc = bq * bq - 4 * a * cq;
        if (a > 1e-12 && disc >= 0) {
            // The smaller root is the crossing on the camera's side. It is negative when the
            // camera is inside the cylinder, and then there is no wall hit.
            const double t = (-bq - std::sqrt(disc)) / (2 * a);
            const double y = o.y + d.y * t;
            if (t > 0 && y >= 0 && y <= top) consider(t, std::nullopt);
        }
    }
    const std::vector<bool> shown = shownLabels(scene, camera, size, textWidth);
    for (std::size_t l = 0; l < scene.labels.size(); ++l) {
        if (!shown[l]) continue;
        const SpatialLabel& label = scene.labels[l];
        // A billboard: the plane through the anchor square to the view direction.
        const double denom = spatialDot(d, view.forward);
        const double t = spatialDot(spatialSub(label.anchor, o), view.forward) / denom;
        if (t <= 0) continue;
        const double depth = spatialDot(spatialSub(label.anchor, o), view.forward);
        if (depth < view.nearDistance ||
            SpatialScene::kLabelSize * view.focal / depth < SceneProjector::kMinLabelPixels) {
            continue;
        }
        // Relative to the anchor, so `u` and `v` below measure right and up from the baseline's
        // centre. All points of the billboard share one depth, so these world-unit limits match
        // the pixel box of labelBox.
        const V3 hit = spatialSub(spatialAdd(o, spatialScale(d, t)), label.anchor);
        const double widthUnits = textWidth ? textWidth(label.text) : spatialDefaultTextWidth(label.text);
        const double halfWidth = widthUnits * SpatialScene::kLabelSize / 2;
        const double u = spatialDot(hit, view.right);
        const double v = spatialDot(hit, view.up);
        if (std::abs(u) <= halfWidth && v >= -kSpatialLabelDescent * SpatialScene::kLabelSize &&
            v <= kSpatialLabelAscent * SpatialScene::kLabelSize) {
            consider(t, std::nullopt);
        }
    }
    const double half = scene.floorSide / 2;
    // The same slab project draws, 0.2 thick below y = 0. It hides blocks from a camera looking up
    // from underneath.
    if (const auto t = spatialRayBox(o, d, {-half, -0.2, -half}, {half, 0, half})) consider(*t, std::nullopt);

    if (!bestBlock) return std::nullopt;
    return scene.blocks[*bestBlock].id;
}

} // namespace SceneProjector

} // namespace quorvane::app
