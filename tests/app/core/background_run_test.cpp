#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QThread>

#include "app/core/background_run.h"
#include "app_core_fixture.h"
#include "engine/platform/thread_priority.h"
#include "engine/vocabulary/native_scan_error.h"

namespace quorvane::app {
namespace {

using test::waitUntil;

// A gate the work waits at until the test opens it, honouring the run's token while it waits.
class Gate {
public:
    void open() {
        const std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    void wait(const NativeScanCancellation& token) {
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        m_changed.notify_all();
        while (!m_open) {
            if (token.isCancelled()) throw NativeScanError(NativeScanError::Kind::cancelled);
            m_changed.wait_for(lock, std::chrono::milliseconds(2));
        }
    }
    bool waitForWaiters(int count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_waiting >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    int m_waiting = 0;
};

// What reached the owner's thread, in order.
struct Log {
    std::vector<std::string> events;
    bool offMainThread = false;
    void add(std::string event) {
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) offMainThread = true;
        events.push_back(std::move(event));
    }
};

BackgroundRun::Job<std::string> gatedJob(Gate& gate, Log& log, std::string name) {
    BackgroundRun::Job<std::string> job;
    job.work = [&gate, name](const BackgroundRun::Context& context) {
        context.post([] {});
        gate.wait(context.token());
        return name;
    };
    job.finished = [&log](std::string result) { log.add("finished " + result); };
    job.failed = [&log, name](const BackgroundRun::Failure& failure) {
        log.add((failure.cancelled ? "cancelled " : "failed ") + name);
    };
    return job;
}

TEST(BackgroundRun, OlderGenerationsResultIsDropped) {
    QObject owner;
    BackgroundRun run(&owner);
    Gate first, second;
    Log log;
    ASSERT_TRUE(run.start(gatedJob(first, log, "first")));
    ASSERT_TRUE(first.waitForWaiters(1));
    ASSERT_TRUE(run.start(gatedJob(second, log, "second")));
    EXPECT_EQ(run.generation(), 2u);
    // The older run ends first, with a result: nobody hears of it.
    first.open();
    BackgroundRun::joinRetiredWorkers(false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(run.isRunning());
    second.open();
    ASSERT_TRUE(waitUntil([&] { return !run.isRunning(); }));
    BackgroundRun::joinRetiredWorkers(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(log.events, (std::vector<std::string>{"finished second"}));
    EXPECT_FALSE(log.offMainThread);
}

TEST(BackgroundRun, CancelThenRestartEndsTheOldRunQuietlyAndRunsTheNewOne) {
    QObject owner;
    BackgroundRun run(&owner);
    Gate first, second;
    Log log;
    ASSERT_TRUE(run.start(gatedJob(first, log, "first")));
    const auto firstToken = run.token();
    ASSERT_TRUE(first.waitForWaiters(1));
    run.cancel();
    EXPECT_TRUE(firstToken->isCancelled());
    ASSERT_TRUE(run.start(gatedJob(second, log, "second")));
    EXPECT_NE(run.token(), firstToken);
    EXPECT_FALSE(run.token()->isCancelled());
    // The old worker ends on its token and is joined without anybody waiting for it.
    BackgroundRun::joinRetiredWorkers(false);
    second.open();
    ASSERT_TRUE(waitUntil([&] { return !run.isRunning(); }));
    EXPECT_EQ(run.token(), nullptr);
    EXPECT_EQ(log.events, (std::vector<std::string>{"finished second"}));
}

TEST(BackgroundRun, CancelledRunStillReportsItsEndOnce) {
    QObject owner;
    BackgroundRun run(&owner);
    Gate gate;
    Log log;
    ASSERT_TRUE(run.start(gatedJob(gate, log, "only")));
    ASSERT_TRUE(gate.waitForWaiters(1));
    run.cancel();
    ASSERT_TRUE(waitUntil([&] { return !run.isRunning(); }));
    BackgroundRun::joinRetiredWorkers(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(log.events, (std::vector<std::string>{"cancelled only"}));
}

TEST(BackgroundRun, FailureIsDeliveredOnceOnTheMainThread) {
    QObject owner;
    BackgroundRun run(&owner);
    Log log;
    std::atomic<int> failures{0};
    BackgroundRun::Job<int> job;
    job.work = [](const BackgroundRun::Context&) -> int { throw std::runtime_error("kaputt"); };
    job.finished = [&log](int) { log.add("finished"); };
    job.failed = [&log, &failures](const BackgroundRun::Failure& failure) {
        ++failures;
        log.add("failed " + failure.message + (failure.cancelled ? " cancelled" : ""));
    };
    std::atomic<bool> cleanedUpOffMain{false};
    std::atomic<bool> cleanedUp{false};
    job.cleanup = [&cleanedUpOffMain, &cleanedUp] {
        cleanedUpOffMain = QThread::currentThread() != QCoreApplication::instance()->thread();
        cleanedUp = true;
    };
    ASSERT_TRUE(run.start(std::move(job)));
    EXPECT_TRUE(run.isRunning());
    ASSERT_TRUE(waitUntil([&] { return failures.load() > 0; }));
    BackgroundRun::joinRetiredWorkers(false);
    run.start(BackgroundRun::Job<int>{[](const BackgroundRun::Context&) { return 1; }, [](int) {},
                                      [](const BackgroundRun::Failure&) {}, nullptr, nullptr});
    ASSERT_TRUE(waitUntil([&] { return !run.isRunning(); }));
    EXPECT_EQ(failures.load(), 1);
    // A foreign exception's own words stay in the log; the user reads German.
    EXPECT_EQ(log.events, (std::vector<std::string>{"failed Ein unerwarteter Fehler ist aufgetreten."}));
    EXPECT_FALSE(log.offMainThread);
    // The worker cleans up after it posted the outcome: the main thread may see the failure first.
    ASSERT_TRUE(waitUntil([&] { return cleanedUp.load(); }));
    EXPECT_TRUE(cleanedUpOffMain);
}

TEST(BackgroundRun, ProgressGoesThroughTheMailboxAndStopsWithTheRun) {
    QObject owner;
    BackgroundRun run(&owner);
    double now = 0;
    run.setProgressClock([&now] { return now; });
    Gate gate;
    std::vector<std::int64_t> seen;
    BackgroundRun::Job<int> job;
    std::atomic<bool> reported{false};
    NativeScanProgressHandler kept;
    std::mutex keptMutex;
    job.work = [&](const BackgroundRun::Context& context) {
        const NativeScanProgressHandler handler = context.progressHandler();
        for (std::int64_t n = 1; n <= 50; ++n) {
            NativeScanProgress progress;
            progress.stage = NativeScanStage::enumerating;
            progress.discoveredItems = n;
            handler(progress);
        }
        {
            const std::lock_guard lock(keptMutex);
            kept = handler;
        }
        reported = true;
        gate.wait(context.token());
        return 0;
    };
    job.progress = [&seen](NativeScanProgress progress) { seen.push_back(progress.discoveredItems); };
    job.finished = [](int) {};
    job.failed = [](const BackgroundRun::Failure&) {};
    ASSERT_TRUE(run.start(std::move(job)));
    ASSERT_TRUE(waitUntil([&] { return reported.load() && !seen.empty(); }));
    // Newest wins: the first value the main thread took, then at most the newest one; the clock
    // stands still, so the throttle admits only the first of the stage.
    ASSERT_EQ(seen.size(), 1u);
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return !run.isRunning(); }));
    BackgroundRun::joinRetiredWorkers(false);
    // An engine that kept the handler reports after the end: nothing arrives.
    now = 10;
    NativeScanProgress late;
    late.stage = NativeScanStage::enumerating;
    late.discoveredItems = 99;
    {
        const std::lock_guard lock(keptMutex);
        kept(late);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(seen.size(), 1u);
}

TEST(BackgroundRun, DestructionWithARunInFlightNeitherCancelsNorDeliversAndTheWorkerIsJoined) {
    Gate gate;
    Log log;
    std::shared_ptr<NativeScanCancellation> token;
    {
        QObject owner;
        BackgroundRun run(&owner);
        ASSERT_TRUE(run.start(gatedJob(gate, log, "late")));
        token = run.token();
        ASSERT_TRUE(gate.waitForWaiters(1));
    }
    EXPECT_FALSE(token->isCancelled());
    EXPECT_GE(BackgroundRun::retiredWorkerCount(), 1u);
    gate.open();
    BackgroundRun::joinRetiredWorkers(false);
    EXPECT_EQ(BackgroundRun::retiredWorkerCount(), 0u);
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.events.empty());
}

TEST(BackgroundRun, ShutdownCancelsAndJoinsTheRetiredWorkers) {
    Gate gate;
    Log log;
    {
        QObject owner;
        BackgroundRun run(&owner);
        ASSERT_TRUE(run.start(gatedJob(gate, log, "orphan")));
        ASSERT_TRUE(gate.waitForWaiters(1));
    }
    // The gate never opens: only the cancellation ends the work.
    EXPECT_TRUE(BackgroundRun::shutDown());
    EXPECT_EQ(BackgroundRun::retiredWorkerCount(), 0u);
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.events.empty());
}

// Work that waits where no token reaches, as a worker in a system call on a mount that stopped
// answering: only the test lets it go.
struct StuckWork {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    bool ended = false;

