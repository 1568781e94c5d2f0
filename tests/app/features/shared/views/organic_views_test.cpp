/*
 * Checks the Voronoi and circle-packing renderers against one small node tree: which shape the
 * pointer hits, what clicks and double clicks report, when a layout is computed again and which
 * colours reach the pixels. A mounted view writes hover, selection and zooms to the recording
 * interaction, where the tests read them. Positions mostly come from the view's own cells or
 * circles and pass through at() before they are used as widget points. The pixel tests blend the
 * expected colour over the canvas background themselves and compare it with a sampled pixel.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QStyle>
#include <QTest>

#include "app/design/app_theme.h"
#include "app/features/circle_packing/views/circle_packing_renderer.h"
#include "app/features/shared/analytic_views.h"
#include "app/features/shared/treemap_color_resolver.h"
#include "app/features/voronoi/polygon_math.h"
#include "app/features/voronoi/views/voronoi_renderer.h"
#include "mounted_renderer.h"
#include "pixel_probe.h"
#include "recording_interaction.h"
#include "view_node.h"

namespace quorvane::app {
namespace {

// A folder with two files of its own, a file, a volume and a package at the top level.
RendererInputs organicInputs(std::int64_t revision = 1) {
    RendererInputs in;
    // The order matters, because the pixel tests pick nodes by index: 0 is dir, 3 is file, 4 is
    // vol and 5 is pkg. The sizes of dir/a and dir/b add up to the 6000 of dir. dir/b is a
    // directory without children, so it tests zooming by kind and not by content.
    in.nodes = std::make_shared<const std::vector<ScanNode>>(std::vector<ScanNode>{
        test::viewNode("dir", "root", NodeKind::directory, 6000), test::viewNode("dir/a", "dir", NodeKind::file, 4000),
        test::viewNode("dir/b", "dir", NodeKind::directory, 2000), test::viewNode("file", "root", NodeKind::file, 3000),
        test::viewNode("vol", "root", NodeKind::volume, 2000), test::viewNode("pkg", "root", NodeKind::package, 1500)});
    // Labels are off so that no text covers the shape centres where pixels are sampled.
    in.labelMode = TreemapLabelMode::none;
    in.revision = revision;
    return in;
}

template <class Renderer>
struct OrganicMounted : test::MountedRenderer<Renderer> {
    using test::MountedRenderer<Renderer>::MountedRenderer;
};

// Gives a point for the pointer in layout coordinates; callers convert it with at(). The tests
// rely on the centroid lying inside its cell, which holds for convex polygons. An unknown id
// records a failure and yields (0, 0), so the test carries on instead of crashing.
QPointF voronoiCentroid(VoronoiRenderer& view, const std::string& id) {
    for (const auto& cell : view.cells()) {
        if (cell.node.id == id) return PolygonMath::centroid(cell.polygon);
    }
    ADD_FAILURE() << "no cell " << id;
    return {};
}

TEST(VoronoiRenderer, HoverClickAndDoubleClickOnlyIntoFoldersAndPackages) {
    test::ShortDoubleClickInterval interval;
    OrganicMounted<VoronoiRenderer> m(organicInputs());
    // Only the direct children of the root become cells: dir, file, vol and pkg. The two nodes
    // inside dir get none until dir is the zoom root.
    ASSERT_EQ(m.view->cells().size(), 4u);
    m.move(m.at(voronoiCentroid(*m.view, "file")));
    EXPECT_EQ(m.interaction.hovered, "file");
    m.move(m.at(voronoiCentroid(*m.view, "dir")));
    EXPECT_EQ(m.interaction.hovered, "dir");
    // One write for each of the two cells entered. The count is read before leave(), which changes
    // the hovered value once more.
    EXPECT_EQ(m.interaction.hoverWrites, 2);
    m.leave();
    EXPECT_EQ(m.interaction.hovered, std::nullopt);

    QTest::mouseClick(m.view.get(), Qt::LeftButton, {}, m.at(voronoiCentroid(*m.view, "file")));
    // Polls for the selection, since it need not be set by the time mouseClick() returns. The
    // second click, on the item now selected, has to clear it again.
    ASSERT_TRUE(test::waitUntil([&] { return m.interaction.selected == "file"; }));
    QTest::mouseClick(m.view.get(), Qt::LeftButton, {}, m.at(voronoiCentroid(*m.view, "file")));
    ASSERT_TRUE(test::waitUntil([&] { return m.interaction.selected == std::nullopt; }));

    // The order of ids is also the order expected in zooms. A volume is a container too, yet like
    // the file it must not report a zoom.
    for (const char* id : {"file", "vol", "dir", "pkg"}) {
        QTest::mouseDClick(m.view.get(), Qt::LeftButton, {}, m.at(voronoiCentroid(*m.view, id)));
    }
    EXPECT_EQ(m.interaction.zooms, (std::vector<std::string>{"dir", "pkg"}));
}

TEST(VoronoiRenderer, OnlyRevisionZoomSizeModeAndSizeLayOutAgain) {
    OrganicMounted<VoronoiRenderer> m(organicInputs(), {620, 410});
    // Painting once first makes sure the initial layout is already counted, so the later
    // differences come from the changes alone.
    m.view->repaint();
    const std::size_t layouts = m.view->layoutComputations();
    RendererInputs changed = organicInputs();
    changed.colorMode = TreemapColorMode::risk;
    changed.labelMode = TreemapLabelMode::nameAndSize;
    changed.palette = AppTheme::TreemapPalette::tiefsee;
    changed.relatedNodeIDs = std::make_shared<const std::set<std::string>>(std::set<std::string>{"dir"});
    // Colour mode, label mode, palette and related ids change together, followed by selection and
    // hover. If any of them triggered a layout, the count below would differ.
    m.view->setInputs(changed);
    m.interaction.selected = "file";
    m.move(m.at(voronoiCentroid(*m.view, "dir")));
    m.view->repaint();
    EXPECT_EQ(m.view->layoutComputations(), layouts);
    changed.zoomRootID = "dir";
    m.view->setInputs(changed);
    m.view->repaint();
    EXPECT_EQ(m.view->layoutComputations(), layouts + 1);
    ASSERT_EQ(m.view->cells().size(), 2u);
    EXPECT_EQ(m.view->cells()[0].node.id, "dir/a");
    // The node vector is still the same object, so the revision number alone has to cause this
    // layout.
    changed.revision = 2;
    m.view->setInputs(changed);
    m.view->repaint();
    EXPECT_EQ(m.view->layoutComputations(), layouts + 2);
    // Only the height changes, from 410 to 300, and that is enough for one more layout.
    m.view->resize(620, 300);
    m.view->repaint();
    EXPECT_EQ(m.view->layoutComputations(), layouts + 3);
}

TEST(VoronoiRenderer, PixelsShowDimmedCellsAt24PercentInBothSchemes) {
    for (const char* scheme : {"dark", "light"}) {
        SCOPED_TRACE(scheme);
        const ColorScheme colors = std::string(scheme) == "dark" ? ColorScheme::dark : ColorScheme::light;
        RendererInputs in = organicInputs();
        // With this set present, a node keeps its full colour if it is related or hovered. Here
        // dir is related, vol is hovered, and file is neither, so file is the dimmed one.
        in.relatedNodeIDs = std::make_shared<const std::set<std::string>>(std::set<std::string>{"dir"});
        OrganicMounted<VoronoiRenderer> m(in, {620, 410}, scheme);
        m.interaction.hovered = "vol";
        const QImage image = m.image();
        const QColor canvas = AnalyticViews::canvasBackground(colors);
        const auto colourOf = [&](std::size_t node) {
            return TreemapColorResolver::color((*in.nodes)[node], in.colorMode, in.palette);
        };
        QColor dimmed = colourOf(3);
        // For example, a channel of 200 over a canvas value of 20 gives 0.24 × 200 + 0.76 × 20,
        // about 63.
        dimmed.setAlphaF(0.24f);
        const QPoint file = m.at(voronoiCentroid(*m.view, "file"));
        EXPECT_TRUE(test::near(image.pixelColor(file), test::over(dimmed, canvas)))
            << image.pixelColor(file).name().toStdString();
        // Related and hovered cells at full colour.
        const QPoint dir = m.at(voronoiCentroid(*m.view, "dir"));
        EXPECT_TRUE(test::near(image.pixelColor(dir), colourOf(0))) << image.pixelColor(dir).name().toStdString();
        const QPoint vol = m.at(voronoiCentroid(*m.view, "vol"));
        EXPECT_TRUE(test::near(image.pixelColor(vol), colourOf(4))) << image.pixelColor(vol).name().toStdString();
        // The cells tile the canvas: no background shows between them.
        EXPECT_FALSE(test::near(image.pixelColor(m.at(QPointF(300, 5))), canvas));
    }
}

// The returned reference points into the view's layout, so copy what has to survive a call to
// setInputs() or a resize. For an unknown id it refers to a static empty circle, which keeps the
// reference valid after the failure is recorded.
const CirclePackingLayout::PackedCircle& organicCircleOf(CirclePackingRenderer& view, const std::string& id) {
    for (const auto& circle : view.layout().circles) {
        if (circle.node.id == id) return circle;
    }
    ADD_FAILURE() << "no circle " << id;
    static const CirclePackingLayout::PackedCircle none;
    return none;
}

TEST(CirclePackingRenderer, InnerCirclesWinHitsAndOnlyFoldersZoom) {
    test::ShortDoubleClickInterval interval;
    OrganicMounted<CirclePackingRenderer> m(organicInputs(), {620, 410});
    const auto& layout = m.view->layout();
    // Both levels are packed at the same time, so all six nodes have a circle, where the Voronoi
    // view shows four cells for the same input.
    ASSERT_EQ(layout.circles.size(), 6u); // dir with its two, file, vol, pkg (no children)
    const auto& dir = organicCircleOf(*m.view, "dir");
    m.move(m.at(organicCircleOf(*m.view, "dir/a").center));
    EXPECT_EQ(m.interaction.hovered, "dir/a");
    // Inside the folder's rim, outside the inner circles (they fill at most 80 % of its radius).
    m.move(m.at(dir.center + QPointF(0, dir.radius * 0.9)));
    EXPECT_EQ(m.interaction.hovered, "dir");
    // The corner of the canvas lies outside every circle.
    m.move(m.at(QPointF(3, 3)));
    EXPECT_EQ(m.interaction.hovered, std::nullopt);

    QTest::mouseClick(m.view.get(), Qt::LeftButton, {}, m.at(organicCircleOf(*m.view, "file").center));
    ASSERT_TRUE(test::waitUntil([&] { return m.interaction.selected == "file"; }));
    QTest::mouseClick(m.view.get(), Qt::LeftButton, {}, m.at(QPointF(3, 3)));
    // A change that must not happen cannot be polled for. The pause gives a delayed selection
    // change time to show itself before the check that the empty corner left the selection alone.
    QTest::qWait(250);
    EXPECT_EQ(m.interaction.selected, "file");

    // Neither dir/b nor pkg has children, yet both zoom, so the node's kind decides. The files and
    // the volume must stay out of the list.
    for (const char* id : {"file", "vol", "dir/a", "dir/b", "pkg"}) {
        QTest::mouseDClick(m.view.get(), Qt::LeftButton, {}, m.at(organicCircleOf(*m.view, id).center));
    }
    // An inner folder zooms two levels down at once.
    EXPECT_EQ(m.interaction.zooms, (std::vector<std::string>{"dir/b", "pkg"}));
}

TEST(CirclePackingRenderer, AZoomStartsTheTransitionSizeModeAndRevisionDoNot) {
    OrganicMounted<CirclePackingRenderer> m(organicInputs(), {620, 410});
    m.view->repaint();
    EXPECT_EQ(m.view->transitionProgress(), 1);
    EXPECT_FALSE(m.view->transitionAnchor()); // not on first show
    // This is a copy, because the inputs set below replace the view's layout. The centre on the
    // next line is copied for the same reason.
    const auto before = m.view->layout().circles;
    const QPointF dirCentre = organicCircleOf(*m.view, "dir").center;

    RendererInputs in = organicInputs();
    in.sizeMode = TreemapSizeMode::physical;
    // Two separate updates, first the size mode and then the revision. Neither may leave the
    // resting progress of 1 or set an anchor.
    m.view->setInputs(in);
    in.revision = 2;
    m.view->setInputs(in);
    EXPECT_EQ(m.view->transitionProgress(), 1);
    EXPECT_FALSE(m.view->transitionAnchor());

    const std::size_t layouts = m.view->layoutComputations();
    in.zoomRootID = "dir";
    m.view->setInputs(in);
    ASSERT_TRUE(m.view->transitionAnchor());
    // dirCentre was taken before the size mode and the revision changed, so this also requires
    // that those updates left dir where it was.
    EXPECT_EQ(*m.view->transitionAnchor(), dirCentre);
    ASSERT_EQ(m.view->previousCircles().size(), before.size());
    EXPECT_EQ(m.view->previousCircles()[0].node.id, "dir");
    // A style that reports a duration of 0 has animations switched off. The progress then has to
    // be 1 at once, so the expected value depends on the platform's style.
    const bool animated = m.view->style()->styleHint(QStyle::SH_Widget_Animation_Duration, nullptr, m.view.get()) > 0;
    EXPECT_EQ(m.view->transitionProgress(), animated ? 0 : 1);
    EXPECT_TRUE(test::waitUntil([&] { return m.view->transitionProgress() == 1; }));
    // The whole transition costs one layout. Its frames must move between the old and the new
    // circles without computing positions again.
    EXPECT_EQ(m.view->layoutComputations(), layouts + 1);

    // Mid-transition a click hits the final position, not the drawn one.
    in.zoomRootID = std::nullopt;
    m.view->setInputs(in);
    EXPECT_EQ(*m.view->transitionAnchor(), QPointF(300, 200)); // no circle of the top level: the centre
    m.view->setTransitionProgress(0.3);
    // layout() already holds the target positions while the transition runs, so this centre is
    // where the circle will end up and not where it is drawn at 0.3.
    const auto& file = organicCircleOf(*m.view, "file");
    m.move(m.at(file.center));
    EXPECT_EQ(m.interaction.hovered, "file");
}

TEST(CirclePackingRenderer, PixelsShowFolderCirclesAt34PercentInBothSchemes) {
    for (const char* scheme : {"dark", "light"}) {
        SCOPED_TRACE(scheme);
        const ColorScheme colors = std::string(scheme) == "dark" ? ColorScheme::dark : ColorScheme::light;
        RendererInputs in = organicInputs();
        OrganicMounted<CirclePackingRenderer> m(in, {620, 410}, scheme);
        const QColor canvas = AnalyticViews::canvasBackground(colors);
        const auto colourOf = [&](std::size_t node) {
            return TreemapColorResolver::color((*in.nodes)[node], in.colorMode, in.palette);
        };
        QImage image = m.image();
        // The package has no children: its circle is the 34 % fill alone.
        QColor container = colourOf(5);
        container.setAlphaF(0.34f);
        const QPoint pkg = m.at(organicCircleOf(*m.view, "pkg").center);
        EXPECT_TRUE(test::near(image.pixelColor(pkg), test::over(container, canvas)))
            << image.pixelColor(pkg).name().toStdString();
        const QPoint file = m.at(organicCircleOf(*m.view, "file").center);
        // A file has no translucent fill: its centre shows the resolved colour itself, unlike the
        // package above.
        EXPECT_TRUE(test::near(image.pixelColor(file), colourOf(3))) << image.pixelColor(file).name().toStdString();
        EXPECT_TRUE(test::near(image.pixelColor(m.at(QPointF(3, 3))), canvas));
        // Unrelated and not hovered: 30 % of that.
        in.relatedNodeIDs = std::make_shared<const std::set<std::string>>(std::set<std::string>{"file"});
        m.view->setInputs(in);
        image = m.image();
        // The two factors multiply: 0.34 × 0.3 gives an alpha of 0.102. The related set now holds
        // just file, which makes pkg unrelated.
        container.setAlphaF(0.34f * 0.3f);
        EXPECT_TRUE(test::near(image.pixelColor(pkg), test::over(container, canvas)))
            << image.pixelColor(pkg).name().toStdString();
        // Hovering lifts the dimming although pkg is still unrelated, so the fill goes back to 34
        // %.
        m.interaction.hovered = "pkg";
        image = m.image();
        container.setAlphaF(0.34f);
        EXPECT_TRUE(test::near(image.pixelColor(pkg), test::over(container, canvas)))
            << image.pixelColor(pkg).name().toStdString();
    }
}

// At rest the circles and labels are drawn once into a layer and the labels placed once: a frame
// after a new label mode, size mode or a moment of a zoom transition shows what a new view shows.
TEST(CirclePackingRenderer, AFrameDrawnAgainShowsWhatANewViewShows) {
    // Renders the given inputs in a renderer that has no earlier frames. Its image is the
    // reference for a view that has been through several changes.
    const auto fresh = [](const RendererInputs& in, std::optional<double> progress) {
        OrganicMounted<CirclePackingRenderer> m(in, {620, 410});
        if (progress) m.view->setTransitionProgress(*progress);
        return m.image();
    };
    RendererInputs in = organicInputs();
    OrganicMounted<CirclePackingRenderer> m(in, {620, 410});
    (void)m.image();
    // A frame without labels has already been drawn by now, so whatever the view kept from it has
    // to give way to the new label mode.
    in.labelMode = TreemapLabelMode::nameAndSize;
    m.view->setInputs(in);
    const QImage labelled = m.image();
    // The images are compared for exact equality, not with the tolerance of near(), so a single
    // stale pixel fails the test.
    EXPECT_TRUE(labelled == fresh(in, std::nullopt));
    in.sizeMode = TreemapSizeMode::physical;
    in.revision = 2;
    m.view->setInputs(in);
    EXPECT_TRUE(m.image() == fresh(in, std::nullopt));
    // Back to the first mode: the labels the first placement gave.
    in.labelMode = TreemapLabelMode::none;
    m.view->setInputs(in);
    in.labelMode = TreemapLabelMode::nameAndSize;
    // The size mode goes back to logical while the revision stays at 2. The result must still
    // match the image taken at revision 1.
    in.sizeMode = TreemapSizeMode::logical;
    m.view->setInputs(in);
    EXPECT_TRUE(m.image() == labelled);
    // Half way through a zoom's transition, and at its end.
    in.zoomRootID = "dir";
    m.view->setInputs(in);
    m.view->setTransitionProgress(0.5);
    const QImage moving = m.image();
    // Makes sure the half-way frame was really drawn anew; otherwise the end-state check would say
    // little about leaving a transition.
    EXPECT_FALSE(moving == labelled);
    m.view->setTransitionProgress(1);
    // The reference view starts out zoomed and has had no transition, so nothing of the moving
    // frames may remain at progress 1.
    EXPECT_TRUE(m.image() == fresh(in, std::nullopt));
}

} // namespace
} // namespace quorvane::app
