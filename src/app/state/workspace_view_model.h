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

// The workspace window's state, on the main thread, split into concern models that each emit their
// own past-tense signals: ScanSession, ComparisonSession, AdvisorModel, TreemapViewState (with the
// hover), ActionSelection and ScopeModel. This object owns them, applies the rules that reach across
// them (a new scan clears hover, node selection, zoom, action selection and delta; a finished scan
// selects the new actions; executed actions leave the snapshot and the selection, and the quiet
// refresh that follows a cleanup keeps what is still there) and keeps every operation as a thin
// facade. Widgets observe the concern they show.
//
// changed() is emitted once for every assignment of any concern's published field (never for the
// hover): the sheet router, the toolbar (queued) and tests that count assignments observe it.
// Derived data is keyed by snapshotRevision instead of comparing values. Background work runs on
// BackgroundRuns (scan, comparison, folder diff, advice) and reaches this object only through
// their bridges; destruction closes them and neither cancels nor waits for running work.
class WorkspaceViewModel final : public QObject {
    Q_OBJECT

public:
    using VisibleNodesCache = TreemapViewState::VisibleNodesCache;
    using RelationIndexCache = TreemapViewState::RelationIndexCache;
    using RelatedNodesCache = TreemapViewState::RelatedNodesCache;
    using ExtensionCount = TreemapViewState::ExtensionCount;

    static constexpr const char* kPaletteKey = TreemapViewState::kPaletteKey;
    static constexpr const char* kMediaPreviewsKey = TreemapViewState::kMediaPreviewsKey;
    static constexpr const char* kAIProviderKey = AdvisorModel::kAIProviderKey;
    static constexpr const char* kAIModelKey = AdvisorModel::kAIModelKey;
    static constexpr const char* kAIBaseURLKey = AdvisorModel::kAIBaseURLKey;
    static constexpr const char* kAIMaximumOutputTokensKey = AdvisorModel::kAIMaximumOutputTokensKey;
    static constexpr const char* kAIIncludesPathHintsKey = AdvisorModel::kAIIncludesPathHintsKey;
    static constexpr std::int64_t kDefaultMaximumOutputTokens = AdvisorModel::kDefaultMaximumOutputTokens;

    // "ai.hasStoredKey." followed by the provider's raw value.
    static std::string hasStoredKeyKey(AIProviderKind provider) { return AdvisorModel::hasStoredKeyKey(provider); }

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
    const ScanSnapshot& snapshot() const noexcept { return m_scan.snapshot(); }
    // Raises snapshotRevision, then publishes: observers run inside the notification.
    void setSnapshot(ScanSnapshot value) { m_scan.setSnapshot(std::move(value)); }
    std::int64_t snapshotRevision() const noexcept { return m_view.revision(); }
    bool isAwaitingFirstScan() const noexcept { return m_scan.isAwaitingFirstScan(); }
    HoverModel& hoverModel() noexcept { return m_view.hoverModel(); }
    const std::shared_ptr<ScanSnapshotStore>& snapshotStore() const noexcept { return m_snapshotStore; }
    SettingsStore& defaults() const noexcept { return *m_defaults; }
    const SecurityScopedBookmarkStore& bookmarkStore() const noexcept { return m_scope.bookmarkStore(); }
    const std::optional<std::string>& persistentSecurityScopeURL() const noexcept {
        return m_scope.persistentSecurityScopeURL();
    }
    const WorkspaceServices& services() const noexcept { return m_services; }
    WorkerBridge::Poster workerPoster() const { return m_bridge.poster(); }

