// The scan theatre while a large scan runs: the realistic tree of bench/tree_generator.h (about 1.1
// million entries) scanned by the real ScanRunner through a WorkspaceViewModel, while a shown
// ScanTheaterView (1280 x 800, offscreen) repaints its backdrop every 25 ms until it gives way (the
// first visible nodes or the scan's end). Prints the backdrop's paint time and the tick intervals
// (median, p99, max), the ticks more than 50 ms apart, the progress publications per second, and the
// scan time against the same scan without the theatre; the floor is the same ticks with no scan.
// Each tick repaints what the backdrop's own tick repaints: where a stone moved; the first frame, painted
// whole as the theatre shows, is timed apart. All of it runs at
// pixel ratio 1 and again at 2 (a child process each, the ratio set before the application starts).
// Aims: p99 paint under a quarter of the 16.7 ms frame, no gap over 50 ms, the scan within 1.05x.
// Then the window's first scan of the tree and its rescan, launch to the treemap drawn (a treemap
// panel of 1280 x 800 painted with the first visible nodes) and to the scan's end (its result
// shown; the history is written after, also printed), against the engine alone with the same
// options (depth quick, the warm content-hash cache): within 1.15x and 1.25x on a first scan (the
// item count first), 1.10x on a rescan (the count remembered).
//     QV_BENCH_REALISTIC_ENTRIES  entries in the realistic tree [1100000]
//     QV_BENCH_RUNS               timed scans with and without the theatre [2]

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRegion>
#include <QTimer>

#include "app/app/appearance_controller.h"
#include "app/app/standard_renderers.h"
#include "app/app/still_style.h"
#include "app/core/background_run.h"
#include "app/features/theater/views/falling_block_backdrop.h"
#include "app/features/theater/views/scan_theater_view.h"
#include "app/features/workspace/views/treemap_panel.h"
#include "app/services/memory_credential_store.h"
#include "app/services/scope_access.h"
#include "app/services/settings_store.h"
#include "app/state/scan_runner.h"
#include "app/state/workspace_view_model.h"
#include "bench_support.h"
#include "engine/platform/memory_reuse.h"
#include "engine/scan/native_file_scanner.h"
#include "engine/support/cancellation.h"
#include "tree_generator.h"

using namespace quorvane;
using namespace quorvane::app;

namespace {

constexpr double kFrameMs = 1000.0 / 60;
constexpr double kGapMs = 50;

struct TheaterFigures {
    std::vector<double> paints;
    // The main thread's processor time of each paint: the paint's own cost, without the waits
    // for a processor that a loaded machine adds to its wall time.
    std::vector<double> paintCPU;
    std::vector<double> intervals;
    // The theatre's first frame, painted whole when it shows; the ticks only repaint what moved.
    double firstFrame = 0;
    double scanSeconds = 0;
    double shownSeconds = 0;
    long long publications = 0;
};

double percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(std::ceil(share * double(values.size()))) - 1;
    return values[std::min(index, values.size() - 1)];
}

double theaterThreadCPUMs() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double largest(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

WorkspaceServices theaterBenchServices(const std::filesystem::path& data) {
    return WorkspaceServices{
        std::make_shared<MemorySettingsStore>(),
        std::make_shared<FileSystemScopeAccess>(),
        std::make_shared<MemoryCredentialStore>(),
        nullptr,
        AppDataLocations{(data / "scan-index.sqlite").string(), (data / "content-hashes.sqlite").string()},
        makeNativeScanRunner()};
}

// The events of a shown theatre up to its first frame, painted whole.
double firstFrame(ScanTheaterView& theater) {
    return bench::millisecondsOf([&] {
        for (int round = 0; round < 200 && theater.backdrop()->paints() == 0; ++round) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    });
}

// Runs the event loop while `busy` holds, asleep between events as the application's own loop is.
// (A timed processEvents loop never sleeps: it would keep a processor busy that the scan needs.)
void waitWhile(const std::function<bool()>& busy) {
    if (!busy()) return;
    QEventLoop loop;
    QTimer check;
    check.setTimerType(Qt::PreciseTimer);
    check.setInterval(2);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (!busy()) loop.quit();
    });
    check.start();
    loop.exec();
}

