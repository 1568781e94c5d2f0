#include "engine/store/scan_snapshot_store.h"

#include <algorithm>
#include <climits>
#include <sqlite3.h>

#include "engine/model/model_hash.h"
#include "engine/platform/data_folder.h"
#include "engine/store/scan_snapshot_store_error.h"
#include "engine/support/json.h"

namespace quorvane {

namespace {

constexpr int kBusyTimeoutMilliseconds = 2000;

constexpr const char* kCreateSchema = "CREATE TABLE IF NOT EXISTS scan_snapshots (\n"
                                      "    scan_id TEXT PRIMARY KEY NOT NULL,\n"
                                      "    root_path TEXT NOT NULL,\n"
                                      "    scanned_at REAL NOT NULL,\n"
                                      "    payload BLOB NOT NULL\n"
                                      ");\n"
                                      "CREATE INDEX IF NOT EXISTS scan_snapshots_root_date\n"
                                      "ON scan_snapshots(root_path, scanned_at DESC);";

constexpr const char* kAddedColumns[] = {
    "root_name TEXT",       "volume_name TEXT", "allocated_bytes INTEGER",
    "free_bytes INTEGER",   "file_count INTEGER", "folder_count INTEGER",
};

constexpr const char* kAddColumnPrefix = "ALTER TABLE scan_snapshots ADD COLUMN ";

constexpr const char* kInsert =
    "INSERT OR REPLACE INTO scan_snapshots(\n"
    "    scan_id, root_path, scanned_at, payload,\n"
    "    root_name, volume_name, allocated_bytes, free_bytes, file_count, folder_count\n"
    ") VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

constexpr const char* kLatestOfRoot =
    "SELECT payload FROM scan_snapshots WHERE root_path = ? ORDER BY scanned_at DESC LIMIT 1";

constexpr const char* kLatestOfAny = "SELECT payload FROM scan_snapshots ORDER BY scanned_at DESC LIMIT 1";

constexpr const char* kByScanID = "SELECT payload FROM scan_snapshots WHERE scan_id = ? LIMIT 1";

constexpr const char* kRecent =
    "SELECT payload FROM scan_snapshots WHERE root_path = ? ORDER BY scanned_at DESC LIMIT ?";

constexpr const char* kLatestPerRoot = "SELECT payload FROM scan_snapshots AS current\n"
                                       "WHERE scanned_at = (\n"
                                       "    SELECT MAX(candidate.scanned_at)\n"
                                       "    FROM scan_snapshots AS candidate\n"
                                       "    WHERE candidate.root_path = current.root_path\n"
                                       ")\n"
                                       "ORDER BY scanned_at DESC LIMIT ?";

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

int clampedLimit(std::int64_t limit, std::int64_t maximum) {
    return static_cast<int>(std::clamp<std::int64_t>(limit, 1, maximum));
}

// One prepared statement, finalized on every path.
class Statement {
public:
    explicit Statement(sqlite3_stmt* stmt) : m_stmt(stmt) {}
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(m_stmt); }