    // --- View options ---
    TreemapColorMode colorMode() const noexcept { return m_view.colorMode(); }
    void setColorMode(TreemapColorMode value) { m_view.setColorMode(value); }
    TreemapViewMode viewMode() const noexcept { return m_view.viewMode(); }
    void setViewMode(TreemapViewMode value) { m_view.setViewMode(value); }
    TreemapSizeMode sizeMode() const noexcept { return m_view.sizeMode(); }
    void setSizeMode(TreemapSizeMode value) { m_view.setSizeMode(value); }
    TreemapRelationMode relationMode() const noexcept { return m_view.relationMode(); }
    void setRelationMode(TreemapRelationMode value) { m_view.setRelationMode(value); }
    TreemapLabelMode labelMode() const noexcept { return m_view.labelMode(); }
    void setLabelMode(TreemapLabelMode value) { m_view.setLabelMode(value); }
    TreemapFilterMode filterMode() const noexcept { return m_view.filterMode(); }
    // Raises snapshotRevision.
    void setFilterMode(TreemapFilterMode value) { m_view.setFilterMode(value); }
    bool showsKPIs() const noexcept { return m_view.showsKPIs(); }
    void setShowsKPIs(bool value) { m_view.setShowsKPIs(value); }
    bool showsFreeSpace() const noexcept { return m_view.showsFreeSpace(); }
    // Raises snapshotRevision.
    void setShowsFreeSpace(bool value) { m_view.setShowsFreeSpace(value); }
    const std::set<FileCategory>& selectedCategories() const noexcept { return m_view.selectedCategories(); }
    // Raises snapshotRevision.
    void setSelectedCategories(std::set<FileCategory> value) { m_view.setSelectedCategories(std::move(value)); }
    const std::set<std::string>& selectedExtensions() const noexcept { return m_view.selectedExtensions(); }
    // Raises snapshotRevision.
    void setSelectedExtensions(std::set<std::string> value) { m_view.setSelectedExtensions(std::move(value)); }
    AppTheme::TreemapPalette palette() const noexcept { return m_view.palette(); }
    // Stores the raw value under "viz.palette".
    void setPalette(AppTheme::TreemapPalette value) { m_view.setPalette(value); }
    bool showsMediaPreviews() const noexcept { return m_view.showsMediaPreviews(); }
    // Stores the flag under "viz.mediaPreviews".
    void setShowsMediaPreviews(bool value) { m_view.setShowsMediaPreviews(value); }
    const std::optional<std::string>& selectedNodeID() const noexcept { return m_view.selectedNodeID(); }
    void setSelectedNodeID(std::optional<std::string> value) { m_view.setSelectedNodeID(std::move(value)); }
    const std::optional<std::string>& zoomRootID() const noexcept { return m_view.zoomRootID(); }
    void setZoomRootID(std::optional<std::string> value) { m_view.setZoomRootID(std::move(value)); }
    // Eight assignments: view, size and colour mode, palette, relation, label and filter mode, free space.
    void resetVisualSettings() { m_view.resetVisualSettings(); }

    // --- Cleanup actions ---
    const std::set<std::string>& selectedActionIDs() const noexcept { return m_actions.selectedActionIDs(); }
    void setSelectedActionIDs(std::set<std::string> value) { m_actions.setSelectedActionIDs(std::move(value)); }
    const std::optional<NextBestAction>& presentedAction() const noexcept { return m_actions.presentedAction(); }
    void setPresentedAction(std::optional<NextBestAction> value) { m_actions.setPresentedAction(std::move(value)); }
    bool isBatchPlanPresented() const noexcept { return m_actions.isBatchPlanPresented(); }
    void setIsBatchPlanPresented(bool value) { m_actions.setIsBatchPlanPresented(value); }
    bool isQuickCleanupPresented() const noexcept { return m_actions.isQuickCleanupPresented(); }
    void setIsQuickCleanupPresented(bool value) { m_actions.setIsQuickCleanupPresented(value); }

    std::vector<NextBestAction> executableActions() const { return m_actions.executableActions(); }
    std::vector<NextBestAction> advisoryActions() const { return m_actions.advisoryActions(); }
    std::vector<NextBestAction> visibleAdvisoryActions(bool includingColdData) const {
        return m_actions.visibleAdvisoryActions(includingColdData);
    }
    std::vector<NextBestAction> duplicateFindingActions() const { return m_actions.duplicateFindingActions(); }
    std::vector<NextBestAction> duplicateCleanupActions() const { return m_actions.duplicateCleanupActions(); }
    std::vector<NextBestAction> otherCleanupActions() const { return m_actions.otherCleanupActions(); }
    std::vector<NextBestAction> selectedActions() const { return m_actions.selectedActions(); }
    // Saturates at the int64 limits.
    std::int64_t selectedSavingsBytes() const { return m_actions.selectedSavingsBytes(); }
    std::string selectedSavingsCaption() const { return m_actions.selectedSavingsCaption(); }
    void toggleAction(const NextBestAction& action) { m_actions.toggleAction(action); }
    void selectAllActions() { m_actions.selectAllActions(); }
    // The one report of a cleanup sheet after any run of it that ended (completed, partial or
    // failed), with the identifiers of the actions that completed, possibly none. Those actions
    // leave the shown snapshot and then the selection at once; then the scope of the shown scan is
    // scanned again quietly, so every figure, node and action follows the disk (see isRefreshing).
    void cleanupRunEnded(const std::vector<std::string>& completedActionIDs);

