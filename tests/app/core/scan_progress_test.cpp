#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <QObject>

#include "app/core/worker_bridge.h"
#include "fake_scan_runner.h"

namespace quorvane::app {
namespace {

using test::progressOf;
using test::ScanRunFixture;
using test::waitUntil;

TEST(ScanProgressThrottle, StageAndClockTable) {
    using S = NativeScanStage;
    struct Step {
        S stage;
        double clock;
        bool published;
    };
    // One throttle through the whole table: each row depends on the rows before it.
    const std::vector<Step> steps{
        {S::enumerating, 100.0, true},   // the first value
        {S::enumerating, 100.1, false},  // same stage within 0.2 s
        {S::enumerating, 100.19, false}, // still within
        {S::enumerating, 100.2, true},   // 0.2 s after the last publication
        {S::enumerating, 100.3, false},
        {S::screeningDuplicates, 100.31, true}, // a change of stage at once
        {S::screeningDuplicates, 100.35, false},
        {S::enumerating, 100.36, true}, // a change back is a change too
        {S::aggregating, 100.37, true}, // aggregating always
        {S::aggregating, 100.38, true},
        {S::aggregating, 100.39, true},
        {S::counting, 100.40, true},
        {S::counting, 100.59, false},
        {S::counting, 100.61, true},
    };
    double now = 0;
    ScanProgressThrottle throttle([&now] { return now; });
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        now = steps[i].clock;
        EXPECT_EQ(throttle.admit(steps[i].stage), steps[i].published);
    }
}

TEST(ScanProgressMailbox, APutAsksForADrainOnlyWhenNonePendsAndTheValueIsWorthAWakeUp) {
    using S = NativeScanStage;
    double now = 10;
    ScanProgressMailbox mailbox([&now] { return now; });
    EXPECT_EQ(mailbox.take(), std::nullopt);
    EXPECT_TRUE(mailbox.put(progressOf(S::enumerating, 1)));  // the first
    EXPECT_FALSE(mailbox.put(progressOf(S::enumerating, 2))); // a drain pends
    EXPECT_FALSE(mailbox.put(progressOf(S::screeningDuplicates, 3)));
    EXPECT_EQ(mailbox.take()->discoveredItems, 3); // the newest
    EXPECT_EQ(mailbox.take(), std::nullopt);

    // Same stage within the interval: kept for the next post, which takes the newest.
    now += 0.01;
    EXPECT_FALSE(mailbox.put(progressOf(S::screeningDuplicates, 4)));
    EXPECT_FALSE(mailbox.put(progressOf(S::screeningDuplicates, 5)));
    now += ScanProgressMailbox::postInterval;
    EXPECT_TRUE(mailbox.put(progressOf(S::screeningDuplicates, 6)));
    EXPECT_EQ(mailbox.take()->discoveredItems, 6);
    EXPECT_TRUE(mailbox.put(progressOf(S::verifyingDuplicates, 7))); // a change of stage at once
    EXPECT_EQ(mailbox.take()->discoveredItems, 7);
    EXPECT_FALSE(mailbox.put(progressOf(S::verifyingDuplicates, 8)));
    EXPECT_EQ(mailbox.take()->discoveredItems, 8); // a drain posted anyway finds it
    EXPECT_TRUE(mailbox.put(progressOf(S::aggregating, 9)));
    EXPECT_EQ(mailbox.take()->discoveredItems, 9);
    EXPECT_TRUE(mailbox.put(progressOf(S::aggregating, 10))); // every aggregating value at once

    mailbox.close();
    // A value already waiting may still be taken; nothing new is accepted.
    EXPECT_FALSE(mailbox.put(progressOf(S::enumerating, 11)));
    EXPECT_EQ(mailbox.take()->discoveredItems, 10);
    now += 1;
    EXPECT_FALSE(mailbox.put(progressOf(S::enumerating, 12)));
    EXPECT_EQ(mailbox.take(), std::nullopt);
}

TEST(ScanProgressMailbox, AFloodFromAnotherThreadNeverHasTwoDrainsPending) {
    // The protocol the view model follows: a put that asks for a drain posts one to the main thread.
    // Time runs fast here, so that every put finding no drain pending asks for one.
    std::atomic<std::int64_t> ticks{0};
    ScanProgressMailbox mailbox([&ticks] { return static_cast<double>(++ticks); });
    QObject target;
    WorkerBridge bridge(&target);
    const WorkerBridge::Poster poster = bridge.poster();
    std::atomic<int> pending{0};
    std::atomic<int> mostPending{0};
    std::atomic<std::int64_t> lastTaken{-1};
    std::atomic<bool> done{false};
    constexpr std::int64_t kValues = 100000;

    std::thread producer([&] {
        for (std::int64_t i = 0; i < kValues; ++i) {
            if (mailbox.put(progressOf(NativeScanStage::enumerating, i))) {
                const int now = ++pending;
                int seen = mostPending.load();
                while (now > seen && !mostPending.compare_exchange_weak(seen, now)) {
                }
                poster.post([&] {
                    --pending;
                    if (const auto value = mailbox.take()) lastTaken = value->discoveredItems;
                });
            }
        }
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return done.load() && pending.load() == 0; }));
    producer.join();
    EXPECT_EQ(mostPending.load(), 1);
    // Newest wins: the last value put is the last one taken.
    EXPECT_EQ(lastTaken.load(), kValues - 1);
}

