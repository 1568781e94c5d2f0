/*
 * Runs work on a fresh thread per run and hands its outcome and progress back to the owner's
 * thread through the bridge. launch() numbers the run, and what it delivers is checked against
 * m_generation, so raising that number is enough to drop whatever an older run still posts. A run
 * does not join its own thread: the thread moves with its end mark and token to one process-wide
 * list, which is reaped at later launches and emptied at shutdown. The functions at the top turn
 * exceptions into the text shown and send library and system wording to standard error.
 */
#include "app/core/background_run.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "app/core/system_error_text.h"
#include "engine/cleanup/cleanup_execution_error.h"
#include "engine/platform/thread_priority.h"
#include "engine/support/error.h"
#include "engine/support/platform_error.h"
#include "engine/text/qv_strings.h"
#include "engine/vocabulary/native_scan_error.h"

namespace quorvane::app {

namespace {

// Line breaks become blanks so that an entry stays one line. The text is joined before it is
// written because workers log too: failureOf() runs on their threads.
void logLine(std::string line) {
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::cerr << "quorvane: " + line + "\n" << std::flush;
}

// The journal's text names the failed write in the system's words: its German cause goes in.
std::string journalFailureText(const std::string& description) {
    // An error built with an empty cause yields the fixed lead-in, and what follows it in the
    // description is the cause. A description no longer than the lead-in, or one that starts
    // differently, comes back unchanged, which the caller takes as nothing translated.
    const std::string lead = CleanupExecutionError::journalUnavailable("").description();
    if (description.size() <= lead.size() || description.compare(0, lead.size(), lead) != 0) return description;
    const std::string underlying = description.substr(lead.size());
    const std::string german = platformErrorLineText(underlying);
    return german == underlying ? description : CleanupExecutionError::journalUnavailable(german).description();
}

} // namespace

// PlatformError is tested first, so such an error gets its own wording even if it also matches
// Error. A foreign exception shows only the general sentence; its what() goes to the log.
std::string describe(const std::exception& error) {
    logLibraryDetail(error);
    if (const auto* platform = dynamic_cast<const PlatformError*>(&error)) return platformErrorText(*platform);
    if (const auto* own = dynamic_cast<const Error*>(&error)) return translatedErrorText(own->description());
    return QVStrings::text("error.unexpected", "Ein unerwarteter Fehler ist aufgetreten.");
}

std::string translatedErrorText(const std::string& description) {
    std::string shown = journalFailureText(description);
    // The whole text is tried as a platform error line only when the journal form changed nothing.
    if (shown == description) shown = platformErrorLineText(description);
    if (shown != description) logLine(description);
    return shown;
}

void logLibraryDetail(const std::exception& error) {
    // A PlatformError's description is the system's English text: it is the line for the log.
    if (const auto* platform = dynamic_cast<const PlatformError*>(&error)) {
        logLine(platform->description());
        return;
    }
    const auto* own = dynamic_cast<const Error*>(&error);
    // An own error with description D and detail x is logged as "D (x)", and one without detail is
    // not logged at all.
    std::string line = own ? own->libraryDetail() : std::string(error.what());
    if (line.empty()) return;
    if (own) line = own->description() + " (" + line + ")";
    logLine(std::move(line));
}

BackgroundFailure failureOf(const std::exception& error) {
    BackgroundFailure failure;
    failure.message = describe(error);
    if (const auto* scan = dynamic_cast<const NativeScanError*>(&error)) {
        failure.cancelled = scan->kind() == NativeScanError::Kind::cancelled;
    }
    return failure;
}

namespace {

// Set by a worker as its last step; shutdown waits on it with a deadline, which a join cannot.
class WorkerEnd {
public:
    void mark() {
        {
            // The flag is set under the mutex, so a waiter cannot miss the change between testing
            // it and going to sleep.
            const std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_ended.notify_all();
    }
    bool done() {
        const std::lock_guard lock(m_mutex);
        return m_done;
    }
    bool waitUntil(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(m_mutex);
        // The predicate makes the result the flag itself: a spurious wake-up does not count, and a
        // worker that has already ended gives true even after the deadline.
        return m_ended.wait_until(lock, deadline, [this] { return m_done; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_done = false;
};

} // namespace

struct BackgroundRun::Worker {
    std::thread thread;
    // Shared with the worker's closure, so the worker can still mark its end after it was detached
    // and its list entry dropped.
    std::shared_ptr<WorkerEnd> end;
    // Kept apart from the run's m_token, which is cleared when the run ends or is superseded,
    // while a retired worker must still be cancellable.
    std::shared_ptr<NativeScanCancellation> token;
};

struct BackgroundRun::Context::Shared {
    WorkerBridge::Poster poster;
    BackgroundRun* run = nullptr;
    std::uint64_t generation = 0;
    std::shared_ptr<ScanProgressMailbox> mailbox;
    // On the owner's thread: takes the newest value and hands it on when the throttle admits it.
    std::function<void()> drain;
};

namespace {

// The workers of superseded, stopped and orphaned runs, until they are joined.
class RetiredWorkers {
public:
    // Destroying a joinable std::thread terminates the process, so whatever is still listed is
    // cancelled and joined here, without a deadline.
    ~RetiredWorkers() { joinAll(true); }

    void add(std::thread thread, std::shared_ptr<WorkerEnd> end, std::shared_ptr<NativeScanCancellation> token) {
        const std::lock_guard lock(m_mutex);
        m_entries.push_back({std::move(thread), std::move(end), std::move(token)});
    }

    void reap() {
        std::vector<Entry> ended;
        {
            const std::lock_guard lock(m_mutex);
            // Running workers move to the front and ended ones behind the split: running A, ended
            // B, running C becomes A, C | B, and only B is taken out. The joins then happen
            // outside the lock.
            const auto split = std::stable_partition(m_entries.begin(), m_entries.end(),
                                                     [](const Entry& entry) { return !entry.end->done(); });
            std::move(split, m_entries.end(), std::back_inserter(ended));
            m_entries.erase(split, m_entries.end());
        }
        // Each has marked its end, its last step: the joins return at once.
        for (Entry& entry : ended) entry.thread.join();
    }

    void joinAll(bool cancelFirst) {
        std::vector<Entry> all = takeAll(cancelFirst);
        for (Entry& entry : all) entry.thread.join();
    }

    bool joinWithin(std::chrono::milliseconds grace) {
        std::vector<Entry> all = takeAll(true);
        // One deadline serves all workers, so the grace bounds the whole wait and not each thread:
        // of 5000 ms, a first worker that takes 3000 leaves 2000 for the rest.
        const auto deadline = std::chrono::steady_clock::now() + grace;
        bool allEnded = true;
        for (Entry& entry : all) {
            if (entry.end->waitUntil(deadline)) {
                entry.thread.join();
            } else {
                // Stuck where no token reaches: the process's exit ends it, nothing waits for it.
                entry.thread.detach();
                allEnded = false;
            }
        }
        return allEnded;
    }

    std::size_t count() {
        const std::lock_guard lock(m_mutex);
        return m_entries.size();
    }

private:
    struct Entry {
        std::thread thread;
        std::shared_ptr<WorkerEnd> end;
        std::shared_ptr<NativeScanCancellation> token;
    };

    std::vector<Entry> takeAll(bool cancel) {
        std::vector<Entry> all;
        {
            const std::lock_guard lock(m_mutex);
            all.swap(m_entries);
        }
        // Every token is cancelled before the caller waits for the first thread, so the workers
        // wind down side by side.
        if (cancel) {
            for (Entry& entry : all) {
                if (entry.token) entry.token->cancel();
            }
        }
        return all;
    }

    std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

RetiredWorkers& retiredWorkers() {
    static RetiredWorkers workers;
    return workers;
}

} // namespace

void BackgroundRun::Context::post(std::function<void()> call) const {
    m_shared->poster.post([run = m_shared->run, generation = m_shared->generation, call = std::move(call)] {
        // Checked when the call runs, not when it is posted, since the run may be superseded in
        // between. m_running matters as well: a delivered outcome leaves the generation unchanged,
        // and a call arriving after it must be dropped.
        if (run->isCurrent(generation) && run->m_running) call();
    });
}

NativeScanProgressHandler BackgroundRun::Context::progressHandler() const {
    return [mailbox = m_shared->mailbox, poster = m_shared->poster,
            drain = m_shared->drain](const NativeScanProgress& progress) {
        if (mailbox->put(progress)) poster.post(drain);
    };
}

BackgroundRun::BackgroundRun(QObject* owner) : m_bridge(owner) {}

BackgroundRun::~BackgroundRun() {
    // From here on nothing the worker posts runs; the worker itself goes on to its end.
    m_bridge.close();
    // Retiring before reaping lets a worker that has already ended be joined right here.
    retireWorker();
    reapRetiredWorkers();
}

void BackgroundRun::cancel() {
    if (m_token) m_token->cancel();
}

bool BackgroundRun::stop() {
    if (!m_running) return false;
    if (m_token) m_token->cancel();
    // The outcome is the owner's now: nothing the worker delivers later is current.
    const std::shared_ptr<const FailureHandler> failed = std::move(m_failed);
    // Clears m_failed, which is why the handler was moved out first. The handler then runs with no
    // run in progress and may start a new one.
    supersede();
    retireWorker();
    if (failed && *failed) {
        Failure failure;
        failure.message = NativeScanError(NativeScanError::Kind::cancelled).description();
        failure.cancelled = true;
        (*failed)(failure);
    }
    return true;
}

void BackgroundRun::supersede() {
    // The worker stays in m_worker, uncancelled, until the next launch, a stop() of a later run or
    // the destructor retires it.
    ++m_generation;
    m_running = false;
    m_token.reset();
    m_failed = nullptr;
}

void BackgroundRun::ended(std::uint64_t generation) {
    if (!isCurrent(generation)) return;
    // The outcome calls built by start() come here before their handler, so the handler sees no
    // run in progress and may start the next one.
    m_running = false;
    m_token.reset();
    m_failed = nullptr;
}

void BackgroundRun::retireWorker() {
    if (!m_worker) return;
    retiredWorkers().add(std::move(m_worker->thread), std::move(m_worker->end), std::move(m_worker->token));
    m_worker.reset();
}

void BackgroundRun::reapRetiredWorkers() { retiredWorkers().reap(); }

void BackgroundRun::joinRetiredWorkers(bool cancelFirst) { retiredWorkers().joinAll(cancelFirst); }

bool BackgroundRun::shutDown(std::chrono::milliseconds grace) { return retiredWorkers().joinWithin(grace); }

std::size_t BackgroundRun::retiredWorkerCount() { return retiredWorkers().count(); }

bool BackgroundRun::launch(std::function<std::function<void()>(const Context&)> body, std::function<void()> cleanup,
                           std::function<void(NativeScanProgress)> progress,
                           std::shared_ptr<const FailureHandler> failed, bool utilityPriority) {
    retireWorker();
    reapRetiredWorkers();
    // Must give the number start() computed beforehand as m_generation + 1: from 4, both arrive at
    // 5. Nothing between the two may raise the counter, or the outcome would never count as
    // current.
    const std::uint64_t generation = ++m_generation;
    auto token = std::make_shared<NativeScanCancellation>();
    m_token = token;
    m_running = true;
    m_failed = failed;

    auto shared = std::make_shared<Context::Shared>();
    shared->poster = m_bridge.poster();
    shared->run = this;
    shared->generation = generation;
    shared->mailbox = std::make_shared<ScanProgressMailbox>();
    if (progress) {
        // Captures the mailbox and not the shared state: that state holds this function, and the
        // two would keep each other alive.
        shared->drain = [this, generation, mailbox = shared->mailbox,
                         throttle = std::make_shared<ScanProgressThrottle>(m_clock), progress = std::move(progress)] {
            // The value is taken before the checks, so the mailbox is emptied even when a stale
            // run's value or one the throttle refuses is dropped.
            std::optional<NativeScanProgress> value = mailbox->take();
            if (!value || !isCurrent(generation) || !m_running) return;
            if (throttle->admit(value->stage)) progress(std::move(*value));
        };
    } else {
        shared->drain = [mailbox = shared->mailbox] { mailbox->take(); };
    }
    Context context;
    context.m_shared = shared;
    context.m_token = token;
    auto end = std::make_shared<WorkerEnd>();

    // body is moved into the thread's closure but cleanup is copied, because the handler below
    // still has to call it when no thread can be created.
    try {
        std::thread thread(
            [context = std::move(context), body = std::move(body), cleanup = cleanup, end, utilityPriority]() mutable {
                // The worker is this run's alone and ends with it, so its priority goes with it.
                if (utilityPriority) (void)platform::runAtUtilityPriority();
                std::function<void()> deliver = body(context);
                const std::shared_ptr<Context::Shared> channel = context.m_shared;
                // The outcome is posted before the cleanup, so a slow release does not hold it
                // back. A progress call that runs after it finds the run ended and shows nothing.
                channel->poster.post(std::move(deliver));
                channel->mailbox->close();
                if (cleanup) cleanup();
                // Everything the work held is let go before the worker counts as ended.
                body = nullptr;
                cleanup = nullptr;
                context = Context();
                end->mark();
            });
        m_worker = std::make_unique<Worker>(Worker{std::move(thread), std::move(end), token});
    } catch (const std::system_error& error) {
        // No thread to be had: the run fails at once, like any other run that cannot proceed.
        if (cleanup) cleanup();
        // Ends the run before the handler is told and clears m_failed; the parameter keeps the
        // handler alive for the call below.
        ended(generation);
        Failure failure;
        failure.message = describe(error);
        if (*failed) (*failed)(failure);
        return false;
    }
    return true;
}

} // namespace quorvane::app
