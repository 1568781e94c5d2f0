// The whole scan (NativeFileScanner::scan at depth none and quick) over three generated trees, warm
// and cold cache, against `du -s`, `gdu -n`, `ncdu -0 -o /dev/null` and a bare parallel walk (the
// floor) on the same tree in the same run. The flat tree is a million files in about 1,100 folders;
// the realistic one is shaped like a home or system folder (support/realistic_tree.h: about eight
// entries per folder with a long tail, 16 levels, Unicode, links, sparse files); the wide one is
// one folder of 393,000 entries whose subfolders and files fill the shown-node limits. Every row
// shows its floor (the bare walk on as many processors) and its ratio to it, every table the
// processors and the load, and every aim a "met"/"not met": depth none within 1.25 x the floor on
// all processors and on two (the wide folder within 2 x), depth quick with a warm hash cache within
// 1.10 x depth none. Further rows show
// where the time goes: the scan without read-ahead, the walker with read-ahead but no rules, and
// the scan's reader count swept on every processor; and the application's first scan and rescan
// through the engine's scan driver, with and without the item counting pass, against the engine
// alone. Depth quick runs as the application runs it,
// with a content-hash cache: warm (every digest cached by an untimed run before) and fresh (the
// cache removed before each run), beside the SHA-256 floor of the bytes a fresh run hashes (those
// files read and hashed on the scan's hashing threads, in the same run). Every measurement runs in a process of its
// own, so each peak RSS is that tool's alone; before each one an untimed bare walk warms the
// caches (this machine's kernel evicts page cache unused for about a minute), and the tools take
// turns, run by run, so that a change of machine load hits them alike. Figures are medians.
//
//     build/release/bench_scan
//
// Environment (defaults in brackets):
//     QV_BENCH_FILES        files in the flat tree [1000000]
//     QV_BENCH_REALISTIC_ENTRIES  entries in the realistic tree [1100000]
//     QV_BENCH_TREES        which trees, comma-separated: flat, realistic, wide; "both" for the
//                           first two [all]
//     QV_BENCH_WIDE_ENTRIES entries of the wide folder [393000]
//     QV_BENCH_PHASES       1: a child run by hand (--child scan-none ROOT, app ROOT, ...) prints
//                           on standard error when each stage of its scan began and ended [0]
//     QV_BENCH_RUNS         timed runs per tool, at least 5 for the aims [5]
//     QV_BENCH_TOOLS        rows to time, by key: none,quick,quick-warm,quick-fresh,hash-floor,sequential,
//                           walker,bare,du,gdu,ncdu,two,app [all]
//     QV_BENCH_SWEEP        reader counts of the sweep, comma-separated; "off" for none [0,1,2,3,4,5,6,7]
//     QV_BENCH_COLD         1: also time the scan and the bare walk with dropped caches (as root) [1]
//     QV_BENCH_THREADS      threads of the bare parallel walk [8]
//     QV_BENCH_LARGE        1: also scan a flat tree QV_BENCH_LARGE_FACTOR times larger for its peak RSS [0]
//     QV_BENCH_LARGE_FACTOR [5]
//     QV_BENCH_TREE_DIR     where the trees are built and kept for the next run [$TMPDIR or /tmp]
//     QV_BENCH_PREFETCH_WORKERS  read-ahead threads of the scan [the scan's own choice]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bare_parallel_walk.h"
#include "bench_support.h"
#include "engine/duplicates/exact_duplicate_analyzer.h"
#include "engine/platform/directory_walker.h"
#include "engine/platform/memory_reuse.h"
#include "engine/platform/processor_count.h"
#include "engine/scan/item_counting.h"
#include "engine/scan/native_file_scanner.h"
#include "engine/support/cancellation.h"
#include "engine/support/file_reader.h"
#include "engine/support/parallel_for.h"
#include "engine/support/sha256.h"
#include "engine/support/sqlite.h"
#include "engine/vocabulary/native_scan_options.h"
#include "engine/vocabulary/native_scan_stage.h"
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

