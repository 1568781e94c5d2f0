// The outline's costs at 1440 x 940 over one folder of 1,000,000 files (a million rows once seeded)
// and over the 60,000-node scan tree: the index build (a memo miss), the seeding walk, a collapse and
// an expand of the million-row folder, one viewport painted at ten scroll offsets spread over the
// list (median and max, pixel ratio 1 and 2; the first frame at a ratio and the frames of rows not
// drawn before told apart), a hover frame at ratio 1 and 2 (the two rows the view asks to repaint, and
// the whole widget for comparison), and the memory of index and rows per node beyond the shared node
// list (kept and peak). Floor: the same viewport over a 1,000-row list.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QRegion>
#include <QScrollBar>

#include "app/features/outline/outline_index.h"
#include "app/features/outline/views/outline_renderer.h"
#include "engine/platform/memory_reuse.h"
#include "renderer_bench_interaction.h"
#include "scan_tree_fixture.h"

// Counts the bytes the heap holds, so the index's and the rows' memory is measured, not estimated.
namespace {
std::atomic<std::size_t> gOutlineHeld{0};
std::atomic<std::size_t> gOutlinePeak{0};
} // namespace

void* operator new(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    const std::size_t held = gOutlineHeld += malloc_usable_size(p);
    std::size_t peak = gOutlinePeak.load();
    while (held > peak && !gOutlinePeak.compare_exchange_weak(peak, held)) {
    }
    return p;
}
void operator delete(void* p) noexcept {
    if (!p) return;
    gOutlineHeld -= malloc_usable_size(p);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

using namespace quorvane;
using namespace quorvane::app;

namespace {

constexpr int kOutlineWidth = 1440 + 20;
constexpr int kOutlineHeight = 940 + 10;
constexpr int kOutlineRuns = 11;

double outlineMs(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double outlineMedian(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double outlineMedianOf(const std::function<void()>& work, int runs = kOutlineRuns) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) times.push_back(outlineMs(work));
    return outlineMedian(times);
}

std::vector<ScanNode> outlineFolder(std::size_t files) {
    std::mt19937_64 rng(48);
    std::vector<ScanNode> nodes;
    nodes.reserve(files + 1);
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
        n.category = FileCategory::photos;
        const std::int64_t bytes = bench::fileSize(rng);
        n.sizes = {bytes, bytes, 0, 0};
        nodes[0].sizes.logicalBytes += bytes;
        nodes[0].sizes.allocatedBytes += bytes;
        nodes.push_back(std::move(n));
    }
    return nodes;
}

struct ScrollFigures {
    double medianMs = 0;
    double maxMs = 0;
    double firstMs = 0;     // the first frame at this ratio: glyphs rasterised, the frame allocated
    double newMedianMs = 0; // the later jumps of the first round: rows this view has not drawn before
    double newMaxMs = 0;
    double stepMedianMs = 0;
    double stepMaxMs = 0;
};

// The widget rendered as the backing store takes it: at ten scroll offsets spread over the list (a
// jump paints the whole viewport), then at thirty wheel steps of three rows from each of them.
ScrollFigures scrollFrames(OutlineRenderer& view, double ratio) {
    QImage image(QSize(kOutlineWidth, kOutlineHeight) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    QScrollBar* bar = view.scrollBar();
    std::vector<double> jumps;
    std::vector<double> steps;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 10; ++i) {
            bar->setValue(static_cast<int>(static_cast<double>(bar->maximum()) * i / 9.0));
            jumps.push_back(outlineMs([&] { view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren); }));
            const int direction = bar->value() + 30 * 72 <= bar->maximum() ? 1 : -1;
            for (int step = 0; step < 3; ++step) {
                bar->setValue(bar->value() + direction * 72);
                steps.push_back(outlineMs([&] { view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren); }));
            }
        }
    }
    const std::vector<double> fresh(jumps.begin() + 1, jumps.begin() + 10);
    return {outlineMedian(jumps),
            *std::max_element(jumps.begin(), jumps.end()),
            jumps.front(),
            outlineMedian(fresh),
            *std::max_element(fresh.begin(), fresh.end()),
            outlineMedian(steps),
            *std::max_element(steps.begin(), steps.end())};
}

struct TreeFigures {
    double buildMs = 0;
    double seedMs = 0;
    double keptBytesPerNode = 0;
    double peakBytesPerNode = 0;
};

