#include "app/features/workspace/startup_task.h"

#include "app/features/workspace/workspace_view_model.h"
#include "app/services/memory_pressure_monitor.h"

namespace quorvane::app {

void StartupTask::runOnce() {
    if (m_hasRun) return;
    m_hasRun = true;
    m_model.handleLaunchArgumentsIfNeeded();
    if (m_memoryMonitor) m_memoryMonitor->start();
    // Steps 3 to 5 (update check, automatic installation, what's-new marker) are not built yet;
    // they go here, after the memory monitor.
}

} // namespace quorvane::app
