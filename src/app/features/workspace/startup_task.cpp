#include "app/features/workspace/startup_task.h"

#include "app/features/workspace/workspace_view_model.h"

namespace quorvane::app {

void StartupTask::runOnce() {
    if (m_hasRun) return;
    m_hasRun = true;
    m_model.handleLaunchArgumentsIfNeeded();
    // Steps 2 to 5 (memory monitor start, update check, automatic installation, what's-new
    // marker) are not built yet; they go here, after the launch arguments.
}

} // namespace quorvane::app
