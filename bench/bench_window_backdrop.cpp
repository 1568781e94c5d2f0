// The window's drifting lights over a full workspace: WorkspaceView at 1440 x 940, dark scheme, the
// muted palette, the treemap benchmarks' 60,000-node tree. Each backdrop tick advances the decor clock
// by 1/12 s and runs both light layers' tick, rendering the whole window when one asks for a repaint;
// the nested treemap meanwhile should only copy its last frame (its scene builds and layer paints are
// counted: aim 0). Prints the median of 50 ticks at pixel ratio 1 and 2 against the 16.7 ms frame
// budget, how many repainted, the cost of a whole-window repaint, and the wall time of the QA
// snapshot run. QV_BENCH_BREAKDOWN=1 adds each layer's and the treemap's share of a repaint, and
// each visible widget rendered on its own (children included) where it takes half a millisecond or more.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <vector>

#include <QApplication>
#include <QImage>

#include "app/app/appearance_controller.h"
#include "app/app/qa_snapshot_renderer.h"
#include "app/app/standard_features.h"
#include "app/app/still_style.h"
#include "app/core/background_run.h"
#include "app/features/treemap/views/nested_treemap_renderer.h"
#include "app/features/workspace/views/workspace_view.h"
#include "app/services/memory_credential_store.h"
#include "app/services/scope_access.h"
#include "app/services/settings_store.h"
#include "app/state/workspace_view_model.h"
#include "bench_support.h"
#include "engine/platform/memory_reuse.h"
#include "scan_tree_fixture.h"

using namespace quorvane;
using namespace quorvane::app;

namespace {

constexpr int kTicks = 50;
constexpr double kBudgetMs = 1000.0 / 60;

using bench::median;
using bench::millisecondsOf;

} // namespace

int main(int argc, char** argv) {
    platform::poolLargeBlocks(); // as the application's allocator is set
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int status = 0;
    {
        QApplication application(argc, argv);
        QApplication::setStyle(new StillStyle);
        const std::filesystem::path data = std::filesystem::temp_directory_path() / "quorvane-bench-backdrop";
        std::filesystem::create_directories(data);

        WorkspaceServices services{
            std::make_shared<MemorySettingsStore>(),
            std::make_shared<FileSystemScopeAccess>(),
            std::make_shared<MemoryCredentialStore>(),
            nullptr,
            AppDataLocations{(data / "scan-index.sqlite").string(), (data / "content-hashes.sqlite").string()},
            nullptr};
        WorkspaceView view(services, standardWorkspaceFeatures());
        view.setAnimationsEnabled(false);
        applyColorScheme(&view, ColorScheme::dark);
        double t = 1.0e6;
        view.setDecorClock([&t] { return Timestamp{978'307'200.0 + t}; });
        ScanSnapshot snapshot = ScanSnapshot::empty();
        snapshot.nodes = bench::scanTree(60'000, 11);
        view.viewModel().scanSession().setSnapshot(std::move(snapshot));
        view.resize(1440, 940);
        QApplication::processEvents();

        auto* map = view.findChild<NestedTreemapRenderer*>();
        std::printf("window backdrop, WorkspaceView 1440 x 940, dark, muted palette, 60,000 nodes, %d ticks\n", kTicks);
        for (const int ratio : {1, 2}) {
            QImage image(1440 * ratio, 940 * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            view.render(&image); // the treemap's frame at this ratio is painted once here
            const std::size_t builds = map ? map->sceneBuilds() : 0;
            const std::size_t paints = map ? map->layerPaints() : 0;
            // A tick as the lights' timer runs it: both layers check whether they moved visibly, and the
            // window is rendered only when one asked for a repaint.
            std::vector<double> times;
            int repaints = 0;
            for (int i = 0; i < kTicks; ++i) {
                t += 1.0 / 12;
                times.push_back(millisecondsOf([&] {
                    const bool below = view.backdrop()->tick();
                    const bool above = view.glowOverlay()->tick();
                    if (below || above) {
                        ++repaints;
                        view.render(&image);
                    }
                }));
            }
            // A repaint of the whole window with the lights, whatever asked for it.
            std::vector<double> repaintTimes;
            for (int i = 0; i < 20; ++i) repaintTimes.push_back(millisecondsOf([&] { view.render(&image); }));
            const double ms = median(times);
            const double repaintMs = median(repaintTimes);
            if (std::getenv("QV_BENCH_BREAKDOWN")) {
                for (QWidget* part : {static_cast<QWidget*>(view.backdrop()), static_cast<QWidget*>(view.glowOverlay()),
                                      static_cast<QWidget*>(map)}) {
                    std::vector<double> partTimes;
                    for (int i = 0; i < 10; ++i) partTimes.push_back(millisecondsOf([&] { part->render(&image); }));
                    std::printf("    %s: %.2f ms\n", part->metaObject()->className(), median(partTimes));
                }
                // Each visible widget on its own, children included, by name: where the rest goes.
                for (QWidget* part : view.findChildren<QWidget*>()) {
                    if (!part->isVisibleTo(&view) || part->width() * part->height() < 2000) continue;
                    std::vector<double> partTimes;
                    for (int i = 0; i < 5; ++i) partTimes.push_back(millisecondsOf([&] { part->render(&image); }));
                    if (median(partTimes) < 0.5) continue;
                    std::printf("      %s %s %dx%d: %.2f ms\n", part->metaObject()->className(),
                                qPrintable(part->objectName()), part->width(), part->height(), median(partTimes));
                }
            }
            std::printf("  ratio %d: backdrop tick %.2f ms (%.2f x 16.7 ms), %d of %d ticks repainted; a whole-window "
                        "repaint %.2f ms (%.2f x 16.7 ms); treemap scene builds %zu, layer paints %zu\n",
                        ratio, ms, ms / kBudgetMs, repaints, kTicks, repaintMs, repaintMs / kBudgetMs,
                        (map ? map->sceneBuilds() : 0) - builds, (map ? map->layerPaints() : 0) - paints);
        }

        const std::filesystem::path out = data / "snapshots";
        std::ostringstream sink;
        const double runMs = millisecondsOf([&] { status = renderQASnapshots(out.string(), sink, sink); });
        std::printf("  snapshot run: %.0f ms wall (status %d)\n", runMs, status);
        std::error_code ignored;
        std::filesystem::remove_all(data, ignored);
        BackgroundRun::shutDown();
    }
    return status;
}
