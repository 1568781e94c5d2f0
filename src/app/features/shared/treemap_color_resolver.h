#pragma once

#include <QColor>

#include "app/core/treemap_options.h"
#include "app/design/treemap_palette.h"
#include "engine/model/scan_node.h"

namespace quorvane::app::TreemapColorResolver {

// The fill of a node under a colour mode. Depends on the node, the mode and the palette alone, so a
// node looks the same in every view; emphasis (hover, selection, dimming) is the views' own layer.
QColor color(const ScanNode& node, TreemapColorMode mode, AppTheme::TreemapPalette palette);

} // namespace quorvane::app::TreemapColorResolver