    void enterAndWait() {
        std::unique_lock lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [this] { return released; });
    }
    bool waitFor(bool StuckWork::*flag) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [&] { return this->*flag; });
    }
    void set(bool StuckWork::*flag) {
        const std::lock_guard lock(mutex);
        this->*flag = true;
        changed.notify_all();
    }
};

BackgroundRun::Job<std::string> stuckJob(const std::shared_ptr<StuckWork>& stuck, Log& log, std::string name) {
    BackgroundRun::Job<std::string> job;
    job.work = [stuck, name](const BackgroundRun::Context&) {
        stuck->enterAndWait();
        return name;
    };
    job.finished = [&log](std::string result) { log.add("finished " + result); };
    job.failed = [&log, name](const BackgroundRun::Failure& failure) {
        log.add((failure.cancelled ? "cancelled " : "failed ") + name);
    };
    // The worker's last touch of the work: after it, nothing of the test is reached.
    job.cleanup = [stuck] { stuck->set(&StuckWork::ended); };
    return job;
}

// Stopping ends the run at once as cancelled, even with its worker stuck; a later run shows its own
// outcome, and the stuck one's, when it finally comes, is dropped.
TEST(BackgroundRun, StopEndsTheRunAtOnceAndItsLateOutcomeIsDropped) {
    QObject owner;
    BackgroundRun run(&owner);
    auto stuck = std::make_shared<StuckWork>();
    Log log;
    ASSERT_TRUE(run.start(stuckJob(stuck, log, "stuck")));
    const auto stuckToken = run.token();
    ASSERT_TRUE(stuck->waitFor(&StuckWork::entered));

    EXPECT_TRUE(run.stop());
    EXPECT_EQ(log.events, (std::vector<std::string>{"cancelled stuck"}));
    EXPECT_FALSE(run.isRunning());
    EXPECT_EQ(run.token(), nullptr);
    EXPECT_TRUE(stuckToken->isCancelled());
    EXPECT_FALSE(run.stop());

    Gate gate;
    ASSERT_TRUE(run.start(gatedJob(gate, log, "next")));
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return !run.isRunning(); }));
    stuck->set(&StuckWork::released);
    BackgroundRun::joinRetiredWorkers(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(log.events, (std::vector<std::string>{"cancelled stuck", "finished next"}));
    EXPECT_FALSE(log.offMainThread);
}

