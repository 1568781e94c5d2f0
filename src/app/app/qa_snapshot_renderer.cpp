/*
 * Draws each row of the QA plan and saves it as a PNG file. qaSnapshotBuilders maps a row's prefix
 * to a function that builds its widget; a row without such an entry falls back to the renderer
 * registered for its view mode. renderQASnapshots tests the output folder, builds the fixtures
 * that the rows share, and then builds, draws and writes one row after the other.
 * runQASnapshotLaunch comes before all that and fixes platform, locale, style and font, since
 * these would otherwise follow the session.
 */
#include "app/app/qa_snapshot_renderer.h"
#include "app/features/cleanup/views/action_plan_sheet.h"
#include "app/features/cleanup/views/batch_plan_sheet.h"
#include "app/features/cleanup/views/quick_duplicate_cleanup_sheet.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>

#include <unistd.h>

#include <QApplication>
#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QLocale>
#include <QSaveFile>

#include "app/app/ai_sheet_snapshots.h"
#include "app/app/appearance_controller.h"
#include "app/app/comparison_snapshots.h"
#include "app/app/media_preview_snapshot.h"
#include "app/app/scan_theater_snapshot.h"
#include "app/app/settings_snapshot.h"
#include "app/app/spatial_snapshot.h"
#include "app/app/standard_features.h"
#include "app/app/standard_renderers.h"
#include "app/app/still_style.h"
#include "app/app/toolbar_snapshot.h"
#include "app/core/background_run.h"
#include "app/features/outline/views/outline_renderer.h"
#include "app/features/shared/renderer_spec.h"
#include "app/features/sheets/views/whats_new_sheet.h"
#include "app/features/workspace/views/workspace_view.h"
#include "app/services/memory_credential_store.h"
#include "app/services/memory_pressure_monitor.h"
#include "app/services/scope_access.h"
#include "app/services/settings_store.h"
#include "app/services/update_checker.h"
#include "app/state/workspace_view_model.h"
#include "engine/model/scan_snapshot.h"

