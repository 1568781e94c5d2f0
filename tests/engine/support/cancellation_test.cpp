/*
 * Checks that a NativeScanCancellation token holds threads while paused and lets them go on cancel
 * or resume, and which state wins when calls follow one another. The blocking tests pause the
 * token first, start threads that publish their kernel thread id and then call blockWhilePaused(),
 * and act only once the kernel reports those threads asleep. So the wake-up they check is that of
 * a thread already blocked. The state table needs one thread only.
 */
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/support/cancellation.h"

using namespace quorvane;

namespace {

// A generous guard against a waiter that never wakes; no test asserts how fast anything is.
constexpr auto kHangGuard = std::chrono::seconds(60);

// The kernel's id rather than std::thread::id, because it names the thread's folder under
// /proc/self/task.
pid_t currentThreadID() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// True when the thread sleeps in the kernel (state "S"), as a waiter blocked on the token does.
bool isSleeping(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // The command name stands in parentheses and may itself hold spaces or ')', so the search runs
    // from the end: in "12 (a) b) S 1" the state is two characters after the last ')'. A thread
    // that is gone yields an empty text and counts as not sleeping.
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S';
}

// Waits until every thread has announced itself and sleeps: each has entered blockWhilePaused()
// (it announces itself just before) and blocks there.
bool waitUntilAllSleep(const std::vector<std::atomic<pid_t>>& tids) {
    const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
    for (;;) {
        bool all = true;
        for (const auto& tid : tids) all = all && tid.load() != 0 && isSleeping(tid.load());
        if (all) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool waitFor(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace

TEST(Cancellation, CancelWakesEveryPausedWaiter) {
    NativeScanCancellation token;
    token.pause();
    std::atomic<int> returned{0};
    std::vector<std::atomic<pid_t>> tids(3);
    // Declared after the token, the counter and the ids, so the threads are joined before what
    // they refer to is destroyed.
    std::vector<std::jthread> threads;
    for (auto& tid : tids) {
        threads.emplace_back([&] {
            tid = currentThreadID();
            token.blockWhilePaused();
            returned.fetch_add(1);
        });
    }
    ASSERT_TRUE(waitUntilAllSleep(tids));
    EXPECT_EQ(returned.load(), 0);
    token.cancel();
    EXPECT_TRUE(waitFor([&] { return returned.load() == 3; })) << returned.load() << " of 3 woke";
    if (returned.load() != 3) token.resume(); // do not hang the join below
    threads.clear();
    EXPECT_TRUE(token.isCancelled());
    EXPECT_FALSE(token.isPaused());
}

TEST(Cancellation, ResumeReleasesWaiters) {
    NativeScanCancellation token;
    token.pause();
    std::atomic<bool> done{false};
    std::vector<std::atomic<pid_t>> tids(1);
    std::jthread waiter([&] {
        tids[0] = currentThreadID();
        token.blockWhilePaused();
        done = true;
    });
    ASSERT_TRUE(waitUntilAllSleep(tids));
    EXPECT_FALSE(done.load());
    token.resume();
    waiter.join();
    EXPECT_TRUE(done.load());
    EXPECT_FALSE(token.isCancelled());
}
TEST(Cancellation, StateTable) {
    NativeScanCancellation running;
    running.resume();
    EXPECT_FALSE(running.isPaused());
    EXPECT_FALSE(running.isCancelled());
    running.blockWhilePaused(); // returns at once

    NativeScanCancellation cancelled;
    cancelled.cancel();
    // A pause after a cancel does not take, and the resume further down does not undo the cancel.
    // If either did, the blockWhilePaused() at the end of this part could hang, as no other thread
    // would release it.
    cancelled.pause();
    EXPECT_FALSE(cancelled.isPaused());
    EXPECT_TRUE(cancelled.isCancelled());
    cancelled.resume();
    cancelled.cancel();
    EXPECT_TRUE(cancelled.isCancelled());
    cancelled.blockWhilePaused();

    NativeScanCancellation paused;
    paused.pause();
    paused.pause();
    EXPECT_TRUE(paused.isPaused());
}
