#include "app/state/scan_recording.h"

#include <exception>

#include "app/state/workspace_view_model.h"
#include "engine/platform/file_path.h"
#include "engine/support/saturating.h"

namespace quorvane::app {

ScanOutcome recordScan(const ScanJob& job, const BackgroundRun::Context& context,
                       const std::function<void(std::int64_t)>& publishCount,
                       const std::function<void(ScanSnapshot)>& publishPartial) {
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
            context.post([publishPartial, partial] { publishPartial(partial); });
        };
    }
    ScanOutcome outcome;
    outcome.snapshot =
        job.runner->scan(job.root, options, context.token(), report, partialResult, countedListings.get());
    countedListings.reset(); // their memory goes back before the history is written
    const ScanSnapshot& snapshot = outcome.snapshot;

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
        try {
            previous = store->latest(snapshot.rootPath);
        } catch (const std::exception&) {
            // A history that cannot be read only costs the delta.
        }
        try {
            store->save(snapshot);
        } catch (const std::exception& error) {
            outcome.historyMessage = WorkspaceViewModel::historyWarningText(describe(error));
        }
        if (previous) outcome.delta = ScanDelta::between(*previous, snapshot);
    }
    // A scan that is no longer current still says on standard error that it was not kept.
    if (outcome.historyMessage) WorkspaceViewModel::reportHistoryWarning(*outcome.historyMessage);
    job.settings->setInteger(key, saturatingAdd(snapshot.totalFileCount, snapshot.totalFolderCount.value_or(0)));
    return outcome;
}

} // namespace quorvane::app
