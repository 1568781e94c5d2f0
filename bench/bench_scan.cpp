// The whole scan (NativeFileScanner::scan at depth none and quick) over a generated tree, warm
// cache, against `du -s`, `gdu -n`, `ncdu -0 -o /dev/null` and a bare parallel walk (the floor)
// on the same tree in the same run. Two more rows show where the time goes: the scan without
// read-ahead (every system call on the walk's thread) and the walker with read-ahead but no rules. Every measurement runs in a process of its own, so each peak
// RSS is that tool's alone; the runs are interleaved so that a change of machine load hits all
// tools alike. The best of the runs counts.
//
//     build/release/bench_scan
//
// Environment (defaults in brackets):
//     QV_BENCH_FILES        files in the tree [1000000]
//     QV_BENCH_RUNS         timed runs per tool [3]
//     QV_BENCH_THREADS      threads of the bare parallel walk [8]
//     QV_BENCH_LARGE        1: also scan a tree QV_BENCH_LARGE_FACTOR times larger for its peak RSS [0]
//     QV_BENCH_LARGE_FACTOR [5]
//     QV_BENCH_TREE_DIR     where the trees are built and kept for the next run [$TMPDIR or /tmp]
//     QV_BENCH_PREFETCH_WORKERS  read-ahead threads of the scan [the scan's own choice]
//     QV_BENCH_TWO_CORES    1: also time the depth-none scan and ncdu on two processors [1]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bare_parallel_walk.h"
#include "engine/platform/directory_walker.h"
#include "engine/scan/native_file_scanner.h"
#include "engine/support/cancellation.h"
#include "engine/vocabulary/native_scan_options.h"
#include "support/scan_fixture.h"
#include "tree_generator.h"

using namespace quorvane;
using Clock = std::chrono::steady_clock;

namespace {

long long envNumber(const char* name, long long fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) {
        return fallback;
    }
    char* end = nullptr;
    const long long n = std::strtoll(v, &end, 10);
    return end && *end == '\0' && n >= 0 ? n : fallback;
}

// 1000 files per leaf folder, 10 × 10 leaves per top folder; small trees shrink the leaves.
bench::TreeShape shapeFor(long long files) {
    bench::TreeShape shape;
    if (files >= 100000) {
        shape.topFolders = static_cast<int>((files + 50000) / 100000);
    } else {
        shape.topFolders = 1;
        shape.filesPerLeaf = static_cast<int>(std::max<long long>(1, files / 100));
    }
    return shape;
}

std::string treeRoot(const std::string& base, const bench::TreeShape& shape) {
    // The default million-file shape is the walker benchmark's tree: `make bench` builds it once.
    if (shape.signature() == bench::TreeShape{}.signature()) {
        return base + "/quorvane-bench-walker";
    }
    return base + "/quorvane-bench-tree-" + shape.signature();
}

// The application's scan options at the given verification depth.
NativeScanOptions applicationOptions(DuplicateVerificationDepth depth) {
    NativeScanOptions options = quorvane::test::scanOptions();
    options.duplicateVerification = depth;
    return options;
}

// ----- Child side: one measurement in this process, its item count on stdout. -----

// The scan's own choice unless QV_BENCH_PREFETCH_WORKERS says otherwise.
std::size_t prefetchWorkers() {
    return static_cast<std::size_t>(
        envNumber("QV_BENCH_PREFETCH_WORKERS", static_cast<long long>(NativeFileScanner::defaultPrefetchWorkers())));
}

int runChild(const std::string& what, const std::string& root, unsigned threads) {
    long long items = -1;
    if (what == "scan-none" || what == "scan-quick" || what == "scan-none-sequential") {
        NativeScanCancellation token;
        const auto depth = what == "scan-quick" ? DuplicateVerificationDepth::quick : DuplicateVerificationDepth::none;
        const std::size_t workers = what == "scan-none-sequential" ? 0 : prefetchWorkers();
        const ScanSnapshot snapshot = NativeFileScanner::scan(root, applicationOptions(depth), token, {}, {}, workers);
        items = static_cast<long long>(snapshot.totalFileCount + snapshot.totalFolderCount.value_or(0));
    } else if (what == "walker-ahead") {
        // The scan's walker alone, with the scan's read-ahead: what the walk costs before any rule.
        platform::DirectoryWalkerOptions options;
        options.includeHidden = false;
        options.prefetchWorkers = prefetchWorkers();
        platform::DirectoryWalker walker(root, options);
        std::int64_t bytes = 0;
        items = 0;
        while (walker.next()) {
            ++items;
            bytes += walker.facts().allocatedBytes;
        }
        items += bytes < 0 ? 1 : 0;
    } else if (what == "floor") {
        const bench::BareWalkTotals totals = bench::bareParallelWalk(root, threads);
        items = static_cast<long long>(totals.items);
    } else {
        std::fprintf(stderr, "unknown measurement %s\n", what.c_str());
        return 2;
    }
    std::printf("%lld\n", items);
    return 0;
}

