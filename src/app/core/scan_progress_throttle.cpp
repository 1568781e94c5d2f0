#include "app/core/scan_progress_throttle.h"

#include <chrono>

namespace quorvane::app {

double ScanProgressThrottle::steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

ScanProgressThrottle::ScanProgressThrottle(Clock clock) : m_clock(std::move(clock)) {}

bool ScanProgressThrottle::admit(NativeScanStage stage) {
    const std::lock_guard lock(m_lock);
    const double now = m_clock();
    if (m_lastStage && stage != NativeScanStage::aggregating && stage == *m_lastStage &&
        now - m_lastUpdateTime < minimumInterval) {
        return false;
    }
    m_lastStage = stage;
    m_lastUpdateTime = now;
    return true;
}

bool ScanProgressMailbox::put(const NativeScanProgress& value) {
    const std::lock_guard lock(m_mutex);
    if (m_closed) return false;
    const bool wasEmpty = !m_slot.has_value();
    m_slot = value;
    return wasEmpty;
}

std::optional<NativeScanProgress> ScanProgressMailbox::take() {
    const std::lock_guard lock(m_mutex);
    std::optional<NativeScanProgress> value = std::move(m_slot);
    m_slot.reset();
    return value;
}

void ScanProgressMailbox::close() {
    const std::lock_guard lock(m_mutex);
    m_closed = true;
}

} // namespace quorvane::app
