/*
 * Assembles the parts a workspace view is put together from. The toolbar and the theatre are
 * handed over as factories, so their widgets are created only once a view model and a parent
 * exist.
 */
#include "app/app/standard_features.h"

#include "app/app/standard_renderers.h"
#include "app/app/standard_sheets.h"
#include "app/features/toolbar/views/visualization_controls.h"

namespace quorvane::app {

WorkspaceFeatures standardWorkspaceFeatures() {
    WorkspaceFeatures features;
    features.renderers = standardRenderers();
    features.registerSheets = &registerStandardSheets;
    features.overlays = standardRendererOverlays();
    features.toolbar = [](WorkspaceViewModel& model, QWidget* parent) -> QWidget* {
        return new VisualizationControls(model.viewState(), model.scanSession(), parent);
    };
    features.theater = standardScanTheater();
    return features;
}

} // namespace quorvane::app
