// The window's drifting lights over a full workspace: WorkspaceView at 1440 x 940, dark scheme, the
// muted palette, the treemap benchmarks' 60,000-node tree. Each backdrop tick advances the decor clock
// by 1/12 s and renders the whole window, as the lights' repaint does; the nested treemap meanwhile
// should only copy its last frame (its scene builds and layer paints are counted: aim 0). Prints the
// median of 50 ticks at pixel ratio 1 and 2 against the 16.7 ms frame budget, and the wall time of
// the QA snapshot run.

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
#include "app/app/still_style.h"
#include "app/core/background_run.h"
#include "app/features/qa/views/qa_snapshot_renderer.h"
#include "app/features/workspace/views/hierarchical_map_renderer.h"
#include "app/features/workspace/views/workspace_view.h"
#include "app/features/workspace/workspace_view_model.h"
#include "app/services/memory_credential_store.h"
#include "app/services/scope_access.h"
#include "app/services/settings_store.h"
#include "bench_support.h"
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
        WorkspaceView view(services);
        view.setAnimationsEnabled(false);
        applyColorScheme(&view, ColorScheme::dark);
        double t = 1.0e6;
        view.setDecorClock([&t] { return Timestamp{978'307'200.0 + t}; });
        ScanSnapshot snapshot = ScanSnapshot::empty();
        snapshot.nodes = bench::scanTree(60'000, 11);
        view.viewModel().setSnapshot(std::move(snapshot));
        view.resize(1440, 940);
        QApplication::processEvents();

        auto* map = view.findChild<HierarchicalMapRenderer*>();
        std::printf("window backdrop, WorkspaceView 1440 x 940, dark, muted palette, 60,000 nodes, %d ticks\n", kTicks);
        for (const int ratio : {1, 2}) {
            QImage image(1440 * ratio, 940 * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            view.render(&image); // the treemap's frame at this ratio is painted once here
            const std::size_t builds = map ? map->sceneBuilds() : 0;
            const std::size_t paints = map ? map->layerPaints() : 0;
            std::vector<double> times;
            for (int i = 0; i < kTicks; ++i) {
                t += 1.0 / 12;
                view.backdrop()->update();
                times.push_back(millisecondsOf([&] { view.render(&image); }));
            }
            const double ms = median(times);
            std::printf(
                "  ratio %d: backdrop tick %.2f ms (%.2f x 16.7 ms); treemap scene builds %zu, layer paints %zu\n",
                ratio, ms, ms / kBudgetMs, (map ? map->sceneBuilds() : 0) - builds,
                (map ? map->layerPaints() : 0) - paints);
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
