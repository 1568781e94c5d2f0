#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "app/core/background_run.h"
#include "app/core/worker_bridge.h"
#include "app/features/cleanup/cleanup_failure_text.h"
#include "engine/cleanup/cleanup_execution_journal.h"
#include "engine/cleanup/cleanup_progress.h"

namespace quorvane::app {

// What a sheet tells the window once a run has ended: the actions whose plans completed, when
// anything may have left its place (an operation done, or an item left in the trash by a failed one);
// none when every item is where it was. Also for runs that ended partial or failed: their files
// that moved are gone from the scope all the same.
std::optional<std::vector<std::string>> executedReport(const std::vector<CleanupExecutionJournal>& journals);

// Whether a thrown preparation error is the proof that a sampled group's copies differ.
bool provedDifferent(const std::exception_ptr& thrown);

// A cleanup sheet's progress report: (completed, total, title) of the engine's progress callback.
struct CleanupProgressValue {
    std::int64_t completed = 0;
    std::int64_t total = 0;
    std::string title;
};

// What one cleanup engine call of a sheet does with its outcome. `work` runs on a worker and must
// hold only shared pointers and copies. `always` and `alwaysFailed` run on the main thread through
// the view model's poster, also when the sheet has closed meanwhile (the report of executed
// actions; what a refusal proved); `finished`, `failed` and `progress` are the sheet's part and run
// only while the sheet's run lives, after them.
template <class Result>
struct CleanupJob {
    std::function<Result(const CleanupProgress&)> work;
    std::function<void(const Result&)> always;
    std::function<void(const std::exception_ptr&)> alwaysFailed;
    std::function<void(Result)> finished;
    std::function<void(const std::string& message)> failed;
    std::function<void(const CleanupProgressValue&)> progress;
};

// One kind of cleanup engine call of a sheet (its preparation, its execution) on the app's
// BackgroundRun: its own worker, never detached, joined when it ends; nothing cancels it, and
// destroying this object (the sheet closing) neither stops nor waits for the work. Progress goes
// through a one-slot, newest-wins mailbox: a burst of reports while the main thread is busy reaches
// it as the newest one.
class CleanupRun {
public:
    // `owner`: the main-thread object whose part the outcome updates. `outliving`: a poster to an
    // object that outlives the sheet (the view model), for `always`.
    CleanupRun(QObject* owner, WorkerBridge::Poster outliving);
    ~CleanupRun();
    CleanupRun(const CleanupRun&) = delete;
    CleanupRun& operator=(const CleanupRun&) = delete;

    // False when no worker could be had; `failed` has then run with the reason.
    template <class Result>
    bool start(CleanupJob<Result> job);

    bool isRunning() const noexcept { return m_run.isRunning(); }

private:
    // Shared with the worker; read and written only on the main thread but for the mailbox.
    struct Shared {
        bool ownerAlive = true;
        // The newest start; an older run's outcome reaches only `always`.
        std::uint64_t generation = 0;
        bool ended = false; // guarded by mailboxMutex: no progress after the outcome
        std::mutex mailboxMutex;
        std::optional<CleanupProgressValue> newest;
        bool drainPosted = false;
    };

    // On the main thread: whether this outcome is the live owner's newest run's; stops its progress.
    static bool endsCurrent(Shared& shared, std::uint64_t generation);
    static CleanupProgress progressSink(const std::shared_ptr<Shared>& shared, const BackgroundRun::Context& context,
                                        std::function<void(const CleanupProgressValue&)> progress);

    BackgroundRun m_run;
    WorkerBridge::Poster m_outliving;
    std::shared_ptr<Shared> m_shared;
};

template <class Result>
bool CleanupRun::start(CleanupJob<Result> job) {
    struct Done {};
    auto shared = m_shared;
    auto outliving = m_outliving;
    const std::uint64_t generation = ++shared->generation;
    {
        std::lock_guard lock(shared->mailboxMutex);
        shared->ended = false;
        shared->newest.reset();
    }
    BackgroundRun::Job<Done> run;
    run.work = [shared, outliving, generation, work = std::move(job.work), always = std::move(job.always),
                alwaysFailed = std::move(job.alwaysFailed), finished = job.finished, failed = job.failed,
                progress = std::move(job.progress)](const BackgroundRun::Context& context) -> Done {
        const CleanupProgress sink = progressSink(shared, context, progress);
        try {
            Result result = work(sink);
            outliving.post([shared, generation, always, finished, result = std::move(result)]() mutable {
                if (always) always(result);
                if (endsCurrent(*shared, generation) && finished) finished(std::move(result));
            });
        } catch (const std::exception& error) {
            outliving.post([shared, generation, failed, alwaysFailed, message = describeCleanupFailure(error),
                            thrown = std::current_exception()] {
                if (alwaysFailed) alwaysFailed(thrown);
                if (endsCurrent(*shared, generation) && failed) failed(message);
            });
        }
        return Done{};
    };
    run.finished = [](Done) {};
    run.failed = [failed = job.failed](const BackgroundRun::Failure& failure) {
        // Only when no worker could be had: the work itself never throws out.
        if (failed) failed(failure.message);
    };
    return m_run.start(std::move(run));
}

} // namespace quorvane::app
