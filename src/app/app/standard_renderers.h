#pragma once

#include "app/features/shared/views/renderer_registry.h"

namespace quorvane::app {

// The renderers the application draws with, one entry per renderer kind that exists.
RendererRegistry standardRenderers();

} // namespace quorvane::app
