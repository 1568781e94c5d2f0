#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>

#include "engine/store/scan_snapshot_store_error.h"
#include "engine/support/sqlite.h"

// What both SQLite stores share: every operation opens the file, sets the busy timeout, runs and
// closes it again; failures become ScanSnapshotStoreError with SQLite's text.
namespace quorvane::storedb {

inline constexpr int busyTimeoutMilliseconds = 2000;

// How long an operation, a read as much as a write, is tried again in all while other connections
// keep the database busy: SQLite answers some conflicts at once, without waiting out the busy
// timeout (a read lock that cannot become a write lock, a schema being changed), and a reader or
// writer on a loaded machine can meet other writers' locks for longer than the timeout.
inline constexpr std::chrono::milliseconds busyRetryLimit{10000};

// False when the path names something other than a regular file (a FIFO, device, socket or
// folder): SQLite would block on it, or write its journal beside it. A missing file is fine.
bool isDatabaseFilePath(const std::string& path);

// The first step of a store: refuses a path that is no database file with cannotOpenDatabase before
// anything is created, then creates the private folders and the file
// (platform::preparePrivateDatabaseFile; throws DataFolderError).
void prepareFile(const std::string& path);

// Read-write, create, full mutex, busy timeout; throws cannotOpenDatabase ("unknown error" without a
// text, "not a regular file" for a path isDatabaseFilePath refuses).
SqliteConnection open(const std::string& path);

// The same without create: a missing file is cannotOpenDatabase, and none is made.
SqliteConnection openExisting(const std::string& path);

// Throws databaseFailure with the connection's current error text.
[[noreturn]] void fail(const SqliteConnection& connection);

// Puts the file in write-ahead-log mode (kept in the file): readers then read what was committed
// while a writer writes, and a writer waits only for another writer. False when the file can only
// be read here (its mode stays as it is); a busy file throws databaseFailure, to be tried again.
bool useWriteAheadLog(SqliteConnection& connection);

// How far a commit on this connection is made safe before it returns (a setting of the connection).
enum class Durability {
    everyCommit,  // synced at each commit: a save reported done outlasts a power cut
    atCheckpoints // synced when the log is copied back: a power cut may lose the last commits, never
                  // the file's consistency (for what can be computed again)
};
void setDurability(SqliteConnection& connection, Durability durability);

// Runs statements without rows; throws databaseFailure with the text exec hands back.
void execute(SqliteConnection& connection, const char* sql);

// Prepares one statement; throws databaseFailure.
SqliteStatement prepare(SqliteConnection& connection, std::string_view sql);

// Ends a transaction. A commit that fails is rolled back, so no half-known state remains, and
// thrown as databaseFailure: the caller must not believe the rows were stored.
void commit(SqliteConnection& connection);

// SQLite's answers that another connection holds the lock (SQLITE_BUSY, SQLITE_LOCKED).
bool isBusy(int resultCode) noexcept;
bool isBusy(const ScanSnapshotStoreError& error) noexcept;

// The pauses between the attempts of one operation, measured on the steady clock from its start
// until `limit` has passed. Reads and writes of both stores share it.
class BusyRetry {
public:
    explicit BusyRetry(std::chrono::milliseconds limit = busyRetryLimit);
    // After a failed attempt: false when `error` is no busy answer or the time is up (the caller
    // reports the error); otherwise pauses briefly and returns true.
    bool pauseBeforeNextAttempt(const ScanSnapshotStoreError& error);
    // The same for SQLite's result code of the failure.
    bool pauseBeforeNextAttempt(int resultCode);

private:
    std::chrono::steady_clock::time_point m_deadline;
    std::chrono::milliseconds m_pause{2};
};

// Runs `attempt`, a whole open-run-close sequence in a transaction of its own (a write's, or the
// read transaction of a read's statement), again while it fails on a busy database, until `limit`
// has passed; then its last error goes out as it is. An attempt builds its result afresh: nothing
// of a failed one reaches the caller. It takes the store's lock itself, so that no pause holds it.
template <class Attempt>
auto retryWhileBusy(Attempt&& attempt, std::chrono::milliseconds limit = busyRetryLimit) -> decltype(attempt()) {
    BusyRetry retry(limit);
    for (;;) {
        try {
            return attempt();
        } catch (const ScanSnapshotStoreError& error) {
            if (!retry.pauseBeforeNextAttempt(error)) {
                throw;
            }
        }
    }
}

// Removes the write-ahead log's files at `path` when no database stands there any more: a
// connection left on a removed file makes them again when it begins a transaction.
void removeOrphanedLog(const std::string& path);

// The state of a database file read without locks: what must not change while such a read runs.
struct UnchangingState {
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;

    bool operator==(const UnchangingState&) const = default;
};

// The file's state when nothing lies in a log beside it (no "-wal" file, or an empty one): what it
// holds is all there is. Absent otherwise, or when it cannot be read.
std::optional<UnchangingState> unchangingState(const std::string& path);

// True when the connection failed for want of its log's files only: the file is in write-ahead-log
// mode and they can neither be found nor made (a folder this user may not write).
bool failedForWantOfLogFiles(const SqliteConnection& connection);

// True when a database file stands at `path` that this user may read but not write: a connection
// on it would make its log's files beside it with the file's own rights, read-only, and leave them
// to block every later write once the file is writable again.
bool mayOnlyRead(const std::string& path);

// Gives this user's log files beside a file it may write ("-wal", "-shm") back the right to write
// them, which a read of the file while it was read-only left them without (they take the file's
// rights when made). Files of another user, and anything but regular files, are left as they are.
void restoreLogWriteAccess(const std::string& path);

// The file that keeps a write to the database at `path` from landing: the database file, its log's
// files or its folder, the first of them this user may not write; absent when none is.
std::optional<std::string> fileBlockingWrites(const std::string& path);

// Runs `read` (statements that only read, on the connection given) on a connection opened for it.
// A file whose log files cannot be made here, or that this user may only read, is read as it lies,
// on a connection that takes no lock and makes no file, while no log beside it holds anything; when
// the file changed meanwhile, the read goes out as busy, to be tried again whole.
template <class Read>
auto readOnce(const std::string& path, Read&& read) -> decltype(read(std::declval<SqliteConnection&>())) {
    std::optional<UnchangingState> before;
    if (!mayOnlyRead(path) || !(before = unchangingState(path))) {
        SqliteConnection connection = open(path);
        try {
            return read(connection);
        } catch (const ScanSnapshotStoreError&) {
            if (!failedForWantOfLogFiles(connection) || !(before = unchangingState(path))) {
                throw;
            }
        }
    }
    std::string message;
    auto connection = SqliteConnection::openUnchanging(path, message);
    if (!connection) {
        throw ScanSnapshotStoreError::cannotOpenDatabase(message.empty() ? "unknown error" : message);
    }
    auto answer = read(*connection);
    if (unchangingState(path) != before) {
        throw ScanSnapshotStoreError::databaseFailure("the file changed while it was read",
                                                      ScanSnapshotStoreError::busy);
    }
    return answer;
}

// Which file a path names: a file removed and made again is another one, even where the file system
// gives it the same inode number (its birth time differs).
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t bornSeconds = 0;
    std::uint32_t bornNanoseconds = 0;

    bool operator==(const FileIdentity&) const = default;
};

// Absent when nothing is there or it is no regular file.
std::optional<FileIdentity> fileIdentity(const std::string& path);

} // namespace quorvane::storedb
