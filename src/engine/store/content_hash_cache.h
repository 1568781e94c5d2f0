#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/store/store_database.h"
#include "engine/support/sqlite.h"

namespace quorvane {

// SQLite cache of whole-file SHA-256 digests, keyed by volume and path, and beside them of the sampled
// signatures that screen large files, in a table of their own. A value is reused only while the
// file's size and modification time (nanoseconds) are exactly those it was computed for.
// Every operation opens the file, runs and closes it again under the instance's lock; no connection
// outlives a call, so any number of instances and processes can share one file. Reads and writes
// that meet a busy database are tried again, each statement whole, for a while
// (storedb::busyRetryLimit); a read still kept waiting then is a miss.
//
// Only the creation makes the file. Once it is removed (the user deletes the cache while a scan
// runs), lookups miss, and this instance's writes store nothing, also into a file made anew in its
// place: what the scan learnt before the deletion stays deleted.
class ContentHashCache {
public:
    struct Entry {
        std::string path;
        std::int64_t logicalBytes = 0;
        std::int64_t modifiedAtNs = 0;
        std::string sha256; // 64 lower-case hex digits, no prefix; a file hashed by extents: "sparse:" first

        bool operator==(const Entry&) const = default;
    };

    // Which of the two tables an operation uses; whole-file digests unless said otherwise.
    enum class Table { wholeFileDigests, sampledSignatures };

    // Creates the containing folders and the tables. Throws DataFolderError when a missing folder cannot
    // be created, ScanSnapshotStoreError otherwise: cannotOpenDatabase when the file cannot be created
    // or opened in its folder, databaseFailure when the table cannot be made.
    explicit ContentHashCache(std::string databasePath);
    ContentHashCache(const ContentHashCache&) = delete;
    ContentHashCache& operator=(const ContentHashCache&) = delete;

    const std::string& databasePath() const noexcept { return m_databasePath; }

    // The cached digest when volume, path bytes, size and time all match; absent on a miss and on
    // every failure (a file busy for longer than storedb::busyRetryLimit among them).
    std::optional<std::string> lookup(std::string_view volumeUUID, std::string_view path, std::int64_t logicalBytes,
                                      std::int64_t modifiedAtNs) const;

    // Many lookups over one connection, for an analysis stage that looks up file after file. Each
    // lookup is one statement, run under the cache's lock and reset at once, so no lock or read
    // transaction is held between lookups and every answer equals that of lookup() at that moment.
    // When the file cannot be opened or prepared, every lookup falls back to lookup(). Once a lookup
    // has given up on a busy file, the next ones are not tried again until one answers.
    class ReadSession {
    public:
        std::optional<std::string> lookup(std::string_view volumeUUID, std::string_view path, std::int64_t logicalBytes,
                                          std::int64_t modifiedAtNs);

    private:
        friend class ContentHashCache;
        explicit ReadSession(const ContentHashCache& cache);
        const ContentHashCache& m_cache;
        std::optional<SqliteConnection> m_connection;
        std::optional<SqliteStatement> m_statement;
        bool m_gaveUpWhileBusy = false;
    };

    ReadSession readSession() const { return ReadSession(*this); }

    struct LookupKey {
        std::string_view path;
        std::int64_t logicalBytes = 0;
        std::int64_t modifiedAtNs = 0;
    };

    // Answers many lookups at once, for a stage that knows its whole work list up front: answer i is
    // what lookup(volumeUUID, keys[i]...) gives. Statements of up to lookupBatchKeys keys each (one
    // read transaction per statement, none held between them) over one connection, or for a long
    // list over up to `connections` connections on as many threads, each taking a run of at least
    // two statements; the per-lookup lock and transaction costs fall away. Failures are misses, as
    // with lookup(); an empty list does not touch the file.
    std::vector<std::optional<std::string>> lookupAll(std::string_view volumeUUID, const std::vector<LookupKey>& keys,
                                                      Table table = Table::wholeFileDigests,
                                                      std::size_t connections = 1) const;

    // Preparing a statement costs more than its keys' share as it grows (40 ms for 1,000 keys).
    static constexpr std::size_t lookupBatchKeys = 100;

    // Stores all entries in one transaction (INSERT OR REPLACE). An empty list does not touch the file;
    // nor does any list once the file this instance made is gone or replaced (nothing is stored).
    // When one entry fails, the entries before it are kept and databaseFailure is thrown; when the
    // commit fails, the transaction is rolled back and databaseFailure is thrown.
    void storeBatch(const std::vector<Entry>& entries, std::string_view volumeUUID,
                    Table table = Table::wholeFileDigests);

    // Empties both tables; a missing file is left missing.
    void deleteAll();

    // True for 64 lower-case hex digits, alone or after sparseDigestPrefix (a file hashed by its
    // extents): the only forms a stored digest may take. Readers treat any other cached text (a
    // damaged or foreign file) as a miss.
    static bool isDigestText(std::string_view text) noexcept;

private:
    // True while the path names the file this instance made.
    bool isOwnFile() const;

    std::string m_databasePath;
    mutable std::mutex m_lock;
    std::optional<storedb::FileIdentity> m_fileIdentity;
};

} // namespace quorvane

template <>
struct std::hash<quorvane::ContentHashCache::Entry> {
    std::size_t operator()(const quorvane::ContentHashCache::Entry& e) const noexcept;
};
