#pragma once

#include <string>

#include "engine/support/error.h"

namespace quorvane {

// Failures of the two SQLite stores (the scan history and the content-hash cache).
class ScanSnapshotStoreError : public Error {
public:
    enum class Kind { cannotOpenDatabase, databaseFailure, corruptSnapshot };

    static ScanSnapshotStoreError cannotOpenDatabase(const std::string& message);
    static ScanSnapshotStoreError databaseFailure(const std::string& message);
    static ScanSnapshotStoreError corruptSnapshot();

    Kind kind() const noexcept { return m_kind; }
    // SQLite's text for the first two cases; empty for corruptSnapshot.
    const std::string& message() const noexcept { return m_message; }

private:
    ScanSnapshotStoreError(Kind kind, std::string message, std::string description)
        : Error(std::move(description)), m_kind(kind), m_message(std::move(message)) {}
    Kind m_kind;
    std::string m_message;
};

} // namespace quorvane