    // --- Scan state ---
    bool isScanning() const noexcept { return m_scan.isScanning(); }
    void setIsScanning(bool value) { m_scan.setIsScanning(value); }
    bool isScanPaused() const noexcept { return m_scan.isScanPaused(); }
    void setIsScanPaused(bool value) { m_scan.setIsScanPaused(value); }
    // True while the quiet scan after a cleanup runs. The shown snapshot stays until its result
    // replaces it, keeping zoom (or its nearest ancestor still there), node and action selection
    // where they still exist; it is saved in the history like any scan. A refresh asked for while
    // a scan or a refresh runs follows it, once; a scan the user starts supersedes it. A failed
    // refresh says what a failed scan says and leaves the snapshot on show.
    bool isRefreshing() const noexcept { return m_scan.isRefreshing(); }
    // A refresh waits for the scan or refresh that runs now.
    bool isRefreshQueued() const noexcept { return m_refreshQueued; }
    const std::optional<Timestamp>& lastRefreshAt() const noexcept { return m_scan.lastRefreshAt(); }
    void setLastRefreshAt(std::optional<Timestamp> value) { m_scan.setLastRefreshAt(value); }
    const std::optional<NativeScanProgress>& scanProgress() const noexcept { return m_scan.scanProgress(); }
    void setScanProgress(std::optional<NativeScanProgress> value) { m_scan.setScanProgress(std::move(value)); }
    const std::optional<std::string>& scanErrorMessage() const noexcept { return m_scan.scanErrorMessage(); }
    void setScanErrorMessage(std::optional<std::string> value, std::optional<std::string> title = std::nullopt) {
        m_scan.setScanErrorMessage(std::move(value), std::move(title));
    }
    const std::optional<std::string>& scanErrorTitle() const noexcept { return m_scan.scanErrorTitle(); }
    const std::optional<std::string>& scopeNoticeMessage() const noexcept { return m_scope.scopeNoticeMessage(); }
    void setScopeNoticeMessage(std::optional<std::string> value, std::optional<std::string> title = std::nullopt) {
        m_scope.setScopeNoticeMessage(std::move(value), std::move(title));
    }
    const std::optional<std::string>& scopeNoticeTitle() const noexcept { return m_scope.scopeNoticeTitle(); }
    const std::optional<std::string>& historyWarningMessage() const noexcept { return m_scan.historyWarningMessage(); }
    void setHistoryWarningMessage(std::optional<std::string> value) {
        m_scan.setHistoryWarningMessage(std::move(value));
    }
    // The warning's text for a reason (the store error's description).
    static std::string historyWarningText(const std::string& reason);
    // Writes the warning to standard error as one line.
    static void reportHistoryWarning(const std::string& message);
    // The scan root in use or remembered: an absolute path, exact bytes.
    const std::optional<std::string>& activeRootURL() const noexcept { return m_scan.activeRootURL(); }
    void setActiveRootURL(std::optional<std::string> value) { m_scan.setActiveRootURL(std::move(value)); }

    // --- AI ---
    bool isAISettingsPresented() const noexcept { return m_advisor.isAISettingsPresented(); }
    void setIsAISettingsPresented(bool value) { m_advisor.setIsAISettingsPresented(value); }
    bool isAIAdvicePresented() const noexcept { return m_advisor.isAIAdvicePresented(); }
    void setIsAIAdvicePresented(bool value) { m_advisor.setIsAIAdvicePresented(value); }
    bool isRequestingAIAdvice() const noexcept { return m_advisor.isRequestingAIAdvice(); }
    void setIsRequestingAIAdvice(bool value) { m_advisor.setIsRequestingAIAdvice(value); }
    const std::optional<AIAdviceResult>& aiAdvice() const noexcept { return m_advisor.aiAdvice(); }
    void setAIAdvice(std::optional<AIAdviceResult> value) { m_advisor.setAIAdvice(std::move(value)); }
    const std::optional<std::string>& aiErrorMessage() const noexcept { return m_advisor.aiErrorMessage(); }
    void setAIErrorMessage(std::optional<std::string> value) { m_advisor.setAIErrorMessage(std::move(value)); }
    AIProviderKind aiProvider() const noexcept { return m_advisor.aiProvider(); }
    void setAIProvider(AIProviderKind value) { m_advisor.setAIProvider(value); }
    const std::string& aiModel() const noexcept { return m_advisor.aiModel(); }
    void setAIModel(std::string value) { m_advisor.setAIModel(std::move(value)); }
    const std::string& aiBaseURL() const noexcept { return m_advisor.aiBaseURL(); }
    void setAIBaseURL(std::string value) { m_advisor.setAIBaseURL(std::move(value)); }
    std::int64_t aiMaximumOutputTokens() const noexcept { return m_advisor.aiMaximumOutputTokens(); }
    void setAIMaximumOutputTokens(std::int64_t value) { m_advisor.setAIMaximumOutputTokens(value); }
    bool aiIncludesPathHints() const noexcept { return m_advisor.aiIncludesPathHints(); }
    void setAIIncludesPathHints(bool value) { m_advisor.setAIIncludesPathHints(value); }
    bool aiHasStoredKey() const noexcept { return m_advisor.aiHasStoredKey(); }
    void setAIHasStoredKey(bool value) { m_advisor.setAIHasStoredKey(value); }

