/*
 * Passes work from calling threads to one worker thread and brings back its completion or
 * exception. A caller queues a pointer to a job in its own frame and sleeps until the worker marks
 * it done. One mutex guards the queue and the job's outcome, but the work itself runs unlocked, so
 * others can queue meanwhile.
 */
#include "mcp/serial_worker.h"

namespace quorvane::mcp {

SerialWorker::SerialWorker() : m_thread([this](std::stop_token stop) { loop(stop); }) {}

SerialWorker::~SerialWorker() {
    m_thread.request_stop();
    m_thread.join();
}

void SerialWorker::submitAndWait(std::function<void()> work) {
    Job job{std::move(work), nullptr, false};
    std::unique_lock lock(m_mutex);
    m_queue.push_back(&job);
    m_wake.notify_one();
    m_finished.wait(lock, [&] { return job.done; });
    lock.unlock();
    if (job.failure) {
        std::rethrow_exception(job.failure);
    }
}

void SerialWorker::loop(std::stop_token stop) {
    for (;;) {
        Job* job = nullptr;
        {
            std::unique_lock lock(m_mutex);
            // A stop request ends the wait even with an empty queue; while jobs remain the
            // predicate holds, so they are drained first.
            m_wake.wait(lock, stop, [&] { return !m_queue.empty(); });
            if (m_queue.empty()) {
                return; // stop requested and nothing left
            }
            job = m_queue.front();
            m_queue.pop_front();
        }
        std::exception_ptr failure;
        try {
            job->work();
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard lock(m_mutex);
        job->failure = std::move(failure);
        job->done = true;
        // Waiting callers share this condition variable, each watching its own flag, so waking
        // just one could wake the wrong one.
        m_finished.notify_all();
    }
}

} // namespace quorvane::mcp
