/*
 * Checks how a level of scan nodes becomes a three-dimensional scene, and how the camera moves
 * around it. The builder picks the nodes of the level, orders them by size, caps their number,
 * lays them out on a square grid and derives the floor and the home camera from the number of
 * columns. The tests therefore compare positions and heights with numbers worked out from that
 * grid. The camera half covers dolly, wheel, orbit and animation, whose common measure is the
 * distance to one fixed focus point.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/features/spatial/spatial_camera.h"
#include "app/features/spatial/spatial_scene.h"
#include "panel_fixture.h"

namespace quorvane::app {
namespace {

using test::panelNode;

// The sizes fall by one from node to node, so list order and size order agree. The first node has
// no parent and is larger than the rest; if the builder took it in by mistake, it would claim the
// first place.
std::vector<ScanNode> spatialLevel(int count, NodeKind kind = NodeKind::file) {
    std::vector<ScanNode> nodes;
    nodes.push_back(panelNode("top", std::nullopt, "Daten", NodeKind::directory, 1 << 30));
    for (int i = 0; i < count; ++i) {
        nodes.push_back(panelNode("n" + std::to_string(i), "root", "Datei " + std::to_string(i), kind, 100000 - i));
    }
    return nodes;
}

SpatialScene buildSpatial(const std::vector<ScanNode>& nodes, std::optional<std::string> root = std::nullopt,
                          TreemapSizeMode sizeMode = TreemapSizeMode::logical) {
    return SpatialSceneBuilder::build(nodes, TreemapColorMode::category, AppTheme::TreemapPalette::klassisch, sizeMode,
                                      root, ColorScheme::dark);
}

// Passed coordinates are compared one by one, so a failure names the axis. It is reported at these
// lines, not at the caller's.
void expectSpatialVec(SpatialVec3 actual, SpatialVec3 expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
    EXPECT_NEAR(actual.z, expected.z, 1e-9);
}

TEST(SpatialSceneBuilder, AnEmptyLevelHasOnlyTheBackgroundAndTheCamera) {
    std::vector<ScanNode> nodes{panelNode("f", "root", "a.txt", NodeKind::file),
                                panelNode("free", "d", "Frei", NodeKind::capacityFree),
                                panelNode("d", "root", "Ordner", NodeKind::directory)};
    // Three ways to be empty: "f" is a file and holds nothing, "d" holds free space alone, which
    // is not shown, and "nowhere" is not in the list.
    for (const std::optional<std::string>& root :
         {std::optional<std::string>("f"), std::optional<std::string>("d"), std::optional<std::string>("nowhere")}) {
        const SpatialScene scene = buildSpatial(nodes, root);
        EXPECT_FALSE(scene.hasFloor);
        EXPECT_TRUE(scene.blocks.empty());
        EXPECT_TRUE(scene.rings.empty());
        EXPECT_TRUE(scene.blockIndexByID.empty());
        expectSpatialVec(scene.camera.position, {0, 4, 10});
        // Points from (0, 4, 10) to the origin, divided by the length sqrt(16 + 100).
        expectSpatialVec(scene.camera.forward, {0, -4 / std::sqrt(116.0), -10 / std::sqrt(116.0)});
        EXPECT_EQ(scene.background, QColor::fromRgbF(0.02f, 0.03f, 0.06f));
    }
    // A node without a parent is never shown, not even at the top level.
    EXPECT_TRUE(buildSpatial(spatialLevel(0)).blocks.empty());
}

TEST(SpatialSceneBuilder, OneBlockStandsAtTheCentre) {
    const SpatialScene scene = buildSpatial(spatialLevel(1));
    ASSERT_EQ(scene.blocks.size(), 1u);
    // The side is 1.6 per column plus 2, here 1.6 + 2. The camera below follows from it: 0.78 *
    // 3.6 = 2.808 up and 1.45 * 3.6 = 5.22 back.
    EXPECT_DOUBLE_EQ(scene.floorSide, 3.6);
    EXPECT_NEAR(scene.blocks[0].height, 4.5, 1e-12);
    // The centre lies at half of the full height 4.5, so the block stands on the floor.
    expectSpatialVec(scene.blocks[0].centre, {0, 2.25, 0});
    expectSpatialVec(scene.camera.position, {0, 2.808, 5.22});
    EXPECT_EQ(scene.camera.verticalFieldOfViewDegrees, 52);
    EXPECT_EQ(scene.camera.farDistance, 400);
    EXPECT_EQ(scene.ambient, 340);
    EXPECT_EQ(buildSpatial(spatialLevel(1)).blockIndexByID.at("n0"), 0u);
}

TEST(SpatialSceneBuilder, BlocksFillTheGridRowByRowFromTheBackLeft) {
    struct Case {
        int count;
        double side;
        std::vector<std::pair<double, double>> positions; // x, z of the first blocks
        SpatialVec3 camera;
    };
    // Five blocks need three columns and two rows, ten need four columns and three rows.
    // Neighbours are 1.6 apart and the grid is centred on the origin, so three columns lie at
    // -1.6, 0 and 1.6, and two rows at -0.8 and 0.8.
    const Case cases[] = {
        {5, 6.8, {{-1.6, -0.8}, {0, -0.8}, {1.6, -0.8}, {-1.6, 0.8}, {0, 0.8}}, {0, 0.78 * 6.8, 1.45 * 6.8}},
        {10,
         8.4,
         {{-2.4, -1.6},
          {-0.8, -1.6},
          {0.8, -1.6},
          {2.4, -1.6},
          {-2.4, 0},
          {-0.8, 0},
          {0.8, 0},
          {2.4, 0},
          {-2.4, 1.6},
          {-0.8, 1.6}},
         {0, 6.552, 12.18}},
    };
    for (const Case& c : cases) {
        // Adds the block count to a failure message, which the index alone would leave open.
        SCOPED_TRACE(c.count);
        const SpatialScene scene = buildSpatial(spatialLevel(c.count));
        ASSERT_EQ(scene.blocks.size(), c.positions.size());
        EXPECT_NEAR(scene.floorSide, c.side, 1e-12);
        for (std::size_t i = 0; i < c.positions.size(); ++i) {
            EXPECT_NEAR(scene.blocks[i].centre.x, c.positions[i].first, 1e-9) << i;
            EXPECT_NEAR(scene.blocks[i].centre.z, c.positions[i].second, 1e-9) << i;
        }
        expectSpatialVec(scene.camera.position, c.camera);
    }

    const std::vector<ScanNode> hundred = spatialLevel(100);
    const SpatialScene scene = buildSpatial(hundred);
    // Of 100 nodes 96 are kept. In ten columns they fill nine rows and put six blocks into the
    // tenth, hence last row 9 and last column 5, both counted from zero.
    ASSERT_EQ(scene.blocks.size(), 96u);
    EXPECT_EQ(scene.columns, 10);
    EXPECT_EQ(scene.lastRow, 9);
    EXPECT_EQ(scene.blocks.back().row, 9);
    EXPECT_EQ(scene.blocks.back().column, 5);
    EXPECT_NEAR(scene.floorSide, 18, 1e-12);
    expectSpatialVec(scene.camera.position, {0, 14.04, 26.1});
    // The first node beyond the cap must be missing from the index too, or a lookup would lead
    // past the end of the blocks.
    EXPECT_FALSE(scene.blockIndexByID.contains("n96"));
    EXPECT_EQ(scene.labels.size(), 8u);

    // Ties beyond the cap: the first 96 in list order, in that order; the smallest placed last.
    std::vector<ScanNode> tied = spatialLevel(120);
    for (ScanNode& node : tied) node.sizes.logicalBytes = 7;
    // Position 110 is node "n109", because the parentless node takes position 0.
    tied[110].sizes.logicalBytes = 9;
    const SpatialScene capped = buildSpatial(tied);
    ASSERT_EQ(capped.blocks.size(), 96u);
    EXPECT_EQ(capped.blocks[0].id, "n109");
    // The other 95 places go to "n0" up to "n94". The one larger node is found although it stands
    // behind more ties than fit, so the cap must come after the ordering.
    for (std::size_t i = 1; i < 96; ++i) EXPECT_EQ(capped.blocks[i].id, "n" + std::to_string(i - 1));
}

TEST(SpatialSceneBuilder, HeightsFollowAPowerOfTheLogarithm) {
    std::vector<ScanNode> nodes;
    const std::int64_t sizes[] = {1'000'000'000, 500'000'000, 1'000'000, 1};
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        nodes.push_back(panelNode("n" + std::to_string(i), "root", "x", NodeKind::file, sizes[i]));
    }
    // The expected heights fit 0.3 + 4.2 * r^2.2, where r is log(1 + size) / log(1 + largest
    // size). For 1,000,000 beside 1,000,000,000, r is about 0.667, its power 0.41 and the height
    // 2.021. The smallest file keeps a visible 0.3.
    const SpatialScene scene = buildSpatial(nodes);
    ASSERT_EQ(scene.blocks.size(), 4u);
    EXPECT_NEAR(scene.blocks[0].height, 4.5, 1e-9);
    EXPECT_NEAR(scene.blocks[1].height, 4.197, 1e-3);
    EXPECT_NEAR(scene.blocks[2].height, 2.021, 1e-3);
    EXPECT_NEAR(scene.blocks[3].height, 0.302, 1e-3);

    // A level of empty files: all at full height.
    std::vector<ScanNode> empty{panelNode("a", "root", "a", NodeKind::file, 1),
                                panelNode("b", "root", "b", NodeKind::file, 0),
                                panelNode("c", "root", "c", NodeKind::file, -5)};
    // With 1 as the largest size, the formula above would put the node of size 0 at 0.3. Such a
    // level is a case of its own, and the negative size is drawn at full height as well.
    for (const SpatialBlock& block : buildSpatial(empty).blocks) EXPECT_NEAR(block.height, 4.5, 1e-12);
}

TEST(SpatialSceneBuilder, LabelsRingsAndTheirLimits) {
    std::vector<ScanNode> nodes;
    // Fifteen characters but 16 bytes in UTF-8, as the last letter takes two. It stays whole, so
    // the limit is not counted in bytes.
    nodes.push_back(panelNode("fifteen", "root", "abcdefghijklmn\u00e9", NodeKind::file, 900));
    nodes.push_back(panelNode("sixteen", "root", "abcdefghijklmnop", NodeKind::file, 800));
    // Eight letters, each followed by a combining accent: 16 code points and 24 bytes. Counting
    // code points would cut this name.
    nodes.push_back(
        panelNode("flag", "root", "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301", NodeKind::file, 700));
    // Together with the three names above these five take up the eight labels.
    for (int i = 0; i < 5; ++i)
        nodes.push_back(panelNode("f" + std::to_string(i), "root", "f", NodeKind::file, 600 - i));
    // Listed before the package but smaller, so the two change places in the scene.
    nodes.push_back(panelNode("ninth", "root", "Neunter", NodeKind::directory, 10));
    nodes.push_back(panelNode("pkg", "root", "App", NodeKind::package, 20));
    // The largest size in the list. If it were taken in, it would come first and lower every other
    // block.
    nodes.push_back(panelNode("cap", "root", "Frei", NodeKind::capacityFree, 1'000'000));

    const SpatialScene scene = buildSpatial(nodes);
    ASSERT_EQ(scene.blocks.size(), 10u); // the capacity node is never shown
    ASSERT_EQ(scene.labels.size(), 8u);
    EXPECT_EQ(scene.labels[0].text, "abcdefghijklmn\u00e9");
    // Sixteen characters are one too many: 14 are kept and the ellipsis makes the fifteenth.
    EXPECT_EQ(scene.labels[1].text, "abcdefghijklmn\u2026");
    EXPECT_EQ(scene.labels[2].text, "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"); // 8 graphemes
    expectSpatialVec(scene.labels[0].anchor,
                     {scene.blocks[0].centre.x, scene.blocks[0].height + 0.12, scene.blocks[0].centre.z});
    // The ninth and tenth blocks (the package first, it is larger) carry rings but no labels.
    ASSERT_EQ(scene.rings.size(), 2u);
    // A ring stores an index into the blocks, not into the labels, so it stays valid for blocks
    // that have no label.
    EXPECT_EQ(scene.blocks[scene.rings[0].block].id, "pkg");
    EXPECT_EQ(scene.blocks[scene.rings[1].block].id, "ninth");
    EXPECT_EQ(scene.rings[1].block, 9u);
    expectSpatialVec(scene.rings[1].centre, {scene.blocks[9].centre.x, 0.03, scene.blocks[9].centre.z});
}

TEST(SpatialSceneBuilder, SizeModeChangesTheOrderButNotTheGridOrCamera) {
    std::vector<ScanNode> nodes{panelNode("a", "root", "a", NodeKind::file, 100),
                                panelNode("b", "root", "b", NodeKind::file, 50),
                                panelNode("c", "root", "c", NodeKind::file, 50)};
    // Raises "b" in physical mode alone; its logical size stays level with "c".
    nodes[1].sizes.allocatedBytes = 400;
    const SpatialScene logical = buildSpatial(nodes, std::nullopt, TreemapSizeMode::logical);
    const SpatialScene physical = buildSpatial(nodes, std::nullopt, TreemapSizeMode::physical);
    ASSERT_EQ(logical.blocks.size(), 3u);
    EXPECT_EQ(logical.blocks[0].id, "a");
    EXPECT_EQ(logical.blocks[1].id, "b"); // ties keep the list order
    EXPECT_EQ(logical.blocks[2].id, "c");
    EXPECT_EQ(physical.blocks[0].id, "b");
    EXPECT_EQ(physical.floorSide, logical.floorSide);
    EXPECT_EQ(physical.camera.position, logical.camera.position);
    // The first place keeps its position although another node stands on it: the grid depends on
    // the number of blocks, not on their sizes.
    EXPECT_EQ(physical.blocks[0].centre.x, logical.blocks[0].centre.x);
}

TEST(SpatialSceneBuilder, TheLightSchemeHasItsOwnBackgroundFloorAndAmbient) {
    const SpatialScene light =
        SpatialSceneBuilder::build(spatialLevel(3), TreemapColorMode::category, AppTheme::TreemapPalette::klassisch,
                                   TreemapSizeMode::logical, std::nullopt, ColorScheme::light);
    EXPECT_EQ(light.background, QColor::fromRgbF(0.90f, 0.92f, 0.96f));
    EXPECT_EQ(light.ambient, 520);
    EXPECT_NEAR(light.floorColor.redF(), 0.98, 0.003);
}

// --- camera -----------------------------------------------------------------------------------

SpatialCamera spatialCameraAt(double distance) {
    // The offsets 0.6 and 0.8 form a unit vector, since 0.36 + 0.64 = 1. The camera is thus
    // exactly the given distance away, about 37 degrees above the focus.
    return spatialCameraLookingAt({kSpatialFocus.x, kSpatialFocus.y + distance * 0.6, kSpatialFocus.z + distance * 0.8},
                                  kSpatialFocus);
}

TEST(SpatialCamera, DollyScalesTheDistanceToTheFocus) {
    using namespace SpatialCameraMath;
    SpatialCamera camera = spatialCameraAt(10);
    camera = dollied(camera, 0.5);
    EXPECT_NEAR(distanceToFocus(camera), 5, 1e-9);
    // Factors multiply, so halving twice leads from 10 to 5 and then to 2.5.
    camera = dollied(camera, 0.5);
    EXPECT_NEAR(distanceToFocus(camera), 2.5, 1e-9);
    const SpatialCamera before = spatialCameraAt(10);
    const SpatialCamera farther = dollied(before, 1.35);
    EXPECT_NEAR(distanceToFocus(farther), 13.5, 1e-9);
    // Moving along the line of sight leaves the direction alone, which is why it is compared
    // exactly here.
    EXPECT_EQ(farther.forward, before.forward);
}

TEST(SpatialCamera, WheelFactors) {
    using SpatialCameraMath::wheelFactor;
    // With true, a unit takes off 0.012, so 10 units give 0.88; with false it takes off 0.06. The
    // result is held between 0.65 and 1.35: ten units with false would give 0.4 and become 0.65.
    EXPECT_NEAR(wheelFactor(10, true), 0.88, 1e-12);
    EXPECT_NEAR(wheelFactor(1, false), 0.94, 1e-12);
    EXPECT_NEAR(wheelFactor(10, false), 0.65, 1e-12);
    EXPECT_NEAR(wheelFactor(-10, false), 1.35, 1e-12);
    EXPECT_NEAR(wheelFactor(-100, true), 1.35, 1e-12);
}

TEST(SpatialCamera, OrbitKeepsTheDistanceWithinTheElevationLimits) {
    using namespace SpatialCameraMath;
    SpatialCamera camera = spatialCameraAt(12);
    const double start = distanceToFocus(camera);
    // Half a view width turns it by 90 degrees about the vertical axis.
    const SpatialCamera turned = orbited(camera, 400, 0, 800);
    EXPECT_NEAR(distanceToFocus(turned), start, 1e-9);
    EXPECT_NEAR(elevationDegrees(turned), elevationDegrees(camera), 1e-9);
    // The camera started straight in front of the focus, so a quarter turn brings it level with
    // the focus on the z axis.
    EXPECT_NEAR(turned.position.z, kSpatialFocus.z, 1e-9);
    // The first two drags run into the two elevation limits, and the later ones start from there.
    // The camera is carried along, so a distance error would build up.
    for (const double dy : {-5000.0, 5000.0, 37.0, -211.0}) {
        camera = orbited(camera, 13, dy, 800);
        EXPECT_NEAR(distanceToFocus(camera), start, 1e-9);
        EXPECT_GE(elevationDegrees(camera), kMinElevationDegrees - 1e-9);
        EXPECT_LE(elevationDegrees(camera), kMaxElevationDegrees + 1e-9);
        // It looks at the focus point.
        const SpatialVec3 d{kSpatialFocus.x - camera.position.x, kSpatialFocus.y - camera.position.y,
                            kSpatialFocus.z - camera.position.z};
        // The projection onto the unit forward vector equals the full distance only when the
        // camera looks exactly at the focus.
        EXPECT_NEAR(d.x * camera.forward.x + d.y * camera.forward.y + d.z * camera.forward.z, start, 1e-9);
    }
    // A positive vertical drag raises the camera and a negative one lowers it, each ending at its
    // limit.
    EXPECT_NEAR(elevationDegrees(orbited(camera, 0, 5000, 800)), kMaxElevationDegrees, 1e-9);
    EXPECT_NEAR(elevationDegrees(orbited(camera, 0, -5000, 800)), kMinElevationDegrees, 1e-9);
}

TEST(SpatialCamera, AnAnimationEndsAtItsTarget) {
    using namespace SpatialCameraMath;
    const SpatialCamera from = spatialCameraAt(10);
    const SpatialCamera to = dollied(from, 0.5);
    // Both ends are compared without tolerance: an animation has to start and finish on the given
    // cameras, not on rounded neighbours.
    EXPECT_EQ(between(from, to, 0).position, from.position);
    EXPECT_EQ(between(from, to, 1).position, to.position);
    // Half way between the distances 10 and 5.
    EXPECT_NEAR(distanceToFocus(between(from, to, 0.5)), 7.5, 1e-9);
}

} // namespace
} // namespace quorvane::app