    // --- Comparison and folder diff ---
    const std::optional<PathComparisonResult>& comparison() const noexcept { return m_comparisonSession.comparison(); }
    void setComparison(std::optional<PathComparisonResult> value) {
        m_comparisonSession.setComparison(std::move(value));
    }
    bool isComparing() const noexcept { return m_comparisonSession.isComparing(); }
    void setIsComparing(bool value) { m_comparisonSession.setIsComparing(value); }
    const std::optional<std::string>& comparisonProgressLabel() const noexcept {
        return m_comparisonSession.comparisonProgressLabel();
    }
    void setComparisonProgressLabel(std::optional<std::string> value) {
        m_comparisonSession.setComparisonProgressLabel(std::move(value));
    }
    bool isComparisonPresented() const noexcept { return m_comparisonSession.isComparisonPresented(); }
    void setIsComparisonPresented(bool value) { m_comparisonSession.setIsComparisonPresented(value); }
    const std::optional<ScanDelta>& scanDelta() const noexcept { return m_scan.scanDelta(); }
    void setScanDelta(std::optional<ScanDelta> value) { m_scan.setScanDelta(std::move(value)); }
    const std::optional<FolderDiffResult>& folderDiff() const noexcept { return m_comparisonSession.folderDiff(); }
    void setFolderDiff(std::optional<FolderDiffResult> value) { m_comparisonSession.setFolderDiff(std::move(value)); }
    std::uint64_t folderDiffRevision() const noexcept { return m_comparisonSession.folderDiffRevision(); }
    bool isDiffing() const noexcept { return m_comparisonSession.isDiffing(); }
    void setIsDiffing(bool value) { m_comparisonSession.setIsDiffing(value); }
    const std::optional<std::string>& diffProgressLabel() const noexcept {
        return m_comparisonSession.diffProgressLabel();
    }
    void setDiffProgressLabel(std::optional<std::string> value) {
        m_comparisonSession.setDiffProgressLabel(std::move(value));
    }
    bool isFolderDiffPresented() const noexcept { return m_comparisonSession.isFolderDiffPresented(); }
    void setIsFolderDiffPresented(bool value) { m_comparisonSession.setIsFolderDiffPresented(value); }
    const std::optional<std::int64_t>& expectedScanItems() const noexcept { return m_scan.expectedScanItems(); }
    void setExpectedScanItems(std::optional<std::int64_t> value) { m_scan.setExpectedScanItems(value); }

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
    // Scans activeRootURL again, or without a root simulates a refresh; nothing while scanning.
    void repeatScan();
    // Sets the one message and returns true when `root` cannot be scanned now (scopeProblem).
    bool refusesUnusableScope(const std::string& root);
    // Pauses the running scan or refresh (critical memory pressure).
    void pauseScan();
    // The window's stop: cancels the scan's token; the worker then ends on its cancellation path.
    void stopScan();
    // The window's resume: only while isScanPaused, resumes the token (if any), then isScanPaused is false.
    void resumeScan();
    const std::shared_ptr<NativeScanCancellation>& scanCancellation() const noexcept { return m_scanRun.token(); }
    // For tests: the clock of the progress throttle of scans started from now on.
    void setScanProgressClock(ScanProgressThrottle::Clock clock);
    // For tests: the length of the simulated refresh (1.2 s).
    void setSimulatedRefreshInterval(std::chrono::milliseconds interval);

    // --- Scan figures and texts ---
    std::optional<double> scanFraction() const { return m_scan.scanFraction(); }
    std::string scanStageTitle() const { return m_scan.scanStageTitle(); }
    std::string scanStatusText() const { return m_scan.scanStatusText(); }
    std::string coverageLabel() const { return m_scan.coverageLabel(); }
    std::optional<std::string> scanDeltaLabel() const { return m_scan.scanDeltaLabel(); }
    std::int64_t logicalSizeBytes() const { return m_scan.logicalSizeBytes(); }
    std::int64_t usedCapacityBytes() const { return m_scan.usedCapacityBytes(); }
    std::int64_t folderCount() const { return m_scan.folderCount(); }
    double scanCoveragePercent() const { return m_scan.scanCoveragePercent(); }
    std::optional<std::int64_t> liveDuplicateGroups() const { return m_scan.liveDuplicateGroups(); }
    std::optional<std::int64_t> liveRedundantBytes() const { return m_scan.liveRedundantBytes(); }

