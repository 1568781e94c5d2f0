#pragma once

#include <memory>
#include <vector>

#include <QWidget>

#include "app/core/treemap_options.h"
#include "app/design/treemap_palette.h"
#include "engine/model/scan_node.h"

namespace quorvane::app {

// The 3-D world of a node list at its home camera, without a frame, for the QA snapshots: painted
// at twice the widget's size and scaled down, four samples to a pixel, in the window's scheme.
std::unique_ptr<QWidget> spatialSnapshotView(std::vector<ScanNode> nodes, TreemapColorMode colorMode,
                                             AppTheme::TreemapPalette palette, TreemapSizeMode sizeMode);

} // namespace quorvane::app
