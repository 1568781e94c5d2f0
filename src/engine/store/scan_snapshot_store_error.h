#pragma once

#include <string>

#include "engine/support/error.h"

namespace quorvane {

// A failure of the history store or the content-hash cache. The description names the cause in
// German; SQLite's own text is message() (and libraryDetail(), for the log).
class ScanSnapshotStoreError : public Error {
public:
    enum class Kind { cannotOpenDatabase, databaseFailure, corruptSnapshot };

    // SQLite's primary result codes that name a cause of their own (the values of sqlite3.h).
    static constexpr int readOnly = 8;
    static constexpr int full = 13;
    static constexpr int busy = 5;
    static constexpr int locked = 6;
    static constexpr int cannotOpen = 14;
    static constexpr int permission = 3;
    static constexpr int corrupt = 11;
    static constexpr int notADatabase = 26;
    static constexpr int ioError = 10;
    static constexpr int noMemory = 7;
    static constexpr int tooBig = 18;
    // Not SQLite's: the path names something other than a regular file.
    static constexpr int notARegularFile = -1;

    // `resultCode` is SQLite's primary result code of the failure; 0 when none is known.
    static ScanSnapshotStoreError cannotOpenDatabase(const std::string& message, int resultCode = 0);
    static ScanSnapshotStoreError databaseFailure(const std::string& message, int resultCode = 0);
    static ScanSnapshotStoreError corruptSnapshot();
    // A write refused because `file` (the database, its log's files or its folder) is read-only to
    // this user: the description names the file (its shown form). Kind databaseFailure, readOnly.
    static ScanSnapshotStoreError readOnlyFile(const std::string& message, const std::string& file);

    // The German sentence for a result code; a general one for any code without its own.
    static std::string causeText(int resultCode);

    Kind kind() const noexcept { return m_kind; }
    // SQLite's text for the first two cases; empty for corruptSnapshot.
    const std::string& message() const noexcept { return m_message; }
    // SQLite's primary result code as given at creation; 0 when none is known.
    int resultCode() const noexcept { return m_resultCode; }

private:
    ScanSnapshotStoreError(Kind kind, std::string message, std::string description, int resultCode)
        : Error(std::move(description), message), m_kind(kind), m_message(std::move(message)),
          m_resultCode(resultCode) {}
    Kind m_kind;
    std::string m_message;
    int m_resultCode = 0;
};

} // namespace quorvane
