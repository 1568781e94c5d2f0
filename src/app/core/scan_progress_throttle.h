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
// wins. A put asks its caller to post one drain only when no drain is pending and the value is
// worth waking the main thread for: the first, another stage than the last value taken, an
// aggregating value, or the first postInterval after the last post. The engine reports every few
// hundred items; a wake-up for each would cost the scan's threads more than the views gain, as the
// throttle admits a fraction of them. A value not posted waits in the slot for the next post,
// which takes the newest.
class ScanProgressMailbox {
public:
    static constexpr double postInterval = 0.05;

    explicit ScanProgressMailbox(ScanProgressThrottle::Clock clock = ScanProgressThrottle::steadySeconds);

    // Stores the value, replacing one not yet taken. True when a drain is to be posted.
    // After close() values are dropped and the result is false.
    bool put(const NativeScanProgress& value);
    // The waiting value, emptying the slot; the drain is no longer pending.
    std::optional<NativeScanProgress> take();
    // The scan has ended: nothing more is accepted; a value already waiting may still be taken.
    void close();

private:
    std::mutex m_mutex;
    std::optional<NativeScanProgress> m_slot;
    bool m_drainPending = false;
    std::optional<NativeScanStage> m_takenStage; // the last value taken
    double m_postedAt = 0;
    bool m_closed = false;
    ScanProgressThrottle::Clock m_clock;
};

} // namespace quorvane::app
