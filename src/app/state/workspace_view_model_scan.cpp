#include <functional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <QTimer>

#include "app/state/scan_recording.h"
#include "app/state/workspace_view_model.h"
#include "engine/platform/file_path.h"
#include "engine/text/qv_strings.h"
#include "engine/vocabulary/native_scan_error.h"

namespace quorvane::app {

namespace {

// The parent of the top-level nodes.
constexpr std::string_view kTopLevelParent = "root";

// The zoom root when the fresh tree still has it, else its nearest ancestor (by the shown tree's
// links) that it has; none when no ancestor is left, or nothing was zoomed.
std::optional<std::string> nearestRemainingNode(const ScanSnapshot& shown, const std::optional<std::string>& id,
                                                const std::unordered_set<std::string_view>& fresh) {
    if (!id) return std::nullopt;
    std::unordered_map<std::string_view, std::string_view> parents;
    parents.reserve(shown.nodes.size());
    for (const ScanNode& node : shown.nodes) {
        if (node.parentID) parents.emplace(node.id, *node.parentID);
    }
    std::string_view current = *id;
    // Each node is visited once, so a cycle in the links ends.
    std::unordered_set<std::string_view> visited;
    while (current != kTopLevelParent && visited.insert(current).second) {
        if (fresh.contains(current)) return std::string(current);
        const auto parent = parents.find(current);
        if (parent == parents.end()) break;
        current = parent->second;
    }
    return std::nullopt;
}

} // namespace

std::string WorkspaceViewModel::expectedItemsKey(const std::string& root) {
    return kExpectedItemsKeyPrefix + platform::lexicallyNormalized(root);
}

DuplicateVerificationDepth WorkspaceViewModel::verificationDepth(const std::optional<std::string>& stored) {
    if (!stored) return DuplicateVerificationDepth::quick;
    return duplicateVerificationDepth(*stored).value_or(DuplicateVerificationDepth::quick);
}

NativeScanOptions WorkspaceViewModel::scanOptions(DuplicateVerificationDepth depth,
                                                  std::optional<std::string> contentHashCachePath) {
    NativeScanOptions options = NativeScanOptions::application();
    // Hidden items are scanned: on Linux the caches, application data and trash of a home folder
    // live in dot folders, and leaving them out would hide the largest reclaimable space.
    options.includeHidden = true;
    options.duplicateVerification = depth;
    options.contentHashCachePath = std::move(contentHashCachePath);
    return options;
}

void WorkspaceViewModel::startScan(const std::string& root) {
    // A scan started now reads the disk after every cleanup so far: no refresh is owed any more.
    m_refreshQueued = false;
    runScan(root, ScanRunKind::scan);
}

void WorkspaceViewModel::startRefresh() {
    m_refreshQueued = false;
    // Only a scan of this run is scanned again; a preview or a snapshot handed in keeps its trim.
    if (!m_shownScan || scanSession().snapshot().scanID != m_shownScan->scanID) return;
    runScan(m_shownScan->root, ScanRunKind::refresh);
}

void WorkspaceViewModel::startQueuedRefresh() {
    if (m_refreshQueued) startRefresh();
}

void WorkspaceViewModel::runScan(const std::string& root, ScanRunKind kind) {
    const bool quiet = kind == ScanRunKind::refresh;
    // The old run's token goes first: from here on nothing of it is published.
    m_scanRun.cancel();
    // The held access stays with the root in use; a refresh only borrows access for its own run.
    if (!quiet) m_scope.activatePersistentSecurityScope(root);

    auto job = std::make_shared<ScanJob>();
    job->runner = m_services.scanRunner;
    job->settings = m_defaults;
    job->scopeAccess = m_services.scopeAccess;
    job->store = m_snapshotStore;
    job->databasePath = m_services.locations.scanDatabasePath;
    job->root = root;
    job->contentHashCachePath = m_services.locations.contentHashCachePath;
    job->accessGranted = m_services.scopeAccess && m_services.scopeAccess->start(root);
    ScanSnapshot snapshotBefore = scanSession().snapshot();
    std::optional<std::string> noticeBefore = scope().scopeNoticeMessage();
    std::optional<std::string> noticeTitleBefore = scope().scopeNoticeTitle();

    // Every handler below runs on the main thread and only while this run is the current one.
    auto publishCount = [this](std::int64_t counted) { scanSession().setExpectedScanItems(counted); };
    // A refresh keeps the snapshot on show until its final result: a preliminary one would bring
    // back the placeholder figures and drop every action for a moment.
    std::function<void(ScanSnapshot)> publishPartial;
    if (!quiet) publishPartial = [this](ScanSnapshot partial) { scanSession().setSnapshot(std::move(partial)); };
    // The result, shown before the history is written; the run ends once it is written.
    auto publishResult = [this, quiet, root](ScanResult result) {
        m_shownScan = ShownScan{root, result.snapshot.scanID};
        if (quiet) {
            publishRefreshed(std::move(result.snapshot));
            scanSession().setScanDelta(std::move(result.delta));
            m_scan.setIsRefreshing(false);
        } else {
            std::set<std::string> selectable = ActionSelection::selectableActionIDs(result.snapshot);
            const Timestamp scannedAt = result.snapshot.scannedAt;
            scanSession().setSnapshot(std::move(result.snapshot));
            actionSelection().setSelectedActionIDs(std::move(selectable));
            scanSession().setScanDelta(std::move(result.delta));
            scanSession().setLastRefreshAt(scannedAt);
            scanSession().setIsScanning(false);
        }
        scanSession().setIsScanPaused(false);
        scanSession().setScanProgress(std::nullopt);
    };
    BackgroundRun::Job<ScanOutcome> run;
    // A scan is background work at utility priority: it and the counting pass yield the
    // processors to the window, which shows their progress.
    run.utilityPriority = true;
    run.work = [job, publishCount, publishPartial, publishResult](const BackgroundRun::Context& context) {
        return recordScan(*job, context, publishCount, publishPartial, publishResult);
    };
    run.progress = [this](NativeScanProgress progress) { scanSession().setScanProgress(std::move(progress)); };
    run.finished = [this](ScanOutcome outcome) {
        if (outcome.openedStore && !m_snapshotStore) m_snapshotStore = std::move(outcome.openedStore);
        // The result is shown either way; the warning stays until a scan is saved again.
        scanSession().setHistoryWarningMessage(std::move(outcome.historyMessage));
        startQueuedRefresh();
    };
    // A cancelled or failed scan puts back what was shown before it; only a failure says so. A
    // refresh never replaced what is shown, so there is nothing to put back.
    run.failed = [this, quiet, snapshotBefore = std::move(snapshotBefore), noticeBefore = std::move(noticeBefore),
                  noticeTitleBefore = std::move(noticeTitleBefore)](const BackgroundRun::Failure& failure) {
        if (quiet) {
            m_scan.setIsRefreshing(false);
        } else {
            scanSession().setSnapshot(snapshotBefore);
            scope().setScopeNoticeMessage(noticeBefore, noticeTitleBefore);
            scanSession().setIsScanning(false);
        }
        scanSession().setIsScanPaused(false);
        scanSession().setScanProgress(std::nullopt);
        if (!failure.cancelled) scanSession().setScanErrorMessage(failure.message);
        startQueuedRefresh();
    };
    run.cleanup = [job] {
        if (job->accessGranted) job->scopeAccess->stop(job->root);
        // The worker lets go of the runner and the stores with the job.
    };

    NativeScanProgress initial;
    initial.stage = NativeScanStage::enumerating;
    initial.currentPathHint = std::string(platform::lastPathComponent(root));
    if (quiet) {
        // Zoom, selections, delta and the snapshot stay as they are until the result arrives; an
        // earlier failure's message goes, as at the start of any scan.
        m_scan.setIsRefreshing(true);
        scanSession().setIsScanPaused(false);
        scanSession().beginScanProgress(initial);
        scanSession().setScanErrorMessage(std::nullopt);
        scanSession().setExpectedScanItems(m_defaults->integer(expectedItemsKey(root)));
    } else {
        // A refresh that this scan supersedes ends here; the scan's own state takes over.
        if (scanSession().isRefreshing()) m_scan.setIsRefreshing(false);
        scanSession().setActiveRootPath(root);
        scanSession().setIsScanning(true);
        scanSession().setIsScanPaused(false);
        scanSession().beginScanProgress(initial);
        scanSession().setScanErrorMessage(std::nullopt);
        scanSession().setExpectedScanItems(m_defaults->integer(expectedItemsKey(root)));
        viewState().hoverModel().setHoveredNodeID(std::nullopt);
        viewState().setSelectedNodeID(std::nullopt);
        actionSelection().setSelectedActionIDs({});
        viewState().setZoomRootID(std::nullopt);
        scanSession().setSnapshot(ScanSnapshot::empty());
        scanSession().setScanDelta(std::nullopt);
    }

    m_scanRun.setProgressClock(m_scanProgressClock);
    m_scanRun.start(std::move(run));
}

void WorkspaceViewModel::publishRefreshed(ScanSnapshot fresh) {
    std::unordered_set<std::string_view> freshNodes;
    freshNodes.reserve(fresh.nodes.size());
    for (const ScanNode& node : fresh.nodes) freshNodes.insert(node.id);
    const auto stillThere = [&](const std::optional<std::string>& id) { return id && freshNodes.contains(*id); };

    // Everything is carried over before the new snapshot is published, so whoever observes it
    // finds zoom and selections already valid in it.
    const std::optional<std::string> zoom =
        nearestRemainingNode(scanSession().snapshot(), viewState().zoomRootID(), freshNodes);
    if (zoom != viewState().zoomRootID()) viewState().setZoomRootID(zoom);
    if (viewState().hoverModel().hoveredNodeID() && !stillThere(viewState().hoverModel().hoveredNodeID()))
        viewState().hoverModel().setHoveredNodeID(std::nullopt);
    if (viewState().selectedNodeID() && !stillThere(viewState().selectedNodeID()))
        viewState().setSelectedNodeID(std::nullopt);
    std::set<std::string> selection;
    for (const NextBestAction& action : fresh.actions) {
        if (actionSelection().selectedActionIDs().contains(action.id)) selection.insert(action.id);
    }
    actionSelection().setSelectedActionIDs(std::move(selection));

    const Timestamp scannedAt = fresh.scannedAt;
    scanSession().setSnapshot(std::move(fresh));
    scanSession().setLastRefreshAt(scannedAt);
}

void WorkspaceViewModel::repeatScan() {
    if (scanSession().isScanning()) return;
    if (scanSession().activeRootPath()) {
        // A remembered scope gone since the start is refused as a chosen one would be.
        if (scanSession().isAwaitingFirstScan() && refusesUnusableScope(*scanSession().activeRootPath())) return;
        startScan(*scanSession().activeRootPath());
        return;
    }
    scanSession().setIsScanning(true);
    QTimer::singleShot(m_simulatedRefreshInterval, this, [this] {
        // A scan started meanwhile (a scope chosen or dropped) owns the running state now.
        if (m_scanRun.isRunning()) return;
        scanSession().setLastRefreshAt(Timestamp::now());
        scanSession().setIsScanning(false);
    });
}

void WorkspaceViewModel::pauseScan() {
    if (!(scanSession().isScanning() || scanSession().isRefreshing()) || scanSession().isScanPaused()) return;
    if (m_scanRun.token()) m_scanRun.token()->pause();
    scanSession().setIsScanPaused(true);
}

void WorkspaceViewModel::stopScan() {
    // Until its result is shown the scan ends at once, as cancelled, whatever its worker is doing:
    // one waiting in the kernel on a mount that no longer answers may never come back, and its
    // late outcome is dropped. Once the result is shown only the history is still being written,
    // which the token does not stop.
    if (scanSession().isScanning() || scanSession().isRefreshing()) {
        if (m_scanRun.stop()) return;
    }
    m_scanRun.cancel();
}

void WorkspaceViewModel::resumeScan() {
    // Only a paused scan is resumed; a token that is running or cancelled is left alone.
    if (!scanSession().isScanPaused()) return;
    if (m_scanRun.token()) m_scanRun.token()->resume();
    scanSession().setIsScanPaused(false);
}

void WorkspaceViewModel::setScanProgressClock(ScanProgressThrottle::Clock clock) {
    m_scanProgressClock = std::move(clock);
}

void WorkspaceViewModel::setSimulatedRefreshInterval(std::chrono::milliseconds interval) {
    m_simulatedRefreshInterval = interval;
}

} // namespace quorvane::app
