// The walker alone (sizes summed, nothing else) over a generated tree of a million files, warm
// cache, against `du -s` and `find -printf '%s %b\n'` on the same tree in the same run.
//
//     build/release/bench_walker [tree-folder]   (default: $TMPDIR/quorvane-bench-walker)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "engine/platform/directory_walker.h"
#include "engine/scan/item_counting.h"
#include "tree_generator.h"

using namespace quorvane;
using Clock = std::chrono::steady_clock;

namespace {

struct WalkTotals {
    std::int64_t items = 0;
    std::int64_t logicalBytes = 0;
    std::int64_t allocatedBytes = 0;
    std::int64_t errors = 0;
};

WalkTotals walkTree(const std::string& root) {
    WalkTotals t;
    // Errors arrive through the callback and not through the loop below. It holds a reference to
    // the totals, which are declared first and so outlive the walker.
    platform::DirectoryWalker walker(root, {}, [&t](std::string_view, int) { ++t.errors; });
    while (walker.next()) {
        ++t.items;
        t.logicalBytes += walker.facts().size;
        t.allocatedBytes += walker.facts().allocatedBytes;
    }
    return t;
}

// Keeps the fastest run, since other load on the machine can only add time. With no runs the start
// value of 1e30 comes back.
template <class F>
double bestSeconds(int runs, F run) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

// Times a command including the start of its shell. One failed run makes the whole result -1,
// because the time of a broken command says nothing; callers test for a value above zero.
double shellSeconds(int runs, const std::string& command) {
    bool failed = false;
    // The |= still runs the command after an earlier failure and keeps that failure, where ||
    // would skip the call.
    const double s = bestSeconds(runs, [&] { failed |= std::system(command.c_str()) != 0; });
    return failed ? -1 : s;
}

} // namespace

int main(int argc, char** argv) {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset, so the path does not end up directly below the root folder.
    const std::string root = argc > 1 ? argv[1] : std::string(tmp && *tmp ? tmp : "/tmp") + "/quorvane-bench-walker";
    const bench::TreeShape shape;

    std::printf("tree: %s (%lld files, %lld folders)\n", root.c_str(), static_cast<long long>(shape.files()),
                static_cast<long long>(shape.folders()));
    const auto genStart = Clock::now();
    if (!bench::ensureTree(root, shape)) {
        std::fprintf(stderr, "cannot build the tree below %s\n", root.c_str());
        return 1;
    }
    std::printf("tree ready in %.1f s\n", std::chrono::duration<double>(Clock::now() - genStart).count());

    const int runs = 3;
    // Warm the cache once with every tool.
    WalkTotals totals = walkTree(root);
    // The quotes keep a path with spaces together as one shell argument.
    const std::string quoted = "'" + root + "'";
    const std::string du = "du -s " + quoted + " >/dev/null";
    // Asking for size and blocks makes find read each entry's metadata, the same kind of facts the
    // walker sums. The doubled backslash leaves the \n for find to interpret.
    const std::string find = "find " + quoted + " -printf '%s %b\\n' >/dev/null";
    std::system(du.c_str());
    std::system(find.c_str());

    // Each run replaces the totals, so the printed sums come from the last timed walk and not from
    // the warming one.
    const double walkerSeconds = bestSeconds(runs, [&] { totals = walkTree(root); });
    NativeScanCancellation token;
    std::int64_t counted = 0;
    const double countSeconds = bestSeconds(runs, [&] { counted = NativeFileScanner::countItems(root, true, token); });
    const double duSeconds = shellSeconds(runs, du);
    const double findSeconds = shellSeconds(runs, find);

    // Covers this process only, not the du and find children. The peak spans the whole run,
    // including the preparation of the tree; Linux gives it in KiB.
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    // The two shell tools report no count here, so their rates use the walker's number of items;
    // countItems uses its own.
    const double items = static_cast<double>(totals.items);
    std::printf("walker:      %lld items, %lld logical bytes, %lld allocated bytes, %lld errors\n",
                static_cast<long long>(totals.items), static_cast<long long>(totals.logicalBytes),
                static_cast<long long>(totals.allocatedBytes), static_cast<long long>(totals.errors));
    std::printf("walker       %8.3f s  %12.0f items/s\n", walkerSeconds, items / walkerSeconds);
    std::printf("countItems   %8.3f s  %12.0f items/s  (%lld items)\n", countSeconds,
                static_cast<double>(counted) / countSeconds, static_cast<long long>(counted));
    // The factor is the tool's time over the walker's: 3.0 s against 1.5 s prints 2.00x, so above
    // 1 the walker is faster.
    if (duSeconds > 0) {
        std::printf("du -s        %8.3f s  %12.0f items/s  walker is %.2fx du\n", duSeconds, items / duSeconds,
                    duSeconds / walkerSeconds);
    } else {
        std::printf("du -s        failed\n");
    }
    if (findSeconds > 0) {
        std::printf("find -printf %8.3f s  %12.0f items/s  walker is %.2fx find\n", findSeconds, items / findSeconds,
                    findSeconds / walkerSeconds);
    } else {
        std::printf("find -printf failed\n");
    }
    std::printf("peak RSS     %ld KiB\n", usage.ru_maxrss);
    return 0;
}
