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
#include "app/core/worker_bridge.h"
#include "app/design/treemap_palette.h"
#include "app/features/workspace/hover_model.h"
#include "app/features/workspace/scan_progress_throttle.h"
#include "app/features/workspace/treemap_options.h"
#include "app/features/workspace/workspace_services.h"
#include "app/services/bookmark_record.h"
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

// The workspace window's single state object, on the main thread. Every published field's setter
// stores the value and then emits changed(), also when the value is unchanged; views re-read.
// Derived data is keyed by snapshotRevision instead of comparing values. Background work runs on
// BackgroundRuns (scan, comparison, folder diff, advice) and reaches this object only through
// their bridges; destruction closes them and neither cancels nor waits for running work.
class WorkspaceViewModel final : public QObject {
    Q_OBJECT

public:
    struct VisibleNodesCache {
        std::int64_t revision = 0;
        // Shared with the renderers, which hold it across repaints without copying a node.
        std::shared_ptr<const std::vector<ScanNode>> nodes;
    };
    struct RelationIndexCache {
        std::int64_t revision = 0;
        // The snapshot's node buffer the views below point into: a snapshot replaced before the
        // revision is raised (observers run in between) must not be read through a stale index.
        const ScanNode* source = nullptr;
        // Views into the snapshot's nodes: valid while the snapshot of `revision` is held (a new
        // snapshot raises the revision, and the index is rebuilt before its next use).
        std::unordered_map<std::string_view, const ScanNode*> nodesByID;
        std::unordered_map<std::string, std::set<std::string>> duplicateGroups;
        std::unordered_map<std::string, std::set<std::string>> folderGroups;
    };
    // The related set depends on the snapshot, the hovered id and the relation mode.
    struct RelatedNodesCache {
        std::int64_t revision = 0;
        const ScanNode* source = nullptr;
        std::optional<std::string> hoveredNodeID;
        TreemapRelationMode relationMode = TreemapRelationMode::duplicates;
        std::shared_ptr<const std::set<std::string>> ids;
    };

    static constexpr const char* kPaletteKey = "viz.palette";
    static constexpr const char* kMediaPreviewsKey = "viz.mediaPreviews";
    static constexpr const char* kAIProviderKey = "ai.provider";
    static constexpr const char* kAIModelKey = "ai.model";
    static constexpr const char* kAIBaseURLKey = "ai.baseURL";
    static constexpr const char* kAIMaximumOutputTokensKey = "ai.maximumOutputTokens";
    static constexpr const char* kAIIncludesPathHintsKey = "ai.includesPathHints";
    static constexpr std::int64_t kDefaultMaximumOutputTokens = 700;

    // "ai.hasStoredKey." followed by the provider's raw value.
    static std::string hasStoredKeyKey(AIProviderKind provider);

    // The main window passes no snapshot; the preview renderer passes one. Never fails.
    explicit WorkspaceViewModel(WorkspaceServices services, std::optional<ScanSnapshot> snapshot = std::nullopt,
                                QObject* parent = nullptr);
    ~WorkspaceViewModel() override;

    // --- State and start-up ---
    const ScanSnapshot& snapshot() const noexcept { return m_snapshot; }
    // Raises snapshotRevision, then publishes: observers run inside the notification.
    void setSnapshot(ScanSnapshot value);
    std::int64_t snapshotRevision() const noexcept { return m_snapshotRevision; }
    bool isAwaitingFirstScan() const noexcept;
    HoverModel& hoverModel() noexcept { return m_hoverModel; }
    const std::shared_ptr<ScanSnapshotStore>& snapshotStore() const noexcept { return m_snapshotStore; }
    SettingsStore& defaults() const noexcept { return *m_defaults; }
    const SecurityScopedBookmarkStore& bookmarkStore() const noexcept { return m_bookmarkStore; }
    const std::optional<std::string>& persistentSecurityScopeURL() const noexcept {
        return m_persistentSecurityScopeURL;
    }
    const WorkspaceServices& services() const noexcept { return m_services; }
    WorkerBridge::Poster workerPoster() const { return m_bridge.poster(); }

