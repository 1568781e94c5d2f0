/*
 * Starts and stops a timer from two sources: the show and hide calls its widget forwards, and the
 * activation changes of the top-level window, seen through an event filter. Hiding stops it
 * outright; the other paths decide afresh in updateTicking.
 */
#include "app/features/shared/views/active_window_ticker.h"

#include <utility>

#include <QEvent>
#include <QWidget>

namespace quorvane::app {

ActiveWindowTicker::ActiveWindowTicker(QWidget& widget, int intervalMilliseconds, Qt::TimerType type,
                                       std::function<void()> tick, std::function<void()> reactivated, bool enabled)
    : QObject(&widget), m_widget(widget), m_reactivated(std::move(reactivated)), m_enabled(enabled) {
    m_timer.setInterval(intervalMilliseconds);
    m_timer.setTimerType(type);
    connect(&m_timer, &QTimer::timeout, this, std::move(tick));
}

void ActiveWindowTicker::widgetShown() {
    QWidget* top = m_widget.window();
    // The widget may have moved to another window since it was last shown, so the filter moves
    // along.
    if (top != m_watchedWindow) {
        if (m_watchedWindow) m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = top;
        m_watchedWindow->installEventFilter(this);
    }
    updateTicking();
}

void ActiveWindowTicker::widgetHidden() { m_timer.stop(); }

bool ActiveWindowTicker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_watchedWindow && event->type() == QEvent::ActivationChange) {
        updateTicking();
        // Runs on gaining and on losing activation, after the timer is up to date.
        if (m_reactivated) m_reactivated();
    }
    return QObject::eventFilter(watched, event);
}

void ActiveWindowTicker::updateTicking() {
    if (m_enabled && m_widget.isVisible() && m_widget.window()->isActiveWindow()) {
        m_timer.start();
    } else {
        m_timer.stop();
    }
}

} // namespace quorvane::app