// At the program's end a worker that does not end within the grace period is left behind: the
// shutdown returns and says so, and nothing of it is delivered.
TEST(BackgroundRun, ShutdownLeavesAStuckWorkerBehind) {
    auto stuck = std::make_shared<StuckWork>();
    Log log;
    {
        QObject owner;
        BackgroundRun run(&owner);
        ASSERT_TRUE(run.start(stuckJob(stuck, log, "stuck")));
        ASSERT_TRUE(stuck->waitFor(&StuckWork::entered));
    }
    EXPECT_FALSE(BackgroundRun::shutDown(std::chrono::milliseconds(50)));
    EXPECT_EQ(BackgroundRun::retiredWorkerCount(), 0u);
    // Let go, the detached worker ends on its own.
    stuck->set(&StuckWork::released);
    ASSERT_TRUE(stuck->waitFor(&StuckWork::ended));
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.events.empty());
}

// A run at utility priority works, and starts its own threads, below the owner's priority; any
// other run works at the owner's, which neither changes.
TEST(BackgroundRun, UtilityRunsYieldToTheOwnersThread) {
    QObject owner;
    BackgroundRun run(&owner);
    const int ownerNice = platform::currentNiceValue();
    for (const bool utility : {false, true}) {
        std::atomic<int> workerNice{-100};
        std::atomic<int> startedNice{-100};
        BackgroundRun::Job<int> job;
        job.utilityPriority = utility;
        job.work = [&](const BackgroundRun::Context&) {
            workerNice = platform::currentNiceValue();
            std::thread([&] { startedNice = platform::currentNiceValue(); }).join();
            return 0;
        };
        job.finished = [](int) {};
        job.failed = [](const BackgroundRun::Failure&) {};
        ASSERT_TRUE(run.start(std::move(job)));
        ASSERT_TRUE(waitUntil([&] { return !run.isRunning(); }));
        BackgroundRun::joinRetiredWorkers(false);
        const int expected = utility ? std::max(ownerNice, platform::kUtilityNiceValue) : ownerNice;
        EXPECT_EQ(workerNice.load(), expected) << utility;
        EXPECT_EQ(startedNice.load(), expected) << utility;
    }
    EXPECT_EQ(platform::currentNiceValue(), ownerNice);
}

} // namespace
} // namespace quorvane::app