    // --- View options ---
    TreemapColorMode colorMode() const noexcept { return m_colorMode; }
    void setColorMode(TreemapColorMode value);
    TreemapViewMode viewMode() const noexcept { return m_viewMode; }
    void setViewMode(TreemapViewMode value);
    TreemapSizeMode sizeMode() const noexcept { return m_sizeMode; }
    void setSizeMode(TreemapSizeMode value);
    TreemapRelationMode relationMode() const noexcept { return m_relationMode; }
    void setRelationMode(TreemapRelationMode value);
    TreemapLabelMode labelMode() const noexcept { return m_labelMode; }
    void setLabelMode(TreemapLabelMode value);
    TreemapFilterMode filterMode() const noexcept { return m_filterMode; }
    // Raises snapshotRevision.
    void setFilterMode(TreemapFilterMode value);
    bool showsKPIs() const noexcept { return m_showsKPIs; }
    void setShowsKPIs(bool value);
    bool showsFreeSpace() const noexcept { return m_showsFreeSpace; }
    // Raises snapshotRevision.
    void setShowsFreeSpace(bool value);
    const std::set<FileCategory>& selectedCategories() const noexcept { return m_selectedCategories; }
    // Raises snapshotRevision.
    void setSelectedCategories(std::set<FileCategory> value);
    const std::set<std::string>& selectedExtensions() const noexcept { return m_selectedExtensions; }
    // Raises snapshotRevision.
    void setSelectedExtensions(std::set<std::string> value);
    AppTheme::TreemapPalette palette() const noexcept { return m_palette; }
    // Stores the raw value under "viz.palette".
    void setPalette(AppTheme::TreemapPalette value);
    bool showsMediaPreviews() const noexcept { return m_showsMediaPreviews; }
    // Stores the flag under "viz.mediaPreviews".
    void setShowsMediaPreviews(bool value);
    const std::optional<std::string>& selectedNodeID() const noexcept { return m_selectedNodeID; }
    void setSelectedNodeID(std::optional<std::string> value);
    const std::optional<std::string>& zoomRootID() const noexcept { return m_zoomRootID; }
    void setZoomRootID(std::optional<std::string> value);
    // Eight assignments: view, size and colour mode, palette, relation, label and filter mode, free space.
    void resetVisualSettings();

    // --- Cleanup actions ---
    const std::set<std::string>& selectedActionIDs() const noexcept { return m_selectedActionIDs; }
    void setSelectedActionIDs(std::set<std::string> value);
    const std::optional<NextBestAction>& presentedAction() const noexcept { return m_presentedAction; }
    void setPresentedAction(std::optional<NextBestAction> value);
    bool isBatchPlanPresented() const noexcept { return m_isBatchPlanPresented; }
    void setIsBatchPlanPresented(bool value);
    bool isQuickCleanupPresented() const noexcept { return m_isQuickCleanupPresented; }
    void setIsQuickCleanupPresented(bool value);

    std::vector<NextBestAction> executableActions() const;
    std::vector<NextBestAction> advisoryActions() const;
    std::vector<NextBestAction> visibleAdvisoryActions(bool includingColdData) const;
    std::vector<NextBestAction> duplicateFindingActions() const;
    std::vector<NextBestAction> duplicateCleanupActions() const;
    std::vector<NextBestAction> otherCleanupActions() const;
    std::vector<NextBestAction> selectedActions() const;
    // Saturates at the int64 limits.
    std::int64_t selectedSavingsBytes() const;
    std::string selectedSavingsCaption() const;
    void toggleAction(const NextBestAction& action);
    void selectAllActions();
    void markActionsExecuted(const std::vector<std::string>& actionIDs);

    // --- Scan state ---
    bool isScanning() const noexcept { return m_isScanning; }
    void setIsScanning(bool value);
    bool isScanPaused() const noexcept { return m_isScanPaused; }
    void setIsScanPaused(bool value);
    const std::optional<Timestamp>& lastRefreshAt() const noexcept { return m_lastRefreshAt; }
    void setLastRefreshAt(std::optional<Timestamp> value);
    const std::optional<NativeScanProgress>& scanProgress() const noexcept { return m_scanProgress; }
    void setScanProgress(std::optional<NativeScanProgress> value);
    const std::optional<std::string>& scanErrorMessage() const noexcept { return m_scanErrorMessage; }
    void setScanErrorMessage(std::optional<std::string> value);
    const std::optional<std::string>& scopeNoticeMessage() const noexcept { return m_scopeNoticeMessage; }
    void setScopeNoticeMessage(std::optional<std::string> value);
    // Set when the history could not be opened or the last scan could not be saved to it; the next
    // successful save clears it.
    const std::optional<std::string>& historyWarningMessage() const noexcept { return m_historyWarningMessage; }
    void setHistoryWarningMessage(std::optional<std::string> value);
    // The warning's text for a reason (the store error's description).
    static std::string historyWarningText(const std::string& reason);
    // Writes the warning to standard error as one line.
    static void reportHistoryWarning(const std::string& message);
    // The scan root in use or remembered: an absolute path, exact bytes.
    const std::optional<std::string>& activeRootURL() const noexcept { return m_activeRootURL; }
    void setActiveRootURL(std::optional<std::string> value);

