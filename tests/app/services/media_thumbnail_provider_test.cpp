/*
 * Checks the thumbnail provider's queueing, caching, failure memory, time limit and eviction, with
 * a recording generator in place of real decoding in all tests but the last. The recorder notes a
 * path, raises its counter and then blocks at a gate, so a test can wait on the counter to know
 * which generations are under way and open the gate to let them end. Answers come back through
 * callbacks, which the tests await with waitUntil. Gate and recorder belong to the fixture and
 * outlive the provider, which is a local of each test body.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QImage>
#include <QSignalSpy>

#include "app/services/media_thumbnail_provider.h"
#include "app_core_fixture.h"
#include "support/temp_tree.h"

namespace quorvane::app {
namespace {

using test::waitUntil;

// Holds generations until opened; opened again on its way out so no pool thread stays blocked.
class ThumbGate {
public:
    ~ThumbGate() { open(); }
    void open() {
        const std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    // The predicate makes this return at once when the gate was opened earlier. There is no way to
    // close a gate again, so one open() lets through current and later callers alike.
    void pass() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

// A generator that records each path it is given and answers `side` × `side` (none for "bad" paths).
struct ThumbRecorder {
    std::mutex mutex;
    std::vector<std::string> paths;
    // Raised after the path is stored and before any gate. Once it reads n, n paths are in
    // `paths`, even if their generations are still blocked.
    std::atomic<int> calls{0};
    ThumbGate* gate = nullptr;
    ThumbGate* waitGate = nullptr; // when set, holds the "wait" paths instead of `gate`
    // The cache cost follows from this: 100 × 100 pixels at 4 bytes are 40000 per image.
    int side = 100;

    // The returned function keeps a pointer to this recorder and runs on the provider's threads,
    // so the recorder must outlive the provider it is given to.
    MediaThumbnailProvider::Generator generator() {
        return [this](const MediaThumbnailProvider::Job& job) -> std::optional<QImage> {
            {
                // Locked for the append only. Holding the mutex across the gate would stop other
                // threads from recording their paths and the test from reading them.
                const std::lock_guard lock(mutex);
                paths.push_back(job.path);
            }
            ++calls;
            if (waitGate && job.path.find("wait") != std::string::npos) {
                waitGate->pass();
            } else if (gate && job.path.find("free") == std::string::npos) {
                gate->pass();
            }
            // Decided after the gates, so a failing path can be held back like a good one.
            if (job.path.find("bad") != std::string::npos) return std::nullopt;
            QImage image(side, side, QImage::Format_RGB32);
            image.fill(Qt::red);
            return image;
        };
    }
};

// Only the scope folder is created. The recorder goes by the path text and never opens a file, so
// names such as a.jpg need not exist on disk.
class MediaThumbnails : public ::testing::Test {
protected:
    MediaThumbnails() { tree.mkdir("scope"); }
    std::string path(const std::string& name) const { return tree.path("scope/" + name); }

    ::quorvane::test::TempTree tree;
    ThumbGate gate;
    ThumbRecorder recorder;
};

// Both callbacks and the plain request come in while the gate is shut, so they must join the
// generation already running.
TEST_F(MediaThumbnails, ConcurrentRequestsShareOneGenerationAndTheCacheAnswersAtOnce) {
    recorder.gate = &gate;
    MediaThumbnailProvider provider(recorder.generator());
    provider.setScope(tree.root() + "/scope");
    QSignalSpy arrived(&provider, &ThumbnailSource::thumbnailArrived);
    std::vector<std::optional<QImage>> answers;
    provider.thumbnail(path("a.jpg"), [&](std::optional<QImage> image) { answers.push_back(std::move(image)); });
    provider.thumbnail(path("a.jpg"), [&](std::optional<QImage> image) { answers.push_back(std::move(image)); });
    // Without a callback the call returns what the cache holds, which is nothing while the
    // generation is blocked.
    EXPECT_FALSE(provider.thumbnail(path("a.jpg")));
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(recorder.calls.load(), 1);
    EXPECT_EQ(provider.generationsStarted(), 1u);
    ASSERT_TRUE(answers[0] && answers[1]);
    EXPECT_EQ(answers[0]->size(), QSize(100, 100));
    // The signal is sent once per finished image, not once per waiting request.
    EXPECT_EQ(arrived.count(), 1);
    EXPECT_EQ(arrived.front().front().toString().toStdString(), path("a.jpg"));
    EXPECT_EQ(provider.cacheCost(), 40000);

    bool answeredAtOnce = false;
    // The callback has to run inside the call itself: nothing waits between this line and the
    // check, so a later answer would leave the flag false.
    provider.thumbnail(path("a.jpg"), [&](std::optional<QImage> image) { answeredAtOnce = image.has_value(); });
    EXPECT_TRUE(answeredAtOnce);
    EXPECT_TRUE(provider.thumbnail(path("a.jpg")));
    EXPECT_EQ(recorder.calls.load(), 1);
}

TEST_F(MediaThumbnails, AFailureIsNotRetriedUntilForgotten) {
    MediaThumbnailProvider provider(recorder.generator());
    provider.setScope(tree.root() + "/scope");
    EXPECT_FALSE(provider.thumbnail(path("bad.jpg")));
    ASSERT_TRUE(waitUntil([&] { return provider.hasFailed(path("bad.jpg")); }));
    // Stands for a view that asks again on each repaint; a remembered failure must not start new
    // work each time.
    for (int frame = 0; frame < 5; ++frame) EXPECT_FALSE(provider.thumbnail(path("bad.jpg")));
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.calls.load(), 1);
    EXPECT_FALSE(provider.cached(path("bad.jpg")));

    // Clearing the memory permits exactly one more generation, which takes the count from 1 to 2.
    provider.forgetFailures();
    EXPECT_FALSE(provider.thumbnail(path("bad.jpg")));
    ASSERT_TRUE(waitUntil([&] { return provider.hasFailed(path("bad.jpg")); }));
    EXPECT_EQ(recorder.calls.load(), 2);
}

TEST_F(MediaThumbnails, WithoutAScopeNothingIsGenerated) {
    MediaThumbnailProvider provider(recorder.generator());
    // Empty means the callback has not run, false means it ran without an image. The check against
    // false therefore fails if no answer came.
    std::optional<bool> answered;
    provider.thumbnail(path("a.jpg"), [&](std::optional<QImage> image) { answered = image.has_value(); });
    EXPECT_EQ(answered, false);
    EXPECT_EQ(provider.generationsStarted(), 0u);
    EXPECT_FALSE(provider.hasFailed(path("a.jpg")));
}

TEST_F(MediaThumbnails, ALoweredCostLimitEvictsTheOldest) {
    MediaThumbnailProvider provider(recorder.generator());
    provider.setScope(tree.root() + "/scope");
    for (const char* name : {"one.jpg", "two.jpg", "three.jpg"}) {
        // Waiting for each image before asking for the next fixes the order in the cache; parallel
        // generations could finish in any order.
        bool done = false;
        provider.thumbnail(path(name), [&](std::optional<QImage>) { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }
    EXPECT_EQ(provider.cacheCost(), 120000);
    // Three images cost 120000. Dropping one brings the cost to 80000, which equals the limit and
    // is allowed, so the other two stay.
    provider.setCostLimit(80000);
    EXPECT_FALSE(provider.cached(path("one.jpg")));
    EXPECT_TRUE(provider.cached(path("two.jpg")));
    EXPECT_TRUE(provider.cached(path("three.jpg")));
}

TEST_F(MediaThumbnails, PendingRequestsAreCappedNewestFirst) {
    recorder.gate = &gate;
    MediaThumbnailProvider provider(recorder.generator());
    provider.setScope(tree.root() + "/scope");
    const int threads = provider.threadCount();
    // One blocked generation per pool thread, so that what is asked next has to queue. Waiting for
    // the counter makes sure that each has really begun.
    for (int i = 0; i < threads; ++i) provider.thumbnail(path("busy" + std::to_string(i) + ".jpg"));
    ASSERT_TRUE(waitUntil([&] { return recorder.calls.load() == threads; }));

    std::optional<bool> oldestAnswer;
    provider.thumbnail(path("wait0.jpg"), [&](std::optional<QImage> image) { oldestAnswer = image.has_value(); });
    // Together with wait0 this makes kMaxPending + 1 queued requests, one more than fits, so
    // exactly one is dropped.
    for (std::size_t i = 1; i <= MediaThumbnailProvider::kMaxPending; ++i) {
        provider.thumbnail(path("wait" + std::to_string(i) + ".jpg"));
    }
    EXPECT_EQ(provider.pendingCount(), MediaThumbnailProvider::kMaxPending);
    // The oldest was dropped with none, and is not remembered as failed.
    EXPECT_EQ(oldestAnswer, false);
    EXPECT_FALSE(provider.hasFailed(path("wait0.jpg")));

    // The busy ones end; as many from the line start as there are threads and are held there. They
    // start in turn, newest first, but their threads may begin in any order: the first ones taken
    // are the newest requests, whatever order they are recorded in.
    ThumbGate held;
    // Must be set before the first gate opens, or the queued generations would run through and the
    // first ones taken could not be told from the rest.
    recorder.waitGate = &held;
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return recorder.calls.load() == 2 * threads; }));
    {
        const std::lock_guard lock(recorder.mutex);
        // The first `threads` entries are the busy paths. With 4 threads, entries 4 to 7 are the
        // queued requests taken first, compared as a set because their order may vary.
        std::set<std::string> first(recorder.paths.begin() + threads, recorder.paths.end());
        std::set<std::string> newest;
        for (int i = 0; i < threads; ++i) {
            newest.insert(path(
                "wait" + std::to_string(MediaThumbnailProvider::kMaxPending - static_cast<std::size_t>(i)) + ".jpg"));
        }
        EXPECT_EQ(first, newest);
    }
    held.open();
    // wait0 never ran, so of the kMaxPending + 1 queued requests kMaxPending are generated, plus
    // the busy ones.
    const int expected = threads + static_cast<int>(MediaThumbnailProvider::kMaxPending);
    // The oldest left is taken last, but another thread may still be about to start the one it took
    // before: wait for every generation, not only for that one.
    ASSERT_TRUE(
        waitUntil([&] { return recorder.calls.load() == expected && provider.cached(path("wait1.jpg")).has_value(); }));
    EXPECT_EQ(recorder.calls.load(), expected);
}

TEST_F(MediaThumbnails, AGenerationPastItsTimeIsAnsweredWithNoneAndNotAskedAgain) {
    recorder.gate = &gate;
    MediaThumbnailProvider provider(recorder.generator());
    provider.setScope(tree.root() + "/scope");
    provider.setGenerationTimeout(std::chrono::milliseconds(50));
    std::optional<bool> answer;
    provider.thumbnail(path("stuck.jpg"), [&](std::optional<QImage> image) { answer = image.has_value(); });
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer, false);
    // Even with failures forgotten, the path must not start a second time while its first
    // generation is still blocked. The final count of 2 covers stuck.jpg once and free.jpg once.
    provider.forgetFailures();
    EXPECT_FALSE(provider.thumbnail(path("stuck.jpg")));
    // Its thread is still held, yet other requests go on.
    std::optional<bool> other;
    // A path containing "free" skips the gate.
    provider.thumbnail(path("free.jpg"), [&](std::optional<QImage> image) { other = image.has_value(); });
    ASSERT_TRUE(waitUntil([&] { return other.has_value(); }));
    EXPECT_EQ(other, true);
    EXPECT_EQ(recorder.calls.load(), 2);
    // The provider is destroyed before the fixture's gate, so the gate's destructor would come too
    // late to release the blocked thread first.
    gate.open();
}

TEST_F(MediaThumbnails, RealGenerationsAreCachedAtFourBytesAPixel) {
    QImage picture(2000, 1000, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(picture.save(QString::fromStdString(path("wide.png")), "PNG"));
    // Built without a generator, so the provider's own one decodes the file.
    MediaThumbnailProvider provider;
    provider.setScope(tree.root() + "/scope");
    std::optional<QImage> answer;
    bool done = false;
    provider.thumbnail(path("wide.png"), [&](std::optional<QImage> image) {
        answer = std::move(image);
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_TRUE(answer);
    // The longer side shrinks from 2000 to 512 and the ratio of 2 to 1 is kept, giving 256. The
    // cost is 512 × 256 × 4 = 524288.
    EXPECT_EQ(answer->size(), QSize(512, 256));
    EXPECT_EQ(provider.cacheCost(), 524288);
}

} // namespace
} // namespace quorvane::app