// Repaints the backdrop on a precise 25 ms timer while `keepGoing` holds, recording each paint's
// time and the interval since the tick before.
void tickBackdrop(ScanTheaterView& theater, TheaterFigures& figures, const std::function<bool()>& keepGoing) {
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(FallingBlockBackdrop::kTickMilliseconds);
    QElapsedTimer since;
    bool first = true;
    QEventLoop loop;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (!keepGoing()) {
            loop.quit();
            return;
        }
        if (!first) figures.intervals.push_back(double(since.nsecsElapsed()) / 1e6);
        first = false;
        since.start();
        const double cpuBefore = theaterThreadCPUMs();
        figures.paints.push_back(bench::millisecondsOf([&] {
            const QRegion changed = theater.backdrop()->advance();
            if (!changed.isEmpty()) theater.backdrop()->repaint(changed);
        }));
        figures.paintCPU.push_back(theaterThreadCPUMs() - cpuBefore);
    });
    timer.start();
    loop.exec();
}

// One scan of `root`; with a theatre, its backdrop ticks until the theatre gives way.
TheaterFigures scanOnce(const std::filesystem::path& data, const std::string& root, bool withTheater) {
    TheaterFigures figures;
    WorkspaceViewModel model(theaterBenchServices(data));
    QObject::connect(&model.scanSession(), &ScanSession::progressChanged, [&] { ++figures.publications; });
    std::unique_ptr<ScanTheaterView> theater;
    if (withTheater) {
        theater = std::make_unique<ScanTheaterView>(model.scanSession(), [&model] { model.stopScan(); });
        applyColorScheme(theater.get(), ColorScheme::dark);
        theater->resize(1280, 800);
        theater->show();
        figures.firstFrame = firstFrame(*theater);
    }
    const auto start = std::chrono::steady_clock::now();
    model.startScan(root);
    if (theater) {
        tickBackdrop(*theater, figures, [&] {
            return model.scanSession().isScanning() && model.viewState().sharedVisibleNodes()->empty();
        });
        figures.shownSeconds = bench::secondsSince(start);
    }
    waitWhile([&] { return model.scanSession().isScanning(); });
    figures.scanSeconds = bench::secondsSince(start);
    return figures;
}

struct WindowScan {
    double drawn = 0;    // launch to the treemap painted with the first visible nodes
    double finished = 0; // launch to the scan's end: its result shown
    double written = 0;  // launch to the run's end: the result written to the history
};

// The window's scans of `root`, a first one (no count remembered: the item count runs first) and a
// rescan, through one view model whose treemap panel is shown: each timed from its launch to the
// treemap drawn and to its end.
std::pair<WindowScan, WindowScan> windowScans(const std::filesystem::path& data, const std::string& root) {
    WorkspaceViewModel model(theaterBenchServices(data));
    TreemapPanel panel(model, TreemapPanel::Parts{standardRenderers(), RendererOverlays{}, standardScanTheater()});
    applyColorScheme(&panel, ColorScheme::dark);
    panel.resize(1280, 800);
    panel.show();
    QApplication::processEvents();
    const auto once = [&] {
        WindowScan scan;
        const auto start = std::chrono::steady_clock::now();
        model.startScan(root);
        waitWhile([&] { return model.scanSession().isScanning() && model.viewState().sharedVisibleNodes()->empty(); });
        QApplication::processEvents(); // the panel gives the theatre's place to the treemap
        panel.repaint();
        scan.drawn = bench::secondsSince(start);
        waitWhile([&] { return model.scanSession().isScanning(); });
        scan.finished = bench::secondsSince(start);
        waitWhile([&] { return model.scanCancellation() != nullptr; });
        scan.written = bench::secondsSince(start);
        return scan;
    };
    const WindowScan first = once();
    const WindowScan rescan = once();
    return {first, rescan};
}

// The engine alone with the options the window's scan uses.
double engineScanSeconds(const std::filesystem::path& data, const std::string& root) {
    const NativeScanOptions options = WorkspaceViewModel::scanOptions(
        WorkspaceViewModel::verificationDepth(std::nullopt), (data / "content-hashes.sqlite").string());
    NativeScanCancellation token;
    const auto start = std::chrono::steady_clock::now();
    (void)NativeFileScanner::scan(root, options, token);
    return bench::secondsSince(start);
}

struct TheaterAims {
    bool paintMet = true;
    bool gapsMet = true;
};

