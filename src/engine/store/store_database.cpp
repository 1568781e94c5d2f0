#include "engine/store/store_database.h"

#include "engine/platform/data_folder.h"
#include "engine/platform/data_folder_error.h"
#include "engine/store/scan_snapshot_store_error.h"

namespace quorvane::storedb {

void preparePrivateFile(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        platform::createPrivateFolders(path.substr(0, slash));
    }
    try {
        platform::createPrivateFile(path);
    } catch (const DataFolderError&) {
        // The folder is there but takes no file (not writable, a read-only or special file system):
        // SQLite's own attempt gives the reported error.
    }
}

SqliteConnection open(const std::string& path) {
    std::string message;
    auto connection = SqliteConnection::open(path, message);
    if (!connection) {
        throw ScanSnapshotStoreError::cannotOpenDatabase(message.empty() ? "unknown error" : message);
    }
    connection->setBusyTimeout(busyTimeoutMilliseconds);
    return std::move(*connection);
}

void fail(const SqliteConnection& connection) {
    throw ScanSnapshotStoreError::databaseFailure(connection.errorMessage());
}

void execute(SqliteConnection& connection, const char* sql) {
    std::string message;
    if (connection.exec(sql, message) != 0) {
        throw ScanSnapshotStoreError::databaseFailure(message);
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
