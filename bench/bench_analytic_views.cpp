// The analytic canvas views at 1280 x 800 over the preview snapshot and a 100,000-node scan tree:
// the layout on a memo miss (a new revision: the list's index made), a memo miss with its frame (ratio 1 and 2),
// another basis of the same list with its index kept (as the view model keeps it), a frame at pixel ratio 1 and 2, a hover
// frame (which must lay out nothing; drawn whole, and as the window draws it: only the area the
// hover change repaints, which the hover aims take) and a one-point resize, in ms and as shares of a 16.7 ms frame;
// for type clusters also a memo miss with its frame at ratio 2, which draws the cluster layer again,
// and the same tree with its folders' smaller files in roll-ups, as the scan leaves it.
// Floor in the same run: bare QPainter fills of the same rectangles into the same image.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "app/features/circle_packing/views/circle_packing_renderer.h"
#include "app/features/files_by_size/views/files_by_size_renderer.h"
#include "app/features/force_graph/views/force_graph_renderer.h"
#include "app/features/radial_tree/views/radial_tree_renderer.h"
#include "app/features/sankey/views/sankey_renderer.h"
#include "app/features/type_bars/views/type_bars_renderer.h"
#include "app/features/type_clusters/views/type_cluster_renderer.h"
#include "app/features/voronoi/views/voronoi_renderer.h"
#include "engine/model/scan_snapshot.h"
#include "engine/platform/memory_reuse.h"
#include "renderer_bench_interaction.h"
#include "scan_tree_fixture.h"

using namespace quorvane;
using namespace quorvane::app;