    // --- Launch arguments and scope choice ---
    // Once per view model: "--view-mode", "--preview", "--scan-root" of the launch arguments.
    void handleLaunchArgumentsIfNeeded();
    bool didHandleLaunchArguments() const noexcept { return m_didHandleLaunchArguments; }
    // Asks the folder chooser; a chosen folder is remembered and scanned.
    void chooseScope();
    // A folder (or a file, meaning its folder) dropped onto the window: remembered and scanned.
    void adoptDroppedScope(const std::string& path);
    std::string headerRootName() const { return m_scan.headerRootName(); }
    std::string headerVolumeName() const { return m_scan.headerVolumeName(); }
    bool hasRememberedScopeAwaitingScan() const { return m_scan.hasRememberedScopeAwaitingScan(); }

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
    struct AISettingKey {
        // "ai.hasStoredKey." followed by the provider's raw value.
        static std::string hasStoredKey(AIProviderKind provider) { return hasStoredKeyKey(provider); }
    };
    static constexpr const char* kInvalidAISettingsMessage = AdvisorModel::kInvalidAISettingsMessage;
    // At most one request at a time, for the current snapshot; refusals open the settings sheet.
    void requestAIAdvice() { m_advisor.requestAIAdvice(m_scan.snapshot()); }
    // Carries model and address over when they are the old provider's defaults; persists nothing.
    void selectAIProvider(AIProviderKind provider) { m_advisor.selectAIProvider(provider); }
    // Stores a non-blank key first; a failing store writes no setting and keeps the sheet open.
    void saveAISettings(const std::string& newAPIKey) { m_advisor.saveAISettings(newAPIKey); }
    void removeAIKey() { m_advisor.removeAIKey(); }
    std::string aiProviderStatus() const { return m_advisor.aiProviderStatus(); }
    const std::unordered_map<AIProviderKind, std::string>& aiAPIKeySessionCache() const noexcept {
        return m_advisor.aiAPIKeySessionCache();
    }

    // --- Zoom, visible nodes, filters ---
    std::optional<std::string> zoomableNodeID(const std::optional<std::string>& id) const {
        return m_view.zoomableNodeID(id);
    }
    void zoomIn(const std::string& id) { m_view.zoomIn(id); }
    void zoomOut() { m_view.zoomOut(); }
    void resetZoom() { m_view.resetZoom(); }
    std::optional<ScanNode> zoomedNode() const { return m_view.zoomedNode(); }
    // Top-most ancestor first, the zoom root's name last; stops at a node already visited.
    std::vector<std::string> zoomTrail() const { return m_view.zoomTrail(); }
    // Filled at most once per snapshotRevision.
    const std::vector<ScanNode>& visibleNodes() { return m_view.visibleNodes(); }
    // The same cached list, shared: it stays valid for its holder after the cache moves on.
    std::shared_ptr<const std::vector<ScanNode>> sharedVisibleNodes() { return m_view.sharedVisibleNodes(); }
    bool hasTypeFilter() const noexcept { return m_view.hasTypeFilter(); }
    void toggleCategory(FileCategory category) { m_view.toggleCategory(category); }
    void toggleExtension(const std::string& extension) { m_view.toggleExtension(extension); }
    // The number of extensions newly added; the set is assigned also when none is new.
    std::int64_t addExtensions(const std::string& text) { return m_view.addExtensions(text); }
    void clearTypeFilter() { m_view.clearTypeFilter(); }
    // By count descending, then extension; at most 24.
    std::vector<ExtensionCount> availableExtensions() const { return m_view.availableExtensions(); }
    // Filled at most once per snapshotRevision.
    const RelationIndexCache& relationIndex() { return m_view.relationIndex(); }
    std::set<std::string> relatedNodeIDs() { return m_view.relatedNodeIDs(); }
    // The same set, computed once per snapshot, hovered id and relation mode; a recomputation
    // with an equal result hands out the previous object, so holders can compare pointers.
    std::shared_ptr<const std::set<std::string>> sharedRelatedNodeIDs() { return m_view.sharedRelatedNodeIDs(); }

signals:
    // Emitted after every assignment of a published field of any concern (the hover excepted).
    void changed();

private:
    void openSnapshotStore();
    // Every concern signal is also one changed().
    void forwardConcernSignals();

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