    // --- AI ---
    bool isAISettingsPresented() const noexcept { return m_isAISettingsPresented; }
    void setIsAISettingsPresented(bool value);
    bool isAIAdvicePresented() const noexcept { return m_isAIAdvicePresented; }
    void setIsAIAdvicePresented(bool value);
    bool isRequestingAIAdvice() const noexcept { return m_isRequestingAIAdvice; }
    void setIsRequestingAIAdvice(bool value);
    const std::optional<AIAdviceResult>& aiAdvice() const noexcept { return m_aiAdvice; }
    void setAIAdvice(std::optional<AIAdviceResult> value);
    const std::optional<std::string>& aiErrorMessage() const noexcept { return m_aiErrorMessage; }
    void setAIErrorMessage(std::optional<std::string> value);
    AIProviderKind aiProvider() const noexcept { return m_aiProvider; }
    void setAIProvider(AIProviderKind value);
    const std::string& aiModel() const noexcept { return m_aiModel; }
    void setAIModel(std::string value);
    const std::string& aiBaseURL() const noexcept { return m_aiBaseURL; }
    void setAIBaseURL(std::string value);
    std::int64_t aiMaximumOutputTokens() const noexcept { return m_aiMaximumOutputTokens; }
    void setAIMaximumOutputTokens(std::int64_t value);
    bool aiIncludesPathHints() const noexcept { return m_aiIncludesPathHints; }
    void setAIIncludesPathHints(bool value);
    bool aiHasStoredKey() const noexcept { return m_aiHasStoredKey; }
    void setAIHasStoredKey(bool value);

    // --- Comparison and folder diff ---
    const std::optional<PathComparisonResult>& comparison() const noexcept { return m_comparison; }
    void setComparison(std::optional<PathComparisonResult> value);
    bool isComparing() const noexcept { return m_isComparing; }
    void setIsComparing(bool value);
    const std::optional<std::string>& comparisonProgressLabel() const noexcept { return m_comparisonProgressLabel; }
    void setComparisonProgressLabel(std::optional<std::string> value);
    bool isComparisonPresented() const noexcept { return m_isComparisonPresented; }
    void setIsComparisonPresented(bool value);
    const std::optional<ScanDelta>& scanDelta() const noexcept { return m_scanDelta; }
    void setScanDelta(std::optional<ScanDelta> value);
    const std::optional<FolderDiffResult>& folderDiff() const noexcept { return m_folderDiff; }
    void setFolderDiff(std::optional<FolderDiffResult> value);
    bool isDiffing() const noexcept { return m_isDiffing; }
    void setIsDiffing(bool value);
    const std::optional<std::string>& diffProgressLabel() const noexcept { return m_diffProgressLabel; }
    void setDiffProgressLabel(std::optional<std::string> value);
    bool isFolderDiffPresented() const noexcept { return m_isFolderDiffPresented; }
    void setIsFolderDiffPresented(bool value);
    const std::optional<std::int64_t>& expectedScanItems() const noexcept { return m_expectedScanItems; }
    void setExpectedScanItems(std::optional<std::int64_t> value);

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
    // Pauses the running scan (critical memory pressure).
    void pauseScan();
    // The window's stop: cancels the scan's token; the worker then ends on its cancellation path.
    void stopScan();
    // The window's resume: resumes the token, then isScanPaused is false.
    void resumeScan();
    const std::shared_ptr<NativeScanCancellation>& scanCancellation() const noexcept { return m_scanRun.token(); }
    // For tests: the clock of the progress throttle of scans started from now on.
    void setScanProgressClock(ScanProgressThrottle::Clock clock);
    // For tests: the length of the simulated refresh (1.2 s).
    void setSimulatedRefreshInterval(std::chrono::milliseconds interval);

    // --- Scan figures and texts ---
    std::optional<double> scanFraction() const;
    std::string scanStageTitle() const;
    std::string scanStatusText() const;
    std::string coverageLabel() const;
    std::optional<std::string> scanDeltaLabel() const;
    std::int64_t logicalSizeBytes() const;
    std::int64_t usedCapacityBytes() const;
    std::int64_t folderCount() const;
    double scanCoveragePercent() const;
    std::optional<std::int64_t> liveDuplicateGroups() const;
    std::optional<std::int64_t> liveRedundantBytes() const;

