/*
 * Turns two inputs, the process's footprint and the system's pressure reports, into one of three
 * levels and a banner decision. Timer ticks come in through step() and source events through
 * handleSystemEvent(), and both end in sample(), which sets the level and emits the signals. A
 * system report is latched in m_systemPressure and holds the level at elevated or above until
 * dismissBanner() clears it.
 */
#include "app/services/memory_pressure_monitor.h"

#include <QTimer>

#include "engine/support/memory_footprint.h"

namespace quorvane::app {

MemoryPressureMonitor::Thresholds MemoryPressureMonitor::thresholdsFor(std::int64_t installedBytes) noexcept {
    // For 10 bytes the limits are 5 and 2 * 3 + 2 * 3 / 4 = 7, the same as 30 / 4 rounded down.
    const std::int64_t installed = installedBytes > 0 ? installedBytes : 0;
    // Three quarters without overflowing near the top of the range.
    return {installed / 2, installed / 4 * 3 + installed % 4 * 3 / 4};
}

MemoryPressureMonitor::MemoryPressureMonitor(QObject* parent) : MemoryPressureMonitor(Probes{}, parent) {}

MemoryPressureMonitor::MemoryPressureMonitor(Probes probes, QObject* parent) : QObject(parent) {
    setProbes(std::move(probes));
}

MemoryPressureMonitor::~MemoryPressureMonitor() = default;

void MemoryPressureMonitor::setProbes(Probes probes) {
    // start() hands m_installedBytes to the source, so a later swap would leave source and
    // thresholds on different figures.
    if (isStarted()) return;
    m_probes = std::move(probes);
    if (!m_probes.footprint) m_probes.footprint = [] { return MemoryFootprint::current(); };
    if (!m_probes.source) {
        m_probes.source = [](std::int64_t installed) -> std::unique_ptr<MemoryPressureSource> {
            return std::make_unique<SystemMemoryPressureSource>(MemoryInfoFiles{}, installed);
        };
    }
    m_installedBytes = m_probes.installedBytes > 0 ? m_probes.installedBytes : installedMemoryBytes();
    m_thresholds = thresholdsFor(m_installedBytes);
}

void MemoryPressureMonitor::start() {
    if (isStarted()) return;
    m_timer = new QTimer(this);
    m_timer->setInterval(MemoryPressureConstants::kSamplingInterval);
    // Runs before m_source exists, so the first sample rests on the footprint alone.
    step();
    connect(m_timer, &QTimer::timeout, this, &MemoryPressureMonitor::step);
    m_timer->start();
    // The factory may return null; the footprint then drives the level by itself.
    m_source = m_probes.source(m_installedBytes);
    if (m_source) {
        connect(m_source.get(), &MemoryPressureSource::pressureReported, this,
                &MemoryPressureMonitor::handleSystemEvent);
    }
}

void MemoryPressureMonitor::step() {
    if (m_source && m_source->pressureAtStep()) m_systemPressure = true;
    sample();
}

void MemoryPressureMonitor::handleSystemEvent() {
    m_systemPressure = true;
    sample();
}

void MemoryPressureMonitor::sample() {
    m_footprintBytes = m_probes.footprint();
    Level next = Level::normal;
    if (m_footprintBytes >= m_thresholds.criticalBytes) {
        next = Level::critical;
    } else if (m_footprintBytes >= m_thresholds.elevatedBytes || m_systemPressure) {
        next = Level::elevated;
    }
    const bool moved = next != m_level;
    // Stored before the signals go out, so a slot that calls level() sees the new value.
    m_level = next;
    if (next == Level::normal) {
        m_dismissedAtBytes.reset();
        m_systemPressure = false;
    }
    emit changed();
    if (moved) emit levelChanged(next);
}

void MemoryPressureMonitor::dismissBanner() {
    m_dismissedAtBytes = m_footprintBytes;
    m_systemPressure = false;
    emit changed();
}

bool MemoryPressureMonitor::isBannerVisible() const noexcept {
    return bannerVisible(m_level, m_dismissedAtBytes, m_footprintBytes);
}

bool MemoryPressureMonitor::bannerVisible(Level level, const std::optional<std::int64_t>& dismissedAtBytes,
                                          std::int64_t footprintBytes) noexcept {
    if (level == Level::normal) return false;
    if (!dismissedAtBytes) return true;
    if (level == Level::critical) return true;
    const std::int64_t dismissed = *dismissedAtBytes;
    // Dismissed at 100 bytes, the banner stays hidden at 150 and returns at 151.
    return footprintBytes > dismissed + dismissed / 2;
}

} // namespace quorvane::app
