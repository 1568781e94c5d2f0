#pragma once

#include <functional>
#include <mutex>
#include <optional>

#include "engine/vocabulary/native_scan_progress.h"
#include "engine/vocabulary/native_scan_stage.h"

namespace quorvane::app {

// Decides which progress values of one scan reach the views: the first value, every change of
// stage and every aggregating value at once, otherwise at most one value per minimumInterval.
class ScanProgressThrottle {
public:
    // Seconds on a monotonic clock.
    using Clock = std::function<double()>;

    static constexpr double minimumInterval = 0.2;

    // The steady clock of the process.
    static double steadySeconds();

    explicit ScanProgressThrottle(Clock clock = steadySeconds);

    // True when a value of this stage is to be published now; then it counts as the last one.
    bool admit(NativeScanStage stage);

private:
    std::mutex m_lock;
    double m_lastUpdateTime = 0;
    std::optional<NativeScanStage> m_lastStage;
    Clock m_clock;
};

// The one-slot handover of progress from the scan's threads to the main thread: the newest value
// wins. A put that fills the empty slot tells its caller to post one drain; the drain empties the
// slot, so at most one drain is ever pending however fast values arrive.
class ScanProgressMailbox {
public:
    // Stores the value, replacing one not yet taken. True when the slot was empty (post a drain).
    // After close() values are dropped and the result is false.
    bool put(const NativeScanProgress& value);
    // The waiting value, emptying the slot.
    std::optional<NativeScanProgress> take();
    // The scan has ended: nothing more is accepted; a value already waiting may still be taken.
    void close();

private:
    std::mutex m_mutex;
    std::optional<NativeScanProgress> m_slot;
    bool m_closed = false;
};

} // namespace quorvane::app
