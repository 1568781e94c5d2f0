#pragma once

#include "app/features/shared/views/renderer_overlay.h"
#include "app/features/shared/views/renderer_registry.h"
#include "app/features/shared/views/scan_theater_slot.h"

namespace quorvane::app {

// The renderers the application draws with, one entry per renderer kind that exists.
RendererRegistry standardRenderers();
// The widgets renderer kinds keep over the visualisation: the 3-D view's camera buttons.
RendererOverlays standardRendererOverlays();
// The scan theatre of the workspace's panel.
ScanTheaterFactory standardScanTheater();

} // namespace quorvane::app
