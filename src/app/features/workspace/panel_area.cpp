/*
 * Picks the panel's content; once something is visible, a running scan no longer matters.
 */
#include "app/features/workspace/panel_area.h"

namespace quorvane::app {

PanelArea panelAreaFor(bool isScanning, bool visibleEmpty) noexcept {
    if (!visibleEmpty) return PanelArea::visualization;
    return isScanning ? PanelArea::scanTheater : PanelArea::emptyState;
}

} // namespace quorvane::app
