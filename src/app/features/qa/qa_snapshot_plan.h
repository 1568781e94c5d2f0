#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QSize>

#include "app/core/treemap_options.h"
#include "app/design/app_appearance.h"
#include "app/design/treemap_palette.h"
#include "engine/support/timestamp.h"
#include "engine/vocabulary/native_scan_progress.h"

// What `quorvane --render-snapshots DIR` draws, in order: every visualisation, the toolbar replica,
// the scan theatre and the window itself, dark then light, from fixed fixtures.
namespace quorvane::app {

struct QASnapshotRow {
    std::string prefix;
    // prefix + "dark" or "light" + ".png".
    std::string fileName;
    ColorScheme scheme = ColorScheme::dark;
    // In points; the image holds twice as many pixels, except a row sized in pixels.
    QSize size;
    bool sizeInPixels = false;
    // The view mode whose standard renderer draws the row; none for a row drawn by a builder
    // registered under its prefix.
    std::optional<TreemapViewMode> viewMode;
    TreemapColorMode colorMode = TreemapColorMode::category;
    TreemapSizeMode sizeMode = TreemapSizeMode::logical;
    TreemapLabelMode labelMode = TreemapLabelMode::name;
    AppTheme::TreemapPalette palette = AppTheme::TreemapPalette::opsCockpit;
    bool showsMediaPreviews = false;
    // The outline's number of rows drawn in a snapshot.
    std::optional<int> rowLimit;

    // The image's size in pixels.
    QSize pixelSize() const;
};

std::string schemeName(ColorScheme scheme);

// Every row of both schemes, in the order the files are written.
std::vector<QASnapshotRow> qaSnapshotPlan();

// The one moment every fixture and the decor are drawn at, so two runs give identical bytes.
Timestamp qaSnapshotTime();

// The scan theatre's progress: a scan verifying duplicates deep in a projects folder.
NativeScanProgress qaScanTheaterProgress();
// The same scan's walk as it ended, shown before the progress above: the items the card counts.
NativeScanProgress qaScanTheaterWalk();

// The scan theatre's frame time for its falling-block backdrop.
inline constexpr double qaScanTheaterDebugTime = 6.5;

} // namespace quorvane::app
