#pragma once

#include <string>
#include <string_view>

#include "engine/support/sqlite.h"

// What both SQLite stores share: every operation opens the file, sets the busy timeout, runs and
// closes it again; failures become ScanSnapshotStoreError with SQLite's text.
namespace quorvane::storedb {

inline constexpr int busyTimeoutMilliseconds = 2000;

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

// Throws databaseFailure with the connection's current error text.
[[noreturn]] void fail(const SqliteConnection& connection);

// Runs statements without rows; throws databaseFailure with the text exec hands back.
void execute(SqliteConnection& connection, const char* sql);

// Prepares one statement; throws databaseFailure.
SqliteStatement prepare(SqliteConnection& connection, std::string_view sql);

} // namespace quorvane::storedb
