#include "app/features/workspace/views/standard_renderers.h"

namespace quorvane::app {

RendererRegistry standardRenderers() {
    RendererRegistry registry;
    // One entry per renderer as it is built, for example:
    // registry[RendererKind::hierarchicalMap] = [](NodeInteraction& i, QWidget* p) { return ...; };
    return registry;
}

} // namespace quorvane::app
