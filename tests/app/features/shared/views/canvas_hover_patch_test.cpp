#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include "app/features/circle_packing/views/circle_packing_renderer.h"
#include "app/features/files_by_size/views/files_by_size_renderer.h"
#include "app/features/force_graph/views/force_graph_renderer.h"
#include "app/features/radial_tree/views/radial_tree_renderer.h"
#include "app/features/sankey/views/sankey_renderer.h"
#include "app/features/spatial/views/spatial_renderer.h"
#include "app/features/type_bars/views/type_bars_renderer.h"
#include "app/features/type_clusters/views/type_cluster_renderer.h"
#include "app/features/voronoi/views/voronoi_renderer.h"
#include "recording_interaction.h"
#include "view_node.h"

// A hover is drawn over the frame kept without it, repainting only the hovered node's area. Each
// frame must match the frame drawn whole for the same hover within ±2 per channel.
namespace quorvane::app {
namespace {

// Four folders of six files in three categories, and two loose files: tiles of many sizes, labelled
// and not, neighbours on every side, and bodies with satellites.
RendererInputs patchInputs() {
    std::vector<ScanNode> nodes;
    const FileCategory categories[] = {FileCategory::photos, FileCategory::video, FileCategory::documents};
    for (int f = 0; f < 4; ++f) {
        const std::string folder = "folder " + std::to_string(f);
        std::int64_t total = 0;
        std::vector<ScanNode> files;
        for (int i = 0; i < 6; ++i) {
            const std::int64_t bytes = 1000 + 700 * ((f * 5 + i * 3) % 11);
            total += bytes;
            files.push_back(test::viewNode("file " + std::to_string(f) + "-" + std::to_string(i) + " holiday.jpg",
                                           folder, NodeKind::file, bytes, categories[(f + i) % 3]));
        }
        nodes.push_back(test::viewNode(folder, "root", NodeKind::directory, total, FileCategory::other));
        nodes.insert(nodes.end(), files.begin(), files.end());
    }
    nodes.push_back(test::viewNode("loose a.mov", "root", NodeKind::file, 9000, FileCategory::video));
    nodes.push_back(test::viewNode("loose b.pdf", "root", NodeKind::file, 2500, FileCategory::documents));
    RendererInputs in;
    in.nodes = std::make_shared<const std::vector<ScanNode>>(std::move(nodes));
    in.revision = 1;
    in.labelMode = TreemapLabelMode::nameAndSize;
    return in;
}

struct PatchCase {
    const char* name;
    std::function<std::unique_ptr<AnalyticCanvasRenderer>(NodeInteraction&)> make;
    bool related; // with a related set, under which a hover shows in files by size
};

// Two views over the same inputs: one patching hovers in, one drawing every hover whole.
struct PatchPair {
    test::RecordingInteraction patchedHover;
    test::RecordingInteraction wholeHover;
    std::unique_ptr<AnalyticCanvasRenderer> patched;
    std::unique_ptr<AnalyticCanvasRenderer> whole;

    PatchPair(const PatchCase& c, const char* scheme) {
        RendererInputs in = patchInputs();
        if (c.related) {
            in.relatedNodeIDs =
                std::make_shared<const std::set<std::string>>(std::set<std::string>{"file 1-2 holiday.jpg"});
        }
        patched = c.make(patchedHover);
        whole = c.make(wholeHover);
        whole->setPatchesHover(false);
        patchedHover.notify = [this] { patched->hoverChanged(); };
        wholeHover.notify = [this] { whole->hoverChanged(); };
        for (AnalyticCanvasRenderer* view : {patched.get(), whole.get()}) {
            view->setProperty("quorvaneColorScheme", QString::fromLatin1(scheme));
            view->resize(620, 410);
            view->setInputs(in);
            view->show();
        }
        QApplication::processEvents();
    }
    ~PatchPair() {
        patchedHover.notify = nullptr;
        wholeHover.notify = nullptr;
    }
    PatchPair(const PatchPair&) = delete;
    PatchPair& operator=(const PatchPair&) = delete;

