// The 3-D block world at 1280 x 800 over a level of 1,000,000 nodes (96 shown) and the 60,000-node
// scan tree: the scene build, a frame after a new revision (build included), an orbit frame (a full
// frame: the camera moved) and a hover frame (neither rebuilds) at pixel ratio 1 and 2, and picks
// per second. Floor in the same run: the orbit frame's polygons and labels by bare QPainter calls
// into the same image, and that floor split by what is drawn. Aims: a full frame within 16.7 ms and
// a hover frame within 5.6 ms at both ratios, on the main thread's processor time (the wall time is
// printed too; other builds share the machine).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <time.h>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include "app/features/spatial/views/spatial_painting.h"
#include "app/features/spatial/views/spatial_renderer.h"
#include "bench_support.h"
#include "engine/platform/memory_reuse.h"
#include "renderer_bench_interaction.h"
#include "scan_tree_fixture.h"

using namespace quorvane;
using namespace quorvane::app;

namespace {

// Times one spatial view over two node sets and prints its figures beside the frame budget. main
// makes both node vectors untimed and passes them in turn to spatialBenchMeasure, which returns a
// SpatialBenchFigures; main prints that and folds it into the flags behind the closing aim lines.
// The stages share one view and one interaction and depend on their order: inputs and first
// frames, then the drag, then hovering, then the bare floor drawn from the list the view holds at
// that point. A missed aim changes the printed text, not the exit code.
constexpr int kSpatialBenchWidth = 1280;
constexpr int kSpatialBenchHeight = 800;
// Odd, so the median is a real sample: index 21 / 2 = 10 has ten values before it and ten after
// it.
constexpr int kSpatialBenchRuns = 21;
constexpr double kSpatialBenchFrameMs = 1000.0 / 60.0;

// steady_clock does not jump when the system time is set, so a run cannot come out negative or
// stretched.
double spatialBenchMs(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Counts the calling thread alone; work handed to other threads does not show up here. Seconds and
// nanoseconds are joined into milliseconds: 2 s and 500,000,000 ns give 2500.
double spatialBenchThreadMs() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The median wall time; `cpu` receives the median of the main thread's processor time, the work's
// own cost without the waits for a processor that other builds on the machine add.
double spatialBenchMedian(const std::function<void()>& work, int runs = kSpatialBenchRuns, double* cpu = nullptr) {
    std::vector<double> times;
    std::vector<double> cpuTimes;
    for (int i = 0; i < runs; ++i) {
        // Read outside the wall-clock pair, so the wall time is free of the thread clock's cost,
        // while the processor time includes the two steady_clock reads.
        const double before = spatialBenchThreadMs();
        times.push_back(spatialBenchMs(work));
        cpuTimes.push_back(spatialBenchThreadMs() - before);
    }
    // The two series are sorted apart, so the wall median and the processor median may come from
    // different runs.
    std::sort(times.begin(), times.end());
    std::sort(cpuTimes.begin(), cpuTimes.end());
    if (cpu) *cpu = cpuTimes[cpuTimes.size() / 2];
    // Needs at least one run, since an empty vector has no element 0.
    return times[times.size() / 2];
}

// A flat set of nodes that all name the parent "root", which is not itself among them. The fixed
// seed gives the same sizes on each call, so both the build and the frames see repeatable data.
std::vector<ScanNode> spatialBenchFlatLevel(std::size_t count) {
    std::mt19937_64 rng(50);
    // Starts at 1, so no node is empty; the upper end does not fit in 32 bits, hence the 64-bit
    // type and generator.
    std::uniform_int_distribution<std::int64_t> bytes(1, 4'000'000'000);
    std::vector<ScanNode> nodes(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string number = std::to_string(i);
        nodes[i].id.append("n").append(number);
        nodes[i].parentID = "root";
        nodes[i].name.append("file-").append(number).append(".bin");
        // Indexes 0, 7, 14 and so on become directories: 142,858 of 1,000,000.
        nodes[i].kind = i % 7 == 0 ? NodeKind::directory : NodeKind::file;
        // Cycles through the values 0 to 9, so these must stay valid FileCategory values if that
        // enum changes.
        nodes[i].category = static_cast<FileCategory>(i % 10);
        const std::int64_t size = bytes(rng);
        nodes[i].sizes = {size, size, 0, 0};
    }
    return nodes;
}

void spatialBenchDrag(QWidget& view, QEvent::Type type, QPointF at) {
    QMouseEvent event(type, at, view.mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    // sendEvent runs the handler before it returns, so the next frame already sees the pointer's
    // effect. It does not take ownership, which is why the event can live on the stack.
    QApplication::sendEvent(&view, &event);
}

// Times are median milliseconds. In the arrays, the first index is the pixel ratio less one:
// orbit[1] belongs to ratio 2.
struct SpatialBenchFigures {
    double build = 0;
    double revisionFrame = 0;
    double orbit[2] = {0, 0};
    double hover[2] = {0, 0};
    double orbitCPU[2] = {0, 0};
    double hoverCPU[2] = {0, 0};
    double floor[2] = {0, 0};
    // The floor's parts: background, floor slab, shadows, blocks and rings, labels.
    double floorParts[2][5] = {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}};
    double picksPerSecond = 0;
    std::size_t hoverBuilds = 0;
    std::size_t items = 0;
};

// Takes all figures for one node set. The scene build is timed alone, without a widget; everything
// after it uses one view for both ratios, so state left by the ratio 1 pass carries over into the
// ratio 2 pass.
SpatialBenchFigures spatialBenchMeasure(const std::shared_ptr<const std::vector<ScanNode>>& nodes) {
    SpatialBenchFigures f;
    f.build = spatialBenchMedian([&] {
        const SpatialScene scene =
            SpatialSceneBuilder::build(*nodes, TreemapColorMode::category, AppTheme::TreemapPalette::klassisch,
                                       TreemapSizeMode::logical, std::nullopt, ColorScheme::dark);
        // Gives the built scene a use and stops the program if it has no blocks, so that an empty
        // build cannot pass as a fast one.
        if (scene.blocks.empty()) std::abort();
    });

    // Declared before the view so that it is destroyed after it. The two refer to each other, so
    // the pointer back can be set only once the view exists.
    bench::RendererBenchInteraction interaction;
    SpatialRenderer view(interaction, nullptr);
    interaction.renderer = &view;
    view.setProperty("quorvaneColorScheme", QStringLiteral("dark"));
    // The canvas is the widget less 10 points left, right and below.
    view.resize(kSpatialBenchWidth + 20, kSpatialBenchHeight + 10);
    RendererInputs inputs;
    inputs.nodes = nodes;
    inputs.viewMode = TreemapViewMode::spatial;
    inputs.palette = AppTheme::TreemapPalette::klassisch;
    view.setInputs(inputs);

    for (int r = 0; r < 2; ++r) {
        const int ratio = r + 1;
        // The widget is 1300 x 810 points, so the image has 1300 x 810 pixels at ratio 1 and 2600
        // x 1620 at ratio 2, four times as many to fill.
        QImage image(view.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        // Keeps painting in points; without it the view would cover just the top left quarter of
        // the image at ratio 2.
        image.setDevicePixelRatio(ratio);
        auto frame = [&] { view.render(&image); };
        if (r == 0) {
            std::int64_t revision = 0;
            f.revisionFrame = spatialBenchMedian([&] {
                // The nodes stay the same, so the revision is what differs between runs; it goes
                // from 1 to 21.
                inputs.revision = ++revision;
                view.setInputs(inputs);
                frame();
            });
        }
        QPointF pointer(300, 400);
        spatialBenchDrag(view, QEvent::MouseButtonPress, pointer);
        f.orbit[r] = spatialBenchMedian(
            [&] {
                // Moves on in each run so that no frame repeats the last camera. After 21 runs the
                // pointer is at (363, 410.5), still inside the canvas.
                pointer += QPointF(3, 0.5);
                spatialBenchDrag(view, QEvent::MouseMove, pointer);
                frame();
            },
            kSpatialBenchRuns, &f.orbitCPU[r]);
        // Ends the drag before the hover frames are timed. The point lies in the 10-point left
        // margin, outside the canvas.
        spatialBenchDrag(view, QEvent::MouseButtonRelease, QPointF(2, 2));

        // Taken after the orbit, so the difference below counts the builds of the hover frames
        // alone.
        const std::size_t builds = view.sceneBuilds();
        const auto& blocks = view.scene().blocks;
        std::size_t next = 0;
        f.hover[r] = spatialBenchMedian(
            [&] {
                // Another block in each run, starting over when there are fewer blocks than runs.
                // The list must not be empty, or the remainder divides by zero.
                interaction.setHoveredNodeID(blocks[next++ % blocks.size()].id);
                frame();
            },
            kSpatialBenchRuns, &f.hoverCPU[r]);
        f.hoverBuilds = view.sceneBuilds() - builds;

        // Fetched once outside the timing, so the floor holds drawing costs and not the making of
        // the list.
        const SpatialDrawList list = view.drawList();
        f.items = list.items.size();
        // Maps an item to its column in floorParts. No role gives 0, which stands for the
        // background fill; a role not named here is counted with the blocks and rings.
        auto partOf = [](const SpatialDrawItem& item) {
            switch (item.role) {
            case SpatialDrawItem::Role::floor:
                return 1;
            case SpatialDrawItem::Role::shadow:
                return 2;
            case SpatialDrawItem::Role::label:
                return 4;
            default:
                return 3;
            }
        };
        // Part -1 draws everything. Part 0 draws the background alone, because the loop then skips
        // all items.
        auto drawBare = [&](int part) {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            if (part < 0 || part == 0) {
                painter.fillRect(QRectF(0, 0, kSpatialBenchWidth, kSpatialBenchHeight), list.background);
            }
            painter.setPen(Qt::NoPen);
            for (const SpatialDrawItem& item : list.items) {
                if (part >= 0 && partOf(item) != part) continue;
                if (item.role == SpatialDrawItem::Role::label) {
                    // Text is drawn with the pen, but polygons must have no outline, so the pen is
                    // set for the label and cleared again before the next item.
                    painter.setPen(item.color);
                    painter.drawText(item.anchor, item.text);
                    painter.setPen(Qt::NoPen);
                    continue;
                }
                painter.setBrush(item.color);
                painter.drawPolygon(item.polygon);
            }
        };
        f.floor[r] = spatialBenchMedian([&] { drawBare(-1); });
        // Each part opens its own painter and walks the whole list, so the five parts need not add
        // up to the full floor.
        for (int part = 0; part < 5; ++part) f.floorParts[r][part] = spatialBenchMedian([&] { drawBare(part); });
    }

    std::mt19937 rng(3);
    // x is shifted by the left margin and y is not, as the canvas has no margin on top.
    std::uniform_real_distribution<double> x(10, 10 + kSpatialBenchWidth), y(0, kSpatialBenchHeight);
    constexpr int kPicks = 20000;
    std::size_t hits = 0;
    // The time includes drawing two random numbers per pick. Counting the hits gives the results a
    // use.
    const double pickMs = spatialBenchMs([&] {
        for (int i = 0; i < kPicks; ++i) hits += view.nodeAt(QPointF(x(rng), y(rng))) ? 1u : 0u;
    });
    // For example, 20,000 picks in 50 ms make 400,000 per second.
    f.picksPerSecond = kPicks / (pickMs / 1000.0);
    if (hits == 0) std::printf("    (no pick met a block)\n");
    return f;
}

} // namespace

int main(int argc, char** argv) {
    platform::poolLargeBlocks(); // as the application's allocator is set
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Must come after the platform variable is set, since Qt picks its platform here, and before
    // any widget is made. The 0 passed to setenv leaves a value from the caller's environment in
    // place.
    QApplication application(argc, argv);

    const auto level = std::make_shared<const std::vector<ScanNode>>(spatialBenchFlatLevel(1'000'000));
    const auto tree = std::make_shared<const std::vector<ScanNode>>(bench::scanTree(60'000));

    std::printf("3-D block world at %d x %d (shares of a %.1f ms frame)\n", kSpatialBenchWidth, kSpatialBenchHeight,
                kSpatialBenchFrameMs);
    bool buildMet = true;
    bool orbitMet = true;
    bool frameMet[2] = {true, true};
    bool hoverMet[2] = {true, true};
    constexpr double kHoverBudgetMs = kSpatialBenchFrameMs / 3;
    for (const auto& [data, nodes] :
         {std::pair{"one level of 1,000,000 nodes", level}, std::pair{"60,000-node tree", tree}}) {
        const SpatialBenchFigures f = spatialBenchMeasure(nodes);
        auto share = [](double ms) { return 100.0 * ms / kSpatialBenchFrameMs; };
        std::printf("  %s (%zu draw items)\n", data, f.items);
        std::printf("    scene build                  %8.2f ms\n", f.build);
        std::printf("    new revision + frame, ratio 1 %7.2f ms  %5.1f %%\n", f.revisionFrame, share(f.revisionFrame));
        for (int r = 0; r < 2; ++r) {
            std::printf(
                "    orbit frame, ratio %d         %8.2f ms  %5.1f %%  floor %.2f ms, %.2fx; processor %.2f ms\n",
                r + 1, f.orbit[r], share(f.orbit[r]), f.floor[r], f.floor[r] > 0 ? f.orbit[r] / f.floor[r] : 0.0,
                f.orbitCPU[r]);
            std::printf("      floor by part: background %.2f, slab %.2f, shadows %.2f, blocks and rings %.2f, "
                        "labels %.2f ms\n",
                        f.floorParts[r][0], f.floorParts[r][1], f.floorParts[r][2], f.floorParts[r][3],
                        f.floorParts[r][4]);
            std::printf("    hover frame, ratio %d         %8.2f ms  %5.1f %%  processor %.2f ms\n", r + 1, f.hover[r],
                        share(f.hover[r]), f.hoverCPU[r]);
        }
        std::printf("    hover rebuilds               %8zu\n", f.hoverBuilds);
        std::printf("    picks per second             %8.0f\n", f.picksPerSecond);
        // Compares pointers, not contents: the build aim is judged on the million-node level,
        // while the tree's build time is just printed.
        if (nodes == level) buildMet = f.build < 100;
        for (int r = 0; r < 2; ++r) {
            // One miss at either ratio or in either set keeps the flag false. Both limits apply to
            // wall time: a floor of 4 ms allows 6 ms, but a floor of 6 ms allows 8.33 ms rather
            // than 9, as half a frame is then the tighter limit.
            orbitMet = orbitMet && f.orbit[r] < kSpatialBenchFrameMs / 2 && f.orbit[r] <= 1.5 * f.floor[r];
            frameMet[r] = frameMet[r] && f.orbitCPU[r] <= kSpatialBenchFrameMs;
            hoverMet[r] = hoverMet[r] && f.hoverCPU[r] <= kHoverBudgetMs;
        }
    }
    std::printf("load %s\n", bench::loadAverage().c_str());
    std::printf("aim: million-node build under 100 ms: %s\n", buildMet ? "met" : "not met");
    std::printf("aim: orbit frame under half a frame and within 1.5x the floor: %s\n", orbitMet ? "met" : "not met");
    for (int r = 0; r < 2; ++r) {
        std::printf("aim: full frame (orbit, processor time) within %.1f ms at ratio %d: %s\n", kSpatialBenchFrameMs,
                    r + 1, frameMet[r] ? "met" : "not met");
        std::printf("aim: hover frame (processor time) within %.1f ms at ratio %d: %s\n", kHoverBudgetMs, r + 1,
                    hoverMet[r] ? "met" : "not met");
    }
    return 0;
}
