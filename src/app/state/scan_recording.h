#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/background_run.h"
#include "app/services/scope_access.h"
#include "app/services/settings_store.h"
#include "app/state/scan_runner.h"
#include "engine/model/scan_delta.h"
#include "engine/model/scan_snapshot.h"
#include "engine/store/scan_snapshot_store.h"

namespace quorvane::app {

// The scan-and-record work of one scan, beside the scan session: it runs on the scan's worker and
// hands the session (through the view model's run) what to publish.

// Everything one scan's worker keeps. It holds shared pointers only, never the view model: the
// view model may be destroyed while the scan runs, and the worker still finishes its own work.
struct ScanJob {
    // Declared first, so released last: once the runner is let go, nothing of the scan is held.
    std::shared_ptr<ScanRunner> runner;
    std::shared_ptr<SettingsStore> settings;
    std::shared_ptr<ScopeAccess> scopeAccess;
    std::shared_ptr<ScanSnapshotStore> store;
    // Where the history lives: opened again by the scan when it could not be opened before.
    std::string databasePath;
    std::string root;
    std::optional<std::string> contentHashCachePath;
    bool accessGranted = false;
};

// What a finished scan shows: handed to the main thread before the history is written.
struct ScanResult {
    ScanSnapshot snapshot;
    std::optional<ScanDelta> delta;
};

// What the run ends with, once the history was written.
struct ScanOutcome {
    // Set when the scan could not be saved to the history; none after a successful save.
    std::optional<std::string> historyMessage;
    // The history this scan opened, when the view model had none.
    std::shared_ptr<ScanSnapshotStore> openedStore;
};

// Counting (only without a remembered count and on a local volume), the scan, the history (opened
// again when it could not be opened before, the previous scan read for the delta, the new one
// saved) and the remembered count, off the main thread. The count, the preliminary snapshot and the
// result travel through the run's context, which drops them once the scan is no longer current.
// The result goes out as soon as its delta is known: writing it to the history is no reason to keep
// the user waiting for it, and the run ends (the outcome) once it is written.
ScanOutcome recordScan(const ScanJob& job, const BackgroundRun::Context& context,
                       const std::function<void(std::int64_t)>& publishCount,
                       const std::function<void(ScanSnapshot)>& publishPartial,
                       const std::function<void(ScanResult)>& publishResult);

} // namespace quorvane::app
