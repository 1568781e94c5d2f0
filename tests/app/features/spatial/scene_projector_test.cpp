/*
 * Checks how a scene of blocks is turned into an ordered list of polygons and labels, and how a
 * point in the viewport is turned back into a block. The projector has no depth buffer to lean on,
 * so the order of its list decides what covers what; a brute force ray caster written here
 * independently serves as the reference. Further tests cover cameras in odd places, picking, the
 * order of the roles, highlights and the placing of labels. Scenes come from the real builder, and
 * cameras are derived from the scene's home camera by orbiting and dollying. Random input uses
 * fixed seeds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "app/features/spatial/scene_projector.h"
#include "app/features/spatial/spatial_camera.h"
#include "panel_fixture.h"

namespace quorvane::app {
namespace {

using test::panelNode;

// Node i gets the id "b" plus i, but the builder orders blocks by size. A block's index therefore
// need not match its place in sizes; look it up through blockIndexByID when it matters.
SpatialScene spatialProjectorScene(const std::vector<std::int64_t>& sizes, NodeKind kind = NodeKind::file) {
    std::vector<ScanNode> nodes;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        nodes.push_back(panelNode("b" + std::to_string(i), "root", "Block " + std::to_string(i), kind, sizes[i]));
    }
    return SpatialSceneBuilder::build(nodes, TreemapColorMode::category, AppTheme::TreemapPalette::klassisch,
                                      TreemapSizeMode::logical, std::nullopt, ColorScheme::dark);
}

// The reference: per pixel centre, the closest block a ray meets beyond the near plane, by brute force.
int spatialClosestBlock(const SpatialScene& scene, const SpatialCamera& camera, QSizeF size, QPointF point) {
    // Taken to be a unit vector, as the image plane below is set up one unit in front of the eye.
    const SpatialVec3 f = camera.forward;
    // The cross product of forward with the world's up axis (0, 1, 0). Looking along -z this gives
    // +x. It has no length when looking straight up or down, so the division below needs a tilted
    // camera.
    SpatialVec3 r{f.y * 0 - f.z * 1, f.z * 0 - f.x * 0, f.x * 1 - f.y * 0};
    const double rl = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
    r = {r.x / rl, r.y / rl, r.z / rl};
    // Right cross forward is the camera's own up: for right +x and forward -z it gives +y.
    const SpatialVec3 u{r.y * f.z - r.z * f.y, r.z * f.x - r.x * f.z, r.x * f.y - r.y * f.x};
    // Dividing by 360 rather than 180 already halves the angle. For a height of 40 and 52 degrees
    // this is 20 / tan(26°), about 41 pixels.
    const double focal = size.height() / 2 / std::tan(camera.verticalFieldOfViewDegrees * std::numbers::pi / 360);
    // The vertical term is turned round because screen y grows downwards and the camera's up grows
    // upwards. In a 64 by 40 view, the first pixel centre gives about -0.77 and 0.48.
    const double sx = (point.x() - size.width() / 2) / focal, sy = (size.height() / 2 - point.y()) / focal;
    // Left unnormalised on purpose of the scale: its part along a unit forward is 1, so t below
    // counts depth and not distance along the ray.
    const double d[3] = {f.x + sx * r.x + sy * u.x, f.y + sx * r.y + sy * u.y, f.z + sx * r.z + sy * u.z};
    const double o[3] = {camera.position.x, camera.position.y, camera.position.z};
    const double along = d[0] * f.x + d[1] * f.y + d[2] * f.z;
    int best = -1;
    double bestT = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < scene.blocks.size(); ++i) {
        const SpatialBlock& b = scene.blocks[i];
        // A block is one unit wide and deep and stands on the floor at y = 0.
        const double lo[3] = {b.centre.x - 0.5, 0, b.centre.z - 0.5},
                     hi[3] = {b.centre.x + 0.5, b.height, b.centre.z + 0.5};
        // Clips the ray against the three pairs of planes. The latest entry and the earliest exit
        // remain, and the ray meets the block when the entry does not come after the exit.
        double t0 = -1e300, t1 = 1e300;
        for (int k = 0; k < 3; ++k) {
            double a = (lo[k] - o[k]) / d[k], c = (hi[k] - o[k]) / d[k];
            // A ray running against an axis meets the far plane value first, so the pair is put in
            // order.
            if (a > c) std::swap(a, c);
            t0 = std::max(t0, a);
            t1 = std::min(t1, c);
        }
        // The entry point itself has to lie beyond the near plane, so a block around the camera is
        // left out altogether. With equal depths, the lower index stays.
        if (t0 <= t1 && t0 * along >= camera.nearDistance && t0 < bestT) {
            bestT = t0;
            best = static_cast<int>(i);
        }
    }
    return best;
}

// What the draw list shows at a pixel centre: the block whose face was painted there last.
int spatialPaintedBlock(const SpatialDrawList& list, QPointF point) {
    int shown = -1;
    for (const SpatialDrawItem& item : list.items) {
        // Rings, shadows, labels and the floor are passed over, because the reference knows blocks
        // only. A later match replaces an earlier one, just as later paint covers earlier paint;
        // -1 means no block.
        if (item.role == SpatialDrawItem::Role::face && item.polygon.containsPoint(point, Qt::OddEvenFill)) {
            shown = item.block;
        }
    }
    return shown;
}

TEST(SceneProjector, ThePaintingOrderAgreesWithAZBuffer) {
    // The fixed seed makes the engine's numbers repeatable. The distributions may still map them
    // differently in another standard library.
    std::mt19937 rng(50);
    // Counts above 96 go past the builder's cap on blocks, so full scenes occur too.
    std::uniform_int_distribution<int> count(1, 110);
    std::uniform_real_distribution<double> size(0, 9), drag(-900, 900), dolly(0.45, 1.6);
    const QSizeF viewport(64, 40);
    int compared = 0;
    for (int orbit = 0; orbit < 200; ++orbit) {
        std::vector<std::int64_t> sizes(static_cast<std::size_t>(count(rng)));
        // Drawing the exponent spreads the sizes from 1 to a billion evenly by magnitude. Drawing
        // the size itself would give almost nothing but large blocks of similar height.
        for (auto& s : sizes) s = static_cast<std::int64_t>(std::pow(10.0, size(rng)));
        const SpatialScene scene = spatialProjectorScene(sizes);
        // Each orbit starts from the home camera. Drags reach 900 pixels in a view 64 wide, about
        // 14 view widths, so the blocks are seen from many sides.
        SpatialCamera camera = SpatialCameraMath::orbited(scene.camera, drag(rng), drag(rng) / 3, 64);
        camera = SpatialCameraMath::dollied(camera, dolly(rng));
        const SpatialDrawList list = SceneProjector::project(scene, camera, viewport);
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 64; ++x) {
                const QPointF centre(x + 0.5, y + 0.5);
                ASSERT_EQ(spatialPaintedBlock(list, centre), spatialClosestBlock(scene, camera, viewport, centre))
                    << "orbit " << orbit << " pixel " << x << "," << y;
                ++compared;
            }
        }
    }
    // Catches loops that were cut short: 200 scenes of 2560 pixels make 512,000 comparisons.
    EXPECT_EQ(compared, 200 * 64 * 40);
}

TEST(SceneProjector, TheFocusStaysAtTheViewportCentre) {
    const SpatialScene scene = spatialProjectorScene({5, 4, 3, 2, 1});
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> drag(-2000, 2000);
    SpatialCamera camera = scene.camera;
    for (int i = 0; i < 50; ++i) {
        // The camera is carried from one drag to the next, so small errors in direction would add
        // up and move the focus away from (400, 250).
        camera = SpatialCameraMath::orbited(camera, drag(rng), drag(rng), 800);
        const auto focus = SceneProjector::projectPoint(camera, QSizeF(800, 500), kSpatialFocus);
        ASSERT_TRUE(focus);
        EXPECT_NEAR(focus->x(), 400, 1e-6);
        EXPECT_NEAR(focus->y(), 250, 1e-6);
    }
}

TEST(SceneProjector, ACameraInsideABlockStillDraws) {
    const SpatialScene scene = spatialProjectorScene({1000});
    // At two percent of the home distance the eye is within the lone block. Some corners then lie
    // beside or behind it, where dividing by depth without clipping could give infinite
    // coordinates.
    const SpatialCamera inside = SpatialCameraMath::dollied(scene.camera, 0.02);
    const SpatialDrawList list = SceneProjector::project(scene, inside, QSizeF(640, 400));
    ASSERT_FALSE(list.items.empty());
    for (const SpatialDrawItem& item : list.items) {
        for (const QPointF& p : item.polygon) {
            EXPECT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()));
        }
    }
    // Agrees with the reference above: a block entered before the near plane is not hit.
    EXPECT_FALSE(SceneProjector::pick(scene, inside, QSizeF(640, 400), QPointF(320, 200)));
}

TEST(SceneProjector, OnlyABlockIsPicked) {
    const QSizeF viewport(640, 400);
    const SpatialScene five = spatialProjectorScene({50, 40, 30, 20, 10});
    for (const SpatialBlock& block : five.blocks) {
        // The middle of the top face is free to see, because larger blocks are placed first from
        // the back and no taller one stands in front.
        const auto top =
            SceneProjector::projectPoint(five.camera, viewport, {block.centre.x, block.height, block.centre.z});
        ASSERT_TRUE(top);
        EXPECT_EQ(SceneProjector::pick(five, five.camera, viewport, *top), block.id);
    }

    const SpatialScene folder = spatialProjectorScene({50}, NodeKind::directory);
    const SpatialBlock& block = folder.blocks[0];
    // Uses EXPECT and a fallback point because gtest's ASSERT macros cannot be used in a function
    // that returns a value.
    auto pickAt = [&](SpatialVec3 world) {
        const auto point = SceneProjector::projectPoint(folder.camera, viewport, world);
        EXPECT_TRUE(point);
        return SceneProjector::pick(folder, folder.camera, viewport, point.value_or(QPointF()));
    };
    // The ring's near side, the label above the block, the floor in front and the background.
    EXPECT_FALSE(pickAt({block.centre.x, 0.06, block.centre.z + 0.67}));
    // The label is anchored 0.12 above the block; another 0.08 leads into the text itself.
    EXPECT_FALSE(pickAt({block.centre.x, block.height + 0.12 + 0.08, block.centre.z}));
    // The floor of a single block is 3.6 wide, so it reaches 1.8 from the centre and 1.5 is still
    // on it.
    EXPECT_FALSE(pickAt({block.centre.x, 0, block.centre.z + 1.5}));
    EXPECT_FALSE(SceneProjector::pick(folder, folder.camera, viewport, QPointF(2, 2)));
    // The block's front face just above the ring.
    EXPECT_EQ(pickAt({block.centre.x, 1.0, block.centre.z + 0.5}), block.id);
}

TEST(SceneProjector, ItemsComeInTheirRolesOrderPerBlock) {
    const SpatialScene scene = spatialProjectorScene({50}, NodeKind::directory);
    // From home the lone block's top, and its label, lie above the viewport; from farther back both show.
    const SpatialDrawList list =
        SceneProjector::project(scene, SpatialCameraMath::dollied(scene.camera, 2), QSizeF(640, 400));
    std::vector<SpatialDrawItem::Role> roles;
    for (const SpatialDrawItem& item : list.items) {
        // Runs of one role shrink to a single entry. The number of polygons per role is thus free,
        // but a role that comes back later would add an entry and fail.
        if (roles.empty() || roles.back() != item.role) roles.push_back(item.role);
    }
    using R = SpatialDrawItem::Role;
    // The far half of the ring is painted before the faces and the near half after them, which
    // makes the block stand inside the ring.
    EXPECT_EQ(roles, (std::vector<R>{R::floor, R::shadow, R::ringFar, R::face, R::ringNear, R::label}));
    EXPECT_EQ(list.items.back().text.toStdString(), "Block 0");
    // A far camera drops labels smaller than 4 pixels.
    const SpatialDrawList far =
        SceneProjector::project(scene, SpatialCameraMath::dollied(scene.camera, 40), QSizeF(640, 400));
    // A drawn label is the last item, so looking at the last role is enough to see that it was
    // dropped.
    EXPECT_NE(far.items.back().role, R::label);
}

TEST(SceneProjector, HighlightsFollowTheTable) {
    SpatialScene scene = spatialProjectorScene({5, 4, 3, 2});
    struct Case {
        std::optional<std::string> hovered, selected;
        std::set<std::string> related;
        const char* block;
        int glow; // 0 none, 1 white, 2 teal
        double opacity;
    };
    // Being left out of a non-empty related set fades a block to 0.35. Hovering protects it from
    // that, selecting does not. White from hover or selection wins over the teal of a related
    // block.
    const Case cases[] = {
        {{}, {}, {}, "b0", 0, 1.0},       {{}, "b0", {}, "b0", 1, 1.0},      {"b0", {}, {"b1"}, "b0", 1, 1.0},
        {{}, "b0", {"b0"}, "b0", 1, 1.0}, {{}, "b0", {"b1"}, "b0", 1, 0.35}, {{}, {}, {"b0"}, "b0", 2, 1.0},
        {{}, {}, {"b1"}, "b0", 0, 0.35},
    };
    for (const Case& c : cases) {
        // The same scene goes through every case, so each one also checks that the highlight of
        // the case before is taken back.
        applySpatialHighlights(scene, c.hovered, c.selected, c.related);
        const SpatialMaterial& m = scene.blocks[scene.blockIndexByID.at(c.block)].material;
        EXPECT_NEAR(m.opacity, c.opacity, 1e-9);
        if (c.glow == 0) {
            EXPECT_EQ(m.emission.alpha(), 0);
        }
        if (c.glow == 1) {
            EXPECT_EQ(m.emission.rgb(), QColor(Qt::white).rgb());
            // The tolerance leaves room for a channel rounded to 8 bits, whose steps are 1/255,
            // about 0.004.
            EXPECT_NEAR(m.emission.alphaF(), 0.28, 0.005);
        }
        if (c.glow == 2) {
            EXPECT_EQ(m.emission.rgb(), AppTheme::teal().rgb());
            EXPECT_NEAR(m.emission.alphaF(), 0.35, 0.005);
        }
    }
}

TEST(SceneProjector, ShownLabelsStayInTheViewportAndClearOfEachOther) {
    // Eight long names over random block heights, seen from home, nearer and farther, in wide,
    // narrow and small viewports: the labels a frame shows never overlap or leave it.
    std::mt19937 random(20261215);
    std::uniform_int_distribution<std::int64_t> bytes(1, 1'000'000'000'000);
    std::uniform_int_distribution<int> length(4, 30);
    std::size_t shownInAll = 0;
    // Twenty rounds with five cameras and three sizes give 300 frames. There are twelve nodes per
    // round, of which the builder labels the first eight.
    for (int round = 0; round < 20; ++round) {
        std::vector<ScanNode> nodes;
        for (int i = 0; i < 12; ++i) {
            nodes.push_back(panelNode("b" + std::to_string(i), "root",
                                      std::string(static_cast<std::size_t>(length(random)), 'W'), NodeKind::directory,
                                      bytes(random)));
        }
        const SpatialScene scene =
            SpatialSceneBuilder::build(nodes, TreemapColorMode::category, AppTheme::TreemapPalette::klassisch,
                                       TreemapSizeMode::logical, std::nullopt, ColorScheme::dark);
        const SpatialCamera turned = SpatialCameraMath::orbited(scene.camera, 300, -80, 1280);
        for (const SpatialCamera& camera :
             {scene.camera, SpatialCameraMath::dollied(scene.camera, 0.6),
              SpatialCameraMath::dollied(scene.camera, 1.6), turned, SpatialCameraMath::dollied(turned, 0.7)}) {
            for (const QSizeF size : {QSizeF(1280, 800), QSizeF(420, 700), QSizeF(240, 160)}) {
                // Runs parallel to scene.labels: entry l tells whether label l is shown.
                const std::vector<bool> shown = SceneProjector::shownLabels(scene, camera, size);
                std::vector<QRectF> boxes;
                for (std::size_t l = 0; l < scene.labels.size(); ++l) {
                    if (!shown[l]) continue;
                    const auto box = SceneProjector::labelBox(scene.labels[l], camera, size);
                    ASSERT_TRUE(box);
                    EXPECT_TRUE(QRectF(QPointF(0, 0), size).contains(*box));
                    // Boxes that merely touch along an edge pass, since their intersection has no
                    // area and is not valid.
                    for (const QRectF& other : boxes) EXPECT_FALSE(other.intersected(*box).isValid());
                    boxes.push_back(*box);
                }
                // The frame draws exactly the shown labels.
                const SpatialDrawList list = SceneProjector::project(scene, camera, size);
                const auto drawn = std::count_if(list.items.begin(), list.items.end(), [](const SpatialDrawItem& item) {
                    return item.role == SpatialDrawItem::Role::label;
                });
                // Ties the two ways of asking together: project() must draw as many labels as
                // shownLabels() reports.
                EXPECT_EQ(static_cast<std::size_t>(drawn), boxes.size());
                shownInAll += boxes.size();
            }
        }
    }
    // Without this, a projector that hides every label would pass all the checks above.
    EXPECT_GT(shownInAll, 0u);
}

} // namespace
} // namespace quorvane::app
