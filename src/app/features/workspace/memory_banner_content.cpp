/*
 * Turns the memory monitor's readings and the paused flag into the content of the warning banner.
 * memoryBannerInputOf copies the readings into a plain struct, and memoryBannerContent works from
 * that struct alone, so its rules can be exercised without a live monitor.
 */
#include "app/features/workspace/memory_banner_content.h"

#include "engine/text/byte_format.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

MemoryBannerInput memoryBannerInputOf(const MemoryPressureMonitor& monitor, bool isScanPaused) {
    MemoryBannerInput input;
    input.level = monitor.level();
    input.footprintBytes = monitor.footprintBytes();
    input.installedBytes = monitor.installedBytes();
    input.systemPressure = monitor.systemPressure();
    input.monitorWantsBanner = monitor.isBannerVisible();
    input.isScanPaused = isScanPaused;
    return input;
}

// Symbol, message and flags are filled in even when the banner is not visible, so callers have to
// look at visible first.
MemoryBannerContent memoryBannerContent(const MemoryBannerInput& input) {
    MemoryBannerContent content;
    content.visible = input.monitorWantsBanner || input.isScanPaused;
    content.critical = input.level == MemoryPressureMonitor::Level::critical;
    content.showsResume = input.isScanPaused;
    content.symbol = input.isScanPaused ? "pause.circle.fill" : "memorychip";
    const std::string footprint = formatMemoryBytes(input.footprintBytes);
    const std::string installed = formatMemoryBytes(input.installedBytes);
    // The order ranks the messages: a paused scan beats the critical level, which beats system
    // pressure. The last branch takes everything else, a normal level included. The critical flag
    // is set apart from this choice, so a scan paused at critical level shows the pause text with
    // critical still true.
    if (input.isScanPaused) {
        content.message = QVStrings::format("memory.scan_paused",
                                            "Scan automatisch pausiert \u2014 die App belegt %@ Arbeitsspeicher. "
                                            "Fortsetzen, wenn wieder Luft ist, oder App neu starten.",
                                            {footprint});
    } else if (content.critical) {
        // The arguments follow the order of the placeholders: footprint first, installed memory
        // second.
        content.message = QVStrings::format("memory.critical",
                                            "Die App belegt %@ von %@ Arbeitsspeicher. Bitte die App beenden und neu "
                                            "starten \u2014 laufende Bereinigungen vorher abschlie\u00dfen lassen.",
                                            {footprint, installed});
    } else if (input.systemPressure) {
        content.message = QVStrings::format(
            "memory.system_pressure",
            "Das System meldet Speicherdruck (App: %@). Ein Neustart der App gibt Speicher frei.", {footprint});
    } else {
        content.message = QVStrings::format("memory.elevated",
                                            "Die App belegt %@ von %@ Arbeitsspeicher \u2014 mehr als der "
                                            "Normalbetrieb braucht. Ein Neustart der App gibt den Speicher frei.",
                                            {footprint, installed});
    }
    return content;
}

} // namespace quorvane::app
