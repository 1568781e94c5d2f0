/*
 * Two flags change under one mutex, and a condition variable wakes the threads blocked on a pause
 * when it is resumed or cancelled.
 */
#include "engine/support/cancellation.h"

#include <chrono>

namespace quorvane {

void NativeScanCancellation::cancel() {
    {
        std::lock_guard lock(m_mutex);
        m_cancelled.store(true);
        m_paused.store(false);
    }
    m_condition.notify_all();
}

void NativeScanCancellation::pause() {
    std::lock_guard lock(m_mutex);
    // Checked under the mutex that cancel holds, so a pause racing with it cannot leave a
    // cancelled token paused.
    if (!m_cancelled.load()) {
        m_paused.store(true);
    }
}

void NativeScanCancellation::resume() {
    {
        std::lock_guard lock(m_mutex);
        m_paused.store(false);
    }
    m_condition.notify_all();
}

bool NativeScanCancellation::isCancelled() const { return m_cancelled.load(); }

bool NativeScanCancellation::isPaused() const { return m_paused.load(); }

void NativeScanCancellation::blockWhilePaused() const {
    // Keeps polls on a running token off the mutex.
    if (!m_paused.load()) {
        return;
    }
    std::unique_lock lock(m_mutex);
    while (m_paused.load() && !m_cancelled.load()) {
        // The deadline bounds a sleep even when a wake-up is missed.
        m_condition.wait_for(lock, std::chrono::milliseconds(250));
    }
}

} // namespace quorvane
