#pragma once

namespace quorvane::app {

// What the treemap panel shows below its header.
enum class PanelArea { scanTheater, emptyState, visualization };

// The theatre while a scan runs and nothing is visible yet; the empty state whenever nothing is
// visible; the visualisation otherwise.
PanelArea panelAreaFor(bool isScanning, bool visibleEmpty) noexcept;

} // namespace quorvane::app
