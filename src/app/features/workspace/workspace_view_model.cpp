/*
 * Sets up the workspace's state from the settings, the scan history and an optional ready
 * snapshot, and offers the setters through which it changes later. Construction writes the members
 * directly, in an order where later steps use what earlier ones loaded; the setters hand the
 * member and its new value to publish. Most setters touch just their own member, so a caller that
 * changes related values has to set each of them. Destruction first cuts off running work and then
 * gives back the access to the root folder.
 */
#include "app/features/workspace/workspace_view_model.h"

#include <algorithm>
#include <exception>
#include <iostream>

#include "engine/text/qv_strings.h"

namespace quorvane::app {

// Each provider has its own flag, named by its wire form. The entry records only whether a key is
// stored, not the key.
std::string WorkspaceViewModel::hasStoredKeyKey(AIProviderKind provider) {
    return "ai.hasStoredKey." + std::string(toWire(provider));
}

// The settings are read from m_services and not from the parameter, which has already been moved
// from. This relies on m_services being declared before the members that use it, since members are
// initialised in the order of their declaration.
WorkspaceViewModel::WorkspaceViewModel(WorkspaceServices services, std::optional<ScanSnapshot> snapshot,
                                       QObject* parent)
    : QObject(parent), m_services(std::move(services)),
      m_defaults(m_services.settings), m_bookmarkStore{m_services.settings,
                                                       SecurityScopedBookmarkStore::kActiveRootKey},
      m_bridge(this) {
    loadSettings();
    openSnapshotStore();
    if (!snapshot) {
        m_snapshot = ScanSnapshot::empty();
        // The remembered root is looked up only when no snapshot was passed in; with one, the
        // stored bookmark is not read here.
        restoreRememberedRoot();
    } else {
        // From here on the loop has to read m_snapshot, as the parameter's content has been moved
        // out.
        m_snapshot = std::move(*snapshot);
        // Advisories are never executed, so they start unselected; an action without a
        // verification kind is selectable.
        for (const NextBestAction& action : m_snapshot.actions) {
            if (action.verificationKind != ActionVerificationKind::advisory) m_selectedActionIDs.insert(action.id);
        }
    }
    // Needs the provider that loadSettings has chosen, because the settings key depends on it. A
    // missing flag counts as no stored key.
    m_aiHasStoredKey = m_defaults->flag(hasStoredKeyKey(m_aiProvider)).value_or(false);
    // The URL is remembered only if access really started, so the destructor stops exactly what
    // was started here. It is kept apart from m_activeRootURL, which setActiveRootURL may change
    // in the meantime.
    if (m_activeRootURL && m_services.scopeAccess && m_services.scopeAccess->start(*m_activeRootURL)) {
        m_persistentSecurityScopeURL = m_activeRootURL;
    }
}

WorkspaceViewModel::~WorkspaceViewModel() {
    // Work still running keeps its own shared state; from here on nothing it posts reaches us.
    m_bridge.close();
    if (m_persistentSecurityScopeURL && m_services.scopeAccess) {
        m_services.scopeAccess->stop(*m_persistentSecurityScopeURL);
    }
}

// A missing or unrecognised palette or provider falls back to its default. The provider must be
// settled before the model and the base URL, whose defaults are derived from it.
void WorkspaceViewModel::loadSettings() {
    const SettingsStore& settings = *m_defaults;
    m_palette = AppTheme::TreemapPalette::opsCockpit;
    if (const auto stored = settings.text(kPaletteKey)) {
        if (const auto palette = parseOption<AppTheme::TreemapPalette>(*stored)) m_palette = *palette;
    }
    m_showsMediaPreviews = settings.flag(kMediaPreviewsKey).value_or(false);

    m_aiProvider = AIProviderKind::disabled;
    if (const auto stored = settings.text(kAIProviderKey)) {
        if (const auto provider = aiProviderKind(*stored)) m_aiProvider = *provider;
    }
    // A stored model is taken as it is, even when empty; the provider's default applies only if
    // nothing is stored.
    if (const auto model = settings.text(kAIModelKey)) {
        m_aiModel = *model;
    } else {
        m_aiModel = std::string(defaultModel(m_aiProvider));
    }
    if (const auto baseURL = settings.text(kAIBaseURLKey)) {
        m_aiBaseURL = *baseURL;
    } else {
        m_aiBaseURL = defaultBaseURL(m_aiProvider).value_or(std::string());
    }
    const std::int64_t tokens = settings.integer(kAIMaximumOutputTokensKey).value_or(0);
    // A missing entry reads as 0 and so takes the same path as a stored 0 or -5: the default
    // replaces it. There is no upper limit here.
    m_aiMaximumOutputTokens = tokens < 1 ? kDefaultMaximumOutputTokens : tokens;
    m_aiIncludesPathHints = settings.flag(kAIIncludesPathHintsKey).value_or(false);
}

void WorkspaceViewModel::openSnapshotStore() {
    // Without a history the workspace still scans, but says from the start that nothing is kept;
    // each scan tries to open the history again.
    try {
        m_snapshotStore = std::make_shared<ScanSnapshotStore>(m_services.locations.scanDatabasePath);
    } catch (const std::exception& error) {
        // A null store is how the rest of the class can tell that no history is open. The warning
        // is assigned without publish and also goes to the error stream.
        m_snapshotStore.reset();
        m_historyWarningMessage = historyWarningText(describe(error));
        reportHistoryWarning(*m_historyWarningMessage);
    }
}

std::string WorkspaceViewModel::historyWarningText(const std::string& reason) {
    return QVStrings::format("history.error.save", "Der Scan konnte nicht im Verlauf gespeichert werden: %@", {reason});
}

void WorkspaceViewModel::reportHistoryWarning(const std::string& message) {
    // Works on a copy, so that the log entry fits on one line while the message shown in the
    // window keeps its line breaks.
    std::string line = message;
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::cerr << "quorvane: " << line << '\n' << std::flush;
}

void WorkspaceViewModel::setHistoryWarningMessage(std::optional<std::string> value) {
    publish(m_historyWarningMessage, std::move(value));
}

void WorkspaceViewModel::restoreRememberedRoot() {
    // If no bookmark can be restored, the active root stays unset and the constructor starts no
    // scoped access.
    if (auto root = m_bookmarkStore.restoreURL()) m_activeRootURL = std::move(*root);
}

bool WorkspaceViewModel::isAwaitingFirstScan() const noexcept {
    // Turns false as soon as a scan runs, even though the snapshot is still the empty one until a
    // result is set.
    return m_snapshot.scanID == "scan-empty" && !m_isScanning;
}

void WorkspaceViewModel::setSnapshot(ScanSnapshot value) {
    // Raised before publishing, so code that reacts to the new snapshot already sees its revision.
    // It counts every call, including one with an equal snapshot; the constructor's own assignment
    // is not counted.
    ++m_snapshotRevision;
    publish(m_snapshot, std::move(value));
}

// Replaces the whole selection without checking the IDs against the snapshot. setSnapshot in turn
// leaves the selection alone, so a caller that brings new actions must set both.
void WorkspaceViewModel::setSelectedActionIDs(std::set<std::string> value) {
    publish(m_selectedActionIDs, std::move(value));
}
void WorkspaceViewModel::setPresentedAction(std::optional<NextBestAction> value) {
    publish(m_presentedAction, std::move(value));
}
void WorkspaceViewModel::setIsBatchPlanPresented(bool value) { publish(m_isBatchPlanPresented, value); }
void WorkspaceViewModel::setIsQuickCleanupPresented(bool value) { publish(m_isQuickCleanupPresented, value); }

void WorkspaceViewModel::setIsScanning(bool value) { publish(m_isScanning, value); }
// Independent of m_isScanning: pausing does not end the scan here, and ending a scan does not
// clear the pause.
void WorkspaceViewModel::setIsScanPaused(bool value) { publish(m_isScanPaused, value); }
void WorkspaceViewModel::setLastRefreshAt(std::optional<Timestamp> value) { publish(m_lastRefreshAt, value); }
void WorkspaceViewModel::setScanProgress(std::optional<NativeScanProgress> value) {
    publish(m_scanProgress, std::move(value));
}
void WorkspaceViewModel::setScanErrorMessage(std::optional<std::string> value) {
    publish(m_scanErrorMessage, std::move(value));
}
void WorkspaceViewModel::setScopeNoticeMessage(std::optional<std::string> value) {
    publish(m_scopeNoticeMessage, std::move(value));
}
// Changes the value only. It neither saves a bookmark nor starts or stops scoped access.
void WorkspaceViewModel::setActiveRootURL(std::optional<std::string> value) {
    publish(m_activeRootURL, std::move(value));
}

void WorkspaceViewModel::setIsAISettingsPresented(bool value) { publish(m_isAISettingsPresented, value); }
void WorkspaceViewModel::setIsAIAdvicePresented(bool value) { publish(m_isAIAdvicePresented, value); }
void WorkspaceViewModel::setIsRequestingAIAdvice(bool value) { publish(m_isRequestingAIAdvice, value); }
void WorkspaceViewModel::setAIAdvice(std::optional<AIAdviceResult> value) { publish(m_aiAdvice, std::move(value)); }
void WorkspaceViewModel::setAIErrorMessage(std::optional<std::string> value) {
    publish(m_aiErrorMessage, std::move(value));
}
// Does not load the new provider's model, base URL or key flag; those keep their values until
// their own setters are called.
void WorkspaceViewModel::setAIProvider(AIProviderKind value) { publish(m_aiProvider, value); }
void WorkspaceViewModel::setAIModel(std::string value) { publish(m_aiModel, std::move(value)); }
void WorkspaceViewModel::setAIBaseURL(std::string value) { publish(m_aiBaseURL, std::move(value)); }
// Takes the value as given; the lower bound of 1 is applied when the settings are loaded.
void WorkspaceViewModel::setAIMaximumOutputTokens(std::int64_t value) { publish(m_aiMaximumOutputTokens, value); }
void WorkspaceViewModel::setAIIncludesPathHints(bool value) { publish(m_aiIncludesPathHints, value); }
void WorkspaceViewModel::setAIHasStoredKey(bool value) { publish(m_aiHasStoredKey, value); }

void WorkspaceViewModel::setComparison(std::optional<PathComparisonResult> value) {
    publish(m_comparison, std::move(value));
}
// The running flag, the progress label, the result and the sheet's visibility are separate values,
// and the folder diff below follows the same pattern.
void WorkspaceViewModel::setIsComparing(bool value) { publish(m_isComparing, value); }
void WorkspaceViewModel::setComparisonProgressLabel(std::optional<std::string> value) {
    publish(m_comparisonProgressLabel, std::move(value));
}
void WorkspaceViewModel::setIsComparisonPresented(bool value) { publish(m_isComparisonPresented, value); }
void WorkspaceViewModel::setScanDelta(std::optional<ScanDelta> value) { publish(m_scanDelta, std::move(value)); }
void WorkspaceViewModel::setFolderDiff(std::optional<FolderDiffResult> value) {
    publish(m_folderDiff, std::move(value));
}
void WorkspaceViewModel::setIsDiffing(bool value) { publish(m_isDiffing, value); }
void WorkspaceViewModel::setDiffProgressLabel(std::optional<std::string> value) {
    publish(m_diffProgressLabel, std::move(value));
}
void WorkspaceViewModel::setIsFolderDiffPresented(bool value) { publish(m_isFolderDiffPresented, value); }
void WorkspaceViewModel::setExpectedScanItems(std::optional<std::int64_t> value) {
    publish(m_expectedScanItems, value);
}

} // namespace quorvane::app
