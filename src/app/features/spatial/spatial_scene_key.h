#pragma once

#include <string>

#include "app/design/app_appearance.h"
#include "app/features/shared/renderer_inputs.h"

namespace quorvane::app {

// What decides that the 3-D world is built anew: the node count, the zoom root ("root" for the
// top level), the colour mode, palette and size mode, whether the scheme is dark, and the
// snapshot revision, so a rescan or a filter that keeps the count still shows its own blocks.
std::string spatialSceneKey(const RendererInputs& inputs, ColorScheme scheme);

} // namespace quorvane::app
