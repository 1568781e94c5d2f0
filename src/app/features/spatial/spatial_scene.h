#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QColor>

#include "app/core/treemap_options.h"
#include "app/design/app_appearance.h"
#include "app/design/treemap_palette.h"
#include "engine/model/scan_node.h"

namespace quorvane::app {

struct SpatialVec3 {
    double x = 0, y = 0, z = 0;
    bool operator==(const SpatialVec3&) const = default;
};

// The camera as the view keeps it: where it stands and where it looks (a unit vector, +y up).
struct SpatialCamera {
    SpatialVec3 position;
    SpatialVec3 forward{0, 0, -1};
    double verticalFieldOfViewDegrees = 52;
    double nearDistance = 1;
    double farDistance = 400;
    bool operator==(const SpatialCamera&) const = default;
};

// A block's own material, so one block's glow and opacity change without touching the others.
struct SpatialMaterial {
    QColor diffuse;
    QColor emission = QColor(0, 0, 0, 0); // its alpha is the strength added
    double opacity = 1;
};

struct SpatialBlock {
    std::string id;
    SpatialVec3 centre; // (x, h / 2, z)
    double height = 0;
    int column = 0;
    int row = 0;
    SpatialMaterial material;
};

struct SpatialRing {
    std::size_t block = 0; // index into blocks
    SpatialVec3 centre;    // (x, 0.03, z)
};

struct SpatialLabel {
    std::size_t block = 0;
    std::string text;
    SpatialVec3 anchor; // (x, h + 0.12, z): the text's baseline centre
};

// One level of the scan as a block world: floor, blocks in size order, folder rings, the eight
// largest names, two lights and a camera at its home position.
struct SpatialScene {
    QColor background;
    bool hasFloor = false;
    double floorSide = 0;
    QColor floorColor;
    int columns = 0;
    int lastRow = 0;
    std::vector<SpatialBlock> blocks;
    std::vector<SpatialRing> rings;
    std::vector<SpatialLabel> labels;
    QColor ringDiffuse;
    QColor ringEmission;
    QColor labelColor;
    // The direction the key light shines in, and the ambient light's intensity (of 1000).
    SpatialVec3 keyLight{-0.354, -0.798, -0.488};
    double ambient = 0;
    SpatialCamera camera;
    std::map<std::string, std::size_t> blockIndexByID;

    static constexpr double kLabelSize = 0.2;
    static constexpr double kPitch = 1.6;
};

inline constexpr SpatialVec3 kSpatialFocus{0, 1.4, 0};

namespace SpatialSceneBuilder {

// Pure: the scene follows from the arguments alone, so the view and the snapshots build the same.
SpatialScene build(const std::vector<ScanNode>& nodes, TreemapColorMode colorMode, AppTheme::TreemapPalette palette,
                   TreemapSizeMode sizeMode, const std::optional<std::string>& zoomRootID, ColorScheme colorScheme);

} // namespace SpatialSceneBuilder

// A camera at `position` turned toward `target`.
SpatialCamera spatialCameraLookingAt(SpatialVec3 position, SpatialVec3 target);

} // namespace quorvane::app
