#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/store/content_hash_cache.h"
#include "engine/store/scan_snapshot_store_error.h"
#include "store_fixture.h"
#include "support/temp_tree.h"

using namespace quorvane;
using test::RawDatabase;

namespace {

const std::string digestA(64, 'a');
const std::string digestB(64, 'b');

// What deleting the cache does: the file and every companion SQLite may keep beside it go.
void removeCacheFiles(const std::string& path) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        ::unlink((path + suffix).c_str());
    }
}

// Names of the cache file and its companions that exist.
std::vector<std::string> leftOver(const std::string& path) {
    std::vector<std::string> found;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        if (::access((path + suffix).c_str(), F_OK) == 0) {
            found.push_back(path + suffix);
        }
    }
    return found;
}

std::vector<std::string> pathsIn(const std::string& path) {
    RawDatabase database(path);
    return database.column("SELECT path FROM content_hashes ORDER BY path");
}

} // namespace

// A scan's cache made before the deletion: whatever it does afterwards, no file appears again.
TEST(ContentHashCacheDeletion, NoOperationOfAnEarlierScanMakesTheFileAgain) {
    const std::vector<std::pair<const char*, std::function<void(ContentHashCache&)>>> operations = {
        {"storeBatch",
         [](ContentHashCache& c) {
             c.storeBatch({{"/home/f", 1, 1, digestA}}, "v");
         }},
        {"storeBatch of signatures",
         [](ContentHashCache& c) {
             c.storeBatch({{"/home/f", 1, 1, digestA}}, "v", ContentHashCache::Table::sampledSignatures);
         }},
        {"lookup", [](ContentHashCache& c) { EXPECT_EQ(c.lookup("v", "/home/f", 1, 1), std::nullopt); }},
        {"read session",
         [](ContentHashCache& c) { EXPECT_EQ(c.readSession().lookup("v", "/home/f", 1, 1), std::nullopt); }},
        {"lookupAll",
         [](ContentHashCache& c) {
             const std::vector<ContentHashCache::LookupKey> keys{{"/home/f", 1, 1}};
             EXPECT_EQ(c.lookupAll("v", keys), (std::vector<std::optional<std::string>>{std::nullopt}));
         }},
        {"deleteAll", [](ContentHashCache& c) { c.deleteAll(); }},
    };
    for (const auto& [name, operation] : operations) {
        SCOPED_TRACE(name);
        test::TempTree tree;
        const std::string path = tree.path("data/content-hashes.sqlite");
        ContentHashCache scanCache(path);
        scanCache.storeBatch({{"/home/old", 2, 2, digestB}}, "v");
        removeCacheFiles(path);

        EXPECT_NO_THROW(operation(scanCache));
        EXPECT_EQ(leftOver(path), std::vector<std::string>{});
    }
}

// The next scan makes a new cache in the same place (the file system may even give it the old inode
// number): the earlier scan's batch does not land in it, while the new scan's own does.
TEST(ContentHashCacheDeletion, AnEarlierScanDoesNotWriteIntoTheNextScansCache) {
    test::TempTree tree;
    const std::string path = tree.path("content-hashes.sqlite");
    ContentHashCache earlier(path);
    earlier.storeBatch({{"/old", 1, 1, digestA}}, "v");
    removeCacheFiles(path);

    ContentHashCache next(path);
    next.storeBatch({{"/new", 2, 2, digestB}}, "v");
    earlier.storeBatch({{"/late", 3, 3, digestA}}, "v");
    EXPECT_EQ(pathsIn(path), std::vector<std::string>{"/new"});
    // Reading a newer cache is harmless: its digests are as good as the earlier scan's own.
    EXPECT_EQ(earlier.lookup("v", "/new", 2, 2), digestB);
}

// The deletion comes while a scan stores batch after batch: once it is done, the batches that follow
// make nothing, and none of them fails loudly enough to stop the scan.
TEST(ContentHashCacheDeletion, DeletionDuringBatchesLeavesNoFile) {
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        test::TempTree tree;
        const std::string path = tree.path("content-hashes.sqlite");
        ContentHashCache scanCache(path);
        std::atomic<int> batches{0};
        std::atomic<bool> stop{false};
        std::thread scan([&] {
            for (int i = 0; !stop; ++i) {
                try {
                    scanCache.storeBatch({{"/f" + std::to_string(i), i, i, digestA}}, "v");
                } catch (const ScanSnapshotStoreError&) {
                    // A batch cut off by the removal; the scan ignores it, as it ignores every failure.
                }
                ++batches;
            }
        });
        // Remove while batches run (at a different moment of a batch each round), then wait for
        // more batches that all start after the removal.
        const int atStart = round % 4;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (batches < atStart && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        removeCacheFiles(path);
        const int afterRemoval = batches + 1;
        while (batches < afterRemoval + 3 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        stop = true;
        scan.join();
        EXPECT_GE(batches.load(), afterRemoval + 3);
        EXPECT_EQ(leftOver(path), std::vector<std::string>{});
    }
}
