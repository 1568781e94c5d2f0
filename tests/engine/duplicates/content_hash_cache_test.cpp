#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/platform/data_folder_error.h"
#include "engine/store/content_hash_cache.h"
#include "engine/store/scan_snapshot_store_error.h"
#include "engine/support/sqlite.h"
#include "support/temp_tree.h"
#include "support/tmpfs_mount.h"

using namespace quorvane;

namespace {

const std::string digestA(64, 'a');
const std::string digestB(64, 'b');
const std::string digestC(64, 'c');

// A second, independent connection to the same file, as another program would hold it.
SqliteConnection rawConnection(const std::string& path) {
    std::string message;
    auto connection = SqliteConnection::open(path, message);
    if (!connection) {
        throw std::runtime_error(message);
    }
    return std::move(*connection);
}

std::int64_t rowCount(const std::string& path) {
    auto connection = rawConnection(path);
    auto statement = connection.prepare("SELECT COUNT(*) FROM content_hashes");
    EXPECT_TRUE(statement.has_value());
    EXPECT_EQ(statement->step(), SqliteStep::row);
    return statement->columnInt64(0);
}

ScanSnapshotStoreError::Kind storeErrorKind(const std::function<void()>& body) {
    try {
        body();
    } catch (const ScanSnapshotStoreError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "no ScanSnapshotStoreError thrown";
    return ScanSnapshotStoreError::Kind::corruptSnapshot;
}

} // namespace

TEST(ContentHashCache, CreatesFoldersAndTableWithOwnerOnlyFile) {
    test::TempTree tree;
    const std::string path = tree.path("a/b/content-hashes.sqlite");
    ContentHashCache cache(path);
    EXPECT_EQ(rowCount(path), 0);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A second instance on the same file keeps what is there.
    cache.storeBatch({{"/x", 1, 2, digestA}}, "vol");
    ContentHashCache again(path);
    EXPECT_EQ(again.lookup("vol", "/x", 1, 2), digestA);
}

TEST(ContentHashCache, HitNeedsAllFourValuesExactly) {
    test::TempTree tree;
    ContentHashCache cache(tree.path("c.sqlite"));
    const std::string nfd = "/data/Cafe\xCC\x81";
    cache.storeBatch({{"/data/file", 1000, 1'700'000'000'123'456'789, digestA}, {nfd, 5, 7, digestB}}, "vol-1");

    EXPECT_EQ(cache.lookup("vol-1", "/data/file", 1000, 1'700'000'000'123'456'789), digestA);
    struct Miss {
        const char* volume;
        const char* path;
        std::int64_t bytes;
        std::int64_t mtime;
    };
    for (const Miss& m : {Miss{"vol-1", "/data/file", 1001, 1'700'000'000'123'456'789},
                          Miss{"vol-1", "/data/file", 999, 1'700'000'000'123'456'789},
                          Miss{"vol-1", "/data/file", 1000, 1'700'000'000'123'456'790},
                          Miss{"vol-1", "/data/file", 1000, 1'700'000'000'123'456'788},
                          Miss{"vol-2", "/data/file", 1000, 1'700'000'000'123'456'789},
                          Miss{"vol-", "/data/file", 1000, 1'700'000'000'123'456'789},
                          Miss{"vol-1", "/data/file/", 1000, 1'700'000'000'123'456'789}}) {
        EXPECT_EQ(cache.lookup(m.volume, m.path, m.bytes, m.mtime), std::nullopt)
            << m.volume << " " << m.path << " " << m.bytes << " " << m.mtime;
    }
    // Paths match by their bytes: the precomposed spelling of the same name is another file.
    EXPECT_EQ(cache.lookup("vol-1", nfd, 5, 7), digestB);
    EXPECT_EQ(cache.lookup("vol-1", "/data/Caf\xC3\xA9", 5, 7), std::nullopt);
}

TEST(ContentHashCache, ReplacesRowsAndKeepsTheLaterEntryOfOneBatch) {
    test::TempTree tree;
    const std::string path = tree.path("c.sqlite");
    ContentHashCache cache(path);
    cache.storeBatch({{"/f", 10, 100, digestA}}, "v");
    cache.storeBatch({{"/f", 11, 101, digestB}}, "v");
    EXPECT_EQ(cache.lookup("v", "/f", 10, 100), std::nullopt);
    EXPECT_EQ(cache.lookup("v", "/f", 11, 101), digestB);

    cache.storeBatch({{"/g", 1, 1, digestA}, {"/g", 1, 1, digestC}}, "v");
    EXPECT_EQ(cache.lookup("v", "/g", 1, 1), digestC);
    EXPECT_EQ(rowCount(path), 2);

    cache.deleteAll();
    EXPECT_EQ(rowCount(path), 0);
    EXPECT_EQ(cache.lookup("v", "/f", 11, 101), std::nullopt);
}

TEST(ContentHashCache, EmptyBatchDoesNotTouchTheFile) {
    test::TempTree tree;
    const std::string path = tree.path("c.sqlite");
    ContentHashCache cache(path);
    std::filesystem::remove(path);
    cache.storeBatch({}, "v");
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Removing the file deletes the cache: this instance misses and stores nothing, and makes no file.
TEST(ContentHashCache, RemovedFileMissesAndIsNotMadeAgain) {
    test::TempTree tree;
    const std::string path = tree.path("c.sqlite");
    ContentHashCache cache(path);
    std::filesystem::remove(path);
    EXPECT_EQ(cache.lookup("v", "/f", 1, 1), std::nullopt);
    EXPECT_NO_THROW(cache.storeBatch({{"/f", 1, 1, digestA}}, "v"));
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(ContentHashCache, UnopenableFileThrowsCannotOpen) {
    test::TempTree tree;
    tree.mkdir("dir.sqlite");
    EXPECT_EQ(storeErrorKind([&] { ContentHashCache cache(tree.path("dir.sqlite")); }),
              ScanSnapshotStoreError::Kind::cannotOpenDatabase);
    // A file where a folder is needed: the folder creation error comes through unchanged.
    tree.write("plain", "x");
    EXPECT_THROW(ContentHashCache(tree.path("plain/c.sqlite")), DataFolderError);
}

TEST(ContentHashCache, FailingEntryKeepsTheEarlierOnesAndThrows) {
    test::TempTree tree;
    const std::string path = tree.path("c.sqlite");
    ContentHashCache cache(path);
    {
        auto connection = rawConnection(path);
        ASSERT_EQ(connection.exec("CREATE TRIGGER reject BEFORE INSERT ON content_hashes WHEN NEW.path = '/bad' "
                                  "BEGIN SELECT RAISE(ABORT, 'rejected'); END;"),
                  SQLITE_OK);
    }
    EXPECT_EQ(storeErrorKind([&] {
                  cache.storeBatch(
                      {{"/1", 1, 1, digestA}, {"/2", 2, 2, digestB}, {"/bad", 3, 3, digestC}, {"/4", 4, 4, digestC}},
                      "v");
              }),
              ScanSnapshotStoreError::Kind::databaseFailure);
    EXPECT_EQ(cache.lookup("v", "/1", 1, 1), digestA);
    EXPECT_EQ(cache.lookup("v", "/2", 2, 2), digestB);
    EXPECT_EQ(cache.lookup("v", "/4", 4, 4), std::nullopt);
    EXPECT_EQ(rowCount(path), 2);
}

TEST(ContentHashCache, FailingCommitThrowsAndStoresNothing) {
    if (!test::TmpfsMount::canMount()) {
        GTEST_SKIP() << "a full file system for the commit to meet needs a mount, which needs root";
    }
    test::TempTree tree;
    const test::TmpfsMount small(tree.mkdir("small"), "size=1m");
    const std::string path = small.path() + "/c.sqlite";
    ContentHashCache cache(path);
    cache.storeBatch({{"/old", 1, 1, digestA}}, "v");
    // An open connection keeps the log and its index in place, their room taken; then the file
    // system is filled. The batch's inserts stay in memory, and its commit cannot write them.
    auto reader = rawConnection(path);
    auto select = reader.prepare("SELECT COUNT(*) FROM content_hashes");
    ASSERT_TRUE(select.has_value());
    ASSERT_EQ(select->step(), SqliteStep::row);
    select.reset();
    const std::string filler = small.path() + "/filler";
    {
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'f');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
    }
    std::vector<ContentHashCache::Entry> batch;
    for (int i = 0; i < 200; ++i) {
        batch.push_back({"/new/" + std::to_string(i) + std::string(400, 'p'), 2, 2, digestB});
    }

    EXPECT_EQ(storeErrorKind([&] { cache.storeBatch(batch, "v"); }), ScanSnapshotStoreError::Kind::databaseFailure);
    ASSERT_EQ(::unlink(filler.c_str()), 0);
    EXPECT_EQ(cache.lookup("v", batch.front().path, 2, 2), std::nullopt);
    EXPECT_EQ(cache.lookup("v", "/old", 1, 1), digestA);
    EXPECT_EQ(rowCount(path), 1);
    // The cache stays usable afterwards.
    cache.storeBatch(batch, "v");
    EXPECT_EQ(cache.lookup("v", batch.front().path, 2, 2), digestB);
}

TEST(ContentHashCache, ReadSessionAnswersLikeLookupAndHoldsNoLock) {
    test::TempTree tree;
    const std::string path = tree.path("c.sqlite");
    ContentHashCache cache(path);
    cache.storeBatch({{"/f", 10, 100, digestA}}, "v");
    auto session = cache.readSession();
    EXPECT_EQ(session.lookup("v", "/f", 10, 100), digestA);
    EXPECT_EQ(session.lookup("v", "/f", 10, 101), std::nullopt);
    EXPECT_EQ(session.lookup("w", "/f", 10, 100), std::nullopt);
    // Between lookups the session holds no lock: a batch can commit, and the session sees it.
    cache.storeBatch({{"/g", 1, 1, digestB}, {"/f", 10, 100, digestC}}, "v");
    EXPECT_EQ(session.lookup("v", "/g", 1, 1), digestB);
    EXPECT_EQ(session.lookup("v", "/f", 10, 100), digestC);

    // A session on a removed file misses, like lookup, and later sees a cache made there meanwhile.
    std::filesystem::remove(path);
    auto bare = cache.readSession();
    EXPECT_EQ(bare.lookup("v", "/f", 10, 100), std::nullopt);
    ContentHashCache recreated(path);
    recreated.storeBatch({{"/f", 10, 100, digestA}}, "v");
    EXPECT_EQ(bare.lookup("v", "/f", 10, 100), digestA);
}

TEST(ContentHashCache, LookupAllAnswersEachKeyLikeLookup) {
    test::TempTree tree;
    const std::string path = tree.path("c.sqlite");
    ContentHashCache cache(path);
    // As many keys as rows and more: the rows are read in parts (several with more than one
    // connection) and matched by path; a few of them are searched one statement after another.
    const std::size_t count = 65 * ContentHashCache::lookupBatchKeys + 37;
    std::vector<ContentHashCache::Entry> stored;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < count; ++i) {
        paths.push_back("/d/f" + std::to_string(i));
        if (i % 3 != 0) {
            stored.push_back({paths.back(), static_cast<std::int64_t>(i), 1000 + static_cast<std::int64_t>(i),
                              i % 2 == 0 ? digestA : digestB});
        }
    }
    const std::string nfd = "/d/Cafe\xCC\x81";
    stored.push_back({nfd, 5, 7, digestC});
    stored.push_back({"/d/damaged", 1, 1, "not a digest"});
    cache.storeBatch(stored, "vol");
    cache.storeBatch({{"/d/f1", 1, 1001, digestC}}, "other-vol");

    std::vector<ContentHashCache::LookupKey> keys;
    for (std::size_t i = 0; i < count; ++i) {
        // Every fifth key is off by one in size or time: a miss.
        const auto n = static_cast<std::int64_t>(i);
        keys.push_back({paths[i], i % 5 == 4 ? n + 1 : n, i % 10 == 9 ? 1000 + n - 1 : 1000 + n});
    }
    keys.push_back({nfd, 5, 7});
    keys.push_back({"/d/Caf\xC3\xA9", 5, 7}); // the precomposed spelling is another file
    keys.push_back({"/d/f2", 2, 1002});       // the same key twice gets two answers
    keys.push_back({"/d/damaged", 1, 1});     // handed back as stored; callers judge the text

    const auto answers = cache.lookupAll("vol", keys);
    ASSERT_EQ(answers.size(), keys.size());
    std::size_t hits = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(answers[i], cache.lookup("vol", keys[i].path, keys[i].logicalBytes, keys[i].modifiedAtNs))
            << "key " << i << " " << keys[i].path;
        hits += answers[i].has_value() ? 1u : 0u;
    }
    EXPECT_GT(hits, count / 2);
    // Split over connections (two, and more than the statements allow), the answers stay in place.
    for (const std::size_t connections : {std::size_t{2}, std::size_t{16}}) {
        EXPECT_EQ(cache.lookupAll("vol", keys, ContentHashCache::Table::wholeFileDigests, connections), answers)
            << connections << " connections";
    }
    // A few keys of the large table, in several statements (full and short) over one connection
    // and over several: each answered as alone.
    const std::vector<ContentHashCache::LookupKey> few(keys.end() - 3 * ContentHashCache::lookupBatchKeys - 17,
                                                       keys.end());
    for (const std::size_t connections : {std::size_t{1}, std::size_t{4}}) {
        EXPECT_EQ(cache.lookupAll("vol", few, ContentHashCache::Table::wholeFileDigests, connections),
                  std::vector<std::optional<std::string>>(answers.end() - static_cast<std::ptrdiff_t>(few.size()),
                                                          answers.end()))
            << connections << " connections";
    }
    EXPECT_EQ(answers[count], digestC);
    EXPECT_EQ(answers[count + 1], std::nullopt);
    EXPECT_EQ(answers[count + 2], digestA);
    EXPECT_EQ(answers[count + 3], "not a digest");

