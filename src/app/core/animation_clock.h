#pragma once

#include <QAnimationDriver>
#include <QtGlobal>

namespace quorvane::app {

// The time the application's animations run on, in milliseconds from an arbitrary start: Qt's
// animations and the renderers' own fades and moves read the same time line. It is the wall clock,
// unless a SteppedAnimationClock is alive.
qint64 animationClockNow();

// A stopwatch on the animation clock, for the renderers that time a fade or a move themselves.
class AnimationStopwatch {
public:
    void start() { m_started = animationClockNow(); }
    qint64 elapsed() const { return animationClockNow() - m_started; }

private:
    qint64 m_started = 0;
};

// A clock that moves only when stepped. While it lives, every animation of the application (Qt's
// through this driver, the renderers' through animationClockNow) advances by exactly the steps it is
// given and never by itself, however loaded the machine. One at a time, on the GUI thread.
class SteppedAnimationClock final : public QAnimationDriver {
public:
    SteppedAnimationClock();
    ~SteppedAnimationClock() override;
    SteppedAnimationClock(const SteppedAnimationClock&) = delete;
    SteppedAnimationClock& operator=(const SteppedAnimationClock&) = delete;

    // Delivers what is pending (an animation starts on a queued call), moves the time on by
    // `milliseconds` and brings every running animation to it.
    void step(int milliseconds);
    // The time since the clock was made, as the renderers read it.
    qint64 now() const noexcept { return m_now; }
    // The time since Qt last started the driver, as Qt's animation timer reads it.
    qint64 elapsed() const override;

protected:
    void start() override;

private:
    qint64 m_now = 0;
    qint64 m_startedAt = 0;
};

} // namespace quorvane::app
