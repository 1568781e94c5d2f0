/*
 * Holds the table that assigns each view mode a renderer and the inputs it may see, and applies
 * that table to real inputs. rendererSpecFor builds a row through common and switches on the rarer
 * flags afterwards. inputsTakenBy then reads the row's flags and chooses, field by field, between
 * the given value and a default-constructed one. A new optional input therefore needs a flag, a
 * setting in the rows that use it and a line in inputsTakenBy.
 */
#include "app/features/shared/renderer_spec.h"

namespace quorvane::app {

namespace {

// colour, label, zoom root, related, revision.
RendererSpec common(RendererKind kind, bool color, bool label, bool zoomRoot, bool related, bool revision) {
    // Flags without a parameter here, such as viewMode or zoomOut, stay false until the caller
    // sets them on the returned row.
    RendererSpec spec;
    spec.kind = kind;
    spec.colorMode = color;
    spec.labelMode = label;
    spec.zoomRootID = zoomRoot;
    spec.relatedNodeIDs = related;
    spec.revision = revision;
    return spec;
}

} // namespace

std::string_view name(RendererKind kind) noexcept {
    switch (kind) {
    case RendererKind::hierarchicalMap:
        return "hierarchicalMap";
    case RendererKind::outline:
        return "outline";
    case RendererKind::sunburst:
        return "sunburst";
    case RendererKind::icicle:
        return "icicle";
    case RendererKind::filesBySize:
        return "filesBySize";
    case RendererKind::typeCluster:
        return "typeCluster";
    case RendererKind::typeBars:
        return "typeBars";
    case RendererKind::voronoi:
        return "voronoi";
    case RendererKind::circlePacking:
        return "circlePacking";
    case RendererKind::sankey:
        return "sankey";
    case RendererKind::forceGraph:
        return "forceGraph";
    case RendererKind::radialTree:
        // This text and the next differ from their enumerators, so a name cannot be derived from
        // the enumerator's spelling.
        return "phyloTree";
    case RendererKind::spatial:
        return "filesystem3D";
    }
    // Reached only by a value outside the enumerators; without it such a call would run off the
    // end of the function.
    return "hierarchicalMap";
}

RendererSpec rendererSpecFor(TreemapViewMode mode) noexcept {
    switch (mode) {
    case TreemapViewMode::hierarchical:
    case TreemapViewMode::flat: {
        // Both modes share one renderer, which can tell them apart only by the view mode; with
        // that flag off, flat would arrive as the default, hierarchical.
        RendererSpec spec = common(RendererKind::hierarchicalMap, true, true, true, true, true);
        spec.viewMode = true;
        spec.showsMediaPreviews = true;
        return spec;
    }
    case TreemapViewMode::outline:
        return common(RendererKind::outline, true, false, true, true, true);
    case TreemapViewMode::sunburst: {
        RendererSpec spec = common(RendererKind::sunburst, true, true, true, true, true);
        spec.zoomOut = true;
        return spec;
    }
    case TreemapViewMode::icicle:
        return common(RendererKind::icicle, true, true, true, true, true);
    case TreemapViewMode::allFiles:
        return common(RendererKind::filesBySize, true, true, true, true, true);
    case TreemapViewMode::typeCluster:
        return common(RendererKind::typeCluster, false, true, true, true, true);
    case TreemapViewMode::typeBars:
        // Neither colour mode, label mode nor related nodes reach this renderer, so changing them
        // leaves its inputs equal; the sankey row is the same.
        return common(RendererKind::typeBars, false, false, true, false, true);
    case TreemapViewMode::voronoi:
        return common(RendererKind::voronoi, true, true, true, true, true);
    case TreemapViewMode::circlePacking:
        return common(RendererKind::circlePacking, true, true, true, true, true);
    case TreemapViewMode::sankey:
        return common(RendererKind::sankey, false, false, true, false, true);
    case TreemapViewMode::forceGraph:
        return common(RendererKind::forceGraph, true, true, true, true, true);
    case TreemapViewMode::phylo:
        return common(RendererKind::radialTree, true, true, true, true, true);
    case TreemapViewMode::spatial: {
        RendererSpec spec = common(RendererKind::spatial, true, false, true, true, true);
        // This flag and the next, like the sunburst's zoomOut, have no field in RendererInputs, so
        // inputsTakenBy does not consult them.
        spec.cameraProxy = true;
        spec.colorScheme = true;
        return spec;
    }
    }
    // The fallback resembles the hierarchical row but leaves view mode and media previews off.
    return common(RendererKind::hierarchicalMap, true, true, true, true, true);
}

RendererInputs inputsTakenBy(const RendererSpec& spec, const RendererInputs& inputs) {
    // Taking defaults from a fresh object keeps them in one place, the member initialisers of
    // RendererInputs.
    const RendererInputs defaults;
    RendererInputs taken;
    // These four assignments depend on no flag. Copying the node list copies a shared pointer, not
    // the nodes.
    taken.nodes = inputs.nodes;
    taken.sizeMode = inputs.sizeMode;
    taken.volumeCapacityBytes = inputs.volumeCapacityBytes;
    taken.palette = inputs.palette;
    taken.colorMode = spec.colorMode ? inputs.colorMode : defaults.colorMode;
    taken.labelMode = spec.labelMode ? inputs.labelMode : defaults.labelMode;
    taken.zoomRootID = spec.zoomRootID ? inputs.zoomRootID : defaults.zoomRootID;
    // The default is a pointer to an empty set, not null, so an input that is not taken can still
    // be dereferenced.
    taken.relatedNodeIDs = spec.relatedNodeIDs ? inputs.relatedNodeIDs : defaults.relatedNodeIDs;
    taken.revision = spec.revision ? inputs.revision : defaults.revision;
    taken.viewMode = spec.viewMode ? inputs.viewMode : defaults.viewMode;
    taken.showsMediaPreviews = spec.showsMediaPreviews ? inputs.showsMediaPreviews : defaults.showsMediaPreviews;
    return taken;
}

} // namespace quorvane::app