    // --- Launch arguments and scope choice ---
    // Once per view model: "--view-mode", "--preview", "--scan-root" of the launch arguments.
    void handleLaunchArgumentsIfNeeded();
    bool didHandleLaunchArguments() const noexcept { return m_didHandleLaunchArguments; }
    // Asks the folder chooser; a chosen folder is remembered and scanned.
    void chooseScope();
    // A folder (or a file, meaning its folder) dropped onto the window: remembered and scanned.
    void adoptDroppedScope(const std::string& path);
    std::string headerRootName() const;
    std::string headerVolumeName() const;
    bool hasRememberedScopeAwaitingScan() const;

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
    static constexpr const char* kInvalidAISettingsMessage =
        "Bitte eine gültige Provider-Adresse und ein Modell angeben.";
    // At most one request at a time; refusals open the settings sheet.
    void requestAIAdvice();
    // Carries model and address over when they are the old provider's defaults; persists nothing.
    void selectAIProvider(AIProviderKind provider);
    // Stores a non-blank key first; a failing store writes no setting and keeps the sheet open.
    void saveAISettings(const std::string& newAPIKey);
    void removeAIKey();
    std::string aiProviderStatus() const;
    const std::unordered_map<AIProviderKind, std::string>& aiAPIKeySessionCache() const noexcept {
        return m_aiAPIKeySessionCache;
    }

    // --- Zoom, visible nodes, filters ---
    struct ExtensionCount {
        std::string ext;
        std::int64_t count = 0;
        bool operator==(const ExtensionCount&) const = default;
    };
    std::optional<std::string> zoomableNodeID(const std::optional<std::string>& id) const;
    void zoomIn(const std::string& id);
    void zoomOut();
    void resetZoom();
    std::optional<ScanNode> zoomedNode() const;
    // Top-most ancestor first, the zoom root's name last; stops at a node already visited.
    std::vector<std::string> zoomTrail() const;
    // Filled at most once per snapshotRevision.
    const std::vector<ScanNode>& visibleNodes();
    // The same cached list, shared: it stays valid for its holder after the cache moves on.
    std::shared_ptr<const std::vector<ScanNode>> sharedVisibleNodes();
    bool hasTypeFilter() const noexcept { return !m_selectedCategories.empty() || !m_selectedExtensions.empty(); }
    void toggleCategory(FileCategory category);
    void toggleExtension(const std::string& extension);
    // The number of extensions newly added; the set is assigned also when none is new.
    std::int64_t addExtensions(const std::string& text);
    void clearTypeFilter();
    // By count descending, then extension; at most 24.
    std::vector<ExtensionCount> availableExtensions() const;
    // Filled at most once per snapshotRevision.
    const RelationIndexCache& relationIndex();
    std::set<std::string> relatedNodeIDs();
    // The same set, computed once per snapshot, hovered id and relation mode; a recomputation
    // with an equal result hands out the previous object, so holders can compare pointers.
    std::shared_ptr<const std::set<std::string>> sharedRelatedNodeIDs();

signals:
    // Emitted after every assignment of a published field.
    void changed();

private:
    template <class T, class V>
    void publish(T& field, V&& value) {
        field = std::forward<V>(value);
        emit changed();
    }

    void loadSettings();
    void openSnapshotStore();
    void restoreRememberedRoot();

    WorkspaceServices m_services;