// Every file a content-hash cache holds a digest of, read and hashed on the scan's hashing
// threads (the processors minus two, one to four): the floor of what a fresh scan hashes. Whole
// digests read the whole file; sampled signatures read only their samples.
long long hashFloor(const std::string& cachePath) {
    std::string message;
    auto connection = SqliteConnection::open(cachePath, message);
    if (!connection) {
        std::fprintf(stderr, "cannot read %s: %s\n", cachePath.c_str(), message.c_str());
        return -1;
    }
    struct FloorFile {
        std::string path;
        bool sampled = false;
    };
    std::vector<FloorFile> files;
    for (const auto& [table, sampled] : {std::pair{"content_hashes", false}, std::pair{"content_samples", true}}) {
        auto statement = connection->prepare(std::string("SELECT path FROM ") + table);
        if (!statement) continue; // a cache from before the table existed
        while (statement->step() == SqliteStep::row) files.push_back({statement->columnText(0), sampled});
    }
    const auto workers = static_cast<std::size_t>(std::clamp<std::int64_t>(platform::activeProcessorCount() - 2, 1, 4));
    std::vector<long long> bytes(workers, 0);
    std::vector<Sha256> hashers(workers);
    std::vector<std::vector<std::uint8_t>> buffers(workers);
    parallelFor(files.size(), workers, [&](std::size_t i, std::size_t worker) {
        if (!files[i].sampled) {
            bytes[worker] +=
                contentDigestOfWholeFile(files[i].path, std::nullopt, hashers[worker], buffers[worker]).bytesRead;
            return;
        }
        const int fd = ::open(files[i].path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        struct stat info {};
        if (::fstat(fd, &info) == 0) {
            buffers[worker].resize(static_cast<std::size_t>(ExactDuplicateAnalyzer::sampleLengthBytes));
            for (const std::int64_t offset :
                 ExactDuplicateAnalyzer::sampleOffsets(info.st_size, ExactDuplicateAnalyzer::sampleLengthBytes)) {
                const ssize_t got = ::pread(fd, buffers[worker].data(), buffers[worker].size(), offset);
                if (got <= 0) break;
                hashers[worker].update(buffers[worker].data(), static_cast<std::size_t>(got));
                bytes[worker] += got;
            }
            (void)hashers[worker].finish();
        }
        ::close(fd);
    });
    long long total = 0;
    for (const long long b : bytes) {
        total += b;
    }
    return total;
}

// With QV_BENCH_PHASES=1, when each stage of a scan was first and last reported, in seconds since
// the scan began, printed on standard error: where a scan's time goes, without a profiler. Without
// it no handler is given, as the timed scans have none.
class PhaseLog {
public:
    NativeScanProgressHandler handler() {
        if (envNumber("QV_BENCH_PHASES", 0) != 1) {
            return {};
        }
        return [this](const NativeScanProgress& p) {
            const double at = std::chrono::duration<double>(Clock::now() - m_start).count();
            const std::lock_guard lock(m_mutex);
            auto& [first, last] = m_stages[static_cast<int>(p.stage)];
            first = first == 0 ? at : first;
            last = at;
        };
    }
    void print(const char* what) const {
        if (envNumber("QV_BENCH_PHASES", 0) != 1) {
            return;
        }
        std::fprintf(stderr, "%s:", what);
        for (const auto& [stage, span] : m_stages) {
            std::fprintf(stderr, " %s %.3f-%.3f", std::string(toWire(static_cast<NativeScanStage>(stage))).c_str(),
                         span.first, span.second);
        }
        std::fprintf(stderr, " finished %.3f\n", std::chrono::duration<double>(Clock::now() - m_start).count());
    }

private:
    Clock::time_point m_start = Clock::now();
    std::mutex m_mutex;
    std::map<int, std::pair<double, double>> m_stages;
};

// `threads`: the bare walk's threads, or the scan's readers when `explicitCount`. `cachePath`: the
// content-hash cache of the cached scan and of the hash floor.
int runChild(const std::string& what, const std::string& root, unsigned threads, bool explicitCount,
             const std::string& cachePath) {
    platform::poolLargeBlocks(); // as the application's allocator is set
    long long items = -1;
    if (what == "scan-quick-cached") {
        NativeScanCancellation token;
        NativeScanOptions options = applicationOptions(DuplicateVerificationDepth::quick);
        options.contentHashCachePath = cachePath;
        PhaseLog phases;
        const ScanSnapshot snapshot =
            NativeFileScanner::scan(root, options, token, phases.handler(), {}, prefetchWorkers());
        phases.print(what.c_str());
        items = static_cast<long long>(snapshot.totalFileCount + snapshot.totalFolderCount.value_or(0));
    } else if (what == "engine" || what == "app" || what == "app-count" || what == "app-beside") {
        // A first scan and a rescan of the same root in one process, each timed from its launch to
        // its snapshot: the engine alone (the application's options, no callbacks), as the
        // application calls it (a progress handler, and a taker of the preliminary snapshot that
        // copies it, as the application posts it to its main thread), and the same after the item
        // counting pass. Prints the items, 0, and the two times; with QV_BENCH_PHASES=1 also when
        // each phase of each scan ended, on standard error.
        NativeScanOptions options = applicationOptions(DuplicateVerificationDepth::none);
        options.includeHidden = true; // as the application scans
        const bool phases = envNumber("QV_BENCH_PHASES", 0) == 1;
        double times[2] = {};
        for (double& seconds : times) {
            const auto start = Clock::now();
            const auto since = [&start] { return std::chrono::duration<double>(Clock::now() - start).count(); };
            NativeScanCancellation token;
            double counted = 0;
            // The count keeps its listings for the scan, as the application's first scan does.
            std::shared_ptr<const platform::CountedListings> listings;
            if (what == "app-count") {
                (void)NativeFileScanner::countItems(
                    root, true, token, [](std::int64_t) {}, &listings);
                counted = since();
            }
            // The counting pass beside the scan, stopped when the scan is done, as the application
            // runs it on a first scan.
            NativeScanCancellation countToken;
            std::thread beside;
            if (what == "app-beside") {
                beside = std::thread([&] {
                    try {
                        (void)NativeFileScanner::countItems(root, true, countToken, [](std::int64_t) {});
                    } catch (const std::exception&) {
                    }
                });
            }
            std::mutex mutex;
            double walked = 0;
            double partialAt = 0;
            NativeScanProgressHandler progress;
            NativeFileScanner::PartialResultHandler partial;
            if (what != "engine") {
                progress = [&](const NativeScanProgress& p) {
                    if (p.stage == NativeScanStage::enumerating) {
                        const std::lock_guard lock(mutex);
                        walked = since();
                    }
                };
                partial = [&](const ScanSnapshot& snapshot) {
                    const ScanSnapshot copy = snapshot;
                    const std::lock_guard lock(mutex);
                    partialAt = since();
                };
            }
            const ScanSnapshot snapshot = NativeFileScanner::scan(
                root, options, token, progress, partial, NativeFileScanner::defaultPrefetchWorkers(), listings.get());
            seconds = since();
            if (beside.joinable()) {
                countToken.cancel();
                beside.join();
            }
            items = static_cast<long long>(snapshot.totalFileCount + snapshot.totalFolderCount.value_or(0));
            if (phases) {
                std::fprintf(stderr, "%s: counted %.3f walked %.3f partial %.3f finished %.3f (%zu nodes)\n",
                             what.c_str(), counted, walked, partialAt, seconds, snapshot.nodes.size());
            }
        }
        std::printf("%lld 0 %.6f %.6f\n", items, times[0], times[1]);
        return 0;
    } else if (what == "hash-floor") {
        // The bytes hashed stand where the scans put their item count.
        const long long bytes = hashFloor(cachePath);
        std::printf("%lld 0\n", bytes);
        return bytes < 0 ? 1 : 0;
    } else if (what == "scan-none" || what == "scan-quick" || what == "scan-none-sequential") {
        NativeScanCancellation token;
        const auto depth = what == "scan-quick" ? DuplicateVerificationDepth::quick : DuplicateVerificationDepth::none;
        const std::size_t workers = what == "scan-none-sequential" ? 0 : explicitCount ? threads : prefetchWorkers();
        PhaseLog phases;
        const ScanSnapshot snapshot =
            NativeFileScanner::scan(root, applicationOptions(depth), token, phases.handler(), {}, workers);
        phases.print(what.c_str());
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
    // The item count, then how many folders the walk's own thread read because no reader had
    // started them: a figure the machine's load moves far less than the time.
    std::printf("%lld %llu\n", items,
                static_cast<unsigned long long>(platform::DirectoryPrefetcher::processReadCounts().byWalk));
    return 0;
}

// ----- Parent side -----

struct Outcome {
    bool ok = false;
    double seconds = 0;
    long peakKiB = 0;
    long contextSwitches = 0; // voluntary and involuntary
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
    out.contextSwitches = usage.ru_nvcsw + usage.ru_nivcsw;
    out.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return out;
}

bool onPath(const char* tool) {
    const std::string command = std::string("command -v ") + tool + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

struct Tool {
    std::string key; // for QV_BENCH_TOOLS
    std::string label;
    std::vector<std::string> argv;
    bool ours = false;             // prints its item count
    int cpus = 0;                  // 0: every processor
    std::function<void()> prepare; // run before each timed run, untimed
    bool available = true;
    std::vector<double> seconds;
    std::vector<double> contextSwitches;
    std::vector<double> walkReads; // folders the walk's thread read itself (ours only)
    long peakKiB = 0;
    long long items = -1;
    bool failed = false;

    double median() const { return bench::median(seconds); }
    bool measured() const { return available && !failed && !seconds.empty(); }
};

Tool makeTool(std::string key, std::string label, std::vector<std::string> argv, bool ours, int cpus = 0) {
    Tool t;
    t.key = std::move(key);
    t.label = std::move(label);
    t.argv = std::move(argv);
    t.ours = ours;
    t.cpus = cpus;
    return t;
}

bool measure(Tool& tool) {
    const Outcome o = runProcess(tool.argv, tool.ours, tool.cpus);
    if (!o.ok) {
        tool.failed = true;
        return false;
    }
    tool.seconds.push_back(o.seconds);
    tool.contextSwitches.push_back(static_cast<double>(o.contextSwitches));
    tool.peakKiB = std::max(tool.peakKiB, o.peakKiB);
    if (tool.ours) {
        char* end = nullptr;
        tool.items = std::strtoll(o.output.c_str(), &end, 10);
        tool.walkReads.push_back(static_cast<double>(std::strtoll(end, nullptr, 10)));
    }
    return true;
}

// Empties the page, dentry and inode caches; only root may.
bool dropCaches() {
    ::sync();
    const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::write(fd, "3", 1) == 1;
    ::close(fd);
    return ok;
}

void printRatio(const char* what, const Tool& ours, const Tool& peer, double aim) {
    if (!ours.measured() || !peer.measured()) {
        std::printf("  %-34s n/a (%s not measured)\n", what, peer.measured() ? ours.label.c_str() : peer.label.c_str());
        return;
    }
    const double ratio = ours.median() / peer.median();
    if (aim > 0) {
        std::printf("  %-34s %6.3f   aim: %s <= %.2f x %s: %s\n", what, ratio, ours.label.c_str(), aim,
                    peer.label.c_str(), ratio <= aim ? "met" : "not met");
    } else {
        std::printf("  %-34s %6.3f\n", what, ratio);
    }
}

std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(',', start), text.size());
        if (end > start) {
            parts.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

bool buildTree(const std::string& root, const bench::TreeShape& shape) {
    std::printf("\ntree %s: %lld files, %lld folders (%s)\n", root.c_str(), static_cast<long long>(shape.files()),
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

struct Settings {
    std::string exe;
    int runs = 5;
    long long threads = 8;
    std::vector<std::string> tools;
    std::vector<std::string> sweep;
    bool cold = true;
};

bool wanted(const Settings& settings, const std::string& key) {
    return settings.tools.empty() ||
           std::find(settings.tools.begin(), settings.tools.end(), key) != settings.tools.end();
}

// Processors online, those this process may use (what `nproc` prints) and the load average: the
// figures every timing here depends on.
std::string loadLine() {
    cpu_set_t allowed;
    long usable = -1;
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        usable = CPU_COUNT(&allowed);
    }
    return std::to_string(::sysconf(_SC_NPROCESSORS_ONLN)) + " processors online, nproc " + std::to_string(usable) +
           ", load average " + bench::loadAverage();
}

// The floor of a row: the bare walk on as many processors.
const Tool* floorOf(const std::vector<Tool>& tools, const Tool& t) {
    for (const Tool& f : tools) {
        if ((f.key == "bare" || f.key == "two-bare") && f.cpus == t.cpus && f.measured()) {
            return &f;
        }
    }
    return nullptr;
}

// Flushed at the end: a long run stopped early keeps what it printed. Beside each row its
// processors' floor (the bare walk on as many processors) and its ratio to it.
void printTable(const std::vector<Tool>& tools, long long treeItems) {
    std::printf("  load: %s\n", loadLine().c_str());
    std::printf("  %-34s %9s %9s %8s %8s %13s %11s %10s %10s %10s\n", "tool", "median s", "best s", "floor s",
                "x floor", "items/s", "peak RSS", "items", "ctx sw", "walk reads");
    for (const Tool& t : tools) {
        if (!t.available) {
            std::printf("  %-34s not installed (bench/install-peers)\n", t.label.c_str());
            continue;
        }
        if (!t.measured()) {
            std::printf("  %-34s failed\n", t.label.c_str());
            continue;
        }
        // Context switches and the walk's own folder reads are medians too.
        const Tool* floor = floorOf(tools, t);
        char floorText[32] = "-";
        char ratioText[32] = "-";
        if (floor) {
            std::snprintf(floorText, sizeof floorText, "%.3f", floor->median());
            std::snprintf(ratioText, sizeof ratioText, "%.3f", t.median() / floor->median());
        }
        std::printf("  %-34s %9.3f %9.3f %8s %8s %13.0f %8.1f MB %10s %10.0f %10s\n", t.label.c_str(), t.median(),
                    *std::min_element(t.seconds.begin(), t.seconds.end()), floorText, ratioText,
                    static_cast<double>(treeItems) / t.median(), static_cast<double>(t.peakKiB) / 1024.0,
                    t.ours ? std::to_string(t.items).c_str() : "-", bench::median(t.contextSwitches),
                    t.ours ? std::to_string(static_cast<long long>(bench::median(t.walkReads))).c_str() : "-");
    }
    std::fflush(stdout);
}

// Times `tools` `runs` times in turn, each run after an untimed warm-up walk.
void alternate(std::vector<Tool*> tools, int runs, Tool& warmUp) {
    for (Tool* t : tools) {
        t->seconds.clear();
        t->contextSwitches.clear();
        t->walkReads.clear();
        t->failed = false;
    }
    for (int run = 0; run < runs; ++run) {
        for (Tool* t : tools) {
            if (t->available && !t->failed) {
                measure(warmUp);
                if (t->prepare) {
                    t->prepare();
                }
                measure(*t);
            }
        }
    }
}

const Tool* byKey(const std::vector<Tool>& tools, const std::string& key) {
    for (const Tool& t : tools) {
        if (t.key == key) return &t;
    }
    return nullptr;
}

void ratio(const char* what, const std::vector<Tool>& tools, const char* ours, const char* peer, double aim) {
    const Tool* a = byKey(tools, ours);
    const Tool* b = byKey(tools, peer);
    if (a && b) {
        printRatio(what, *a, *b, aim);
    }
}

// The application's first scan and rescan, launch to snapshot, without and with the item counting
// pass first, against the engine alone: each mode in a process of its own, in turn, after a warm-up
// walk; medians of the times and of the process's peak RSS (both scans of the run).
void appRows(const Settings& settings, const std::string& name, const std::string& root, Tool& warmUp) {
    struct Mode {
        const char* key;
        const char* label;
        std::vector<double> first, rescan, peakMB;
    };
    std::vector<Mode> modes{{"engine", "engine alone", {}, {}, {}},
                            {"app", "as the application calls it", {}, {}, {}},
                            {"app-count", "the same after the counting pass", {}, {}, {}},
                            {"app-beside", "the same with the counting pass beside", {}, {}, {}}};
    for (int run = 0; run < settings.runs; ++run) {
        for (Mode& mode : modes) {
            measure(warmUp);
            const Outcome o = runProcess({settings.exe, "--child", mode.key, root}, true, 0);
            double first = 0;
            double rescan = 0;
            long long items = 0;
            long long reads = 0;
            if (o.ok && std::sscanf(o.output.c_str(), "%lld %lld %lf %lf", &items, &reads, &first, &rescan) == 4) {
                mode.first.push_back(first);
                mode.rescan.push_back(rescan);
                mode.peakMB.push_back(static_cast<double>(o.peakKiB) / 1024.0);
            }
        }
    }
    std::printf("\n%s tree, the application's scan driver (hidden items included, depth none), launch to "
                "snapshot, median of %d runs\n",
                name.c_str(), settings.runs);
    std::printf("  load: %s\n", loadLine().c_str());
    std::printf("  %-34s %9s %9s %12s %12s %9s %11s\n", "scan", "first s", "rescan s", "first/engine", "rescan/engine",
                "peak MB", "peak/engine");
    const Mode& engine = modes.front();
    for (const Mode& mode : modes) {
        if (mode.first.empty() || engine.first.empty()) {
            std::printf("  %-34s failed\n", mode.label);
            continue;
        }
        std::printf("  %-34s %9.3f %9.3f %12.3f %12.3f %9.1f %11.2f\n", mode.label, bench::median(mode.first),
                    bench::median(mode.rescan), bench::median(mode.first) / bench::median(engine.first),
                    bench::median(mode.rescan) / bench::median(engine.rescan), bench::median(mode.peakMB),
                    bench::median(mode.peakMB) / bench::median(engine.peakMB));
    }
    std::fflush(stdout);
}

// Every measurement of one tree: the tools, the reader sweep, the cold runs.
void benchTree(const Settings& settings, const std::string& name, const std::string& root, long long treeItems) {
    const std::string bareLabel = "bare walk, " + std::to_string(settings.threads) + " threads";
    const std::string threads = std::to_string(settings.threads);
    const std::string& exe = settings.exe;
    std::vector<Tool> all;
    all.push_back(makeTool("none", "scan, depth none", {exe, "--child", "scan-none", root}, true));
    all.push_back(makeTool("quick", "scan, depth quick", {exe, "--child", "scan-quick", root}, true));
    // The application's quick scan keeps a content-hash cache: warm, and removed before each run.
    const std::string warmCache = root + ".bench-hashes-warm.sqlite";
    const std::string freshCache = root + ".bench-hashes-fresh.sqlite";
    const auto removeCache = [](const std::string& path) {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
            ::unlink((path + suffix).c_str());
        }
    };
    all.push_back(makeTool("quick-warm", "scan quick, warm hash cache",
                           {exe, "--child", "scan-quick-cached", root, warmCache}, true));
    all.push_back(makeTool("quick-fresh", "scan quick, fresh hash cache",
                           {exe, "--child", "scan-quick-cached", root, freshCache}, true));
    all.back().prepare = [&] { removeCache(freshCache); };
    all.push_back(
        makeTool("hash-floor", "SHA-256 of what quick hashes", {exe, "--child", "hash-floor", root, warmCache}, true));
    all.push_back(
        makeTool("sequential", "scan none, no read-ahead", {exe, "--child", "scan-none-sequential", root}, true));
    all.push_back(makeTool("walker", "walker alone, read-ahead", {exe, "--child", "walker-ahead", root}, true));
    all.push_back(makeTool("bare", bareLabel, {exe, "--child", "floor", root, threads}, true));
    all.push_back(makeTool("du", "du -s", {"du", "-s", root}, false));
    all.push_back(makeTool("gdu", "gdu -n", {"gdu", "-n", "-p", root}, false));
    all.push_back(makeTool("ncdu", "ncdu -0 -o /dev/null", {"ncdu", "-0", "-o", "/dev/null", root}, false));
    all.push_back(makeTool("two", "scan none, 2 processors", {exe, "--child", "scan-none", root}, true, 2));
    all.push_back(makeTool("two-ncdu", "ncdu, 2 processors", {"ncdu", "-0", "-o", "/dev/null", root}, false, 2));
    all.push_back(
        makeTool("two-bare", bareLabel + ", 2 processors", {exe, "--child", "floor", root, threads}, true, 2));
    std::vector<Tool> tools;
    for (Tool& t : all) {
        if (wanted(settings, t.key == "two-ncdu" || t.key == "two-bare" ? "two" : t.key)) {
            t.available = t.ours || onPath(t.argv[0].c_str());
            tools.push_back(std::move(t));
        }
    }
    Tool warmUp = makeTool("warm", "warm-up", {exe, "--child", "floor", root, threads}, true);
    measure(warmUp);
    // The warm cache gets every digest a quick scan computes, from one untimed run.
    if (wanted(settings, "quick-warm") || wanted(settings, "hash-floor")) {
        removeCache(warmCache);
        Tool prime = makeTool("prime", "prime", {exe, "--child", "scan-quick-cached", root, warmCache}, true);
        measure(prime);
    }
    std::vector<Tool*> order;
    for (Tool& t : tools) order.push_back(&t);
    alternate(order, settings.runs, warmUp);

    std::printf("\n%s tree, warm cache, median of %d runs, %lld items; load average after: %s\n", name.c_str(),
                settings.runs, treeItems, bench::loadAverage().c_str());
    printTable(tools, treeItems);
    std::printf("\n%s tree, time ratios (medians)\n", name.c_str());
    ratio("scan none / gdu", tools, "none", "gdu", 0.35);
    // A folder whose entries nearly all lie in one listing may take twice the walk: its shown
    // nodes are as many as the limits allow. Any other tree: a quarter more than the walk.
    ratio("scan none / bare walk", tools, "none", "bare", name == "wide" ? 2.0 : 1.25);
    ratio("scan none / du", tools, "none", "du", 0);
    ratio("scan none / ncdu", tools, "none", "ncdu", 0);
    ratio("scan quick / gdu", tools, "quick", "gdu", 0);
    ratio("scan quick, warm cache / none", tools, "quick-warm", "none", 1.10);
    ratio("scan quick, warm cache / gdu", tools, "quick-warm", "gdu", 0);
    ratio("scan quick, fresh cache / none", tools, "quick-fresh", "none", 0);
    const Tool* noneScan = byKey(tools, "none");
    const Tool* fresh = byKey(tools, "quick-fresh");
    const Tool* floor = byKey(tools, "hash-floor");
    if (noneScan && fresh && floor && noneScan->measured() && fresh->measured() && floor->measured()) {
        // The floor's child reports the bytes it hashed where the scans report their items.
        const double allowed = noneScan->median() + 1.15 * floor->median();
        std::printf("  %-34s %6.3f s  none + 1.15 x floor (%.3f s for %.1f MB) = %.3f s  %s\n",
                    "scan quick, fresh cache", fresh->median(), floor->median(),
                    static_cast<double>(floor->items) / 1e6, allowed, fresh->median() <= allowed ? "met" : "NOT met");
    }
    ratio("scan quick / bare walk", tools, "quick", "bare", 0);
    ratio("scan none / no read-ahead", tools, "none", "sequential", 0);
    ratio("walker alone / bare walk", tools, "walker", "bare", 0);
    ratio("scan none / same on 2 processors", tools, "none", "two", 0.9);
    ratio("2 processors: scan / ncdu", tools, "two", "two-ncdu", 1.0);
    ratio("2 processors: scan none / bare walk", tools, "two", "two-bare", name == "wide" ? 2.0 : 1.25);
    if (const Tool* none = byKey(tools, "none"); none && none->measured()) {
        std::printf("  peak RSS of scan none %.1f MB (aim < 120 MB)\n", static_cast<double>(none->peakKiB) / 1024.0);
    }

    std::fflush(stdout);

    if (wanted(settings, "app")) {
        appRows(settings, name, root, warmUp);
    }

    if (!settings.sweep.empty()) {
        std::vector<Tool> sweep;
        for (const std::string& count : settings.sweep) {
            sweep.push_back(makeTool("sweep", "scan none, " + count + " readers",
                                     {exe, "--child", "scan-none", root, count, "readers"}, true));
        }
        std::vector<Tool*> sweepOrder;
        for (Tool& t : sweep) sweepOrder.push_back(&t);
        alternate(sweepOrder, settings.runs, warmUp);
        std::printf("\n%s tree, reader sweep on %ld processors (scan's default %zu), median of %d runs; load "
                    "average after: %s\n",
                    name.c_str(), ::sysconf(_SC_NPROCESSORS_ONLN), NativeFileScanner::defaultPrefetchWorkers(),
                    settings.runs, bench::loadAverage().c_str());
        printTable(sweep, treeItems);
    }

    if (settings.cold) {
        if (::geteuid() != 0 || !dropCaches()) {
            std::printf("\n%s tree, cold cache: skipped (dropping the caches needs root)\n", name.c_str());
            return;
        }
        std::vector<Tool> cold;
        cold.push_back(makeTool("none", "scan, depth none, cold", {exe, "--child", "scan-none", root}, true));
        cold.push_back(makeTool("bare", bareLabel + ", cold", {exe, "--child", "floor", root, threads}, true));
        const int coldRuns = std::max(3, settings.runs / 2);
        for (int run = 0; run < coldRuns; ++run) {
            for (Tool& t : cold) {
                dropCaches();
                measure(t);
            }
        }
        std::printf("\n%s tree, cold cache (dropped before each run), median of %d runs; load average after: %s\n",
                    name.c_str(), coldRuns, bench::loadAverage().c_str());
        printTable(cold, treeItems);
        ratio("cold: scan none / bare walk", cold, "none", "bare", 1.2);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "--child") == 0) {
        const bool cached = std::strcmp(argv[2], "scan-quick-cached") == 0 || std::strcmp(argv[2], "hash-floor") == 0;
        if (cached) {
            return argc >= 5 ? runChild(argv[2], argv[3], 0, false, argv[4]) : 2;
        }
        const unsigned threads = argc >= 5 ? static_cast<unsigned>(std::atoi(argv[4])) : 8;
        return runChild(argv[2], argv[3], threads, argc >= 6, {});
    }

    const long long files = envNumber("QV_BENCH_FILES", 1000000);
    const long long realisticEntries = envNumber("QV_BENCH_REALISTIC_ENTRIES", 1100000);
    const long long wideEntries = envNumber("QV_BENCH_WIDE_ENTRIES", 393000);
    const std::string trees = bench::envText("QV_BENCH_TREES", "all");
    const bool large = envNumber("QV_BENCH_LARGE", 0) == 1;
    const long long largeFactor = envNumber("QV_BENCH_LARGE_FACTOR", 5);
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = bench::envText("QV_BENCH_TREE_DIR", std::string(tmp && *tmp ? tmp : "/tmp"));
    char selfPath[4096] = {};
    const ssize_t selfLength = ::readlink("/proc/self/exe", selfPath, sizeof selfPath - 1);

    Settings settings;
    settings.exe = selfLength > 0 ? std::string(selfPath, static_cast<std::size_t>(selfLength)) : argv[0];
    settings.runs = static_cast<int>(std::max(1LL, envNumber("QV_BENCH_RUNS", 5)));
    settings.threads = envNumber("QV_BENCH_THREADS", 8);
    settings.tools = splitList(bench::envText("QV_BENCH_TOOLS", ""));
    const std::string sweep = bench::envText("QV_BENCH_SWEEP", "0,1,2,3,4,5,6,7");
    settings.sweep = sweep == "off" ? std::vector<std::string>{} : splitList(sweep);
    settings.cold = envNumber("QV_BENCH_COLD", 1) == 1;

    std::printf("settings: QV_BENCH_FILES=%lld QV_BENCH_REALISTIC_ENTRIES=%lld QV_BENCH_TREES=%s QV_BENCH_RUNS=%d "
                "QV_BENCH_TOOLS=%s QV_BENCH_SWEEP=%s QV_BENCH_COLD=%d QV_BENCH_THREADS=%lld QV_BENCH_TREE_DIR=%s "
                "QV_BENCH_PREFETCH_WORKERS=%zu\n",
                files, realisticEntries, trees.c_str(), settings.runs, bench::envText("QV_BENCH_TOOLS", "all").c_str(),
                sweep.c_str(), settings.cold ? 1 : 0, settings.threads, base.c_str(), prefetchWorkers());
    std::printf("machine: %ld processors online, load average %s\n", ::sysconf(_SC_NPROCESSORS_ONLN),
                bench::loadAverage().c_str());

    if (trees == "all" || trees == "both" || trees.find("flat") != std::string::npos) {
        const bench::TreeShape shape = shapeFor(files);
        const std::string root = treeRoot(base, shape);
        if (!buildTree(root, shape)) {
            return 1;
        }
        benchTree(settings, "flat", root, static_cast<long long>(shape.files() + shape.folders()));
    }
    if (trees == "all" || trees == "both" || trees.find("realistic") != std::string::npos) {
        const std::string root = base + "/quorvane-bench-realistic-" + std::to_string(realisticEntries);
        std::printf("\ntree %s: realistic, about %lld entries\n", root.c_str(), realisticEntries);
        std::fflush(stdout);
        const auto start = Clock::now();
        test::RealisticTreeCounts counts;
        if (!bench::ensureRealisticTree(root, realisticEntries, counts)) {
            std::fprintf(stderr, "cannot build the tree below %s\n", root.c_str());
            return 1;
        }
        std::printf("  ready in %.1f s: %lld folders, %lld files (%lld hard-linked names, %lld sparse), %lld "
                    "symlinks; %.1f entries per folder, most files in one folder %lld, deepest folder at %d\n",
                    std::chrono::duration<double>(Clock::now() - start).count(), static_cast<long long>(counts.folders),
                    static_cast<long long>(counts.files), static_cast<long long>(counts.hardLinks),
                    static_cast<long long>(counts.sparseFiles), static_cast<long long>(counts.symlinks),
                    static_cast<double>(counts.entries()) / static_cast<double>(counts.folders + 1),
                    static_cast<long long>(counts.largestFolder), counts.deepest);
        benchTree(settings, "realistic", root, static_cast<long long>(counts.entries()));
    }

    if (trees == "all" || trees.find("wide") != std::string::npos) {
        const std::string root = base + "/quorvane-bench-wide-" + std::to_string(wideEntries);
        std::printf("\ntree %s: one folder of %lld entries, every twelfth a subfolder of two files\n", root.c_str(),
                    wideEntries);
        std::fflush(stdout);
        const auto start = Clock::now();
        if (!bench::ensureWideFolder(root, wideEntries)) {
            std::fprintf(stderr, "cannot build the folder %s\n", root.c_str());
            return 1;
        }
        std::printf("  ready in %.1f s\n", std::chrono::duration<double>(Clock::now() - start).count());
        benchTree(settings, "wide", root, wideEntries + wideEntries / 12 * 2);
    }

    if (!large) {
        std::printf("\nlarger tree skipped (QV_BENCH_LARGE=1 scans a flat tree %lld times larger for its peak RSS)\n",
                    largeFactor);
        return 0;
    }
    const bench::TreeShape largeShape = shapeFor(files * largeFactor);
    const std::string largeRoot = treeRoot(base, largeShape);
    if (!buildTree(largeRoot, largeShape)) {
        return 1;
    }
    std::vector<Tool> largeTools;
    largeTools.push_back(makeTool("none", "scan, depth none", {settings.exe, "--child", "scan-none", largeRoot}, true));
    largeTools.push_back(
        makeTool("quick", "scan, depth quick", {settings.exe, "--child", "scan-quick", largeRoot}, true));
    for (Tool& t : largeTools) {
        measure(t); // warms the cache
        t.seconds.clear();
        measure(t);
    }
    std::printf("flat tree %lld times larger (%lld items), one warm run each\n", largeFactor,
                static_cast<long long>(largeShape.files() + largeShape.folders()));
    printTable(largeTools, static_cast<long long>(largeShape.files() + largeShape.folders()));
    return 0;
}
