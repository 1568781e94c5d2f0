/*
 * Joins the node count, zoom root, display choices and revision into one string, which the
 * renderers compare with their last key to decide on a rebuild.
 */
#include "app/features/spatial/spatial_scene_key.h"

namespace quorvane::app {

std::string spatialSceneKey(const RendererInputs& inputs, ColorScheme scheme) {
    // A null node list counts as 0, the same as an empty one.
    std::string key = std::to_string(inputs.nodes ? inputs.nodes->size() : 0);
    key += '-';
    key += inputs.zoomRootID.value_or("root");
    key += '-';
    key += rawValue(inputs.colorMode);
    key += '-';
    key += AppTheme::rawValue(inputs.palette);
    key += '-';
    key += rawValue(inputs.sizeMode);
    key += '-';
    key += scheme == ColorScheme::dark ? "true" : "false";
    key += '-';
    key += std::to_string(inputs.revision);
    return key;
}

} // namespace quorvane::app
