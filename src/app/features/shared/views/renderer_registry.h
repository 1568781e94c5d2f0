#pragma once

#include <map>

#include "app/features/shared/renderer_spec.h"
#include "app/features/shared/views/treemap_renderer.h"

namespace quorvane::app {

// How the visualisation host builds the renderer of a kind; a kind without an entry is drawn as a
// bare canvas.
using RendererRegistry = std::map<RendererKind, RendererFactory>;

} // namespace quorvane::app
