/*
 * Helpers for working on an SQLite file in write-ahead-log mode, used by path before a connection
 * exists and by connection afterwards. The path functions judge the file, its -wal and -shm
 * companions and its folder through stat, lstat and access. The connection functions turn SQLite's
 * result codes into ScanSnapshotStoreError, reduced to the primary code where exec() reports them.
 * isBusy() picks out the failures worth another attempt, and BusyRetry spaces those attempts until
 * its deadline.
 */
#include "engine/store/store_database.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <random>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

#include "engine/platform/data_folder.h"

namespace quorvane::storedb {

namespace {
constexpr const char* kNotARegularFile = "not a regular file";
constexpr int kBusy = 5;   // SQLITE_BUSY
constexpr int kLocked = 6; // SQLITE_LOCKED
// Upper bound of the doubling pause in BusyRetry, so a long wait still looks at the file about ten
// times a second or more.
constexpr std::chrono::milliseconds kLongestPause{100};
constexpr int kReadOnly = 8; // SQLITE_READONLY
// SQLITE_READONLY_CANTINIT and SQLITE_READONLY_DIRECTORY: the log's shared-memory file is missing
// and cannot be made.
constexpr int kReadOnlyCannotInitialise = kReadOnly | (5 << 8);
constexpr int kReadOnlyDirectory = kReadOnly | (6 << 8);

SqliteConnection openWith(const std::string& path, bool create) {
    // Refused before SQLite sees the path, so that a folder or a pipe gets its own cause instead
    // of a general open error.
    if (!isDatabaseFilePath(path)) {
        throw ScanSnapshotStoreError::cannotOpenDatabase(kNotARegularFile, ScanSnapshotStoreError::notARegularFile);
    }
    std::string message;
    int code = 0;
    auto connection =
        create ? SqliteConnection::open(path, message, &code) : SqliteConnection::openExisting(path, message, &code);
    if (!connection) {
        throw ScanSnapshotStoreError::cannotOpenDatabase(message.empty() ? "unknown error" : message, code);
    }
    connection->setBusyTimeout(busyTimeoutMilliseconds);
    return std::move(*connection);
}
} // namespace

bool isDatabaseFilePath(const std::string& path) {
    struct stat st {};
    // A path that cannot be examined passes, above all a missing file, which open() may still
    // create. Links are followed, so a link to a regular file passes as well.
    return ::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode);
}

void prepareFile(const std::string& path) {
    if (!isDatabaseFilePath(path)) {
        throw ScanSnapshotStoreError::cannotOpenDatabase(kNotARegularFile, ScanSnapshotStoreError::notARegularFile);
    }
    platform::preparePrivateDatabaseFile(path);
}

// The W_OK test must come last, because errno is read right after it: just a refusal by
// permissions or a read-only file system counts, not some other failure.
bool mayOnlyRead(const std::string& path) {
    struct stat facts {};
    return ::stat(path.c_str(), &facts) == 0 && S_ISREG(facts.st_mode) && ::access(path.c_str(), R_OK) == 0 &&
           ::access(path.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS || errno == EPERM);
}

void restoreLogWriteAccess(const std::string& path) {
    struct stat file {};
    // A database that is itself write-protected is left as it is, its log files included.
    if (::stat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode) || ::access(path.c_str(), W_OK) != 0) {
        return;
    }
    for (const char* suffix : {"-wal", "-shm"}) {
        const std::string log = path + suffix;
        struct stat facts {};
        if (::lstat(log.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode) || facts.st_uid != ::geteuid() ||
            (facts.st_mode & S_IWUSR) != 0) {
            continue;
        }
        // Reached without following a link, and by a descriptor whose closing leaves the locks a
        // connection of this process holds on the file alone (a plain descriptor's would drop them).
        const int fd = ::open(log.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        // Checked again on the descriptor, since the name may have come to mean another file after
        // lstat(). fchmod() does not accept an O_PATH descriptor, hence the way through
        // /proc/self/fd. Mode 0400 becomes 0600; the other bits stay.
        if (::fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode) && facts.st_uid == ::geteuid() &&
            (facts.st_mode & S_IWUSR) == 0) {
            ::chmod(("/proc/self/fd/" + std::to_string(fd)).c_str(), (facts.st_mode & 07777) | S_IWUSR);
        }
        ::close(fd);
    }
}

