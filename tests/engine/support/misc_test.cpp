/*
 * Exercises separate support pieces: clamped arithmetic, parallel loops, destruction on another
 * thread, finding repeated integers, random identifiers, memory readings and SQLite connections.
 * Each test builds its own data. Where callbacks may run on several threads they record into
 * atomics or under a mutex, and the final counts are read only after the call has returned or the
 * thread was joined. The tests for repeated values compare the results with known answers or with
 * plain maps filled from the same input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <limits>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>

#include <sqlite3.h>

#include "engine/support/background_release.h"
#include "engine/support/memory_footprint.h"
#include "engine/support/parallel_for.h"
#include "engine/support/repeated_values.h"
#include "engine/support/saturating.h"
#include "engine/support/sqlite.h"
#include "engine/support/uuid.h"
#include "support/temp_tree.h"

using namespace quorvane;

TEST(Saturating, ClampsAtTheLimits) {
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    EXPECT_EQ(saturatingAdd(max, 1), max);
    EXPECT_EQ(saturatingAdd(min, -1), min);
    EXPECT_EQ(saturatingSub(min, 1), min);
    EXPECT_EQ(saturatingSub(max, -1), max);
    // The exact result would be 2^63, one more than max, so negating min and adding it would
    // already overflow.
    EXPECT_EQ(saturatingSub(0, min), max);
    EXPECT_EQ(saturatingAdd(2, 3), 5);
}

TEST(ParallelFor, VisitsEveryIndexOnceAndRethrows) {
    // Atomic counters, because callbacks may run at the same time; a doubled visit then shows as 2
    // instead of being lost in a race.
    std::vector<std::atomic<int>> seen(1000);
    parallelFor(seen.size(), 4, [&](std::size_t i, std::size_t worker) {
        EXPECT_LT(worker, 4u);
        seen[i].fetch_add(1);
    });
    for (const auto& s : seen) {
        EXPECT_EQ(s.load(), 1);
    }
    // An exception that escaped a thread's own function would end the process, so the loop has to
    // carry it back and throw it from the call itself.
    EXPECT_THROW(parallelFor(100, 3,
                             [](std::size_t i, std::size_t) {
                                 if (i == 50) {
                                     throw std::runtime_error("boom");
                                 }
                             }),
                 std::runtime_error);
    // With a count of zero the callback must not run at all, not even once with index 0.
    parallelFor(0, 4, [](std::size_t, std::size_t) { FAIL(); });
}

// Ranges cover every index once, in order and without gaps, one per whole part up to the limit.
TEST(ParallelForRanges, CoversEveryIndexOnceInContiguousRanges) {
    struct Case {
        std::size_t count;
        std::size_t perPart;
        std::size_t maxWorkers;
        std::size_t ranges;
    };
    // The number of ranges is count / perPart, held between 1 and maxWorkers: 35 / 10 gives 3, and
    // 1000 / 10 gives 100, cut to 4. Five indexes make no whole part but still need one range, and
    // a count of zero gives none. A perPart of 0 or a maxWorkers of 0 is accepted too, giving 3
    // ranges and 1 range here.
    for (const Case c : {Case{0, 10, 4, 0}, Case{5, 10, 4, 1}, Case{35, 10, 4, 3}, Case{1000, 10, 4, 4},
                         Case{1000, 0, 3, 3}, Case{7, 1, 0, 1}}) {
        std::mutex lock;
        std::vector<std::pair<std::size_t, std::size_t>> seen;
        parallelForRanges(c.count, c.perPart, c.maxWorkers, [&](std::size_t first, std::size_t last) {
            const std::lock_guard guard(lock);
            seen.emplace_back(first, last);
        });
        // Ranges are recorded in whatever order their callbacks get the lock; sorted by start,
        // each must begin where the one before it ended.
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen.size(), c.ranges) << c.count << " " << c.perPart << " " << c.maxWorkers;
        std::size_t next = 0;
        for (const auto& [first, last] : seen) {
            EXPECT_EQ(first, next);
            EXPECT_LT(first, last);
            next = last;
        }
        EXPECT_EQ(next, c.count);
    }
}

// The caller goes on while the value is destroyed: its destructor here waits until the caller has
// gone past the release, which would never come if the release destroyed it in place; the
// returned thread joins the destruction.
TEST(BackgroundRelease, DestroysOnceBesideTheCallerAndJoins) {
    struct Probe {
        std::shared_future<void> callerWentOn;
        std::thread::id* destroyedOn = nullptr;
        std::atomic<int>* destroyed = nullptr;
        Probe(std::shared_future<void> wentOn, std::thread::id* on, std::atomic<int>* count)
            : callerWentOn(std::move(wentOn)), destroyedOn(on), destroyed(count) {}
        // Moving empties the source's pointers, so the destructors of moved-from probes neither
        // wait nor count, and destroyed ends at 1 however often the value was moved on its way.
        Probe(Probe&& other) noexcept
            : callerWentOn(std::move(other.callerWentOn)), destroyedOn(std::exchange(other.destroyedOn, nullptr)),
              destroyed(std::exchange(other.destroyed, nullptr)) {}
        ~Probe() {
            if (destroyedOn) { // only the value itself, not the places it was moved from
                callerWentOn.wait();
                *destroyedOn = std::this_thread::get_id();
                ++*destroyed;
            }
        }
    };
    std::promise<void> wentOn;
    std::thread::id destroyedOn;
    std::atomic<int> destroyed{0};
    { std::jthread nothing = releaseBeside(std::vector<Probe>{}); } // nothing to free: still fine
    std::vector<Probe> value;
    value.emplace_back(wentOn.get_future().share(), &destroyedOn, &destroyed);
    std::jthread release = releaseBeside(std::move(value));
    // Certain to be 0 here, not a matter of timing: the destructor is still waiting for the
    // promise, which is fulfilled on the next line.
    EXPECT_EQ(destroyed.load(), 0);
    wentOn.set_value();
    // destroyedOn is a plain variable written by the other thread; only after this join may it be
    // read.
    release.join();
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_NE(destroyedOn, std::this_thread::get_id());
}

// Values equal in their low bytes and different in higher ones (or only in the sign) are different.
TEST(RepeatedValues, MarksEachValueAnotherEquals) {
    // These offsets leave the low bytes alone: 5, k16 + 5, k40 + 5 and 5 - k40 agree in their low
    // 16 bits, so a comparison that drops the upper bits would call them equal.
    constexpr std::int64_t k16 = std::int64_t{1} << 16;
    constexpr std::int64_t k40 = std::int64_t{1} << 40;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    struct Case {
        std::vector<std::int64_t> values;
        std::vector<bool> repeated;
    };
    const std::vector<Case> cases{
        {{}, {}},
        {{7}, {false}},
        {{70, 10, 90, 70, 50, 90, 90, 30}, {true, false, true, true, false, true, true, false}},
        {{k40 + 5, 5, k16 + 5, k40 + 5, k16 + 5, k40 + k16 + 5, -5, -5, 5 - k40},
         {true, false, true, true, true, false, true, true, false}},
        {{kMin, kMax, 0, kMax, -1, kMin, 0}, {true, true, true, true, false, true, true}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(repeatedValues(c.values), c.repeated) << ::testing::PrintToString(c.values);
    }
}

// Many values, block multiples and near neighbours among them, against a count per value: each
// value's first position is kept, later ones find it, and a value never given finds none.
TEST(ValuePositions, KeepsTheFirstPositionOfEachValue) {
    std::vector<std::int64_t> values;
    // Three interleaved families. Multiples of 4096 repeat every 1500 steps, so i = 0 and i = 1500
    // both give 0; values just above 2^33 repeat every 9000 steps, so i = 1 and i = 9001 agree;
    // the negative ones occur once each.
    for (std::int64_t i = 0; i < 20000; ++i) {
        values.push_back(i % 3 == 0   ? (i % 1500) * 4096
                         : i % 3 == 1 ? (i * 7919) % 9000 + (std::int64_t{1} << 33)
                                      : -i);
    }
    std::map<std::int64_t, std::size_t> firstOf;
    std::map<std::int64_t, int> count;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // emplace leaves an existing entry alone, so the map keeps the first position, as the
        // class under test must.
        firstOf.emplace(values[i], i);
        ++count[values[i]];
    }
    ValuePositions positions(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The slot reads none until a position is stored through the reference; writing only in
        // that case is what keeps the first position.
        std::size_t& first = positions.at(static_cast<std::uint64_t>(values[i]));
        if (first == ValuePositions::none) {
            first = i;
        }
    }
    // Mismatches are counted and checked once, so a broken lookup gives one failure instead of
    // thousands.
    std::size_t wrong = 0;
    for (const auto& [value, first] : firstOf) {
        wrong += positions.find(static_cast<std::uint64_t>(value)) == first ? 0u : 1u;
    }
    EXPECT_EQ(wrong, 0u);
    // 2^62 cannot be among the values: the positive ones stay below 2^33 + 9000, and the negative
    // ones are at least 2^63 once cast to unsigned.
    EXPECT_EQ(positions.find(std::uint64_t{1} << 62), ValuePositions::none);
    const std::vector<bool> repeated = repeatedValues(values);
    wrong = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        wrong += repeated[i] == (count[values[i]] >= 2) ? 0u : 1u;
    }
    EXPECT_EQ(wrong, 0u);
}

TEST(Uuid, Version4LowerCase) {
    // The fixed 4 is the version digit, and the 8, 9, a or b that opens the fourth group holds the
    // variant bits.
    const std::regex shape("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string u = randomUUID();
        EXPECT_TRUE(std::regex_match(u, shape)) << u;
        seen.insert(u);
    }
    EXPECT_EQ(seen.size(), 100u);
}

TEST(MemoryFootprint, ReadsAnonymousResidentAndSwap) {
    EXPECT_GT(MemoryFootprint::current(), 0);
    // The two fields are added and turned from kB into bytes: 100 + 2 = 102, times 1024. A field
    // that is absent counts as zero, as the next check shows.
    EXPECT_EQ(MemoryFootprint::fromProcStatus("Name:\tx\nRssAnon:\t    100 kB\nVmSwap:\t       2 kB\n"), 102 * 1024);
    EXPECT_EQ(MemoryFootprint::fromProcStatus("Name:\tx\n"), 0);
}

// Connections keep no process-wide allocation count: it is a lock that every connection's every
// allocation takes.
TEST(Sqlite, KeepsNoAllocationStatistics) {
    test::TempTree tree;
    std::string message;
    auto db = SqliteConnection::open(tree.path("s.sqlite"), message);
    ASSERT_TRUE(db) << message;
    ASSERT_EQ(db->exec("CREATE TABLE t (k TEXT); INSERT INTO t VALUES ('x')"), 0);
    // SQLite has a database open and has just written a row, so it holds memory; zero means that
    // memory is not being counted.
    EXPECT_EQ(sqlite3_memory_used(), 0);
}

TEST(Sqlite, BindsTextWithItsLength) {
    test::TempTree tree;
    std::string message;
    auto db = SqliteConnection::open(tree.path("t.sqlite"), message);
    ASSERT_TRUE(db) << message;
    ASSERT_EQ(db->exec("CREATE TABLE t (k TEXT)"), 0);
    auto insert = db->prepare("INSERT INTO t (k) VALUES (?)");
    ASSERT_TRUE(insert);
    // The length is given because the text has a zero byte inside, where a conversion from a plain
    // literal would stop. Were it cut there, the stored key would be "a" and the query below would
    // find it.
    insert->bindText(1, std::string_view("a\0b", 3));
    EXPECT_EQ(insert->step(), SqliteStep::done);
    auto count = db->prepare("SELECT COUNT(*), length(CAST(k AS BLOB)) FROM t WHERE k = ?");
    ASSERT_TRUE(count);
    count->bindText(1, "a");
    // COUNT without GROUP BY yields a row even when nothing matches, so the missing match shows in
    // the column and not in the step.
    ASSERT_EQ(count->step(), SqliteStep::row);
    EXPECT_EQ(count->columnInt64(0), 0);
    // A statement that does not compile comes back empty, and the reason is then read from the
    // connection.
    EXPECT_FALSE(db->prepare("NOT SQL"));
    EXPECT_FALSE(db->errorMessage().empty());
}
