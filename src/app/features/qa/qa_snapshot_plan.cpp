#include "app/features/qa/qa_snapshot_plan.h"

namespace quorvane::app {

QSize QASnapshotRow::pixelSize() const { return sizeInPixels ? size : size * 2; }

std::string schemeName(ColorScheme scheme) { return scheme == ColorScheme::dark ? "dark" : "light"; }

namespace {

using Palette = AppTheme::TreemapPalette;

QASnapshotRow viewRow(std::string prefix, TreemapViewMode mode) {
    QASnapshotRow row;
    row.prefix = std::move(prefix);
    row.size = QSize(1280, 800);
    row.viewMode = mode;
    return row;
}

QASnapshotRow builderRow(std::string prefix, QSize size) {
    QASnapshotRow row;
    row.prefix = std::move(prefix);
    row.size = size;
    return row;
}

std::vector<QASnapshotRow> rowsOfOneScheme() {
    std::vector<QASnapshotRow> rows;
    for (const auto& [part, palette] :
         {std::pair{"gedeckt", Palette::opsCockpit}, std::pair{"klassisch", Palette::klassisch},
          std::pair{"tiefsee", Palette::tiefsee}}) {
        QASnapshotRow row = viewRow(std::string("viz-treemap-") + part + "-", TreemapViewMode::hierarchical);
        row.palette = palette;
        rows.push_back(row);
    }
    rows.push_back(builderRow("viz-controls-", QSize(1460, 100)));
    rows.push_back(builderRow("viz-scan-theater-", QSize(1280, 800)));

    QASnapshotRow outline = viewRow("viz-outline-", TreemapViewMode::outline);
    outline.rowLimit = 26;
    rows.push_back(outline);
    for (const auto& [prefix, mode] :
         {std::pair{"viz-sunburst-", TreemapViewMode::sunburst}, std::pair{"viz-icicle-", TreemapViewMode::icicle}}) {
        QASnapshotRow row = viewRow(prefix, mode);
        row.palette = Palette::klassisch;
        rows.push_back(row);
    }
    QASnapshotRow allFiles = viewRow("viz-allfiles-", TreemapViewMode::allFiles);
    allFiles.colorMode = TreemapColorMode::fileExtension;
    rows.push_back(allFiles);
    for (const auto& [prefix, mode] :
         {std::pair{"viz-typecluster-", TreemapViewMode::typeCluster},
          std::pair{"viz-typebars-", TreemapViewMode::typeBars}, std::pair{"viz-voronoi-", TreemapViewMode::voronoi},
          std::pair{"viz-circlepack-", TreemapViewMode::circlePacking},
          std::pair{"viz-sankey-", TreemapViewMode::sankey}, std::pair{"viz-forcegraph-", TreemapViewMode::forceGraph},
          std::pair{"viz-phylo-", TreemapViewMode::radialTree}}) {
        rows.push_back(viewRow(prefix, mode));
    }
    QASnapshotRow spatial = viewRow("viz-spatial-", TreemapViewMode::spatial);
    spatial.palette = Palette::klassisch;
    spatial.sizeInPixels = true;
    rows.push_back(spatial);
    // The nested treemap with media previews over pictures drawn for the run.
    QASnapshotRow previews = builderRow("viz-treemap-previews-", QSize(1280, 800));
    previews.showsMediaPreviews = true;
    rows.push_back(previews);

    // The window itself: over the preview snapshot, and scanning (sweep and progress bar).
    rows.push_back(builderRow("window-workspace-", QSize(1280, 800)));
    rows.push_back(builderRow("window-scanning-", QSize(1280, 800)));
    // The memory banner: a scan paused at critical, and critical over the preview.
    rows.push_back(builderRow("window-memory-paused-", QSize(1280, 800)));
    rows.push_back(builderRow("window-memory-critical-", QSize(1280, 800)));
    // The update banner over the preview: a release with three highlights offered.
    rows.push_back(builderRow("window-update-", QSize(1280, 800)));

    rows.push_back(builderRow("sheet-ai-settings-off-", QSize(590, 350)));
    rows.push_back(builderRow("sheet-ai-settings-openai-", QSize(590, 530)));
    rows.push_back(builderRow("sheet-ai-advice-", QSize(680, 560)));
    rows.push_back(builderRow("sheet-ai-advice-failed-", QSize(680, 560)));
    rows.push_back(builderRow("sheet-ai-advice-earlier-", QSize(680, 560)));
    // The single-action plan sheet over the preview's exact-file action, at its ideal size.
    for (const char* phase : {"choosing-", "prepared-", "done-"}) {
        rows.push_back(builderRow(std::string("sheet-action-plan-") + phase, QSize(900, 800)));
    }
    // The combined plan sheet over the preview's executable actions, prepared and done.
    rows.push_back(builderRow("sheet-batch-plan-prepared-", QSize(720, 650)));
    rows.push_back(builderRow("sheet-batch-plan-done-", QSize(720, 650)));
    // The quick duplicate cleanup sheet at its ideal size: choosing, and a run under way.
    rows.push_back(builderRow("sheet-quick-cleanup-", QSize(1080, 720)));
    rows.push_back(builderRow("sheet-quick-cleanup-running-", QSize(1080, 720)));
    // The comparison sheets at their ideal sizes.
    rows.push_back(builderRow("sheet-comparison-", QSize(1040, 760)));
    rows.push_back(builderRow("sheet-folder-diff-", QSize(1120, 720)));
    rows.push_back(builderRow("sheet-folder-diff-empty-", QSize(1120, 720)));
    rows.push_back(builderRow("sheet-whats-new-", QSize(560, 460)));
    // The settings screen with empty settings, and after a failed deletion.
    rows.push_back(builderRow("settings-", QSize(590, 620)));
    rows.push_back(builderRow("settings-status-error-", QSize(590, 620)));
    return rows;
}

} // namespace

std::vector<QASnapshotRow> qaSnapshotPlan() {
    std::vector<QASnapshotRow> plan;
    for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
        for (QASnapshotRow row : rowsOfOneScheme()) {
            row.scheme = scheme;
            row.fileName = row.prefix + schemeName(scheme) + ".png";
            plan.push_back(std::move(row));
        }
    }
    return plan;
}

Timestamp qaSnapshotTime() {
    // 2026-03-14T09:30:01Z: the scan sweep's band then lies across the middle of its track.
    return Timestamp{1'773'480'601.0};
}

NativeScanProgress qaScanTheaterWalk() {
    NativeScanProgress progress;
    progress.stage = NativeScanStage::enumerating;
    progress.discoveredItems = 284'906;
    progress.discoveredFiles = 251'377;
    progress.allocatedBytes = 1'420'000'000'000;
    progress.currentPathHint = "~/Projekte";
    return progress;
}

NativeScanProgress qaScanTheaterProgress() {
    NativeScanProgress progress;
    progress.stage = NativeScanStage::verifyingDuplicates;
    progress.discoveredItems = 97'531;
    progress.discoveredFiles = 41'204;
    progress.allocatedBytes = 812'000'000'000;
    progress.currentPathHint = "~/Projekte/quorvane/build/\u2026";
    progress.verifiedDuplicateGroups = 1'284;
    progress.verifiedRedundantBytes = 18'600'000'000;
    return progress;
}

} // namespace quorvane::app
