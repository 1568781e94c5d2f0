/*
 * Builds the 3D scene for one level of the scanned tree: its largest entries become blocks on a
 * centred grid, with height standing for size. build selects and sorts the candidates first, and
 * grid size, height scale and label choice all rest on that descending order. Rings and labels
 * refer to blocks by their position in scene.blocks, so blocks must not be reordered afterwards.
 */
#include "app/features/spatial/spatial_scene.h"

#include <algorithm>
#include <cmath>

#include "app/core/shown_text.h"
#include "app/design/app_theme.h"
#include "app/features/shared/treemap_color_resolver.h"
#include "engine/support/unicode.h"

namespace quorvane::app {

namespace {

constexpr std::size_t kSpatialMaxBlocks = 96;
constexpr std::size_t kSpatialLabelledBlocks = 8;

std::int64_t spatialValue(const ScanNode& node, TreemapSizeMode mode) {
    return mode == TreemapSizeMode::logical ? node.sizes.logicalBytes : node.sizes.allocatedBytes;
}

bool spatialIsCapacity(NodeKind kind) {
    return kind == NodeKind::capacityFree || kind == NodeKind::capacityPurgeable ||
           kind == NodeKind::capacityUnattributed;
}

// Names of up to 15 graphemes stay whole; longer ones keep 14 and gain an ellipsis, so no label
// exceeds 15. Counting graphemes avoids cutting a combined character in two.
std::string spatialLabelText(const std::string& name) {
    if (unicode::graphemeCount(name) < 16) return name;
    return unicode::graphemePrefix(name, 14) + "\u2026";
}

QColor spatialWhite(double white) { return QColor::fromRgbF(float(white), float(white), float(white)); }

} // namespace

SpatialCamera spatialCameraLookingAt(SpatialVec3 position, SpatialVec3 target) {
    SpatialCamera camera;
    camera.position = position;
    const double dx = target.x - position.x, dy = target.y - position.y, dz = target.z - position.z;
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // When both points coincide there is no direction to take, and the camera keeps its default
    // one.
    if (length > 0) camera.forward = {dx / length, dy / length, dz / length};
    return camera;
}

namespace SpatialSceneBuilder {

SpatialScene build(const std::vector<ScanNode>& nodes, TreemapColorMode colorMode, AppTheme::TreemapPalette palette,
                   TreemapSizeMode sizeMode, const std::optional<std::string>& zoomRootID, ColorScheme colorScheme) {
    const bool dark = colorScheme == ColorScheme::dark;
    SpatialScene scene;
    scene.background = dark ? QColor::fromRgbF(0.02f, 0.03f, 0.06f) : QColor::fromRgbF(0.90f, 0.92f, 0.96f);

    const std::string parentKey = zoomRootID.value_or("root");
    // Only the largest 96 are shown: a bounded heap on (value descending, list position) keeps
    // them in the order a stable sort of the whole level would give, in one pass and without
    // copying a level of millions.
    using SpatialCandidate = std::pair<std::int64_t, std::size_t>;
    // Ranks larger values first and breaks ties by list position, so no two candidates are equal.
    // Used as the heap's "less than", it puts the weakest candidate on top, where one comparison
    // decides whether a newcomer gets in.
    const auto better = [](const SpatialCandidate& a, const SpatialCandidate& b) {
        return a.first > b.first || (a.first == b.first && a.second < b.second);
    };
    std::vector<SpatialCandidate> level; // a heap whose top is the weakest candidate
    level.reserve(kSpatialMaxBlocks);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const ScanNode& node = nodes[i];
        if (!node.parentID || *node.parentID != parentKey || spatialIsCapacity(node.kind)) continue;
        const SpatialCandidate candidate{spatialValue(node, sizeMode), i};
        if (level.size() < kSpatialMaxBlocks) {
            level.push_back(candidate);
            std::push_heap(level.begin(), level.end(), better);
        } else if (better(candidate, level.front())) {
            // Moves the weakest candidate to the back, where the newcomer overwrites it and is
            // then sifted into place.
            std::pop_heap(level.begin(), level.end(), better);
            level.back() = candidate;
            std::push_heap(level.begin(), level.end(), better);
        }
    }
    std::sort(level.begin(), level.end(), better);
    const std::size_t n = level.size();

    // Returns before hasFloor is set, and without a floor the projector draws only the background
    // and picks nothing.
    if (n == 0) {
        scene.camera = spatialCameraLookingAt({0, 4, 10}, {0, 0, 0});
        return scene;
    }

    // The smallest square-like grid that fits: 10 blocks give 4 columns and lastRow = 9 / 4 = 2,
    // so three rows with two blocks in the last.
    const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    const double side = columns * SpatialScene::kPitch + 2.0;
    const int lastRow = static_cast<int>((n - 1) / static_cast<std::size_t>(columns));
    scene.columns = columns;
    scene.lastRow = lastRow;
    scene.hasFloor = true;
    scene.floorSide = side;
    scene.floorColor = spatialWhite(dark ? 0.12 : 0.98);
    scene.ringDiffuse = AppTheme::cyan();
    scene.ringEmission = AppTheme::cyan();
    scene.ringEmission.setAlphaF(0.5f);
    scene.labelColor = dark ? QColor(Qt::white) : spatialWhite(0.15);
    scene.ambient = dark ? 340 : 520;

    // The first entry is the largest after sorting. The floor of 1 keeps logMax above zero, so the
    // division below holds even when all sizes are zero.
    const double maxValue = std::max<double>(1.0, static_cast<double>(level[0].first));
    const double logMax = std::log(maxValue + 1);
    scene.blocks.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const ScanNode& node = nodes[level[i].second];
        const double value = std::max<double>(1.0, static_cast<double>(spatialValue(node, sizeMode)));
        // Heights run from just above 0.3 to 4.5 for the largest block. The logarithm keeps small
        // entries visible beside huge ones, and the power spreads the upper end again: a log ratio
        // of 0.5 gives about 0.3 + 4.2 * 0.218 = 1.21.
        const double height = 0.3 + 4.2 * std::pow(std::log(value + 1) / logMax, 2.2);
        const int column = static_cast<int>(i % static_cast<std::size_t>(columns));
        const int row = static_cast<int>(i / static_cast<std::size_t>(columns));
        // Centres the grid on the origin; spatialCameraCell in the projector inverts these two
        // formulas and has to follow any change.
        const double x = (column - (columns - 1) / 2.0) * SpatialScene::kPitch;
        const double z = (row - lastRow / 2.0) * SpatialScene::kPitch;

        SpatialBlock block;
        block.id = node.id;
        block.centre = {x, height * 0.5, z};
        block.height = height;
        block.column = column;
        block.row = row;
        block.material.diffuse = TreemapColorResolver::color(node, colorMode, palette);
        // Taken before the push, so the current size is the index this block is about to get.
        scene.blockIndexByID[node.id] = scene.blocks.size();
        scene.blocks.push_back(std::move(block));
        if (holdsChildren(node.kind)) {
            scene.rings.push_back({i, {x, 0.03, z}});
        }
        // The blocks come largest first, so these are the biggest ones, and shownLabels gives room
        // to labels in this same order.
        if (i < kSpatialLabelledBlocks)
            scene.labels.push_back({i, spatialLabelText(shownName(node.name)), {x, height + 0.12, z}});
    }
    // Height and distance grow with the floor's side, so a larger grid is viewed from further
    // away.
    scene.camera = spatialCameraLookingAt({0, 0.78 * side, 1.45 * side}, kSpatialFocus);
    return scene;
}

} // namespace SpatialSceneBuilder

} // namespace quorvane::app
