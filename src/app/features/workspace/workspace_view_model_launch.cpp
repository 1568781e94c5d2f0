/*
 * Decides which folder the workspace scans and what the header calls it before a first result
 * exists. A root comes from the command line, the folder chooser or a drop, and each way ends in
 * startScan. Chosen and dropped roots are first stored as a bookmark, whose failure becomes a
 * notice and does not hold back the scan.
 */
#include <algorithm>
#include <exception>
#include <system_error>

#include <sys/stat.h>

#include "app/features/workspace/workspace_view_model.h"
#include "engine/platform/file_path.h"
#include "engine/platform/volume_facts.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

// Acts once, however often it is called. A preview launch fills in the sample snapshot and
// returns, so a scan root given alongside it is ignored.
void WorkspaceViewModel::handleLaunchArgumentsIfNeeded() {
    if (m_didHandleLaunchArguments) return;
    m_didHandleLaunchArguments = true;
    const LaunchMode& launch = m_services.launch;
    if (launch.viewMode) setViewMode(*launch.viewMode);
    if (launch.preview) {
        ScanSnapshot preview = ScanSnapshot::preview();
        // Read before the move below, which leaves the snapshot's contents unspecified.
        const Timestamp scannedAt = preview.scannedAt;
        setSnapshot(std::move(preview));
        setLastRefreshAt(scannedAt);
        return;
    }
    // No bookmark for a root named on the command line: it is not the user's choice to remember.
    if (launch.scanRoot) startScan(*launch.scanRoot);
}

// Call this before startScan: the scan remembers the notice standing at its start and puts it back
// when it is cancelled or fails.
void WorkspaceViewModel::storeBookmark(const std::string& root) {
    try {
        m_bookmarkStore.save(root);
        setScopeNoticeMessage(std::nullopt);
    } catch (const std::exception& error) {
        setScopeNoticeMessage(QVStrings::format("scope.error.bookmark",
                                                "Dieser Bereich kann jetzt gescannt werden, der Zugriff ließ sich "
                                                "aber nicht für den nächsten App-Start sichern: %@",
                                                {describe(error)}));
    }
}

void WorkspaceViewModel::chooseScope() {
    if (!m_services.folderChooser) return;
    const std::optional<std::string> chosen = m_services.folderChooser->choose("", "", "", m_activeRootURL);
    if (!chosen) return;
    storeBookmark(*chosen);
    startScan(*chosen);
}

// An unreachable path leaves bookmark and current scan untouched. Since stat follows symbolic
// links, a link to a folder counts as a folder.
void WorkspaceViewModel::adoptDroppedScope(const std::string& path) {
    struct stat facts {};
    if (::stat(path.c_str(), &facts) != 0) {
        const char* notice = "Der abgelegte Pfad ist nicht erreichbar.";
        setScopeNoticeMessage(QVStrings::text(notice, notice));
        return;
    }
    // A dropped file stands for the folder that holds it.
    const std::string root = S_ISDIR(facts.st_mode) ? path : std::string(platform::deletingLastPathComponent(path));
    storeBookmark(root);
    startScan(root);
}

// Until the first scan delivers, the snapshot names no root, so the active root's last component
// stands in: "/srv/data" shows as "data".
std::string WorkspaceViewModel::headerRootName() const {
    if (isAwaitingFirstScan() && m_activeRootURL) return std::string(platform::lastPathComponent(*m_activeRootURL));
    if (m_snapshot.rootPath.empty()) return QVStrings::text("scope.select_placeholder", "Ordner oder Volume auswählen");
    return m_snapshot.rootName;
}

// A volume that cannot be queried, or has no name, gets the generic label.
std::string WorkspaceViewModel::headerVolumeName() const {
    if (isAwaitingFirstScan() && m_activeRootURL) {
        if (const auto facts = platform::volumeFacts(*m_activeRootURL); facts && !facts->name.empty()) {
            return facts->name;
        }
        return QVStrings::text("Gespeicherter Bereich", "Gespeicherter Bereich");
    }
    return m_snapshot.volumeName;
}

bool WorkspaceViewModel::hasRememberedScopeAwaitingScan() const {
    return isAwaitingFirstScan() && m_activeRootURL.has_value();
}

} // namespace quorvane::app
