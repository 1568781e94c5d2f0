#include "app/state/workspace_view_model.h"

#include <algorithm>
#include <exception>
#include <iostream>

#include "engine/scan/scan_kpis.h"
#include "engine/support/unicode.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

WorkspaceViewModel::WorkspaceViewModel(WorkspaceServices services, std::optional<ScanSnapshot> snapshot,
                                       QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_defaults(m_services.settings),
      m_scope(m_services.settings, m_services.scopeAccess), m_view(m_scan, m_services.settings), m_actions(m_scan),
      m_advisor(m_services.settings, m_services.credentials, m_services.http), m_bridge(this) {
    openSnapshotStore();
    if (!snapshot) {
        m_scan.restore(ScanSnapshot::empty(), m_scope.restoreRememberedRoot());
        // A remembered folder removed since is named, not silently forgotten.
        if (!m_scan.activeRootPath()) m_scan.setGoneRememberedRoot(m_scope.goneRememberedRoot());
    } else {
        m_actions.restore(ActionSelection::selectableActionIDs(*snapshot));
        m_scan.restore(std::move(*snapshot), std::nullopt);
    }
    if (const auto& root = m_scan.activeRootPath()) m_scope.holdStartupAccess(*root);
    // The advisor's answer is about the scan on show; another scan or scope takes it away.
    m_advisor.showScan(m_scan.snapshot());
    connect(&m_scan, &ScanSession::snapshotReplaced, this, [this] { m_advisor.showScan(m_scan.snapshot()); });
}

WorkspaceViewModel::~WorkspaceViewModel() {
    // Work still running keeps its own shared state; from here on nothing it posts reaches us.
    m_bridge.close();
}

void WorkspaceViewModel::openSnapshotStore() {
    // Without a history the workspace still scans, but says from the start that nothing is kept;
    // each scan tries to open the history again.
    try {
        m_snapshotStore = std::make_shared<ScanSnapshotStore>(m_services.locations.scanDatabasePath);
    } catch (const std::exception& error) {
        m_snapshotStore.reset();
        const std::string warning = historyWarningText(describe(error));
        m_scan.setHistoryWarningMessage(warning);
        reportHistoryWarning(warning);
    }
}

SheetContext WorkspaceViewModel::sheetContext() {
    return SheetContext{m_scan,
                        m_actions,
                        m_comparisonSession,
                        m_advisor,
                        m_services,
                        m_bridge.poster(),
                        [this] { chooseFolderDiffScopes(); }};
}

void WorkspaceViewModel::cleanupRunEnded(const std::vector<std::string>& completedActionIDs) {
    if (!completedActionIDs.empty()) {
        const std::set<std::string> executed(completedActionIDs.begin(), completedActionIDs.end());
        // At once, before the disk is read again: what was executed is offered no more.
        scanSession().setSnapshot(scanSession().snapshot().removingActions(executed));
        std::set<std::string> selection = actionSelection().selectedActionIDs();
        for (const std::string& id : executed) selection.erase(id);
        actionSelection().setSelectedActionIDs(std::move(selection));
    }
    // Even a run that completed nothing may have moved files before it stopped.
    if (m_scanRun.isRunning()) {
        m_refreshQueued = true;
        return;
    }
    startRefresh();
}

void WorkspaceViewModel::sampledGroupDisproved(const std::string& actionID) {
    const ScanSnapshot& shown = scanSession().snapshot();
    const bool sampled = std::any_of(shown.actions.begin(), shown.actions.end(), [&](const NextBestAction& action) {
        return action.verificationKind == ActionVerificationKind::probableFile &&
               unicode::equalNFC(action.id, actionID);
    });
    if (!sampled) return;
    ScanSnapshot next = shown.removingActions({actionID});
    next.kpis = NativeFileScanner::withoutDisprovedSampledGroup(std::move(next.kpis));
    scanSession().setSnapshot(std::move(next));
    std::set<std::string> selection = actionSelection().selectedActionIDs();
    std::erase_if(selection, [&](const std::string& id) { return unicode::equalNFC(id, actionID); });
    actionSelection().setSelectedActionIDs(std::move(selection));
}

std::string WorkspaceViewModel::historyWarningText(const std::string& reason) {
    return QVStrings::format("history.error.save", "Der Scan konnte nicht im Verlauf gespeichert werden: %@", {reason});
}

void WorkspaceViewModel::reportHistoryWarning(const std::string& message) {
    std::string line = message;
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::cerr << "quorvane: " << line << '\n' << std::flush;
}

} // namespace quorvane::app
