// The next-best-actions band with 400 actions, the engine's cap (150 duplicate groups of 2-5 copies,
// 200 other cleanups, 50 advisories), at 1440 x 238, light scheme. Measures, as medians of 30:
// the refresh after a new snapshot (the lists' models reset), a toggle (one row's dataChanged), a
// progress notification (nothing listed changes), and a paint of the whole band. Prints each in ms
// and as a share of the 16.7 ms frame. Aim: reset + paint within one frame, toggle and progress
// within a tenth of one.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>

#include "app/app/appearance_controller.h"
#include "app/app/still_style.h"
#include "app/core/background_run.h"
#include "app/design/app_appearance.h"
#include "app/features/workspace/action_list_model.h"
#include "app/features/workspace/views/next_best_actions_panel.h"
#include "app/services/memory_credential_store.h"
#include "app/services/scope_access.h"
#include "app/services/settings_store.h"
#include "app/state/workspace_view_model.h"
#include "bench_support.h"
#include "engine/platform/memory_reuse.h"

using namespace quorvane;
using namespace quorvane::app;

namespace {

// Even number of runs, split evenly over the two snapshots: 15 resets load generation 0 and 15
// load generation 1.
constexpr int kRuns = 30;
// One 60 Hz frame, about 16.67 ms. report() divides by it, so 1.667 ms prints as 10.0 %.
constexpr double kBudgetMs = 1000.0 / 60;

using bench::median;
using bench::millisecondsOf;

// Builds one listed action with `targets` target rows. Target identifiers extend the action's own,
// for example "g0-dup-3-t1", so they stay distinct as long as the action identifiers do. `bytes`
// is used both as the expected saving and as the size of every target.
NextBestAction makeAction(const std::string& id, std::optional<ActionVerificationKind> kind, int targets,
                          std::int64_t bytes, CleanupRisk risk) {
    NextBestAction a;
    a.id = id;
    a.title = "Exakte Kopien von " + id + " prüfen";
    a.summary = "Byte-identische Dateien; eine Kopie bleibt erhalten, die übrigen gehen in den Papierkorb.";
    a.method = "In den Papierkorb";
    a.risk = risk;
    a.savingsExpectedBytes = bytes;
    a.affectedItems = targets;
    a.systemImage = "doc.on.doc.fill";
    a.verificationKind = kind;
    for (int t = 0; t < targets; ++t) {
        a.targets.push_back(ActionTarget{id + "-t" + std::to_string(t), std::nullopt,
                                         "~/Projekte/Archiv " + std::to_string(t) + "/Unterordner/" + id + ".bin",
                                         bytes, 1});
    }
    return a;
}

// 400 actions whose identifiers carry the generation, so two generations share none.
ScanSnapshot snapshotOf(int generation) {
    // Actions are appended in a fixed order: indices 0-149 are the duplicate groups, 150-349 the
    // other cleanups, 350-399 the advisories. The toggle measurement in main picks by index and
    // relies on this order.
    ScanSnapshot snapshot = ScanSnapshot::empty();
    snapshot.scanID = "scan-bench-" + std::to_string(generation);
    snapshot.rootPath = "/data";
    const std::string prefix = "g" + std::to_string(generation) + "-";
    const CleanupRisk risks[] = {CleanupRisk::nearZero, CleanupRisk::conditionalLow, CleanupRisk::review,
                                 CleanupRisk::protected_};
    // Every third group is a directory group (i = 0, 3, 6, ...), which makes 50 directory and 100
    // file groups. Copies cycle 2, 3, 4, 5 through 2 + i % 4, and adding i to the bytes gives each
    // group its own size.
    for (int i = 0; i < 150; ++i) {
        snapshot.actions.push_back(
            makeAction(prefix + "dup-" + std::to_string(i),
                       i % 3 ? ActionVerificationKind::exactFile : ActionVerificationKind::exactDirectory, 2 + i % 4,
                       3'000'000 + i, CleanupRisk::nearZero));
    }
    // Risks cycle through the four levels, 50 actions for each, so the rows do not all show the
    // same one.
    for (int i = 0; i < 200; ++i) {
        snapshot.actions.push_back(makeAction(prefix + "other-" + std::to_string(i),
                                              ActionVerificationKind::reclaimableDirectory, 1, 50'000'000 + i,
                                              risks[i % 4]));
    }
    for (int i = 0; i < 50; ++i) {
        snapshot.actions.push_back(makeAction(prefix + "advisory-" + std::to_string(i),
                                              ActionVerificationKind::advisory, 1, 220'000'000, CleanupRisk::review));
    }
    return snapshot;
}

void report(const char* what, double ms) {
    std::printf("  %-44s %8.3f ms  %6.1f %% of a frame\n", what, ms, 100.0 * ms / kBudgetMs);
}

} // namespace

