#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <QObject>

#include "app/core/background_run.h"
#include "app/core/scan_progress_throttle.h"
#include "app/core/treemap_options.h"
#include "app/core/worker_bridge.h"
#include "app/design/treemap_palette.h"
#include "app/services/bookmark_record.h"
#include "app/state/action_selection.h"
#include "app/state/advisor_model.h"
#include "app/state/comparison_session.h"
#include "app/state/hover_model.h"
#include "app/state/scan_session.h"
#include "app/state/scope_model.h"
#include "app/state/sheet_context.h"
#include "app/state/treemap_view_state.h"
#include "app/state/workspace_services.h"
#include "engine/ai/ai_advisor_client.h"
#include "engine/ai/ai_provider_kind.h"
#include "engine/compare/folder_diff_result.h"
#include "engine/compare/path_comparison_result.h"
#include "engine/model/file_category.h"
#include "engine/model/scan_delta.h"
#include "engine/model/scan_snapshot.h"
#include "engine/store/scan_snapshot_store.h"
#include "engine/support/cancellation.h"
#include "engine/support/timestamp.h"
#include "engine/vocabulary/native_scan_options.h"
#include "engine/vocabulary/native_scan_progress.h"

namespace quorvane::app {

// The workspace window's state, on the main thread, composed of concern models that each emit their
// own past-tense signals: ScanSession, ComparisonSession, AdvisorModel, TreemapViewState (with the
// hover), ActionSelection and ScopeModel. Widgets take and observe the concern they show. This
// object owns the concerns and wires the rules that reach across them (a new scan clears hover,
// node selection, zoom, action selection and delta; another scan or scope on show drops the
// advisor's answer about the one before; a finished scan selects the new actions;
// executed actions leave the snapshot and the selection, and the quiet refresh that follows a
// cleanup keeps what is still there), and it runs the work that spans several of them: the scan and
// record run, the comparison and folder-diff runs, the launch arguments.
//
// Derived data is keyed by the view state's revision instead of comparing values. Background work
// runs on BackgroundRuns (scan, comparison, folder diff, advice) and reaches this object only
// through their bridges; destruction closes them and neither cancels nor waits for running work.
class WorkspaceViewModel final : public QObject {
    Q_OBJECT

public:
    // The main window passes no snapshot; the preview renderer passes one. Never fails.
    explicit WorkspaceViewModel(WorkspaceServices services, std::optional<ScanSnapshot> snapshot = std::nullopt,
                                QObject* parent = nullptr);
    ~WorkspaceViewModel() override;

    // --- The concern models ---
    ScanSession& scanSession() noexcept { return m_scan; }
    const ScanSession& scanSession() const noexcept { return m_scan; }
    ComparisonSession& comparisonSession() noexcept { return m_comparisonSession; }
    const ComparisonSession& comparisonSession() const noexcept { return m_comparisonSession; }
    AdvisorModel& advisor() noexcept { return m_advisor; }
    const AdvisorModel& advisor() const noexcept { return m_advisor; }
    TreemapViewState& viewState() noexcept { return m_view; }
    const TreemapViewState& viewState() const noexcept { return m_view; }
    ActionSelection& actionSelection() noexcept { return m_actions; }
    const ActionSelection& actionSelection() const noexcept { return m_actions; }
    ScopeModel& scope() noexcept { return m_scope; }
    const ScopeModel& scope() const noexcept { return m_scope; }

    // --- State and start-up ---
    const std::shared_ptr<ScanSnapshotStore>& snapshotStore() const noexcept { return m_snapshotStore; }
    SettingsStore& defaults() const noexcept { return *m_defaults; }
    const WorkspaceServices& services() const noexcept { return m_services; }
    WorkerBridge::Poster workerPoster() const { return m_bridge.poster(); }
    // What the sheets reach of the workspace; the sheet router takes it once.
    SheetContext sheetContext();

    // The one report of a cleanup sheet after any run of it that ended (completed, partial or
    // failed), with the identifiers of the actions that completed, possibly none. Those actions
    // leave the shown snapshot and then the selection at once; then the scope of the shown scan is
    // scanned again quietly, so every figure, node and action follows the disk (see isRefreshing).
    void cleanupRunEnded(const std::vector<std::string>& completedActionIDs);
    // A preparation's full comparison found the copies of a sampled group different: its action
    // leaves the shown snapshot, the selection and every figure at once. Nothing for an action that
    // is not a sampled group's.
    void sampledGroupDisproved(const std::string& actionID);

    // --- Scan state ---
    // A refresh waits for the scan or refresh that runs now.
    bool isRefreshQueued() const noexcept { return m_refreshQueued; }
    // The warning's text for a reason (the store error's description).
    static std::string historyWarningText(const std::string& reason);
    // Writes the warning to standard error as one line.
    static void reportHistoryWarning(const std::string& message);

