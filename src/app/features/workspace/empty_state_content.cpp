#include "app/features/workspace/empty_state_content.h"

#include "app/features/workspace/scan_session.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

namespace {
std::string emptyStateText(const char* german) { return QVStrings::text(german, german); }
} // namespace

EmptyStateContent deriveEmptyState(bool rememberedScopeAwaitingScan, const std::string& rootName) {
    EmptyStateContent content;
    if (rememberedScopeAwaitingScan) {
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
    return deriveEmptyState(awaiting, awaiting ? scan.headerRootName() : std::string());
}

} // namespace quorvane::app
