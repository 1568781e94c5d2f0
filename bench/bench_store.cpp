// Scan history store: saving and reading back one large snapshot, and the scope summaries over
// many rows. Every operation opens and closes the file, so the figures include that cost.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/model/scan_snapshot.h"
#include "engine/store/scan_snapshot_store.h"
#include "engine/support/json.h"
#include "engine/support/memory_footprint.h"

#include <sqlite3.h>

using namespace quorvane;

namespace {

using Clock = std::chrono::steady_clock;

// Times each call on its own and returns the middle of the sorted times, so one slow run, such as
// a cold first one, does not shift the figure. Five runs give index 2 and seven give index 3; an
// even count takes the upper of the two middle values. At least one repetition is needed, since an
// empty list has no middle to read.
template <class F>
double medianMilliseconds(int repetitions, F&& f) {
    std::vector<double> times;
    for (int i = 0; i < repetitions; ++i) {
        const auto start = Clock::now();
        f();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

ScanSnapshot largeSnapshot(std::string scanID, std::string root, double at, int nodeCount) {
    // The preview supplies the fields not set here; its own nodes are cleared before the generated
    // ones go in.
    ScanSnapshot s = ScanSnapshot::preview(Timestamp{at});
    s.scanID = std::move(scanID);
    s.rootPath = std::move(root);
    s.nodes.clear();
    s.nodes.reserve(static_cast<std::size_t>(nodeCount));
    for (int i = 0; i < nodeCount; ++i) {
        // Builds a tree of up to 100 children per folder: nodes 0 to 99 hang off the root, 100 to
        // 199 off node-1, and 59,999 off node-599. A parent therefore comes before its children in
        // the list.
        const std::string parent = i < 100 ? std::string("root") : "node-" + std::to_string(i / 100);
        // The first 1,000 nodes are folders. With 60,000 nodes the highest parent is node-599, so
        // no file is ever a parent.
        const bool isFile = i >= 1000;
        // Every seventh node carries a duplicate summary and the rest leave it empty, so the
        // encoder and decoder meet both forms. The designated initialisers must keep the order in
        // which ScanNode declares its fields.
        s.nodes.push_back(ScanNode{
            .id = "node-" + std::to_string(i),
            .parentID = parent,
            .volumeID = "volume-3f2a9c1b7d",
            .name = isFile ? "file-" + std::to_string(i) + ".dat" : "folder-" + std::to_string(i),
            .pathHint = "~/Projects/Client/Archive/folder-" + std::to_string(i / 100) + "/item-" + std::to_string(i),
            .kind = isFile ? NodeKind::file : NodeKind::directory,
            .category = isFile ? FileCategory::documents : FileCategory::other,
            .fileCount = isFile ? 1 : 250,
            .modifiedAt = Timestamp{at - i},
            .sizes = NodeSizes{1048576 + i, 1052672 + i, i % 7 == 0 ? 1048576 : 0, 0},
            .risk = CleanupRisk::review,
            .duplicate = i % 7 == 0 ? std::optional(DuplicateSummary{"duplicate-0123456789abcdef0123", 2, 1048576, 100})
                                    : std::nullopt,
            .directoryFingerprint = std::nullopt,
            .folderMatch = std::nullopt,
        });
    }
    return s;
}

} // namespace

int main() {
    // mkdtemp writes the final name over the six X characters, so this has to be a writable array.
    char pattern[] = "/tmp/quorvane-bench-store-XXXXXX";
    if (!::mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = pattern;
    const std::string path = folder + "/scan-index.sqlite";
    {
        // The inner scope ends the store's life before the database and its folder are removed.
        ScanSnapshotStore store(path);

        const ScanSnapshot big = largeSnapshot("scan-big", "/big", 1700000000, 60000);
        // Encoded once outside the timing, only to learn the payload size printed below.
        const std::string payload = dumpCompact(big.toJson());
        const double encodeMs = medianMilliseconds(5, [&] { (void)dumpCompact(big.toJson()); });
        const double saveMs = medianMilliseconds(5, [&] { store.save(big); });
        std::size_t decodedNodes = 0;
        // Relies on the saves above having stored "/big", as the result is dereferenced directly.
        // Keeping the node count makes use of the decoded snapshot and gives the divisor for bytes
        // per node.
        const double latestMs =
            medianMilliseconds(5, [&] { decodedNodes = store.latest(std::string("/big"))->nodes.size(); });
        std::printf("snapshot with %zu nodes: payload %zu bytes (%.1f bytes/node)\n", decodedNodes, payload.size(),
                    static_cast<double>(payload.size()) / static_cast<double>(decodedNodes));
        std::printf("  encode                %8.1f ms\n", encodeMs);
        std::printf("  save (encode + write) %8.1f ms\n", saveMs);
        std::printf("  latest (read + decode)%8.1f ms\n", latestMs);

        // 10,000 rows over 1,000 roots (ten scans each), written in one transaction for set-up speed.
        store.deleteAll();
        const int rows = 10000;
        {
            sqlite3* db = nullptr;
            // Writes past the store, straight into its file. No table is created here, so the
            // store must already have made scan_snapshots.
            sqlite3_open(path.c_str(), &db);
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            sqlite3_stmt* insert = nullptr;
            // With no column list, the ten values must match the table's columns in number and
            // order: five are bound per row, five are the same for all.
            sqlite3_prepare_v2(db, "INSERT INTO scan_snapshots VALUES(?, ?, ?, ?, ?, 'Data', 600, 400, 12, 3)", -1,
                               &insert, nullptr);
            for (int i = 0; i < rows; ++i) {
                // Scan times rise with the row number, so a root's newest scan is its last row:
                // root-7 gets rows 7, 1007 and so on up to 9007, the newest at 1600009007.
                ScanSnapshot s = ScanSnapshot::empty(Timestamp{1600000000.0 + i});
                s.scanID = "scan-" + std::to_string(i);
                s.rootPath = "/roots/root-" + std::to_string(i % 1000);
                s.rootName = "root-" + std::to_string(i % 1000);
                const std::string json = dumpCompact(s.toJson());
                // SQLITE_TRANSIENT has SQLite copy the bytes, because the strings die at the end
                // of each pass while the statement lives on.
                sqlite3_bind_text(insert, 1, s.scanID.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(insert, 2, s.rootPath.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_double(insert, 3, s.scannedAt.secondsSince1970);
                sqlite3_bind_blob(insert, 4, json.data(), static_cast<int>(json.size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(insert, 5, s.rootName.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_step(insert);
                // Makes the statement ready to run again; the next pass then overwrites all five
                // bindings.
                sqlite3_reset(insert);
            }
            // The statement must go before the connection, as sqlite3_close refuses to close while
            // one is still open.
            sqlite3_finalize(insert);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        }
        const double countMs = medianMilliseconds(7, [&] { (void)store.snapshotCount(); });
        std::size_t summaries = 0;
        const double summariesMs = medianMilliseconds(7, [&] { summaries = store.latestScopeSummaries(100).size(); });
        std::printf("snapshotCount over %lld rows (open + count + close): %.1f ms\n",
                    static_cast<long long>(store.snapshotCount()), countMs);
        std::printf("latestScopeSummaries(100) over %d rows: %zu summaries, %.1f ms\n", rows, summaries, summariesMs);
        // Read while the store, the large snapshot and its payload are still alive, so the figure
        // includes them.
        std::printf("footprint at the end %.1f MiB\n", static_cast<double>(MemoryFootprint::current()) / 1048576.0);
    }
    // rmdir only removes an empty folder, so the database goes first.
    std::remove(path.c_str());
    ::rmdir(folder.c_str());
    return 0;
}
