// MCP storage tools over a history holding one 60,000-node snapshot: the latency of each tool call
// against the floor of reading that snapshot from the store alone. Rounds interleave the calls, so
// a busy machine slows all of them alike; medians are printed with the ratio to the floor.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_support.h"
#include "engine/model/scan_snapshot.h"
#include "engine/store/scan_snapshot_store.h"
#include "mcp/storage_mcp_service.h"

using namespace quorvane;
using namespace quorvane::mcp;

namespace {

using Clock = std::chrono::steady_clock;

// A tree of 60,000 nodes: 100 top-level folders of 100 folders each, the rest files below them.
ScanSnapshot largeSnapshot(std::string scanID, std::string root, double at, int nodeCount) {
    ScanSnapshot s = ScanSnapshot::preview(Timestamp{at});
    s.scanID = std::move(scanID);
    s.rootPath = std::move(root);
    // Drops whatever nodes the preview brings, so only generated ones remain; fields not set here
    // keep the preview's values.
    s.nodes.clear();
    s.nodes.reserve(static_cast<std::size_t>(nodeCount));
    for (int i = 0; i < nodeCount; ++i) {
        // Integer division gives each parent a run of 100 consecutive children: node-150 holds
        // node-15000 to node-15099. A parent's index is below its child's, so parents come first
        // in the list. node-0 stays empty, because indexes 0 to 99 go to the root.
        const std::string parent = i < 100 ? std::string("root") : "node-" + std::to_string(i / 100);
        // At 60,000 nodes the highest parent is node-599, far below 10100, so no file ever has
        // children.
        const bool isFile = i >= 10100;
        ScanNode node;
        node.id = "node-" + std::to_string(i);
        node.parentID = parent;
        node.volumeID = "volume-3f2a9c1b7d";
        node.name = isFile ? "file-" + std::to_string(i) + ".dat" : "folder-" + std::to_string(i);
        node.pathHint = "~/Projects/Client/Archive/folder-" + std::to_string(i / 100) + "/item-" + std::to_string(i);
        node.kind = isFile ? NodeKind::file : NodeKind::directory;
        node.category = isFile ? FileCategory::documents : FileCategory::other;
        node.fileCount = isFile ? 1 : 250;
        node.modifiedAt = Timestamp{at - i};
        // The multiplier scatters the second size instead of letting it rise with the index: node
        // 1 adds 7,919, node 13 adds 2,947. At 60,000 nodes the largest product is about 475
        // million, which fits a 32-bit int.
        node.sizes = NodeSizes{1048576 + i, 1052672 + (i * 7919) % 100000, i % 7 == 0 ? 1048576 : 0, 0};
        node.risk = CleanupRisk::review;
        // The same test as for the third size above, so both are set on the same nodes: 8,572 of
        // 60,000, all sharing one duplicate id.
        if (i % 7 == 0) {
            node.duplicate = DuplicateSummary{"duplicate-0123456789abcdef0123", 2, 1048576, 100};
        }
        s.nodes.push_back(std::move(node));
    }
    return s;
}

// Adds no nodes and gives every small scan the same totals, so they differ only in id, root and
// time.
ScanSnapshot smallSnapshot(std::string scanID, std::string root, double at) {
    ScanSnapshot s = ScanSnapshot::empty(Timestamp{at});
    s.scanID = std::move(scanID);
    // Copied before the next line moves root away; the order matters.
    s.rootName = root;
    s.rootPath = std::move(root);
    s.scannedAllocatedBytes = 600;
    s.totalFileCount = 12;
    return s;
}

// Whatever the callable builds and discards is timed too, including the destruction of a returned
// result.
double millisecondsOf(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main() {
    char pattern[] = "/tmp/quorvane-bench-mcp-XXXXXX";
    // mkdtemp writes the final name into pattern itself, which is why folder is read from it
    // afterwards.
    if (!::mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = pattern;
    // Lowering this to 15,000 or less leaves node-150 without children, and the folder page below
    // then measures an empty folder.
    const int nodeCount = static_cast<int>(bench::envInt("QV_BENCH_MCP_NODES", 60000));
    const int rounds = static_cast<int>(bench::envInt("QV_BENCH_MCP_ROUNDS", 15));
    {
        // The service runs in this process and the snapshots are saved through its own store. The
        // scope closes both before the folder is removed.
        StorageMCPService service(folder + "/scan-index.sqlite");
        const ScanSnapshotStore& store = service.store();
        // One scan for each of 1,000 distinct roots; "/big" makes the 1,001st. Their times all lie
        // before those of the two big-root scans.
        for (int i = 0; i < 1000; ++i) {
            store.save(
                smallSnapshot("scan-" + std::to_string(i), "/roots/root-" + std::to_string(i), 1600000000.0 + i));
        }
        // The big root's previous scan is small: the comparison reads both scans, and only the
        // newer one is the snapshot the floor reads.
        store.save(smallSnapshot("scan-big-previous", "/big", 1690000000));
        // Later than the previous "/big" scan both in its timestamp and in the order of saving.
        store.save(largeSnapshot("scan-big", "/big", 1700000000, nodeCount));

        // times gains one entry per round; the warm-up call is not recorded.
        struct Series {
            const char* name;
            std::function<void()> call;
            std::vector<double> times;
        };
        // Built once, outside the timing. The calls that construct their Json inside the lambda
        // include that cost.
        const Json big{{"scan_id", "scan-big"}};
        // The floor must stay first, because the ratios are taken from series.front(). The lambdas
        // capture service, store and big by reference, so they may run only within this block.
        std::vector<Series> series = {
            {"floor: store snapshot(scanID)", [&] { (void)store.snapshot("scan-big"); }, {}},
            {"structure page (root, 50)", [&] { (void)service.structure(big); }, {}},
            {"structure page (folder, 200, paths)",
             [&] {
                 (void)service.structure(
                     Json{{"scan_id", "scan-big"}, {"parent_id", "node-150"}, {"limit", 200}, {"include_paths", true}});
             },
             {}},
            {"analyze (20 actions, paths)",
             [&] {
                 (void)service.analyze(Json{{"scan_id", "scan-big"}, {"limit", 20}, {"include_paths", true}});
             },
             {}},
            {"compare history (root_path)",
             [&] {
                 (void)service.compareHistory(Json{{"root_path", "/big"}});
             },
             {}},
            {"scope list (100 of 1,001 roots)", [&] { (void)service.listScopes(100, true); }, {}},
        };
        for (Series& s : series) {
            s.call(); // warm the page cache and the allocator
        }
        for (int r = 0; r < rounds; ++r) {
            for (Series& s : series) {
                s.times.push_back(millisecondsOf(s.call));
            }
        }
        // The floor's own row therefore shows 1.00; a call with a 50 ms median over a 40 ms floor
        // shows 1.25.
        const double floor = bench::median(series.front().times);
        std::printf("MCP storage tools: %d-node snapshot, 1,001 roots, %d rounds, load %s\n", nodeCount, rounds,
                    bench::loadAverage().c_str());
        std::printf("  %-40s %10s %8s\n", "call", "median ms", "× floor");
        for (const Series& s : series) {
            const double ms = bench::median(s.times);
            std::printf("  %-40s %10.2f %8.2f\n", s.name, ms, ms / floor);
        }
        // A peak for the whole process, so it also covers generating and saving the large
        // snapshot, not just the timed calls.
        std::printf("  peak RSS %.1f MiB\n", static_cast<double>(bench::peakRSSOfSelf()) / (1024.0 * 1024.0));
    }
    std::system(("rm -rf '" + folder + "'").c_str());
    return 0;
}
