/*
 * Words a tile's hint and its place line, with roll-ups getting their own texts because they stand
 * for several files instead of one path.
 */
#include "app/features/shared/tile_hint.h"

#include "app/core/shown_text.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

std::string tileHint(const ScanNode& node) {
    const char* hint =
        isRollUpNode(node) ? "Zusammengefasst – lässt sich nicht öffnen" : "Unterkacheln mit der Maus prüfen";
    return QVStrings::text(hint, hint);
}

std::string placeText(const ScanNode& node, const NumberLocale& locale) {
    if (!isRollUpNode(node)) return shownPath(node.pathHint);
    constexpr const char* folded = "Für die Darstellung zusammengefasst";
    // Without a positive count the sentence drops the number instead of announcing zero files.
    if (node.fileCount < 1) return QVStrings::text(folded, folded);
    // The counted noun is built first and then inserted, as in "58 Dateien, für die Darstellung
    // zusammengefasst".
    const std::string files = QVStrings::plural("files.count", node.fileCount, "%@ Datei", "%@ Dateien", {}, locale);
    return QVStrings::format("%@, für die Darstellung zusammengefasst", "%@, für die Darstellung zusammengefasst",
                             {files}, locale);
}

} // namespace quorvane::app
