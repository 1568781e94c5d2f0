#pragma once

#include <string>
#include <string_view>

#include "engine/support/sqlite.h"

// What both SQLite stores share: every operation opens the file, sets the busy timeout, runs and
// closes it again; failures become ScanSnapshotStoreError with SQLite's text.
namespace quorvane::storedb {

inline constexpr int busyTimeoutMilliseconds = 2000;

// Read-write, create, full mutex, busy timeout; throws cannotOpenDatabase ("unknown error" without a text).
SqliteConnection open(const std::string& path);

// Throws databaseFailure with the connection's current error text.
[[noreturn]] void fail(const SqliteConnection& connection);

// Runs statements without rows; throws databaseFailure with the text exec hands back.
void execute(SqliteConnection& connection, const char* sql);

// Prepares one statement; throws databaseFailure.
SqliteStatement prepare(SqliteConnection& connection, std::string_view sql);

} // namespace quorvane::storedb
