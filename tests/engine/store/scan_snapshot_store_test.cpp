/*
 * Exercises a SQLite-backed history of scans from two sides: through the store's own calls, and
 * through raw connections that plant rows or inspect the same database file. A stored row holds a
 * JSON payload beside columns with the scan time and summary values, and many checks turn on which
 * of the two an answer comes from. Tests that touch the disk build their own temporary tree, so no
 * database is shared between them. Step order often matters: legacy rows exist before the store
 * opens, a store closes before its file is damaged, and a fork precedes any thread. The locking
 * tests rely on timing, with a second thread or a held lock standing between the store and its
 * file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "engine/platform/data_folder_error.h"
#include "engine/scan/file_draft.h"
#include "engine/store/content_hash_cache.h"
#include "engine/store/scan_snapshot_store.h"
#include "engine/store/scan_snapshot_store_error.h"
#include "engine/store/store_database.h"
#include "engine/vocabulary/scan_identity.h"
#include "store_fixture.h"
#include "support/temp_tree.h"

using namespace quorvane;
using test::RawDatabase;
using test::snapshotOf;

namespace {

// The mask keeps the permission bits together with setuid, setgid and sticky, and drops the file
// type, so a folder can be compared with a plain 0700. If stat fails, the zeroed struct makes this
// return 0 after the failure is recorded.
unsigned snapshotFileMode(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Reduces snapshots to their identifiers in the order received, so one comparison checks both
// which rows came back and how they were sorted.
std::vector<std::string> scanIDs(const std::vector<ScanSnapshot>& snapshots) {
    std::vector<std::string> ids;
    for (const auto& s : snapshots) {
        ids.push_back(s.scanID);
    }
    return ids;
}

// Runs the call and returns the kind of store error it threw. Other exception types pass straight
// through and fail the calling test, which keeps a JsonError from being mistaken for a store
// error.
template <class F>
ScanSnapshotStoreError::Kind storeErrorOf(F&& f) {
    try {
        f();
    } catch (const ScanSnapshotStoreError& e) {
        return e.kind();
    }
    // The value returned after this is only there to satisfy the signature; the recorded failure
    // is what marks the test.
    ADD_FAILURE() << "no ScanSnapshotStoreError thrown";
    return ScanSnapshotStoreError::Kind::cannotOpenDatabase;
}

// The four-column layout without the six summary columns. Opening a store on it has to add them,
// which takes the table from 4 to 10 columns.
const char* const kLegacySchema =
    "CREATE TABLE scan_snapshots (\n"
    "    scan_id TEXT PRIMARY KEY NOT NULL,\n"
    "    root_path TEXT NOT NULL,\n"
    "    scanned_at REAL NOT NULL,\n"
    "    payload BLOB NOT NULL\n"
    ");\n"
    "CREATE INDEX scan_snapshots_root_date ON scan_snapshots(root_path, scanned_at DESC);";

// Writes a row as the four-column layout held it. The cast matters because SQLite keeps a quoted
// literal as text even in a BLOB column. The time goes through std::to_string, so 300.9 is written
// as 300.900000.
void insertLegacyRow(RawDatabase& db, const std::string& id, const std::string& root, double at,
                     const std::string& payload) {
    db.exec("INSERT INTO scan_snapshots(scan_id, root_path, scanned_at, payload) VALUES(" + test::sqlQuoted(id) + ", " +
            test::sqlQuoted(root) + ", " + std::to_string(at) + ", CAST(" + test::sqlQuoted(payload) + " AS BLOB))");
}

} // namespace

// Neither folder exists beforehand, so the 0700 checks cover each level the store creates, not
// just the innermost one.
TEST(ScanSnapshotStore, CreatesPrivateFolderTableColumnsAndIndex) {
    test::TempTree tree;
    const std::string path = tree.path("data/Quorvane/scan-index.sqlite");
    ScanSnapshotStore store(path);
    EXPECT_EQ(snapshotFileMode(tree.path("data")), 0700u);
    EXPECT_EQ(snapshotFileMode(tree.path("data/Quorvane")), 0700u);
    EXPECT_EQ(snapshotFileMode(path), 0600u);

    RawDatabase db(path);
    // Ordering by cid gives the columns in table order. Raw inserts further down name no columns
    // and depend on exactly this sequence.
    EXPECT_EQ(db.column("SELECT name FROM pragma_table_info('scan_snapshots') ORDER BY cid"),
              (std::vector<std::string>{"scan_id", "root_path", "scanned_at", "payload", "root_name", "volume_name",
                                        "allocated_bytes", "free_bytes", "file_count", "folder_count"}));
    // The text primary key brings an automatic index of SQLite's own, which the name filter leaves
    // out so that only the explicitly created index is compared.
    EXPECT_EQ(db.column("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'scan_snapshots' "
                        "AND name NOT LIKE 'sqlite_autoindex%'"),
              std::vector<std::string>{"scan_snapshots_root_date"});
    EXPECT_EQ(store.snapshotCount(), 0);

    // A second store on the same file: the migrations fail quietly, and the modes stay.
    ScanSnapshotStore again(path);
    // Saving through one store and counting through the other shows that both work on the same
    // file and that neither answers from a private copy.
    again.save(snapshotOf("scan-a", "/r", 10));
    EXPECT_EQ(store.snapshotCount(), 1);
    EXPECT_EQ(snapshotFileMode(path), 0600u);
}

// Both stores keep a write-ahead log (readers never keep a writer out), a legacy file in the old
// mode gains it, and the log's files beside a store are the owner's alone, as the store is, also
// where the user's umask is permissive.
TEST(ScanSnapshotStore, HistoryAndCacheKeepAWriteAheadLogInPrivateFiles) {
    test::TempTree tree;
    const std::string history = tree.path("data/scan-index.sqlite");
    const std::string cachePath = tree.path("data/content-hashes.sqlite");
    tree.mkdir("data");
    {
        RawDatabase legacy(history);
        legacy.exec(kLegacySchema);
        // Confirms the starting point: a file in rollback-journal mode. Without it, the later
        // check for "wal" would not prove that the store changed anything.
        ASSERT_EQ(legacy.column("PRAGMA journal_mode"), std::vector<std::string>{"delete"});
    }
    ASSERT_EQ(::chmod(history.c_str(), 0600), 0);
    // The umask belongs to the whole process, so it is put back before the checks. At 0 it removes
    // no permission bits, which means a private mode seen below cannot be a gift of the
    // environment.
    const mode_t oldMask = ::umask(0);
    ScanSnapshotStore store(history);
    ContentHashCache cache(cachePath);
    // Open connections keep the log's files in place after the writes.
    RawDatabase historyReader(history);
    RawDatabase cacheReader(cachePath);
    // SQLite touches the file only when the first statement runs. These queries make both readers
    // join the log before the writes, so they are real users of it and closing another connection
    // does not remove its files.
    EXPECT_EQ(historyReader.column("SELECT COUNT(*) FROM scan_snapshots"), std::vector<std::string>{"0"});
    EXPECT_EQ(cacheReader.column("SELECT COUNT(*) FROM content_hashes"), std::vector<std::string>{"0"});
    store.save(snapshotOf("scan-a", "/r", 10));
    cache.storeBatch({{"/r/f", 1, 1, std::string(64, 'a')}}, "v");
    ::umask(oldMask);
    // Runs the same four checks on both databases; the trace names the path, since the failure
    // messages would otherwise look alike.
    for (const auto& [path, reader] : {std::pair<std::string, RawDatabase*>{history, &historyReader},
                                       std::pair<std::string, RawDatabase*>{cachePath, &cacheReader}}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(reader->column("PRAGMA journal_mode"), std::vector<std::string>{"wal"});
        EXPECT_EQ(snapshotFileMode(path), 0600u);
        EXPECT_EQ(snapshotFileMode(path + "-wal"), 0600u);
        EXPECT_EQ(snapshotFileMode(path + "-shm"), 0600u);
    }
    EXPECT_EQ(historyReader.column("SELECT scan_id FROM scan_snapshots"), std::vector<std::string>{"scan-a"});
}

// Two ways creation can fail, with different exception types: a parent that is a regular file
// stops the folder step with DataFolderError, while a folder in the place of the database gets as
// far as SQLite and gives a store error.
TEST(ScanSnapshotStore, CreationFailuresAreReported) {
    test::TempTree tree;
    tree.write("plain-file", "x");
    EXPECT_THROW(ScanSnapshotStore(tree.path("plain-file/sub/scan-index.sqlite")), DataFolderError);

    tree.mkdir("a-folder");
    try {
        ScanSnapshotStore store(tree.path("a-folder"));
        ADD_FAILURE() << "a folder opened as a database";
    } catch (const ScanSnapshotStoreError& e) {
        EXPECT_NE(e.kind(), ScanSnapshotStoreError::Kind::corruptSnapshot);
        // Searching backwards from position 0 can only match at the very start, so this is a
        // prefix test. The rest of the message is left open, as is the exact kind above, apart
        // from ruling out corruptSnapshot.
        EXPECT_EQ(std::string(e.what()).rfind("Der lokale Scan-Index ", 0), 0u) << e.what();
    }
}

// Rows written before the summary columns existed have nothing in them, so their summaries have to
// be decoded from the payload. Three roots cover the cases: "/a" decodes, the newest row of "/b"
// lacks required fields, and "/c" has an empty payload.
TEST(ScanSnapshotStore, LegacyDatabaseGainsColumnsAndIsSummarisedFromPayloads) {
    test::TempTree tree;
    const std::string path = tree.path("scan-index.sqlite");
    {
        RawDatabase db(path);
        db.exec(kLegacySchema);
        ScanSnapshot a = snapshotOf("scan-a", "/a", 300.9);
        // Removed so that the absent count has to survive the trip through the payload and come
        // out as no value, not as 0.
        a.totalFolderCount.reset();
        insertLegacyRow(db, "scan-a", "/a", 300.9, dumpCompact(a.toJson()));
        // This older row decodes well, yet it must not stand in for the unreadable newer one: a
        // root whose newest scan cannot be read has no summary at all.
        insertLegacyRow(db, "scan-b-old", "/b", 100, dumpCompact(snapshotOf("scan-b-old", "/b", 100).toJson()));
        insertLegacyRow(db, "scan-b-new", "/b", 200, R"({"scanID":"scan-b-new"})");
        insertLegacyRow(db, "scan-c", "/c", 250, "");
    }
    ScanSnapshotStore store(path);
    RawDatabase db(path);
    EXPECT_EQ(db.column("SELECT COUNT(*) FROM pragma_table_info('scan_snapshots')"), std::vector<std::string>{"10"});
    // Opening the store adds the columns but does not fill them from old payloads; the value is
    // still NULL before any summary is asked for.
    EXPECT_EQ(db.column("SELECT root_name FROM scan_snapshots WHERE scan_id = 'scan-a'"),
              std::vector<std::string>{"NULL"});

    const auto summaries = store.latestScopeSummaries(10);
    ASSERT_EQ(summaries.size(), 1u); // "/b"'s newest row does not decode, "/c"'s is empty
    const ScanSnapshotStore::ScopeSummary expected{
        .scanID = "scan-a",
        .rootPath = "/a",
        .rootName = "Name of /a",
        .volumeName = "Data",
        .scannedAt = Timestamp{300}, // from the payload: whole seconds
        .allocatedBytes = 600,
        .freeImmediateBytes = 400,
        .totalFileCount = 12,
        .totalFolderCount = std::nullopt,
    };
    EXPECT_EQ(summaries[0], expected);
    // The same row that the summaries leave out raises an error when its root is asked for
    // directly, so the two calls treat an unreadable payload differently.
    EXPECT_THROW(store.latest(std::string("/b")), JsonError);
    EXPECT_EQ(store.latest(std::string("/a"))->scanID, "scan-a");
}

// Saving an identifier a second time replaces the whole row, payload and columns alike. The second
// version has no folder count, so a 3 left over from the first would show up in the snapshot, the
// raw column or the summary.
TEST(ScanSnapshotStore, SavingReplacesByIdentifierAndKeepsAbsentFolderCount) {
    test::TempTree tree;
    ScanSnapshotStore store(tree.path("scan-index.sqlite"));
    ScanSnapshot first = snapshotOf("scan-1", "/r", 100);
    ScanSnapshot second = snapshotOf("scan-1", "/r", 101);
    second.rootName = "Second";
    second.totalFolderCount.reset();
    store.save(first);
    store.save(second);
    EXPECT_EQ(store.snapshotCount(), 1);
    const auto back = store.snapshot("scan-1");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->rootName, "Second");
    EXPECT_FALSE(back->totalFolderCount);

    RawDatabase db(tree.path("scan-index.sqlite"));
    EXPECT_EQ(db.column("SELECT folder_count FROM scan_snapshots"), std::vector<std::string>{"NULL"});
    EXPECT_EQ(db.column("SELECT typeof(payload) FROM scan_snapshots"), std::vector<std::string>{"blob"});
    const auto summaries = store.latestScopeSummaries(5);
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_FALSE(summaries[0].totalFolderCount);
    EXPECT_EQ(summaries[0].rootName, "Second");
    EXPECT_EQ(summaries[0].scannedAt, Timestamp{101});
}

// No root at all means the newest scan of any root, here the one at 300. An empty string is a root
// like any other and finds only its own row at 50, although newer scans exist.
TEST(ScanSnapshotStore, LookupsByRootAndIdentifier) {
    test::TempTree tree;
    ScanSnapshotStore store(tree.path("scan-index.sqlite"));
    EXPECT_FALSE(store.latest(std::nullopt));
    store.save(snapshotOf("scan-r1", "/r", 100));
    store.save(snapshotOf("scan-r2", "/r", 300));
    store.save(snapshotOf("scan-s1", "/s", 200));
    store.save(snapshotOf("scan-empty-root", "", 50));

    EXPECT_EQ(store.latest(std::nullopt)->scanID, "scan-r2");
    EXPECT_EQ(store.latest(std::string("/s"))->scanID, "scan-s1");
    EXPECT_EQ(store.latest(std::string(""))->scanID, "scan-empty-root");
    EXPECT_FALSE(store.latest(std::string("/none")));
    // The identifier-only lookup has to agree with the full one for every root that has a scan,
    // including the empty one.
    for (const std::string root : {"/r", "/s", ""}) {
        EXPECT_EQ(store.latestScanID(root), store.latest(root)->scanID) << root;
    }
    EXPECT_EQ(store.latestScanID("/none"), std::nullopt);
    EXPECT_FALSE(store.snapshot("scan-unknown"));
    EXPECT_EQ(scanIDs(store.recent("/r", 10)), (std::vector<std::string>{"scan-r2", "scan-r1"}));
}

// An embedded NUL must not end the text. If it did, "/a\0b" would be stored as "/a", and a lookup
// of "/a" would return the wrong row, since the one at 200 is newer than the one at 100.
TEST(ScanSnapshotStore, TextIsBoundWithItsLength) {
    test::TempTree tree;
    ScanSnapshotStore store(tree.path("scan-index.sqlite"));
    // The explicit lengths are needed because a string built from a bare literal stops at the
    // first NUL. They count it too: 4 bytes for the root and 8 for the identifier.
    const std::string withNul("/a\0b", 4);
    const std::string idWithNul("scan-x\0y", 8);
    store.save(snapshotOf("scan-plain", "/a", 100));
    store.save(snapshotOf(idWithNul, withNul, 200));

    EXPECT_EQ(scanIDs(store.recent("/a", 10)), std::vector<std::string>{"scan-plain"});
    EXPECT_EQ(scanIDs(store.recent(withNul, 10)), std::vector<std::string>{idWithNul});
    EXPECT_EQ(store.latest(std::string("/a"))->scanID, "scan-plain");
    EXPECT_FALSE(store.snapshot("scan-x"));
    EXPECT_EQ(store.snapshot(idWithNul)->rootPath, withNul);
    EXPECT_EQ(store.latestScopeSummaries(10).size(), 2u);
}

// The row counts are chosen to exceed both upper bounds: 60 scans of one root against a limit of
// 50, and 111 distinct roots against a limit of 100. Zero and negative limits are raised to 1, and
// the extreme 64-bit values must clamp without overflow.
TEST(ScanSnapshotStore, LimitsAreClamped) {
    test::TempTree tree;
    ScanSnapshotStore store(tree.path("scan-index.sqlite"));
    for (int i = 0; i < 60; ++i) {
        store.save(snapshotOf("scan-r-" + std::to_string(i), "/r", 1000 + i));
    }
    for (int i = 0; i < 110; ++i) {
        store.save(snapshotOf("scan-root-" + std::to_string(i), "/root-" + std::to_string(i), i));
    }
    EXPECT_EQ(scanIDs(store.recent("/r", 0)), std::vector<std::string>{"scan-r-59"});
    EXPECT_EQ(store.recent("/r", -7).size(), 1u);
    EXPECT_EQ(store.recent("/r", 500).size(), 50u);
    EXPECT_EQ(store.recent("/r", std::numeric_limits<std::int64_t>::max()).size(), 50u);
    EXPECT_EQ(store.latestScopeSummaries(1000).size(), 100u);
    EXPECT_EQ(store.latestScopeSummaries(0).size(), 1u);
    EXPECT_EQ(store.latestSnapshots(1000).size(), 100u);
    EXPECT_EQ(store.latestSnapshots(std::numeric_limits<std::int64_t>::min()).size(), 1u);
    // 60 + 110 rows: the limits restrict what is returned, not what is kept.
    EXPECT_EQ(store.snapshotCount(), 170);
}

TEST(ScanSnapshotStore, NewestPerRootNewestFirst) {
    test::TempTree tree;
    ScanSnapshotStore store(tree.path("scan-index.sqlite"));
    store.save(snapshotOf("scan-a-old", "/a", 100));
    store.save(snapshotOf("scan-a-new", "/a", 500.5));
    store.save(snapshotOf("scan-b-1", "/b", 700.25));
    store.save(snapshotOf("scan-b-2", "/b", 700.25)); // same newest time: both qualify
    store.save(snapshotOf("scan-b-old", "/b", 50));

    const auto summaries = store.latestScopeSummaries(10);
    ASSERT_EQ(summaries.size(), 3u);
    // The two scans of "/b" share the time 700.25, so their order is not fixed and they are
    // compared as a set. "/a" at 500.5 comes after both, which makes index 2 reliable.
    std::set<std::string> newestOfB{summaries[0].scanID, summaries[1].scanID};
    EXPECT_EQ(newestOfB, (std::set<std::string>{"scan-b-1", "scan-b-2"}));
    EXPECT_EQ(summaries[2].scanID, "scan-a-new");
    EXPECT_EQ(summaries[2].scannedAt, Timestamp{500.5}); // the column keeps the fraction
    EXPECT_EQ(summaries[2].rootName, "Name of /a");
    EXPECT_EQ(summaries[2].totalFolderCount, 3);

    const auto snapshots = store.latestSnapshots(10);
    ASSERT_EQ(snapshots.size(), 3u);
    EXPECT_EQ(snapshots[2].scanID, "scan-a-new");
    EXPECT_EQ(snapshots[2].scannedAt, Timestamp{500}); // the payload keeps whole seconds
}

// Both times become 10 in the payload, so sorting by the decoded value could not tell the scans
// apart. The order has to come from the scanned_at column, which keeps 10.2 and 10.7.
TEST(ScanSnapshotStore, ResultsFollowTheFullScanTime) {
    test::TempTree tree;
    ScanSnapshotStore store(tree.path("scan-index.sqlite"));
    store.save(snapshotOf("scan-early", "/r", 10.2));
    store.save(snapshotOf("scan-late", "/r", 10.7));
    EXPECT_EQ(scanIDs(store.recent("/r", 5)), (std::vector<std::string>{"scan-late", "scan-early"}));
    RawDatabase db(tree.path("scan-index.sqlite"));
    EXPECT_DOUBLE_EQ(db.real("SELECT scanned_at FROM scan_snapshots WHERE scan_id = 'scan-late'"), 10.7);
    EXPECT_EQ(store.snapshot("scan-late")->scannedAt, Timestamp{10});
}

TEST(ScanSnapshotStore, EmptyPayloadIsReportedByEveryReader) {
    test::TempTree tree;
    const std::string path = tree.path("scan-index.sqlite");
    ScanSnapshotStore store(path);
    {
        RawDatabase db(path);
        // The values follow the table's column order, so 1, 2 and 3 are allocated bytes, free
        // bytes and file count, and the final NULL is the folder count. x'' is a blob of zero
        // length, which satisfies NOT NULL.
        db.exec("INSERT INTO scan_snapshots VALUES('scan-empty-payload', '/r', 5, x'', 'R', 'V', 1, 2, 3, NULL)");
    }
    using Kind = ScanSnapshotStoreError::Kind;
    EXPECT_EQ(storeErrorOf([&] { store.snapshot("scan-empty-payload"); }), Kind::corruptSnapshot);
    EXPECT_EQ(storeErrorOf([&] { store.recent("/r", 5); }), Kind::corruptSnapshot);
    EXPECT_EQ(storeErrorOf([&] { store.latestSnapshots(5); }), Kind::corruptSnapshot);
    // The lookup of the newest scan reports the same empty payload as a database failure, unlike
    // the three readers above. Callers that branch on the kind see this difference.
    EXPECT_EQ(storeErrorOf([&] { store.latest(std::string("/r")); }), Kind::databaseFailure);
    EXPECT_EQ(storeErrorOf([&] { store.latest(std::nullopt); }), Kind::databaseFailure);
    // A missing row is an ordinary empty answer; the error belongs only to a row that was found
    // and cannot be read.
    EXPECT_FALSE(store.snapshot("scan-other"));
    // The summary is built from the columns and needs no payload.
    ASSERT_EQ(store.latestScopeSummaries(5).size(), 1u);
    // The NULL folder count does not send the summary to the payload. If it did, this row would be
    // left out, as the empty legacy row is.
    EXPECT_EQ(store.latestScopeSummaries(5)[0].totalFileCount, 3);
    try {
        store.snapshot("scan-empty-payload");
    } catch (const ScanSnapshotStoreError& e) {
        EXPECT_STREQ(e.what(), "Ein gespeicherter Scan ist nicht lesbar.");
    }
}

// The payload is valid JSON, but its scanID is a number. Such a row raises the decoder's JsonError
// unchanged, not a store error, so callers have to be ready for both types.
TEST(ScanSnapshotStore, UndecodablePayloadPassesTheDecoderErrorThrough) {
    test::TempTree tree;
    const std::string path = tree.path("scan-index.sqlite");
    ScanSnapshotStore store(path);
    {
        RawDatabase db(path);
        db.exec("INSERT INTO scan_snapshots VALUES('scan-bad', '/r', 5, CAST('{\"scanID\":1}' AS BLOB), "
                "'R', 'V', 1, 2, 3, NULL)");
    }
    EXPECT_THROW(store.snapshot("scan-bad"), JsonError);
    EXPECT_THROW(store.recent("/r", 5), JsonError);
    EXPECT_THROW(store.latest(std::nullopt), JsonError);
}

// JSON has no way to write NaN, so encoding fails, and the count shows that the failed save left
// no row behind.
TEST(ScanSnapshotStore, NonFiniteValueIsNotSaved) {
    test::TempTree tree;
    ScanSnapshotStore store(tree.path("scan-index.sqlite"));
    ScanSnapshot s = ScanSnapshot::preview(Timestamp{1700000000});
    s.kpis[0].value = std::nan("");
    EXPECT_THROW(store.save(s), JsonError);
    EXPECT_EQ(store.snapshotCount(), 0);
}

// Clearing removes rows, not the schema: the ten columns remain and the same store object can save
// again without being reopened.
TEST(ScanSnapshotStore, DeleteAllKeepsTheTable) {
    test::TempTree tree;
    ScanSnapshotStore store(tree.path("scan-index.sqlite"));
    store.save(snapshotOf("scan-1", "/r", 1));
    store.save(snapshotOf("scan-2", "/s", 2));
    store.deleteAll();
    EXPECT_EQ(store.snapshotCount(), 0);
    EXPECT_TRUE(store.latestScopeSummaries(10).empty());
    RawDatabase db(tree.path("scan-index.sqlite"));
    EXPECT_EQ(db.column("SELECT COUNT(*) FROM pragma_table_info('scan_snapshots')"), std::vector<std::string>{"10"});
    store.save(snapshotOf("scan-3", "/r", 3));
    EXPECT_EQ(store.snapshotCount(), 1);
}

TEST(ScanSnapshotStore, PreviewSurvivesARoundTrip) {
    test::TempTree tree;
    ScanSnapshotStore store(tree.path("scan-index.sqlite"));
    const ScanSnapshot preview = ScanSnapshot::preview(Timestamp{1700000000.625});
    store.save(preview);
    const auto back = store.snapshot("scan-preview-001");
    ASSERT_TRUE(back);
    // The preview dates its scan two minutes before the moment it is given, and the payload drops
    // the fraction: 1700000000 - 120 = 1699999880.
    EXPECT_EQ(back->scannedAt, Timestamp{1699999880});
    ASSERT_EQ(back->nodes.size(), preview.nodes.size());
    for (std::size_t i = 0; i < preview.nodes.size(); ++i) {
        ScanNode expected = preview.nodes[i];
        if (expected.modifiedAt) {
            // Node times also lose their fraction in the payload. Rounding only this field down
            // lets every other part of the node be compared exactly.
            expected.modifiedAt = Timestamp{std::floor(expected.modifiedAt->secondsSince1970)};
        }
        EXPECT_EQ(back->nodes[i], expected) << expected.id;
    }
    EXPECT_EQ(back->kpis, preview.kpis);
    EXPECT_EQ(back->actions, preview.actions);
    EXPECT_EQ(back->totalFolderCount, preview.totalFolderCount);
    EXPECT_EQ(back->volumeName, "Macintosh HD — Data");
}

// File names are bytes; the payload is UTF-8 JSON. A name that is not UTF-8 is stored with U+FFFD
// for each bad byte, while node identifiers, made from the exact bytes, keep such names apart.
TEST(ScanSnapshotStore, NamesThatAreNotUtf8AreStoredWithReplacementCharacters) {
    test::TempTree tree;
    ScanSnapshotStore store(tree.path("scan-index.sqlite"));
    ScanSnapshot s = snapshotOf("scan-bytes", "/data", 100);
    // 0xff and 0xfe never occur in UTF-8. 0xc3 opens a two-byte sequence, but the space after it
    // cannot continue one, so only the 0xc3 is replaced and the space stays.
    const std::string names[] = {"bad\xff name.txt", "bad\xfe name.txt", "cut\xc3 off.txt"};
    for (const std::string& name : names) {
        FileDraft draft;
        draft.path = "/data/" + name;
        draft.parentPath = "/data";
        draft.name = name;
        draft.logicalBytes = 5;
        s.nodes.push_back(draft.node(std::nullopt, "volume-local"));
    }
    store.save(s);
    const auto back = store.snapshot("scan-bytes");
    ASSERT_TRUE(back);
    ASSERT_EQ(back->nodes.size(), 3u);

    const std::string replaced[] = {"bad\uFFFD name.txt", "bad\uFFFD name.txt", "cut\uFFFD off.txt"};
    for (std::size_t i = 0; i < 3; ++i) {
        const ScanNode& node = back->nodes[i];
        EXPECT_EQ(node.name, replaced[i]);
        EXPECT_NE(node.name, names[i]);
        EXPECT_EQ(node.pathHint, "/data/" + replaced[i]);
        // The identifier is computed from the original bytes, not from the stored name. Hashing
        // the replaced path would give the first two files the same identifier.
        EXPECT_EQ(node.id, "node-" + NativeFileScanner::stableID("/data/" + names[i]));
        EXPECT_EQ(node.id, s.nodes[i].id);
    }
    // Equal once stored, still two nodes.
    EXPECT_EQ(back->nodes[0].name, back->nodes[1].name);
    EXPECT_NE(back->nodes[0].id, back->nodes[1].id);
}

// A read that breaks off must raise an error, not look like the end of the rows, or a damaged
// history would pass for a short or empty one.
TEST(ScanSnapshotStore, StepFailuresAreNotShortAnswers) {
    test::TempTree tree;
    const std::string path = tree.path("scan-index.sqlite");
    {
        // The inner scope closes the store before the file is touched. When the last connection
        // closes, SQLite moves the log into the main file, so the rows are in the bytes
        // overwritten below.
        ScanSnapshotStore store(path);
        for (int i = 0; i < 40; ++i) {
            ScanSnapshot s = snapshotOf("scan-" + std::to_string(i), "/r", i);
            s.analysisNotes = std::vector<std::string>{std::string(3000, 'n')}; // several pages of rows
            store.save(s);
        }
    }
    // Damage every page but the first, which holds the schema: statements still prepare, but
    // reading the rows fails.
    const long pageSize = 4096;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // 40 rows with notes of 3000 characters come to about 120,000 bytes, well above 8 pages of
    // 4096. The check makes sure there are row pages to damage.
    ASSERT_GT(st.st_size, 8 * pageSize);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Covers everything after the first page and is written at offset 4096, so the file keeps its
    // length and its schema page.
    const std::string garbage(static_cast<std::size_t>(st.st_size - pageSize), '\xA5');
    ASSERT_EQ(::pwrite(fd, garbage.data(), garbage.size(), pageSize), static_cast<ssize_t>(garbage.size()));
    ::close(fd);

    ScanSnapshotStore store(path);
    using Kind = ScanSnapshotStoreError::Kind;
    EXPECT_EQ(storeErrorOf([&] { store.recent("/r", 10); }), Kind::databaseFailure);
    EXPECT_EQ(storeErrorOf([&] { store.snapshot("scan-3"); }), Kind::databaseFailure);
    EXPECT_EQ(storeErrorOf([&] { store.latestSnapshots(10); }), Kind::databaseFailure);
    EXPECT_EQ(storeErrorOf([&] { store.latestScopeSummaries(10); }), Kind::databaseFailure);
}

// The first failure of an operation, or empty.
template <typename Operation>
std::string failureOf(const Operation& operation) {
    // Turning the exception into text lets it be raised on one thread and reported on another; an
    // exception that left a thread function would end the process.
    try {
        operation();
        return {};
    } catch (const std::exception& error) {
        return error.what();
    }
}

// Two processes and a second thread write into one history on a loaded machine: every store
// creation, every save and every read between them lands, without the callers trying anything again.
TEST(ScanSnapshotStore, ConcurrentWritersLoseNoRow) {
    test::TempTree tree;
    const std::string path = tree.path("shared/scan-index.sqlite");
    constexpr int perWriter = 40;
    // Both stores of this process are opened before the fork, but the child uses neither: an
    // SQLite connection must not be carried across a fork, so it opens its own.
    ScanSnapshotStore first(path);
    ScanSnapshotStore second(path);

    // Forked before any thread of this process starts: a child forked beside running threads may
    // find a lock of the allocator (a sanitizer's above all) held for ever.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must never return into the test runner. It leaves through _exit, which runs no
    // destructors, so the inherited tree and stores are not torn down a second time. Exit status 1
    // means a failed read, 2 a failed creation or save.
    if (child == 0) {
        int status = 0;
        try {
            // Its creation runs the schema statements while the others write.
            ScanSnapshotStore own(path);
            for (int i = 0; i < perWriter && status == 0; ++i) {
                own.save(snapshotOf("scan-process-" + std::to_string(i), "/process", i));
                status = failureOf([&] { own.latestScopeSummaries(10); }).empty() ? 0 : 1;
            }
        } catch (...) {
            status = 2;
        }
        ::_exit(status);
    }
    // Every processor kept busy while the three write.
    std::optional<test::BusyProcessors> load(std::in_place);

    // The first failure of each thread, reported after both joined.
    std::string otherFailure;
    // Only this thread touches otherFailure until the join, so the string needs no lock. Each
    // round also reads a root that another writer is filling, mixing reads with the writes.
    std::thread other([&] {
        for (int i = 0; i < perWriter && otherFailure.empty(); ++i) {
            otherFailure =
                failureOf([&] { second.save(snapshotOf("scan-second-" + std::to_string(i), "/second", i)); });
            if (otherFailure.empty()) {
                otherFailure = failureOf([&] { second.recent("/first", 5); });
            }
        }
    });
    std::string firstFailure;
    // No fatal assertion may stand between starting the thread and joining it: returning early
    // would destroy a joinable std::thread and terminate the process.
    for (int i = 0; i < perWriter && firstFailure.empty(); ++i) {
        firstFailure = failureOf([&] { first.save(snapshotOf("scan-first-" + std::to_string(i), "/first", i)); });
        if (firstFailure.empty()) {
            firstFailure = failureOf([&] { first.latest(std::string("/second")); });
        }
    }
    other.join();
    load.reset();
    // The child ends within a bound, or the test says so instead of waiting for ever.
    int status = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    pid_t ended = 0;
    // With WNOHANG, waitpid gives 0 while the child runs, its process number once it has ended,
    // and -1 on an error. The last also leaves the loop and is caught by the comparison with
    // child.
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The child is killed and then waited for, so that it neither goes on writing into the tree
    // nor stays behind as a zombie.
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the child writer did not end within five minutes";
    }
    ASSERT_EQ(ended, child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    EXPECT_EQ(firstFailure, "");
    EXPECT_EQ(otherFailure, "");

    // 3 writers with 40 rows each make 120. The limit of 50 per root is above 40, so a missing row
    // cannot hide behind the limit.
    EXPECT_EQ(first.snapshotCount(), 3 * perWriter);
    for (const char* root : {"/first", "/second", "/process"}) {
        EXPECT_EQ(second.recent(root, 50).size(), static_cast<std::size_t>(perWriter)) << root;
    }
    EXPECT_EQ(first.latestScopeSummaries(10).size(), 3u);
}

// A reader in the middle of its read (another program's, holding its read transaction) keeps no
// writer out: the save and the cache's store land at once, short as their time limit is here,
// while the reader goes on seeing what was committed when it began; once it ends, it sees them.
TEST(ScanSnapshotStore, AReaderInTheMiddleOfItsReadKeepsNoWriterOut) {
    test::TempTree tree;
    const std::string history = tree.path("scan-index.sqlite");
    const std::string cachePath = tree.path("content-hashes.sqlite");
    const ScanSnapshotStore store(history, std::chrono::milliseconds(300));
    ContentHashCache cache(cachePath);
    store.save(snapshotOf("scan-1", "/r", 1));

    RawDatabase historyReader(history);
    RawDatabase cacheReader(cachePath);
    // A plain BEGIN takes no snapshot yet; the first SELECT does. The two queries that follow must
    // therefore run before the writes, or the readers would already see the new rows.
    historyReader.exec("BEGIN");
    cacheReader.exec("BEGIN");
    ASSERT_EQ(historyReader.column("SELECT scan_id FROM scan_snapshots"), std::vector<std::string>{"scan-1"});
    ASSERT_EQ(cacheReader.column("SELECT COUNT(*) FROM content_hashes"), std::vector<std::string>{"0"});

    EXPECT_EQ(failureOf([&] { store.save(snapshotOf("scan-2", "/r", 2)); }), "");
    EXPECT_EQ(failureOf([&] { cache.storeBatch({{"/r/f", 1, 1, std::string(64, 'a')}}, "v"); }), "");
    EXPECT_EQ(historyReader.column("SELECT scan_id FROM scan_snapshots"), std::vector<std::string>{"scan-1"});
    EXPECT_EQ(cacheReader.column("SELECT COUNT(*) FROM content_hashes"), std::vector<std::string>{"0"});

    // Ending the transaction lets go of the old snapshot, and the next query starts from the
    // latest commit.
    historyReader.exec("COMMIT");
    cacheReader.exec("COMMIT");
    EXPECT_EQ(historyReader.column("SELECT scan_id FROM scan_snapshots ORDER BY scan_id"),
              (std::vector<std::string>{"scan-1", "scan-2"}));
    EXPECT_EQ(cacheReader.column("SELECT COUNT(*) FROM content_hashes"), std::vector<std::string>{"1"});
}

// A lock held longer than the busy timeout: creation and save wait it out and then succeed, where
// one statement alone would have answered "database is locked".
TEST(ScanSnapshotStore, CreationAndSaveOutlastALockLongerThanTheBusyTimeout) {
    test::TempTree tree;
    const std::string path = tree.path("scan-index.sqlite");
    ScanSnapshotStore store(path);
    store.save(snapshotOf("scan-1", "/r", 1));
    // One second beyond the busy timeout, so a single wait inside SQLite runs out while the lock
    // is still held and success has to come from trying again.
    const auto holdFor = std::chrono::milliseconds(storedb::busyTimeoutMilliseconds + 1000);

    test::LockHolder creationLock(path);
    std::thread creationRelease([&] {
        std::this_thread::sleep_for(holdFor);
        creationLock.release();
    });
    // The result is caught as text because the releasing thread is still running here; an
    // exception passing it before the join would terminate the process.
    EXPECT_EQ(failureOf([&] { ScanSnapshotStore other(path); }), "");
    creationRelease.join();

    // The save gets a lock of its own, taken only after the first one is released, so both
    // operations face the full waiting time.
    test::LockHolder saveLock(path);
    std::thread saveRelease([&] {
        std::this_thread::sleep_for(holdFor);
        saveLock.release();
    });
    EXPECT_EQ(failureOf([&] { store.save(snapshotOf("scan-2", "/r", 2)); }), "");
    saveRelease.join();
    EXPECT_EQ(scanIDs(store.recent("/r", 10)), (std::vector<std::string>{"scan-2", "scan-1"}));
}

// A lock that is never released: the save gives up once the time limit has passed (not after a
// number of attempts) and reports the busy database as it always did; nothing is stored.
TEST(ScanSnapshotStore, SaveGivesUpOnALockHeldPastTheTimeLimit) {
    test::TempTree tree;
    const std::string path = tree.path("scan-index.sqlite");
    ScanSnapshotStore store(path);
    std::optional<ScanSnapshotStoreError> failure;
    const auto started = std::chrono::steady_clock::now();
    {
        // The holder lives in this block, so the lock is gone before snapshotCount reads the
        // database at the end. The error is copied out because it is examined after the block.
        test::LockHolder lock(path);
        try {
            store.save(snapshotOf("scan-1", "/r", 1));
        } catch (const ScanSnapshotStoreError& error) {
            failure = error;
        }
    }
    const auto waited = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind(), ScanSnapshotStoreError::Kind::databaseFailure);
    // The kind alone only says that the database failed; the result code is what lets a caller
    // recognise a busy one.
    EXPECT_EQ(failure->resultCode(), ScanSnapshotStoreError::busy);
    // Giving up may come up to a second before the limit, but no earlier. Only this lower bound is
    // checked, so a slow machine cannot fail the test by taking longer.
    EXPECT_GE(waited, storedb::busyRetryLimit - std::chrono::seconds(1));
    EXPECT_EQ(store.snapshotCount(), 0);
}

TEST(ScopeSummary, EqualityAndHashCoverEveryField) {
    const ScanSnapshotStore::ScopeSummary a{"scan-1", "/r", "R", "V", Timestamp{1.5}, 1, 2, 3, std::nullopt};
    ScanSnapshotStore::ScopeSummary b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<ScanSnapshotStore::ScopeSummary>{}(a), std::hash<ScanSnapshotStore::ScopeSummary>{}(b));
    // A folder count of 0 is a known value and differs from an absent one, so both the comparison
    // and the hash have to tell them apart.
    b.totalFolderCount = 0;
    EXPECT_NE(a, b);
    EXPECT_NE(std::hash<ScanSnapshotStore::ScopeSummary>{}(a), std::hash<ScanSnapshotStore::ScopeSummary>{}(b));
}
