/*
 * Drives the 3-D treemap view with synthetic mouse and wheel events and checks scene rebuilds,
 * selection, hover, camera moves and painted pixels. The SpatialRenderer tests mount the view
 * beside a recording interaction that keeps the ids the view reports; the last test puts the view
 * into a StorageTreemap host with its camera buttons. Pointer positions come from projecting world
 * points or from searching the widget with nodeAt, so they must be taken anew once the camera has
 * moved. After a dolly or reset, camera() holds the target at once while shownCamera() is still on
 * its way, so code that compares colours first waits for isMoving() to turn false.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include "app/app/standard_renderers.h"
#include "app/features/shared/views/storage_treemap.h"
#include "app/features/spatial/spatial_camera.h"
#include "app/features/spatial/views/spatial_camera_buttons.h"
#include "app/features/spatial/views/spatial_renderer.h"
#include "mounted_renderer.h"
#include "pixel_probe.h"
#include "recording_interaction.h"

namespace quorvane::app {
namespace {

// Logical and allocated size get the same value, so switching the size mode changes the scene key
// without changing any block's value.
ScanNode spatialWorldNode(std::string id, std::string name, NodeKind kind, std::int64_t bytes) {
    ScanNode node;
    node.id = std::move(id);
    node.parentID = "root";
    node.name = std::move(name);
    node.kind = kind;
    node.sizes.logicalBytes = bytes;
    node.sizes.allocatedBytes = bytes;
    return node;
}

// The revision ends up in the scene key. Inputs that stand for a rescan must pass a new one, and
// inputs that should keep the scene must repeat the old one.
RendererInputs spatialWorldInputs(std::vector<ScanNode> nodes, std::int64_t revision = 1) {
    RendererInputs inputs;
    inputs.nodes = std::make_shared<const std::vector<ScanNode>>(std::move(nodes));
    inputs.viewMode = TreemapViewMode::spatial;
    inputs.palette = AppTheme::TreemapPalette::klassisch;
    inputs.revision = revision;
    return inputs;
}

std::vector<ScanNode> spatialThreeBlocks() {
    return {spatialWorldNode("a", "Film.mp4", NodeKind::file, 3000),
            spatialWorldNode("b", "Notiz.txt", NodeKind::file, 2000),
            spatialWorldNode("c", "Ordner", NodeKind::directory, 1000)};
}

using SpatialWorld = test::MountedRenderer<SpatialRenderer>;

// Where a world point shows in the widget.
QPoint spatialWidgetPoint(SpatialRenderer& view, SpatialVec3 world) {
    // The projector works in canvas coordinates, so the canvas offset is added afterwards to get
    // widget coordinates. A point that cannot be projected records a failure and falls back to the
    // canvas corner, and the test runs on.
    const QRectF canvas = view.canvasRect();
    const auto point = SceneProjector::projectPoint(view.shownCamera(), canvas.size(), world);
    EXPECT_TRUE(point);
    return (point.value_or(QPointF()) + canvas.topLeft()).toPoint();
}

// Blocks stand on the floor at y = 0, so the block's height is also the y of its top face. An
// unknown id throws from at().
QPoint spatialTopOf(SpatialRenderer& view, const std::string& id) {
    const SpatialBlock& block = view.scene().blocks[view.scene().blockIndexByID.at(id)];
    return spatialWidgetPoint(view, {block.centre.x, block.height, block.centre.z});
}

// A point where the block shows (at the home camera a tall block's top lies above the view).
QPoint spatialPointOn(SpatialRenderer& view, const std::string& id) {
    // Searches a 4-pixel grid row by row and returns the first hit, so the point lies near the
    // upper edge of the visible part. Blocks narrower than the grid step could be missed. When
    // nothing is hit the test fails but still gets (0, 0).
    for (int y = 2; y < view.height(); y += 4) {
        for (int x = 12; x < view.width(); x += 4) {
            if (view.nodeAt(QPointF(x, y)) == id) return {x, y};
        }
    }
    ADD_FAILURE() << id << " is nowhere in view";
    return {};
}

// The event goes straight to the widget through sendEvent, so it is handled before the call
// returns and Qt does not turn two quick presses into a double click. On a release the held
// buttons are empty, because Qt leaves the button just released out of that set.
void spatialSendMouse(QWidget* widget, QEvent::Type type, QPoint at) {
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void spatialClick(QWidget* widget, QPoint at) {
    spatialSendMouse(widget, QEvent::MouseButtonPress, at);
    spatialSendMouse(widget, QEvent::MouseButtonRelease, at);
}

TEST(SpatialRenderer, OnlyANewKeyRebuildsTheScene) {
    // The scheme is part of the key: fixed here so an application palette left by another test
    // cannot change it.
    SpatialWorld m(spatialWorldInputs(spatialThreeBlocks()), {620, 410}, "light");
    // Mounting builds the scene exactly once. The key starts with the node count, 3, and ends with
    // the revision, 1; the parts between name the root, colouring, palette and size mode.
    EXPECT_EQ(m.view->sceneBuilds(), 1u);
    EXPECT_EQ(m.view->sceneKey(), "3-root-Typ-Klassisch-Logische Größe-false-1");

    // A rescan that keeps the count: a new revision, new blocks.
    std::vector<ScanNode> renamed = spatialThreeBlocks();
    // The count stays 3, so only the revision can tell the view that the blocks are different.
    renamed[0].id = "a2";
    m.view->setInputs(spatialWorldInputs(renamed, 2));
    EXPECT_EQ(m.view->sceneBuilds(), 2u);
    EXPECT_TRUE(m.view->scene().blockIndexByID.contains("a2"));
    EXPECT_FALSE(m.view->scene().blockIndexByID.contains("a"));

    // Hover, selection and related nodes only change the highlights.
    m.interaction.setHoveredNodeID("b");
    m.interaction.setSelectedNodeID("c");
    // The same nodes and revision as before give the same key, so the related set alone must not
    // cause a build.
    RendererInputs related = spatialWorldInputs(renamed, 2);
    related.relatedNodeIDs = std::make_shared<const std::set<std::string>>(std::set<std::string>{"b"});
    m.view->setInputs(related);
    m.view->repaint();
    EXPECT_EQ(m.view->sceneBuilds(), 2u);
    const SpatialDrawList list = m.view->drawList();
    for (const SpatialDrawItem& item : list.items) {
        // Only faces are checked for the dimming: the related block b stays opaque and the other
        // two drop to 0.35.
        if (item.role != SpatialDrawItem::Role::face) continue;
        const std::string& id = m.view->scene().blocks[static_cast<std::size_t>(item.block)].id;
        EXPECT_NEAR(item.color.alphaF(), id == "b" ? 1.0 : 0.35, 0.01) << id;
    }

    // Other options rebuild; the camera moves to the new home.
    RendererInputs physical = spatialWorldInputs(renamed, 2);
    // Both sizes of a node are equal here, so the mode itself has to trigger the rebuild, not a
    // changed value.
    physical.sizeMode = TreemapSizeMode::physical;
    m.view->setInputs(physical);
    EXPECT_EQ(m.view->sceneBuilds(), 3u);
    EXPECT_TRUE(m.view->isMoving());
    // The target is the new home already, although the shown camera is still travelling there, as
    // isMoving() has just confirmed.
    EXPECT_EQ(m.view->camera().position, m.view->homeCamera().position);
}

TEST(SpatialRenderer, ClicksToggleTheSelectionOnBlocksOnly) {
    SpatialWorld m(spatialWorldInputs(spatialThreeBlocks()));
    spatialClick(m.view.get(), spatialPointOn(*m.view, "b"));
    EXPECT_EQ(m.interaction.selected, "b");
    // The point is searched again instead of reused, and the second click on the selected block
    // clears the selection.
    spatialClick(m.view.get(), spatialPointOn(*m.view, "b"));
    EXPECT_FALSE(m.interaction.selected);
    spatialClick(m.view.get(), spatialPointOn(*m.view, "a"));
    // Stops the test here if a is not selected, since the loop below only proves something when
    // there is a selection to lose.
    ASSERT_EQ(m.interaction.selected, "a");

    const SpatialScene& scene = m.view->scene();
    const SpatialBlock& c = scene.blocks[scene.blockIndexByID.at("c")];
    // The floor's front edge, the front folder's ring, its label (before the block behind it) and
    // the background keep the selection.
    for (const QPoint at : {spatialWidgetPoint(*m.view, {0, 0, scene.floorSide / 2 - 0.1}),
                            spatialWidgetPoint(*m.view, {c.centre.x, 0.06, c.centre.z + 0.67}),
                            spatialWidgetPoint(*m.view, {c.centre.x, c.height + 0.2, c.centre.z}), QPoint(14, 3)}) {
        // A click that hit a block would either switch the selection or, on a itself, clear it, so
        // each miss shows up in the next check.
        spatialClick(m.view.get(), at);
        EXPECT_EQ(m.interaction.selected, "a") << at.x() << "," << at.y();
    }
    EXPECT_TRUE(m.interaction.zooms.empty());
}

TEST(SpatialRenderer, ADoubleClickTogglesThenZooms) {
    SpatialWorld m(spatialWorldInputs(spatialThreeBlocks()));
    const QPoint onB = spatialPointOn(*m.view, "b");
    // Qt reports a double click as press, release, double click, release. The first pair selects
    // b, and the closing release must not toggle it off again.
    spatialSendMouse(m.view.get(), QEvent::MouseButtonPress, onB);
    spatialSendMouse(m.view.get(), QEvent::MouseButtonRelease, onB);
    EXPECT_EQ(m.interaction.selected, "b");
    EXPECT_TRUE(m.interaction.zooms.empty());
    spatialSendMouse(m.view.get(), QEvent::MouseButtonDblClick, onB);
    spatialSendMouse(m.view.get(), QEvent::MouseButtonRelease, onB);
    EXPECT_EQ(m.interaction.selected, "b");
    EXPECT_EQ(m.interaction.zooms, std::vector<std::string>{"b"});
}

// The press lands at a fixed point and the release on block c. Selection follows from where the
// button comes up, even after a drag.
TEST(SpatialRenderer, ADragOrbitsAndItsReleaseIsAClick) {
    SpatialWorld m(spatialWorldInputs(spatialThreeBlocks()));
    const double distance = SpatialCameraMath::distanceToFocus(m.view->camera());
    const QPoint from(100, 300);
    spatialSendMouse(m.view.get(), QEvent::MouseButtonPress, from);
    spatialSendMouse(m.view.get(), QEvent::MouseMove, from + QPoint(150, 0));
    // Orbiting turns the camera around its focus, so the distance stays equal up to rounding while
    // the position moves sideways.
    EXPECT_NEAR(SpatialCameraMath::distanceToFocus(m.view->camera()), distance, 1e-9);
    EXPECT_GT(std::abs(m.view->camera().position.x), 1);
    // Looked up only after the drag, because the orbit has moved the blocks on screen.
    const QPoint onC = spatialPointOn(*m.view, "c");
    spatialSendMouse(m.view.get(), QEvent::MouseButtonRelease, onC);
    EXPECT_EQ(m.interaction.selected, "c");
}

// The first pixel whose channels differ by more than 2, as "x,y", or empty.
std::string spatialFirstDifference(const QImage& a, const QImage& b) {
    // Sizes are compared first, because the loops read both images with the bounds of the first.
    // The result is a string so that a failed comparison with "" prints the place.
    if (a.size() != b.size()) return "size";
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > 2 || std::abs(qGreen(p) - qGreen(q)) > 2 ||
                std::abs(qBlue(p) - qBlue(q)) > 2 || std::abs(qAlpha(p) - qAlpha(q)) > 2)
                return std::to_string(x) + "," + std::to_string(y);
        }
    }
    return {};
}

// While the camera moves the frame is drawn straight onto the device; it must show what the kept
// frame shows for the same camera, once the move is over.
TEST(SpatialRenderer, AMovingFrameMatchesTheKeptFrame) {
    SpatialWorld m(spatialWorldInputs(spatialThreeBlocks()));
    m.view->resize(620, 410);
    auto frameOf = [&](int ratio) {
        // The image has ratio times the pixels in each direction and the same logical size, so at
        // ratio 2 the view paints 1240 by 820 pixels for its 620 by 410.
        QImage image(m.view->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        // DrawChildren alone leaves out the window background, so the fill would show wherever the
        // view paints nothing. Both frames start from the same fill and stay comparable.
        image.fill(QColor(200, 40, 40));
        m.view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    for (const int ratio : {1, 2}) {
        SCOPED_TRACE(ratio);
        const QPoint from(100, 300);
        spatialSendMouse(m.view.get(), QEvent::MouseButtonPress, from);
        // The drag length depends on the ratio, 90 then 180 pixels, and the second drag starts
        // from the camera the first one left.
        spatialSendMouse(m.view.get(), QEvent::MouseMove, from + QPoint(90 * ratio, 10));
        const std::size_t paints = m.view->framePaints();
        // Must be taken between the move and the release: once the button is up the view paints
        // through its kept frame again.
        const QImage moving = frameOf(ratio);
        EXPECT_EQ(m.view->framePaints(), paints); // drawn directly, the kept frame untouched
        // A release on the floor's margin: no block, so nothing is selected and the camera stays.
        spatialSendMouse(m.view.get(), QEvent::MouseButtonRelease, QPoint(2, 2));
        const QImage kept = frameOf(ratio);
        // One more paint shows that the kept frame was refreshed for the new camera, not reused
        // from before the drag.
        EXPECT_EQ(m.view->framePaints(), paints + 1);
        EXPECT_EQ(spatialFirstDifference(moving, kept), "");
    }
}

TEST(SpatialRenderer, HoverFollowsThePointerAndLeavingClearsIt) {
    SpatialWorld m(spatialWorldInputs(spatialThreeBlocks()));
    m.move(spatialPointOn(*m.view, "a"));
    EXPECT_EQ(m.interaction.hovered, "a");
    // A move within the same block must not report again, so the count of writes is compared and
    // not just the hovered id.
    const int writes = m.interaction.hoverWrites;
    m.move(spatialPointOn(*m.view, "a") + QPoint(1, 0));
    EXPECT_EQ(m.interaction.hoverWrites, writes);
    m.leave();
    EXPECT_FALSE(m.interaction.hovered);
}

TEST(SpatialRenderer, TheWheelDollies) {
    SpatialWorld m(spatialWorldInputs(spatialThreeBlocks()));
    const double distance = SpatialCameraMath::distanceToFocus(m.view->camera());
    // An event with no pixel delta, as from a plain wheel: one step of 120 brings the camera 6 %
    // closer.
    QWheelEvent lines(QPointF(200, 200), m.view->mapToGlobal(QPointF(200, 200)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(m.view.get(), &lines);
    EXPECT_NEAR(SpatialCameraMath::distanceToFocus(m.view->camera()), distance * 0.94, 1e-9);
    // This event carries a pixel delta as well. Its angle step is as large as the first one's, yet
    // the distance grows by 12 %, so the pixel delta decides. Together the two give 0.94 * 1.12 =
    // 1.0528 of the starting distance.
    QWheelEvent precise(QPointF(200, 200), m.view->mapToGlobal(QPointF(200, 200)), QPoint(0, -10), QPoint(0, -120),
                        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(m.view.get(), &precise);
    EXPECT_NEAR(SpatialCameraMath::distanceToFocus(m.view->camera()), distance * 0.94 * 1.12, 1e-9);
    // The move is animated and ends where it aims.
    ASSERT_TRUE(test::waitUntil([&] { return !m.view->isMoving(); }));
    EXPECT_EQ(m.view->shownCamera().position, m.view->camera().position);
    m.view->resetCamera();
    ASSERT_TRUE(test::waitUntil([&] { return !m.view->isMoving(); }));
    EXPECT_EQ(m.view->shownCamera().position, m.view->homeCamera().position);
}

// The colour a face turned up shows, lit by the key light and the ambient light.
QColor spatialLitTop(const SpatialScene& scene, const QColor& diffuse) {
    // The key light adds 0.9 * 0.798 = 0.7182 to the ambient share. Each channel is capped at 1,
    // so with k = 1.1 a channel of 1.0 stays 1.0 and one of 0.5 becomes 0.55.
    const double k = scene.ambient / 1000 + 0.9 * 0.798;
    auto c = [k](double v) { return static_cast<float>(std::min(1.0, v * k)); };
    return QColor::fromRgbF(c(diffuse.redF()), c(diffuse.greenF()), c(diffuse.blueF()));
}

// Allows 3 steps of 255 per channel for rounding in blending and painting. Alpha is not compared.
bool spatialWithin3(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
           std::abs(a.blue() - b.blue()) <= 3;
}

TEST(SpatialRenderer, PixelsInBothSchemes) {
    for (const char* scheme : {"dark", "light"}) {
        SCOPED_TRACE(scheme);
        SpatialWorld m(spatialWorldInputs({spatialWorldNode("solo", "Solo", NodeKind::file, 5000)}), QSize(620, 410),
                       scheme);
        const SpatialScene& scene = m.view->scene();
        const SpatialBlock& block = scene.blocks[0];
        // At home a lone block's top lies above the view and the camera: look from higher up.
        spatialSendMouse(m.view.get(), QEvent::MouseButtonPress, QPoint(14, 3));
        // Dragging 200 pixels down raises the camera, and the dolly below moves it out to 1.5
        // times the distance so that the top face comes into view.
        spatialSendMouse(m.view.get(), QEvent::MouseMove, QPoint(14, 203));
        spatialSendMouse(m.view.get(), QEvent::MouseButtonRelease, QPoint(14, 203));
        m.view->dollyCamera(1.5);
        // The projected point and the grabbed image have to belong to the same camera, so the
        // animation must be over before either is taken.
        ASSERT_TRUE(test::waitUntil([&] { return !m.view->isMoving(); }));
        // A release counts as a click, so this makes sure the drag did not end on the block and
        // select it.
        ASSERT_FALSE(m.interaction.selected);
        const QPoint top = spatialTopOf(*m.view, "solo");
        QImage image = m.view->grab().toImage();
        EXPECT_TRUE(spatialWithin3(image.pixelColor(14, 3), scene.background));
        EXPECT_TRUE(spatialWithin3(image.pixelColor(top), spatialLitTop(scene, block.material.diffuse)))
            << image.pixelColor(top).name().toStdString() << " "
            << spatialLitTop(scene, block.material.diffuse).name().toStdString();

        // Dimmed to 0.35 over the background behind its top face.
        RendererInputs dimmed = spatialWorldInputs({spatialWorldNode("solo", "Solo", NodeKind::file, 5000)});
        // The set names another id, so the lone block is unrelated and gets dimmed. Nodes and
        // revision are unchanged, which keeps the scene and the references into it valid.
        dimmed.relatedNodeIDs = std::make_shared<const std::set<std::string>>(std::set<std::string>{"other"});
        m.view->setInputs(dimmed);
        image = m.view->grab().toImage();
        QColor translucent = spatialLitTop(scene, block.material.diffuse);
        // Blending keeps 35 % of the lit colour and 65 % of the background: a channel of 200 over
        // 20 becomes 70 + 13 = 83.
        translucent.setAlphaF(0.35f);
        EXPECT_TRUE(spatialWithin3(image.pixelColor(top), test::over(translucent, scene.background)))
            << image.pixelColor(top).name().toStdString();
    }
}

// --- the host: frame, buttons and proxy ---------------------------------------------------------

TEST(StorageTreemapSpatial, ButtonsReachTheCurrentViewAndNothingBeforeOne) {
    test::RecordingInteraction interaction;
    StorageTreemap host(standardRenderers(), interaction, nullptr, standardRendererOverlays());
    host.resize(700, 450);
    RendererInputs inputs = spatialWorldInputs(spatialThreeBlocks());
    // Starts in another mode, so that the overlay for the 3-D view can be seen to appear only
    // along with its view.
    inputs.viewMode = TreemapViewMode::icicle;
    host.setInputs(inputs);
    // Needed for the visibility checks, since a child widget counts as visible only while its
    // parents are shown.
    host.show();
    // No 3-D view yet: no buttons.
    EXPECT_EQ(host.overlay(RendererKind::spatial), nullptr);

    inputs.viewMode = TreemapViewMode::spatial;
    host.setInputs(inputs);
    auto* world = dynamic_cast<SpatialRenderer*>(host.renderer());
    ASSERT_NE(world, nullptr);
    auto* buttons = dynamic_cast<SpatialCameraButtons*>(host.overlay(RendererKind::spatial));
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->proxy().renderer(), world);
    EXPECT_TRUE(buttons->isVisible());
    // 18 from the frame's right and bottom; the frame is inset 10 left, right and bottom.
    EXPECT_EQ(buttons->geometry(), QRect(700 - 10 - 18 - 30, 450 - 10 - 18 - 100, 30, 100));
    EXPECT_EQ(buttons->button(0)->toolTip(), QStringLiteral("Näher heran"));
    EXPECT_EQ(buttons->button(1)->toolTip(), QStringLiteral("Weiter weg"));
    EXPECT_EQ(buttons->button(2)->toolTip(), QStringLiteral("Ansicht zurücksetzen"));
    EXPECT_EQ(world->canvasRect(), QRectF(10, 0, 680, 440));

    const double home = SpatialCameraMath::distanceToFocus(world->camera());
    QTest::mouseClick(buttons->button(0), Qt::LeftButton);
    EXPECT_NEAR(SpatialCameraMath::distanceToFocus(world->camera()), home * 0.78, 1e-9);
    QTest::mouseClick(buttons->button(1), Qt::LeftButton);
    // The two steps are not exact inverses: 0.78 * 1.28 = 0.9984, so closer and away again ends
    // slightly nearer than home.
    EXPECT_NEAR(SpatialCameraMath::distanceToFocus(world->camera()), home * 0.78 * 1.28, 1e-9);
    QTest::mouseClick(buttons->button(2), Qt::LeftButton);
    EXPECT_EQ(world->camera().position, world->homeCamera().position);

    // A round trip through another mode: the buttons hide, then reach the new view.
    inputs.viewMode = TreemapViewMode::hierarchical;
    host.setInputs(inputs);
    EXPECT_FALSE(buttons->isVisible());
    EXPECT_EQ(buttons->proxy().renderer(), nullptr);
    // With no view behind the proxy this call must do nothing, now or later. Were it kept for the
    // next view, the distance below would be 0.39 of home and not 0.78.
    buttons->proxy().dolly(0.5);
    inputs.viewMode = TreemapViewMode::spatial;
    host.setInputs(inputs);
    // Fetched again from the host. The old world pointer is not used after the mode change, as its
    // view is no longer the current one.
    auto* second = dynamic_cast<SpatialRenderer*>(host.renderer());
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(buttons->isVisible());
    QTest::mouseClick(buttons->button(0), Qt::LeftButton);
    EXPECT_NEAR(SpatialCameraMath::distanceToFocus(second->camera()), home * 0.78, 1e-9);

    // The buttons paint themselves: black 0.45 over the scene.
    const QImage below = second->grab().toImage();
    const QImage shown = host.grab().toImage();
    const QPoint probe = buttons->geometry().topLeft() + QPoint(4, 15);
    // Black at 0.45 leaves 55 % of each channel, so 200 becomes 110.
    QColor veil(0, 0, 0);
    veil.setAlphaF(0.45f);
    EXPECT_TRUE(spatialWithin3(shown.pixelColor(probe), test::over(veil, below.pixelColor(probe))))
        << shown.pixelColor(probe).name().toStdString();
}

} // namespace
} // namespace quorvane::app
