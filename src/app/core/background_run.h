#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <QObject>

#include "app/core/scan_progress_throttle.h"
#include "app/core/worker_bridge.h"
#include "engine/support/cancellation.h"
#include "engine/vocabulary/native_scan_progress.h"

namespace quorvane::app {

// The text a failed run shows: an engine error's own (German) description, else a German line for
// a failure the program did not describe itself. A library's own words, an engine error's detail or
// a foreign exception's what(), go to standard error as one line (logLibraryDetail) and never into
// that text. A file operation's failure (PlatformError) is said in German with its cause; the
// system's English words go to the log.
std::string describe(const std::exception& error);

// An engine error's description that reached the app only as text (a cleanup batch's error): the
// system's English words of a failed file operation in it become their German cause, and the
// original goes to the log. Any other text comes back as it is.
std::string translatedErrorText(const std::string& description);

// Writes the library's own words that the error carries, if any, as one line to standard error.
void logLibraryDetail(const std::exception& error);

struct BackgroundFailure {
    std::string message;
    // The work ended through its token (a NativeScanError of kind cancelled).
    bool cancelled = false;
};

// A NativeScanError of kind cancelled is a cancellation; anything else a failure with its text.
BackgroundFailure failureOf(const std::exception& error);

// One kind of background work of a main-thread object (the scan, the comparison, …): one worker
// thread at a time, its cancellation token and a generation. Everything the work hands back runs on
// the owner's thread and only while its run is the current generation, so a superseded run's
// progress and outcome are dropped. A run ends with exactly one of finished(result) or
// failed(failure), after which it is no longer running.
//
// Nothing here waits for a worker. A worker still running when a newer run starts, when its run is
// stopped, or when this object is destroyed moves to the process's retired workers, which are
// joined once they end. At shutdown (shutDown()) they are cancelled and joined; one that does not
// end within a grace period (stuck in the kernel on a mount that no longer answers) is left
// behind, detached, for the process's exit to end.
class BackgroundRun {
public:
    using Failure = BackgroundFailure;

    // What the work sees on its worker thread. Copies stay valid after the run's owner is gone;
    // what they post is then dropped.
    class Context {
    public:
        const NativeScanCancellation& token() const noexcept { return *m_token; }
        // Queues a call for the owner's thread; it runs only while this run is the current one.
        void post(std::function<void()> call) const;
        // Hands a progress value over through the newest-wins mailbox; the owner's thread takes the
        // newest one through the throttle. Holds no part of the run, so an engine may keep it.
        NativeScanProgressHandler progressHandler() const;

    private:
        friend class BackgroundRun;
        struct Shared;
        std::shared_ptr<Shared> m_shared;
        std::shared_ptr<NativeScanCancellation> m_token;
    };

    template <class Result>
    struct Job {
        // On the worker thread.
        std::function<Result(const Context&)> work;
        // On the owner's thread, for the current generation only.
        std::function<void(Result)> finished;
        std::function<void(const Failure&)> failed;
        // Optional: the progress values the throttle admits, on the owner's thread.
        std::function<void(NativeScanProgress)> progress;
        // Optional: on the worker thread once the outcome is posted (release what the work held).
        std::function<void()> cleanup;
        // The worker, and every thread the work starts, yields the processors to the window's
        // thread (a scan); otherwise it runs at the owner's priority.
        bool utilityPriority = false;
    };

    explicit BackgroundRun(QObject* owner);
    ~BackgroundRun();
    BackgroundRun(const BackgroundRun&) = delete;
    BackgroundRun& operator=(const BackgroundRun&) = delete;

    // Starts a new generation on a fresh worker. A run still in flight is superseded (its outcome
    // dropped) but not cancelled; cancel() it first when it should stop. When no thread can be had,
    // failed() runs at once and false is returned.
    template <class Result>
    bool start(Job<Result> job);

    // Cancels the current run's token; its outcome still arrives (usually as cancelled).
    void cancel();
    // Cancels the current run and ends it at once: failed() runs now, as a cancellation, and
    // whatever the worker still delivers is dropped. The worker is retired to end in its own time,
    // which for one stuck in the kernel may be never. False (and nothing done) when no run is on.
    bool stop();
    // Drops whatever the current run still delivers, without cancelling it.
    void supersede();
    // True from start until the current run's outcome was delivered.
    bool isRunning() const noexcept { return m_running; }
    // The current run's token while it runs, else null.
    const std::shared_ptr<NativeScanCancellation>& token() const noexcept { return m_token; }
    std::uint64_t generation() const noexcept { return m_generation; }
    // For tests: the clock of the progress throttle of runs started from now on.
    void setProgressClock(ScanProgressThrottle::Clock clock) { m_clock = std::move(clock); }

    // Joins the retired workers that have ended. Never blocks on a running one.
    static void reapRetiredWorkers();
    // Waits for every retired worker, cancelling its token first when asked. Tests wait so for
    // work they release themselves.
    static void joinRetiredWorkers(bool cancelFirst);
    // At the program's end: cancels every retired worker and joins those that end within `grace`;
    // the rest are detached. True when every one was joined; false tells the program that a
    // thread it cannot wait for is still inside the process.
    static bool shutDown(std::chrono::milliseconds grace = kShutdownGrace);
    static constexpr std::chrono::milliseconds kShutdownGrace{5000};
    // For tests: the number of retired workers not yet joined.
    static std::size_t retiredWorkerCount();

private:
    // Type-erased start: `body` runs on the worker and returns the call that delivers its outcome.
    using FailureHandler = std::function<void(const Failure&)>;
    bool launch(std::function<std::function<void()>(const Context&)> body, std::function<void()> cleanup,
                std::function<void(NativeScanProgress)> progress, std::shared_ptr<const FailureHandler> failed,
                bool utilityPriority);
    void retireWorker();
    bool isCurrent(std::uint64_t generation) const noexcept { return generation == m_generation; }
    void ended(std::uint64_t generation);

    struct Worker;
    WorkerBridge m_bridge;
    std::unique_ptr<Worker> m_worker;
    std::shared_ptr<NativeScanCancellation> m_token;
    std::uint64_t m_generation = 0;
    bool m_running = false;
    // The current run's failure handler, for stop().
    std::shared_ptr<const FailureHandler> m_failed;
    ScanProgressThrottle::Clock m_clock = ScanProgressThrottle::steadySeconds;
};

template <class Result>
bool BackgroundRun::start(Job<Result> job) {
    const std::uint64_t generation = m_generation + 1;
    // Shared, not copied: a handler may hold much (the scan's snapshot to put back).
    auto failed = std::make_shared<const FailureHandler>(std::move(job.failed));
    auto body = [this, generation, work = std::move(job.work), finished = std::move(job.finished),
                 failed](const Context& context) -> std::function<void()> {
        std::optional<Result> result;
        Failure failure;
        try {
            result.emplace(work(context));
        } catch (const std::exception& error) {
            failure = failureOf(error);
        }
        if (result) {
            return [this, generation, finished, value = std::move(*result)]() mutable {
                if (!isCurrent(generation)) return;
                ended(generation);
                finished(std::move(value));
            };
        }
        return [this, generation, failed, failure = std::move(failure)] {
            if (!isCurrent(generation)) return;
            ended(generation);
            (*failed)(failure);
        };
    };
    return launch(std::move(body), std::move(job.cleanup), std::move(job.progress), std::move(failed),
                  job.utilityPriority);
}

} // namespace quorvane::app