namespace {

constexpr int kAnalyticWidth = 1280;
constexpr int kAnalyticHeight = 800;
// An odd count, so the median is a run that really happened: the sixth of the 11 sorted times.
constexpr int kAnalyticRuns = 11;
constexpr double kAnalyticFrameMs = 1000.0 / 60.0;

// Uses the steady clock, so a change of the system time during the work cannot distort the result.
double analyticMs(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// `runs` must be at least 1, since an empty list has no middle element to return. With an even
// count this gives the upper of the two middle times. The work is called again for every run, so a
// lambda that has to miss the memo must change its inputs itself on each call.
double analyticMedianOf(const std::function<void()>& work, int runs = kAnalyticRuns) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) times.push_back(analyticMs(work));
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// What the driver needs of one view: build it, lay it out, count its layouts, name two nodes to
// hover and list the rectangles a bare painter would fill.
struct AnalyticBenchView {
    // Not only a label: main compares it with "type clusters" and flowBenchRun with "force graph",
    // so renaming a view here means changing those comparisons as well.
    const char* name;
    // The other functions cast the renderer statically to the class this one creates, without a
    // check. A renderer must therefore only be passed to the functions of the same entry.
    std::function<std::unique_ptr<AnalyticCanvasRenderer>(NodeInteraction&)> make;
    std::function<void(AnalyticCanvasRenderer&)> layOut;
    // A running count, not a count since the last call; measure() takes the difference of two
    // readings around the hover frames.
    std::function<std::size_t(AnalyticCanvasRenderer&)> layouts;
    std::function<std::vector<std::string>(AnalyticCanvasRenderer&)> hoverIDs;
    // Rectangles in the canvas's own coordinates. The floor in measure() moves its painter to the
    // canvas origin before filling them.
    std::function<std::vector<QRectF>(AnalyticCanvasRenderer&)> rects;
};

// One entry per view, in the order main prints them. The lambdas capture nothing, so the list can
// be returned and used for any number of renderers.
std::vector<AnalyticBenchView> analyticBenchViews() {
    std::vector<AnalyticBenchView> views;
    views.push_back(
        {"files by size", [](NodeInteraction& i) { return std::make_unique<FilesBySizeRenderer>(i, nullptr); },
         [](AnalyticCanvasRenderer& v) { (void)static_cast<FilesBySizeRenderer&>(v).layout(); },
         [](AnalyticCanvasRenderer& v) { return static_cast<FilesBySizeRenderer&>(v).layoutComputations(); },
         [](AnalyticCanvasRenderer& v) {
             const auto& layout = static_cast<FilesBySizeRenderer&>(v).layout();
             std::vector<std::string> ids;
             // The bound copes with a layout of one tile or none, which yields fewer than two
             // identifiers; measureHovers accepts an empty list too.
             for (std::size_t i = 0; i < std::min<std::size_t>(2, layout.tiles().size()); ++i) {
                 ids.push_back(layout.node(layout.tiles()[i]).id);
             }
             return ids;
         },
         [](AnalyticCanvasRenderer& v) {
             std::vector<QRectF> rects;
             for (const auto& tile : static_cast<FilesBySizeRenderer&>(v).layout().tiles()) rects.push_back(tile.rect);
             return rects;
         }});
    views.push_back(
        {"type clusters", [](NodeInteraction& i) { return std::make_unique<TypeClusterRenderer>(i, nullptr); },
         [](AnalyticCanvasRenderer& v) { (void)static_cast<TypeClusterRenderer&>(v).layout(); },
         [](AnalyticCanvasRenderer& v) { return static_cast<TypeClusterRenderer&>(v).layoutComputations(); },
         [](AnalyticCanvasRenderer& v) {
             const auto& layout = static_cast<TypeClusterRenderer&>(v).layout();
             std::vector<std::string> ids;
             for (const auto& cluster : layout.clusters()) {
                 // Takes the first tile of each of the first two clusters that have one, so the
                 // hover jumps from one cluster to another instead of staying inside a single
                 // cluster.
                 if (!cluster.tiles.empty() && ids.size() < 2) ids.push_back(layout.node(cluster.tiles[0]).id);
             }
             return ids;
         },
         [](AnalyticCanvasRenderer& v) {
             std::vector<QRectF> rects;
             for (const auto& cluster : static_cast<TypeClusterRenderer&>(v).layout().clusters()) {
                 // The cluster's own area comes before its tiles, so the bare painter fills the
                 // background first and the tiles over it.
                 rects.push_back(cluster.rect);
                 for (const auto& tile : cluster.tiles) rects.push_back(tile.rect);
             }
             return rects;
         }});
    // Type bars are counted by their row computations rather than by layouts, and the hover
    // identifiers come from the rows' folders. The rectangles come from the laid-out bars.
    views.push_back({"type bars", [](NodeInteraction& i) { return std::make_unique<TypeBarsRenderer>(i, nullptr); },
                     [](AnalyticCanvasRenderer& v) { (void)static_cast<TypeBarsRenderer&>(v).layout(); },
                     [](AnalyticCanvasRenderer& v) { return static_cast<TypeBarsRenderer&>(v).rowComputations(); },
                     [](AnalyticCanvasRenderer& v) {
                         const auto& rows = static_cast<TypeBarsRenderer&>(v).rows();
                         std::vector<std::string> ids;
                         for (std::size_t i = 0; i < std::min<std::size_t>(2, rows.rows.size()); ++i) {
                             ids.push_back(rows.folder(rows.rows[i]).id);
                         }
                         return ids;
                     },
                     [](AnalyticCanvasRenderer& v) {
                         std::vector<QRectF> rects;
                         for (const auto& row : static_cast<TypeBarsRenderer&>(v).layout().rows) {
                             rects.push_back(row.rect);
                             // Segments contribute their hit rectangle, which is the area counted
                             // and filled in the floor.
                             for (const auto& segment : row.segments) rects.push_back(segment.hitRect);
                         }
                         return rects;
                     }});
    return views;
}

// Hover frames at ratio 1 and 2, the hover moving through `ids`: drawn whole (`render`) into
// `hover`, and as the window draws them, only the area the hover change asked to repaint over the
// frame drawn before, into `changed`.
void measureHovers(AnalyticCanvasRenderer& view, bench::RendererBenchInteraction& interaction,
                   const std::vector<std::string>& ids, QImage (&images)[2], const std::function<void(int)>& render,
                   double (&hover)[2], double (&changed)[2]) {
    // Shared by both ratios and by both kinds of hover frame, so it keeps counting through all 44
    // timed calls. With two identifiers the hover alternates on each call, also across the border
    // between two measurements, and no timed frame repeats the hover before it.
    std::size_t step = 0;
    const auto next = [&] {
        // Without identifiers the hover is cleared each time; the check also keeps the modulo from
        // dividing by zero.
        interaction.setHoveredNodeID(ids.empty() ? std::nullopt : std::optional(ids[step++ % ids.size()]));
    };
    for (int ratio = 1; ratio <= 2; ++ratio) {
        // An untimed frame first, so the timed ones start from a view that has already drawn at
        // this ratio.
        render(ratio);
        hover[ratio - 1] = analyticMedianOf([&] {
            next();
            render(ratio);
        });
        // The partial frames are drawn over what the image already holds, so it must contain a
        // complete frame at this ratio before the first of them.
        render(ratio);
        changed[ratio - 1] = analyticMedianOf([&] {
            next();
            // Has to be read after the hover moved, as it describes that change. The emptiness
            // check matters because QWidget::render takes an empty region to mean the whole
            // widget, which would turn a hover without changes into a full frame. The area's top
            // left is passed as the target offset because render() places the region's corner
            // there; without it the piece would land in the image's corner.
            const QRect area = view.changedArea();
            if (!area.isEmpty()) view.render(&images[ratio - 1], area.topLeft(), QRegion(area), QWidget::DrawChildren);
        });
    }
}

struct AnalyticFigures {
    double layoutMiss = 0;
    double missAndPaint = 0;
    double missAndPaint2 = 0; // the same at ratio 2
    double keptMiss = 0;      // another basis of the same list, its index kept with it
    // In this and the other two-element arrays, index 0 is pixel ratio 1 and index 1 is pixel
    // ratio 2.
    double paint[2] = {0, 0};
    double floor[2] = {0, 0};
    double hover[2] = {0, 0};
    double hoverChanged[2] = {0, 0}; // only the area the hover change repaints
    // How many layouts ran during the hover measurements; the aims ask for 0.
    std::size_t hoverLayouts = 0;
    double resize = 0;
    // The number of rectangles the floor fills. It can exceed the number of tiles shown, as type
    // clusters add one for each cluster and type bars one for each row.
    std::size_t tiles = 0;
};

AnalyticFigures measure(const AnalyticBenchView& spec, const std::shared_ptr<const std::vector<ScanNode>>& nodes,
                        const std::optional<std::string>& zoomRoot = std::nullopt) {
    AnalyticFigures f;
    // Declared before the view, which receives a reference to it, so it is destroyed after the
    // view.
    bench::RendererBenchInteraction interaction;
    auto view = spec.make(interaction);
    RendererInputs in;
    in.nodes = nodes;
    in.zoomRootID = zoomRoot;
    in.revision = 1;
    bench::mountDark(*view, interaction, QSize(kAnalyticWidth, kAnalyticHeight), in);

    // The second image has 2560 x 1600 pixels. With its device pixel ratio set to 2 it still
    // measures 1280 x 800 in logical units, so the same drawing code fills both images.
    QImage images[2] = {QImage(QSize(kAnalyticWidth, kAnalyticHeight), QImage::Format_ARGB32_Premultiplied),
                        QImage(QSize(kAnalyticWidth, kAnalyticHeight) * 2, QImage::Format_ARGB32_Premultiplied)};
    images[1].setDevicePixelRatio(2);
    auto render = [&](int ratio) { view->render(&images[ratio - 1], QPoint(), QRegion(), QWidget::DrawChildren); };

    // Mounting used revision 1. Every timed call below raises the number first, so the three
    // measurements use 2-12, 13-23 and 24-34 and no call finds the memo of the one before it.
    std::int64_t revision = 1;
    f.layoutMiss = analyticMedianOf([&] {
        in.revision = ++revision;
        view->setInputs(in);
        spec.layOut(*view);
    });
    // The frame asks for the layout itself, so layout and drawing are both inside this time.
    f.missAndPaint = analyticMedianOf([&] {
        in.revision = ++revision;
        view->setInputs(in);
        render(1);
    });
    f.missAndPaint2 = analyticMedianOf([&] {
        in.revision = ++revision;
        view->setInputs(in);
        render(2);
    });
    // From here on as the view model hands its inputs: the list's index kept with the list, so another
    // zoom, basis or size lays out without a pass over the list.
    in.nodeIndex = std::make_shared<const NodeListIndex>(nodes);
    (void)in.nodeIndex->index();
    // The first call switches to physical, the next to logical, and so on; each call therefore
    // differs from the inputs before it although the revision stays the same.
    int flip = 0;
    f.keptMiss = analyticMedianOf([&] {
        in.sizeMode = ++flip % 2 != 0 ? TreemapSizeMode::physical : TreemapSizeMode::logical;
        view->setInputs(in);
        spec.layOut(*view);
    });
    // The 11th call above left the view on physical sizes. It goes back to logical here so the
    // frames, hovers and rectangles below belong to the basis the view started with.
    in.sizeMode = TreemapSizeMode::logical;
    view->setInputs(in);
    for (int ratio = 1; ratio <= 2; ++ratio) {
        // The same inputs again: the memo answers, the frame is drawn whole.
        f.paint[ratio - 1] = analyticMedianOf([&] {
            view->setInputs(in);
            render(ratio);
        });
    }
    // Fetched before the layout counter is read: asking for identifiers may itself trigger a
    // pending layout, which must not count as one caused by hovering.
    const auto ids = spec.hoverIDs(*view);
    const std::size_t before = spec.layouts(*view);
    measureHovers(*view, interaction, ids, images, render, f.hover, f.hoverChanged);
    f.hoverLayouts = spec.layouts(*view) - before;
    // Widths go 1281, 1280, 1281 and so on, so every timed frame follows a real change of size.
    // The last of the 11 leaves the view at 1281.
    int grow = 0;
    f.resize = analyticMedianOf([&] {
        view->resize(kAnalyticWidth + (++grow % 2), kAnalyticHeight);
        render(1);
    });
    // Back to the nominal width before the rectangles are read, so the floor fills the same
    // geometry as the frames measured above.
    view->resize(kAnalyticWidth, kAnalyticHeight);

    const std::vector<QRectF> rects = spec.rects(*view);
    f.tiles = rects.size();
    const QPointF origin = view->canvasRect().topLeft();
    for (int ratio = 1; ratio <= 2; ++ratio) {
        // The painter is created and ended inside the timed work, just as each widget frame begins
        // and ends its own painting. One colour and no text or outlines: this is the least that
        // covering these areas can cost.
        f.floor[ratio - 1] = analyticMedianOf([&] {
            QPainter painter(&images[ratio - 1]);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.translate(origin);
            for (const QRectF& rect : rects) painter.fillRect(rect, QColor(70, 110, 160));
        });
    }
    // Clears the pointer while the view still exists. The view is destroyed first on return, and
    // the interaction would otherwise hold the address of a dead renderer for the rest of its
    // life.
    interaction.renderer = nullptr;
    return f;
}

// The frame aims at a pixel ratio of 2: a whole frame within one 60 Hz frame, a hover frame within a
// third of one.
constexpr double kHoverFrameMs = kAnalyticFrameMs / 3;

// Prints the hover figures for both ratios, but judges only ratio 2, and there the changed area
// instead of the whole hover frame. Both callers ignore the result; the summary lines at the end
// of the run apply their own conditions, mostly to ratio 1.
bool printFrameAim(const double (&paint)[2], const double (&hover)[2], const double (&changed)[2]) {
    for (int r = 0; r < 2; ++r) {
        std::printf("    hover frame, ratio %d         %8.2f ms  %5.1f %%  changed area only %.2f ms  %5.1f %%\n",
                    r + 1, hover[r], 100.0 * hover[r] / kAnalyticFrameMs, changed[r],
                    100.0 * changed[r] / kAnalyticFrameMs);
    }
    const bool met = paint[1] <= kAnalyticFrameMs && changed[1] <= kHoverFrameMs;
    std::printf("    aim: at ratio 2 frame within %.1f ms (%.2f ms), hover within %.1f ms (%.2f ms): %s\n",
                kAnalyticFrameMs, paint[1], kHoverFrameMs, changed[1], met ? "met" : "not met");
    return met;
}

void analyticPrint(const char* data, const char* view, const AnalyticFigures& f) {
    // For example, 8.33 ms gives about 50 %.
    auto share = [](double ms) { return 100.0 * ms / kAnalyticFrameMs; };
    std::printf("  %s, %s (%zu rectangles)\n", view, data, f.tiles);
    std::printf("    layout, memo miss            %8.2f ms  %5.1f %%\n", f.layoutMiss, share(f.layoutMiss));
    std::printf("    memo miss + frame, ratio 1   %8.2f ms  %5.1f %%\n", f.missAndPaint, share(f.missAndPaint));
    std::printf("    memo miss + frame, ratio 2   %8.2f ms  %5.1f %%\n", f.missAndPaint2, share(f.missAndPaint2));
    std::printf("    other basis, index kept      %8.2f ms  %5.1f %%\n", f.keptMiss, share(f.keptMiss));
    for (int r = 0; r < 2; ++r) {
        // A view without rectangles can have a floor close to zero, so the factor is printed as 0
        // when there is no time to divide by.
        std::printf("    frame, ratio %d               %8.2f ms  %5.1f %%  floor %.2f ms, %.2fx\n", r + 1, f.paint[r],
                    share(f.paint[r]), f.floor[r], f.floor[r] > 0 ? f.paint[r] / f.floor[r] : 0.0);
    }
    std::printf("    hover frames lay out         %zu times\n", f.hoverLayouts);
    std::printf("    one-point resize + frame     %8.2f ms  %5.1f %%\n", f.resize, share(f.resize));
    printFrameAim(f.paint, f.hover, f.hoverChanged);
}

// Type clusters on a memo miss at ratio 2: new inputs lay the clusters out again and draw their layer
// whole before the frame copies it. Returns the median and how many of the frames drew the layer.
std::pair<double, std::size_t> typeClusterLayerRedraw(const std::shared_ptr<const std::vector<ScanNode>>& nodes) {
    // As in measure(), the interaction comes before the view so that it outlives it.
    bench::RendererBenchInteraction interaction;
    TypeClusterRenderer view(interaction, nullptr);
    RendererInputs in;
    in.nodes = nodes;
    in.revision = 1;
    bench::mountDark(view, interaction, QSize(kAnalyticWidth, kAnalyticHeight), in);
    QImage image(QSize(kAnalyticWidth, kAnalyticHeight) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    std::int64_t revision = 1;
    // Read after mounting, so layer paints caused by the setup are left out of the count.
    const std::size_t before = view.layerPaints();
    const double ms = analyticMedianOf([&] {
        in.revision = ++revision;
        view.setInputs(in);
        view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    });
    interaction.renderer = nullptr;
    // One timed call draws one frame, so a count equal to kAnalyticRuns means the layer was drawn
    // once per frame. A lower count would show that some frames reused it and the median is too
    // favourable.
    return {ms, view.layerPaints() - before};
}

void typeClusterLayerPrint(const std::shared_ptr<const std::vector<ScanNode>>& preview,
                           const std::shared_ptr<const std::vector<ScanNode>>& tree) {
    std::printf("  type clusters, layer redraw (memo miss + frame), ratio 2\n");
    double treeMs = 0;
    for (const auto& [data, nodes] : {std::pair{"preview snapshot", preview}, std::pair{"100,000 nodes", tree}}) {
        const auto [ms, layers] = typeClusterLayerRedraw(nodes);
        std::printf("    %-28s %8.2f ms  %5.1f %%  layer drawn in %zu of %d frames\n", data, ms,
                    100.0 * ms / kAnalyticFrameMs, layers, kAnalyticRuns);
        // Compares the shared pointers, not the node lists, so recognising the large tree costs
        // nothing. Only that data set is held against the aim.
        if (nodes == tree) treeMs = ms;
    }
    std::printf("    aim: at ratio 2 layer redraw within %.1f ms for 100,000 nodes (%.2f ms): %s\n", kAnalyticFrameMs,
                treeMs, treeMs <= kAnalyticFrameMs ? "met" : "not met");
}

// The tree as the scan leaves it past its folder budget: of a folder's files only the 5 largest one by
// one, the rest in one roll-up right after the folder that keeps their bytes and files by category.
std::vector<ScanNode> rolledUpTree(const std::vector<ScanNode>& tree, std::size_t shown = 5) {
    // The keys are views into the parent identifiers stored in `tree`, so the tree must stay alive
    // and unchanged while this map and `rollUps` are in use. Indices are collected instead of
    // nodes to avoid copying them.
    std::unordered_map<std::string_view, std::vector<std::size_t>> filesOf;
    for (std::size_t i = 0; i < tree.size(); ++i) {
        // Only files that have a parent are candidates; folders and files without a parent are
        // copied through unchanged.
        if (tree[i].kind == NodeKind::file && tree[i].parentID) filesOf[*tree[i].parentID].push_back(i);
    }
    std::vector<bool> folded(tree.size(), false);
    std::unordered_map<std::string_view, ScanNode> rollUps;
    for (auto& [parent, files] : filesOf) {
        // A roll-up must replace at least two files, since replacing one would save no node. With
        // 5 shown, a folder of 6 files stays as it is, while one of 7 keeps 5 and gets a roll-up
        // for 2.
        if (files.size() <= shown + 1) continue;
        // Largest first by allocated bytes. The stable sort keeps files of equal size in list
        // order, so the same tree gives the same roll-ups every time.
        std::stable_sort(files.begin(), files.end(), [&tree](std::size_t a, std::size_t b) {
            return tree[a].sizes.allocatedBytes > tree[b].sizes.allocatedBytes;
        });
        ScanNode rollUp;
        // The parent's identifier behind the prefix keeps the roll-up's identifier unique, as a
        // folder gets at most one.
        rollUp.id = std::string(kRollUpIDPrefix) + std::string(parent);
        rollUp.parentID = std::string(parent);
        rollUp.kind = NodeKind::rollUp;
        rollUp.name = std::to_string(files.size() - shown) + " kleinere Elemente";
        // Indexed directly by the category's numeric value, so it needs a slot for every category:
        // a value of 11 or more would write past the end.
        std::array<CategorySize, 11> parts{};
        // Starts behind the files that stay visible. Each remaining file is marked as folded and
        // added twice, once to the roll-up's totals and once to its category, so the parts add up
        // to the totals.
        for (std::size_t k = shown; k < files.size(); ++k) {
            const ScanNode& file = tree[files[k]];
            folded[files[k]] = true;
            rollUp.sizes.logicalBytes += file.sizes.logicalBytes;
            rollUp.sizes.allocatedBytes += file.sizes.allocatedBytes;
            ++rollUp.fileCount;
            CategorySize& part = parts[static_cast<std::size_t>(file.category)];
            part.category = file.category;
            part.logicalBytes += file.sizes.logicalBytes;
            part.allocatedBytes += file.sizes.allocatedBytes;
            ++part.fileCount;
        }
        // Categories without a file are dropped; the others appear in the order of their numeric
        // value.
        for (const CategorySize& part : parts) {
            if (part.fileCount > 0) rollUp.categorySizes.push_back(part);
        }
        // `parent` is a view into the tree's own string, not into the roll-up, so moving the
        // roll-up does not disturb the key.
        rollUps.emplace(parent, std::move(rollUp));
    }
    std::vector<ScanNode> out;
    // A second pass over the original order: the kept nodes stay in sequence, although the files
    // were sorted by size above. A roll-up is inserted when its folder comes by, which puts it
    // before that folder's remaining files if the list names folders before their contents.
    for (std::size_t i = 0; i < tree.size(); ++i) {
        if (folded[i]) continue;
        out.push_back(tree[i]);
        if (const auto found = rollUps.find(tree[i].id); found != rollUps.end()) out.push_back(found->second);
    }
    return out;
}

// Type clusters over the tree with roll-ups, whose pieces stand in the clusters of their
// categories: a layout on a memo miss, another basis with the index kept, a zoom in and out with it
// kept, and the layer redraw at ratio 2.
void typeClusterRollUpPrint(const std::shared_ptr<const std::vector<ScanNode>>& tree) {
    // Built once and shared, so the transformation is not part of any measured time.
    const auto rolled = std::make_shared<const std::vector<ScanNode>>(rolledUpTree(*tree));
    const auto rollUps =
        std::count_if(rolled->begin(), rolled->end(), [](const ScanNode& n) { return isRollUpNode(n); });
    bench::RendererBenchInteraction interaction;
    TypeClusterRenderer view(interaction, nullptr);
    RendererInputs in;
    in.nodes = rolled;
    in.revision = 1;
    bench::mountDark(view, interaction, QSize(kAnalyticWidth, kAnalyticHeight), in);
    std::int64_t revision = 1;
    // No index is in the inputs yet, so this covers the work on the whole list that the two later
    // measurements avoid.
    const double miss = analyticMedianOf([&] {
        in.revision = ++revision;
        view.setInputs(in);
        (void)view.layout();
    });
    // The index belongs to this list; it is created for `rolled` and filled right away so that its
    // cost does not fall into the first timed call.
    in.nodeIndex = std::make_shared<const NodeListIndex>(rolled);
    (void)in.nodeIndex->index();
    int flip = 0;
    const double basis = analyticMedianOf([&] {
        in.sizeMode = ++flip % 2 != 0 ? TreemapSizeMode::physical : TreemapSizeMode::logical;
        view.setInputs(in);
        (void)view.layout();
    });
    // After 11 changes the basis is physical; the zoom is measured on logical sizes.
    in.sizeMode = TreemapSizeMode::logical;
    // The counter continues at 12, so the first call shows the whole list and misses the memo
    // because the basis has just changed. The calls then alternate between the first node and the
    // whole list. The last one, at 22, is zoomed out again, so the pieces below are counted over
    // the whole list.
    const double zoom = analyticMedianOf([&] {
        in.zoomRootID = ++flip % 2 != 0 ? std::optional(rolled->front().id) : std::nullopt;
        view.setInputs(in);
        (void)view.layout();
    });
    // Counts tiles, not roll-up nodes: one roll-up can appear in several clusters, so this may be
    // larger than `rollUps`.
    std::size_t pieces = 0;
    for (const auto& cluster : view.layout().clusters()) {
        for (const auto& tile : cluster.tiles)
            if (isRollUpNode(view.layout().node(tile))) ++pieces;
    }
    interaction.renderer = nullptr;
    // Measured with a view and an interaction of its own, which start without the index and the
    // layouts made above.
    const double redraw = typeClusterLayerRedraw(rolled).first;
    const auto share = [](double ms) { return 100.0 * ms / kAnalyticFrameMs; };
    std::printf("  type clusters, %zu nodes with %td roll-ups (%zu roll-up pieces shown)\n", rolled->size(), rollUps,
                pieces);
    std::printf("    layout, memo miss            %8.2f ms  %5.1f %%\n", miss, share(miss));
    std::printf("    other basis, index kept      %8.2f ms  %5.1f %%\n", basis, share(basis));
    std::printf("    zoom in or out, index kept   %8.2f ms  %5.1f %%\n", zoom, share(zoom));
    std::printf("    layer redraw, ratio 2        %8.2f ms  %5.1f %%\n", redraw, share(redraw));
    std::printf("    aim: at ratio 2 layer redraw within %.1f ms (%.2f ms): %s\n", kAnalyticFrameMs, redraw,
                redraw <= kAnalyticFrameMs ? "met" : "not met");
}

// The Voronoi and circle-packing views, one level of the tree (the preview's top level, the fixture's
// root folder): the layout on a memo miss (with the packing's tries), a miss with its frame, a frame
// at ratio 1 and 2, a hover frame and, for the packing, a frame of its zoom transition.
struct OrganicFigures {
    double layoutMiss = 0;
    double missAndPaint = 0;
    double keptMiss = 0; // another basis of the same list, its index kept with it
    double paint[2] = {0, 0};
    double hover[2] = {0, 0};
    double hoverChanged[2] = {0, 0};
    std::size_t hoverLayouts = 0;
    // Stays at -1 for a view without a zoom transition. organicPrint uses the sign to decide what
    // to print, and the frame aim in organicBenchRun is passed by a negative value.
    double transition = -1;
    std::size_t shapes = 0;
    // Set for circle packing only, from the most recent layout.
    std::uint64_t tries = 0;
};

// A template rather than an AnalyticBenchView, because the two renderers differ in how their
// shapes are reached: circle packing offers them through layout(), Voronoi through cells().
template <class Renderer>
OrganicFigures organicMeasure(const std::shared_ptr<const std::vector<ScanNode>>& nodes,
                              const std::optional<std::string>& zoomRoot) {
    OrganicFigures f;
    bench::RendererBenchInteraction interaction;
    Renderer view(interaction, nullptr);
    RendererInputs in;
    in.nodes = nodes;
    in.revision = 1;
    in.zoomRootID = zoomRoot;
    bench::mountDark(view, interaction, QSize(kAnalyticWidth, kAnalyticHeight), in);
    QImage images[2] = {QImage(QSize(kAnalyticWidth, kAnalyticHeight), QImage::Format_ARGB32_Premultiplied),
                        QImage(QSize(kAnalyticWidth, kAnalyticHeight) * 2, QImage::Format_ARGB32_Premultiplied)};
    images[1].setDevicePixelRatio(2);
    auto render = [&](int ratio) { view.render(&images[ratio - 1], QPoint(), QRegion(), QWidget::DrawChildren); };
    constexpr bool packing = std::is_same_v<Renderer, CirclePackingRenderer>;
    auto layOut = [&] {
        // The choice is made at compile time, so the branch for the other renderer is not
        // instantiated and may call functions this one does not have.
        if constexpr (packing) {
            f.tries = view.layout().tries;
        } else {
            (void)view.cells();
        }
    };
    // Continues from the revision used for mounting; 2-12 go to the layout, 13-23 to the layout
    // with its frame.
    std::int64_t revision = 1;
    f.layoutMiss = analyticMedianOf([&] {
        in.revision = ++revision;
        view.setInputs(in);
        layOut();
    });
    f.missAndPaint = analyticMedianOf([&] {
        in.revision = ++revision;
        view.setInputs(in);
        render(1);
    });
    for (int ratio = 1; ratio <= 2; ++ratio) {
        // The revision is left alone here, so the repeated inputs do not ask for a new layout.
        f.paint[ratio - 1] = analyticMedianOf([&] {
            view.setInputs(in);
            render(ratio);
        });
    }
    // All shapes are offered for hovering, where measure() uses two. With enough shapes the hover
    // visits a new one on each call, so the median covers changed areas of different sizes.
    std::vector<std::string> ids;
    if constexpr (packing) {
        for (const auto& circle : view.layout().circles) ids.push_back(circle.node.id);
        f.shapes = view.layout().circles.size();
    } else {
        for (const auto& cell : view.cells()) ids.push_back(cell.node.id);
        f.shapes = view.cells().size();
    }
    // Read after the shapes were fetched, so only layouts made while hovering are counted.
    const std::size_t before = view.layoutComputations();
    measureHovers(view, interaction, ids, images, render, f.hover, f.hoverChanged);
    f.hoverLayouts = view.layoutComputations() - before;
    if constexpr (packing) {
        // Zoom out and back: the circles of the level above shrink into the zoom root's circle.
        in.zoomRootID = std::nullopt;
        view.setInputs(in);
        render(1);
        // Data shown from the top level has no zoom root of its own, so the first circle serves as
        // the one to zoom into. The frames drawn before and after the change are untimed; they
        // give the transition a state to start from and one to end in.
        in.zoomRootID = zoomRoot ? zoomRoot : std::optional<std::string>(ids.empty() ? "" : ids.front());
        view.setInputs(in);
        render(1);
        double p = 0;
        f.transition = analyticMedianOf([&] {
            // The first ten calls climb in steps of 0.1 to about 1.0, and the eleventh starts over
            // at 0.05. Each timed frame therefore shows a different stage of the transition.
            p = p >= 0.9 ? 0.05 : p + 0.1;
            view.setTransitionProgress(p);
            render(1);
        });
        // Completes the transition so the view is not left between two levels.
        view.setTransitionProgress(1);
    }
    interaction.renderer = nullptr;
    return f;
}

void organicPrint(const char* data, const char* name, const OrganicFigures& f) {
    auto share = [](double ms) { return 100.0 * ms / kAnalyticFrameMs; };
    std::printf("  %s, %s (%zu shapes)\n", name, data, f.shapes);
    std::printf("    layout, memo miss            %8.2f ms  %5.1f %%", f.layoutMiss, share(f.layoutMiss));
    // The layout line is printed without its line break so the tries can follow on it; the next
    // printf begins with the break.
    if (f.transition >= 0) std::printf("  tries %llu", static_cast<unsigned long long>(f.tries));
    std::printf("\n    memo miss + frame, ratio 1   %8.2f ms  %5.1f %%\n", f.missAndPaint, share(f.missAndPaint));
    for (int r = 0; r < 2; ++r) {
        std::printf("    frame, ratio %d               %8.2f ms  %5.1f %%\n", r + 1, f.paint[r], share(f.paint[r]));
    }
    std::printf("    hover frames lay out         %zu times\n", f.hoverLayouts);
    printFrameAim(f.paint, f.hover, f.hoverChanged);
    if (f.transition >= 0) {
        std::printf("    transition frame             %8.2f ms  %5.1f %%\n", f.transition, share(f.transition));
    }
}

// Runs both renderers on both data sets and gathers the results into two verdicts. A single miss
// in any of the four combinations turns the verdict to "not met" for good.
void organicBenchRun(const std::shared_ptr<const std::vector<ScanNode>>& preview,
                     const std::shared_ptr<const std::vector<ScanNode>>& tree) {
    bool layoutMet = true;
    bool frameMet = true;
    // The preview is shown from its top level. The large tree is zoomed to its first node, which
    // therefore has to be the folder whose children are to be shown.
    for (const auto& [data, nodes, root] :
         {std::tuple{"preview snapshot", preview, std::optional<std::string>()},
          std::tuple{"100,000 nodes", tree, std::optional<std::string>(tree->front().id)}}) {
        const OrganicFigures cells = organicMeasure<VoronoiRenderer>(nodes, root);
        organicPrint(data, "Voronoi", cells);
        const OrganicFigures circles = organicMeasure<CirclePackingRenderer>(nodes, root);
        organicPrint(data, "circle packing", circles);
        // Limits in milliseconds, not shares of a frame, and applied to the preview as well as to
        // the large tree.
        layoutMet = layoutMet && cells.layoutMiss <= 3 && circles.layoutMiss <= 2;
        for (const OrganicFigures& f : {cells, circles}) {
            // Uses ratio 1 and the changed area only. For Voronoi the transition is -1, so the
            // last condition holds without a measurement.
            frameMet = frameMet && f.missAndPaint < kAnalyticFrameMs && f.hoverChanged[0] < kAnalyticFrameMs / 3 &&
                       f.hoverLayouts == 0 && f.transition < kAnalyticFrameMs / 3;
        }
    }
    std::printf("aim: Voronoi layout within 3 ms, packing within 2 ms: %s\n", layoutMet ? "met" : "not met");
    std::printf("aim: Voronoi and packing miss + frame within a frame, hover and transition frames within a "
                "third: %s\n",
                frameMet ? "met" : "not met");
}

// Sankey, force graph and radial tree: over the 100,000-node tree they show its root folder's
// children. Aims: force layout within half a frame, the other two within 0.3 of one.
std::vector<AnalyticBenchView> flowBenchViews() {
    // Same contract as analyticBenchViews(): each entry's functions accept only renderers made by
    // that entry.
    std::vector<AnalyticBenchView> views;
    views.push_back({"sankey", [](NodeInteraction& i) { return std::make_unique<SankeyRenderer>(i, nullptr); },
                     [](AnalyticCanvasRenderer& v) { (void)static_cast<SankeyRenderer&>(v).model(); },
                     [](AnalyticCanvasRenderer& v) { return static_cast<SankeyRenderer&>(v).layoutComputations(); },
                     [](AnalyticCanvasRenderer& v) {
                         std::vector<std::string> ids;
                         for (const auto& node : static_cast<SankeyRenderer&>(v).model().nodes()) {
                             // The loop goes through all nodes but stops collecting at two, which
                             // is enough for the hover to alternate.
                             if (ids.size() < 2) ids.push_back(node.id);
                         }
                         return ids;
                     },
                     [](AnalyticCanvasRenderer& v) {
                         std::vector<QRectF> rects;
                         for (const auto& node : static_cast<SankeyRenderer&>(v).model().nodes()) {
                             rects.push_back(node.rect);
                         }
                         return rects;
                     }});
    views.push_back({"force graph", [](NodeInteraction& i) { return std::make_unique<ForceGraphRenderer>(i, nullptr); },
                     [](AnalyticCanvasRenderer& v) { (void)static_cast<ForceGraphRenderer&>(v).layout(); },
                     [](AnalyticCanvasRenderer& v) { return static_cast<ForceGraphRenderer&>(v).layoutComputations(); },
                     [](AnalyticCanvasRenderer& v) {
                         const ForceGraphLayout& graph = static_cast<ForceGraphRenderer&>(v).layout();
                         std::vector<std::string> ids;
                         for (const auto& body : graph.bodies()) {
                             // Some bodies may stand for no node; those have no identifier to
                             // hover and are skipped, though they still get a rectangle below.
                             if (body.node && ids.size() < 2) ids.push_back(graph.node(body).id);
                         }
                         return ids;
                     },
                     [](AnalyticCanvasRenderer& v) {
                         std::vector<QRectF> rects;
                         for (const auto& body : static_cast<ForceGraphRenderer&>(v).layout().bodies()) {
                             // The square around the circle: a body at (100, 50) with radius 8
                             // gives (92, 42) with sides of 16. The floor thus fills somewhat more
                             // than the circle covers.
                             rects.push_back(QRectF(body.position.x() - body.radius, body.position.y() - body.radius,
                                                    2 * body.radius, 2 * body.radius));
                         }
                         return rects;
                     }});
    views.push_back({"radial tree", [](NodeInteraction& i) { return std::make_unique<RadialTreeRenderer>(i, nullptr); },
                     [](AnalyticCanvasRenderer& v) { (void)static_cast<RadialTreeRenderer&>(v).layout(); },
                     [](AnalyticCanvasRenderer& v) { return static_cast<RadialTreeRenderer&>(v).layoutComputations(); },
                     [](AnalyticCanvasRenderer& v) {
                         const RadialTreeLayout& tree = static_cast<RadialTreeRenderer&>(v).layout();
                         std::vector<std::string> ids;
                         for (const auto& node : tree.nodes()) {
                             if (ids.size() < 2) ids.push_back(tree.node(node).id);
                         }
                         return ids;
                     },
                     [](AnalyticCanvasRenderer& v) {
                         const RadialTreeLayout& tree = static_cast<RadialTreeRenderer&>(v).layout();
                         std::vector<QRectF> rects;
                         for (const auto& node : tree.nodes()) {
                             // The layout does not give a node's place on the canvas directly;
                             // position() works it out from the node and the centre.
                             const QPointF at = RadialTreeLayout::position(node, tree.centre());
                             rects.push_back(QRectF(at.x() - 5, at.y() - 5, 10, 10));
                         }
                         return rects;
                     }});
    return views;
}

// 30 folders of five files each under the top level: the most bodies a graph holds (151).
std::vector<ScanNode> flowFullGraph() {
    std::vector<ScanNode> nodes;
    // The identifier is copied before it is moved into the name; with the two lines swapped the
    // node would end up with an empty identifier.
    const auto add = [&nodes](std::string id, std::string parent, NodeKind kind, std::int64_t bytes) {
        ScanNode n;
        n.id = id;
        n.name = std::move(id);
        n.parentID = std::move(parent);
        n.kind = kind;
        n.sizes.logicalBytes = bytes;
        n.sizes.allocatedBytes = bytes;
        nodes.push_back(std::move(n));
    };
    for (int i = 0; i < 30; ++i) {
        std::string folder = "d";
        folder += std::to_string(i);
        // As 7 and 30 have no common factor, (i * 7) % 30 takes every value from 0 to 29 once. The
        // folders get 30 different sizes from 1000 to 2073 in mixed order; i = 1 gives 1000 + 37 *
        // 7 = 1259.
        add(folder, "root", NodeKind::directory, 1000 + 37 * ((i * 7) % 30));
        for (int j = 0; j < 5; ++j) {
            std::string file = folder;
            file += '-';
            file += std::to_string(j);
            // Sizes run from 50 to 154 in steps of 13, and the five files of one folder all
            // differ: folder 0 has 50, 63, 76, 89 and 102. Folder sizes are set on their own and
            // are not the sum of their files.
            add(std::move(file), folder, NodeKind::file, 50 + 13 * ((i + j) % 9));
        }
    }
    return nodes;
}

// Returns true only if every view meets its aims on both data sets and the two forms of the force
// simulation agree.
bool flowBenchRun(const std::shared_ptr<const std::vector<ScanNode>>& preview,
                  const std::shared_ptr<const std::vector<ScanNode>>& tree) {
    bool met = true;
    for (const AnalyticBenchView& view : flowBenchViews()) {
        // In milliseconds about 8.3 for the force graph and 5.0 for the other two.
        const double layoutAim = std::string(view.name) == "force graph" ? 0.5 : 0.3;
        for (const auto& [data, nodes, root] :
             {std::tuple{"preview snapshot", preview, std::optional<std::string>()},
              std::tuple{"100,000 nodes", tree, std::optional<std::string>(tree->front().id)}}) {
            const AnalyticFigures f = measure(view, nodes, root);
            analyticPrint(data, view.name, f);
            // Judged at ratio 1. The ratio 2 line printed by printFrameAim is separate and does
            // not enter the result.
            const bool ok = f.layoutMiss <= layoutAim * kAnalyticFrameMs && f.missAndPaint < kAnalyticFrameMs &&
                            f.hoverChanged[0] < kAnalyticFrameMs / 3 && f.hoverLayouts == 0;
            std::printf("    aim: layout within %.1f of a frame, miss + frame within one, hover within a third: %s\n",
                        layoutAim, ok ? "met" : "not met");
            met = met && ok;
        }
    }
    const std::vector<ScanNode> graph = flowFullGraph();
    // An area of 1260 x 790. The same size has to go to the seeding and to both simulations, or
    // their results could not be compared.
    const QSizeF size(kAnalyticWidth - 20, kAnalyticHeight - 10);
    // Kept constant as the common start. The simulation changes the bodies in place, so each timed
    // run begins by copying these; the copy is inside both times and weighs equally on both.
    const std::vector<ForceGraphLayout::Body> seeded =
        ForceGraphLayout::seeded(graph, std::nullopt, TreemapSizeMode::logical, size);
    std::vector<ForceGraphLayout::Body> skipping;
    std::vector<ForceGraphLayout::Body> plain;
    const double skipMs = analyticMedianOf([&] {
        skipping = seeded;
        ForceGraphLayout::simulate(skipping, size);
    });
    const double plainMs = analyticMedianOf([&] {
        plain = seeded;
        ForceGraphLayout::simulateEveryPair(plain, size);
    });
    // The counts are compared first, so the loop can index both lists by one length; it stops at
    // the first difference. QPointF's comparison tolerates tiny rounding differences, so this
    // checks that skipping distant pairs does not move a body noticeably. The final bodies of the
    // last run are the ones compared.
    bool same = skipping.size() == plain.size();
    for (std::size_t i = 0; same && i < plain.size(); ++i) same = skipping[i].position == plain[i].position;
    std::printf("  force simulation alone, %zu bodies x %d steps\n", seeded.size(), ForceGraphLayout::kSteps);
    std::printf("    every pair tested                %8.2f ms  %5.1f %%\n", plainMs,
                100.0 * plainMs / kAnalyticFrameMs);
    std::printf("    distant pairs skipped            %8.2f ms  %5.1f %%  same positions: %s\n", skipMs,
                100.0 * skipMs / kAnalyticFrameMs, same ? "yes" : "NO");
    // A difference in positions fails the run even when every time is within its aim, since a
    // faster simulation is worth nothing if it places the bodies elsewhere.
    return met && same;
}

} // namespace

int main(int argc, char** argv) {
    platform::poolLargeBlocks(); // as the application's allocator is set
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Must exist before any renderer is created, because they are widgets.
    QApplication application(argc, argv);

    // Both lists are built once and shared as constant data by all the views, so no view pays for
    // building them and none can change what the next one measures.
    const auto preview = std::make_shared<const std::vector<ScanNode>>(ScanSnapshot::preview().nodes);
    const auto tree = std::make_shared<const std::vector<ScanNode>>(bench::scanTree(100'000, 11));

    std::printf("analytic views at %d x %d (shares of a %.1f ms frame)\n", kAnalyticWidth, kAnalyticHeight,
                kAnalyticFrameMs);
    // These three start as met and are only ever lowered, and only by the large tree; the
    // preview's figures are printed but not judged here.
    bool missMet = true;
    bool hoverMet = true;
    bool floorMet = true;
    for (const AnalyticBenchView& view : analyticBenchViews()) {
        for (const auto& [data, nodes] : {std::pair{"preview snapshot", preview}, std::pair{"100,000 nodes", tree}}) {
            const AnalyticFigures f = measure(view, nodes);
            analyticPrint(data, view.name, f);
            if (nodes == tree) {
                missMet = missMet && f.missAndPaint < kAnalyticFrameMs;
                hoverMet = hoverMet && f.hoverChanged[0] < kAnalyticFrameMs / 3 && f.hoverLayouts == 0;
                // Here both ratios count, each against the floor measured at the same ratio.
                floorMet = floorMet && f.paint[0] <= 2 * f.floor[0] && f.paint[1] <= 2 * f.floor[1];
            }
        }
        // Type clusters alone get the two extra reports, as they keep a separately drawn layer and
        // split roll-ups by category.
        if (std::string(view.name) == "type clusters") {
            typeClusterLayerPrint(preview, tree);
            typeClusterRollUpPrint(tree);
        }
    }
    std::printf("aim: memo miss + frame within one frame at ratio 1 for 100,000 nodes: %s\n",
                missMet ? "met" : "not met");
    std::printf("aim: hover frame within a third of a frame, no layout: %s\n", hoverMet ? "met" : "not met");
    std::printf("aim: frame within 2x the bare fills: %s\n", floorMet ? "met" : "not met");
    organicBenchRun(preview, tree);
    std::printf("sankey, force graph, radial tree: %s\n", flowBenchRun(preview, tree) ? "aims met" : "aims not met");
    // The exit code does not reflect the aims; whether they were met can only be read from the
    // printed lines.
    return 0;
}
