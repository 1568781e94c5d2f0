/*
 * Drives a mounted radial tree view with simulated mouse events and compares its rendered pixels
 * with expected colours. Points to click or probe come from the view's own layout, so they follow
 * the geometry in use. What the view reports is read from the fixture's interaction object, which
 * also feeds a hovered node back in for the pixel test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QImage>
#include <QLineF>
#include <QTest>

#include "app/design/app_theme.h"
#include "app/features/radial_tree/views/radial_tree_renderer.h"
#include "app/features/shared/analytic_views.h"
#include "app/features/shared/treemap_color_resolver.h"
#include "canvas_fixture_trees.h"
#include "mounted_renderer.h"
#include "pixel_probe.h"
#include "recording_interaction.h"

namespace quorvane::app {
namespace {

// Finds nodes by ID in the mounted view's layout. spot gives the position in layout coordinates,
// and dot passes it through at to get the whole point that mouse events need.
struct RadialTreeMounted : test::MountedRenderer<RadialTreeRenderer> {
    using test::MountedRenderer<RadialTreeRenderer>::MountedRenderer;

    const RadialTreeLayout::TreeNode& tree(const std::string& id) {
        const RadialTreeLayout& layout = view->layout();
        for (const auto& node : layout.nodes()) {
            if (layout.node(node).id == id) return node;
        }
        ADD_FAILURE() << "no node " << id;
        return layout.nodes().front();
    }
    QPointF spot(const std::string& id) { return RadialTreeLayout::position(tree(id), view->layout().centre()); }
    QPoint dot(const std::string& id) { return at(spot(id)); }
};

TEST(RadialTreeRenderer, HoverClicksAndFoldersZoomEvenAtDepthThree) {
    test::ShortDoubleClickInterval interval;
    RadialTreeMounted m(test::radialTreeViewInputs());
    ASSERT_EQ(m.view->layout().nodes().size(), 5u);
    m.move(m.dot("deep"));
    EXPECT_EQ(m.interaction.hovered, "deep");
    // The centre holds no node, so moving there must clear the hover without the pointer leaving
    // the view.
    m.move(m.at(m.view->layout().centre()));
    EXPECT_EQ(m.interaction.hovered, std::nullopt);
    m.move(m.dot("side"));
    EXPECT_EQ(m.interaction.hovered, "side");
    m.leave();
    EXPECT_EQ(m.interaction.hovered, std::nullopt);

    QTest::mouseClick(m.view.get(), Qt::LeftButton, {}, m.dot("loose"));
    // The selection is waited for, not read at once. The second click may only follow when it is
    // set, since that click is meant to toggle it off.
    ASSERT_TRUE(test::waitUntil([&] { return m.interaction.selected == "loose"; }));
    QTest::mouseClick(m.view.get(), Qt::LeftButton, {}, m.dot("loose"));
    ASSERT_TRUE(test::waitUntil([&] { return m.interaction.selected == std::nullopt; }));

    QTest::mouseDClick(m.view.get(), Qt::LeftButton, {}, m.dot("side"));
    EXPECT_TRUE(m.interaction.zooms.empty());
    QTest::mouseDClick(m.view.get(), Qt::LeftButton, {}, m.dot("deep"));
    // Comparing the whole list also shows that the double click on "side" added no zoom.
    EXPECT_EQ(m.interaction.zooms, (std::vector<std::string>{"deep"}));
}

TEST(RadialTreeRenderer, PixelsShowDotsDimmingAndTheHoveredBranch) {
    for (const char* scheme : {"dark", "light"}) {
        SCOPED_TRACE(scheme);
        const ColorScheme colors = std::string(scheme) == "dark" ? ColorScheme::dark : ColorScheme::light;
        RendererInputs in = test::radialTreeViewInputs();
        // Without labels no text can cover the probed pixels.
        in.labelMode = TreemapLabelMode::none;
        RadialTreeMounted m(in, {620, 410}, scheme);
        const QColor canvas = AnalyticViews::canvasBackground(colors);
        const auto& nodes = *in.nodes;
        // Index 4 must be the fixture's "loose" node, whose dot is probed below.
        const QColor loose = TreemapColorResolver::color(nodes[4], in.colorMode, in.palette);
        QImage shot = m.image();
        // Just inside the dot, on the side away from its branch (which comes from the centre).
        const QPointF centre = m.view->layout().centre();
        // A vector of length 1 from the centre towards the dot; twice that lands 2 points past the
        // dot's middle.
        const QPointF outward = (m.spot("loose") - centre) / QLineF(centre, m.spot("loose")).length();
        const QPoint inDot = m.at(m.spot("loose") + outward * 2);
        EXPECT_TRUE(test::near(shot.pixelColor(inDot), loose)) << shot.pixelColor(inDot).name().toStdString();
        // The branch to "loose" halfway out: 1 point in the scheme's link colour; hovered, 2 in the fill.
        const QPoint midway = m.at(centre + (m.spot("loose") - centre) * 0.5);
        const QColor plain = test::over(AnalyticViews::linkColor(colors), canvas);
        const QColor plainPixel = shot.pixelColor(midway);
        EXPECT_LE(std::abs(plainPixel.lightness() - canvas.lightness()), 20);
        m.interaction.setHoveredNodeID("loose");
        shot = m.image();
        const QColor hoveredPixel = shot.pixelColor(midway);
        // If the plain link differs from the canvas by 12 in lightness, the hovered one must
        // differ by more than 32.
        EXPECT_GT(std::abs(hoveredPixel.lightness() - canvas.lightness()),
                  std::abs(plain.lightness() - canvas.lightness()) + 20)
            << hoveredPixel.name().toStdString();
        // The hover is cleared so that only the related set can change the next picture.
        m.interaction.setHoveredNodeID(std::nullopt);
        // Related elsewhere: 30 %.
        in.relatedNodeIDs = std::make_shared<const std::set<std::string>>(std::set<std::string>{"top"});
        // Only "top" is related now, so "loose" must be drawn faded.
        m.view->setInputs(in);
        shot = m.image();
        QColor dimmed = loose;
        // Blended by hand: a channel of 200 over a canvas of 20 gives 0.3 × 200 + 0.7 × 20 = 74.
        dimmed.setAlphaF(0.3f);
        EXPECT_TRUE(test::near(shot.pixelColor(inDot), test::over(dimmed, canvas)))
            << shot.pixelColor(inDot).name().toStdString();
    }
}

} // namespace
} // namespace quorvane::app
