#include "app/core/worker_bridge.h"

#include <QMetaObject>

namespace quorvane::app {

WorkerBridge::WorkerBridge(QObject* target) : m_guard(std::make_shared<Guard>()) { m_guard->target = target; }

WorkerBridge::~WorkerBridge() { close(); }

void WorkerBridge::close() {
    const std::lock_guard lock(m_guard->mutex);
    m_guard->alive = false;
    m_guard->target = nullptr;
}

bool WorkerBridge::Poster::post(std::function<void()> call) const {
    if (!m_guard) return false;
    const std::lock_guard lock(m_guard->mutex);
    if (!m_guard->alive) return false;
    // The target cannot go away while the lock is held: its destructor closes the bridge first.
    // Qt drops events queued for an object that is then deleted; the alive check covers a call
    // that reaches the event loop after close() but before the object's own destruction.
    QMetaObject::invokeMethod(
        m_guard->target,
        [guard = m_guard, call = std::move(call)] {
            {
                const std::lock_guard runLock(guard->mutex);
                if (!guard->alive) return;
            }
            call();
        },
        Qt::QueuedConnection);
    return true;
}

} // namespace quorvane::app
