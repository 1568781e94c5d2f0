#include "app/features/shared/tile_hint.h"

#include "engine/text/qv_strings.h"

namespace quorvane::app {

std::string tileHint(const ScanNode& node) {
    const char* hint =
        isRollUpNode(node) ? "Zusammengefasst – lässt sich nicht öffnen" : "Unterkacheln mit der Maus prüfen";
    return QVStrings::text(hint, hint);
}

} // namespace quorvane::app