    // The fields in the order of the workspace's state table. The two background task handles of
    // that table have no counterpart: a run is stopped through its token alone.
    ScanSnapshot m_snapshot;
    TreemapColorMode m_colorMode = TreemapColorMode::category;
    TreemapViewMode m_viewMode = TreemapViewMode::hierarchical;
    TreemapSizeMode m_sizeMode = TreemapSizeMode::logical;
    TreemapRelationMode m_relationMode = TreemapRelationMode::duplicates;
    TreemapLabelMode m_labelMode = TreemapLabelMode::name;
    TreemapFilterMode m_filterMode = TreemapFilterMode::none;
    bool m_showsKPIs = true;
    bool m_showsFreeSpace = true;
    std::set<FileCategory> m_selectedCategories;
    std::set<std::string> m_selectedExtensions;
    std::int64_t m_snapshotRevision = 0;
    AppTheme::TreemapPalette m_palette = AppTheme::TreemapPalette::opsCockpit;
    bool m_showsMediaPreviews = false;
    HoverModel m_hoverModel;
    std::optional<std::string> m_selectedNodeID;
    std::optional<std::string> m_zoomRootID;
    std::set<std::string> m_selectedActionIDs;
    std::optional<NextBestAction> m_presentedAction;
    bool m_isScanning = false;
    bool m_isScanPaused = false;
    std::optional<Timestamp> m_lastRefreshAt;
    std::optional<NativeScanProgress> m_scanProgress;
    std::optional<std::string> m_scanErrorMessage;
    std::optional<std::string> m_scopeNoticeMessage;
    std::optional<std::string> m_historyWarningMessage;
    std::optional<std::string> m_activeRootURL;
    bool m_isAISettingsPresented = false;
    bool m_isAIAdvicePresented = false;
    bool m_isRequestingAIAdvice = false;
    std::optional<AIAdviceResult> m_aiAdvice;
    std::optional<std::string> m_aiErrorMessage;
    AIProviderKind m_aiProvider = AIProviderKind::disabled;
    std::string m_aiModel;
    std::string m_aiBaseURL;
    // Addresses typed for other providers, kept for switching back to them.
    std::map<AIProviderKind, std::string> m_aiTypedBaseURLs;
    std::int64_t m_aiMaximumOutputTokens = kDefaultMaximumOutputTokens;
    bool m_aiIncludesPathHints = false;
    bool m_aiHasStoredKey = false;
    std::optional<PathComparisonResult> m_comparison;
    bool m_isComparing = false;
    std::optional<std::string> m_comparisonProgressLabel;
    bool m_isComparisonPresented = false;
    std::optional<ScanDelta> m_scanDelta;
    bool m_isBatchPlanPresented = false;
    std::optional<FolderDiffResult> m_folderDiff;
    bool m_isDiffing = false;
    std::optional<std::string> m_diffProgressLabel;
    bool m_isFolderDiffPresented = false;
    bool m_isQuickCleanupPresented = false;
    bool m_didHandleLaunchArguments = false;
    std::shared_ptr<ScanSnapshotStore> m_snapshotStore;
    std::shared_ptr<SettingsStore> m_defaults;
    SecurityScopedBookmarkStore m_bookmarkStore;
    std::optional<std::string> m_persistentSecurityScopeURL;
    std::unordered_map<AIProviderKind, std::string> m_aiAPIKeySessionCache;
    std::optional<VisibleNodesCache> m_visibleNodesCache;
    std::optional<RelationIndexCache> m_relationIndexCache;
    std::optional<RelatedNodesCache> m_relatedNodesCache;
    std::optional<std::int64_t> m_expectedScanItems;

    // --- Scan run ---
    void activatePersistentSecurityScope(const std::string& root);
    ScanProgressThrottle::Clock m_scanProgressClock = ScanProgressThrottle::steadySeconds;
    std::chrono::milliseconds m_simulatedRefreshInterval{1200};

    // --- Launch arguments and scope choice ---
    // Remembers the root for the next launch; a failure becomes the scope notice.
    void storeBookmark(const std::string& root);

    // --- Comparison and folder diff runs ---
    std::optional<std::string> chooseComparisonScope(const char* title, const char* prompt);
    void startComparison(const std::string& left, const std::string& right);
    // Cancels the token of the run in the shared slot, a comparison or a folder diff.
    void cancelSharedSlot();
    // Which run holds the one slot that comparisons and folder diffs share.
    enum class SharedSlot { none, comparison, folderDiff };
    SharedSlot m_sharedSlot = SharedSlot::none;

    // --- AI advice ---
    void setStoredKeyPresence(bool present, AIProviderKind provider);

    // --- Zoom, visible nodes, filters ---
    std::vector<ScanNode> computeVisibleNodes() const;
    std::set<std::string> computeRelatedNodeIDs();
    bool matchesFilterMode(const ScanNode& node) const;
    bool matchesTypeFilter(const ScanNode& node) const;

    // The background runs; a new scan supersedes the old one, the folder diff and the comparison
    // share one slot (see cancelSharedSlot).
    BackgroundRun m_scanRun{this};
    BackgroundRun m_comparisonRun{this};
    BackgroundRun m_folderDiffRun{this};
    BackgroundRun m_adviceRun{this};

    // Last member: destroyed first, although the destructor closes it before anything else.
    WorkerBridge m_bridge;
};

} // namespace quorvane::app
