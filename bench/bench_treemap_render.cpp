// The nested treemap's frame costs on a 60,000-node scan tree (12 levels, free space) at 1440 x 940:
// the layout (a memo miss over the same nodes, and the first of a node list, which makes their
// index), the tile scene plus painting into an image at pixel ratio 1 and 2, a hover frame (memo
// hit), and the floor: the same rectangles and label strings drawn by bare QPainter calls.
// Then the flat mode over one folder of 60,000 files, and the widget itself: its whole frame after a
// new revision (laid out, its scene built and its layer painted anew, as after a zoom or a new scan),
// and the pointer moving from leaf to leaf, each hover frame rendered at pixel ratio 1 and 2. Prints
// medians of 50 frames and the ratios.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>

#include "app/features/shared/memo_box.h"
#include "app/features/treemap/nested_treemap_layout.h"
#include "app/features/treemap/tile_scene.h"
#include "app/features/treemap/views/nested_treemap_renderer.h"
#include "engine/platform/memory_reuse.h"
#include "renderer_bench_interaction.h"
#include "scan_tree_fixture.h"

using namespace quorvane;
using namespace quorvane::app;

namespace {

constexpr double kWidth = 1440;
constexpr double kHeight = 940;
constexpr int kFrames = 50;

using bench::fileSize;
using bench::scanTree;

std::vector<ScanNode> flatFolder(std::size_t files) {
    std::mt19937_64 rng(60001);
    std::vector<ScanNode> nodes;
    ScanNode folder;
    folder.id = "folder";
    folder.name = "folder";
    folder.parentID = "root";
    folder.kind = NodeKind::directory;
    nodes.push_back(folder);
    for (std::size_t i = 0; i < files; ++i) {
        ScanNode n;
        n.id = "file-" + std::to_string(i);
        n.name = n.id + ".jpg";
        n.parentID = "folder";
        n.kind = NodeKind::file;
        const std::int64_t bytes = fileSize(rng);
        n.sizes = {bytes, bytes, 0, 0};
        nodes[0].sizes.logicalBytes += bytes;
        nodes[0].sizes.allocatedBytes += bytes;
        nodes.push_back(std::move(n));
    }
    return nodes;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double millisecondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double medianOf(const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < kFrames; ++i) times.push_back(millisecondsOf(work));
    return median(times);
}

QImage canvas(double ratio) {
    QImage image(static_cast<int>(kWidth * ratio), static_cast<int>(kHeight * ratio),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    return image;
}

TileScene::Inputs sceneInputs() {
    TileScene::Inputs in;
    in.labelMode = TreemapLabelMode::nameAndSize;
    in.scheme = ColorScheme::dark;
    return in;
}

// Scene plus paint, as a frame of the widget draws it.
void sceneFrame(const NestedTreemapLayout::Result& layout, const TileScene::Inputs& in, QImage& image,
                TileScenePainter& painter) {
    const auto tiles = TileScene::build(layout, in);
    image.fill(QColor(5, 5, 5));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    painter.paint(p, tiles, nullptr, {}, qRgb(5, 5, 5));
}

// The floor: each tile's rectangle filled and stroked and its strings drawn, nothing else.
void floorFrame(const std::vector<TileScene::Tile>& tiles, QImage& image) {
    image.fill(QColor(5, 5, 5));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = QApplication::font();
    p.setFont(font);
    for (const auto& tile : tiles) {
        p.fillRect(tile.rect, tile.fill);
        p.setPen(tile.border);
        p.drawRect(tile.rect);
        p.setPen(Qt::white);
        for (const auto& text : tile.texts) p.drawText(text.box, QString::fromStdString(text.text));
    }
}

// Hover and selection as the treemap panel binds them: every hover write notifies the renderer.
// Fusion without animations: each hover frame is the final one.
class StillStyle final : public QProxyStyle {
public:
    StillStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == QStyle::SH_Widget_Animation_Duration) return 0;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

struct HoverFigures {
    double frameMs = 0;   // the whole widget rendered after each hover
    double changedMs = 0; // only the area the hover asked to repaint, as the window repaints it
    double sceneBuildsPerHover = 0;
    double redrawMs = 0; // the whole widget after a new revision: layout, scene and its layer anew
};

// The renderer widget with a 1440 x 940 canvas: the pointer moves to another leaf, then the widget is
// rendered into an image at the ratio, as the window's backing store would take it.
HoverFigures widgetHoverFrames(const std::shared_ptr<const std::vector<ScanNode>>& nodes, double ratio) {
    bench::RendererBenchInteraction interaction;
    NestedTreemapRenderer view(interaction, nullptr);
    RendererInputs in;
    in.nodes = nodes;
    in.revision = 1;
    in.labelMode = TreemapLabelMode::nameAndSize;
    bench::mountDark(view, interaction, QSize(static_cast<int>(kWidth) + 20, static_cast<int>(kHeight) + 10), in);

    std::vector<QPointF> leaves;
    const QPointF origin = view.canvasRect().topLeft();
    for (const auto& tile : view.tiles()) {
        if (tile.content == TileScene::Content::leaf && tile.rect.width() > 2 && tile.rect.height() > 2)
            leaves.push_back(tile.rect.center() + origin);
    }
    QImage image(static_cast<int>(view.width() * ratio), static_cast<int>(view.height() * ratio),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    auto frame = [&] { view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren); };
    frame(); // the first frame paints everything
    HoverFigures figures;
    {
        // What a zoom, a filter or a new scan costs the window: everything laid out and painted again.
        RendererInputs next = in;
        figures.redrawMs = medianOf([&] {
            ++next.revision;
            view.setInputs(next);
            frame();
        });
    }
    const std::size_t buildsBefore = view.sceneBuilds();
    std::size_t step = 0;
    figures.frameMs = medianOf([&] {
        const QPointF at = leaves[(step++ * 97) % leaves.size()];
        QMouseEvent move(QEvent::MouseMove, at, view.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &move);
        frame();
    });
    figures.changedMs = medianOf([&] {
        const QPointF at = leaves[(step++ * 97) % leaves.size()];
        QMouseEvent move(QEvent::MouseMove, at, view.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &move);
        view.render(&image, view.changedArea().topLeft(), QRegion(view.changedArea()), QWidget::DrawChildren);
    });
    figures.sceneBuildsPerHover = static_cast<double>(view.sceneBuilds() - buildsBefore) / static_cast<double>(step);
    interaction.renderer = nullptr;
    return figures;
}

std::size_t labelCount(const std::vector<TileScene::Tile>& tiles) {
    std::size_t count = 0;
    for (const auto& tile : tiles) count += tile.texts.size();
    return count;
}

} // namespace

int main(int argc, char** argv) {
    platform::poolLargeBlocks(); // as the application's allocator is set
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    QApplication::setStyle(new StillStyle);

    const auto nodes = std::make_shared<const std::vector<ScanNode>>(scanTree(60'000, 11));
    const NestedTreemapLayout::Request request{
        nodes, std::nullopt, TreemapSizeMode::logical, TreemapViewMode::hierarchical, kWidth, kHeight};
    const double firstLayoutMs = medianOf([&] { (void)NestedTreemapLayout::compute(request); });
    const auto layout = NestedTreemapLayout::compute(request);
    // Another zoom root, size or basis over the same nodes keeps their index, as the renderer does.
    NestedTreemapLayout::Request again = request;
    again.index = layout.index;
    const double layoutMs = medianOf([&] { (void)NestedTreemapLayout::compute(again); });
    const auto tiles = TileScene::build(layout, sceneInputs());

    TileScenePainter painter;
    double paintMs[2] = {0, 0};
    double floorMs[2] = {0, 0};
    for (int r = 0; r < 2; ++r) {
        QImage image = canvas(r + 1.0);
        paintMs[r] = medianOf([&] { sceneFrame(layout, sceneInputs(), image, painter); });
        floorMs[r] = medianOf([&] { floorFrame(tiles, image); });
    }

    // Hover frames: the memo answers, the scene and paint follow the pointer from tile to tile.
    MemoBox<NestedTreemapLayout::Result> memo;
    const std::string key =
        NestedTreemapLayout::layoutKey(1, std::nullopt, request.sizeMode, request.viewMode, kWidth, kHeight);
    (void)memo.value(key, [&] { return NestedTreemapLayout::compute(request); });
    const std::size_t before = memo.computations();
    QImage hoverImage = canvas(1);
    std::size_t step = 0;
    const double hoverMs = medianOf([&] {
        const auto& cached = memo.value(key, [&] { return NestedTreemapLayout::compute(request); });
        TileScene::Inputs in = sceneInputs();
        in.hoveredNodeID = cached.placements[(step++ * 97) % cached.placements.size()].id;
        sceneFrame(cached, in, hoverImage, painter);
    });
    const std::size_t hoverLayouts = memo.computations() - before;

    const auto flatNodes = std::make_shared<const std::vector<ScanNode>>(flatFolder(60'000));
    const NestedTreemapLayout::Request flatRequest{
        flatNodes, std::string("folder"), TreemapSizeMode::logical, TreemapViewMode::flat, kWidth, kHeight};
    const double flatFirstLayoutMs = medianOf([&] { (void)NestedTreemapLayout::compute(flatRequest); });
    const auto flatLayout = NestedTreemapLayout::compute(flatRequest);
    NestedTreemapLayout::Request flatAgain = flatRequest;
    flatAgain.index = flatLayout.index;
    const double flatLayoutMs = medianOf([&] { (void)NestedTreemapLayout::compute(flatAgain); });
    QImage flatImage = canvas(1);
    const double flatPaintMs = medianOf([&] { sceneFrame(flatLayout, sceneInputs(), flatImage, painter); });
    const auto flatTiles = TileScene::build(flatLayout, sceneInputs());

    const HoverFigures widgetHover[2] = {widgetHoverFrames(nodes, 1), widgetHoverFrames(nodes, 2)};

    std::printf("nested treemap, %zu nodes at %.0f x %.0f, median of %d frames\n", nodes->size(), kWidth, kHeight,
                kFrames);
    std::printf("  placements %zu, labels %zu\n", tiles.size(), labelCount(tiles));
    std::printf("  layout (memo miss)            %8.2f ms   first of a node list (its index made) %8.2f ms\n", layoutMs,
                firstLayoutMs);
    for (int r = 0; r < 2; ++r) {
        std::printf("  scene + paint, ratio %d        %8.2f ms   floor %8.2f ms   paint/floor %.2fx\n", r + 1,
                    paintMs[r], floorMs[r], floorMs[r] > 0 ? paintMs[r] / floorMs[r] : 0.0);
    }
    std::printf("  layout + paint, ratio 1       %8.2f ms\n", layoutMs + paintMs[0]);
    std::printf("  hover frame (memo hit)        %8.2f ms   layout calls in hover frames: %zu\n", hoverMs,
                hoverLayouts);
    std::printf("widget, pointer from leaf to leaf\n");
    std::printf("  scene builds per hover        %8.2f\n", widgetHover[0].sceneBuildsPerHover);
    for (int r = 0; r < 2; ++r) {
        std::printf("  whole frame after a new revision, ratio %d  %8.2f ms   of the 16.7 ms budget %.2fx\n", r + 1,
                    widgetHover[r].redrawMs, widgetHover[r].redrawMs / 16.7);
    }
    for (int r = 0; r < 2; ++r) {
        std::printf("  hover frame, ratio %d          %8.2f ms   changed area only %8.2f ms   of the 16.7 ms budget "
                    "%.2fx\n",
                    r + 1, widgetHover[r].frameMs, widgetHover[r].changedMs, widgetHover[r].changedMs / 16.7);
    }
    std::printf("flat mode, one folder of %zu files\n", flatNodes->size() - 1);
    std::printf("  placements %zu, labels %zu\n", flatTiles.size(), labelCount(flatTiles));
    std::printf("  layout %8.2f ms (first of the list %.2f ms)   scene + paint %8.2f ms\n", flatLayoutMs,
                flatFirstLayoutMs, flatPaintMs);
    const double frame = layoutMs + paintMs[0];
    const double paintRatio = floorMs[0] > 0 ? paintMs[0] / floorMs[0] : 0.0;
    std::printf("aim: layout + paint at ratio 1 under 16 ms: %.2f ms, %s\n", frame, frame < 16 ? "met" : "not met");
    std::printf("aim: paint within 2x the floor: %.2fx, %s\n", paintRatio, paintRatio <= 2 ? "met" : "not met");
    std::printf("aim: one scene build per hover: %.2f, %s\n", widgetHover[0].sceneBuildsPerHover,
                widgetHover[0].sceneBuildsPerHover <= 1 ? "met" : "not met");
    std::printf("aim: the widget's whole frame after a new revision within 16.7 ms: ratio 1 %.2f ms, %s; ratio 2 %.2f "
                "ms, %s\n",
                widgetHover[0].redrawMs, widgetHover[0].redrawMs <= 16.7 ? "met" : "not met", widgetHover[1].redrawMs,
                widgetHover[1].redrawMs <= 16.7 ? "met" : "not met");
    std::printf("aim: hover frame at ratio 2 within 4 ms: %.2f ms, %s\n", widgetHover[1].changedMs,
                widgetHover[1].changedMs <= 4 ? "met" : "not met");
    // The window repaints only the area a hover asked for; the whole widget's copy is the floor of a
    // repaint of everything.
    const bool frameMet = paintMs[1] <= 16.7 && widgetHover[1].changedMs <= 16.7 / 3;
    std::printf("aim: at ratio 2 frame within 16.7 ms (%.2f ms), hover within 5.6 ms (%.2f ms): %s\n", paintMs[1],
                widgetHover[1].changedMs, frameMet ? "met" : "not met");
    return 0;
}
