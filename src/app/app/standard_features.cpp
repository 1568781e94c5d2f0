#include "app/app/standard_features.h"

#include "app/app/standard_renderers.h"
#include "app/app/standard_sheets.h"

namespace quorvane::app {

WorkspaceFeatures standardWorkspaceFeatures() { return {standardRenderers(), &registerStandardSheets}; }

} // namespace quorvane::app
