#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QObject>

#include "app/services/memory_pressure_source.h"

class QTimer;

namespace quorvane::app {

// Watches the application's own memory footprint and the system's memory-pressure reports and
// publishes a three-step level; the window pauses a running scan when it turns critical. It never
// pauses, cancels or frees anything itself. Lives on the main thread.
class MemoryPressureMonitor final : public QObject {
    Q_OBJECT

public:
    enum class Level { normal, elevated, critical };

    struct Thresholds {
        std::int64_t elevatedBytes = 0;
        std::int64_t criticalBytes = 0;
        bool operator==(const Thresholds&) const = default;
    };
    // Half and three quarters of installed memory, at every size: a smaller machine or cgroup would
    // otherwise meet the kernel's OOM killer before any fixed threshold.
    static Thresholds thresholdsFor(std::int64_t installedBytes) noexcept;

    // What the monitor reads; each part defaults to the machine's.
    struct Probes {
        // The process's footprint in bytes (RssAnon + VmSwap), 0 when unknown.
        std::function<std::int64_t()> footprint;
        // Installed memory (the thresholds and the banner's text); 0 or less: the machine's.
        std::int64_t installedBytes = 0;
        // Builds the system notification at start().
        std::function<std::unique_ptr<MemoryPressureSource>(std::int64_t installedBytes)> source;
    };

    explicit MemoryPressureMonitor(QObject* parent = nullptr);
    explicit MemoryPressureMonitor(Probes probes, QObject* parent = nullptr);
    ~MemoryPressureMonitor() override;

    // Replaces the probes; only before start() (tests and the snapshot run fix them).
    void setProbes(Probes probes);

    Level level() const noexcept { return m_level; }
    std::int64_t footprintBytes() const noexcept { return m_footprintBytes; }
    bool systemPressure() const noexcept { return m_systemPressure; }
    const std::optional<std::int64_t>& dismissedAtBytes() const noexcept { return m_dismissedAtBytes; }
    std::int64_t installedBytes() const noexcept { return m_installedBytes; }
    const Thresholds& thresholds() const noexcept { return m_thresholds; }

    // Once: a sampling step at once, then one every 10 s, and the system notification. Later calls
    // do nothing.
    void start();
    bool isStarted() const noexcept { return m_timer != nullptr; }
    // The source built by start(); null before.
    MemoryPressureSource* pressureSource() const noexcept { return m_source.get(); }
    QTimer* samplingTimer() const noexcept { return m_timer; }

    // Hides the banner at the current footprint and forgets the system's report; the level stays.
    void dismissBanner();
    // The banner rule: never at normal; always before a dismissal and at critical; after a dismissal
    // at elevated only once the footprint has grown by more than half.
    bool isBannerVisible() const noexcept;
    static bool bannerVisible(Level level, const std::optional<std::int64_t>& dismissedAtBytes,
                              std::int64_t footprintBytes) noexcept;

    // One step as the timer runs it: the source's own check (an event when it says so), then the
    // sample. Public for tests.
    void step();
    // A system event: system pressure, then a sample. Public for tests.
    void handleSystemEvent();

signals:
    // After every sample and dismissal.
    void changed();
    // Only when a sample moved the level.
    void levelChanged(quorvane::app::MemoryPressureMonitor::Level level);

private:
    void sample();

    Probes m_probes;
    std::int64_t m_installedBytes = 0;
    Thresholds m_thresholds;
    Level m_level = Level::normal;
    std::int64_t m_footprintBytes = 0;
    bool m_systemPressure = false;
    std::optional<std::int64_t> m_dismissedAtBytes;
    QTimer* m_timer = nullptr;
    std::unique_ptr<MemoryPressureSource> m_source;
};

} // namespace quorvane::app