    // --- Scan run ---
    static constexpr const char* kVerificationDepthKey = "scan.verificationDepth";
    static constexpr const char* kExpectedItemsKeyPrefix = "scan.expectedItems::";
    // "scan.expectedItems::" followed by the root's path without ".", ".." or a trailing slash.
    static std::string expectedItemsKey(const std::string& root);
    // "none", "quick" and "exact" exactly; anything else, and nothing, gives quick.
    static DuplicateVerificationDepth verificationDepth(const std::optional<std::string>& stored);
    // The fixed options of every scan of the application.
    static NativeScanOptions scanOptions(DuplicateVerificationDepth depth,
                                         std::optional<std::string> contentHashCachePath);
    // Cancels a running scan, moves the held access to the root and scans it on a worker thread.
    void startScan(const std::string& root);
    // Scans activeRootPath again, or without a root simulates a refresh; nothing while scanning.
    void repeatScan();
    // Sets the one message and returns true when `root` cannot be scanned now (scopeProblem).
    bool refusesUnusableScope(const std::string& root);
    // Pauses the running scan or refresh (critical memory pressure).
    void pauseScan();
    // The window's stop: the scan ends at once as cancelled (what was shown before comes back), even
    // while its worker waits in the kernel; the worker is left to end on its token, its outcome dropped.
    void stopScan();
    // The window's resume: only while isScanPaused, resumes the token (if any), then isScanPaused is false.
    void resumeScan();
    const std::shared_ptr<NativeScanCancellation>& scanCancellation() const noexcept { return m_scanRun.token(); }
    // For tests: the clock of the progress throttle of scans started from now on.
    void setScanProgressClock(ScanProgressThrottle::Clock clock);
    // For tests: the length of the simulated refresh (1.2 s).
    void setSimulatedRefreshInterval(std::chrono::milliseconds interval);

    // --- Launch arguments and scope choice ---
    // Once per view model: "--view-mode", "--preview", "--scan-root" of the launch arguments.
    void handleLaunchArgumentsIfNeeded();
    bool didHandleLaunchArguments() const noexcept { return m_didHandleLaunchArguments; }
    // Asks the folder chooser; a chosen folder is remembered and scanned.
    void chooseScope();
    // A folder (or a file, meaning its folder) dropped onto the window: remembered and scanned.
    void adoptDroppedScope(const std::string& path);

    // --- Comparison and folder diff runs ---
    // Asks for two scopes in two panels and compares them; nothing while a comparison runs.
    void chooseComparisonScopes();
    // Asks for the left and the right folder and diffs them; nothing while a diff runs.
    void chooseFolderDiffScopes();
    void startFolderDiff(const std::string& left, const std::string& right);
    // The header's cancel of the run in the shared slot while a comparison runs; its outcome
    // (cancelled) then ends it.
    void cancelComparison();

    // --- AI advice ---
    // At most one request at a time, for the current snapshot; refusals open the settings sheet.
    void requestAIAdvice() { m_advisor.requestAIAdvice(m_scan.snapshot()); }

private:
    void openSnapshotStore();

    WorkspaceServices m_services;
    std::shared_ptr<SettingsStore> m_defaults;
    std::shared_ptr<ScanSnapshotStore> m_snapshotStore;
    bool m_didHandleLaunchArguments = false;

    // The concerns; the later ones read the scan session's snapshot.
    ScopeModel m_scope;
    ScanSession m_scan;
    TreemapViewState m_view;
    ActionSelection m_actions;
    ComparisonSession m_comparisonSession;
    AdvisorModel m_advisor;

    // --- Scan run ---
    // A scan the user asked for resets the window to its placeholder and publishes its preliminary
    // snapshot; a refresh after a cleanup does neither.
    enum class ScanRunKind { scan, refresh };
    void runScan(const std::string& root, ScanRunKind kind);
    // Rescans the scope of the shown scan, unless what is shown was no scan of this run (a preview).
    void startRefresh();
    // At the end of every scan run: the refresh a cleanup asked for meanwhile.
    void startQueuedRefresh();
    // The next snapshot from a refresh, with zoom, hover, node and action selection carried over
    // where they still exist.
    void publishRefreshed(ScanSnapshot fresh);
    // The scope and id of the last scan result published: what a refresh scans again.
    struct ShownScan {
        std::string root;
        std::string scanID;
    };
    std::optional<ShownScan> m_shownScan;
    bool m_refreshQueued = false;
    ScanProgressThrottle::Clock m_scanProgressClock = ScanProgressThrottle::steadySeconds;
    std::chrono::milliseconds m_simulatedRefreshInterval{1200};

    // --- Comparison and folder diff runs ---
    std::optional<std::string> chooseComparisonScope(const char* title, const char* prompt);
    void startComparison(const std::string& left, const std::string& right);
    // Cancels the token of the run in the shared slot, a comparison or a folder diff.
    void cancelSharedSlot();
    // Which run holds the one slot that comparisons and folder diffs share.
    enum class SharedSlot { none, comparison, folderDiff };
    SharedSlot m_sharedSlot = SharedSlot::none;

    // The background runs; a new scan supersedes the old one, the folder diff and the comparison
    // share one slot (see cancelSharedSlot). The advice runs on the advisor's own.
    BackgroundRun m_scanRun{this};
    BackgroundRun m_comparisonRun{this};
    BackgroundRun m_folderDiffRun{this};

    // Last member: destroyed first, although the destructor closes it before anything else.
    WorkerBridge m_bridge;
};

} // namespace quorvane::app
