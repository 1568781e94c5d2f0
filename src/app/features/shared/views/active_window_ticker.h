#pragma once

#include <functional>

#include <QObject>
#include <QTimer>

class QWidget;

namespace quorvane::app {

// A decoration's timer that runs only while its widget is shown in the active window, so a hidden
// or inactive window costs nothing. The widget forwards its show and hide events; back in an active
// window `reactivated` runs (a repaint that catches up with the clock).
class ActiveWindowTicker final : public QObject {
public:
    ActiveWindowTicker(QWidget& widget, int intervalMilliseconds, Qt::TimerType type, std::function<void()> tick,
                       std::function<void()> reactivated, bool enabled = true);

    void widgetShown();
    void widgetHidden();
    bool isTicking() const { return m_timer.isActive(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateTicking();

    QWidget& m_widget;
    QTimer m_timer;
    QWidget* m_watchedWindow = nullptr;
    std::function<void()> m_reactivated;
    bool m_enabled;
};

} // namespace quorvane::app
