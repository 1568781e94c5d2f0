#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include <QObject>

namespace quorvane::app {

// The one way background work reaches a main-thread object. Workers keep a Poster (a shared_ptr
// to the guard, never the object) and post calls; a call is queued to the object's thread under
// the guard's lock and runs there only while the object is alive. The owner's destructor calls
// close() first, so no call is posted to, or run on, a dead object. Closing neither cancels nor
// waits for the work: a worker that outlives the object just has its calls dropped.
class WorkerBridge {
    struct Guard {
        std::mutex mutex;
        bool alive = true;
        QObject* target = nullptr;
    };

public:
    class Poster {
    public:
        Poster() = default;
        // Queues the call on the target's thread. False (and nothing queued) once the bridge is closed.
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
    std::shared_ptr<Guard> m_guard;
};

} // namespace quorvane::app