    void hover(const std::optional<std::string>& id) {
        patchedHover.setHoveredNodeID(id);
        wholeHover.setHoveredNodeID(id);
    }
};

QImage frameOf(QWidget& view, double ratio) {
    QImage image(view.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The first pixel whose channels differ by more than 2, as "x,y", or empty.
std::string firstDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return "size";
    for (int y = 0; y < a.height(); ++y) {
        const auto* left = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* right = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = left[x];
            const QRgb q = right[x];
            if (std::abs(qRed(p) - qRed(q)) > 2 || std::abs(qGreen(p) - qGreen(q)) > 2 ||
                std::abs(qBlue(p) - qBlue(q)) > 2 || std::abs(qAlpha(p) - qAlpha(q)) > 2)
                return std::to_string(x) + "," + std::to_string(y);
        }
    }
    return {};
}

std::vector<PatchCase> patchCases() {
    return {
        {"files by size", [](NodeInteraction& i) { return std::make_unique<FilesBySizeRenderer>(i, nullptr); }, true},
        {"type clusters", [](NodeInteraction& i) { return std::make_unique<TypeClusterRenderer>(i, nullptr); }, false},
        {"type clusters, related", [](NodeInteraction& i) { return std::make_unique<TypeClusterRenderer>(i, nullptr); },
         true},
        {"force graph", [](NodeInteraction& i) { return std::make_unique<ForceGraphRenderer>(i, nullptr); }, false},
        {"force graph, related", [](NodeInteraction& i) { return std::make_unique<ForceGraphRenderer>(i, nullptr); },
         true},
        {"circle packing", [](NodeInteraction& i) { return std::make_unique<CirclePackingRenderer>(i, nullptr); },
         false},
        {"circle packing, related",
         [](NodeInteraction& i) { return std::make_unique<CirclePackingRenderer>(i, nullptr); }, true},
        {"Voronoi", [](NodeInteraction& i) { return std::make_unique<VoronoiRenderer>(i, nullptr); }, false},
        {"Voronoi, related", [](NodeInteraction& i) { return std::make_unique<VoronoiRenderer>(i, nullptr); }, true},
        {"type bars", [](NodeInteraction& i) { return std::make_unique<TypeBarsRenderer>(i, nullptr); }, false},
        {"3-D world", [](NodeInteraction& i) { return std::make_unique<SpatialRenderer>(i, nullptr); }, false},
        {"3-D world, related", [](NodeInteraction& i) { return std::make_unique<SpatialRenderer>(i, nullptr); }, true},
        {"radial tree", [](NodeInteraction& i) { return std::make_unique<RadialTreeRenderer>(i, nullptr); }, false},
        {"radial tree, related", [](NodeInteraction& i) { return std::make_unique<RadialTreeRenderer>(i, nullptr); },
         true},
    };
}

TEST(CanvasHoverPatch, EveryHoverFrameMatchesTheWholeFrame) {
    // From a tile to its neighbour, to a folder, to nothing, to a node no view draws, and back: each
    // step restores the last area and draws the next.
    const std::vector<std::optional<std::string>> hovers = {"file 1-2 holiday.jpg",
                                                            "file 1-3 holiday.jpg",
                                                            "folder 2",
                                                            std::nullopt,
                                                            "loose a.mov",
                                                            "nowhere",
                                                            "loose a.mov",
                                                            "file 3-0 holiday.jpg",
                                                            "file 1-2 holiday.jpg",
                                                            std::nullopt};
    for (const PatchCase& c : patchCases()) {
        for (const char* scheme : {"dark", "light"}) {
            for (const int ratio : {1, 2}) {
                SCOPED_TRACE(std::string(c.name) + ", " + scheme + ", ratio " + std::to_string(ratio));
                PatchPair pair(c, scheme);
                const QImage plain = frameOf(*pair.patched, ratio);
                ASSERT_EQ(firstDifference(plain, frameOf(*pair.whole, ratio)), "");
                const std::size_t paints = pair.patched->framePaints();
                bool shown = false;
                for (const auto& hover : hovers) {
                    SCOPED_TRACE(hover.value_or("no hover"));
                    pair.hover(hover);
                    const QImage patched = frameOf(*pair.patched, ratio);
                    EXPECT_EQ(firstDifference(patched, frameOf(*pair.whole, ratio)), "");
                    shown = shown || !firstDifference(patched, plain).empty();
                }
                // The hovers were patched in, not drawn whole, and at least one of them showed.
                EXPECT_EQ(pair.patched->framePaints(), paints);
                EXPECT_GT(pair.patched->framePatches(), 0u);
                EXPECT_TRUE(shown);
            }
        }
    }
}

// The nodes a pointer finds just inside the canvas's four rounded corners: their hover areas reach
// the corners.
std::vector<std::string> cornerNodes(PatchPair& pair);

// What the window shows after a hover change that repaints only the view's changedArea(): what lies
// under that area first (here nothing), then the view over it.
void repaintChanged(QImage& shown, AnalyticCanvasRenderer& view) {
    const QRect area = view.changedArea();
    if (area.isEmpty()) return;
    {
        QPainter painter(&shown);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(area, Qt::transparent);
    }
    view.render(&shown, area.topLeft(), QRegion(area), QWidget::DrawChildren);
}

TEST(CanvasHoverPatch, AHoverChangeRepaintsOnlyTheAreaItChanges) {
    // Over the frame shown before, the area a hover change names must bring the view to the frame
    // drawn whole for the new hover; from node to node it is less than the whole view.
    for (const PatchCase& c : patchCases()) {
        for (const double ratio : {1.0, 1.5, 2.0}) {
            SCOPED_TRACE(std::string(c.name) + ", ratio " + std::to_string(ratio));
            PatchPair pair(c, "dark");
            std::vector<std::optional<std::string>> hovers = {
                "file 1-2 holiday.jpg", "file 1-3 holiday.jpg", "folder 2", std::nullopt, "loose a.mov", "nowhere",
                "file 3-0 holiday.jpg"};
            for (const std::string& corner : cornerNodes(pair)) hovers.insert(hovers.end(), {corner, std::nullopt});
            QImage shown = frameOf(*pair.patched, ratio);
            bool inPart = false;
            for (const auto& hover : hovers) {
                SCOPED_TRACE(hover.value_or("no hover"));
                pair.hover(hover);
                repaintChanged(shown, *pair.patched);
                EXPECT_EQ(firstDifference(shown, frameOf(*pair.whole, ratio)), "");
                inPart = inPart || pair.patched->changedArea() != pair.patched->rect();
            }
            EXPECT_TRUE(inPart);
        }
    }
}

std::vector<std::string> cornerNodes(PatchPair& pair) {
    AnalyticCanvasRenderer& view = *pair.patched;
    const QRectF canvas = view.canvasRect();
    std::vector<std::string> ids;
    for (const QPointF at : {canvas.topLeft() + QPointF(4, 4), canvas.topRight() + QPointF(-5, 4),
                             canvas.bottomLeft() + QPointF(4, -5), canvas.bottomRight() + QPointF(-5, -5)}) {
        QMouseEvent move(QEvent::MouseMove, at, view.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &move);
        const std::optional<std::string> hit = pair.patchedHover.hoveredNodeID();
        if (hit && std::find(ids.begin(), ids.end(), *hit) == ids.end()) ids.push_back(*hit);
    }
    pair.patchedHover.setHoveredNodeID(std::nullopt);
    return ids;
}

TEST(CanvasHoverPatch, AHoverReachingARoundedCornerCutsTheCornerOnce) {
    // The corner under a patched hover goes back as it was before its cut and is cut again after the
    // hover: a corner cut twice or not at all shows at its edge (and, over the backdrop, in its alpha).
    // Views that fill the canvas to its corners have a node there; the others are held where they have one.
    const std::set<std::string> tiling = {"files by size", "Voronoi", "Voronoi, related", "type clusters",
                                          "type clusters, related"};
    for (const PatchCase& c : patchCases()) {
        for (const char* scheme : {"dark", "light"}) {
            for (const int ratio : {1, 2}) {
                SCOPED_TRACE(std::string(c.name) + ", " + scheme + ", ratio " + std::to_string(ratio));
                PatchPair pair(c, scheme);
                const std::vector<std::string> corners = cornerNodes(pair);
                if (tiling.contains(c.name)) {
                    EXPECT_FALSE(corners.empty());
                }
                if (corners.empty()) continue;
                (void)frameOf(*pair.patched, ratio);
                const std::size_t paints = pair.patched->framePaints();
                // Corner to corner, off, back to a corner, into the middle and back out to a corner.
                std::vector<std::optional<std::string>> hovers(corners.begin(), corners.end());
                hovers.insert(hovers.end(), {std::nullopt, corners.front(), "file 1-2 holiday.jpg", corners.back()});
                for (const auto& hover : hovers) {
                    SCOPED_TRACE(hover.value_or("no hover"));
                    pair.hover(hover);
                    EXPECT_EQ(firstDifference(frameOf(*pair.patched, ratio), frameOf(*pair.whole, ratio)), "");
                }
                EXPECT_EQ(pair.patched->framePaints(), paints);
            }
        }
    }
}

TEST(CanvasHoverPatch, ANewSelectionOrInputsDrawTheFrameWholeUnderAPatchedHover) {
    const PatchCase c = patchCases()[1];
    PatchPair pair(c, "dark");
    pair.hover("file 1-2 holiday.jpg");
    (void)frameOf(*pair.patched, 2);
    const std::size_t paints = pair.patched->framePaints();
    pair.patchedHover.selected = "file 1-3 holiday.jpg";
    pair.wholeHover.selected = "file 1-3 holiday.jpg";
    EXPECT_EQ(firstDifference(frameOf(*pair.patched, 2), frameOf(*pair.whole, 2)), "");
    EXPECT_EQ(pair.patched->framePaints(), paints + 1);
    RendererInputs in = patchInputs();
    in.labelMode = TreemapLabelMode::none;
    pair.patched->setInputs(in);
    pair.whole->setInputs(in);
    pair.hover("file 1-3 holiday.jpg");
    EXPECT_EQ(firstDifference(frameOf(*pair.patched, 2), frameOf(*pair.whole, 2)), "");
    EXPECT_EQ(pair.patched->framePaints(), paints + 2);
    // Drawn again into the kept frame, whatever lies behind the canvas's rounded corners and its
    // margins still shows through.
    QImage behind(pair.patched->size() * 2, QImage::Format_ARGB32_Premultiplied);
    behind.setDevicePixelRatio(2);
    behind.fill(QColor(200, 40, 40));
    pair.patched->render(&behind, QPoint(), QRegion(), QWidget::DrawChildren);
    for (const QPoint corner :
         {QPoint(20, 0), QPoint(1219, 0), QPoint(20, 799), QPoint(1219, 799), QPoint(5, 300), QPoint(600, 815)}) {
        EXPECT_EQ(behind.pixelColor(corner), QColor(200, 40, 40)) << corner.x() << "," << corner.y();
    }
}

// A frame drawn again into the kept frame clears only around the canvas and in its corners: the
// rest the background (or a view's opaque layer) covers; a view's cached layer is drawn again when
// the selection changes. Drawn over a coloured ground as a selection comes and goes, every view's
// frame is the one a new view draws for the same selection, byte for byte.
TEST(CanvasFrame, DrawnAgainIntoTheKeptFrameItIsTheFrameDrawnNew) {
    std::vector<PatchCase> cases = patchCases();
    cases.push_back({"Sankey", [](NodeInteraction& i) { return std::make_unique<SankeyRenderer>(i, nullptr); }, false});
    const auto over = [](QWidget& view, double ratio) {
        QImage image(view.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(QColor(200, 40, 40));
        view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    for (const PatchCase& c : cases) {
        for (const char* scheme : {"dark", "light"}) {
            for (const int ratio : {1, 2}) {
                SCOPED_TRACE(std::string(c.name) + ", " + scheme + ", ratio " + std::to_string(ratio));
                const auto fresh = [&](const std::optional<std::string>& selected) {
                    PatchPair pair(c, scheme);
                    pair.patchedHover.selected = selected;
                    return over(*pair.patched, ratio);
                };
                PatchPair pair(c, scheme);
                (void)over(*pair.patched, ratio);
                const std::size_t paints = pair.patched->framePaints();
                for (const std::optional<std::string>& selected :
                     {std::optional<std::string>("folder 2"), std::optional<std::string>()}) {
                    SCOPED_TRACE(selected.value_or("nothing selected"));
                    pair.patchedHover.selected = selected;
                    const QImage again = over(*pair.patched, ratio);
                    const QImage expected = fresh(selected);
                    EXPECT_TRUE(again == expected) << firstDifference(again, expected);
                }
                EXPECT_EQ(pair.patched->framePaints(), paints + 2);
            }
        }
    }
}

// The type clusters are drawn once into a layer: the same inputs again, a selection and a hover copy
// it; what changes the clusters draws it again.
TEST(TypeClusterLayer, OnlyWhatChangesTheClustersDrawsThemAgain) {
    test::RecordingInteraction interaction;
    TypeClusterRenderer view(interaction, nullptr);
    interaction.notify = [&view] { view.hoverChanged(); };
    view.setProperty("quorvaneColorScheme", QStringLiteral("dark"));
    view.resize(620, 410);
    const RendererInputs in = patchInputs();
    view.setInputs(in);
    view.show();
    QApplication::processEvents();
    // The paint on screen drew it at ratio 1, this frame at ratio 2.
    const QImage plain = frameOf(view, 2);
    const std::size_t first = view.layerPaints();

    view.setInputs(in);
    interaction.selected = "file 1-2 holiday.jpg";
    interaction.setHoveredNodeID("file 3-0 holiday.jpg");
    const QImage marked = frameOf(view, 2);
    EXPECT_NE(firstDifference(marked, plain), "") << "the selection and the hover show over the layer";
    interaction.selected.reset();
    interaction.setHoveredNodeID(std::nullopt);
    EXPECT_EQ(firstDifference(frameOf(view, 2), plain), "") << "and leave it as it was";
    EXPECT_EQ(view.layerPaints(), first);

    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"revision",
         [&] {
             RendererInputs next = in;
             next.revision = 2;
             view.setInputs(next);
         }},
        {"related set",
         [&] {
             RendererInputs next = in;
             next.revision = 2;
             next.relatedNodeIDs =
                 std::make_shared<const std::set<std::string>>(std::set<std::string>{"file 1-2 holiday.jpg"});
             view.setInputs(next);
         }},
        {"label mode",
         [&] {
             RendererInputs next = in;
             next.revision = 2;
             next.labelMode = TreemapLabelMode::none;
             view.setInputs(next);
         }},
        {"scheme", [&] { view.setProperty("quorvaneColorScheme", QStringLiteral("light")); }},
        {"size", [&] { view.resize(640, 410); }},
    };
    std::size_t paints = view.layerPaints();
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        change();
        (void)frameOf(view, 2);
        EXPECT_EQ(view.layerPaints(), ++paints);
    }
    (void)frameOf(view, 1);
    EXPECT_EQ(view.layerPaints(), ++paints) << "another pixel ratio";
}

} // namespace
} // namespace quorvane::app
