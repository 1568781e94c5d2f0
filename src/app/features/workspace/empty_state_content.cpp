#include "app/features/workspace/empty_state_content.h"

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
    if (rememberedScopeAwaitingScan && rootProblem) {
        content.symbol = "exclamationmark.triangle";
        content.title = emptyStateText("Bereich nicht verfügbar");
        content.description = *rootProblem;
        content.buttonTitle = emptyStateText("Ordner wählen");
        content.action = EmptyStateAction::chooseScope;
    } else if (rememberedScopeAwaitingScan) {
        content.symbol = "rectangle.split.2x2";
        content.title = emptyStateText("Bereit zum Scannen");
        content.description = QVStrings::format(
            "scan.scope.saved", "„%@“ ist als Bereich gespeichert. Ein Scan baut die aktuelle Speicherübersicht auf.",
            {rootName});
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

EmptyStateContent emptyStateOf(const ScanSession& scan) {
    const bool awaiting = scan.hasRememberedScopeAwaitingScan();
    if (!awaiting) return deriveEmptyState(false, std::string());
    // A folder removed or closed since it was remembered, or one whose scan just failed for it.
    return deriveEmptyState(true, scan.headerRootName(), scopeProblem(*scan.activeRootURL()));
}

} // namespace quorvane::app
