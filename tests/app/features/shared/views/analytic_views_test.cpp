/*
 * Checks the analytic views from outside: what they draw, which node the mouse reaches and how
 * much work a change costs. The first tests render views off screen and compare whole images, with
 * different node indexes and over repeated runs. The later ones mount one renderer with a small
 * fixed tree, send it mouse events and read the effect from a RecordingInteraction, or probe
 * single pixels in both schemes. Counters kept by the renderers tell whether a repaint reused
 * earlier work, so those tests note a starting value and compare against it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include "app/design/app_theme.h"
#include "app/features/circle_packing/views/circle_packing_renderer.h"
#include "app/features/files_by_size/views/files_by_size_renderer.h"
#include "app/features/force_graph/views/force_graph_renderer.h"
#include "app/features/radial_tree/views/radial_tree_renderer.h"
#include "app/features/sankey/views/sankey_renderer.h"
#include "app/features/shared/analytic_views.h"
#include "app/features/shared/treemap_color_resolver.h"
#include "app/features/spatial/views/spatial_renderer.h"
#include "app/features/treemap/views/nested_treemap_renderer.h"
#include "app/features/type_bars/views/type_bars_renderer.h"
#include "app/features/type_clusters/views/type_cluster_renderer.h"
#include "app/features/voronoi/views/voronoi_renderer.h"
#include "mounted_renderer.h"
#include "pixel_probe.h"
#include "recording_interaction.h"
#include "view_node.h"

namespace quorvane::app {
namespace {

using test::RecordingInteraction;

// Folders two deep with files of several kinds, a repeated identifier and a node without a parent.
std::shared_ptr<const std::vector<ScanNode>> indexedViewTree() {
    std::vector<ScanNode> nodes;
    const FileCategory kinds[] = {FileCategory::documents, FileCategory::photos, FileCategory::video,
                                  FileCategory::archives};
    // Makes 4 folders with 3 subfolders each and 5 files in each subfolder, 76 nodes before the
    // two odd ones below. Identifiers nest: "d1s2f3" lies in "d1s2", which lies in "d1".
    for (int d = 0; d < 4; ++d) {
        const std::string dir = "d" + std::to_string(d);
        nodes.push_back(test::viewNode(dir, "root", NodeKind::directory, 0));
        for (int s = 0; s < 3; ++s) {
            const std::string sub = dir + "s" + std::to_string(s);
            nodes.push_back(test::viewNode(sub, dir, NodeKind::directory, 0));
            for (int f = 0; f < 5; ++f) {
                // The sizes are all different, so no order by size hangs on a tie: "d1s2f3" has
                // 2000 + 200 + 21 + 1 = 2222 bytes. Five files step through four categories, so
                // each subfolder holds every category.
                nodes.push_back(test::viewNode(sub + "f" + std::to_string(f), sub, NodeKind::file,
                                               (d + 1) * 1000 + s * 100 + f * 7 + 1, kinds[(d + s + f) % 4]));
            }
        }
    }
    nodes.push_back(test::viewNode("d1s0f0", "d2", NodeKind::file, 999, FileCategory::video));
    nodes.push_back(test::viewNode("stray", "", NodeKind::file, 50));
    // Folders were added with size 0 and get their bytes here, once all files exist. "d1s2", for
    // example, adds up 2201, 2208, 2215, 2222 and 2229 to 11,075.
    for (ScanNode& folder : nodes) {
        if (folder.kind != NodeKind::directory) continue;
        for (const ScanNode& file : nodes) {
            // rfind with position 0 tests whether the file's identifier starts with the folder's.
            // This relies on one-digit numbers: with ten or more folders, "d1" would also match
            // the files of "d10".
            if (file.kind == NodeKind::file && file.id.rfind(folder.id, 0) == 0) {
                folder.sizes.logicalBytes += file.sizes.logicalBytes;
            }
        }
        folder.sizes.allocatedBytes = folder.sizes.logicalBytes;
    }
    return std::make_shared<const std::vector<ScanNode>>(std::move(nodes));
}

// Draws a new view once into an image, without showing a window. Each call builds its own view, so
// nothing kept from an earlier drawing can reach the result.
QImage renderedOnce(std::unique_ptr<TreemapRenderer> (*make)(NodeInteraction&, QWidget*), const RendererInputs& in) {
    // Declared before the view, so it is destroyed after it; the view is built with a reference to
    // it.
    test::RecordingInteraction interaction;
    const std::unique_ptr<TreemapRenderer> view = make(interaction, nullptr);
    view->resize(620, 410);
    view->setInputs(in);
    QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents. Without the fill, pixels the view leaves alone could
    // differ from one image to the next and break the comparison.
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background, so places the view does not paint stay
    // transparent.
    view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The index the view model keeps with its list serves every view that walks the tree; an index kept
// with another list (an older revision's) is passed over, never read for this one.
TEST(AnalyticViews, EveryViewDrawsTheSameWithTheListsKeptIndex) {
    const auto nodes = indexedViewTree();
    const std::pair<const char*, std::unique_ptr<TreemapRenderer> (*)(NodeInteraction&, QWidget*)> views[] = {
        {"files by size", makeFilesBySizeRenderer},   {"type clusters", makeTypeClusterRenderer},
        {"type bars", makeTypeBarsRenderer},          {"sankey", makeSankeyRenderer},
        {"force graph", makeForceGraphRenderer},      {"radial tree", makeRadialTreeRenderer},
        {"nested treemap", makeNestedTreemapRenderer}};
    for (const auto& [name, make] : views) {
        std::vector<QImage> levels;
        // Three depths: the whole tree, a top folder and a folder inside another.
        for (const std::optional<std::string>& zoom :
             {std::optional<std::string>(), std::optional<std::string>("d1"), std::optional<std::string>("d2s1")}) {
            SCOPED_TRACE(std::string(name) + " at " + zoom.value_or("the top"));
            RendererInputs plain;
            plain.nodes = nodes;
            plain.zoomRootID = zoom;
            plain.revision = 3;
            RendererInputs kept = plain;
            kept.nodeIndex = std::make_shared<const NodeListIndex>(nodes);
            // The first 20 nodes are the whole branch of "d0" and the bare folder "d1". A view
            // that read this index would find "d1" without children and "d2s1" not at all, so the
            // images below would differ.
            RendererInputs stale = plain;
            stale.nodeIndex = std::make_shared<const NodeListIndex>(std::make_shared<const std::vector<ScanNode>>(
                std::vector<ScanNode>(nodes->begin(), nodes->begin() + 20)));
            // The index was built for another list object, so nodeIndexOf refuses it and the view
            // has to work as if it had none.
            ASSERT_EQ(nodeIndexOf(stale), nullptr);
            // Drawn without an index, this image is the reference for the other two.
            const QImage expected = renderedOnce(make, plain);
            EXPECT_TRUE(expected == renderedOnce(make, kept));
            EXPECT_TRUE(expected == renderedOnce(make, stale));
            levels.push_back(expected);
        }
        // If zooming changed nothing, the views might be showing nothing of the tree, and equal
        // images would prove little.
        EXPECT_FALSE(levels[0] == levels[1]) << name << ": the fixture shows nothing that a zoom changes";
    }
}

// The views whose layer is painted in bands at twice the pixels, each band on a thread of its own
// drawing the same paths, fonts and labels: the layer comes out the same every time it is painted
// anew (a path or font shared by the bands once left a cell's corner unfilled now and then), and
// nothing of the canvas is left unpainted where the view fills it.
TEST(AnalyticViews, LayersPaintedInBandsComeOutTheSameEveryTime) {
    const auto nodes = indexedViewTree();
    const std::pair<const char*, std::unique_ptr<TreemapRenderer> (*)(NodeInteraction&, QWidget*)> views[] = {
        {"sankey", makeSankeyRenderer},
        {"radial tree", makeRadialTreeRenderer},
        {"voronoi", makeVoronoiRenderer},
        {"circle packing", makeCirclePackingRenderer},
        {"3-D world", makeSpatialRenderer},
        {"type clusters", makeTypeClusterRenderer},
        {"nested treemap", makeNestedTreemapRenderer}};
    RendererInputs in;
    in.nodes = nodes;
    in.revision = 1;
    for (const auto& [name, make] : views) {
        SCOPED_TRACE(name);
        QImage first;
        // A fault between threads shows only now and then, so one repeat would say little. Each
        // run builds a new view, which has to paint its layer anew instead of copying a kept one.
        for (int run = 0; run < 30; ++run) {
            test::RecordingInteraction interaction;
            const std::unique_ptr<TreemapRenderer> view = make(interaction, nullptr);
            view->resize(620, 560);
            view->setInputs(in);
            // The image has 1240 by 1120 pixels for a view of 620 by 560 points. The ratio set on
            // the next line makes the painter scale by two, as on a high-density screen.
            QImage image(view->size() * 2, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(2);
            image.fill(Qt::transparent);
            view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            if (run == 0) {
                first = image;
                continue;
            }
            // Stops at the first difference, since later runs would add nothing.
            ASSERT_TRUE(image == first) << "painted differently on run " << run;
        }
    }
}

// Two files side by side: "A" (60) left, "B" (40) right.
RendererInputs analyticTwoFiles(std::int64_t revision = 1) {
    RendererInputs in;
    // The order matters: the pixel test reads "A" and "B" as the second and third node of this
    // list.
    in.nodes = std::make_shared<const std::vector<ScanNode>>(std::vector<ScanNode>{
        test::viewNode("dir", "root", NodeKind::directory, 100), test::viewNode("A", "dir", NodeKind::file, 60),
        test::viewNode("B", "dir", NodeKind::file, 40)});
    in.revision = revision;
    return in;
}

template <class Renderer>
struct AnalyticMounted : test::MountedRenderer<Renderer> {
    using test::MountedRenderer<Renderer>::MountedRenderer;
};

// The centre is in the coordinates of the layout, which start at the canvas and not at the widget,
// so callers pass it through at() before sending a mouse event. If the tile is missing, the test
// is marked as failed and goes on with the point (0, 0).
QPointF filesTileCentre(FilesBySizeRenderer& view, const std::string& id) {
    const FilesBySizeLayout& layout = view.layout();
    for (const auto& tile : layout.tiles()) {
        if (layout.node(tile).id == id) return tile.rect.center();
    }
    ADD_FAILURE() << "no tile " << id;
    return {};
}

TEST(FilesBySizeRenderer, HoverMovesAndLeavingClears) {
    AnalyticMounted<FilesBySizeRenderer> m(analyticTwoFiles());
    const QPoint a = m.at(filesTileCentre(*m.view, "A"));
    m.move(a);
    // Still inside the same tile: the hover is not written again, so the count stays at 1.
    m.move(a + QPoint(2, 1));
    EXPECT_EQ(m.interaction.hovered, "A");
    EXPECT_EQ(m.interaction.hoverWrites, 1);
    m.move(m.at(filesTileCentre(*m.view, "B")));
    EXPECT_EQ(m.interaction.hovered, "B");
    EXPECT_EQ(m.interaction.hoverWrites, 2);
    m.move(QPoint(3, 100)); // the margin left of the canvas
    EXPECT_EQ(m.interaction.hovered, std::nullopt);
    m.move(m.at(filesTileCentre(*m.view, "B")));
    // Set behind the view's back. Leaving this view clears the hover even if another place has set
    // it; the type bars below behave differently.
    m.interaction.hovered = "elsewhere";
    m.leave();
    EXPECT_EQ(m.interaction.hovered, std::nullopt);
    const int writes = m.interaction.hoverWrites;
    m.leave(); // nothing set: nothing written
    EXPECT_EQ(m.interaction.hoverWrites, writes);
}

TEST(FilesBySizeRenderer, ClickTogglesAfterTheIntervalDoubleClickZoomsNothingKeeps) {
    // A single click takes effect only after the double-click interval, so the fixed waits of 300
    // ms below have to be longer than it. The object stays alive for the whole test.
    test::ShortDoubleClickInterval interval;
    AnalyticMounted<FilesBySizeRenderer> m(analyticTwoFiles());
    const QPoint a = m.at(filesTileCentre(*m.view, "A"));
    QTest::mouseClick(m.view.get(), Qt::LeftButton, {}, a);
    EXPECT_EQ(m.interaction.selected, std::nullopt); // waits for a second click
    ASSERT_TRUE(test::waitUntil([&] { return m.interaction.selected == "A"; }));
    // A click on nothing keeps the selection.
    QTest::mouseClick(m.view.get(), Qt::LeftButton, {}, QPoint(3, 100));
    // That nothing happens cannot be waited for with a condition, so the test lets the interval
    // pass and looks afterwards.
    QTest::qWait(300);
    EXPECT_EQ(m.interaction.selected, "A");
    // A click on the tile that is already selected clears the selection.
    QTest::mouseClick(m.view.get(), Qt::LeftButton, {}, a);
    ASSERT_TRUE(test::waitUntil([&] { return m.interaction.selected == std::nullopt; }));

    QTest::mouseDClick(m.view.get(), Qt::LeftButton, {}, m.at(filesTileCentre(*m.view, "B")));
    EXPECT_EQ(m.interaction.zooms, (std::vector<std::string>{"B"}));
    // The zoom comes at once. The wait shows that the first press of the double click does not
    // select "B" afterwards.
    QTest::qWait(300);
    EXPECT_EQ(m.interaction.selected, std::nullopt);
}

TEST(FilesBySizeRenderer, OnlySizeModeAndWholePointResizesLayOutAgain) {
    AnalyticMounted<FilesBySizeRenderer> m(analyticTwoFiles(), {620, 410});
    m.view->repaint();
    // Read after a first repaint, so the initial work is already in both counters. One counts
    // layouts, the other how often the files to show are chosen.
    const std::size_t layouts = m.view->layoutComputations();
    const std::size_t selections = m.view->selections();
    RendererInputs changed = analyticTwoFiles();
    changed.colorMode = TreemapColorMode::risk;
    changed.labelMode = TreemapLabelMode::size;
    changed.palette = AppTheme::TreemapPalette::tiefsee;
    changed.relatedNodeIDs = std::make_shared<const std::set<std::string>>(std::set<std::string>{"A"});
    m.view->setInputs(changed);
    m.interaction.selected = "B";
    m.move(m.at(filesTileCentre(*m.view, "A")));
    m.view->repaint();
    EXPECT_EQ(m.view->layoutComputations(), layouts);
    // The size mode changes which bytes count, so both the choice of files and their layout are
    // done again.
    changed.sizeMode = TreemapSizeMode::physical;
    m.view->setInputs(changed);
    m.view->repaint();
    EXPECT_EQ(m.view->layoutComputations(), layouts + 1);
    EXPECT_EQ(m.view->selections(), selections + 1);
    // A resize squarifies again but keeps the chosen files.
    m.view->resize(700, 410);
    m.view->repaint();
    EXPECT_EQ(m.view->layoutComputations(), layouts + 2);
    EXPECT_EQ(m.view->selections(), selections + 1);
}

TEST(FilesBySizeRenderer, AnOutsideRepaintCopiesTheFrame) {
    AnalyticMounted<FilesBySizeRenderer> m(analyticTwoFiles());
    m.view->repaint();
    // framePaints counts full paintings of the frame, framePatches the repaints of single tiles on
    // top of it. The first painting is already in the starting value.
    const std::size_t paints = m.view->framePaints();
    m.view->update();
    m.view->repaint();
    m.view->repaint();
    EXPECT_EQ(m.view->framePaints(), paints);
    // Without a related set a hovered tile looks like any other: nothing is drawn.
    m.interaction.setHoveredNodeID("A");
    m.view->repaint();
    EXPECT_EQ(m.view->framePaints(), paints);
    EXPECT_EQ(m.view->framePatches(), 0u);
    m.interaction.selected = "B"; // set elsewhere, without a notification
    // The view was not told of the new selection; it has to notice the change while painting, or
    // the old outline would stay.
    m.view->repaint();
    EXPECT_EQ(m.view->framePaints(), paints + 1);
    // With one, the hover ("A" still) is drawn over the frame: only its tile is painted again.
    RendererInputs related = analyticTwoFiles();
    related.relatedNodeIDs = std::make_shared<const std::set<std::string>>(std::set<std::string>{"B"});
    m.view->setInputs(related);
    m.view->repaint();
    m.interaction.setHoveredNodeID("B");
    m.view->repaint();
    m.interaction.setHoveredNodeID("A");
    m.view->repaint();
    // The two full paintings are the selection and the new inputs. The three patches are the hover
    // on "A" drawn with the new inputs, the move to "B" and the move back.
    EXPECT_EQ(m.view->framePaints(), paints + 2);
    EXPECT_EQ(m.view->framePatches(), 3u);
}

TEST(FilesBySizeRenderer, PixelsShowCanvasDimmingAndSelection) {
    for (const char* scheme : {"dark", "light"}) {
        SCOPED_TRACE(scheme);
        const ColorScheme colors = std::string(scheme) == "dark" ? ColorScheme::dark : ColorScheme::light;
        RendererInputs in = analyticTwoFiles();
        // Without labels no text can lie over the pixels that are probed.
        in.labelMode = TreemapLabelMode::none;
        in.relatedNodeIDs = std::make_shared<const std::set<std::string>>(std::set<std::string>{"B"});
        AnalyticMounted<FilesBySizeRenderer> m(in, {620, 410}, scheme);
        m.interaction.selected = "B";
        QImage image(m.view->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        m.view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // Outside the rounded corner: untouched; the margin below too.
        EXPECT_EQ(qAlpha(image.pixel(10, 399)), 0);
        EXPECT_EQ(qAlpha(image.pixel(300, 405)), 0);
        const QColor canvas = AnalyticViews::canvasBackground(colors);
        // "A" is unrelated: 24 % over the canvas.
        const QPoint a = m.at(filesTileCentre(*m.view, "A"));
        // The expected colour is worked out from the node itself and then blended over the canvas,
        // so the test holds for whichever colours the theme defines.
        QColor dimmed = TreemapColorResolver::color((*in.nodes)[1], in.colorMode, in.palette);
        dimmed.setAlphaF(0.24f);
        EXPECT_TRUE(test::near(image.pixelColor(a), test::over(dimmed, canvas)))
            << image.pixelColor(a).name().toStdString();
        // "B" is related and selected: full colour inside, white on its outline.
        QRectF b;
        // Tile rectangles start at the canvas and image pixels at the widget, so the rectangle is
        // moved by the corner of the canvas.
        for (const auto& tile : m.view->layout().tiles()) {
            if (m.view->layout().node(tile).id == "B") b = tile.rect.translated(m.view->canvasRect().topLeft());
        }
        const QColor full = TreemapColorResolver::color((*in.nodes)[2], in.colorMode, in.palette);
        EXPECT_TRUE(test::near(image.pixelColor(b.center().toPoint()), full));
        // The middle of the upper edge, where the outline runs and the corners are far away.
        const QPoint edge(static_cast<int>(b.center().x()), static_cast<int>(b.top()));
        EXPECT_TRUE(test::near(image.pixelColor(edge), QColor(Qt::white)))
            << image.pixelColor(edge).name().toStdString();
        // An empty list shows the canvas and, in its middle, only the note that there are no files.
        m.view->setInputs(RendererInputs{});
        EXPECT_EQ(m.view->missingContent(), ZoomScope::Missing::files);
        image.fill(Qt::transparent);
        m.view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        EXPECT_TRUE(test::near(image.pixelColor(300, 60), canvas));
        EXPECT_TRUE(test::near(image.pixelColor(300, 340), canvas));
        // Looks for a single pixel that is not canvas in a strip around the middle, so the check
        // does not depend on the font or the exact wording.
        bool inked = false;
        for (int y = 185; y < 215 && !inked; ++y) {
            for (int x = 200; x < 420 && !inked; ++x) inked = !test::near(image.pixelColor(x, y), canvas);
        }
        EXPECT_TRUE(inked) << "no note in the middle of the canvas";
    }
}

// One photo cluster of two files, one video cluster of one.
RendererInputs typeClusterInputs(std::int64_t revision = 1) {
    RendererInputs in;
    // Photos add up to 60 bytes and video to 40. The tests below take the first cluster for the
    // photos.
    in.nodes = std::make_shared<const std::vector<ScanNode>>(
        std::vector<ScanNode>{test::viewNode("dir", "root", NodeKind::directory, 100),
                              test::viewNode("p1", "dir", NodeKind::file, 40, FileCategory::photos),
                              test::viewNode("p2", "dir", NodeKind::file, 20, FileCategory::photos),
                              test::viewNode("v1", "dir", NodeKind::file, 40, FileCategory::video)});
    in.revision = revision;
    return in;
}

// Looks through the tiles of every cluster and returns the rectangle in layout coordinates, to be
// passed through at(). A missing tile fails the test and gives an empty rectangle.
QRectF typeClusterTileRect(TypeClusterRenderer& view, const std::string& id) {
    const TypeClusterLayout& layout = view.layout();
    for (const auto& cluster : layout.clusters()) {
        for (const auto& tile : cluster.tiles) {
            if (layout.node(tile).id == id) return tile.rect;
        }
    }
    ADD_FAILURE() << "no tile " << id;
    return {};
}

TEST(TypeClusterRenderer, TilesHitHeadersDoNotAndOnlySizeChangesLayOut) {
    test::ShortDoubleClickInterval interval;
    AnalyticMounted<TypeClusterRenderer> m(typeClusterInputs());
    m.view->repaint();
    const std::size_t layouts = m.view->layoutComputations();
    m.move(m.at(typeClusterTileRect(*m.view, "p2").center()));
    EXPECT_EQ(m.interaction.hovered, "p2");
    const QRectF photos = m.view->layout().clusters()[0].rect;
    // The header belongs to the cluster but to no tile, so moving there from "p2" clears the
    // hover.
    m.move(m.at(QPointF(photos.center().x(), photos.top() + 10))); // its header band
    EXPECT_EQ(m.interaction.hovered, std::nullopt);
    QTest::mouseClick(m.view.get(), Qt::LeftButton, {}, m.at(typeClusterTileRect(*m.view, "v1").center()));
    ASSERT_TRUE(test::waitUntil([&] { return m.interaction.selected == "v1"; }));
    // A click on the header counts as a click on nothing: "v1" is still selected once the interval
    // has passed.
    QTest::mouseClick(m.view.get(), Qt::LeftButton, {}, m.at(QPointF(photos.center().x(), photos.top() + 10)));
    QTest::qWait(300);
    EXPECT_EQ(m.interaction.selected, "v1");
    QTest::mouseDClick(m.view.get(), Qt::LeftButton, {}, m.at(typeClusterTileRect(*m.view, "p1").center()));
    EXPECT_EQ(m.interaction.zooms, (std::vector<std::string>{"p1"}));

    RendererInputs changed = typeClusterInputs();
    // Labels, palette and related nodes change only how tiles are painted, so the layout is kept.
    // The size mode and the resize further down each add one layout.
    changed.labelMode = TreemapLabelMode::none;
    changed.palette = AppTheme::TreemapPalette::klassisch;
    changed.relatedNodeIDs = std::make_shared<const std::set<std::string>>(std::set<std::string>{"p1"});
    m.view->setInputs(changed);
    m.view->repaint();
    EXPECT_EQ(m.view->layoutComputations(), layouts);
    changed.sizeMode = TreemapSizeMode::physical;
    m.view->setInputs(changed);
    m.view->repaint();
    EXPECT_EQ(m.view->layoutComputations(), layouts + 1);
    m.view->resize(640, 410);
    m.view->repaint();
    EXPECT_EQ(m.view->layoutComputations(), layouts + 2);
}

TEST(TypeClusterRenderer, PixelsShowTheBodyTilesAndDimming) {
    for (const char* scheme : {"dark", "light"}) {
        SCOPED_TRACE(scheme);
        const ColorScheme colors = std::string(scheme) == "dark" ? ColorScheme::dark : ColorScheme::light;
        RendererInputs in = typeClusterInputs();
        in.labelMode = TreemapLabelMode::none;
        AnalyticMounted<TypeClusterRenderer> m(in, {620, 410}, scheme);
        QImage image(m.view->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        m.view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const QColor canvas = AnalyticViews::canvasBackground(colors);
        const QColor photo = AppTheme::categoryColor(FileCategory::photos, in.palette);
        // The body in the bottom margin of the cluster, below its tiles: 16 % over the canvas.
        const QRectF photos = m.view->layout().clusters()[0].rect;
        // The probes below rely on the first cluster being the photos, so the test stops here if
        // the order is different.
        ASSERT_EQ(m.view->layout().clusters()[0].category, FileCategory::photos);
        QColor body = photo;
        body.setAlphaF(0.16f);
        // The point lies 14 below the upper edge of the cluster, where no tile covers the body,
        // and the pixel read is 60 to the right of the middle.
        const QPoint margin = m.at(QPointF(photos.center().x(), photos.top() + 14));
        EXPECT_TRUE(test::near(image.pixelColor(margin.x() + 60, margin.y()), test::over(body, canvas)))
            << image.pixelColor(margin.x() + 60, margin.y()).name().toStdString();
        QColor tile = photo;
        tile.setAlphaF(0.92f);
        const QPoint p1 = m.at(typeClusterTileRect(*m.view, "p1").center());
        // Two layers, blended from the bottom up: the body at 16 % over the canvas, then the tile
        // at 92 % over that result. Blending the tile straight over the canvas would give another
        // colour.
        EXPECT_TRUE(test::near(image.pixelColor(p1), test::over(tile, test::over(body, canvas))))
            << image.pixelColor(p1).name().toStdString();
        // Related elsewhere: 24 %.
        in.relatedNodeIDs = std::make_shared<const std::set<std::string>>(std::set<std::string>{"v1"});
        m.view->setInputs(in);
        image.fill(Qt::transparent);
        m.view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // "p1" is not in the related set, so 24 % takes the place of the 92 %; the two are not
        // multiplied. The body below it is unchanged.
        tile.setAlphaF(0.24f);
        EXPECT_TRUE(test::near(image.pixelColor(p1), test::over(tile, test::over(body, canvas))))
            << image.pixelColor(p1).name().toStdString();
    }
}

// Two top-level folders: "big" (video) and "small" (photos).
RendererInputs typeBarsInputs(std::int64_t revision = 1) {
    RendererInputs in;
    // "big" has twice the bytes of "small" and is expected in the first row, "small" in the
    // second.
    in.nodes = std::make_shared<const std::vector<ScanNode>>(
        std::vector<ScanNode>{test::viewNode("big", "root", NodeKind::directory, 100),
                              test::viewNode("v", "big", NodeKind::file, 100, FileCategory::video),
                              test::viewNode("small", "root", NodeKind::directory, 50),
                              test::viewNode("p", "small", NodeKind::file, 50, FileCategory::photos)});
    in.revision = revision;
    return in;
}

TEST(TypeBarsRenderer, RowsHoverOnTheirOwnAndTheSelectionShowsNothing) {
    test::ShortDoubleClickInterval interval;
    AnalyticMounted<TypeBarsRenderer> m(typeBarsInputs());
    const TypeBarsLayout places = m.view->layout();
    // The test stops here if there are not two rows, as both are read by index just below.
    ASSERT_EQ(places.rows.size(), 2u);
    const QPoint big = m.at(places.rows[0].name.center());
    const QPoint small = m.at(places.rows[1].name.center());
    m.move(big);
    EXPECT_EQ(m.interaction.hovered, "big");
    m.move(small);
    EXPECT_EQ(m.interaction.hovered, "small");
    // Named elsewhere since: leaving the row leaves it alone.
    m.interaction.hovered = "other";
    // A point below both rows. The view clears only a hover it has set itself, so "other" stays;
    // two lines further the same move clears "big".
    m.move(m.at(QPointF(20, 300)));
    EXPECT_EQ(m.interaction.hovered, "other");
    m.move(big);
    m.move(m.at(QPointF(20, 300)));
    EXPECT_EQ(m.interaction.hovered, std::nullopt);
    m.move(small);
    m.leave();
    EXPECT_EQ(m.interaction.hovered, std::nullopt);

    // Taken after the mouse has left, so no hovered row is in the picture that the selected state
    // is compared with.
    const QImage before = m.view->grab().toImage();
    QTest::mouseClick(m.view.get(), Qt::LeftButton, {}, big);
    ASSERT_TRUE(test::waitUntil([&] { return m.interaction.selected == "big"; }));
    EXPECT_EQ(m.view->grab().toImage(), before);
    QTest::mouseDClick(m.view.get(), Qt::LeftButton, {}, small);
    EXPECT_EQ(m.interaction.zooms, (std::vector<std::string>{"small"}));

    // The rows outlive colour and size changes; the zoom root and size mode recompute them.
    const std::size_t computed = m.view->rowComputations();
    RendererInputs changed = typeBarsInputs();
    changed.palette = AppTheme::TreemapPalette::tiefsee;
    // Neither the palette nor the width of the view changes what the rows add up to, so they are
    // kept; only their places and colours are worked out again.
    m.view->setInputs(changed);
    m.view->resize(700, 400);
    m.view->repaint();
    EXPECT_EQ(m.view->rowComputations(), computed);
    // Another zoom root means other folders to list, so the rows have to be computed once more.
    changed.zoomRootID = "big";
    m.view->setInputs(changed);
    m.view->repaint();
    EXPECT_EQ(m.view->rowComputations(), computed + 1);
    // "big" holds one file and no folder: the row of its own files, of all its bytes.
    ASSERT_EQ(m.view->rows().rows.size(), 1u);
    EXPECT_TRUE(m.view->rows().rows[0].ownFiles);
    EXPECT_EQ(m.view->rows().rows[0].totalBytes, 100);
}

TEST(TypeBarsRenderer, PixelsShowTheBarAndTheHoveredRow) {
    for (const char* scheme : {"dark", "light"}) {
        SCOPED_TRACE(scheme);
        const ColorScheme colors = std::string(scheme) == "dark" ? ColorScheme::dark : ColorScheme::light;
        AnalyticMounted<TypeBarsRenderer> m(typeBarsInputs(), {620, 410}, scheme);
        // Set directly and before the first painting, so no mouse event is needed for the row to
        // be drawn as hovered.
        m.interaction.hovered = "small";
        QImage image(m.view->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        m.view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const TypeBarsLayout places = m.view->layout();
        const QPoint bar = m.at(places.rows[0].bar.center());
        EXPECT_TRUE(test::near(image.pixelColor(bar), AppTheme::categoryColor(FileCategory::video, {})))
            << image.pixelColor(bar).name().toStdString();
        // Right of the byte text, inside the hovered row.
        const QPoint hoveredRow = m.at(QPointF(places.rows[1].rect.right() - 20, places.rows[1].rect.center().y()));
        // The expected wash is written out for each scheme; in the dark one 0.125 of 255 comes to
        // about 32 per channel.
        const QColor wash = colors == ColorScheme::dark ? QColor::fromRgbF(0.125f, 0.125f, 0.125f)
                                                        : QColor::fromRgbF(0.978f, 0.984f, 0.992f);
        EXPECT_TRUE(test::near(image.pixelColor(hoveredRow), wash))
            << image.pixelColor(hoveredRow).name().toStdString();
        // The same place in the row that is not hovered shows plain canvas, which proves that the
        // wash belongs to the hovered row alone.
        const QPoint plainRow = m.at(QPointF(places.rows[0].rect.right() - 20, places.rows[0].rect.center().y()));
        EXPECT_TRUE(test::near(image.pixelColor(plainRow), AnalyticViews::canvasBackground(colors)));
    }
}

} // namespace
} // namespace quorvane::app
