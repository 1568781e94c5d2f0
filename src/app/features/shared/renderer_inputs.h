#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/treemap_options.h"
#include "app/design/treemap_palette.h"
#include "app/state/node_list_index.h"
#include "engine/model/scan_node.h"

namespace quorvane::app {

// What every visualisation draws from. The node list and the related set are shared with the view
// model's revision caches, so handing the inputs to a renderer on every repaint copies no node.
struct RendererInputs {
    std::shared_ptr<const std::vector<ScanNode>> nodes = std::make_shared<const std::vector<ScanNode>>();
    TreemapColorMode colorMode = TreemapColorMode::category;
    TreemapViewMode viewMode = TreemapViewMode::hierarchical;
    TreemapSizeMode sizeMode = TreemapSizeMode::logical;
    TreemapLabelMode labelMode = TreemapLabelMode::name;
    AppTheme::TreemapPalette palette = AppTheme::TreemapPalette::opsCockpit;
    // None is the top level (never "root").
    std::optional<std::string> zoomRootID;
    std::shared_ptr<const std::set<std::string>> relatedNodeIDs = std::make_shared<const std::set<std::string>>();
    bool showsMediaPreviews = false;
    // The scanned volume's capacity, the free-space tile's share is of; 0 when unknown.
    std::int64_t volumeCapacityBytes = 0;
    std::int64_t revision = 0;
    // The node list's index, kept with it by the view model; none where the inputs' owner keeps none.
    std::shared_ptr<const NodeListIndex> nodeIndex = nullptr;
};

// The inputs' index of their very node list, made at the first call; null when they carry none.
inline std::shared_ptr<const NodeIndex> nodeIndexOf(const RendererInputs& inputs) {
    return inputs.nodeIndex && inputs.nodeIndex->nodes() == inputs.nodes ? inputs.nodeIndex->index() : nullptr;
}
// Its children part, held by the inputs as long as they live; null when they carry no index.
inline const ChildIndex* childIndexOf(const RendererInputs& inputs) {
    const std::shared_ptr<const NodeIndex> index = nodeIndexOf(inputs);
    return index ? &index->childIndex() : nullptr;
}

// The only way a renderer changes anything: the shared hover and selection and the zoom requests.
// The panel binds it to the view model and its hover model; the comparison sheet to state of its own.
class NodeInteraction {
public:
    virtual ~NodeInteraction() = default;

    virtual const std::optional<std::string>& hoveredNodeID() const = 0;
    virtual void setHoveredNodeID(std::optional<std::string> id) = 0;
    virtual const std::optional<std::string>& selectedNodeID() const = 0;
    virtual void setSelectedNodeID(std::optional<std::string> id) = 0;
    virtual void zoomInto(const std::string& id) = 0;
    virtual void zoomOut() = 0;
};

} // namespace quorvane::app
