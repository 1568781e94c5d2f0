#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace quorvane {

class SqliteStatement;

// One open SQLite connection; closed on every path. Failures are reported as return values with
// SQLite's message at hand, so each store maps them to its own error type.
class SqliteConnection {
public:
    // Opens read-write, create, full mutex. On failure the result is absent, `message` holds the text
    // and `resultCode`, when given, SQLite's primary result code.
    static std::optional<SqliteConnection> open(const std::string& path, std::string& message,
                                                int* resultCode = nullptr);
    // The same without create: it opens a file that is there, and never makes one.
    static std::optional<SqliteConnection> openExisting(const std::string& path, std::string& message,
                                                        int* resultCode = nullptr);
    // The same for a connection that one thread alone uses while it is open: no mutex around each
    // call (every column read took one). Read-write, no create: it opens a file that is there.
    static std::optional<SqliteConnection> openForOneThread(const std::string& path, std::string& message);
    // Read-only, for a file nothing changes while it is read: no lock is taken and no write-ahead
    // log is looked at, so it opens where the log's files cannot be made (a folder this user may not
    // write). The caller makes sure nothing writes meanwhile.
    static std::optional<SqliteConnection> openUnchanging(const std::string& path, std::string& message);

    SqliteConnection(SqliteConnection&& other) noexcept;
    SqliteConnection& operator=(SqliteConnection&& other) noexcept;
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;
    ~SqliteConnection();

    void setBusyTimeout(int milliseconds);
    // Runs SQL without results; returns the SQLite result code.
    int exec(const char* sql);
    // The same; on failure `message` receives the text SQLite's exec hands back.
    int exec(const char* sql, std::string& message);
    // Prepares one statement; absent on failure (see errorMessage()).
    std::optional<SqliteStatement> prepare(std::string_view sql);
    std::string errorMessage() const;
    // The primary result code of the last failure (SQLITE_READONLY, SQLITE_FULL, …).
    int errorCode() const;
    // The same with SQLite's detail in the upper bits (SQLITE_READONLY_DIRECTORY, …).
    int extendedErrorCode() const;
    sqlite3* handle() const { return m_db; }

private:
    explicit SqliteConnection(sqlite3* db) : m_db(db) {}
    // Opens with sqlite3_open_v2's `flags`; on failure fills `message` and `resultCode` (when given).
    static std::optional<SqliteConnection> openWith(const std::string& path, int flags, std::string& message,
                                                    int* resultCode);
    sqlite3* m_db;
};

enum class SqliteStep { row, done, error };

// One prepared statement; finalized on every path. Text is always bound with its byte length.
class SqliteStatement {
public:
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    ~SqliteStatement();

    // Parameters are 1-based. Each returns the SQLite result code.
    int bindText(int index, std::string_view value);
    int bindInt64(int index, std::int64_t value);
    int bindDouble(int index, double value);
    int bindNull(int index);
    int bindBlob(int index, std::string_view bytes);

    SqliteStep step();
    int reset();
    int clearBindings();

    bool columnIsNull(int column) const;
    std::int64_t columnInt64(int column) const;
    double columnDouble(int column) const;
    std::string columnText(int column) const;
    // The same text where SQLite keeps it: valid until the next step, reset or finalize.
    std::string_view columnTextView(int column) const;
    // Absent when SQLite gives no blob (a NULL or a zero-length value).
    std::optional<std::string> columnBlob(int column) const;

private:
    friend class SqliteConnection;
    explicit SqliteStatement(sqlite3_stmt* stmt) : m_stmt(stmt) {}
    sqlite3_stmt* m_stmt;
};

} // namespace quorvane
