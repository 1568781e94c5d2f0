#pragma once

#include <string>
#include <string_view>

#include "engine/support/sqlite.h"

// What both SQLite stores share: every operation opens the file, sets the busy timeout, runs and
// closes it again; failures become ScanSnapshotStoreError with SQLite's text.
namespace quorvane::storedb {

inline constexpr int busyTimeoutMilliseconds = 2000;

// Makes the folders that hold the file (0700) and a new file (0600), before the first open. A folder
// that cannot be made throws DataFolderError. A file that cannot be made in an existing folder is
// left to the open that follows: that is what cannot be opened, and it reports cannotOpenDatabase.
void preparePrivateFile(const std::string& path);

// Read-write, create, full mutex, busy timeout; throws cannotOpenDatabase ("unknown error" without a text).
SqliteConnection open(const std::string& path);

// Throws databaseFailure with the connection's current error text.
[[noreturn]] void fail(const SqliteConnection& connection);

// Runs statements without rows; throws databaseFailure with the text exec hands back.
void execute(SqliteConnection& connection, const char* sql);

// Prepares one statement; throws databaseFailure.
SqliteStatement prepare(SqliteConnection& connection, std::string_view sql);

} // namespace quorvane::storedb
