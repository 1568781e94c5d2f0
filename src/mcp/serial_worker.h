#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

namespace quorvane::mcp {

// One thread that runs submitted work one item at a time, each to its end, in arrival order. A
// caller waits for its own item; whatever the item throws reaches the caller as the very same
// exception object.
class SerialWorker {
public:
    SerialWorker();
    // Finishes every item already submitted, then stops.
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    template <class F>
    auto run(F&& work) -> std::invoke_result_t<F&> {
        using Result = std::invoke_result_t<F&>;
        // Work already on this thread runs at once: waiting for itself would never end.
        if (std::this_thread::get_id() == m_thread.get_id()) {
            return work();
        }
        if constexpr (std::is_void_v<Result>) {
            submitAndWait([&] { work(); });
        } else {
            std::optional<Result> result;
            submitAndWait([&] { result.emplace(work()); });
            return std::move(*result);
        }
    }

private:
    // Lives in the caller's frame until the worker has marked it done; the worker touches it no more
    // after that, so the caller alone holds the result and any exception from then on.
    struct Job {
        std::function<void()> work;
        std::exception_ptr failure;
        bool done = false;
    };

    void submitAndWait(std::function<void()> work);
    void loop(std::stop_token stop);

    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::condition_variable m_finished;
    std::deque<Job*> m_queue;
    std::jthread m_thread; // last: starts after the queue exists
};

} // namespace quorvane::mcp
