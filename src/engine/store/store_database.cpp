#include "engine/store/store_database.h"

#include <sys/stat.h>

#include "engine/platform/data_folder.h"
#include "engine/store/scan_snapshot_store_error.h"

namespace quorvane::storedb {

namespace {
constexpr const char* kNotARegularFile = "not a regular file";
} // namespace

bool isDatabaseFilePath(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode);
}

void prepareFile(const std::string& path) {
    if (!isDatabaseFilePath(path)) {
        throw ScanSnapshotStoreError::cannotOpenDatabase(kNotARegularFile, ScanSnapshotStoreError::notARegularFile);
    }
    platform::preparePrivateDatabaseFile(path);
}

SqliteConnection open(const std::string& path) {
    if (!isDatabaseFilePath(path)) {
        throw ScanSnapshotStoreError::cannotOpenDatabase(kNotARegularFile, ScanSnapshotStoreError::notARegularFile);
    }
    std::string message;
    int code = 0;
    auto connection = SqliteConnection::open(path, message, &code);
    if (!connection) {
        throw ScanSnapshotStoreError::cannotOpenDatabase(message.empty() ? "unknown error" : message, code);
    }
    connection->setBusyTimeout(busyTimeoutMilliseconds);
    return std::move(*connection);
}

void fail(const SqliteConnection& connection) {
    throw ScanSnapshotStoreError::databaseFailure(connection.errorMessage(), connection.errorCode());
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

} // namespace quorvane::storedb