void printTicks(const char* title, const TheaterFigures& f, TheaterAims* aims = nullptr) {
    const auto gaps = std::count_if(f.intervals.begin(), f.intervals.end(), [](double ms) { return ms > kGapMs; });
    std::printf("  %s: %zu ticks; paint median %.2f ms, p99 %.2f ms (%.2f x 16.7 ms), max %.2f ms; interval median "
                "%.1f ms, p99 %.1f ms, max %.1f ms; %lld more than 50 ms apart\n",
                title, f.paints.size(), bench::median(f.paints), percentile(f.paints, 0.99),
                percentile(f.paints, 0.99) / kFrameMs, largest(f.paints), bench::median(f.intervals),
                percentile(f.intervals, 0.99), largest(f.intervals), static_cast<long long>(gaps));
    std::printf("    paint processor time median %.2f ms, p99 %.2f ms (%.2f x 16.7 ms), max %.2f ms; first frame "
                "(whole, before the ticks) %.2f ms\n",
                bench::median(f.paintCPU), percentile(f.paintCPU, 0.99), percentile(f.paintCPU, 0.99) / kFrameMs,
                largest(f.paintCPU), f.firstFrame);
    if (aims) {
        aims->paintMet = aims->paintMet && percentile(f.paints, 0.99) <= kFrameMs / 4;
        aims->gapsMet = aims->gapsMet && gaps == 0;
    }
}

