#include "app/core/animation_clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace quorvane::app {
namespace {

SteppedAnimationClock*& steppedClock() {
    static SteppedAnimationClock* clock = nullptr;
    return clock;
}

} // namespace

qint64 animationClockNow() {
    if (const SteppedAnimationClock* clock = steppedClock()) return clock->now();
    static const QElapsedTimer wall = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return wall.elapsed();
}

SteppedAnimationClock::SteppedAnimationClock() {
    Q_ASSERT(steppedClock() == nullptr);
    steppedClock() = this;
    install();
}

SteppedAnimationClock::~SteppedAnimationClock() {
    uninstall();
    steppedClock() = nullptr;
}

void SteppedAnimationClock::step(int milliseconds) {
    // An animation starts on a queued call, which queues the timer's own start in turn.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    m_now += milliseconds;
    advance();
    QCoreApplication::processEvents();
}

qint64 SteppedAnimationClock::elapsed() const { return isRunning() ? m_now - m_startedAt : 0; }

void SteppedAnimationClock::start() {
    // Qt counts its ticks from the driver's start: a new run of animations begins at no time passed.
    m_startedAt = m_now;
    QAnimationDriver::start();
}

} // namespace quorvane::app