// Returns the first obstacle in the order database, -wal, -shm, folder. Absent files are skipped,
// as they block nothing themselves; the folder counts because the log's files have to be created
// in it.
std::optional<std::string> fileBlockingWrites(const std::string& path) {
    for (const std::string& file : {path, path + "-wal", path + "-shm"}) {
        struct stat facts {};
        if (::lstat(file.c_str(), &facts) == 0 && ::access(file.c_str(), W_OK) != 0) {
            return file;
        }
    }
    const std::size_t slash = path.rfind('/');
    // "/a/b.db" gives "/a", "/b.db" gives "/", and a bare "b.db" gives the current folder.
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (::access(folder.c_str(), W_OK) != 0) {
        return folder;
    }
    return std::nullopt;
}

SqliteConnection open(const std::string& path) {
    // Has to precede the opening, since SQLite needs to write to the log files once the connection
    // uses them.
    restoreLogWriteAccess(path);
    return openWith(path, true);
}

SqliteConnection openExisting(const std::string& path) { return openWith(path, false); }

void fail(const SqliteConnection& connection) {
    throw ScanSnapshotStoreError::databaseFailure(connection.errorMessage(), connection.errorCode());
}

// False means the database refused the change as read-only, which the caller may handle; every
// other failure throws. The mask lets extended codes such as 1544 (SQLITE_READONLY_DIRECTORY)
// count as read-only too.
bool useWriteAheadLog(SqliteConnection& connection) {
    std::string message;
    const int code = connection.exec("PRAGMA journal_mode=WAL", message);
    if (code == 0) {
        return true;
    }
    if ((code & 0xff) == kReadOnly) {
        return false;
    }
    throw ScanSnapshotStoreError::databaseFailure(message, code & 0xff);
}

