#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QTimer>

namespace quorvane::app {

// Tells a single click from the first half of a double click for the views that select on a click
// and zoom on a double click: the click's action waits out the double-click interval and is dropped
// when the second click comes. Main thread only.
class ClickDisambiguator {
public:
    using Action = std::function<void(const std::string& id)>;

    explicit ClickDisambiguator(Action onSingleClick);

    // A button press: the release after it is a click again.
    void press() noexcept { m_swallowRelease = false; }
    // A button release over `id` (none over empty space): its action runs after `intervalMs` unless
    // a double click comes first.
    void release(std::optional<std::string> id, int intervalMs);
    // The second click: the waiting click is dropped, and the release that follows is not a click.
    void doubleClick();
    bool isWaiting() const noexcept { return m_timer.isActive(); }

private:
    void commit();

    Action m_onSingleClick;
    QTimer m_timer;
    std::optional<std::string> m_id;
    bool m_swallowRelease = false;
};

} // namespace quorvane::app
