// The sunburst's and the icicle's costs over the 60,000-node scan tree and a 1,000,000-node one: the
// slice set (a memo miss) with its slice counts, a frame of either view at 1440 x 940 (pixel ratio 1
// and 2) with its layer kept and with the layer drawn whole, a hover frame at ratio 1 and 2 (the
// pointer moves from node to node; nothing is sliced again), drawn whole and as the window draws it
// (only the area the hover change repaints, which the hover aim takes), and hit tests per second. Budget:
// slicing 60,000 nodes within one 16.7 ms frame, a paint and a hover frame each under half of it at
// ratio 1; at ratio 2 a frame within 16.7 ms and a hover frame within a third of that.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include "app/features/sunburst_icicle/hierarchy_slicer.h"
#include "app/features/sunburst_icicle/icicle_geometry.h"
#include "app/features/sunburst_icicle/sunburst_geometry.h"
#include "app/features/sunburst_icicle/views/icicle_renderer.h"
#include "app/features/sunburst_icicle/views/sunburst_renderer.h"
#include "engine/platform/memory_reuse.h"
#include "renderer_bench_interaction.h"
#include "scan_tree_fixture.h"

using namespace quorvane;
using namespace quorvane::app;

namespace {

constexpr int kRadialWidth = 1440 + 20;
constexpr int kRadialHeight = 940 + 10;
constexpr int kRadialRuns = 11;
constexpr double kRadialFrameMs = 1000.0 / 60.0;

double radialMs(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double radialMedianOf(const std::function<void()>& work, int runs = kRadialRuns) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) times.push_back(radialMs(work));
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double radialProcessCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Wall time suffers on a loaded machine (the raster engine's helper threads wait for a core); the
// processor time of all threads shows what a frame costs.
struct RadialTimes {
    double wallMs = 0;
    double cpuMs = 0;
};

RadialTimes radialTimesOf(const std::function<void()>& work, int runs = kRadialRuns) {
    std::vector<double> cpu;
    const double wall = radialMedianOf(
        [&] {
            const double start = radialProcessCpuMs();
            work();
            cpu.push_back(radialProcessCpuMs() - start);
        },
        runs);
    std::sort(cpu.begin(), cpu.end());
    return {wall, cpu[cpu.size() / 2]};
}

struct ViewFigures {
    RadialTimes paint[2];
    RadialTimes whole[2];
    RadialTimes hover[2];
    RadialTimes hoverChanged[2]; // only the area the hover change repaints, as the window paints it
    std::size_t slicesDuringHover = 0;
    int hoverChanges = 0;
};

template <class Renderer>
ViewFigures viewFigures(const std::shared_ptr<const std::vector<ScanNode>>& nodes) {
    ViewFigures figures;
    bench::RendererBenchInteraction interaction;
    Renderer view(interaction, nullptr);
    RendererInputs in;
    in.nodes = nodes;
    in.revision = 1;
    in.labelMode = TreemapLabelMode::nameAndSize;
    bench::mountDark(view, interaction, QSize(kRadialWidth, kRadialHeight), in);
    for (int r = 0; r < 2; ++r) {
        const double ratio = r + 1.0;
        QImage image(QSize(kRadialWidth, kRadialHeight) * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        // A new frame every time: the same inputs again find their slices and the kept layer.
        figures.paint[r] = radialTimesOf([&] {
            view.setInputs(in);
            view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        });
        // Another colour mode each time: the slices from the memo, the layer drawn whole.
        figures.whole[r] = radialTimesOf([&] {
            in.colorMode =
                in.colorMode == TreemapColorMode::category ? TreemapColorMode::size : TreemapColorMode::category;
            view.setInputs(in);
            view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        });
        in.colorMode = TreemapColorMode::category;
        view.setInputs(in);
    }
    // Hover frames: the pointer moves between two nodes whose hover shows (a node drawn in its full
    // colour looks the same hovered), so every event changes the hover and paints a new frame;
    // nothing is sliced again.
    std::vector<QPointF> stops;
    std::optional<std::string> first;
    {
        QImage image(QSize(kRadialWidth, kRadialHeight), QImage::Format_ARGB32_Premultiplied);
        view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        for (int y = 40; y < kRadialHeight && stops.size() < 2; y += 37) {
            for (int x = 40; x < kRadialWidth && stops.size() < 2; x += 37) {
                const auto id = view.nodeAt(QPointF(x, y));
                if (!id || id == first) continue;
                interaction.setHoveredNodeID(id);
                const bool shows = !view.changedArea().isEmpty();
                interaction.setHoveredNodeID(std::nullopt);
                if (!shows) continue;
                first = first ? first : id;
                stops.emplace_back(x, y);
            }
        }
    }
    const std::size_t before = view.sliceBuilds();
    int step = 0;
    std::optional<std::string> last;
    // The pointer to the next stop, as the window delivers it.
    const auto moveToNextStop = [&] {
        const QPointF at = stops.empty() ? QPointF(0, 0) : stops[static_cast<std::size_t>(step++) % stops.size()];
        QMouseEvent move(QEvent::MouseMove, at, view.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &move);
    };
    for (int r = 0; r < 2; ++r) {
        const double ratio = r + 1.0;
        QImage image(QSize(kRadialWidth, kRadialHeight) * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        figures.hover[r] = radialTimesOf(
            [&] {
                moveToNextStop();
                if (interaction.hoveredNodeID() != last) {
                    last = interaction.hoveredNodeID();
                    ++figures.hoverChanges;
                }
                view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            },
            31);
        view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        figures.hoverChanged[r] = radialTimesOf(
            [&] {
                moveToNextStop();
                const QRect area = view.changedArea();
                if (!area.isEmpty()) view.render(&image, area.topLeft(), QRegion(area), QWidget::DrawChildren);
            },
            31);
    }
    figures.slicesDuringHover = view.sliceBuilds() - before;
    interaction.renderer = nullptr;
    return figures;
}

template <class Hit>
double hitsPerSecond(const Hit& hit) {
    std::mt19937_64 rng(49);
    std::uniform_real_distribution<double> x(0, 1440);
    std::uniform_real_distribution<double> y(0, 940);
    std::vector<QPointF> points;
    for (int i = 0; i < 20'000; ++i) points.emplace_back(x(rng), y(rng));
    std::size_t found = 0;
    const double ms = radialMedianOf(
        [&] {
            for (const QPointF& p : points) found += hit(p) ? 1U : 0U;
        },
        5);
    if (found == SIZE_MAX) std::puts("");
    return static_cast<double>(points.size()) / (ms / 1000);
}

void radialReport(const char* name, const std::shared_ptr<const std::vector<ScanNode>>& nodes) {
    const auto sunburstSet =
        HierarchySliceSet::build(nodes, std::nullopt, TreemapSizeMode::logical, SunburstGeometry::kMaxDepth);
    const auto icicleSet =
        HierarchySliceSet::build(nodes, std::nullopt, TreemapSizeMode::logical, IcicleGeometry::kMaxDepth);
    const double sliceSunburst = radialMedianOf([&] {
        (void)HierarchySliceSet::build(nodes, std::nullopt, TreemapSizeMode::logical, SunburstGeometry::kMaxDepth);
    });
    const double sliceIcicle = radialMedianOf([&] {
        (void)HierarchySliceSet::build(nodes, std::nullopt, TreemapSizeMode::logical, IcicleGeometry::kMaxDepth);
    });
    const ViewFigures sunburst = viewFigures<SunburstRenderer>(nodes);
    const ViewFigures icicle = viewFigures<IcicleRenderer>(nodes);
    const SunburstGeometry ring(QSizeF(1440, 940));
    const IcicleGeometry rows(QSizeF(1440, 940), icicleSet.deepestDepth());
    const double sunburstHits = hitsPerSecond([&](QPointF p) { return ring.hitTest(p, sunburstSet.slices()); });
    const double icicleHits = hitsPerSecond([&](QPointF p) { return rows.hitTest(p, icicleSet.slices()); });

    std::printf("%s (%zu nodes)\n", name, nodes->size());
    std::printf("  slicing, memo miss:  sunburst %.2f ms (%zu slices), icicle %.2f ms (%zu slices)\n", sliceSunburst,
                sunburstSet.slices().size(), sliceIcicle, icicleSet.slices().size());
    std::printf("  paint 1440 x 940 (wall / cpu ms): sunburst %.2f / %.2f (ratio 2: %.2f / %.2f), icicle %.2f / %.2f "
                "(ratio 2: %.2f / %.2f)\n",
                sunburst.paint[0].wallMs, sunburst.paint[0].cpuMs, sunburst.paint[1].wallMs, sunburst.paint[1].cpuMs,
                icicle.paint[0].wallMs, icicle.paint[0].cpuMs, icicle.paint[1].wallMs, icicle.paint[1].cpuMs);
    std::printf("  frame drawn whole (wall / cpu ms): sunburst %.2f / %.2f (ratio 2: %.2f / %.2f), icicle %.2f / %.2f "
                "(ratio 2: %.2f / %.2f)\n",
                sunburst.whole[0].wallMs, sunburst.whole[0].cpuMs, sunburst.whole[1].wallMs, sunburst.whole[1].cpuMs,
                icicle.whole[0].wallMs, icicle.whole[0].cpuMs, icicle.whole[1].wallMs, icicle.whole[1].cpuMs);
    std::printf("  hover frame (wall / cpu ms): sunburst %.2f / %.2f (ratio 2: %.2f / %.2f; %d hover changes, %zu "
                "slicings), icicle %.2f / %.2f (ratio 2: %.2f / %.2f; %d hover changes, %zu slicings)\n",
                sunburst.hover[0].wallMs, sunburst.hover[0].cpuMs, sunburst.hover[1].wallMs, sunburst.hover[1].cpuMs,
                sunburst.hoverChanges, sunburst.slicesDuringHover, icicle.hover[0].wallMs, icicle.hover[0].cpuMs,
                icicle.hover[1].wallMs, icicle.hover[1].cpuMs, icicle.hoverChanges, icicle.slicesDuringHover);
    std::printf("  hover frame, changed area only (wall / cpu ms): sunburst %.2f / %.2f (ratio 2: %.2f / %.2f), icicle "
                "%.2f / %.2f (ratio 2: %.2f / %.2f)\n",
                sunburst.hoverChanged[0].wallMs, sunburst.hoverChanged[0].cpuMs, sunburst.hoverChanged[1].wallMs,
                sunburst.hoverChanged[1].cpuMs, icicle.hoverChanged[0].wallMs, icicle.hoverChanged[0].cpuMs,
                icicle.hoverChanged[1].wallMs, icicle.hoverChanged[1].cpuMs);
    std::printf("  hit tests:           sunburst %.0f /s, icicle %.0f /s\n", sunburstHits, icicleHits);
    for (const auto& [view, f] : {std::pair{"sunburst", &sunburst}, std::pair{"icicle", &icicle}}) {
        // The hover aim takes the frame as the window paints it: only the area the hover changed.
        const bool met = f->paint[1].wallMs <= kRadialFrameMs && f->hoverChanged[1].wallMs <= kRadialFrameMs / 3;
        std::printf("  aim: %s at ratio 2 frame within %.1f ms (%.2f ms), hover within %.1f ms (%.2f ms): %s\n", view,
                    kRadialFrameMs, f->paint[1].wallMs, kRadialFrameMs / 3, f->hoverChanged[1].wallMs,
                    met ? "met" : "not met");
        std::printf("  aim: %s at ratio 2 frame drawn whole within %.1f ms (%.2f ms): %s\n", view, kRadialFrameMs,
                    f->whole[1].wallMs, f->whole[1].wallMs <= kRadialFrameMs ? "met" : "not met");
    }
}

} // namespace

int main(int argc, char** argv) {
    platform::poolLargeBlocks(); // as the application's allocator is set
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    radialReport("scan tree", std::make_shared<const std::vector<ScanNode>>(bench::scanTree(60'000, 11)));
    radialReport("large scan tree", std::make_shared<const std::vector<ScanNode>>(bench::scanTree(1'000'000, 11)));
    std::printf("budget: slicing 60,000 nodes < 16.7 ms; paint and hover frame < 8.35 ms at ratio 1\n");
    return 0;
}
