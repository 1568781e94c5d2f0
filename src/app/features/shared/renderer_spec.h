#pragma once

#include <string_view>

#include "app/core/treemap_options.h"
#include "app/features/shared/renderer_inputs.h"

namespace quorvane::app {

// The visualisations a view mode can be drawn by. `hierarchicalMap` serves two view modes.
enum class RendererKind {
    hierarchicalMap,
    outline,
    sunburst,
    icicle,
    filesBySize,
    typeCluster,
    typeBars,
    voronoi,
    circlePacking,
    sankey,
    forceGraph,
    radialTree,
    spatial
};

std::string_view name(RendererKind kind) noexcept;

// Which renderer draws a view mode and which inputs beyond the common ones (nodes, size mode,
// palette, hover, selection, zoom-into) it takes. An input it does not take reaches it at its
// default, so no renderer can come to depend on one it was never meant to see.
struct RendererSpec {
    RendererKind kind = RendererKind::hierarchicalMap;
    bool colorMode = false;
    bool labelMode = false;
    bool zoomRootID = false;
    bool relatedNodeIDs = false;
    bool revision = false;
    bool viewMode = false;
    bool showsMediaPreviews = false;
    bool zoomOut = false;
    bool cameraProxy = false;
    bool colorScheme = false;
    bool operator==(const RendererSpec&) const = default;
};

RendererSpec rendererSpecFor(TreemapViewMode mode) noexcept;

// The inputs with every input the renderer kind does not take reset to its default.
RendererInputs inputsTakenBy(const RendererSpec& spec, const RendererInputs& inputs);

} // namespace quorvane::app
