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
#include "scan_tree_fixture.h"

using namespace quorvane;

namespace {

const Rect viewRect{0, 0, 1440, 900};

using bench::fileSize;
using bench::scanTree;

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