TEST(ScanProgressFlow, AFloodInOneStagePublishesAtMostOncePerInterval) {
    ScanRunFixture fixture;
    const auto model = fixture.make();
    // The throttle's clock advances 10 µs with every value the engine reports: 100,000 values span 1 s.
    auto clock = std::make_shared<std::atomic<std::int64_t>>(0);
    model->setScanProgressClock([clock] { return static_cast<double>(clock->load()) * 1e-5; });
    fixture.runner->enqueue({.waits = false, .beforeWait = [clock](const NativeScanProgressHandler& progress) {
                                 for (std::int64_t i = 1; i <= 100000; ++i) {
                                     ++*clock;
                                     progress(progressOf(NativeScanStage::enumerating, i));
                                 }
                             }});
    fixture.settings().setInteger("scan.expectedItems::/t/root", 100000);

    std::vector<NativeScanProgress> published;
    test::onAnyConcernChange(*model, model.get(), [&] {
        const auto& progress = model->scanSession().scanProgress();
        if (progress && (published.empty() || published.back() != *progress)) published.push_back(*progress);
    });
    model->startScan("/t/root");
    ASSERT_TRUE(waitUntil([&] { return !model->scanSession().isScanning(); }));

    // The start's own value, then at most one per 0.2 s of the 1 s the flood took.
    ASSERT_GE(published.size(), 2u);
    EXPECT_EQ(published.front().discoveredItems, 0);
    EXPECT_LE(published.size(), 1u + 6u);
    for (std::size_t i = 1; i < published.size(); ++i) EXPECT_GT(published[i].discoveredItems, 0);
}

TEST(ScanProgressFlow, StageChangesAndAggregatingPublishAtOnce) {
    ScanRunFixture fixture;
    const auto model = fixture.make();
    model->setScanProgressClock([] { return 5.0; }); // frozen: only the rules that ignore time publish
    model->startScan("/t/root");
    ASSERT_TRUE(fixture.waitForScans(1));
    const auto call = fixture.runner->calls()[0];

    call.progress(progressOf(NativeScanStage::screeningDuplicates, 80, 40));
    ASSERT_TRUE(
        waitUntil([&] { return model->scanSession().scanProgress()->stage == NativeScanStage::screeningDuplicates; }));
    call.progress(progressOf(NativeScanStage::screeningDuplicates, 80, 60));
    ASSERT_TRUE(waitUntil([] { return true; }));
    EXPECT_EQ(model->scanSession().scanProgress()->discoveredFiles, 40);
    call.progress(progressOf(NativeScanStage::aggregating, 0));
    ASSERT_TRUE(waitUntil([&] { return model->scanSession().scanProgress()->stage == NativeScanStage::aggregating; }));
    fixture.runner->release(0);
    ASSERT_TRUE(waitUntil([&] { return !model->scanSession().isScanning(); }));
    EXPECT_EQ(model->scanSession().scanProgress(), std::nullopt);
}

} // namespace
} // namespace quorvane::app
