#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/model/scan_snapshot.h"
#include "engine/store/store_database.h"
#include "engine/support/timestamp.h"

namespace quorvane {

// The scan history: one SQLite file holding every completed scan as its JSON payload plus a few
// columns copied out of it. No connection is kept: every operation opens the file, runs under this
// instance's lock and closes it again, so several instances and both programs can share the file.
// Every operation, the readers as much as creation, save() and deleteAll(), tries again while the
// file is busy with another connection, each time afresh (a reader's answer is read whole again),
// for up to storedb::busyRetryLimit; then the busy database is reported as databaseFailure. A
// reader's transaction ends before it decodes the payloads it read.
// The file is kept in write-ahead-log mode: readers read what was committed while a writer writes
// and never keep a writer waiting; a save waits only for another writer (it takes the write lock
// at its start) and is synced before it returns. A history this user may only read, in a folder
// where the log's files cannot be made, is read as it lies while no log beside it holds anything.
//
// Errors: ScanSnapshotStoreError (cannotOpenDatabase, databaseFailure, corruptSnapshot); JsonError
// from encoding or decoding a payload, passed through unchanged; DataFolderError when a missing
// folder cannot be created. A file that cannot be created or opened in an existing folder is
// cannotOpenDatabase.
class ScanSnapshotStore {
public:
    // The newest stored scan of one root.
    struct ScopeSummary {
        std::string scanID;
        std::string rootPath;
        std::string rootName;
        std::string volumeName;
        Timestamp scannedAt;
        std::int64_t allocatedBytes = 0;
        std::int64_t freeImmediateBytes = 0;
        std::int64_t totalFileCount = 0;
        std::optional<std::int64_t> totalFolderCount;

        bool operator==(const ScopeSummary&) const = default;
    };

    // Creates the containing folders (0700) and a new file (0600), the table and its index, and adds
    // any missing column of older files. `busyRetryLimit`: how long each operation tries again on a
    // busy file (tests shorten it).
    explicit ScanSnapshotStore(std::string databasePath,
                               std::chrono::milliseconds busyRetryLimit = storedb::busyRetryLimit);
    ScanSnapshotStore(const ScanSnapshotStore&) = delete;
    ScanSnapshotStore& operator=(const ScanSnapshotStore&) = delete;

    const std::string& databasePath() const noexcept { return m_databasePath; }

    // Inserts the snapshot or replaces the row with its scanID. The payload is encoded before the
    // file is opened; an encoding failure stores nothing.
    void save(const ScanSnapshot& snapshot) const;

    // The newest snapshot of the root, or of any root when the path is absent.
    std::optional<ScanSnapshot> latest(const std::optional<std::string>& rootPath) const;

    // The identifier of the newest snapshot of the root, read without the snapshot itself.
    std::optional<std::string> latestScanID(const std::string& rootPath) const;

    // Up to `limit` (clamped to 1…50) snapshots of the root, newest first.
    std::vector<ScanSnapshot> recent(const std::string& rootPath, std::int64_t limit) const;

    // Up to `limit` (clamped to 1…50) snapshots of any of the roots, newest first: the scans of one
    // folder stored under several spellings of its path. None for an empty list.
    std::vector<ScanSnapshot> recent(const std::vector<std::string>& rootPaths, std::int64_t limit) const;

    // Every root path that has a stored scan, once each, in byte order.
    std::vector<std::string> rootPaths() const;

    std::optional<ScanSnapshot> snapshot(const std::string& scanID) const;

    // The newest snapshot of every root, newest first, at most `limit` (clamped to 1…100).
    std::vector<ScanSnapshot> latestSnapshots(std::int64_t limit) const;

    // A summary of the newest scan of every root, newest first, at most `limit` (clamped to 1…100).
    // Rows written before the copied columns existed are summarised from their payloads; such a row
    // whose payload does not decode is left out (it still counts against the limit).
    std::vector<ScopeSummary> latestScopeSummaries(std::int64_t limit) const;

    std::int64_t snapshotCount() const;
    void deleteAll() const;

private:
    // Runs `body` on a connection of its own under the lock, again while the file is busy.
    template <class Body>
    auto read(Body&& body) const;

    std::string m_databasePath;
    std::chrono::milliseconds m_busyRetryLimit;
    mutable std::mutex m_lock;
};

} // namespace quorvane

template <>
struct std::hash<quorvane::ScanSnapshotStore::ScopeSummary> {
    std::size_t operator()(const quorvane::ScanSnapshotStore::ScopeSummary& value) const noexcept;
};
