#include "app/core/worker_bridge.h"

#include <QMetaObject>

namespace quorvane::app {

WorkerBridge::WorkerBridge(QObject* target)
    : m_guard(std::make_shared<Guard>()), m_receiver(std::make_unique<WorkerBridgeReceiver>()) {
    m_receiver->moveToThread(target->thread());
    m_receiver->m_guard = m_guard;
    m_guard->receiver = m_receiver.get();
}

WorkerBridge::~WorkerBridge() { close(); }

void WorkerBridge::close() {
    const std::lock_guard lock(m_guard->mutex);
    m_guard->alive = false;
    m_guard->receiver = nullptr;
    m_guard->pending.clear();
    // The receiver is deleted with the bridge; Qt drops a wake-up still queued for it.
}

bool WorkerBridge::Poster::post(std::function<void()> call) const {
    if (!m_guard) return false;
    const std::lock_guard lock(m_guard->mutex);
    if (!m_guard->alive) return false;
    m_guard->pending.push_back(std::move(call));
    // Only the first call into an empty queue wakes the receiver; the wake-up runs all that came since.
    if (m_guard->pending.size() == 1) {
        QMetaObject::invokeMethod(m_guard->receiver, "drain", Qt::QueuedConnection);
    }
    return true;
}

void WorkerBridge::drain(const std::shared_ptr<Guard>& guard) {
    // One call at a time, in posting order: a call may close the bridge (its owner deleted), and
    // then nothing after it may run.
    for (;;) {
        std::function<void()> call;
        {
            const std::lock_guard lock(guard->mutex);
            if (!guard->alive || guard->pending.empty()) return;
            call = std::move(guard->pending.front());
            guard->pending.pop_front();
        }
        call();
    }
}

void WorkerBridgeReceiver::drain() {
    if (auto guard = m_guard.lock()) WorkerBridge::drain(guard);
}

} // namespace quorvane::app