// ----- Parent side -----

struct Outcome {
    bool ok = false;
    double seconds = 0;
    long peakKiB = 0;
    std::string output;
};

// Runs argv[0] with its output captured (or discarded), timing it from fork to reaping; on the
// first `cpus` processors this process may use when `cpus` is above 0.
Outcome runProcess(const std::vector<std::string>& argv, bool captureOutput, int cpus) {
    Outcome out;
    int pipeFDs[2] = {-1, -1};
    if (captureOutput && ::pipe2(pipeFDs, O_CLOEXEC) != 0) {
        return out;
    }
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) {
        return out;
    }
    if (pid == 0) {
        if (cpus > 0) {
            cpu_set_t allowed;
            cpu_set_t chosen;
            CPU_ZERO(&chosen);
            if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
                int taken = 0;
                for (std::size_t c = 0; c < CPU_SETSIZE && taken < cpus; ++c) {
                    if (CPU_ISSET(c, &allowed)) {
                        CPU_SET(c, &chosen);
                        ++taken;
                    }
                }
                ::sched_setaffinity(0, sizeof chosen, &chosen);
            }
        }
        const int devNull = ::open("/dev/null", O_RDWR);
        ::dup2(captureOutput ? pipeFDs[1] : devNull, STDOUT_FILENO);
        ::dup2(devNull, STDIN_FILENO);
        if (!captureOutput) {
            ::dup2(devNull, STDERR_FILENO);
        }
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    if (captureOutput) {
        ::close(pipeFDs[1]);
        char buffer[256];
        ssize_t n;
        while ((n = ::read(pipeFDs[0], buffer, sizeof buffer)) > 0) {
            out.output.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(pipeFDs[0]);
    }
    int status = 0;
    struct rusage usage {};
    if (::wait4(pid, &status, 0, &usage) != pid) {
        return out;
    }
    out.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    out.peakKiB = usage.ru_maxrss;
    out.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return out;
}