TreeFigures indexFigures(const std::shared_ptr<const std::vector<ScanNode>>& nodes) {
    TreeFigures figures;
    figures.buildMs =
        outlineMedianOf([&] { (void)OutlineIndex::build(nodes, std::nullopt, TreemapSizeMode::logical); }, 5);
    const std::size_t before = gOutlineHeld.load();
    gOutlinePeak = before;
    auto index = std::make_unique<OutlineIndex>(OutlineIndex::build(nodes, std::nullopt, TreemapSizeMode::logical));
    OutlineRows rows;
    const OutlineRows::Expanded expanded{index->node(index->rootNodes().front()).id};
    figures.seedMs = outlineMedianOf([&] { rows.rebuild(*index, expanded); }, 5);
    const double n = static_cast<double>(nodes->size());
    figures.keptBytesPerNode = static_cast<double>(gOutlineHeld.load() - before) / n;
    figures.peakBytesPerNode = static_cast<double>(gOutlinePeak.load() - before) / n;
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    platform::poolLargeBlocks(); // as the application's allocator is set
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);

    const auto million = std::make_shared<const std::vector<ScanNode>>(outlineFolder(1'000'000));
    const auto tree = std::make_shared<const std::vector<ScanNode>>(bench::scanTree(60'000, 11));
    const auto small = std::make_shared<const std::vector<ScanNode>>(outlineFolder(999));

    const TreeFigures millionFigures = indexFigures(million);
    const TreeFigures treeFigures = indexFigures(tree);

    // Collapse and expand of the million-row folder: a splice each.
    const OutlineIndex index = OutlineIndex::build(million, std::nullopt, TreemapSizeMode::logical);
    OutlineRows rows;
    OutlineRows::Expanded expanded{"folder"};
    rows.rebuild(index, expanded);
    std::vector<double> collapse;
    std::vector<double> expand;
    for (int i = 0; i < 5; ++i) {
        expanded.erase("folder");
        collapse.push_back(outlineMs([&] { rows.toggled(index, expanded, 0); }));
        expanded.insert("folder");
        expand.push_back(outlineMs([&] { rows.toggled(index, expanded, 0); }));
    }

    auto mount = [](bench::RendererBenchInteraction& interaction,
                    const std::shared_ptr<const std::vector<ScanNode>>& nodes) {
        auto view = std::make_unique<OutlineRenderer>(interaction, nullptr);
        RendererInputs in;
        in.nodes = nodes;
        in.revision = 1;
        bench::mountDark(*view, interaction, QSize(kOutlineWidth, kOutlineHeight), in);
        return view;
    };
    bench::RendererBenchInteraction bigInteraction;
    auto bigView = mount(bigInteraction, million);
    bench::RendererBenchInteraction smallInteraction;
    auto smallView = mount(smallInteraction, small);
    ScrollFigures big[2];
    ScrollFigures floor[2];
    for (int r = 0; r < 2; ++r) {
        big[r] = scrollFrames(*bigView, r + 1.0);
        floor[r] = scrollFrames(*smallView, r + 1.0);
    }

    // Hover frames at ratio 1 and 2: the pointer moves from row to row; neither the index nor the rows
    // are built again.
    const std::size_t buildsBefore = bigView->indexBuilds();
    const std::size_t walksBefore = bigView->rows().walks();
    // A hover repaints what the view asks the window to: the rows of the last and the new hover. The
    // whole widget repainted (the scroll bar with it) is measured too.
    double hoverMs[2] = {0, 0};
    double hoverWholeMs[2] = {0, 0};
    for (int r = 0; r < 2; ++r) {
        QImage hoverImage(QSize(kOutlineWidth, kOutlineHeight) * (r + 1), QImage::Format_ARGB32_Premultiplied);
        hoverImage.setDevicePixelRatio(r + 1);
        bigView->render(&hoverImage, QPoint(), QRegion(), QWidget::DrawChildren);
        for (bool whole : {false, true}) {
            int step = 0;
            std::optional<std::size_t> last;
            (whole ? hoverWholeMs : hoverMs)[r] = outlineMedianOf(
                [&] {
                    const QPointF at(300, 30 + (step++ % 30) * 24);
                    QMouseEvent move(QEvent::MouseMove, at, bigView->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                                     Qt::NoModifier);
                    QApplication::sendEvent(bigView.get(), &move);
                    QRegion changed;
                    const std::optional<std::size_t> now = bigView->rowAt(at);
                    for (const auto& row : {last, now}) {
                        if (row) changed += bigView->rowRect(*row).toAlignedRect();
                    }
                    last = now;
                    bigView->render(&hoverImage, QPoint(), whole ? QRegion() : changed, QWidget::DrawChildren);
                },
                30);
        }
    }
    const std::size_t hoverBuilds = bigView->indexBuilds() - buildsBefore;
    const std::size_t hoverWalks = bigView->rows().walks() - walksBefore;
    bigInteraction.renderer = nullptr;
    smallInteraction.renderer = nullptr;

    std::printf("outline at %d x %d\n", kOutlineWidth - 20, kOutlineHeight - 10);
    for (const auto& [name, f] : {std::pair{"one folder of 1,000,000 files", millionFigures},
                                  std::pair{"scan tree of 60,000 nodes", treeFigures}}) {
        std::printf("  %s\n", name);
        std::printf("    index build (memo miss)     %8.2f ms\n", f.buildMs);
        std::printf("    seeding walk                %8.2f ms\n", f.seedMs);
        std::printf("    index + rows per node       %8.1f B kept, %.1f B peak\n", f.keptBytesPerNode,
                    f.peakBytesPerNode);
    }
    std::printf("  million-row folder: collapse %.2f ms, expand %.2f ms (median of 5)\n", outlineMedian(collapse),
                outlineMedian(expand));
    for (int r = 0; r < 2; ++r) {
        std::printf("  jump to an offset, ratio %d: 1,000,000 rows median %.2f ms max %.2f ms; 1,000 rows median "
                    "%.2f ms max %.2f ms; ratio %.2fx\n",
                    r + 1, big[r].medianMs, big[r].maxMs, floor[r].medianMs, floor[r].maxMs,
                    big[r].medianMs / floor[r].medianMs);
        std::printf("  scroll step of 3 rows, ratio %d: 1,000,000 rows median %.2f ms max %.2f ms; 1,000 rows median "
                    "%.2f ms max %.2f ms; ratio %.2fx\n",
                    r + 1, big[r].stepMedianMs, big[r].stepMaxMs, floor[r].stepMedianMs, floor[r].stepMaxMs,
                    big[r].stepMedianMs / floor[r].stepMedianMs);
    }
    for (int r = 0; r < 2; ++r) {
        std::printf(
            "  frame (a jump), ratio %d: median %.2f ms, max %.2f ms; first frame at the ratio %.2f ms; rows not "
            "drawn before: median %.2f ms, max %.2f ms\n",
            r + 1, big[r].medianMs, big[r].maxMs, big[r].firstMs, big[r].newMedianMs, big[r].newMaxMs);
        std::printf("  hover frame, ratio %d: the two rows %.2f ms, the whole widget %.2f ms\n", r + 1, hoverMs[r],
                    hoverWholeMs[r]);
    }
    std::printf("  hover frames: index builds %zu, walks %zu\n", hoverBuilds, hoverWalks);
    const double toggle = std::max(outlineMedian(collapse), outlineMedian(expand));
    const double frame = std::max(big[0].stepMedianMs, big[1].stepMedianMs);
    const double ratio =
        std::max(big[0].stepMedianMs / floor[0].stepMedianMs, big[1].stepMedianMs / floor[1].stepMedianMs);
    std::printf("aim: scroll frame (a step) under 4.2 ms: %.2f ms, %s\n", frame, frame < 16.7 / 4 ? "met" : "not met");
    std::printf("aim: within 1.25x of the 1,000-row floor: %.2fx, %s\n", ratio, ratio <= 1.25 ? "met" : "not met");
    std::printf("aim: toggle under 16.7 ms: %.2f ms, %s\n", toggle, toggle < 16.7 ? "met" : "not met");
    std::printf("aim: at most 48 B per node kept: %.1f B, %s\n", millionFigures.keptBytesPerNode,
                millionFigures.keptBytesPerNode <= 48 ? "met" : "not met");
    // A whole frame within one 60 Hz frame and a hover frame within a third of one, at ratio 2; the
    // frame is the slower of all jumps and of the jumps to rows not drawn before.
    const double frameMs = std::max(big[1].medianMs, big[1].newMedianMs);
    const bool frameMet = frameMs <= 1000.0 / 60 && hoverMs[1] <= 1000.0 / 180;
    std::printf("aim: at ratio 2 frame within 16.7 ms (%.2f ms), hover within 5.6 ms (%.2f ms): %s\n", frameMs,
                hoverMs[1], frameMet ? "met" : "not met");
    std::printf("aim: hover frame builds nothing: %zu index builds, %zu walks, %s\n", hoverBuilds, hoverWalks,
                hoverBuilds == 0 && hoverWalks == 0 ? "met" : "not met");
    return 0;
}
