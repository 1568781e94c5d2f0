#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <system_error>

#include <sys/stat.h>

#include "app/services/folder_listing.h"
#include "app/state/scope_model.h"
#include "app/state/workspace_view_model.h"
#include "engine/platform/file_path.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

// A folder that is not there or cannot be read is refused before anything changes: no scan that
// could only fail, and the remembered root, its bookmark and the access held to it stay as they
// were. The one message says why.
bool WorkspaceViewModel::refusesUnusableScope(const std::string& root) {
    std::optional<std::string> problem = scopeProblem(root);
    if (!problem) return false;
    scanSession().setScanErrorMessage(std::move(problem),
                                      QVStrings::text("Bereich nicht verfügbar", "Bereich nicht verfügbar"));
    return true;
}

void WorkspaceViewModel::handleLaunchArgumentsIfNeeded() {
    if (m_didHandleLaunchArguments) return;
    m_didHandleLaunchArguments = true;
    const LaunchMode& launch = m_services.launch;
    if (launch.viewMode) viewState().setViewMode(*launch.viewMode);
    if (launch.preview) {
        ScanSnapshot preview = ScanSnapshot::preview();
        const Timestamp scannedAt = preview.scannedAt;
        scanSession().setSnapshot(std::move(preview));
        scanSession().setLastRefreshAt(scannedAt);
        return;
    }
    // No bookmark for a root named on the command line: it is not the user's choice to remember.
    if (launch.scanRoot && !refusesUnusableScope(*launch.scanRoot)) startScan(*launch.scanRoot);
}

void WorkspaceViewModel::chooseScope() {
    if (!m_services.folderChooser) return;
    const std::optional<std::string> chosen =
        m_services.folderChooser->choose("", "", "", scanSession().activeRootPath());
    if (!chosen || refusesUnusableScope(*chosen)) return;
    m_scope.storeBookmark(*chosen);
    startScan(*chosen);
}

void WorkspaceViewModel::adoptDroppedScope(const std::string& path) {
    // A path on a network mount is not looked at on the window's thread (see scopeProblem): it is
    // taken as the folder it names, and the scan says what it finds.
    if (!path.empty() && path.front() == '/' && liesOnNetworkMount(path)) {
        m_scope.storeBookmark(path);
        startScan(path);
        return;
    }
    struct stat facts {};
    if (::stat(path.c_str(), &facts) != 0) {
        const char* notice = "Der abgelegte Pfad ist nicht erreichbar.";
        scope().setScopeNoticeMessage(QVStrings::text(notice, notice),
                                      QVStrings::text("Bereich nicht verfügbar", "Bereich nicht verfügbar"));
        return;
    }
    // A dropped file stands for the folder that holds it.
    const std::string root = S_ISDIR(facts.st_mode) ? path : std::string(platform::deletingLastPathComponent(path));
    if (refusesUnusableScope(root)) return;
    m_scope.storeBookmark(root);
    startScan(root);
}

} // namespace quorvane::app
