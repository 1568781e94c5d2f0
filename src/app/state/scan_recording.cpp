#include "app/state/scan_recording.h"

#include <exception>
#include <future>
#include <system_error>

#include "app/state/workspace_view_model.h"
#include "engine/platform/file_path.h"
#include "engine/support/saturating.h"
#include "engine/vocabulary/scan_identity.h"

namespace quorvane::app {

ScanOutcome recordScan(const ScanJob& job, const BackgroundRun::Context& context,
                       const std::function<void(std::int64_t)>& publishCount,
                       const std::function<void(ScanSnapshot)>& publishPartial,
                       const std::function<void(ScanResult)>& publishResult) {
    const std::string key = WorkspaceViewModel::expectedItemsKey(job.root);
    const std::string pathHint(platform::lastPathComponent(job.root));
    const NativeScanProgressHandler report = context.progressHandler();
    const bool knownNonLocal = job.runner->volumeIsKnownNonLocal(job.root);
    const NativeScanOptions options = WorkspaceViewModel::scanOptions(
        WorkspaceViewModel::verificationDepth(job.settings->text(WorkspaceViewModel::kVerificationDepthKey)),
        job.contentHashCachePath);
    const std::optional<std::int64_t> remembered = job.settings->integer(key);

    // The extra walk is only worth it when nothing is remembered and the volume is not remote.
    // Hidden items count as the scan sees them: it includes them (see scanOptions). The folders
    // the count reads are kept for the scan, which then need not read them again.
    std::shared_ptr<const platform::CountedListings> countedListings;
    if (!remembered && !knownNonLocal) {
        const std::int64_t counted = job.runner->countItems(
            job.root, options.includeHidden, context.token(),
            [report, pathHint](std::int64_t n) {
                NativeScanProgress progress;
                progress.stage = NativeScanStage::counting;
                progress.discoveredItems = n;
                progress.currentPathHint = pathHint;
                report(progress);
            },
            &countedListings);
        context.post([publishCount, counted] { publishCount(counted); });
    }

    // Any thread may hand the preliminary snapshot; it only travels to the main thread. Without a
    // taker the engine is not asked to assemble one.
    NativeFileScanner::PartialResultHandler partialResult;
    if (publishPartial) {
        partialResult = [context, publishPartial](const ScanSnapshot& partial) {
            context.post([publishPartial, partial]() mutable { publishPartial(std::move(partial)); });
        };
    }
    // The previous scan of the root is read while this one runs: it does not depend on the new one,
    // and decoding a large snapshot takes as long as a good part of a scan. Keyed as the engine names
    // the root; should the engine name it otherwise, it is read again after the scan.
    const std::string previousKey = NativeFileScanner::pathHint(NativeFileScanner::resolvedRootPath(job.root));
    std::future<std::optional<ScanSnapshot>> previousRead;
    if (job.store) {
        try {
            previousRead =
                std::async(std::launch::async,
                           [runner = job.runner, store = job.store, previousKey]() -> std::optional<ScanSnapshot> {
                               std::optional<ScanSnapshot> previous;
                               try {
                                   previous = store->latest(previousKey);
                                   // The delta reads its totals and actions only: its nodes would
                                   // otherwise stay in memory beside the scan's through all of it.
                                   if (previous) std::vector<ScanNode>().swap(previous->nodes);
                               } catch (const std::exception&) {
                                   // As below: only the delta is lost.
                               }
                               runner->previousScanRead();
                               return previous;
                           });
        } catch (const std::system_error&) {
            // No thread to spare: read after the scan.
        }
    }
    ScanOutcome outcome;
    ScanResult result;
    result.snapshot =
        job.runner->scan(job.root, options, context.token(), report, partialResult, countedListings.get());
    const ScanSnapshot& snapshot = result.snapshot;

    // A history that could not be opened at start (a data folder not writable then) is tried again.
    std::shared_ptr<ScanSnapshotStore> store = job.store;
    if (!store) {
        try {
            store = std::make_shared<ScanSnapshotStore>(job.databasePath);
            outcome.openedStore = store;
        } catch (const std::exception& error) {
            outcome.historyMessage = WorkspaceViewModel::historyWarningText(describe(error));
        }
    }
    if (store) {
        std::optional<ScanSnapshot> previous;
        bool readBefore = previousRead.valid() && store == job.store && previousKey == snapshot.rootPath;
        if (readBefore) {
            previous = previousRead.get();
            // Another scan of the root may have been saved while this one ran (a run this one
            // superseded, another program): the delta is against the newest.
            try {
                readBefore = store->latestScanID(snapshot.rootPath) ==
                             (previous ? std::optional<std::string>(previous->scanID) : std::nullopt);
            } catch (const std::exception&) {
                readBefore = false;
            }
        }
        if (!readBefore) {
            previous.reset();
            try {
                previous = store->latest(snapshot.rootPath);
            } catch (const std::exception&) {
                // A history that cannot be read only costs the delta.
            }
        }
        if (previous) result.delta = ScanDelta::between(*previous, snapshot);
    }
    job.settings->setInteger(key, saturatingAdd(snapshot.totalFileCount, snapshot.totalFolderCount.value_or(0)));

    // The window shows a copy while the history writes this one. A newer scan of the root that
    // starts meanwhile waits for the write at the history's lock, or finds it after its own scan.
    if (!store) {
        context.post([publishResult, result = std::move(result)]() mutable { publishResult(std::move(result)); });
    } else {
        ScanResult shown{snapshot, std::move(result.delta)};
        context.post([publishResult, shown = std::move(shown)]() mutable { publishResult(std::move(shown)); });
    }
    // Once the result is on its way (freeing them takes milliseconds), and before the history is
    // written: the count's listings' memory goes back.
    countedListings.reset();
    if (store) {
        try {
            store->save(snapshot);
        } catch (const std::exception& error) {
            outcome.historyMessage = WorkspaceViewModel::historyWarningText(describe(error));
        }
    }
    // A scan that is no longer current still says on standard error that it was not kept.
    if (outcome.historyMessage) WorkspaceViewModel::reportHistoryWarning(*outcome.historyMessage);
    return outcome;
}

} // namespace quorvane::app
