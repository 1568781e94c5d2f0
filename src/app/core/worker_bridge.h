#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include <QObject>

namespace quorvane::app {

class WorkerBridgeReceiver;

// The one way background work reaches a main-thread object. Workers keep a Poster (a shared_ptr
// to the guard, never the object) and post calls; a call is queued under the guard's lock and runs
// on the object's thread only while the object is alive. The owner's destructor calls close()
// first, so no call is posted to, or run on, a dead object. Closing neither cancels nor waits for
// the work: a worker that outlives the object just has its calls dropped.
class WorkerBridge {
    struct Guard {
        std::mutex mutex;
        bool alive = true;
        // Calls wait here, not inside Qt's event: the handoff is then ordered by our own lock,
        // which the thread sanitizer sees (Qt's queue locking is invisible to it).
        std::deque<std::function<void()>> pending;
        WorkerBridgeReceiver* receiver = nullptr;
    };

public:
    class Poster {
    public:
        Poster() = default;
        // Queues the call for the target's thread. False (and nothing queued) once the bridge is closed.
        bool post(std::function<void()> call) const;

    private:
        friend class WorkerBridge;
        explicit Poster(std::shared_ptr<Guard> guard) : m_guard(std::move(guard)) {}
        std::shared_ptr<Guard> m_guard;
    };

    explicit WorkerBridge(QObject* target);
    ~WorkerBridge();
    WorkerBridge(const WorkerBridge&) = delete;
    WorkerBridge& operator=(const WorkerBridge&) = delete;

    Poster poster() const { return Poster(m_guard); }
    // Drops every later post and every queued call not yet run; waits only for a post in progress.
    void close();

private:
    friend class WorkerBridgeReceiver;
    static void drain(const std::shared_ptr<Guard>& guard);

    std::shared_ptr<Guard> m_guard;
    std::unique_ptr<WorkerBridgeReceiver> m_receiver;
};

// Lives on the target's thread and runs the queued calls there; one wake-up per empty-to-filled queue.
class WorkerBridgeReceiver final : public QObject {
    Q_OBJECT

public:
    Q_INVOKABLE void drain();

private:
    friend class WorkerBridge;
    std::weak_ptr<WorkerBridge::Guard> m_guard;
};

} // namespace quorvane::app
