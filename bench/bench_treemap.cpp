// Treemap layouts at the sizes the views draw: the squarified layout on 1k / 10k / 100k items and the nested
// layout on a 60,000-node scan tree. Prints time per call and how the squarified time grows from 10k to 100k
// items next to what n log n would predict.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/treemap/hierarchical_treemap.h"
#include "engine/treemap/squarified_treemap.h"
#include "engine/vocabulary/scan_identity.h"

using namespace quorvane;

namespace {

const Rect viewRect{0, 0, 1440, 900};

// File sizes spread over six orders of magnitude, many of them equal (small files round to 4 KiB blocks).
std::int64_t fileSize(std::mt19937_64& rng) {
    std::uniform_real_distribution<double> unit(0, 1);
    const auto bytes = static_cast<std::int64_t>(std::pow(10.0, 2 + unit(rng) * 7));
    return bytes < 65536 ? (bytes / 4096 + 1) * 4096 : bytes;
}

std::vector<TreemapItem> squarifiedItems(std::size_t count) {
    std::mt19937_64 rng(count);
    std::vector<TreemapItem> items;
    items.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        items.push_back({"node-" + NativeFileScanner::stableID("/data/file-" + std::to_string(i)),
                         static_cast<double>(fileSize(rng))});
    }
    return items;
}

// A scan-shaped tree: a root folder, nested folders of random fan-out, files in them, and the free space node.
std::vector<ScanNode> scanTree(std::size_t nodeCount) {
    std::mt19937_64 rng(60000);
    std::vector<ScanNode> nodes;
    nodes.reserve(nodeCount + 1);
    std::vector<std::size_t> parentOf;
    std::vector<std::size_t> folders;
    auto add = [&](std::optional<std::size_t> parent, NodeKind kind, std::int64_t bytes) {
        ScanNode n;
        n.id = "node-" + NativeFileScanner::stableID("/scan/" + std::to_string(nodes.size()));
        n.parentID = parent ? nodes[*parent].id : std::string("root");
        n.kind = kind;
        n.sizes = {bytes, bytes, 0, 0};
        nodes.push_back(std::move(n));
        parentOf.push_back(parent.value_or(SIZE_MAX));
        for (std::size_t up = parent.value_or(SIZE_MAX); up != SIZE_MAX; up = parentOf[up]) {
            nodes[up].sizes.logicalBytes += bytes;
            nodes[up].sizes.allocatedBytes += bytes;
        }
        return nodes.size() - 1;
    };
    folders.push_back(add(std::nullopt, NodeKind::directory, 0));
    std::uniform_real_distribution<double> unit(0, 1);
    while (nodes.size() < nodeCount) {
        // Later folders are favoured a little, so the tree grows deep as well as wide.
        const double pick = std::pow(unit(rng), 0.7);
        const std::size_t parent = folders[static_cast<std::size_t>(pick * static_cast<double>(folders.size() - 1))];
        if (unit(rng) < 0.08) {
            folders.push_back(add(parent, NodeKind::directory, 0));
        } else {
            add(parent, NodeKind::file, fileSize(rng));
        }
    }
    ScanNode free;
    free.id = "capacity-free";
    free.parentID = "root";
    free.kind = NodeKind::capacityFree;
    free.sizes = {nodes[0].sizes.allocatedBytes / 3, nodes[0].sizes.allocatedBytes / 3, 0, 0};
    nodes.push_back(free);
    return nodes;
}

void BM_SquarifiedTreemap(benchmark::State& state) {
    const auto items = squarifiedItems(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto tiles = SquarifiedTreemap::layout(items, viewRect);
        benchmark::DoNotOptimize(tiles.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// Medians of five runs: the figures are read on a shared machine.
BENCHMARK(BM_SquarifiedTreemap)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_HierarchicalTreemap(benchmark::State& state) {
    const auto nodes = scanTree(60'000);
    const HierarchicalTreemap::ValueFunction logical = [](const ScanNode& n) { return n.sizes.logicalBytes; };
    std::size_t placed = 0;
    for (auto _ : state) {
        auto tiles = HierarchicalTreemap::layout(nodes, viewRect, "root", state.range(0), logical);
        placed = tiles.size();
        benchmark::DoNotOptimize(tiles.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(nodes.size()));
    state.counters["placements"] = static_cast<double>(placed);
}
// The nested view's depth 3, and every level the geometry allows.
BENCHMARK(BM_HierarchicalTreemap)
    ->Arg(3)
    ->Arg(1'000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Keeps the console output and remembers each benchmark's median real time per call.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && run.iterations > 0) {
                secondsPerCall[run.run_name.function_name + "/" + run.run_name.args] =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> secondsPerCall;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto small = reporter.secondsPerCall.find("BM_SquarifiedTreemap/10000");
    const auto large = reporter.secondsPerCall.find("BM_SquarifiedTreemap/100000");
    if (small != reporter.secondsPerCall.end() && large != reporter.secondsPerCall.end() && small->second > 0) {
        const double nLogN = (1e5 * std::log(1e5)) / (1e4 * std::log(1e4));
        std::printf("squarified growth 10k -> 100k items: %.2fx (n log n predicts %.2fx, linear 10x)\n",
                    large->second / small->second, nLogN);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak RSS: %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}