    // Text is bound with its byte length, so a U+0000 inside cannot cut it short.
    void bindText(int index, const std::string& value) {
        sqlite3_bind_text64(m_stmt, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    void bindInt(int index, int value) { sqlite3_bind_int(m_stmt, index, value); }
    void bindInt64(int index, std::int64_t value) { sqlite3_bind_int64(m_stmt, index, value); }
    void bindDouble(int index, double value) { sqlite3_bind_double(m_stmt, index, value); }
    void bindNull(int index) { sqlite3_bind_null(m_stmt, index); }
    int bindBlob(int index, const std::string& bytes) {
        return sqlite3_bind_blob64(m_stmt, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
    }

    int step() { return sqlite3_step(m_stmt); }

    bool isNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
    std::int64_t int64(int column) const { return sqlite3_column_int64(m_stmt, column); }
    double real(int column) const { return sqlite3_column_double(m_stmt, column); }
    std::string text(int column) const {
        const auto* bytes = sqlite3_column_text(m_stmt, column);
        const int count = sqlite3_column_bytes(m_stmt, column);
        return bytes ? std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count))
                     : std::string();
    }
    // Absent when SQLite gives no blob (a NULL or a zero-length value).
    std::optional<std::string> blob(int column) const {
        const void* bytes = sqlite3_column_blob(m_stmt, column);
        const int count = sqlite3_column_bytes(m_stmt, column);
        if (!bytes) {
            return std::nullopt;
        }
        return std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(count));
    }

private:
    sqlite3_stmt* m_stmt;
};

// One connection for the length of one operation; closed on every path.
class Connection {
public:
    explicit Connection(const std::string& path) {
        sqlite3* db = nullptr;
        const int rc = sqlite3_open_v2(path.c_str(), &db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
        if (rc != SQLITE_OK || !db) {
            const std::string message = (rc != SQLITE_OK && db) ? sqlite3_errmsg(db) : "unknown error";
            sqlite3_close(db);
            throw ScanSnapshotStoreError::cannotOpenDatabase(message);
        }
        m_db = db;
        sqlite3_busy_timeout(m_db, kBusyTimeoutMilliseconds);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { sqlite3_close(m_db); }

    std::string errorText() const { return sqlite3_errmsg(m_db); }

    [[noreturn]] void fail() const { throw ScanSnapshotStoreError::databaseFailure(errorText()); }

    // Runs statements without rows; a failure throws databaseFailure with the text exec hands back.
    void execute(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string message = error ? std::string(error) : errorText();
            sqlite3_free(error);
            throw ScanSnapshotStoreError::databaseFailure(message);
        }
    }

    int executeIgnoringErrors(const std::string& sql) {
        return sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr);
    }

    Statement prepare(const char* sql) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK || !stmt) {
            sqlite3_finalize(stmt);
            fail();
        }
        return Statement(stmt);
    }

private:
    sqlite3* m_db = nullptr;
};

ScanSnapshot decodePayload(const std::string& payload) { return decodeJson<ScanSnapshot>(parseJson(payload)); }

// Rows until done; any other step result is a failure, never a silently short answer.
template <class OnRow>
void forEachRow(Connection& connection, Statement& statement, OnRow&& onRow) {
    for (;;) {
        const int rc = statement.step();
        if (rc == SQLITE_ROW) {
            onRow();
        } else if (rc == SQLITE_DONE) {
            return;
        } else {
            connection.fail();
        }
    }
}

std::vector<ScanSnapshot> readPayloadList(Connection& connection, Statement& statement) {
    std::vector<ScanSnapshot> snapshots;
    forEachRow(connection, statement, [&] {
        const auto payload = statement.blob(0);
        if (!payload || payload->empty()) {
            throw ScanSnapshotStoreError::corruptSnapshot();
        }
        snapshots.push_back(decodePayload(*payload));
    });
    return snapshots;
}

std::optional<ScanSnapshot> readLatest(Connection& connection, Statement& statement) {
    const int rc = statement.step();
    if (rc == SQLITE_DONE) {
        return std::nullopt;
    }
    if (rc != SQLITE_ROW) {
        connection.fail();
    }
    const auto payload = statement.blob(0);
    if (!payload) {
        connection.fail();
    }
    if (payload->empty()) {
        throw ScanSnapshotStoreError::corruptSnapshot();
    }
    return decodePayload(*payload);
}

} // namespace

ScanSnapshotStore::ScanSnapshotStore(std::string databasePath) : m_databasePath(std::move(databasePath)) {
    platform::preparePrivateDatabaseFile(m_databasePath);
    std::lock_guard guard(m_lock);
    Connection connection(m_databasePath);
    connection.execute(kCreateSchema);
    // Older files lack some columns; on a current file each of these fails, which is expected.
    for (const char* column : kAddedColumns) {
        connection.executeIgnoringErrors(std::string(kAddColumnPrefix) + column);
    }
}

void ScanSnapshotStore::save(const ScanSnapshot& snapshot) const {
    const std::string payload = dumpCompact(snapshot.toJson());
    std::lock_guard guard(m_lock);
    Connection connection(m_databasePath);
    Statement statement = connection.prepare(kInsert);
    statement.bindText(1, snapshot.scanID);
    statement.bindText(2, snapshot.rootPath);
    statement.bindDouble(3, snapshot.scannedAt.secondsSince1970);
    if (payload.size() > static_cast<std::size_t>(INT_MAX) || statement.bindBlob(4, payload) != SQLITE_OK) {
        throw ScanSnapshotStoreError::databaseFailure("payload too large");
    }
    statement.bindText(5, snapshot.rootName);
    statement.bindText(6, snapshot.volumeName);
    statement.bindInt64(7, snapshot.scannedAllocatedBytes);
    statement.bindInt64(8, snapshot.freeImmediateBytes);
    statement.bindInt64(9, snapshot.totalFileCount);
    if (snapshot.totalFolderCount) {
        statement.bindInt64(10, *snapshot.totalFolderCount);
    } else {
        statement.bindNull(10);
    }
    if (statement.step() != SQLITE_DONE) {
        connection.fail();
    }
}

