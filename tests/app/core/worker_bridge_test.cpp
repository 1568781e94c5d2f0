#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>

#include "app/core/worker_bridge.h"
#include "app_core_fixture.h"

namespace quorvane::app {
namespace {

// A main-thread object that owns a bridge, as the view model does.
class Receiver : public QObject {
public:
    Receiver() : bridge(this) {}
    ~Receiver() override { bridge.close(); }
    WorkerBridge bridge;
};

TEST(WorkerBridge, CallPostedFromAWorkerRunsOnTheObjectsThread) {
    Receiver receiver;
    QSignalSpy spy(&receiver, &QObject::objectNameChanged);
    std::atomic<bool> ranOnMainThread{false};
    const auto poster = receiver.bridge.poster();
    std::thread worker([&] {
        EXPECT_TRUE(poster.post([&] {
            ranOnMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            receiver.setObjectName("done");
        }));
    });
    worker.join();
    EXPECT_EQ(spy.count(), 0); // queued, not run on the worker
    ASSERT_TRUE(spy.wait(20000));
    EXPECT_TRUE(ranOnMainThread);
}

TEST(WorkerBridge, NothingRunsAfterTheObjectIsGone) {
    int runs = 0;
    WorkerBridge::Poster poster;
    {
        auto receiver = std::make_unique<Receiver>();
        poster = receiver->bridge.poster();
        // Queued while alive, delivered only after destruction.
        EXPECT_TRUE(poster.post([&runs] { ++runs; }));
    }
    EXPECT_FALSE(poster.post([&runs] { ++runs; }));
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(WorkerBridge::Poster().post([&runs] { ++runs; }));
}

TEST(WorkerBridge, ViewModelDestroyedWhileWorkRunsNeitherCancelsNorReceives) {
    test::WorkspaceFixture fixture;
    auto model = fixture.make();
    auto token = std::make_shared<NativeScanCancellation>();
    const auto poster = model->workerPoster();
    std::atomic<bool> stop{false};
    std::atomic<int> accepted{0};
    std::atomic<int> refused{0};
    std::atomic<int> ran{0};
    // The worker keeps only the token and the poster, and posts until told to stop.
    std::thread worker([token, poster, &stop, &accepted, &refused, &ran] {
        while (!stop) {
            if (poster.post([&ran] { ++ran; })) {
                ++accepted;
            } else {
                ++refused;
                if (refused > 100) break;
            }
            std::this_thread::yield();
        }
    });
    while (accepted < 50) std::this_thread::yield();
    QCoreApplication::processEvents();
    const int ranBefore = ran;
    EXPECT_GT(ranBefore, 0);
    model.reset();
    while (refused == 0) std::this_thread::yield();
    stop = true;
    worker.join();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(token->isCancelled());
    // Calls queued before destruction but not yet run are dropped with the object.
    EXPECT_LE(ran, accepted);
    const int ranAfter = ran;
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, ranAfter);
}

} // namespace
} // namespace quorvane::app
