#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/store/content_hash_cache.h"
#include "engine/store/scan_snapshot_store.h"
#include "engine/store/scan_snapshot_store_error.h"
#include "engine/store/store_database.h"
#include "store_fixture.h"
#include "support/temp_tree.h"

using namespace quorvane;
using test::snapshotOf;

namespace {

// Under ThreadSanitizer, which looks for races and not for waits, a tenth: every step there takes
// many times as long.
#if defined(__SANITIZE_THREAD__)
constexpr std::size_t kNodesPerScan = 400;
#else
constexpr std::size_t kNodesPerScan = 4000;
#endif

// A scan whose payload takes a while to write, to read and to decode: its notes fill many pages,
// its nodes take long to decode.
ScanSnapshot largeScanOf(const std::string& scanID, const std::string& root, double at) {
    ScanSnapshot snapshot = snapshotOf(scanID, root, at);
    snapshot.analysisNotes = std::vector<std::string>(64, std::string(8192, 'n'));
    snapshot.nodes.reserve(kNodesPerScan);
    for (std::size_t i = 0; i < kNodesPerScan; ++i) {
        ScanNode node;
        node.id = "node-" + std::to_string(i);
        node.parentID = "root";
        node.name = node.id;
        node.pathHint = root + "/" + node.id;
        node.sizes.allocatedBytes = static_cast<std::int64_t>(i);
        snapshot.nodes.push_back(std::move(node));
    }
    return snapshot;
}

// A read that came back with less than a whole scan is a failure too.
void requireWhole(const ScanSnapshot& snapshot) {
    if (!snapshot.analysisNotes || snapshot.analysisNotes->size() != 64 || snapshot.nodes.size() != kNodesPerScan) {
        throw std::runtime_error("partial scan " + snapshot.scanID);
    }
}

// The readers of the history, each checked for an answer: the scans saved before the writers
// started are always there.
void readOnce(const ScanSnapshotStore& store, int round) {
    const std::string root = round % 2 == 0 ? "/first" : "/second";
    switch (round % 7) {
    case 0: {
        const auto newest = store.latest(root);
        if (!newest) {
            throw std::runtime_error("no latest scan of " + root);
        }
        requireWhole(*newest);
        break;
    }
    case 1:
        for (const auto& scan : store.recent(root, 3)) {
            requireWhole(scan);
        }
        break;
    case 2:
        if (!store.latestScanID(root)) {
            throw std::runtime_error("no latest identifier of " + root);
        }
        break;
    case 3: {
        const auto seeded = store.snapshot("seed-first");
        if (!seeded) {
            throw std::runtime_error("the seeded scan is missing");
        }
        requireWhole(*seeded);
        break;
    }
    case 4:
        if (const auto latest = store.latestSnapshots(10); latest.size() != 2) {
            throw std::runtime_error("latest snapshots: " + std::to_string(latest.size()));
        }
        break;
    case 5:
        if (const auto summaries = store.latestScopeSummaries(10); summaries.size() != 2) {
            throw std::runtime_error("scope summaries: " + std::to_string(summaries.size()));
        }
        break;
    default:
        if (store.snapshotCount() < 2) {
            throw std::runtime_error("count below the seeded scans");
        }
        break;
    }
}

std::string failureText(const std::exception& error) {
    if (const auto* store = dynamic_cast<const ScanSnapshotStoreError*>(&error)) {
        return store->description() + " (" + store->message() + ")";
    }
    return error.what();
}

// Reads the history on a store of its own, a round after another (`readOnce`, then `more`), while
// `goOn` holds; counts the rounds. Empty, or the text of the failure that ended it.
std::string readWhile(const std::string& path, int first, int& rounds, const std::function<bool()>& goOn,
                      const std::function<void(const ScanSnapshotStore&)>& more = {}) {
    try {
        const ScanSnapshotStore store(path);
        while (goOn()) {
            readOnce(store, rounds + first);
            if (more) {
                more(store);
            }
            ++rounds;
        }
    } catch (const std::exception& error) {
        return failureText(error);
    }
    return {};
}

// A reader's check: empty when it gave the answer the history holds, else what it gave.
using ReaderCheck = std::function<std::string(const ScanSnapshotStore&)>;

std::string idOr(const std::optional<ScanSnapshot>& snapshot) { return snapshot ? snapshot->scanID : "nothing"; }

std::string unless(bool right, const std::string& given) { return right ? std::string() : given; }

// Every reader of the history over two scans of "/r", "scan-1" and the newer "scan-2".
std::vector<std::pair<std::string, ReaderCheck>> historyReaders() {
    return {
        {"latest",
         [](const ScanSnapshotStore& s) {
             const auto id = idOr(s.latest(std::string("/r")));
             return unless(id == "scan-2", id);
         }},
        {"latest of any root",
         [](const ScanSnapshotStore& s) {
             const auto id = idOr(s.latest(std::nullopt));
             return unless(id == "scan-2", id);
         }},
        {"latestScanID",
         [](const ScanSnapshotStore& s) {
             const auto id = s.latestScanID("/r").value_or("nothing");
             return unless(id == "scan-2", id);
         }},
        {"recent",
         [](const ScanSnapshotStore& s) {
             const auto scans = s.recent("/r", 10);
             return unless(scans.size() == 2 && scans[0].scanID == "scan-2" && scans[1].scanID == "scan-1",
                           std::to_string(scans.size()) + " scans");
         }},
        {"snapshot",
         [](const ScanSnapshotStore& s) {
             const auto id = idOr(s.snapshot("scan-1"));
             return unless(id == "scan-1", id);
         }},
        {"latestSnapshots",
         [](const ScanSnapshotStore& s) {
             const auto scans = s.latestSnapshots(10);
             return unless(scans.size() == 1 && scans[0].scanID == "scan-2", std::to_string(scans.size()) + " scans");
         }},
        {"latestScopeSummaries",
         [](const ScanSnapshotStore& s) {
             const auto summaries = s.latestScopeSummaries(10);
             return unless(summaries.size() == 1 && summaries[0].scanID == "scan-2",
                           std::to_string(summaries.size()) + " summaries");
         }},
        {"snapshotCount",
         [](const ScanSnapshotStore& s) {
             const auto count = s.snapshotCount();
             return unless(count == 2, std::to_string(count));
         }},
    };
}

void seedHistory(const std::string& path) {
    const ScanSnapshotStore store(path);
    store.save(snapshotOf("scan-1", "/r", 1));
    store.save(snapshotOf("scan-2", "/r", 2));
}

// Runs `check` on a thread of its own; its answer, or the text of what it threw.
std::future<std::string> started(std::function<std::string()> check) {
    return std::async(std::launch::async, [check = std::move(check)] {
        try {
            return check();
        } catch (const std::exception& error) {
            return failureText(error);
        }
    });
}

// The answer of a started check, waited for until `deadline` at most.
std::string answerBy(std::future<std::string>& answer, std::chrono::steady_clock::time_point deadline) {
    if (answer.wait_until(deadline) != std::future_status::ready) {
        return "no answer in time";
    }
    return answer.get();
}

const std::string digestOf1(64, '1');

} // namespace

