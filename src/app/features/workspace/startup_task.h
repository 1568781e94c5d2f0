#pragma once

namespace quorvane::app {

class MemoryPressureMonitor;
class WorkspaceViewModel;

// What the main window does once when it first comes on screen, in this order:
//   1. the launch arguments go to the view model (a scan they start runs on without waiting);
//   2. the memory monitor starts (when one is given);
//   3.–5. the unforced update check, the automatic installation and the pending what's-new marker
//         join here, in that order, with their services.
class StartupTask {
public:
    explicit StartupTask(WorkspaceViewModel& model, MemoryPressureMonitor* memoryMonitor = nullptr)
        : m_model(model), m_memoryMonitor(memoryMonitor) {}

    // Runs the steps on the first call; later calls do nothing.
    void runOnce();
    bool hasRun() const noexcept { return m_hasRun; }

private:
    WorkspaceViewModel& m_model;
    MemoryPressureMonitor* m_memoryMonitor;
    bool m_hasRun = false;
};

} // namespace quorvane::app
