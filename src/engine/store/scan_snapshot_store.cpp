/*
 * Keeps scan snapshots in one SQLite table, a row per scan id, holding the whole snapshot as JSON
 * text beside a few of its figures copied into columns. Writers open a connection per attempt,
 * work in an immediate transaction and are tried again while the database is busy. Readers pass a
 * query body to read(), which runs it under the instance's lock with the same retry. Those that
 * want snapshots get payload text back and decode it only after the lock is released. The
 * constructor must have run its schema step first, since the insert and the summary query name
 * columns that it adds.
 */
#include "engine/store/scan_snapshot_store.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "engine/model/model_hash.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/processor_count.h"
#include "engine/store/scan_snapshot_store_error.h"
#include "engine/store/store_database.h"
#include "engine/support/json.h"

namespace quorvane {

namespace {

// Safe to run on every opening because of IF NOT EXISTS. The index matches the queries for one
// root: equality on root_path, then scanned_at already in descending order, so the newest row is
// found without a sort. Columns added later are not listed here; new and old files alike get them
// from kAddedColumns.
constexpr const char* kCreateSchema = "CREATE TABLE IF NOT EXISTS scan_snapshots (\n"
                                      "    scan_id TEXT PRIMARY KEY NOT NULL,\n"
                                      "    root_path TEXT NOT NULL,\n"
                                      "    scanned_at REAL NOT NULL,\n"
                                      "    payload BLOB NOT NULL\n"
                                      ");\n"
                                      "CREATE INDEX IF NOT EXISTS scan_snapshots_root_date\n"
                                      "ON scan_snapshots(root_path, scanned_at DESC);";

// Nullable and without defaults, so rows that existed before read NULL in them.
// latestScopeSummaries depends on that: a NULL root_name is how it recognises a row whose figures
// must come from the payload.
constexpr const char* kAddedColumns[] = {
    "root_name TEXT",     "volume_name TEXT",   "allocated_bytes INTEGER",
    "free_bytes INTEGER", "file_count INTEGER", "folder_count INTEGER",
};

// Prepares only where the table is there; reads nothing.
constexpr const char* kTableCheck = "SELECT scan_id FROM scan_snapshots LIMIT 0";

// SQLite has no IF NOT EXISTS for a column, and a column name cannot be a bound parameter, so each
// fixed definition is appended to this text and run by itself.
constexpr const char* kAddColumnPrefix = "ALTER TABLE scan_snapshots ADD COLUMN ";

// The placeholders are bound by number in save(), 1 to 10 in this column order; a change here
// needs the same change there. Saving a scan id again replaces its whole row instead of adding a
// second one.
constexpr const char* kInsert = "INSERT OR REPLACE INTO scan_snapshots(\n"
                                "    scan_id, root_path, scanned_at, payload,\n"
                                "    root_name, volume_name, allocated_bytes, free_bytes, file_count, folder_count\n"
                                ") VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

constexpr const char* kLatestOfRoot =
    "SELECT payload FROM scan_snapshots WHERE root_path = ? ORDER BY scanned_at DESC LIMIT 1";

// Filter and order are those of kLatestOfRoot, but no payload is read, so asking which scan is
// newest costs little even for large snapshots.
constexpr const char* kLatestIDOfRoot =
    "SELECT scan_id FROM scan_snapshots WHERE root_path = ? ORDER BY scanned_at DESC LIMIT 1";

constexpr const char* kLatestOfAny = "SELECT payload FROM scan_snapshots ORDER BY scanned_at DESC LIMIT 1";

constexpr const char* kRootPaths = "SELECT DISTINCT root_path FROM scan_snapshots ORDER BY root_path";

// The newest scans of several roots: "?" for each root, then the limit.
std::string recentOfRootsSQL(std::size_t roots) {
    // For 3 roots the list becomes "?, ?, ?", which makes the limit parameter 4. The limit counts
    // rows of all the roots together, not rows per root.
    std::string sql = "SELECT payload FROM scan_snapshots WHERE root_path IN (";
    for (std::size_t i = 0; i < roots; ++i) {
        sql += i == 0 ? "?" : ", ?";
    }
    return sql + ") ORDER BY scanned_at DESC LIMIT ?";
}

constexpr const char* kByScanID = "SELECT payload FROM scan_snapshots WHERE scan_id = ? LIMIT 1";

constexpr const char* kRecent =
    "SELECT payload FROM scan_snapshots WHERE root_path = ? ORDER BY scanned_at DESC LIMIT ?";

// A row is kept when its time equals the maximum of its own root. With scans of A at 10 and 20 and
// of B at 15, the result is A's 20, then B's 15; a limit of 1 leaves only A's.
constexpr const char* kLatestPerRoot = "SELECT payload FROM scan_snapshots AS current\n"
                                       "WHERE scanned_at = (\n"
                                       "    SELECT MAX(candidate.scanned_at)\n"
                                       "    FROM scan_snapshots AS candidate\n"
                                       "    WHERE candidate.root_path = current.root_path\n"
                                       ")\n"
                                       "ORDER BY scanned_at DESC LIMIT ?";

// latestScopeSummaries reads these columns by position, 0 to 9, so their order is part of the
// contract. The payload comes last and is fetched only for rows whose root_name is NULL.
constexpr const char* kScopeSummaries = "SELECT scan_id, root_path, scanned_at, root_name, volume_name,\n"
                                        "       allocated_bytes, free_bytes, file_count, folder_count, payload\n"
                                        "FROM scan_snapshots AS current\n"
                                        "WHERE scanned_at = (\n"
                                        "    SELECT MAX(candidate.scanned_at)\n"
                                        "    FROM scan_snapshots AS candidate\n"
                                        "    WHERE candidate.root_path = current.root_path\n"
                                        ")\n"
                                        "ORDER BY scanned_at DESC LIMIT ?";

constexpr const char* kCount = "SELECT COUNT(*) FROM scan_snapshots";

constexpr const char* kDeleteAll = "DELETE FROM scan_snapshots";

// With a maximum of 50, a limit of 0 or -5 becomes 1 and 500 becomes 50. The lower bound matters
// because SQLite takes a negative LIMIT as no limit at all. The callers' maxima are 50 and 100, so
// the cast loses nothing.
int clampedLimit(std::int64_t limit, std::int64_t maximum) {
    return static_cast<int>(std::clamp<std::int64_t>(limit, 1, maximum));
}

ScanSnapshot decodePayload(const std::string& payload) { return decodeJson<ScanSnapshot>(parseJson(payload)); }

// Rows until done; any other step result is a failure, never a silently short answer.
template <class OnRow>
void forEachRow(const SqliteConnection& connection, SqliteStatement& statement, OnRow&& onRow) {
    // A column's value lasts only until the next step, so onRow has to copy what it wants to keep.
    // An exception from onRow ends the loop and passes to the caller.
    for (;;) {
        const SqliteStep rc = statement.step();
        if (rc == SqliteStep::row) {
            onRow();
        } else if (rc == SqliteStep::done) {
            return;
        } else {
            storedb::fail(connection);
        }
    }
}

// The readers copy the rows' payloads out of their read transaction and decode them after it has
// ended: a large scan takes long to decode, and a reader's lock held meanwhile would keep every
// writer, and through a writer's pending lock every other reader, waiting.
std::vector<std::string> readPayloads(const SqliteConnection& connection, SqliteStatement& statement) {
    std::vector<std::string> payloads;
    forEachRow(connection, statement, [&] {
        auto payload = statement.columnBlob(0);
        // One row without a usable payload fails the whole read: if the second of three is empty,
        // the other two are not returned either. latestScopeSummaries is more lenient and leaves
        // such rows out.
        if (!payload || payload->empty()) {
            throw ScanSnapshotStoreError::corruptSnapshot();
        }
        payloads.push_back(std::move(*payload));
    });
    return payloads;
}

// Each payload freed once it is decoded.
std::vector<ScanSnapshot> decodePayloads(std::vector<std::string> payloads) {
    std::vector<ScanSnapshot> snapshots;
    snapshots.reserve(payloads.size());
    for (std::string& payload : payloads) {
        // decodePayload only borrows its argument, so the text is moved into a temporary that dies
        // with this statement. Otherwise every payload would stay in memory until the last one is
        // decoded, beside all the finished snapshots.
        snapshots.push_back(decodePayload(std::exchange(payload, {})));
    }
    return snapshots;
}

// The first row's payload, absent without a row. An empty payload is corruptSnapshot; a payload
// SQLite hands back as no blob at all is a database failure for `latest` and corrupt for a lookup by id.
std::optional<std::string> readFirstPayload(const SqliteConnection& connection, SqliteStatement& statement,
                                            bool missingPayloadIsCorrupt) {
    const SqliteStep rc = statement.step();
    if (rc == SqliteStep::done) {
        return std::nullopt;
    }
    if (rc != SqliteStep::row) {
        storedb::fail(connection);
    }
    auto payload = statement.columnBlob(0);
    if (!payload && !missingPayloadIsCorrupt) {
        storedb::fail(connection);
    }
    // With missingPayloadIsCorrupt set, an absent payload gets past the check above and ends here.
    // Absence is tested before empty(), which may not be called on a missing value.
    if (!payload || payload->empty()) {
        throw ScanSnapshotStoreError::corruptSnapshot();
    }
    return payload;
}

// Called on what read() returned, so the decoding happens with neither the lock nor the read
// transaction held. No row stays an absent result.
std::optional<ScanSnapshot> decodeOptional(const std::optional<std::string>& payload) {
    return payload ? std::optional<ScanSnapshot>(decodePayload(*payload)) : std::nullopt;
}

// A row of the scope summaries as read: the copied columns, or for a row from before they existed
// its payload, summarised once the read has ended.
struct SummaryRow {
    // Exactly one of the two members is set. The conversion in latestScopeSummaries relies on it,
    // dereferencing legacyPayload unchecked whenever summary is absent.
    std::optional<ScanSnapshotStore::ScopeSummary> summary{};
    std::optional<std::string> legacyPayload{};
};

} // namespace

// The body may run several times, so it must build its result from scratch on each call, as the
// callers do by declaring their vectors inside it. The lock is taken within each attempt and
// released between attempts, so other threads can use the store in the meantime. The return type
// is deduced, so this definition has to stand before its uses.
template <class Body>
auto ScanSnapshotStore::read(Body&& body) const {
    return storedb::retryWhileBusy(
        [&] {
            std::lock_guard guard(m_lock);
            return storedb::readOnce(m_databasePath, body);
        },
        m_busyRetryLimit);
}

// Ends in one of two states: a writable file with write-ahead logging and the full schema, or a
// history that can only be read and whose table was found. A read-only history without the table
// makes the construction fail.
ScanSnapshotStore::ScanSnapshotStore(std::string databasePath, std::chrono::milliseconds busyRetryLimit)
    : m_databasePath(std::move(databasePath)), m_busyRetryLimit(busyRetryLimit) {
    storedb::prepareFile(m_databasePath);
    // Another window's or program's store may be writing: the schema statements are tried again.
    storedb::retryWhileBusy(
        [&] {
            std::lock_guard guard(m_lock);
            if (storedb::mayOnlyRead(m_databasePath)) {
                // Not even opened for writing: a connection would leave read-only log files behind.
                storedb::readOnce(m_databasePath, [](SqliteConnection& reader) {
                    // Preparing is the whole test: SQLite resolves table names at that point, so a
                    // missing table fails here without a step.
                    storedb::prepare(reader, kTableCheck);
                    return true;
                });
                return;
            }
            SqliteConnection connection = storedb::open(m_databasePath);
            if (!storedb::useWriteAheadLog(connection)) {
                // A history this user may only read (another user's, or in a folder it may not
                // write) still answers the readers: its table must be there, and is left as it is.
                storedb::readOnce(m_databasePath, [](SqliteConnection& reader) {
                    storedb::prepare(reader, kTableCheck);
                    return true;
                });
                return;
            }
            storedb::setDurability(connection, storedb::Durability::everyCommit);
            // The table has to exist before the loop below can add columns to it.
            storedb::execute(connection, kCreateSchema);
            // Older files lack some columns; on a current file each of these fails, which is expected.
            // A busy database is no such failure: the column may be missing yet.
            for (const char* column : kAddedColumns) {
                std::string message;
                // exec hands back the result code where storedb::execute would not, which lets the
                // loop pass over a column that is already there. A repeated attempt starts again
                // at the first column, and those added earlier are passed over in the same way.
                const int code = connection.exec((std::string(kAddColumnPrefix) + column).c_str(), message);
                if (storedb::isBusy(code)) {
                    // Thrown so that the surrounding retry sees it. The low byte of an extended
                    // SQLite code is its primary code: 517, busy because of a stale snapshot,
                    // gives 5, plain busy.
                    throw ScanSnapshotStoreError::databaseFailure(message, code & 0xff);
                }
            }
        },
        m_busyRetryLimit);
}

// The snapshot is encoded once, before the lock is taken, so a long encoding keeps nobody waiting
// and every retry reuses the same text.
void ScanSnapshotStore::save(const ScanSnapshot& snapshot) const {
    // A large snapshot's nodes are encoded on several threads: the text is the same.
    const std::string payload = snapshot.compactJsonText(platform::computeThreadCount());
    // SQLite counts blob lengths in int, so 2147483647 bytes is the most that passes. Checking
    // here reports the error before the database is opened.
    if (payload.size() > static_cast<std::size_t>(INT_MAX)) {
        throw ScanSnapshotStoreError::databaseFailure("payload too large", ScanSnapshotStoreError::tooBig);
    }
    // The write lock is taken up front, so two writers never wait for each other's; a busy
    // database is tried again, each time in a fresh transaction. A write refused as read-only names
    // the file that refuses it.
    try {
        storedb::retryWhileBusy(
            [&] {
                std::lock_guard guard(m_lock);
                SqliteConnection connection = storedb::open(m_databasePath);
                storedb::setDurability(connection, storedb::Durability::everyCommit);
                storedb::execute(connection, "BEGIN IMMEDIATE TRANSACTION");
                {
                    SqliteStatement statement = storedb::prepare(connection, kInsert);
                    statement.bindText(1, snapshot.scanID);
                    statement.bindText(2, snapshot.rootPath);
                    statement.bindDouble(3, snapshot.scannedAt.secondsSince1970);
                    // SQLite has a length limit of its own, by default 1,000,000,000 bytes, so a
                    // payload can pass the check above and still be refused here. The exception
                    // leaves before the commit, and no row is stored.
                    if (statement.bindBlob(4, payload) != 0) {
                        throw ScanSnapshotStoreError::databaseFailure("payload too large",
                                                                      ScanSnapshotStoreError::tooBig);
                    }
                    // Parameters 5 to 10 repeat values that the payload also holds, so that
                    // latestScopeSummaries can list scans without decoding them. They are written
                    // in the same statement as the payload and so cannot drift apart from it.
                    statement.bindText(5, snapshot.rootName);
                    statement.bindText(6, snapshot.volumeName);
                    statement.bindInt64(7, snapshot.scannedAllocatedBytes);
                    statement.bindInt64(8, snapshot.freeImmediateBytes);
                    statement.bindInt64(9, snapshot.totalFileCount);
                    // An unknown folder count is stored as NULL, not 0, so the summaries can tell
                    // it from a scan that found no folders.
                    if (snapshot.totalFolderCount) {
                        statement.bindInt64(10, *snapshot.totalFolderCount);
                    } else {
                        statement.bindNull(10);
                    }
                    if (statement.step() != SqliteStep::done) {
                        storedb::fail(connection); // closing the connection rolls the transaction back
                    }
                } // finalized before the commit
                storedb::commit(connection);
            },
            m_busyRetryLimit);
    } catch (const ScanSnapshotStoreError& error) {
        // Extended read-only codes must match too: 1544, a directory that cannot be written, has 8
        // in its low byte, the primary read-only code. Other errors leave unchanged.
        if ((error.resultCode() & 0xff) != ScanSnapshotStoreError::readOnly) {
            throw;
        }
        // Looked up only after the write was refused. When no blocking file is found, the original
        // error is rethrown; otherwise the new one keeps its message and adds the file.
        const auto blocking = storedb::fileBlockingWrites(m_databasePath);
        if (!blocking) {
            throw;
        }
        throw ScanSnapshotStoreError::readOnlyFile(error.message(), *blocking);
    }
}

// Without a root path the newest scan of any root is returned. An empty string is still a path to
// match, not a request for any root. The parameter is bound only for the query that has one.
std::optional<ScanSnapshot> ScanSnapshotStore::latest(const std::optional<std::string>& rootPath) const {
    return decodeOptional(read([&](SqliteConnection& connection) {
        SqliteStatement statement = storedb::prepare(connection, rootPath ? kLatestOfRoot : kLatestOfAny);
        if (rootPath) {
            statement.bindText(1, *rootPath);
        }
        return readFirstPayload(connection, statement, false);
    }));
}

std::optional<std::string> ScanSnapshotStore::latestScanID(const std::string& rootPath) const {
    // The return type is spelled out because the branches return a text and nullopt, from which no
    // common type could be deduced.
    return read([&](SqliteConnection& connection) -> std::optional<std::string> {
        SqliteStatement statement = storedb::prepare(connection, kLatestIDOfRoot);
        statement.bindText(1, rootPath);
        switch (statement.step()) {
        case SqliteStep::row:
            return statement.columnText(0);
        case SqliteStep::done:
            return std::nullopt;
        default:
            storedb::fail(connection);
        }
    });
}

// Newest first, at least 1 and at most 50 whatever limit is asked for. A root without scans gives
// an empty list, not an error.
std::vector<ScanSnapshot> ScanSnapshotStore::recent(const std::string& rootPath, std::int64_t limit) const {
    return decodePayloads(read([&](SqliteConnection& connection) {
        SqliteStatement statement = storedb::prepare(connection, kRecent);
        statement.bindText(1, rootPath);
        statement.bindInt64(2, clampedLimit(limit, 50));
        return readPayloads(connection, statement);
    }));
}

std::vector<ScanSnapshot> ScanSnapshotStore::recent(const std::vector<std::string>& rootPaths,
                                                    std::int64_t limit) const {
    // No roots means no scans, answered without opening the database.
    if (rootPaths.empty()) {
        return {};
    }
    return decodePayloads(read([&](SqliteConnection& connection) {
        SqliteStatement statement = storedb::prepare(connection, recentOfRootsSQL(rootPaths.size()));
        // SQLite numbers parameters from 1. After two roots have taken 1 and 2, parameter is 3,
        // the place of the limit. A path listed twice takes two places, but its rows still come
        // back once.
        int parameter = 1;
        for (const std::string& rootPath : rootPaths) {
            statement.bindText(parameter++, rootPath);
        }
        statement.bindInt64(parameter, clampedLimit(limit, 50));
        return readPayloads(connection, statement);
    }));
}

std::vector<std::string> ScanSnapshotStore::rootPaths() const {
    return read([&](SqliteConnection& connection) {
        SqliteStatement statement = storedb::prepare(connection, kRootPaths);
        std::vector<std::string> roots;
        forEachRow(connection, statement, [&] { roots.push_back(statement.columnText(0)); });
        return roots;
    });
}

// A scan id that is not stored gives an absent result; a stored row without a payload is reported
// as corruptSnapshot.
std::optional<ScanSnapshot> ScanSnapshotStore::snapshot(const std::string& scanID) const {
    return decodeOptional(read([&](SqliteConnection& connection) {
        SqliteStatement statement = storedb::prepare(connection, kByScanID);
        statement.bindText(1, scanID);
        return readFirstPayload(connection, statement, true);
    }));
}

std::vector<ScanSnapshot> ScanSnapshotStore::latestSnapshots(std::int64_t limit) const {
    return decodePayloads(read([&](SqliteConnection& connection) {
        SqliteStatement statement = storedb::prepare(connection, kLatestPerRoot);
        statement.bindInt64(1, clampedLimit(limit, 100));
        return readPayloads(connection, statement);
    }));
}

std::vector<ScanSnapshotStore::ScopeSummary> ScanSnapshotStore::latestScopeSummaries(std::int64_t limit) const {
    // Both kinds of row go into one vector in query order, so the summaries stay newest first even
    // where old and new rows alternate.
    std::vector<SummaryRow> rows = read([&](SqliteConnection& connection) {
        SqliteStatement statement = storedb::prepare(connection, kScopeSummaries);
        statement.bindInt64(1, clampedLimit(limit, 100));
        std::vector<SummaryRow> rowsRead;
        forEachRow(connection, statement, [&] {
            if (!statement.columnIsNull(3)) {
                // A NULL text column reads as empty text; the store never writes one.
                rowsRead.push_back(SummaryRow{.summary = ScopeSummary{
                                                  .scanID = statement.columnText(0),
                                                  .rootPath = statement.columnText(1),
                                                  .rootName = statement.columnText(3),
                                                  .volumeName = statement.columnText(4),
                                                  .scannedAt = Timestamp{statement.columnDouble(2)},
                                                  .allocatedBytes = statement.columnInt64(5),
                                                  .freeImmediateBytes = statement.columnInt64(6),
                                                  .totalFileCount = statement.columnInt64(7),
                                                  .totalFolderCount = statement.columnIsNull(8)
                                                                          ? std::nullopt
                                                                          : std::optional(statement.columnInt64(8)),
                                              }});
                return;
            }
            // A row from before the copied columns: summarised from its payload, or left out.
            if (auto payload = statement.columnBlob(9); payload && !payload->empty()) {
                rowsRead.push_back(SummaryRow{.legacyPayload = std::move(payload)});
            }
        });
        return rowsRead;
    });
    std::vector<ScopeSummary> summaries;
    for (SummaryRow& row : rows) {
        if (row.summary) {
            summaries.push_back(std::move(*row.summary));
            continue;
        }
        std::optional<ScanSnapshot> decoded;
        // An old row whose payload cannot be decoded is left out, so one damaged scan does not
        // cost the whole list. Rows left out were already counted by the query's LIMIT, so the
        // result can be shorter than the limit although more roots exist.
        try {
            decoded = decodePayload(*row.legacyPayload);
        } catch (const JsonError&) {
            continue;
        }
        // Frees the text before the next old row is decoded; the summary below needs only the
        // decoded snapshot.
        row.legacyPayload.reset();
        summaries.push_back(ScopeSummary{
            .scanID = decoded->scanID,
            .rootPath = decoded->rootPath,
            .rootName = decoded->rootName,
            .volumeName = decoded->volumeName,
            .scannedAt = decoded->scannedAt,
            .allocatedBytes = decoded->scannedAllocatedBytes,
            .freeImmediateBytes = decoded->freeImmediateBytes,
            .totalFileCount = decoded->totalFileCount,
            .totalFolderCount = decoded->totalFolderCount,
        });
    }
    return summaries;
}

std::int64_t ScanSnapshotStore::snapshotCount() const {
    return read([&](SqliteConnection& connection) {
        SqliteStatement statement = storedb::prepare(connection, kCount);
        // COUNT(*) yields a row even for an empty table, so unlike in the other readers a finished
        // statement without a row is a failure here.
        if (statement.step() != SqliteStep::row) {
            storedb::fail(connection);
        }
        return statement.columnInt64(0);
    });
}

// Removes the rows in one transaction, so a failure before the commit leaves the history whole.
// The table, its index and the file remain, and later saves work without a new store.
void ScanSnapshotStore::deleteAll() const {
    storedb::retryWhileBusy(
        [&] {
            std::lock_guard guard(m_lock);
            SqliteConnection connection = storedb::open(m_databasePath);
            storedb::setDurability(connection, storedb::Durability::everyCommit);
            storedb::execute(connection, "BEGIN IMMEDIATE TRANSACTION");
            storedb::execute(connection, kDeleteAll);
            storedb::commit(connection);
        },
        m_busyRetryLimit);
}

} // namespace quorvane

// Equal summaries must give equal hashes, so a field that equality ignores must not be added here.
// The folder count goes through combineOptional because it may be absent.
std::size_t std::hash<quorvane::ScanSnapshotStore::ScopeSummary>::operator()(
    const quorvane::ScanSnapshotStore::ScopeSummary& value) const noexcept {
    using namespace quorvane::modelhash;
    std::size_t seed = 0;
    combine(seed, ofText(value.scanID));
    combine(seed, ofText(value.rootPath));
    combine(seed, ofText(value.rootName));
    combine(seed, ofText(value.volumeName));
    combine(seed, ofTimestamp(value.scannedAt));
    combine(seed, std::hash<std::int64_t>{}(value.allocatedBytes));
    combine(seed, std::hash<std::int64_t>{}(value.freeImmediateBytes));
    combine(seed, std::hash<std::int64_t>{}(value.totalFileCount));
    combineOptional(seed, value.totalFolderCount, std::hash<std::int64_t>{});
    return seed;
}
