/*
 * Chooses what the empty state says and what its button does, from the scan session and a look at
 * the file system. emptyStateOf decides the case and hands it to one of two builders:
 * goneScopeEmptyState for a folder that has vanished, deriveEmptyState for no scope, a scope ready
 * to scan or one with a problem. The builders only fill in texts; the file system is asked in
 * emptyStateOf, on the calling thread.
 */
#include "app/features/workspace/empty_state_content.h"

#include <cerrno>

#include <sys/stat.h>

#include "app/core/shown_text.h"
#include "app/state/scan_session.h"
#include "app/state/scope_model.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

namespace {
std::string emptyStateText(const char* german) { return QVStrings::text(german, german); }
} // namespace

EmptyStateContent deriveEmptyState(bool rememberedScopeAwaitingScan, const std::string& rootName,
                                   const std::optional<std::string>& rootProblem) {
    EmptyStateContent content;
    // A problem counts only together with a remembered scope; without one, the last branch is
    // taken whatever rootProblem holds.
    if (rememberedScopeAwaitingScan && rootProblem) {
        content.symbol = "exclamationmark.triangle";
        content.title = emptyStateText("Bereich nicht verfügbar");
        content.description = shownMessage(*rootProblem);
        content.buttonTitle = emptyStateText("Ordner wählen");
        content.action = EmptyStateAction::chooseScope;
    } else if (rememberedScopeAwaitingScan) {
        content.symbol = "rectangle.split.2x2";
        content.title = emptyStateText("Bereit zum Scannen");
        content.description = QVStrings::format(
            "scan.scope.saved", "„%@“ ist als Bereich gespeichert. Ein Scan baut die aktuelle Speicherübersicht auf.",
            {shownName(rootName)});
        content.buttonTitle = emptyStateText("Scan starten");
        content.action = EmptyStateAction::repeatScan;
    } else {
        content.symbol = "square.grid.3x3";
        content.title = emptyStateText("Keine Speicherdaten");
        content.description = emptyStateText(
            "Einen lesbaren Ordner oder ein Volume auswählen, um die Treemap der Speicherbelegung aufzubauen.");
        content.buttonTitle = emptyStateText("Bereich auswählen");
        content.action = EmptyStateAction::chooseScope;
    }
    return content;
}

EmptyStateContent goneScopeEmptyState(const std::string& path) {
    EmptyStateContent content;
    content.symbol = "exclamationmark.triangle";
    content.title = emptyStateText("Bereich nicht verfügbar");
    content.description = QVStrings::format(
        "scope.error.gone", "„%@“ ist nicht mehr vorhanden. Bitte einen anderen Ordner wählen.", {shownPath(path)});
    content.buttonTitle = emptyStateText("Ordner wählen");
    content.action = EmptyStateAction::chooseScope;
    return content;
}

namespace {

// Only a missing path counts as gone: ENOENT, or ENOTDIR when a parent in the path is no longer a
// folder. Other failures, such as EACCES, give false and are left to scopeProblem. stat follows
// links, so a link whose target is missing counts as gone too.
bool emptyStateScopeGone(const std::string& root) {
    struct stat facts {};
    return ::stat(root.c_str(), &facts) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

} // namespace

EmptyStateContent emptyStateOf(const ScanSession& scan) {
    if (!scan.isAwaitingFirstScan()) return deriveEmptyState(false, std::string());
    // A refused or failed attempt is the scan error banner's to say, above this face: said here too,
    // the same sentence would stand twice.
    if (const auto& root = scan.activeRootPath()) {
        // A folder removed or closed since it was remembered, or one whose scan just failed for it.
        if (emptyStateScopeGone(*root)) return goneScopeEmptyState(*root);
        return deriveEmptyState(true, scan.headerRootName(), scopeProblem(*root));
    }
    if (const auto& gone = scan.goneRememberedRoot()) return goneScopeEmptyState(*gone);
    return deriveEmptyState(false, std::string());
}

} // namespace quorvane::app
