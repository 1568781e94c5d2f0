#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QColor>
#include <QPointF>
#include <QPolygonF>
#include <QSizeF>
#include <QString>

#include "app/features/spatial/spatial_scene.h"

namespace quorvane::app {

// Glow and opacity of every block for the hovered, selected and related nodes; the rings and
// labels keep theirs. Only materials change: the scene is not rebuilt.
void applySpatialHighlights(SpatialScene& scene, const std::optional<std::string>& hovered,
                            const std::optional<std::string>& selected, const std::set<std::string>& related);

struct SpatialDrawItem {
    enum class Role { floor, shadow, ringFar, face, ringNear, label };
    Role role = Role::floor;
    int block = -1; // the block an item belongs to; -1 for the floor and the shadows
    QPolygonF polygon;
    QColor color;
    // Labels: the text's baseline centre and its pixel size.
    QString text;
    QPointF anchor;
    double pixelSize = 0;
};

// What one frame draws, back to front, in viewport pixels.
struct SpatialDrawList {
    QColor background;
    std::vector<SpatialDrawItem> items;
};

// The width of a label's text in units of its size; by default an estimate from its characters.
using SpatialTextWidth = std::function<double(const std::string& text)>;

namespace SceneProjector {

inline constexpr double kMinLabelPixels = 4;

// Which of the scene's labels a frame shows, by their position in `scene.labels`: in that order
// (the largest block first) each one large enough to read whose text box lies inside the viewport
// and clear of every label shown before it.
std::vector<bool> shownLabels(const SpatialScene& scene, const SpatialCamera& camera, QSizeF size,
                              const SpatialTextWidth& textWidth = {});
// A label's text box in the viewport: as wide as its text, from its ascent above the baseline to its
// descent below; none behind the near plane.
std::optional<QRectF> labelBox(const SpatialLabel& label, const SpatialCamera& camera, QSizeF size,
                               const SpatialTextWidth& textWidth = {});

// The frame of `scene` seen by `camera` in a viewport of `size` pixels: the floor, the blocks'
// shadows along the key light, then block by block from the farthest cell to the nearest (a
// block can only be hidden by one whose cell lies between it and the camera), each with its
// ring's far half, its faces turned to the camera, the ring's near half and its label when shown.
SpatialDrawList project(const SpatialScene& scene, const SpatialCamera& camera, QSizeF size,
                        const SpatialTextWidth& textWidth = {});

// The block under a viewport point, when the closest thing the ray meets is a block; a ring, a
// shown label or the floor in front hides what lies behind it.
std::optional<std::string> pick(const SpatialScene& scene, const SpatialCamera& camera, QSizeF size, QPointF point,
                                const SpatialTextWidth& textWidth = {});

// Where a world point lands in the viewport, none behind the near plane.
std::optional<QPointF> projectPoint(const SpatialCamera& camera, QSizeF size, SpatialVec3 point);

} // namespace SceneProjector

} // namespace quorvane::app