int measureAtRatio(int argc, char** argv, int pixelRatio) {
    platform::poolLargeBlocks(); // as the application's allocator is set
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("QT_SCALE_FACTOR", std::to_string(pixelRatio).c_str(), 1);
    const long long entries = bench::envInt("QV_BENCH_REALISTIC_ENTRIES", 1100000);
    const int runs = static_cast<int>(std::max<std::int64_t>(1, bench::envInt("QV_BENCH_RUNS", 2)));
    const std::string root =
        (std::filesystem::temp_directory_path() / ("quorvane-bench-realistic-" + std::to_string(entries))).string();
    test::RealisticTreeCounts counts;
    if (!bench::ensureRealisticTree(root, entries, counts)) {
        std::fprintf(stderr, "cannot build the tree below %s\n", root.c_str());
        return 1;
    }
    int status = 0;
    {
        QApplication application(argc, argv);
        QApplication::setStyle(new StillStyle);
        const std::filesystem::path data = std::filesystem::temp_directory_path() / "quorvane-bench-scan-theater";
        std::filesystem::remove_all(data);
        std::filesystem::create_directories(data);
        std::printf(
            "scan theatre, 1280 x 800 offscreen, dark, pixel ratio %.0f; tree %s (about %lld entries); load %s\n",
            qApp->devicePixelRatio(), root.c_str(), entries, bench::loadAverage().c_str());
        TheaterAims aims;

        // The floor: the same ticks over a scanning view model with no scan behind it.
        {
            WorkspaceViewModel idle(theaterBenchServices(data));
            idle.scanSession().setIsScanning(true);
            ScanTheaterView theater(idle.scanSession(), [&idle] { idle.stopScan(); });
            applyColorScheme(&theater, ColorScheme::dark);
            theater.resize(1280, 800);
            theater.show();
            TheaterFigures floor;
            floor.firstFrame = firstFrame(theater);
            const auto start = std::chrono::steady_clock::now();
            tickBackdrop(theater, floor, [&] { return bench::secondsSince(start) < 3; });
            printTicks("no scan (floor)", floor);
        }

        // A whole frame of the full wall at rest (every stone): the first, drawn as shapes, and
        // again once the wall's images have arrived, copied.
        {
            WorkspaceViewModel idle(theaterBenchServices(data));
            idle.scanSession().setIsScanning(true);
            ScanTheaterView theater(idle.scanSession(), [&idle] { idle.stopScan(); });
            theater.setClock([] {
                return Timestamp{FallingBlocks::kClockOrigin + 5 * FallingBlocks::kCycleSeconds +
                                 FallingBlocks::kFallEnd + 1};
            });
            applyColorScheme(&theater, ColorScheme::dark);
            theater.resize(1280, 800);
            theater.show();
            const double shapes = firstFrame(theater);
            const auto start = std::chrono::steady_clock::now();
            while (theater.backdrop()->stoneImageCount() < std::size_t(FallingBlocks::kStoneCount) &&
                   bench::secondsSince(start) < 5) {
                QApplication::processEvents(QEventLoop::AllEvents, 5);
            }
            std::vector<double> copied;
            for (int round = 0; round < 5; ++round) copied.push_back(bench::millisecondsOf([&] { theater.repaint(); }));
            const double copiedMs = bench::median(copied);
            std::printf("  whole frame of the wall at rest: first %.2f ms (shapes), then %.2f ms (median of 5, %zu "
                        "stone images)\n",
                        shapes, copiedMs, theater.backdrop()->stoneImageCount());
            std::printf("aim: a whole frame of the theatre within 16.7 ms at ratio %d, once its images are drawn: %s\n",
                        pixelRatio, copiedMs <= kFrameMs ? "met" : "not met");
        }

        scanOnce(data, root, false); // warms the page cache and the content-hash cache
        std::vector<double> alone;
        std::vector<double> shown;
        for (int run = 0; run < runs; ++run) {
            alone.push_back(scanOnce(data, root, false).scanSeconds);
            const TheaterFigures figures = scanOnce(data, root, true);
            shown.push_back(figures.scanSeconds);
            printTicks(("scan " + std::to_string(run + 1) + ", theatre shown").c_str(), figures, &aims);
            std::printf("    theatre shown %.1f s of the scan's %.1f s; %lld progress publications, %.1f a second\n",
                        figures.shownSeconds, figures.scanSeconds, figures.publications,
                        double(figures.publications) / figures.scanSeconds);
        }
        const double ratio = bench::median(shown) / bench::median(alone);
        std::printf("  scan alone %.2f s, with the theatre %.2f s (median of %d): %.3f x\n", bench::median(alone),
                    bench::median(shown), runs, ratio);
        std::printf("  load %s\n", bench::loadAverage().c_str());
        std::printf("aim: paint p99 within a quarter frame (%.1f ms) while scanning at ratio %d: %s\n", kFrameMs / 4,
                    pixelRatio, aims.paintMet ? "met" : "not met");
        std::printf("aim: no tick more than %.0f ms late while scanning at ratio %d: %s\n", kGapMs, pixelRatio,
                    aims.gapsMet ? "met" : "not met");
        std::printf("aim: scan within 1.05x with the theatre at ratio %d: %s\n", pixelRatio,
                    ratio <= 1.05 ? "met" : "not met");

        // The window's first scan and rescan against the engine alone, taking turns.
        std::vector<double> engine, firstDrawn, firstFinished, rescanDrawn, rescanFinished, firstWritten, rescanWritten;
        for (int run = 0; run < std::max(runs, 3); ++run) {
            engine.push_back(engineScanSeconds(data, root));
            const auto [first, rescan] = windowScans(data, root);
            firstDrawn.push_back(first.drawn);
            firstFinished.push_back(first.finished);
            rescanDrawn.push_back(rescan.drawn);
            rescanFinished.push_back(rescan.finished);
            firstWritten.push_back(first.written);
            rescanWritten.push_back(rescan.written);
        }
        const double engineAlone = bench::median(engine);
        std::printf("  the window's scans (depth quick, warm hash cache), median of %zu: engine alone %.3f s; first "
                    "scan (count first): treemap drawn %.3f s (%.3f x), finished %.3f s (%.3f x); rescan: treemap "
                    "drawn %.3f s (%.3f x), finished %.3f s (%.3f x)\n",
                    engine.size(), engineAlone, bench::median(firstDrawn), bench::median(firstDrawn) / engineAlone,
                    bench::median(firstFinished), bench::median(firstFinished) / engineAlone,
                    bench::median(rescanDrawn), bench::median(rescanDrawn) / engineAlone, bench::median(rescanFinished),
                    bench::median(rescanFinished) / engineAlone);
        std::printf("    and written to the history: first scan %.3f s (%.3f x), rescan %.3f s (%.3f x)\n",
                    bench::median(firstWritten), bench::median(firstWritten) / engineAlone,
                    bench::median(rescanWritten), bench::median(rescanWritten) / engineAlone);
        std::printf("aim: first scan's treemap drawn within 1.15x of the engine alone at ratio %d: %s\n", pixelRatio,
                    bench::median(firstDrawn) / engineAlone <= 1.15 ? "met" : "not met");
        std::printf("aim: first scan finished within 1.25x of the engine alone at ratio %d: %s\n", pixelRatio,
                    bench::median(firstFinished) / engineAlone <= 1.25 ? "met" : "not met");
        std::printf("aim: rescan finished within 1.10x of the engine alone at ratio %d: %s\n", pixelRatio,
                    bench::median(rescanFinished) / engineAlone <= 1.10 ? "met" : "not met");
        BackgroundRun::shutDown();
    }
    return status;
}

} // namespace

int main(int argc, char** argv) {
    // Each ratio in a process of its own: the scale factor is read once, when the application starts.
    int status = 0;
    for (const int pixelRatio : {1, 2}) {
        std::fflush(stdout);
        const pid_t child = ::fork();
        if (child < 0) return 1;
        if (child == 0) {
            const int result = measureAtRatio(argc, argv, pixelRatio);
            std::fflush(stdout);
            std::_Exit(result);
        }
        int childStatus = 0;
        if (::waitpid(child, &childStatus, 0) < 0 || !WIFEXITED(childStatus) || WEXITSTATUS(childStatus) != 0) {
            status = 1;
        }
    }
    return status;
}
