#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/support/cancellation.h"

using namespace quorvane;
using Clock = std::chrono::steady_clock;

TEST(Cancellation, CancelWakesEveryPausedWaiterWellBeforeTheDeadline) {
    NativeScanCancellation token;
    token.pause();
    std::atomic<int> returned{0};
    std::vector<std::jthread> threads;
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&] {
            token.blockWhilePaused();
            returned.fetch_add(1);
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(400)); // all three are waiting by now
    EXPECT_EQ(returned.load(), 0);
    const auto start = Clock::now();
    token.cancel();
    threads.clear(); // joins
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(200));
    EXPECT_EQ(returned.load(), 3);
    EXPECT_TRUE(token.isCancelled());
    EXPECT_FALSE(token.isPaused());
}

TEST(Cancellation, ResumeReleasesWaiters) {
    NativeScanCancellation token;
    token.pause();
    std::atomic<bool> done{false};
    std::jthread waiter([&] {
        token.blockWhilePaused();
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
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
