#include "engine/store/content_hash_cache.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "engine/support/hash_combine.h"

#include "engine/platform/data_folder.h"
#include "engine/store/scan_snapshot_store_error.h"
#include "engine/store/store_database.h"
#include "engine/support/file_reader.h"
#include "engine/support/parallel_for.h"
#include "engine/support/repeated_values.h"
#include "engine/support/sqlite.h"

namespace quorvane {

namespace {

constexpr const char* createTableSQL = "CREATE TABLE IF NOT EXISTS content_hashes (\n"
                                       "    volume_uuid TEXT NOT NULL,\n"
                                       "    path TEXT NOT NULL,\n"
                                       "    logical_bytes INTEGER NOT NULL,\n"
                                       "    mtime_ns INTEGER NOT NULL,\n"
                                       "    sha256 TEXT NOT NULL,\n"
                                       "    PRIMARY KEY(volume_uuid, path)\n"
                                       ");";

// Sampled signatures depend on the file's bytes exactly as digests do; they keep the same key.
constexpr const char* createSamplesTableSQL = "CREATE TABLE IF NOT EXISTS content_samples (\n"
                                              "    volume_uuid TEXT NOT NULL,\n"
                                              "    path TEXT NOT NULL,\n"
                                              "    logical_bytes INTEGER NOT NULL,\n"
                                              "    mtime_ns INTEGER NOT NULL,\n"
                                              "    signature TEXT NOT NULL,\n"
                                              "    PRIMARY KEY(volume_uuid, path)\n"
                                              ");";

struct TableNames {
    std::string_view table;
    std::string_view value;
};

TableNames namesOf(ContentHashCache::Table table) {
    return table == ContentHashCache::Table::sampledSignatures ? TableNames{"content_samples", "signature"}
                                                               : TableNames{"content_hashes", "sha256"};
}

constexpr std::string_view lookupSQL = "SELECT sha256 FROM content_hashes\n"
                                       "WHERE volume_uuid = ? AND path = ? AND logical_bytes = ? AND mtime_ns = ?";

std::string insertSQL(TableNames names) {
    return "INSERT OR REPLACE INTO " + std::string(names.table) + "(volume_uuid, path, logical_bytes, mtime_ns, " +
           std::string(names.value) + ")\nVALUES(?, ?, ?, ?, ?)";
}

// One statement for `rows` keys: the keys as a table of (slot, path, size, time) that drives index
// lookups by the primary key. Bound values compare exactly as in lookupSQL (text by bytes, integers
// as integers), so every answer equals the single lookup's.
std::string lookupManySQL(std::size_t rows, TableNames names) {
    std::string sql = "WITH wanted(slot, path, logical_bytes, mtime_ns) AS (VALUES ";
    for (std::size_t i = 0; i < rows; ++i) {
        sql += i == 0 ? "(?,?,?,?)" : ",(?,?,?,?)";
    }
    // Plain "?" parameters, numbered in text order: the volume comes last, as parameter 4 * rows + 1.
    const std::string t(names.table);
    sql += ")\nSELECT wanted.slot, " + t + "." + std::string(names.value) + " FROM wanted CROSS JOIN " + t + "\n" +
           "WHERE " + t + ".volume_uuid = ? AND " + t + ".path = wanted.path\n" + "  AND " + t +
           ".logical_bytes = wanted.logical_bytes AND " + t + ".mtime_ns = wanted.mtime_ns";
    return sql;
}

} // namespace

ContentHashCache::ContentHashCache(std::string databasePath) : m_databasePath(std::move(databasePath)) {
    // The cache lists file names: its folder and a new file are the owner's alone.
    storedb::prepareFile(m_databasePath);
    storedb::retryWhileBusy([&] {
        std::lock_guard guard(m_lock);
        SqliteConnection connection = storedb::open(m_databasePath);
        // A cache this user may only read stays as it is: its lookups answer, its stores fail.
        storedb::useWriteAheadLog(connection);
        storedb::execute(connection, createTableSQL);
        storedb::execute(connection, createSamplesTableSQL);
        // Taken once the tables are there: a file removed before this has no identity, and this
        // cache then stores nothing.
        m_fileIdentity = storedb::fileIdentity(m_databasePath);
    });
}

bool ContentHashCache::isOwnFile() const {
    return m_fileIdentity && storedb::fileIdentity(m_databasePath) == m_fileIdentity;
}

std::optional<std::string> ContentHashCache::lookup(std::string_view volumeUUID, std::string_view path,
                                                    std::int64_t logicalBytes, std::int64_t modifiedAtNs) const {
    try {
        return storedb::retryWhileBusy([&]() -> std::optional<std::string> {
            std::lock_guard guard(m_lock);
            // A removed file is a miss, never made again: it may have been removed to delete the cache.
            SqliteConnection connection = storedb::openExisting(m_databasePath);
            SqliteStatement statement = storedb::prepare(connection, lookupSQL);
            statement.bindText(1, volumeUUID);
            statement.bindText(2, path);
            statement.bindInt64(3, logicalBytes);
            statement.bindInt64(4, modifiedAtNs);
            switch (statement.step()) {
            case SqliteStep::row:
                return statement.columnIsNull(0) ? std::nullopt : std::optional(statement.columnText(0));
            case SqliteStep::done:
                return std::nullopt;
            default:
                storedb::fail(connection);
            }
        });
    } catch (const ScanSnapshotStoreError&) {
        return std::nullopt; // a file that stays busy, or any other failure, is a miss
    }
}

namespace {

constexpr std::size_t kNoKey = ValuePositions::none;

// A key list of at least a quarter of the table's rows (its rowid bound) reads them all; a part of
// the rows is worth a connection of its own from a few thousand rows on.
constexpr std::int64_t kRowsPerKeyToRead = 4;
constexpr std::size_t kRowsPerReadPart = 2048;

// A connection for one thread's reads: none for a file that is missing or no database (its keys
// miss), and none is created.
std::optional<SqliteConnection> openReader(const std::string& databasePath) {
    std::string message;
    auto connection = storedb::isDatabaseFilePath(databasePath)
                          ? SqliteConnection::openForOneThread(databasePath, message)
                          : std::nullopt;
    if (connection) {
        connection->setBusyTimeout(storedb::busyTimeoutMilliseconds);
    }
    return connection;
}

// Answers keys[first, last) over one connection of its own, into answers[first, last). A statement
// that meets a busy file runs again whole, until the time limit from the range's start; once the
// file is still busy after it, the keys left miss without another wait.
void lookUpRange(const std::string& databasePath, std::string_view volumeUUID,
                 const std::vector<ContentHashCache::LookupKey>& keys, std::size_t first, std::size_t last,
                 ContentHashCache::Table table, std::vector<std::optional<std::string>>& answers) {
    auto connection = openReader(databasePath);
    if (!connection) {
        return;
    }
    storedb::BusyRetry retry;
    std::optional<SqliteStatement> statement;
    std::size_t statementRows = 0;
    // Answers the `rows` keys from `first` in one statement: 0, or SQLite's result code of the
    // failure (in its preparation or its run); a statement that fails answers nothing.
    const auto answerStatement = [&](std::size_t from, std::size_t rows) -> int {
        if (!statement || rows != statementRows) {
            statement.reset();
            statement = connection->prepare(lookupManySQL(rows, namesOf(table)));
            statementRows = rows;
        }
        if (!statement) {
            return connection->errorCode();
        }
        // Slot numbers are offsets into this statement's keys.
        statement->reset();
        statement->bindText(static_cast<int>(rows * 4 + 1), volumeUUID);
        for (std::size_t r = 0; r < rows; ++r) {
            const ContentHashCache::LookupKey& key = keys[from + r];
            const int base = 1 + static_cast<int>(r * 4);
            statement->bindInt64(base, static_cast<std::int64_t>(r));
            statement->bindText(base + 1, key.path);
            statement->bindInt64(base + 2, key.logicalBytes);
            statement->bindInt64(base + 3, key.modifiedAtNs);
        }
        std::vector<std::optional<std::string>> found(rows);
        SqliteStep step;
        while ((step = statement->step()) == SqliteStep::row) {
            const std::int64_t slot = statement->columnInt64(0);
            if (slot >= 0 && static_cast<std::size_t>(slot) < rows && !statement->columnIsNull(1)) {
                found[static_cast<std::size_t>(slot)] = statement->columnText(1);
            }
        }
        const int failure = step == SqliteStep::done ? 0 : connection->errorCode();
        statement->reset();
        if (failure == 0) {
            for (std::size_t r = 0; r < rows; ++r) {
                answers[from + r] = std::move(found[r]);
            }
        }
        return failure;
    };
    for (; first < last; first += ContentHashCache::lookupBatchKeys) {
        const std::size_t rows = std::min(ContentHashCache::lookupBatchKeys, last - first);
        for (;;) {
            const int failure = answerStatement(first, rows);
            if (failure == 0) {
                break;
            }
            if (retry.pauseBeforeNextAttempt(failure)) {
                continue; // only kept waiting: the statement runs again whole
            }
            if (storedb::isBusy(failure)) {
                return; // still busy when the time is up: the keys left miss
            }
            break; // every key of this statement misses, as lookup() would
        }
    }
}

// The greatest rowid of the table, 0 for an empty one or one that cannot be read: at least its
// number of rows (rows take rowids from 1 up; rows replaced take new ones), found in one search.
std::int64_t rowidBound(SqliteConnection& connection, ContentHashCache::Table table) {
    storedb::BusyRetry retry;
    for (;;) {
        auto statement = connection.prepare("SELECT max(rowid) FROM " + std::string(namesOf(table).table));
        if (statement) {
            const SqliteStep step = statement->step();
            if (step == SqliteStep::row) {
                return statement->columnIsNull(0) ? 0 : statement->columnInt64(0);
            }
            if (step == SqliteStep::done) {
                return 0;
            }
        }
        if (!retry.pauseBeforeNextAttempt(connection.errorCode())) {
            return 0;
        }
    }
}

// Rows of the volume with rowids in [first, last], read in rowid order, each matched to the keys
// of its path with the same size and time (`keyOfHash` the first key of a path's hash, `sameHash`
// the next). Whatever a part found counts only when its read ended well: a part that fails
// answers nothing, as a failing statement does; one kept waiting by a busy file is read again whole.
void matchRows(const std::string& databasePath, std::string_view volumeUUID,
               const std::vector<ContentHashCache::LookupKey>& keys, const ValuePositions& keyOfHash,
               const std::vector<std::size_t>& sameHash, std::int64_t first, std::int64_t last,
               ContentHashCache::Table table, std::vector<std::optional<std::string>>& answers) {
    auto connection = openReader(databasePath);
    if (!connection) {
        return;
    }
    const TableNames names = namesOf(table);
    storedb::BusyRetry retry;
    for (;;) {
        // "+volume_uuid" keeps the planner on the rows in rowid order instead of the path index.
        auto statement =
            connection->prepare("SELECT path, logical_bytes, mtime_ns, " + std::string(names.value) + " FROM " +
                                std::string(names.table) + " WHERE rowid >= ? AND rowid <= ? AND +volume_uuid = ?");
        if (!statement) {
            if (retry.pauseBeforeNextAttempt(connection->errorCode())) {
                continue;
            }
            return;
        }
        statement->bindInt64(1, first);
        statement->bindInt64(2, last);
        statement->bindText(3, volumeUUID);
        std::vector<std::pair<std::size_t, std::string>> found;
        SqliteStep step;
        while ((step = statement->step()) == SqliteStep::row) {
            const std::string_view path = statement->columnTextView(0);
            const std::size_t firstKey = keyOfHash.find(std::hash<std::string_view>{}(path));
            if (firstKey == kNoKey || statement->columnIsNull(3)) {
                continue;
            }
            const std::int64_t logicalBytes = statement->columnInt64(1);
            const std::int64_t modifiedAtNs = statement->columnInt64(2);
            for (std::size_t k = firstKey; k != kNoKey; k = sameHash[k]) {
                if (keys[k].path == path && keys[k].logicalBytes == logicalBytes &&
                    keys[k].modifiedAtNs == modifiedAtNs) {
                    found.emplace_back(k, statement->columnText(3));
                }
            }
        }
        const int failure = step == SqliteStep::done ? 0 : connection->errorCode();
        statement->reset();
        if (step == SqliteStep::done) {
            for (auto& [k, value] : found) {
                answers[k] = std::move(value);
            }
            return;
        }
        if (!retry.pauseBeforeNextAttempt(failure)) {
            return;
        }
    }
}

} // namespace

std::vector<std::optional<std::string>> ContentHashCache::lookupAll(std::string_view volumeUUID,
                                                                    const std::vector<LookupKey>& keys, Table table,
                                                                    std::size_t connections) const {
    std::vector<std::optional<std::string>> answers(keys.size());
    if (keys.empty()) {
        return answers;
    }
    std::lock_guard guard(m_lock);
    // A list that asks for a large share of the table's rows (a rescan of the same tree) is
    // answered by reading all rows, in parts of their rowids, each row matched to the keys by its
    // path: a row read in order costs far less than a key's search (a descent of the path index
    // and one of the table, some microseconds each), so from a quarter of the rows on reading
    // them all is the shorter way. The answers are the same: a row answers the keys of its path,
    // size and time on its volume, as the search finds it.
    const std::size_t threads = std::max<std::size_t>(connections, 1);
    std::int64_t rows = 0;
    // A list of fewer keys is searched at once: the rows it could stand for are a handful, and
    // asking for their number costs what the search does.
    if (static_cast<std::int64_t>(keys.size()) >= kRowsPerKeyToRead) {
        if (auto connection = openReader(m_databasePath)) {
            rows = rowidBound(*connection, table);
        }
    }
    if (rows > 0 && static_cast<std::int64_t>(keys.size()) >= rows / kRowsPerKeyToRead) {
        // Keys by their path's hash, the hashes taken on every thread (each reads a path from
        // memory of its own); keys whose hashes agree are chained, their paths compared per row.
        std::vector<std::uint64_t> hashes(keys.size());
        parallelForRanges(keys.size(), kRowsPerReadPart, threads, [&](std::size_t first, std::size_t last) {
            for (std::size_t k = first; k < last; ++k) {
                hashes[k] = std::hash<std::string_view>{}(keys[k].path);
            }
        });
        ValuePositions keyOfHash(keys.size());
        std::vector<std::size_t> sameHash(keys.size(), kNoKey);
        for (std::size_t k = keys.size(); k-- > 0;) { // each chain in key order
            sameHash[k] = std::exchange(keyOfHash.at(hashes[k]), k);
        }
        const auto parts =
            static_cast<std::int64_t>(parallelRangeCount(static_cast<std::size_t>(rows), kRowsPerReadPart, threads));
        parallelFor(
            static_cast<std::size_t>(parts), static_cast<std::size_t>(parts), [&](std::size_t part, std::size_t) {
                const auto p = static_cast<std::int64_t>(part);
                // The first part takes every rowid below the bound's share, the last every one above it.
                const std::int64_t first = p == 0 ? std::numeric_limits<std::int64_t>::min() : rows / parts * p + 1;
                const std::int64_t last =
                    p == parts - 1 ? std::numeric_limits<std::int64_t>::max() : rows / parts * (p + 1);
                matchRows(m_databasePath, volumeUUID, keys, keyOfHash, sameHash, first, last, table, answers);
            });
        return answers;
    }
    // Whole statements to each connection, at least two each: a connection costs an open and a
    // schema read, worth it only where it takes a few statements off the others.
    const std::size_t statements = (keys.size() + lookupBatchKeys - 1) / lookupBatchKeys;
    const std::size_t parts = std::clamp<std::size_t>(statements / 2, 1, std::max<std::size_t>(connections, 1));
    const std::size_t statementsPerPart = (statements + parts - 1) / parts;
    parallelFor(parts, parts, [&](std::size_t part, std::size_t) {
        const std::size_t first = part * statementsPerPart * lookupBatchKeys;
        const std::size_t last = std::min(keys.size(), first + statementsPerPart * lookupBatchKeys);
        if (first < last) {
            lookUpRange(m_databasePath, volumeUUID, keys, first, last, table, answers);
        }
    });
    return answers;
}

ContentHashCache::ReadSession::ReadSession(const ContentHashCache& cache) : m_cache(cache) {
    try {
        storedb::retryWhileBusy([&] {
            std::lock_guard guard(m_cache.m_lock);
            m_statement.reset();
            // A file that is gone, or was replaced by something that is none: no answers.
            m_connection = storedb::openExisting(m_cache.m_databasePath);
            m_statement = storedb::prepare(*m_connection, lookupSQL);
        });
    } catch (const ScanSnapshotStoreError&) {
        m_statement.reset();
        m_connection.reset();
    }
}

std::optional<std::string> ContentHashCache::ReadSession::lookup(std::string_view volumeUUID, std::string_view path,
                                                                 std::int64_t logicalBytes, std::int64_t modifiedAtNs) {
    if (!m_statement) {
        return m_cache.lookup(volumeUUID, path, logicalBytes, modifiedAtNs);
    }
    // A session that gave up on a busy file waits no more than one statement's busy timeout for each
    // later lookup, until one answers: the stage's lookups, file after file, must not each wait long.
    storedb::BusyRetry retry(m_gaveUpWhileBusy ? std::chrono::milliseconds(0) : storedb::busyRetryLimit);
    for (;;) {
        std::optional<std::string> digest;
        int failure = 0;
        {
            std::lock_guard guard(m_cache.m_lock);
            m_statement->bindText(1, volumeUUID);
            m_statement->bindText(2, path);
            m_statement->bindInt64(3, logicalBytes);
            m_statement->bindInt64(4, modifiedAtNs);
            const SqliteStep step = m_statement->step();
            if (step == SqliteStep::row && !m_statement->columnIsNull(0)) {
                digest = m_statement->columnText(0);
            } else if (step == SqliteStep::error) {
                failure = m_connection->errorCode();
            }
            // Ends the statement's read transaction before the lock is released.
            m_statement->reset();
            m_statement->clearBindings();
        }
        // A failure is a miss, unless the file only kept the lookup waiting and it may run again.
        if (failure == 0 || !retry.pauseBeforeNextAttempt(failure)) {
            m_gaveUpWhileBusy = storedb::isBusy(failure);
            return digest;
        }
    }
}

void ContentHashCache::storeBatch(const std::vector<Entry>& entries, std::string_view volumeUUID, Table table) {
    if (entries.empty()) {
        return;
    }
    storedb::retryWhileBusy([&] {
        std::lock_guard guard(m_lock);
        // The file this cache made is gone or another one took its place (the user deleted the
        // cache while this scan ran): the entries belong to what was deleted, and nothing is made.
        if (!isOwnFile()) {
            return;
        }
        std::optional<SqliteConnection> connection(storedb::openExisting(m_databasePath));
        // A digest lost to a power cut is computed again.
        storedb::setDurability(*connection, storedb::Durability::atCheckpoints);
        storedb::execute(*connection, "BEGIN IMMEDIATE TRANSACTION");
        // Asked again under the write lock: a removal between the first question and the open
        // leaves this connection on a file no one can find.
        if (!isOwnFile()) {
            connection->exec("ROLLBACK");
            // Opening the write-ahead log made its files again beside a database that is gone.
            connection.reset();
            storedb::removeOrphanedLog(m_databasePath);
            return;
        }
        std::optional<std::pair<std::string, int>> failure;
        {
            auto statement = connection->prepare(insertSQL(namesOf(table)));
            if (!statement) {
                failure = {connection->errorMessage(), connection->errorCode()};
            } else {
                for (const auto& entry : entries) {
                    statement->reset();
                    statement->bindText(1, volumeUUID);
                    statement->bindText(2, entry.path);
                    statement->bindInt64(3, entry.logicalBytes);
                    statement->bindInt64(4, entry.modifiedAtNs);
                    statement->bindText(5, entry.sha256);
                    if (statement->step() != SqliteStep::done) {
                        failure = {connection->errorMessage(), connection->errorCode()};
                        break;
                    }
                }
            }
        } // the statement is finalized before the commit
        if (failure && storedb::isBusy(failure->second)) {
            // The whole batch is tried again in a fresh transaction, not the rows after this one.
            connection->exec("ROLLBACK");
            throw ScanSnapshotStoreError::databaseFailure(failure->first, failure->second);
        }
        // The rows inserted before a failing entry are kept.
        storedb::commit(*connection);
        if (failure) {
            throw ScanSnapshotStoreError::databaseFailure(failure->first, failure->second);
        }
    });
}

bool ContentHashCache::isDigestText(std::string_view text) noexcept {
    // A file with large holes is hashed by its extents; its digest carries the prefix.
    if (text.starts_with(sparseDigestPrefix)) {
        text.remove_prefix(sparseDigestPrefix.size());
    }
    if (text.size() != 64) {
        return false;
    }
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

void ContentHashCache::deleteAll() {
    storedb::retryWhileBusy([&] {
        std::lock_guard guard(m_lock);
        if (!storedb::fileIdentity(m_databasePath)) {
            return; // no file, nothing to empty; none is made
        }
        SqliteConnection connection = storedb::openExisting(m_databasePath);
        storedb::setDurability(connection, storedb::Durability::atCheckpoints);
        storedb::execute(connection, "BEGIN IMMEDIATE TRANSACTION");
        storedb::execute(connection, "DELETE FROM content_hashes");
        storedb::execute(connection, "DELETE FROM content_samples");
        storedb::commit(connection);
    });
}

} // namespace quorvane

std::size_t
std::hash<quorvane::ContentHashCache::Entry>::operator()(const quorvane::ContentHashCache::Entry& e) const noexcept {
    std::size_t h = std::hash<std::string>{}(e.path);
    auto mix = [&h](std::size_t v) { quorvane::hashCombine(h, v); };
    mix(std::hash<std::int64_t>{}(e.logicalBytes));
    mix(std::hash<std::int64_t>{}(e.modifiedAtNs));
    mix(std::hash<std::string>{}(e.sha256));
    return h;
}
