// Peak memory of walking folder chains 10,000, 20,000 and 40,000 levels deep (one short name a
// level by default; the deepest paths are then 20 to 80 times PATH_MAX), with read-ahead and without, and of the
// whole scan with the application's options, which keeps the largest files at any depth with the
// folders that lead to them (the chain holds a file at every 1,000th level). Each run is a child
// process of its own, so the peak RSS is that run's; an idle child gives the baseline. Memory must
// grow linearly with the depth, not with the sum of the path lengths: aim, the scan of each chain
// under 200 MB.
//
//     build/release/bench_deep_chain [folder]   (default: $TMPDIR/quorvane-bench-deep-chain)
//
// Knobs: QV_BENCH_CHAIN_WORKERS (4) read-ahead threads of the walks with read-ahead;
//        QV_BENCH_CHAIN_NAME ("d") the name of each folder (a longer one makes longer paths).

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "bench_support.h"
#include "engine/platform/directory_walker.h"
#include "engine/scan/native_file_scanner.h"
#include "engine/support/cancellation.h"
#include "support/scan_fixture.h"

using namespace quorvane;
using namespace quorvane::bench;

namespace {

// The name of every folder of the chain.
const std::string& chainName() {
    static const std::string name = envText("QV_BENCH_CHAIN_NAME", "d");
    return name;
}
constexpr const char* kFileName = "f.bin";
// A file at every this many levels, its size growing with its level, so the deepest are the largest.
constexpr int kFileEvery = 1000;
constexpr std::int64_t kScanAimBytes = 200'000'000;

// Goes `existing` levels down the chain below `root` and adds `levels` more, one mkdirat/openat
// at a time: no path longer than a name is ever used.
bool deepenChain(const std::string& root, int existing, int levels) {
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; level < existing && fd >= 0; ++level) {
        const int child = ::openat(fd, chainName().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = child;
    }
    for (int level = existing + 1; level <= existing + levels && fd >= 0; ++level) {
        if (::mkdirat(fd, chainName().c_str(), 0755) != 0) {
            ::close(fd);
            return false;
        }
        const int child = ::openat(fd, chainName().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = child;
        if (fd >= 0 && level % kFileEvery == 0 &&
            !writeNewFileAt(fd, kFileName, std::string(static_cast<std::size_t>(level), 'x'))) {
            ::close(fd);
            return false;
        }
    }
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

// Down to the bottom through descriptors, then back up through "..", removing one level a step.
void removeChain(const std::string& root) {
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int depth = 0;
    while (fd >= 0) {
        ::unlinkat(fd, kFileName, 0);
        const int child = ::openat(fd, chainName().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) {
            break;
        }
        ::close(fd);
        fd = child;
        ++depth;
    }
    while (fd >= 0 && depth > 0) {
        const int parent = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = parent;
        if (fd >= 0) {
            ::unlinkat(fd, chainName().c_str(), AT_REMOVEDIR);
        }
        --depth;
    }
    if (fd >= 0) {
        ::close(fd);
    }
    ::rmdir(root.c_str());
}

double mebibytes(std::int64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// The walker alone, and the items it met and the errors.
std::string walkChain(const std::string& root, std::size_t threads) {
    platform::DirectoryWalkerOptions options;
    options.prefetchWorkers = threads;
    std::int64_t items = 0;
    std::int64_t errors = 0;
    platform::DirectoryWalker walker(root, options, [&errors](std::string_view, int) { ++errors; });
    while (walker.next()) {
        ++items;
    }
    return std::to_string(items) + " " + std::to_string(errors);
}

// The application's scan (hidden items included), and the folders it counted and its nodes.
std::string scanChain(const std::string& root, std::size_t threads) {
    NativeScanOptions options = test::scanOptions();
    options.includeHidden = true;
    NativeScanCancellation token;
    const ScanSnapshot snapshot = NativeFileScanner::scan(root, options, token, {}, {}, threads);
    return std::to_string(snapshot.totalFolderCount.value_or(-1)) + " " + std::to_string(snapshot.nodes.size());
}

} // namespace

int main(int argc, char** argv) {
    const std::string root = argc > 1 ? argv[1] : envText("TMPDIR", "/tmp") + "/quorvane-bench-deep-chain";
    const auto workers = static_cast<std::size_t>(envInt("QV_BENCH_CHAIN_WORKERS", 4));
    removeChain(root);
    if (::mkdir(root.c_str(), 0755) != 0) {
        std::fprintf(stderr, "cannot make %s: %s\n", root.c_str(), std::strerror(errno));
        return 1;
    }

    const ChildRun idle = inChild([] { return std::string(); });
    std::printf("deep chains below %s, each run in a child process of its own\n", root.c_str());
    std::printf("baseline (idle child) peak RSS %.1f MiB\n\n", mebibytes(idle.peakRSSBytes));
    std::printf("%8s  %-22s  %8s  %8s  %14s  %14s  %14s\n", "levels", "run, read-ahead", "items", "seconds",
                "peak RSS MiB", "above idle MiB", "bytes a level");

    bool ok = true;
    int built = 0;
    for (const int levels : {10000, 20000, 40000}) {
        // One chain, deepened for each depth.
        if (!deepenChain(root, built, levels - built)) {
            std::fprintf(stderr, "cannot build a chain of %d levels: %s\n", levels, std::strerror(errno));
            ok = false;
            break;
        }
        built = levels;
        for (const bool scan : {false, true}) {
            for (const std::size_t threads : {std::size_t{0}, workers}) {
                const ChildRun run = inChild(
                    [&root, threads, scan] { return scan ? scanChain(root, threads) : walkChain(root, threads); });
                // The walk: its items (the folders and files) and no error. The scan: the folders
                // and its node count.
                long long counted = -1;
                long long second = -1;
                const long long files = levels / kFileEvery;
                const bool read = run.ok && std::sscanf(run.output.c_str(), "%lld %lld", &counted, &second) == 2;
                const bool right = scan ? counted == levels : counted == levels + files && second == 0;
                const std::string mode = std::string(scan ? "scan" : "walk") + ", " +
                                         (threads == 0 ? "off" : "on, " + std::to_string(threads) + " threads");
                if (!read || !right) {
                    std::printf("%8d  %-22s  failed (%s)\n", levels, mode.c_str(), run.output.c_str());
                    ok = false;
                    continue;
                }
                const std::int64_t above = run.peakRSSBytes - idle.peakRSSBytes;
                std::printf("%8d  %-22s  %8lld  %8.3f  %14.1f  %14.1f  %14.0f\n", levels, mode.c_str(), counted,
                            run.seconds, mebibytes(run.peakRSSBytes), mebibytes(above),
                            static_cast<double>(above) / static_cast<double>(levels));
                if (scan && run.peakRSSBytes >= kScanAimBytes) {
                    std::printf("          aim: the scan under 200 MB: NOT met\n");
                    ok = false;
                }
            }
        }
    }
    removeChain(root);
    return ok ? 0 : 1;
}
