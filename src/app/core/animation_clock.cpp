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
    QAnimationDriver::start();
    // A first tick at no time aligns Qt's last tick with this clock, whatever ran before it.
    advance();
}

SteppedAnimationClock::~SteppedAnimationClock() {
    QAnimationDriver::stop();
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

void SteppedAnimationClock::start() {
    if (!isRunning()) QAnimationDriver::start();
}

void SteppedAnimationClock::stop() {}

qint64 SteppedAnimationClock::elapsed() const { return m_now; }

} // namespace quorvane::app