    // Another volume sees only its own row.
    const auto other = cache.lookupAll("other-vol", keys);
    EXPECT_EQ(std::count_if(other.begin(), other.end(), [](const auto& a) { return a.has_value(); }), 1);
    EXPECT_EQ(other[1], digestC);
}

TEST(ContentHashCache, LookupAllMissesWithoutFileOrTableAndHoldsNoLock) {
    test::TempTree tree;
    const std::string path = tree.path("c.sqlite");
    ContentHashCache cache(path);
    cache.storeBatch({{"/f", 10, 100, digestA}}, "v");
    const std::vector<ContentHashCache::LookupKey> keys{{"/f", 10, 100}};
    EXPECT_EQ(cache.lookupAll("v", keys), (std::vector<std::optional<std::string>>{digestA}));
    // Nothing stays locked afterwards: a batch commits at once.
    cache.storeBatch({{"/f", 10, 100, digestB}}, "v");
    EXPECT_EQ(cache.lookupAll("v", keys), (std::vector<std::optional<std::string>>{digestB}));

    std::filesystem::remove(path);
    EXPECT_TRUE(cache.lookupAll("v", {}).empty());
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(cache.lookupAll("v", keys), (std::vector<std::optional<std::string>>{std::nullopt}));
    tree.write("c.sqlite", "this is not a database file, only text that fills the header");
    EXPECT_EQ(cache.lookupAll("v", keys), (std::vector<std::optional<std::string>>{std::nullopt}));
}
