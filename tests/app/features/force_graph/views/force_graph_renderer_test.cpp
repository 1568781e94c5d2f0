/*
 * Drives a mounted force graph widget with simulated mouse events and reads back its pixels. A
 * recording interaction takes what the view reports (hover, selection, zoom) and can also feed a
 * hover into it, while the view's own layout supplies the points to click and to sample. Bodies
 * are found by node id, and the hub as the first body, so the tests hold no fixed coordinates.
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
#include "app/features/force_graph/views/force_graph_renderer.h"
#include "app/features/shared/analytic_views.h"
#include "app/features/shared/foreground_styles.h"
#include "app/features/shared/treemap_color_resolver.h"
#include "canvas_fixture_trees.h"
#include "mounted_renderer.h"
#include "pixel_probe.h"
#include "recording_interaction.h"

namespace quorvane::app {
namespace {

struct ForceMounted : test::MountedRenderer<ForceGraphRenderer> {
    using test::MountedRenderer<ForceGraphRenderer>::MountedRenderer;

    // The reference points into the view's layout, so look the body up again once the view has new
    // inputs. An unknown id records a failure and falls back to the first body, which needs a list
    // that is not empty.
    const ForceGraphLayout::Body& body(const std::string& id) {
        const ForceGraphLayout& graph = view->layout();
        for (const auto& b : graph.bodies()) {
            if (b.node && graph.node(b).id == id) return b;
        }
        ADD_FAILURE() << "no body " << id;
        return graph.bodies().front();
    }
    QPoint centreOf(const std::string& id) { return at(body(id).position); }
};

TEST(ForceGraphRenderer, HoverClicksAndOnlyFoldersZoomTheHubIsNeverHit) {
    test::ShortDoubleClickInterval interval;
    ForceMounted m(test::forceViewInputs());
    const auto& bodies = m.view->layout().bodies();
    ASSERT_EQ(bodies.size(), 4u);
    m.move(m.at(bodies[0].position));
    EXPECT_EQ(m.interaction.hovered, std::nullopt);
    m.move(m.centreOf("inner"));
    EXPECT_EQ(m.interaction.hovered, "inner");
    m.move(m.centreOf("loose"));
    EXPECT_EQ(m.interaction.hovered, "loose");
    m.leave();
    EXPECT_EQ(m.interaction.hovered, std::nullopt);

    QTest::mouseClick(m.view.get(), Qt::LeftButton, {}, m.centreOf("loose"));
    ASSERT_TRUE(test::waitUntil([&] { return m.interaction.selected == "loose"; }));
    QTest::mouseClick(m.view.get(), Qt::LeftButton, {}, m.at(bodies[0].position)); // the hub: nothing
    // No change is expected, so there is no condition to wait for; the pause gives a late one time
    // to appear before the selection is compared.
    QTest::qWait(300);
    EXPECT_EQ(m.interaction.selected, "loose");
    // A click on the body already selected clears the selection.
    QTest::mouseClick(m.view.get(), Qt::LeftButton, {}, m.centreOf("loose"));
    ASSERT_TRUE(test::waitUntil([&] { return m.interaction.selected == std::nullopt; }));

    QTest::mouseDClick(m.view.get(), Qt::LeftButton, {}, m.centreOf("loose"));
    QTest::mouseDClick(m.view.get(), Qt::LeftButton, {}, m.centreOf("inner"));
    EXPECT_TRUE(m.interaction.zooms.empty());
    QTest::mouseDClick(m.view.get(), Qt::LeftButton, {}, m.centreOf("folder"));
    EXPECT_EQ(m.interaction.zooms, (std::vector<std::string>{"folder"}));
}

TEST(ForceGraphRenderer, PixelsShowTheHubBodiesAndDimming) {
    for (const char* scheme : {"dark", "light"}) {
        SCOPED_TRACE(scheme);
        const ColorScheme colors = std::string(scheme) == "dark" ? ColorScheme::dark : ColorScheme::light;
        RendererInputs in = test::forceViewInputs();
        // Labels are off so that no text covers the pixels sampled at the centres.
        in.labelMode = TreemapLabelMode::none;
        ForceMounted m(in, {620, 410}, scheme);
        const QColor canvas = AnalyticViews::canvasBackground(colors);
        const auto& nodes = *in.nodes;
        const QColor loose = TreemapColorResolver::color(nodes[2], in.colorMode, in.palette);
        QImage shot = m.image();
        QColor hub = secondaryForeground(colors);
        hub.setAlphaF(hub.alphaF() * 0.7f);
        // Inside the dot, 3 points off its centre away from both edges, which end in the centre.
        const QPointF hubCentre = m.view->layout().bodies()[0].position;
        // Adds the unit vectors from folder and from loose towards the hub, then scales the sum to
        // length 1. With folder to the right and loose below, (−1, 0) + (0, −1) becomes about
        // (−0.71, −0.71), so the probe sits 2.1 to the left and above. The two must not lie
        // exactly opposite each other, or the sum has no direction.
        QPointF away = (hubCentre - m.body("folder").position) / QLineF(hubCentre, m.body("folder").position).length() +
                       (hubCentre - m.body("loose").position) / QLineF(hubCentre, m.body("loose").position).length();
        away /= QLineF(QPointF(), away).length();
        const QPoint hubAt = m.at(hubCentre + away * 3);
        EXPECT_TRUE(test::near(shot.pixelColor(hubAt), test::over(hub, canvas)))
            << shot.pixelColor(hubAt).name().toStdString();
        EXPECT_TRUE(test::near(shot.pixelColor(m.centreOf("loose")), loose));
        // Related elsewhere: 30 %, unless hovered.
        in.relatedNodeIDs = std::make_shared<const std::set<std::string>>(std::set<std::string>{"folder"});
        // loose is not in the new set and so is dimmed. The image is taken anew because shot still
        // holds the earlier pixels.
        m.view->setInputs(in);
        shot = m.image();
        QColor dimmed = loose;
        dimmed.setAlphaF(0.3f);
        EXPECT_TRUE(test::near(shot.pixelColor(m.centreOf("loose")), test::over(dimmed, canvas)))
            << shot.pixelColor(m.centreOf("loose")).name().toStdString();
        // Hover comes through the interaction here, not the mouse, and outranks the dimming while
        // the related set stays in place.
        m.interaction.setHoveredNodeID("loose");
        shot = m.image();
        EXPECT_TRUE(test::near(shot.pixelColor(m.centreOf("loose")), loose));
        // The hovered outline is white, 2 wide, on the circle's edge.
        const auto& body = m.body("loose");
        // The rightmost point of the circle. A stroke 2 wide reaches 1 to either side of it, which
        // leaves room for rounding to a whole pixel.
        const QPoint edge = m.at(body.position + QPointF(body.radius, 0));
        EXPECT_GT(shot.pixelColor(edge).lightness(), 215) << shot.pixelColor(edge).name().toStdString();
    }
}

} // namespace
} // namespace quorvane::app
