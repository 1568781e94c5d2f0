/*
 * Checks that a SerialWorker runs items from several threads one at a time on a thread other than
 * the caller's, hands results and exceptions back to the caller, and lets an item submit further
 * work. The last test shares one storage service between threads over a single saved snapshot. The
 * threads only count mistakes in atomics, which are read once they have been joined.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "mcp/serial_worker.h"
#include "mcp/server_failure.h"
#include "mcp_fixture.h"

using namespace quorvane;
using namespace quorvane::mcp;
using namespace quorvane::mcp::test;

namespace {

TEST(SerialWorker, RunsOneItemAtATimeWhateverTheNumberOfCallers) {
    SerialWorker worker;
    std::atomic<int> active{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> finished{0};
    std::vector<std::jthread> callers;
    for (int c = 0; c < 6; ++c) {
        callers.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                const int value = worker.run([&] {
                    // fetch_add returns the count before the addition, so anything but 0 means
                    // another item is still between its increment and its decrement.
                    if (active.fetch_add(1) != 0) {
                        overlaps.fetch_add(1);
                    }
                    // Keeps the item active long enough for an overlapping one to be caught.
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                    active.fetch_sub(1);
                    return i;
                });
                EXPECT_EQ(value, i);
                finished.fetch_add(1);
            }
        });
    }
    // Destroying a jthread joins it, so the counters are final when read: 6 callers with 20 items
    // each make 120.
    callers.clear();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(finished.load(), 120);
}

TEST(SerialWorker, AFailureReachesItsCallerWithItsTypeAndTheWorkerGoesOn) {
    SerialWorker worker;
    try {
        worker.run([]() -> int { throw ServerFailure::missingArgument("action_id"); });
        ADD_FAILURE() << "nothing thrown";
    } catch (const ServerFailure& failure) {
        EXPECT_EQ(failure.kind(), ServerFailure::Kind::missingArgument);
        EXPECT_EQ(failure.description(), "Missing required argument: action_id");
    }
    EXPECT_EQ(worker.run([] { return std::string("after"); }), "after");
}

TEST(SerialWorker, WorkOnTheWorkerMayRunMoreWorkWithoutWaitingForItself) {
    SerialWorker worker;
    const std::thread::id outer = worker.run([&] {
        // Called from inside an item: if this were queued behind the running item, both would wait
        // forever.
        const std::thread::id inner = worker.run([] { return std::this_thread::get_id(); });
        EXPECT_EQ(inner, std::this_thread::get_id());
        return inner;
    });
    EXPECT_NE(outer, std::this_thread::get_id());
}

class StorageServiceConcurrency : public ServiceTest {};

TEST_F(StorageServiceConcurrency, CallsFromManyThreadsEachGetTheirOwnAnswer) {
    ScanSnapshot snapshot = snapshotOf("scan-1", "/data", 1000);
    for (int i = 0; i < 40; ++i) {
        // Sizes fall as i grows, so the node at offset N is "nN"; the thread with c = 3 asks for
        // cursor "30" and must get "n30".
        snapshot.nodes.push_back(nodeOf("n" + std::to_string(i), "root", 1000 - i));
    }
    save(snapshot);
    std::vector<std::jthread> callers;
    std::atomic<int> wrong{0};
    for (int c = 0; c < 4; ++c) {
        callers.emplace_back([&, c] {
            for (int i = 0; i < 8; ++i) {
                const std::string cursor = std::to_string(c * 10);
                const Json page = dataOf(service->structure(Json{{"cursor", cursor}, {"limit", 1}}));
                if (page.at("nodes")[0].at("node_id") != "n" + cursor) {
                    wrong.fetch_add(1);
                }
                if (dataOf(service->listScopes(5, false)).size() != 1) {
                    wrong.fetch_add(1);
                }
                if (failureText([&] { service->compareHistory(std::nullopt); }) !=
                    "Missing required argument: scan_id or root_path") {
                    wrong.fetch_add(1);
                }
            }
        });
    }
    callers.clear();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