namespace quorvane::app {

namespace {

// Holds a renderer and the interaction it was built with, which must outlive it.
class RendererHost final : public QWidget {
public:
    RendererHost() = default;
    StillInteraction interaction;
    TreemapRenderer* renderer = nullptr;

protected:
    void resizeEvent(QResizeEvent*) override {
        // The pointer is null until buildRenderer has finished. The host has no layout, so the
        // renderer gets its size here.
        if (renderer) renderer->setGeometry(rect());
    }
};

std::unique_ptr<QWidget> buildRenderer(const RendererFactory& factory, const RendererSpec& spec,
                                       const QASnapshotRow& row, const QASnapshotFixtures& fixtures) {
    auto host = std::make_unique<RendererHost>();
    auto renderer = factory(host->interaction, host.get());
    RendererInputs inputs;
    inputs.nodes = std::make_shared<const std::vector<ScanNode>>(ScanSnapshot::preview(fixtures.time).nodes);
    inputs.colorMode = row.colorMode;
    // The row must have a view mode. renderQASnapshots tests for one before it calls this, while
    // the outline builder relies on the plan to give its rows one.
    inputs.viewMode = *row.viewMode;
    inputs.sizeMode = row.sizeMode;
    inputs.labelMode = row.labelMode;
    inputs.palette = row.palette;
    inputs.showsMediaPreviews = row.showsMediaPreviews;
    renderer->setInputs(inputsTakenBy(spec, inputs));
    // The renderer was created with the host as its parent and is deleted with it, so the
    // unique_ptr has to let go or it would be deleted twice.
    host->renderer = renderer.release();
    return host;
}

std::unique_ptr<WorkspaceView> workspaceOver(const QASnapshotFixtures& fixtures, ScanSnapshot snapshot) {
    auto view = std::make_unique<WorkspaceView>(fixtures.services, standardWorkspaceFeatures());
    // Animations and the decor clock would make the image depend on the moment it is taken, so the
    // first are switched off and the second stands still at the fixture time.
    view->setAnimationsEnabled(false);
    view->setDecorClock([time = fixtures.time] { return time; });
    view->viewModel().scanSession().setSnapshot(std::move(snapshot));
    view->viewModel().scanSession().setLastRefreshAt(fixtures.time);
    return view;
}

// The memory monitor at a fixed footprint of a 16 GiB machine, without a system source.
void fixMemoryMonitor(WorkspaceView& view, std::int64_t footprint) {
    MemoryPressureMonitor::Probes probes;
    probes.footprint = [footprint] { return footprint; };
    // The cast comes before the shift because 16 << 30 is 17'179'869'184, more than a 32-bit int
    // holds.
    probes.installedBytes = std::int64_t(16) << 30;
    probes.source = [](std::int64_t) { return std::unique_ptr<MemoryPressureSource>(); };
    view.memoryMonitor().setProbes(std::move(probes));
    // With no source to report anything, the monitor is stepped by hand, after the probes are in
    // place, so that it works from the fixed figures.
    view.memoryMonitor().step();
}

// The release the update rows offer: three highlights, released the day before the fixed moment.
UpdateManifest::Release qaUpdateRelease(Timestamp time) {
    UpdateManifest::Release release;
    release.version = "2.4";
    // 86400 seconds are one day, counted back from the fixed moment rather than from today, so the
    // date shown does not move between runs.
    release.releasedAt = Timestamp{time.secondsSince1970 - 86400};
    release.downloadURL = "https://updates.quorvane.app/Quorvane-2.4.zip";
    release.releaseNotesURL = "https://updates.quorvane.app/notes/2.4";
    release.signature = "c2lnbmF0dXJl";
    release.sha256 = std::string(64, 'a');
    // The middle highlight leaves its last field unset, so the sheet is also drawn with an entry
    // of that kind.
    release.highlights = std::vector<UpdateManifest::Highlight>{
        {"Schnellere Scans", "Große Ordnerbäume werden parallel erfasst; der erste Überblick steht deutlich früher.",
         "lightbulb"},
        {"Voronoi-Ansicht", "Ordner als Zellen, deren Fläche ihrer Größe entspricht.", std::nullopt},
        {"Automatische Updates", "Signierte Versionen lassen sich auf Wunsch beim Start installieren.",
         "arrow.down.circle.fill"}};
    return release;
}

std::string systemText(int error) { return std::generic_category().message(error); }

// Writes a probe file and removes it: the folder takes files, or the reason it does not.
std::optional<std::string> unwritableReason(const std::string& directory) {
    // Missing folders are created on the way, and one that already exists is no error.
    std::error_code made;
    std::filesystem::create_directories(directory, made);
    if (made) return made.message();
    std::string probe = (std::filesystem::path(directory) / ".quorvane-probe-XXXXXX").string();
    // mkstemp puts the real name into the string, which is what the unlink below needs. Its unique
    // name keeps the probe from touching a file that is already there.
    const int fd = ::mkstemp(probe.data());
    // errno is read straight away, before another call can overwrite it.
    if (fd < 0) return systemText(errno);
    ::close(fd);
    ::unlink(probe.c_str());
    return std::nullopt;
}

// Renders at twice the point size over the window's background; a row sized in pixels at its size.
std::optional<QImage> render(QWidget& widget, const QASnapshotRow& row) {
    applyColorScheme(&widget, row.scheme);
    // The widget is not shown here, and a hidden widget holds its resize event back.
    // QWidget::render delivers it before painting, so the hosts that size their renderer in
    // resizeEvent still do so in time.
    widget.resize(row.size);
    widget.ensurePolished();
    // Views refresh from the model through queued calls: let them land before drawing.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QImage image(row.pixelSize(), QImage::Format_ARGB32_Premultiplied);
    // An image is null if its size is not valid or its memory cannot be had; the caller reports
    // the row as not rendered.
    if (image.isNull()) return std::nullopt;
    const int ratio = row.sizeInPixels ? 1 : 2;
    // The ratio has to match pixelSize(). A row of 600 × 400 points has 1200 × 800 pixels and
    // ratio 2, so the widget goes on painting in points; a row sized in pixels keeps ratio 1.
    image.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels, so it is filled first; the colour shows wherever the
    // widget paints nothing.
    image.fill(WorkspaceView::backgroundColor(row.scheme));
    widget.render(&image);
    return image;
}

} // namespace

// The keys must equal a row's prefix exactly, since they are looked up with find. Entries are
// assigned with [], so a prefix registered twice keeps the later builder.
std::map<std::string, QASnapshotBuilder> qaSnapshotBuilders() {
    std::map<std::string, QASnapshotBuilder> builders;
    builders["window-workspace-"] = [](const QASnapshotRow&,
                                       const QASnapshotFixtures& fixtures) -> std::unique_ptr<QWidget> {
        return workspaceOver(fixtures, ScanSnapshot::preview(fixtures.time));
    };
    builders["window-scanning-"] = [](const QASnapshotRow&,
                                      const QASnapshotFixtures& fixtures) -> std::unique_ptr<QWidget> {
        // An empty snapshot under a running scan: walk and progress are fixed values, and no scan
        // is started here.
        auto view = workspaceOver(fixtures, ScanSnapshot::empty(fixtures.time));
        view->viewModel().scanSession().setIsScanning(true);
        view->viewModel().scanSession().beginScanProgress(qaScanTheaterWalk());
        view->viewModel().scanSession().setScanProgress(qaScanTheaterProgress());
        return view;
    };
    builders["window-memory-paused-"] = [](const QASnapshotRow&,
                                           const QASnapshotFixtures& fixtures) -> std::unique_ptr<QWidget> {
        auto view = workspaceOver(fixtures, ScanSnapshot::empty(fixtures.time));
        view->viewModel().scanSession().setIsScanning(true);
        view->viewModel().scanSession().beginScanProgress(qaScanTheaterWalk());
        view->viewModel().scanSession().setScanProgress(qaScanTheaterProgress());
        // 12 GiB of 16 GiB is 75 percent. The pause is then set on the session by hand, so the row
        // shows it whatever the monitor makes of that figure.
        fixMemoryMonitor(*view, std::int64_t(12) << 30);
        view->viewModel().scanSession().setIsScanPaused(true);
        return view;
    };
    builders["window-memory-critical-"] = [](const QASnapshotRow&,
                                             const QASnapshotFixtures& fixtures) -> std::unique_ptr<QWidget> {
        auto view = workspaceOver(fixtures, ScanSnapshot::preview(fixtures.time));
        // 25 GiB halved is 12.5 GiB, or about 78 percent of the 16 GiB, written this way to stay
        // in whole numbers.
        fixMemoryMonitor(*view, (std::int64_t(25) << 30) / 2);
        return view;
    };
    builders["window-update-"] = [](const QASnapshotRow&,
                                    const QASnapshotFixtures& fixtures) -> std::unique_ptr<QWidget> {
        auto view = workspaceOver(fixtures, ScanSnapshot::preview(fixtures.time));
        // The release is handed to the checker directly, so the row does not depend on a server's
        // answer.
        view->updateChecker().setAvailableUpdate(qaUpdateRelease(fixtures.time));
        return view;
    };
    builders["sheet-whats-new-"] = [](const QASnapshotRow&,
                                      const QASnapshotFixtures& fixtures) -> std::unique_ptr<QWidget> {
        const UpdateManifest::Release release = qaUpdateRelease(fixtures.time);
        // The highlights are optional and can be dereferenced here because qaUpdateRelease fills
        // them. The empty function gives the sheet no action to call, which a still image does not
        // need.
        return std::make_unique<WhatsNewSheet>(release.version, *release.highlights, release.releaseNotesURL,
                                               std::function<void()>{});
    };
    // The outline drawn headless: the first rows from the top, no scroll bar.
    builders["viz-outline-"] = [](const QASnapshotRow& row, const QASnapshotFixtures& fixtures) {
        // A missing or negative limit becomes 0. Without the max, -1 would turn into a huge
        // std::size_t.
        const std::size_t limit = static_cast<std::size_t>(std::max(0, row.rowLimit.value_or(0)));
        // The outline gets a factory of its own instead of the registered one, since the row limit
        // has to reach the constructor.
        return buildRenderer(
            [limit](NodeInteraction& interaction, QWidget* parent) -> std::unique_ptr<TreemapRenderer> {
                return std::make_unique<OutlineRenderer>(interaction, parent, limit);
            },
            rendererSpecFor(TreemapViewMode::outline), row, fixtures);
    };
    builders["viz-spatial-"] = [](const QASnapshotRow& row, const QASnapshotFixtures& fixtures) {
        return spatialSnapshotView(ScanSnapshot::preview(fixtures.time).nodes, row.colorMode, row.palette,
                                   row.sizeMode);
    };
    addAISheetSnapshotBuilders(builders);
    addToolbarSnapshotBuilders(builders);
    addComparisonSnapshotBuilders(builders);
    addScanTheaterSnapshotBuilders(builders);
    addSettingsSnapshotBuilders(builders);
    addMediaPreviewSnapshotBuilders(builders);
    // One builder for each phase over the same preview snapshot. The phase is captured by value
    // because the builder runs long after the loop variable is gone.
    for (const auto& [prefix, phase] : {std::pair{"sheet-action-plan-choosing-", ActionPlanPhase::choosing},
                                        std::pair{"sheet-action-plan-prepared-", ActionPlanPhase::prepared},
                                        std::pair{"sheet-action-plan-done-", ActionPlanPhase::done}}) {
        builders[prefix] = [phase](const QASnapshotRow&, const QASnapshotFixtures& fixtures) {
            return actionPlanSnapshotSheet(ScanSnapshot::preview(fixtures.time), phase);
        };
    }
    // The flag picks the stage: false gives the prepared sheet, true the finished one.
    for (const auto& [prefix, done] :
         {std::pair{"sheet-batch-plan-prepared-", false}, std::pair{"sheet-batch-plan-done-", true}}) {
        builders[prefix] = [done](const QASnapshotRow&, const QASnapshotFixtures& fixtures) {
            return batchPlanSnapshotSheet(ScanSnapshot::preview(fixtures.time), done);
        };
    }
    for (const auto& [prefix, running] :
         {std::pair{"sheet-quick-cleanup-", false}, std::pair{"sheet-quick-cleanup-running-", true}}) {
        builders[prefix] = [running](const QASnapshotRow&, const QASnapshotFixtures& fixtures) {
            return quickCleanupSnapshotSheet(ScanSnapshot::preview(fixtures.time), running);
        };
    }
    return builders;
}

// Returns 1 at once if the output folder or the temporary folder cannot be used. A row that cannot
// be drawn or written also makes the result 1, but the remaining rows are still rendered. A row
// for which no widget was built is reported and skipped, and does not change the result.
int renderQASnapshots(const std::string& directory, std::ostream& out, std::ostream& err) {
    if (const auto reason = unwritableReason(directory)) {
        err << "FEHLER: Ausgabeordner " << directory << " ist nicht beschreibbar: " << *reason << '\n' << std::flush;
        return 1;
    }

    std::error_code noTemp;
    const auto tempRoot = std::filesystem::temp_directory_path(noTemp);
    std::string pattern = (tempRoot / "quorvane-snapshots-XXXXXX").string();
    // noTemp is tested first, so no folder is created when the temporary path is unknown.
    if (noTemp || ::mkdtemp(pattern.data()) == nullptr) {
        err << "FEHLER: kein temporärer Ordner für den Verlauf: " << systemText(errno) << '\n' << std::flush;
        return 1;
    }
    const std::filesystem::path dataFolder(pattern);

    int status = 0;
    {
        // The fixtures live in a block of their own, so the services are released before the
        // folder with their two databases is removed. Settings and credentials are kept in memory,
        // which leaves those of the user untouched.
        QASnapshotFixtures fixtures{qaSnapshotTime(),
                                    WorkspaceServices{std::make_shared<MemorySettingsStore>(),
                                                      std::make_shared<FileSystemScopeAccess>(),
                                                      std::make_shared<MemoryCredentialStore>(), nullptr,
                                                      AppDataLocations{(dataFolder / "scan-index.sqlite").string(),
                                                                       (dataFolder / "content-hashes.sqlite").string()},
                                                      nullptr}};
        const RendererRegistry renderers = standardRenderers();
        const auto builders = qaSnapshotBuilders();

        for (const QASnapshotRow& row : qaSnapshotPlan()) {
            std::unique_ptr<QWidget> widget;
            // A builder for the prefix wins over the view mode, so a row may have both, as the
            // outline rows do.
            if (const auto builder = builders.find(row.prefix); builder != builders.end()) {
                widget = builder->second(row, fixtures);
            } else if (row.viewMode) {
                const RendererSpec spec = rendererSpecFor(*row.viewMode);
                if (const auto factory = renderers.find(spec.kind); factory != renderers.end()) {
                    widget = buildRenderer(factory->second, spec, row, fixtures);
                }
            }
            if (!widget) {
                err << "NICHT GEBAUT: " << row.fileName << '\n' << std::flush;
                continue;
            }

            const std::optional<QImage> image = render(*widget, row);
            QByteArray png;
            QBuffer buffer(&png);
            // The PNG is encoded in memory first, so a failed encoding never touches the output
            // file. The image is tested before it is dereferenced.
            if (!image || !buffer.open(QIODevice::WriteOnly) || !image->save(&buffer, "PNG")) {
                err << "FEHLER: " << row.fileName << " konnte nicht gerendert werden\n" << std::flush;
                status = 1;
                continue;
            }
            const QString path = QString::fromStdString((std::filesystem::path(directory) / row.fileName).string());
            QSaveFile file(path);
            // QSaveFile writes beside the target and moves the result into place on commit, so an
            // earlier snapshot survives a failed write. A short write counts as a failure, hence
            // the comparison with the full size.
            if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit()) {
                err << "FEHLER: " << row.fileName
                    << " konnte nicht geschrieben werden: " << file.errorString().toStdString() << '\n'
                    << std::flush;
                status = 1;
                continue;
            }
            // Flushed line by line, so the rows finished so far can be seen while the run goes on.
            out << "  " << row.fileName << ": " << png.size() << " B\n" << std::flush;
        }
    }
    std::error_code ignored;
    // A failed removal is ignored and does not change the result, as the snapshots are already
    // written by then.
    std::filesystem::remove_all(dataFolder, ignored);
    out << "QA-Snapshots geschrieben nach " << directory << '\n' << std::flush;
    return status;
}

int runQASnapshotLaunch(int argc, char** argv, const std::string& directory) {
    // Whatever the session offers: the same images with or without a display.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("LANG", "de_DE.UTF-8", 1);
    ::setenv("LC_ALL", "de_DE.UTF-8", 1);
    // Reads the variables set just above, so it has to follow them. They in turn must be set
    // before QApplication is constructed, which picks its platform plugin from the environment.
    std::setlocale(LC_ALL, "");
    int status = 0;
    {
        QApplication application(argc, argv);
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // QApplication takes ownership of the style, so nothing here deletes it.
        QApplication::setStyle(new StillStyle);
        QApplication::setEffectEnabled(Qt::UI_General, false);
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 13));
        status = renderQASnapshots(directory, std::cout, std::cerr);
        // Called inside the block, so background work is shut down while the application object
        // still exists.
        BackgroundRun::shutDown();
    }
    return status;
}

} // namespace quorvane::app
