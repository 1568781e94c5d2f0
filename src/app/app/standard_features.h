#pragma once

#include "app/features/workspace/views/workspace_view.h"

namespace quorvane::app {

// What the application's window shows: the standard renderers and sheets.
WorkspaceFeatures standardWorkspaceFeatures();

} // namespace quorvane::app
