#pragma once

#include <cstdint>
#include <string>

#include "app/services/memory_pressure_monitor.h"

namespace quorvane::app {

// What the memory warning banner shows, read from the monitor and the paused flag.
struct MemoryBannerInput {
    MemoryPressureMonitor::Level level = MemoryPressureMonitor::Level::normal;
    std::int64_t footprintBytes = 0;
    std::int64_t installedBytes = 0;
    bool systemPressure = false;
    // The monitor's banner rule.
    bool monitorWantsBanner = false;
    bool isScanPaused = false;
};

MemoryBannerInput memoryBannerInputOf(const MemoryPressureMonitor& monitor, bool isScanPaused);

struct MemoryBannerContent {
    // Up while the monitor wants it or a scan is paused (also after "Ausblenden").
    bool visible = false;
    // "pause.circle.fill" while paused, else "memorychip".
    std::string symbol;
    // Filled through the string table; byte counts in the memory style.
    std::string message;
    // Red at critical, amber otherwise.
    bool critical = false;
    // "Scan fortsetzen" only while paused.
    bool showsResume = false;
};

MemoryBannerContent memoryBannerContent(const MemoryBannerInput& input);

} // namespace quorvane::app
