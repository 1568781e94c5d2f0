/*
 * Maps renderer kinds to the factories that make them, and supplies the overlay and scan theatre
 * factories that go with them. Widgets are created only when a factory is called with the
 * interaction, host or model it serves. Most entries point straight at a feature's own factory;
 * the nested treemap goes through a local wrapper that adds thumbnails and a context menu with a
 * preview.
 */
#include "app/app/standard_renderers.h"

#include "app/features/outline/views/outline_renderer.h"
#include "app/features/spatial/views/spatial_camera_buttons.h"
#include "app/features/spatial/views/spatial_renderer.h"
#include "app/features/sunburst_icicle/views/icicle_renderer.h"
#include "app/features/sunburst_icicle/views/sunburst_renderer.h"
#include "app/features/theater/views/scan_theater_view.h"
#include "app/services/media_thumbnail_provider.h"

#include "app/features/circle_packing/views/circle_packing_renderer.h"
#include "app/features/files_by_size/views/files_by_size_renderer.h"
#include "app/features/force_graph/views/force_graph_renderer.h"
#include "app/features/radial_tree/views/radial_tree_renderer.h"
#include "app/features/sankey/views/sankey_renderer.h"
#include "app/features/shared/views/node_context_menu.h"
#include "app/features/shared/views/quick_look_dialog.h"
#include "app/features/treemap/views/nested_treemap_renderer.h"
#include "app/features/type_bars/views/type_bars_renderer.h"
#include "app/features/type_clusters/views/type_cluster_renderer.h"
#include "app/features/voronoi/views/voronoi_renderer.h"
#include "app/services/system_desktop_services.h"

namespace quorvane::app {

namespace {

// The nested treemap keeps its own preview, so switching between the nested and the flat mode
// (one renderer) keeps it, while any other switch closes it with the renderer.
std::unique_ptr<TreemapRenderer> makeNestedTreemap(NodeInteraction& interaction, QWidget* parent) {
    auto renderer = makeNestedTreemapRenderer(interaction, parent);
    // The cast is unchecked: it relies on makeNestedTreemapRenderer returning a
    // NestedTreemapRenderer, so the two must change together.
    auto* map = static_cast<NestedTreemapRenderer*>(renderer.get());
    map->setThumbnailSource(MediaThumbnailProvider::shared());
    auto* quickLook = new QuickLookState(map);
    // Both captures are raw pointers. The handler is handed to the map itself, and the preview
    // state is tied to the same map, so neither is meant to be used after the renderer is gone.
    map->setContextMenuHandler([map, quickLook](const ScanNode& node, const QPoint& globalPos) {
        showNodeContextMenu(
            node, globalPos, systemDesktopServices(), [quickLook](const std::string& path) { quickLook->show(path); },
            map);
    });
    return renderer;
}

} // namespace

// A kind without a line here has no factory in the registry, so a new renderer must be entered as
// well as written.
RendererRegistry standardRenderers() {
    RendererRegistry registry;
    registry[RendererKind::hierarchicalMap] = makeNestedTreemap;
    registry[RendererKind::outline] = makeOutlineRenderer;
    registry[RendererKind::sunburst] = makeSunburstRenderer;
    registry[RendererKind::icicle] = makeIcicleRenderer;
    registry[RendererKind::filesBySize] = makeFilesBySizeRenderer;
    registry[RendererKind::typeCluster] = makeTypeClusterRenderer;
    registry[RendererKind::typeBars] = makeTypeBarsRenderer;
    registry[RendererKind::voronoi] = makeVoronoiRenderer;
    registry[RendererKind::circlePacking] = makeCirclePackingRenderer;
    registry[RendererKind::spatial] = makeSpatialRenderer;
    registry[RendererKind::sankey] = makeSankeyRenderer;
    registry[RendererKind::forceGraph] = makeForceGraphRenderer;
    registry[RendererKind::radialTree] = makeRadialTreeRenderer;
    return registry;
}

RendererOverlays standardRendererOverlays() {
    RendererOverlays overlays;
    // Only the spatial kind has an entry: its camera buttons, created on the host widget the
    // caller passes in.
    overlays[RendererKind::spatial] = [](QWidget& host) -> RendererOverlay* { return new SpatialCameraButtons(&host); };
    return overlays;
}

ScanTheaterFactory standardScanTheater() {
    return [](WorkspaceViewModel& model, QWidget* parent) -> ScanTheaterSlot* {
        // The stop action holds the model by reference, so the model must outlive the theatre.
        // With nullopt no fixed time is set, unlike in the QA snapshot.
        return new ScanTheaterView(
            model.scanSession(), [&model] { model.stopScan(); }, std::nullopt, parent);
    };
}

} // namespace quorvane::app