bool onPath(const char* tool) {
    const std::string command = std::string("command -v ") + tool + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

struct Tool {
    std::string label;
    std::vector<std::string> argv;
    bool ours = false; // prints its item count
    int cpus = 0;      // 0: every processor
    bool available = true;
    std::vector<double> seconds;
    long peakKiB = 0;
    long long items = -1;
    bool failed = false;

    double best() const { return seconds.empty() ? 0 : *std::min_element(seconds.begin(), seconds.end()); }
    double median() const {
        if (seconds.empty()) return 0;
        std::vector<double> s = seconds;
        std::sort(s.begin(), s.end());
        return s[s.size() / 2];
    }
    bool measured() const { return available && !failed && !seconds.empty(); }
};

Tool makeTool(std::string label, std::vector<std::string> argv, bool ours) {
    Tool t;
    t.label = std::move(label);
    t.argv = std::move(argv);
    t.ours = ours;
    return t;
}

bool measure(Tool& tool) {
    const Outcome o = runProcess(tool.argv, tool.ours, tool.cpus);
    if (!o.ok) {
        tool.failed = true;
        return false;
    }
    tool.seconds.push_back(o.seconds);
    tool.peakKiB = std::max(tool.peakKiB, o.peakKiB);
    if (tool.ours) {
        tool.items = std::atoll(o.output.c_str());
    }
    return true;
}

std::string loadAverage() {
    std::string text;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        char line[128] = {};
        if (std::fgets(line, sizeof line, f)) {
            text = line;
        }
        std::fclose(f);
    }
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

void printRatio(const char* what, const Tool& ours, const Tool& peer, double aim) {
    if (!ours.measured() || !peer.measured()) {
        std::printf("  %-28s n/a (%s not measured)\n", what, peer.measured() ? ours.label.c_str() : peer.label.c_str());
        return;
    }
    const double ratio = ours.best() / peer.best();
    if (aim > 0) {
        std::printf("  %-28s %6.3f   aim <= %.2f  %s\n", what, ratio, aim, ratio <= aim ? "met" : "NOT met");
    } else {
        std::printf("  %-28s %6.3f\n", what, ratio);
    }
}

bool buildTree(const std::string& root, const bench::TreeShape& shape) {
    std::printf("tree %s: %lld files, %lld folders (%s)\n", root.c_str(), static_cast<long long>(shape.files()),
                static_cast<long long>(shape.folders()), shape.signature().c_str());
    std::fflush(stdout);
    const auto start = Clock::now();
    if (!bench::ensureTree(root, shape)) {
        std::fprintf(stderr, "cannot build the tree below %s\n", root.c_str());
        return false;
    }
    std::printf("  ready in %.1f s\n", std::chrono::duration<double>(Clock::now() - start).count());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "--child") == 0) {
        const unsigned threads = argc >= 5 ? static_cast<unsigned>(std::atoi(argv[4])) : 8;
        return runChild(argv[2], argv[3], threads);
    }

    const long long files = envNumber("QV_BENCH_FILES", 1000000);
    const int runs = static_cast<int>(std::max(1LL, envNumber("QV_BENCH_RUNS", 3)));
    const long long threads = envNumber("QV_BENCH_THREADS", 8);
    const bool large = envNumber("QV_BENCH_LARGE", 0) == 1;
    const long long largeFactor = envNumber("QV_BENCH_LARGE_FACTOR", 5);
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = std::getenv("QV_BENCH_TREE_DIR") && *std::getenv("QV_BENCH_TREE_DIR")
                                 ? std::getenv("QV_BENCH_TREE_DIR")
                                 : std::string(tmp && *tmp ? tmp : "/tmp");
    const std::string self = "/proc/self/exe";
    char selfPath[4096] = {};
    const ssize_t selfLength = ::readlink(self.c_str(), selfPath, sizeof selfPath - 1);
    const std::string exe = selfLength > 0 ? std::string(selfPath, static_cast<std::size_t>(selfLength)) : argv[0];

    std::printf("settings: QV_BENCH_FILES=%lld QV_BENCH_RUNS=%d QV_BENCH_THREADS=%lld QV_BENCH_LARGE=%d "
                "QV_BENCH_LARGE_FACTOR=%lld QV_BENCH_TREE_DIR=%s QV_BENCH_PREFETCH_WORKERS=%zu QV_BENCH_TWO_CORES=%d\n",
                files, runs, threads, large ? 1 : 0, largeFactor, base.c_str(), prefetchWorkers(),
                envNumber("QV_BENCH_TWO_CORES", 1) == 1 ? 1 : 0);
    std::printf("machine: %ld processors online, load average %s\n", ::sysconf(_SC_NPROCESSORS_ONLN),
                loadAverage().c_str());

    const bench::TreeShape shape = shapeFor(files);
    const std::string root = treeRoot(base, shape);
    if (!buildTree(root, shape)) {
        return 1;
    }
    const long long treeItems = static_cast<long long>(shape.files() + shape.folders());

    std::vector<Tool> tools;
    tools.push_back(makeTool("scan, depth none", {exe, "--child", "scan-none", root}, true));
    tools.push_back(makeTool("scan, depth quick", {exe, "--child", "scan-quick", root}, true));
    tools.push_back(makeTool("scan none, no read-ahead", {exe, "--child", "scan-none-sequential", root}, true));
    tools.push_back(makeTool("walker alone, read-ahead", {exe, "--child", "walker-ahead", root}, true));
    tools.push_back(makeTool("bare walk, " + std::to_string(threads) + " threads",
                             {exe, "--child", "floor", root, std::to_string(threads)}, true));
    tools.push_back(makeTool("du -s", {"du", "-s", root}, false));
    tools.push_back(makeTool("gdu -n", {"gdu", "-n", "-p", root}, false));
    tools.push_back(makeTool("ncdu -0 -o /dev/null", {"ncdu", "-0", "-o", "/dev/null", root}, false));
    const bool twoCores = envNumber("QV_BENCH_TWO_CORES", 1) == 1;
    if (twoCores) {
        tools.push_back(makeTool("scan none, 2 processors", {exe, "--child", "scan-none", root}, true));
        tools.back().cpus = 2;
        tools.push_back(makeTool("ncdu, 2 processors", {"ncdu", "-0", "-o", "/dev/null", root}, false));
        tools.back().cpus = 2;
    }
    for (Tool& t : tools) {
        if (!t.ours) {
            t.available = onPath(t.argv[0].c_str());
        }
    }

    // One untimed pass of every tool warms the caches; then the timed runs, interleaved.
    for (Tool& t : tools) {
        if (t.available) {
            measure(t);
            t.seconds.clear();
        }
    }
    for (int run = 0; run < runs; ++run) {
        for (Tool& t : tools) {
            if (t.available && !t.failed) {
                measure(t);
            }
        }
    }

    std::printf("\nwarm cache, %d runs each, %lld items in the tree; load average after: %s\n", runs, treeItems,
                loadAverage().c_str());
    std::printf("  %-24s %9s %9s %13s %11s %10s\n", "tool", "best s", "median s", "items/s", "peak RSS", "items");
    for (const Tool& t : tools) {
        if (!t.available) {
            std::printf("  %-24s not installed (bench/install-peers)\n", t.label.c_str());
            continue;
        }
        if (!t.measured()) {
            std::printf("  %-24s failed\n", t.label.c_str());
            continue;
        }
        std::printf("  %-24s %9.3f %9.3f %13.0f %8.1f MB %10s\n", t.label.c_str(), t.best(), t.median(),
                    static_cast<double>(treeItems) / t.best(), static_cast<double>(t.peakKiB) / 1024.0,
                    t.ours ? std::to_string(t.items).c_str() : "-");
    }

    const Tool& none = tools[0];
    const Tool& quick = tools[1];
    const Tool& sequential = tools[2];
    const Tool& walkerAlone = tools[3];
    const Tool& floor = tools[4];
    const Tool& du = tools[5];
    const Tool& gdu = tools[6];
    const Tool& ncdu = tools[7];
    std::printf("\ntime ratios (best runs)\n");
    printRatio("scan none / gdu", none, gdu, 0.35);
    printRatio("scan none / du", none, du, 0.2);
    printRatio("scan none / ncdu", none, ncdu, 0.2);
    printRatio("scan none / bare walk", none, floor, 1.5);
    printRatio("scan quick / gdu", quick, gdu, 0);
    printRatio("scan quick / du", quick, du, 0);
    printRatio("scan quick / ncdu", quick, ncdu, 0);
    printRatio("scan quick / bare walk", quick, floor, 0);
    printRatio("scan none / no read-ahead", none, sequential, 0);
    printRatio("walker alone / bare walk", walkerAlone, floor, 0);
    if (twoCores) {
        printRatio("2 processors: scan / ncdu", tools[8], tools[9], 1.0);
    }
    std::printf("  peak RSS of scan none %.1f MB, quick %.1f MB (aim < 200 MB)\n",
                static_cast<double>(none.peakKiB) / 1024.0, static_cast<double>(quick.peakKiB) / 1024.0);

    if (!large) {
        std::printf("\nlarger tree skipped (QV_BENCH_LARGE=1 scans a tree %lld times larger for its peak RSS)\n",
                    largeFactor);
        return 0;
    }
    std::printf("\n");
    const bench::TreeShape largeShape = shapeFor(files * largeFactor);
    const std::string largeRoot = treeRoot(base, largeShape);
    if (!buildTree(largeRoot, largeShape)) {
        return 1;
    }
    std::vector<Tool> largeTools;
    largeTools.push_back(makeTool("scan, depth none", {exe, "--child", "scan-none", largeRoot}, true));
    largeTools.push_back(makeTool("scan, depth quick", {exe, "--child", "scan-quick", largeRoot}, true));
    for (Tool& t : largeTools) {
        measure(t); // warms the cache
        t.seconds.clear();
        measure(t);
    }
    std::printf("tree %lld times larger (%lld items), one warm run each\n", largeFactor,
                static_cast<long long>(largeShape.files() + largeShape.folders()));
    for (std::size_t i = 0; i < largeTools.size(); ++i) {
        const Tool& t = largeTools[i];
        if (!t.measured()) {
            std::printf("  %-24s failed\n", t.label.c_str());
            continue;
        }
        const long smallPeak = tools[i].peakKiB;
        std::printf("  %-24s %9.3f s %13.0f items/s  peak RSS %.1f MB (%.2fx the smaller tree's)\n", t.label.c_str(),
                    t.best(), static_cast<double>(t.items) / t.best(), static_cast<double>(t.peakKiB) / 1024.0,
                    smallPeak > 0 ? static_cast<double>(t.peakKiB) / static_cast<double>(smallPeak) : 0.0);
    }
    return 0;
}
