/*
 * Wraps SQLite connections and prepared statements in move-only owners that close or finalize
 * their handle when destroyed. The ways to open differ in flags and path form and all go through
 * openWith, which applies the process-wide setting before it opens anything. A connection prepares
 * statements; a caller then binds parameters, steps, reads columns while a row is current, and
 * resets to run again. Failures come back as result codes, empty optionals or SqliteStep::error,
 * with the detail left on the connection.
 */
#include "engine/support/sqlite.h"

#include <sqlite3.h>

namespace quorvane {

namespace {

// SQLite counts every allocation under one lock for the whole process, statistics nothing here
// reads: connections used from several threads at once (the cache lookups) waited on it more than
// they worked. Only possible before SQLite starts; later it is refused, and nothing changes.
void configureOnce() {
    // The static's initialiser runs once even when several threads open their first connection
    // together; the others wait for it, so none opens ahead of the setting.
    static const int configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    (void)configured;
}

} // namespace

std::optional<SqliteConnection> SqliteConnection::open(const std::string& path, std::string& message, int* resultCode) {
    return openWith(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, message, resultCode);
}

std::optional<SqliteConnection> SqliteConnection::openExisting(const std::string& path, std::string& message,
                                                               int* resultCode) {
    return openWith(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, message, resultCode);
}

std::optional<SqliteConnection> SqliteConnection::openForOneThread(const std::string& path, std::string& message) {
    return openWith(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, message, nullptr);
}

std::optional<SqliteConnection> SqliteConnection::openUnchanging(const std::string& path, std::string& message) {
    // As a URI, every byte but the plain ones escaped: "?" and "#" would end the path, "%" start an
    // escape. An absolute path goes after an empty authority, so "//" at its start stays path.
    std::string uri = path.starts_with('/') ? "file://" : "file:";
    constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : path) {
        // Unsigned, because a negative char would shift to a negative index into kHex.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
            byte == '/' || byte == '.' || byte == '_' || byte == '-' || byte == '~') {
            uri += c;
        } else {
            // One escape per byte: a space, 0x20, becomes %20, and a multi-byte UTF-8 character
            // gets an escape for each of its bytes.
            uri += '%';
            uri += kHex[byte >> 4];
            uri += kHex[byte & 0xf];
        }
    }
    // Added after the escaping loop, so this "?" is the only one in the string and starts the
    // parameters. Without SQLITE_OPEN_URI the whole string could be taken for a plain file name.
    uri += "?immutable=1";
    return openWith(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX, message, nullptr);
}

std::optional<SqliteConnection> SqliteConnection::openWith(const std::string& path, int flags, std::string& message,
                                                           int* resultCode) {
    configureOnce();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when the open fails, and the error text belongs
        // to it, so the text is copied before the close below. The handle is null only when there
        // was no memory for it.
        message = db ? sqlite3_errmsg(db) : "";
        // The low byte is the primary code: SQLITE_CANTOPEN_ISDIR is 526, and 526 & 0xff is 14,
        // SQLITE_CANTOPEN.
        if (resultCode) {
            *resultCode = rc & 0xff;
        }
        sqlite3_close(db);
        return std::nullopt;
    }
    return SqliteConnection(db);
}

// The source keeps a null handle, so its destructor closes nothing and each handle has one owner.
// The error methods answer for such an emptied object as if memory had run out.
SqliteConnection::SqliteConnection(SqliteConnection&& other) noexcept : m_db(other.m_db) { other.m_db = nullptr; }

SqliteConnection& SqliteConnection::operator=(SqliteConnection&& other) noexcept {
    if (this != &other) {
        sqlite3_close(m_db);
        m_db = other.m_db;
        other.m_db = nullptr;
    }
    return *this;
}

// Statements prepared here must be destroyed first: sqlite3_close returns SQLITE_BUSY and leaves
// the connection open while one is not finalized.
SqliteConnection::~SqliteConnection() { sqlite3_close(m_db); }

void SqliteConnection::setBusyTimeout(int milliseconds) { sqlite3_busy_timeout(m_db, milliseconds); }

int SqliteConnection::exec(const char* sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }

int SqliteConnection::exec(const char* sql, std::string& message) {
    char* error = nullptr;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        message = error ? std::string(error) : errorMessage();
    }
    // The text comes from SQLite's own allocator, so it has to go back through sqlite3_free, which
    // accepts null.
    sqlite3_free(error);
    return rc;
}

std::optional<SqliteStatement> SqliteConnection::prepare(std::string_view sql) {
    sqlite3_stmt* stmt = nullptr;
    // The length is passed, so sql needs no terminating zero. No tail pointer is requested: text
    // after the first statement is ignored.
    const int rc = sqlite3_prepare_v2(m_db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    // Text holding only white space or a comment compiles with SQLITE_OK but yields no statement.
    // That is absent too, though errorMessage() then has no failure to describe.
    if (rc != SQLITE_OK || !stmt) {
        sqlite3_finalize(stmt);
        return std::nullopt;
    }
    return SqliteStatement(stmt);
}

std::string SqliteConnection::errorMessage() const { return m_db ? sqlite3_errmsg(m_db) : "out of memory"; }

int SqliteConnection::errorCode() const { return m_db ? sqlite3_errcode(m_db) & 0xff : SQLITE_NOMEM; }

int SqliteConnection::extendedErrorCode() const { return m_db ? sqlite3_extended_errcode(m_db) : SQLITE_NOMEM; }

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept : m_stmt(other.m_stmt) { other.m_stmt = nullptr; }

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(m_stmt);
        m_stmt = other.m_stmt;
        other.m_stmt = nullptr;
    }
    return *this;
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(m_stmt); }

int SqliteStatement::bindText(int index, std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the caller may change or
    // free them before stepping.
    return sqlite3_bind_text64(m_stmt, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

int SqliteStatement::bindInt64(int index, std::int64_t value) {
    return sqlite3_bind_int64(m_stmt, index, static_cast<sqlite3_int64>(value));
}

int SqliteStatement::bindDouble(int index, double value) { return sqlite3_bind_double(m_stmt, index, value); }

int SqliteStatement::bindNull(int index) { return sqlite3_bind_null(m_stmt, index); }

int SqliteStatement::bindBlob(int index, std::string_view bytes) {
    // A view whose data pointer is null binds NULL; a non-null pointer with size 0 binds an empty
    // blob.
    return sqlite3_bind_blob64(m_stmt, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
}

SqliteStep SqliteStatement::step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        return SqliteStep::row;
    }
    if (rc == SQLITE_DONE) {
        return SqliteStep::done;
    }
    // Every other code ends up here, SQLITE_BUSY included; the connection's errorCode() tells them
    // apart.
    return SqliteStep::error;
}

// Bound values survive a reset; clearBindings() sets them back to NULL. The returned code repeats
// a failure of the last step and does not mean that the reset failed.
int SqliteStatement::reset() { return sqlite3_reset(m_stmt); }

int SqliteStatement::clearBindings() { return sqlite3_clear_bindings(m_stmt); }

bool SqliteStatement::columnIsNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }

std::int64_t SqliteStatement::columnInt64(int column) const { return sqlite3_column_int64(m_stmt, column); }

double SqliteStatement::columnDouble(int column) const { return sqlite3_column_double(m_stmt, column); }

std::string SqliteStatement::columnText(int column) const { return std::string(columnTextView(column)); }

std::string_view SqliteStatement::columnTextView(int column) const {
    // The order matters: fetching the text may convert the value to UTF-8, and only then is the
    // byte count that of the text. NULL gives an empty view, so call columnIsNull() beforehand to
    // tell it from empty text.
    const auto* text = sqlite3_column_text(m_stmt, column);
    const int n = sqlite3_column_bytes(m_stmt, column);
    return text ? std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(n))
                : std::string_view();
}

} // namespace quorvane

namespace quorvane {

std::optional<std::string> SqliteStatement::columnBlob(int column) const {
    const void* bytes = sqlite3_column_blob(m_stmt, column);
    const int n = sqlite3_column_bytes(m_stmt, column);
    if (!bytes) {
        return std::nullopt;
    }
    // Copied, so the result outlives the next step.
    return std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(n));
}

} // namespace quorvane