// Two engines save large scans back to back while four readers ask the history everything it
// answers, on a loaded machine: every read answers, whole, and every save lands.
TEST(HistoryReadsUnderLoad, EveryReadAnswersWhileTwoWritersSaveBackToBack) {
    test::TempTree tree;
    const std::string path = tree.path("scan-index.sqlite");
    constexpr int savesPerWriter = 4;
    constexpr int readers = 4;
    {
        ScanSnapshotStore seed(path);
        seed.save(largeScanOf("seed-first", "/first", 0));
        seed.save(largeScanOf("seed-second", "/second", 0));
    }

    std::optional<test::BusyProcessors> load(std::in_place);
    std::atomic<int> writersLeft{2};
    std::vector<std::string> writeFailures(2);
    std::vector<std::thread> threads;
    for (int w = 0; w < 2; ++w) {
        threads.emplace_back([&, w] {
            const std::string root = w == 0 ? "/first" : "/second";
            try {
                const ScanSnapshotStore store(path);
                for (int i = 1; i <= savesPerWriter; ++i) {
                    store.save(largeScanOf(root + "-" + std::to_string(i), root, i));
                }
            } catch (const std::exception& error) {
                writeFailures[static_cast<std::size_t>(w)] = failureText(error);
            }
            --writersLeft;
        });
    }
    // Each reader goes on while a writer does, and reads at least a few times in any case.
    std::vector<std::string> readFailures(readers);
    std::vector<int> rounds(readers, 0);
    for (int r = 0; r < readers; ++r) {
        threads.emplace_back([&, r] {
            const auto slot = static_cast<std::size_t>(r);
            readFailures[slot] =
                readWhile(path, r, rounds[slot], [&] { return writersLeft.load() > 0 || rounds[slot] < 7; });
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    load.reset();

    for (int w = 0; w < 2; ++w) {
        EXPECT_EQ(writeFailures[static_cast<std::size_t>(w)], "") << "writer " << w;
    }
    for (int r = 0; r < readers; ++r) {
        EXPECT_EQ(readFailures[static_cast<std::size_t>(r)], "") << "reader " << r;
        EXPECT_GE(rounds[static_cast<std::size_t>(r)], 7) << "reader " << r;
    }
    const ScanSnapshotStore store(path);
    EXPECT_EQ(store.snapshotCount(), 2 + 2 * savesPerWriter);
}

// How long the load below runs in CI: long enough for hundreds of saves and reads to meet each
// other. QUORVANE_HISTORY_LOAD_SECONDS sets another time (a minute or more, run by hand).
constexpr int kLoadSeconds = 15;

std::chrono::seconds loadDuration() {
    const char* given = std::getenv("QUORVANE_HISTORY_LOAD_SECONDS");
    const int seconds = given ? std::atoi(given) : 0;
    return std::chrono::seconds(seconds > 0 ? seconds : kLoadSeconds);
}

// Two engines save scan after scan for a while, four readers read all along and eight loops (at
// least; one per processor) keep the processors busy: every save that returned is stored, and none
// gave up, as none of the reads did.
TEST(HistoryReadsUnderLoad, EverySaveLandsWhileReadersReadAndTheProcessorsAreBusy) {
    test::TempTree tree;
    const std::string path = tree.path("scan-index.sqlite");
    {
        ScanSnapshotStore seed(path);
        seed.save(largeScanOf("seed-first", "/first", 0));
        seed.save(largeScanOf("seed-second", "/second", 0));
    }
    const auto until = std::chrono::steady_clock::now() + loadDuration();
    std::optional<test::BusyProcessors> load(std::in_place, 8u);
    std::vector<std::vector<std::string>> saved(2);
    std::vector<std::vector<std::string>> writeFailures(2);
    std::vector<std::string> readFailures(4);
    std::vector<int> rounds(4, 0);
    std::vector<std::thread> threads;
    for (std::size_t w = 0; w < 2; ++w) {
        threads.emplace_back([&, w] {
            const std::string root = w == 0 ? "/first" : "/second";
            const ScanSnapshotStore store(path);
            for (int i = 1; std::chrono::steady_clock::now() < until; ++i) {
                const std::string id = root + "-" + std::to_string(i);
                try {
                    store.save(largeScanOf(id, root, i));
                    saved[w].push_back(id);
                } catch (const std::exception& error) {
                    writeFailures[w].push_back(id + ": " + failureText(error));
                }
            }
        });
    }
    for (std::size_t r = 0; r < 4; ++r) {
        threads.emplace_back([&, r] {
            readFailures[r] = readWhile(
                path, static_cast<int>(r), rounds[r], [&] { return std::chrono::steady_clock::now() < until; },
                [r](const ScanSnapshotStore& store) {
                    // A long read: up to 50 large scans in one transaction.
                    for (const auto& scan : store.recent(r % 2 == 0 ? "/first" : "/second", 50)) {
                        requireWhole(scan);
                    }
                });
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    load.reset();

    const ScanSnapshotStore store(path);
    test::RawDatabase raw(path);
    const auto stored = raw.column("SELECT scan_id FROM scan_snapshots");
    const std::set<std::string> storedIDs(stored.begin(), stored.end());
    for (std::size_t w = 0; w < 2; ++w) {
        EXPECT_EQ(writeFailures[w], std::vector<std::string>{}) << "writer " << w;
        EXPECT_GE(saved[w].size(), 2u) << "writer " << w;
        for (const std::string& id : saved[w]) {
            EXPECT_TRUE(storedIDs.contains(id)) << id << " was saved but is not stored";
        }
    }
    for (std::size_t r = 0; r < 4; ++r) {
        EXPECT_EQ(readFailures[r], "") << "reader " << r;
        EXPECT_GE(rounds[r], 2) << "reader " << r;
    }
    EXPECT_EQ(storedIDs.size(), 2 + saved[0].size() + saved[1].size());
}

// A writer's lock held longer than SQLite's own wait (the busy timeout, after which one statement
// alone answers "database is locked"): every reader of the history and of the content-hash cache
// waits it out and answers as if nothing had held it. The lock is held for the busy timeout and a
// half second, so the test takes that long.
TEST(HistoryReads, EveryReaderOutlastsALockHeldLongerThanTheBusyTimeout) {
    test::TempTree tree;
    const std::string historyPath = tree.path("scan-index.sqlite");
    const std::string cachePath = tree.path("content-hashes.sqlite");
    seedHistory(historyPath);
    std::vector<ContentHashCache::Entry> entries;
    std::vector<std::string> paths;
    for (int i = 0; i < 8; ++i) {
        paths.push_back("/f" + std::to_string(i));
    }
    for (const auto& path : paths) {
        entries.push_back({path, 1, 1, digestOf1});
    }
    ContentHashCache(cachePath).storeBatch(entries, "v");

    // Stores, caches and the session made before the locks: their creation writes.
    std::vector<std::pair<std::string, std::function<std::string()>>> readers;
    for (auto& [name, check] : historyReaders()) {
        auto store = std::make_shared<const ScanSnapshotStore>(historyPath);
        readers.emplace_back(name, [store, check] { return check(*store); });
    }
    const auto cache = [&] { return std::make_shared<ContentHashCache>(cachePath); };
    const auto wholeAnswer = [](const std::vector<std::optional<std::string>>& answers) {
        for (const auto& answer : answers) {
            if (answer != digestOf1) {
                return std::string("a miss among ") + std::to_string(answers.size());
            }
        }
        return std::string();
    };
    readers.emplace_back("cache lookup", [c = cache()] {
        const auto digest = c->lookup("v", "/f0", 1, 1);
        return unless(digest == digestOf1, digest.value_or("a miss"));
    });
    // A session keeps its connection open, and an open connection keeps the file in shared use
    // (no lock could shut it out): this one is made under the lock.
    readers.emplace_back("cache session lookup", [c = cache()] {
        auto session = c->readSession();
        const auto digest = session.lookup("v", "/f1", 1, 1);
        return unless(digest == digestOf1, digest.value_or("a miss"));
    });
    // One key of eight rows is searched key by key (its statement meets the lock), all eight read
    // the table's rows.
    readers.emplace_back("cache lookupAll by key", [c = cache(), wholeAnswer] {
        return wholeAnswer(c->lookupAll("v", {{"/f2", 1, 1}}));
    });
    readers.emplace_back("cache lookupAll by rows", [c = cache(), wholeAnswer, &paths] {
        std::vector<ContentHashCache::LookupKey> keys;
        for (const auto& path : paths) {
            keys.push_back({path, 1, 1});
        }
        return wholeAnswer(c->lookupAll("v", keys, ContentHashCache::Table::wholeFileDigests, 2));
    });

    std::vector<std::future<std::string>> answers;
    {
        test::LockHolder historyLock(historyPath);
        test::LockHolder cacheLock(cachePath);
        const auto releaseAt =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(storedb::busyTimeoutMilliseconds + 500);
        for (const auto& reader : readers) {
            answers.push_back(started(reader.second));
        }
        // Held until then, or until every reader has answered under it (which only a failure can).
        for (auto& answer : answers) {
            answer.wait_until(releaseAt);
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (std::size_t i = 0; i < readers.size(); ++i) {
        EXPECT_EQ(answerBy(answers[i], deadline), "") << readers[i].first;
    }
}

// A lock held past the time limit: each reader gives up once the limit has passed (here shortened;
// the first attempt still waits SQLite's busy timeout, so the test takes that long) and reports the
// busy database as a failure, never as an empty answer; once the lock is gone, every reader answers.
TEST(HistoryReads, AReaderKeptWaitingPastTheLimitFailsWithTheBusyError) {
    test::TempTree tree;
    const std::string path = tree.path("scan-index.sqlite");
    seedHistory(path);
    const auto readers = historyReaders();
    std::vector<std::shared_ptr<const ScanSnapshotStore>> stores;
    for (std::size_t i = 0; i < readers.size(); ++i) {
        stores.push_back(std::make_shared<const ScanSnapshotStore>(path, std::chrono::milliseconds(300)));
    }
    const std::string busyText =
        "Der lokale Scan-Index ist fehlgeschlagen: Die Datenbank wird gerade von einem anderen Vorgang benutzt.";
    {
        test::LockHolder lock(path);
        std::vector<std::future<std::string>> answers;
        for (std::size_t i = 0; i < readers.size(); ++i) {
            answers.push_back(started([&, i]() -> std::string {
                try {
                    return "answered: " + readers[i].second(*stores[i]);
                } catch (const ScanSnapshotStoreError& error) {
                    if (error.kind() != ScanSnapshotStoreError::Kind::databaseFailure ||
                        error.resultCode() != ScanSnapshotStoreError::busy) {
                        return "another failure: " + failureText(error);
                    }
                    return error.description();
                }
            }));
        }
        // Bounded: each gives up after the limit, however long the lock stays.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (std::size_t i = 0; i < readers.size(); ++i) {
            EXPECT_EQ(answerBy(answers[i], deadline), busyText) << readers[i].first;
        }
    }
    for (std::size_t i = 0; i < readers.size(); ++i) {
        EXPECT_EQ(readers[i].second(*stores[i]), "") << readers[i].first;
    }
}