std::optional<ScanSnapshot> ScanSnapshotStore::latest(const std::optional<std::string>& rootPath) const {
    std::lock_guard guard(m_lock);
    Connection connection(m_databasePath);
    Statement statement = connection.prepare(rootPath ? kLatestOfRoot : kLatestOfAny);
    if (rootPath) {
        statement.bindText(1, *rootPath);
    }
    return readLatest(connection, statement);
}

std::vector<ScanSnapshot> ScanSnapshotStore::recent(const std::string& rootPath, std::int64_t limit) const {
    std::lock_guard guard(m_lock);
    Connection connection(m_databasePath);
    Statement statement = connection.prepare(kRecent);
    statement.bindText(1, rootPath);
    statement.bindInt(2, clampedLimit(limit, 50));
    return readPayloadList(connection, statement);
}

std::optional<ScanSnapshot> ScanSnapshotStore::snapshot(const std::string& scanID) const {
    std::lock_guard guard(m_lock);
    Connection connection(m_databasePath);
    Statement statement = connection.prepare(kByScanID);
    statement.bindText(1, scanID);
    const int rc = statement.step();
    if (rc == SQLITE_DONE) {
        return std::nullopt;
    }
    if (rc != SQLITE_ROW) {
        connection.fail();
    }
    const auto payload = statement.blob(0);
    if (!payload || payload->empty()) {
        throw ScanSnapshotStoreError::corruptSnapshot();
    }
    return decodePayload(*payload);
}

std::vector<ScanSnapshot> ScanSnapshotStore::latestSnapshots(std::int64_t limit) const {
    std::lock_guard guard(m_lock);
    Connection connection(m_databasePath);
    Statement statement = connection.prepare(kLatestPerRoot);
    statement.bindInt(1, clampedLimit(limit, 100));
    return readPayloadList(connection, statement);
}

std::vector<ScanSnapshotStore::ScopeSummary> ScanSnapshotStore::latestScopeSummaries(std::int64_t limit) const {
    std::lock_guard guard(m_lock);
    Connection connection(m_databasePath);
    Statement statement = connection.prepare(kScopeSummaries);
    statement.bindInt(1, clampedLimit(limit, 100));
    std::vector<ScopeSummary> summaries;
    forEachRow(connection, statement, [&] {
        if (!statement.isNull(3)) {
            // A NULL text column reads as empty text; the store never writes one.
            summaries.push_back(ScopeSummary{
                .scanID = statement.text(0),
                .rootPath = statement.text(1),
                .rootName = statement.text(3),
                .volumeName = statement.text(4),
                .scannedAt = Timestamp{statement.real(2)},
                .allocatedBytes = statement.int64(5),
                .freeImmediateBytes = statement.int64(6),
                .totalFileCount = statement.int64(7),
                .totalFolderCount = statement.isNull(8) ? std::nullopt : std::optional(statement.int64(8)),
            });
            return;
        }
        // A row from before the copied columns: summarise its payload, or leave it out.
        const auto payload = statement.blob(9);
        if (!payload || payload->empty()) {
            return;
        }
        std::optional<ScanSnapshot> decoded;
        try {
            decoded = decodePayload(*payload);
        } catch (const JsonError&) {
            return;
        }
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
    });
    return summaries;
}

std::int64_t ScanSnapshotStore::snapshotCount() const {
    std::lock_guard guard(m_lock);
    Connection connection(m_databasePath);
    Statement statement = connection.prepare(kCount);
    if (statement.step() != SQLITE_ROW) {
        connection.fail();
    }
    return statement.int64(0);
}

void ScanSnapshotStore::deleteAll() const {
    std::lock_guard guard(m_lock);
    Connection connection(m_databasePath);
    connection.execute(kDeleteAll);
}

} // namespace quorvane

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
