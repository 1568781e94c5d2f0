#include <exception>
#include <functional>
#include <system_error>
#include <thread>
#include <utility>

#include <QTimer>

#include "app/features/workspace/workspace_view_model.h"
#include "engine/platform/file_path.h"
#include "engine/support/saturating.h"
#include "engine/text/qv_strings.h"
#include "engine/vocabulary/native_scan_error.h"

namespace quorvane::app {

namespace {

// Everything one scan's worker keeps. It holds shared pointers only, never the view model: the
// view model may be destroyed while the scan runs, and the worker still finishes its own work.
// The callbacks reach the view model solely through the bridge's poster, which drops them once
// the view model is gone; each re-checks the scan's token on the main thread.
struct ScanJob {
    // Declared first, so released last: once the runner is let go, nothing of the scan is held.
    std::shared_ptr<ScanRunner> runner;
    std::shared_ptr<SettingsStore> settings;
    std::shared_ptr<ScopeAccess> scopeAccess;
    std::shared_ptr<ScanSnapshotStore> store;
    std::shared_ptr<NativeScanCancellation> token;
    std::shared_ptr<ScanProgressMailbox> mailbox;
    WorkerBridge::Poster poster;
    std::string root;
    std::optional<std::string> contentHashCachePath;
    bool accessGranted = false;
    ScanSnapshot snapshotBefore;
    std::optional<std::string> noticeBefore;