int main(int argc, char** argv) {
    platform::poolLargeBlocks(); // as the application's allocator is set
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    {
        // The platform was set just before this because QApplication reads it while it is
        // constructed; a value already in the environment wins. Being the first object in this
        // block, the application is destroyed last, after the widgets that need it.
        QApplication application(argc, argv);
        // QApplication takes ownership of the style, so it is not deleted here.
        QApplication::setStyle(new StillStyle);
        const std::filesystem::path data = std::filesystem::temp_directory_path() / "quorvane-bench-actions";
        std::filesystem::create_directories(data);
        WorkspaceServices services{
            std::make_shared<MemorySettingsStore>(),
            std::make_shared<FileSystemScopeAccess>(),
            std::make_shared<MemoryCredentialStore>(),
            nullptr,
            AppDataLocations{(data / "scan-index.sqlite").string(), (data / "content-hashes.sqlite").string()},
            nullptr};
        // The band is built from the model, so the model has to be declared first and is destroyed
        // after it.
        WorkspaceViewModel model(services);
        NextBestActionsPanel band(model);
        band.resize(1440, NextBestActionsPanel::kHeight);
        applyColorScheme(&band, ColorScheme::light);
        band.show();
        QApplication::processEvents();
        CleanupActionsPanel& cleanup = *band.cleanupPanel();
        AdvisoryInsightsPanel& advisory = *band.advisoryPanel();
        // Both generations are built once, before any timing. Going back and forth between them
        // gives every refresh a list that shares no identifier with the one shown before.
        const std::vector<ScanSnapshot> snapshots = {snapshotOf(0), snapshotOf(1)};
        QImage image(1440, NextBestActionsPanel::kHeight, QImage::Format_ARGB32_Premultiplied);

        std::vector<double> resets, paints, toggles, progress;
        for (int run = 0; run < kRuns; ++run) {
            // Setting the snapshot and selecting everything happen outside the timed part; what is
            // timed is the two direct refresh calls alone.
            model.scanSession().setSnapshot(snapshots[std::size_t(run % 2)]);
            model.actionSelection().selectAllActions();
            resets.push_back(millisecondsOf([&] {
                cleanup.refresh();
                advisory.refresh();
            }));
            QApplication::processEvents(); // the queued refreshes the assignments asked for
            // The queue was drained above, so no pending refresh is counted as part of the paint.
            paints.push_back(millisecondsOf([&] { band.render(&image); }));
            // A copy taken before the clock starts. Indices 200 to 229 lie among the other
            // cleanups (150-349), so each run toggles a different position, and never an advisory.
            const NextBestAction toggled = model.scanSession().snapshot().actions[std::size_t(200 + run)];
            // The toggle and the queued refresh it asks for; the repaint that follows is not counted.
            toggles.push_back(millisecondsOf([&] {
                model.actionSelection().toggleAction(toggled);
                // Delivers only queued method calls. Paint events stay in the queue until the
                // processEvents() after the measurement, which also keeps them out of the progress
                // figure.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
            }));
            QApplication::processEvents();
            // The counters follow the run number, so consecutive ticks differ.
            NativeScanProgress tick;
            tick.discoveredItems = run;
            tick.verifiedDuplicateGroups = run;
            progress.push_back(millisecondsOf([&] {
                model.scanSession().setScanProgress(tick);
                QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
            }));
        }
        std::printf("next-best-actions band, 1440 x 238, 400 actions (%d rows listed), medians of %d\n",
                    cleanup.listModel()->rowCount() + advisory.listModel()->rowCount(), kRuns);
        const double reset = median(resets);
        const double paint = median(paints);
        report("refresh after a new snapshot (model reset)", reset);
        report("paint of the band", paint);
        // The sum of two medians, not the median of per-run sums.
        report("reset + paint", reset + paint);
        report("toggle of one action", median(toggles));
        report("progress notification", median(progress));
    }
    // Runs after the block has closed, when the band, the model and the application are already
    // destroyed.
    BackgroundRun::shutDown();
    return 0;
}