// In write-ahead-log mode FULL syncs the log at each commit, while NORMAL leaves that to
// checkpoints: a power cut may then lose the latest commits but does not damage the database.
void setDurability(SqliteConnection& connection, Durability durability) {
    execute(connection,
            durability == Durability::everyCommit ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
}

void removeOrphanedLog(const std::string& path) {
    struct stat facts {};
    // The log may hold committed data, so it goes only when the database is known to be absent.
    // Any other lstat() error, such as a denied folder, keeps it, and so does a dangling link,
    // which lstat() still finds.
    if (::lstat(path.c_str(), &facts) == 0 || errno != ENOENT) {
        return;
    }
    for (const char* suffix : {"-wal", "-shm"}) {
        ::unlink((path + suffix).c_str());
    }
}

// Gives no state while the log has content, because the database file alone would then not be the
// whole data. A missing or empty log is fine. Comparing two states shows whether the file was
// replaced or written in between.
std::optional<UnchangingState> unchangingState(const std::string& path) {
    struct stat log {};
    if (::lstat((path + "-wal").c_str(), &log) == 0 && (!S_ISREG(log.st_mode) || log.st_size > 0)) {
        return std::nullopt;
    }
    struct stat facts {};
    if (::stat(path.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode)) {
        return std::nullopt;
    }
    const auto nanoseconds = [](const timespec& time) {
        return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
    };
    return UnchangingState{.device = facts.st_dev,
                           .inode = facts.st_ino,
                           .size = facts.st_size,
                           .modifiedNs = nanoseconds(facts.st_mtim),
                           .changedNs = nanoseconds(facts.st_ctim)};
}

bool failedForWantOfLogFiles(const SqliteConnection& connection) {
    // The full extended code is compared, since the primary code 8 would also match a plain write
    // to a read-only database.
    const int code = connection.extendedErrorCode();
    return code == kReadOnlyCannotInitialise || code == kReadOnlyDirectory;
}

void execute(SqliteConnection& connection, const char* sql) {
    std::string message;
    if (const int code = connection.exec(sql, message); code != 0) {
        throw ScanSnapshotStoreError::databaseFailure(message, code & 0xff);
    }
}

SqliteStatement prepare(SqliteConnection& connection, std::string_view sql) {
    auto statement = connection.prepare(sql);
    if (!statement) {
        fail(connection);
    }
    return std::move(*statement);
}

void commit(SqliteConnection& connection) {
    if (connection.exec("COMMIT") != 0) {
        // Message and code are taken before the rollback, which would overwrite them on the
        // connection. The rollback is needed because a COMMIT refused as busy leaves the
        // transaction open.
        std::string message = connection.errorMessage();
        const int code = connection.errorCode();
        connection.exec("ROLLBACK");
        throw ScanSnapshotStoreError::databaseFailure(message, code);
    }
}

bool isBusy(int resultCode) noexcept {
    const int primary = resultCode & 0xff;
    // The sign test keeps out this program's own negative codes, whose low byte could match by
    // chance. 517 (SQLITE_BUSY_SNAPSHOT) & 0xff is 5 and counts as busy.
    return resultCode > 0 && (primary == kBusy || primary == kLocked);
}

bool isBusy(const ScanSnapshotStoreError& error) noexcept {
    return error.kind() != ScanSnapshotStoreError::Kind::corruptSnapshot && isBusy(error.resultCode());
}

BusyRetry::BusyRetry(std::chrono::milliseconds limit) : m_deadline(std::chrono::steady_clock::now() + limit) {}

bool BusyRetry::pauseBeforeNextAttempt(const ScanSnapshotStoreError& error) {
    return isBusy(error) && pauseBeforeNextAttempt(error.resultCode());
}

bool BusyRetry::pauseBeforeNextAttempt(int resultCode) {
    if (!isBusy(resultCode)) {
        return false;
    }
    // A random share of the pause keeps callers that failed together from trying again together.
    thread_local std::minstd_rand random(static_cast<std::minstd_rand::result_type>(
        std::hash<std::thread::id>{}(std::this_thread::get_id()) ^
        static_cast<std::size_t>(std::chrono::steady_clock::now().time_since_epoch().count())));
    // Drawn from the upper half of the current pause: at the 100 ms cap it lies between 50 and 100
    // ms.
    const std::chrono::milliseconds pause{
        std::uniform_int_distribution<std::int64_t>(m_pause.count() / 2, m_pause.count())(random)};
    // Gives up without sleeping when the pause would reach the deadline, so the caller can report
    // the busy error at once.
    if (std::chrono::steady_clock::now() + pause >= m_deadline) {
        return false;
    }
    std::this_thread::sleep_for(pause);
    // Doubles up to the cap: 80 ms is followed by 100 ms, not 160.
    m_pause = std::min(m_pause * 2, kLongestPause);
    return true;
}

std::optional<FileIdentity> fileIdentity(const std::string& path) {
    struct statx facts {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_TYPE | STATX_INO | STATX_BTIME, &facts) != 0 ||
        !S_ISREG(facts.stx_mode)) {
        return std::nullopt;
    }
    FileIdentity identity{.device = makedev(facts.stx_dev_major, facts.stx_dev_minor), .inode = facts.stx_ino};
    // Not every file system records a birth time; without the mask bit the fields keep their
    // defaults. Where it exists, it tells a new file from a deleted one whose inode number was
    // reused.
    if (facts.stx_mask & STATX_BTIME) {
        identity.bornSeconds = facts.stx_btime.tv_sec;
        identity.bornNanoseconds = facts.stx_btime.tv_nsec;
    }
    return identity;
}

} // namespace quorvane::storedb
