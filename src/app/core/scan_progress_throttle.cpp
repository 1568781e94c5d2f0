/*
 * Thins out a scan's progress with two independent, mutex-guarded gates on an injectable clock.
 * The throttle judges a stage against the last one admitted; the mailbox keeps the newest value,
 * and its put and take alternate through the pending flag.
 */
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
    // A refusal leaves the stored time alone, so the interval runs from the last admitted value:
    // after one at 10.0, 10.1 is refused and 10.25 passes.
    if (m_lastStage && stage != NativeScanStage::aggregating && stage == *m_lastStage &&
        now - m_lastUpdateTime < minimumInterval) {
        return false;
    }
    m_lastStage = stage;
    m_lastUpdateTime = now;
    return true;
}

ScanProgressMailbox::ScanProgressMailbox(ScanProgressThrottle::Clock clock) : m_clock(std::move(clock)) {}

bool ScanProgressMailbox::put(const NativeScanProgress& value) {
    const std::lock_guard lock(m_mutex);
    if (m_closed) return false;
    // Stored before the checks below, so a false result still leaves this value for the next take.
    m_slot = value;
    if (m_drainPending) return false;
    const double now = m_clock();
    if (m_takenStage && value.stage == *m_takenStage && value.stage != NativeScanStage::aggregating &&
        now - m_postedAt < postInterval) {
        return false;
    }
    m_drainPending = true;
    m_postedAt = now;
    return true;
}

std::optional<NativeScanProgress> ScanProgressMailbox::take() {
    const std::lock_guard lock(m_mutex);
    m_drainPending = false;
    std::optional<NativeScanProgress> value = std::move(m_slot);
    m_slot.reset();
    if (value) m_takenStage = value->stage;
    return value;
}

void ScanProgressMailbox::close() {
    const std::lock_guard lock(m_mutex);
    m_closed = true;
}

} // namespace quorvane::app
