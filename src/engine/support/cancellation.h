#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace quorvane {

// The one way a caller stops or pauses long engine work on other threads. The polls that end work
// with the cancelled error are in engine/vocabulary/cancellation_poll.h. A fresh token per run;
// once cancelled it stays cancelled and is never paused.
class NativeScanCancellation {
public:
    NativeScanCancellation() = default;
    NativeScanCancellation(const NativeScanCancellation&) = delete;
    NativeScanCancellation& operator=(const NativeScanCancellation&) = delete;

    void cancel();
    void pause();
    void resume();
    bool isCancelled() const;
    bool isPaused() const;

    // Returns at once unless paused; otherwise waits until resumed or cancelled.
    void blockWhilePaused() const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_condition;
    // Written under the mutex; also readable without it, so a poll on a running token is lock-free.
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_paused{false};
};

} // namespace quorvane