    std::function<void()> drain;
    std::function<void(std::int64_t)> publishCount;
    std::function<void(ScanSnapshot)> publishPartial;
    std::function<void(ScanSnapshot, std::optional<ScanDelta>, std::optional<std::string>)> publishResult;
    // Cancelled when the message is absent, failed otherwise.
    std::function<void(ScanSnapshot, std::optional<std::string>, std::optional<std::string>)> publishEnding;
};

// Puts a value into the mailbox from any thread; filling the empty slot posts the one drain. Holds
// no part of the job, so an engine that keeps the handler keeps nothing else alive.
std::function<void(const NativeScanProgress&)> progressReporter(const ScanJob& job) {
    return [mailbox = job.mailbox, poster = job.poster, drain = job.drain](const NativeScanProgress& progress) {
        if (mailbox->put(progress)) poster.post(drain);
    };
}

std::string describe(const std::exception& error) {
    if (const auto* own = dynamic_cast<const Error*>(&error)) return own->description();
    return error.what();
}

// Counting, scan, history and remembered count, off the main thread.
void runScanJob(const std::shared_ptr<ScanJob>& shared) {
    const ScanJob& job = *shared;
    const std::string key = WorkspaceViewModel::expectedItemsKey(job.root);
    const std::string pathHint(platform::lastPathComponent(job.root));
    const auto report = progressReporter(job);
    try {
        const bool knownNonLocal = job.runner->volumeIsKnownNonLocal(job.root);
        const NativeScanOptions options = WorkspaceViewModel::scanOptions(
            WorkspaceViewModel::verificationDepth(job.settings->text(WorkspaceViewModel::kVerificationDepthKey)),
            job.contentHashCachePath);
        const std::optional<std::int64_t> remembered = job.settings->integer(key);

        // The extra walk is only worth it when nothing is remembered and the volume is not remote.
        // Hidden items count as the scan sees them: it includes them (see scanOptions).
        if (!remembered && !knownNonLocal) {
            const std::int64_t counted =
                job.runner->countItems(job.root, options.includeHidden, *job.token, [report, pathHint](std::int64_t n) {
                    NativeScanProgress progress;
                    progress.stage = NativeScanStage::counting;
                    progress.discoveredItems = n;
                    progress.currentPathHint = pathHint;
                    report(progress);
                });
            job.poster.post([publish = job.publishCount, counted] { publish(counted); });
        }

        const ScanSnapshot snapshot =
            job.runner->scan(job.root, options, *job.token, report,
                             // Any thread may hand the preliminary snapshot; it only travels to the main thread.
                             [poster = job.poster, publish = job.publishPartial](const ScanSnapshot& partial) {
                                 poster.post([publish, partial] { publish(partial); });
                             });

        std::optional<ScanDelta> delta;
        std::optional<std::string> historyMessage;
        if (job.store) {
            std::optional<ScanSnapshot> previous;
            try {
                previous = job.store->latest(snapshot.rootPath);
            } catch (const std::exception&) {
                // A history that cannot be read only costs the delta.
            }
            try {
                job.store->save(snapshot);
            } catch (const std::exception& error) {
                historyMessage = QVStrings::format(
                    "scan.error.history",
                    "Der Scan wurde abgeschlossen, aber der lokale Verlauf konnte nicht gespeichert werden: %@",
                    {describe(error)});
            }
            if (previous) delta = ScanDelta::between(*previous, snapshot);
        }
        job.settings->setInteger(key, saturatingAdd(snapshot.totalFileCount, snapshot.totalFolderCount.value_or(0)));
        job.poster.post([publish = job.publishResult, snapshot, delta, historyMessage] {
            publish(snapshot, delta, historyMessage);
        });
    } catch (const NativeScanError& error) {
        std::optional<std::string> message;
        if (error.kind() != NativeScanError::Kind::cancelled) message = error.description();
        job.poster.post([publish = job.publishEnding, snapshot = job.snapshotBefore, notice = job.noticeBefore,
                         message] { publish(snapshot, notice, message); });
    } catch (const std::exception& error) {
        job.poster.post([publish = job.publishEnding, snapshot = job.snapshotBefore, notice = job.noticeBefore,
                         message = describe(error)] { publish(snapshot, notice, message); });
    }
    job.mailbox->close();
    if (job.accessGranted) job.scopeAccess->stop(job.root);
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
    options.contentHashCacheURL = std::move(contentHashCachePath);
    return options;
}

void WorkspaceViewModel::activatePersistentSecurityScope(const std::string& root) {
    const std::string standardized = platform::lexicallyNormalized(root);
    if (m_persistentSecurityScopeURL && platform::lexicallyNormalized(*m_persistentSecurityScopeURL) == standardized) {
        return;
    }
    if (m_persistentSecurityScopeURL) {
        if (m_services.scopeAccess) m_services.scopeAccess->stop(*m_persistentSecurityScopeURL);
        m_persistentSecurityScopeURL.reset();
    }
    if (m_services.scopeAccess && m_services.scopeAccess->start(standardized)) {
        m_persistentSecurityScopeURL = standardized;
    }
}

void WorkspaceViewModel::startScan(const std::string& root) {
    // The old scan's token goes first: from here on nothing of it is published.
    if (m_scanCancellation) m_scanCancellation->cancel();
    activatePersistentSecurityScope(root);

    auto token = std::make_shared<NativeScanCancellation>();
    auto throttle = std::make_shared<ScanProgressThrottle>(m_scanProgressClock);
    auto mailbox = std::make_shared<ScanProgressMailbox>();

    auto job = std::make_shared<ScanJob>();
    job->runner = m_services.scanRunner;
    job->settings = m_defaults;
    job->scopeAccess = m_services.scopeAccess;
    job->store = m_snapshotStore;
    job->token = token;
    job->mailbox = mailbox;
    job->poster = m_bridge.poster();
    job->root = root;
    job->contentHashCachePath = m_services.locations.contentHashCachePath;
    job->snapshotBefore = m_snapshot;
    job->noticeBefore = m_scopeNoticeMessage;
    job->accessGranted = m_services.scopeAccess && m_services.scopeAccess->start(root);

    m_scanCancellation = token;
    setActiveRootURL(root);
    setIsScanning(true);
    setIsScanPaused(false);
    NativeScanProgress initial;
    initial.stage = NativeScanStage::enumerating;
    initial.currentPathHint = std::string(platform::lastPathComponent(root));
    setScanProgress(initial);
    setScanErrorMessage(std::nullopt);
    setExpectedScanItems(m_defaults->integer(expectedItemsKey(root)));
    m_hoverModel.setHoveredNodeID(std::nullopt);
    setSelectedNodeID(std::nullopt);
    setSelectedActionIDs({});
    setZoomRootID(std::nullopt);
    setSnapshot(ScanSnapshot::empty());
    setScanDelta(std::nullopt);

    // Every callback below runs on the main thread, through the bridge, and acts only while this
    // scan's token is still the current one.
    job->drain = [this, token, mailbox, throttle] {
        std::optional<NativeScanProgress> value = mailbox->take();
        if (!value || m_scanCancellation != token) return;
        if (throttle->admit(value->stage)) setScanProgress(std::move(*value));
    };
    job->publishCount = [this, token](std::int64_t counted) {
        if (m_scanCancellation == token) setExpectedScanItems(counted);
    };
    job->publishPartial = [this, token](ScanSnapshot partial) {
        if (m_scanCancellation == token) setSnapshot(std::move(partial));
    };
    job->publishResult = [this, token](ScanSnapshot result, std::optional<ScanDelta> delta,
                                       std::optional<std::string> historyMessage) {
        if (m_scanCancellation != token) return;
        std::set<std::string> selectable;
        for (const NextBestAction& action : result.actions) {
            if (action.verificationKind != ActionVerificationKind::advisory) selectable.insert(action.id);
        }
        const Timestamp scannedAt = result.scannedAt;
        setSnapshot(std::move(result));
        setSelectedActionIDs(std::move(selectable));
        setScanDelta(std::move(delta));
        setLastRefreshAt(scannedAt);
        setIsScanning(false);
        setIsScanPaused(false);
        setScanProgress(std::nullopt);
        setScanErrorMessage(std::move(historyMessage));
        m_scanCancellation.reset();
    };
    job->publishEnding = [this, token](ScanSnapshot before, std::optional<std::string> notice,
                                       std::optional<std::string> failure) {
        if (m_scanCancellation != token) return;
        setSnapshot(std::move(before));
        setScopeNoticeMessage(std::move(notice));
        setIsScanning(false);
        setIsScanPaused(false);
        setScanProgress(std::nullopt);
        if (failure) setScanErrorMessage(std::move(failure));
        m_scanCancellation.reset();
    };

    // Neither owned nor joined: the worker ends on its own, also after this object is gone.
    try {
        std::thread([job] { runScanJob(job); }).detach();
    } catch (const std::system_error& error) {
        // No thread to be had: the scan fails at once, like any other scan that cannot run.
        if (job->accessGranted) job->scopeAccess->stop(root);
        job->publishEnding(job->snapshotBefore, job->noticeBefore, std::string(error.what()));
    }
}

void WorkspaceViewModel::repeatScan() {
    if (m_isScanning) return;
    if (m_activeRootURL) {
        startScan(*m_activeRootURL);
        return;
    }
    setIsScanning(true);
    QTimer::singleShot(m_simulatedRefreshInterval, this, [this] {
        // A scan started meanwhile (a scope chosen or dropped) owns the running state now.
        if (m_scanCancellation) return;
        setLastRefreshAt(Timestamp::now());
        setIsScanning(false);
    });
}

void WorkspaceViewModel::pauseScan() {
    if (!m_isScanning || m_isScanPaused) return;
    if (m_scanCancellation) m_scanCancellation->pause();
    setIsScanPaused(true);
}

void WorkspaceViewModel::stopScan() {
    if (m_scanCancellation) m_scanCancellation->cancel();
}

void WorkspaceViewModel::resumeScan() {
    if (m_scanCancellation) m_scanCancellation->resume();
    setIsScanPaused(false);
}

void WorkspaceViewModel::setScanProgressClock(ScanProgressThrottle::Clock clock) {
    m_scanProgressClock = std::move(clock);
}

void WorkspaceViewModel::setSimulatedRefreshInterval(std::chrono::milliseconds interval) {
    m_simulatedRefreshInterval = interval;
}

} // namespace quorvane::app
