// Peak memory of walking folder chains 10,000, 20,000 and 40,000 levels deep (one short name a
// level; the deepest paths are 20 to 80 times PATH_MAX), with read-ahead and without. Each walk
// runs in a child process of its own, so the peak RSS is that walk's; an idle child gives the
// baseline. Memory must grow linearly with the depth, not with the sum of the path lengths.
//
//     build/release/bench_deep_chain [folder]   (default: $TMPDIR/quorvane-bench-deep-chain)
//
// Knobs: QV_BENCH_CHAIN_WORKERS (4) read-ahead threads of the walks with read-ahead.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "bench_support.h"
#include "engine/platform/directory_walker.h"

using namespace quorvane;
using namespace quorvane::bench;

namespace {

constexpr const char* kName = "d";

// Goes `existing` levels down the chain below `root` and adds `levels` more, one mkdirat/openat
// at a time: no path longer than a name is ever used.
bool deepenChain(const std::string& root, int existing, int levels) {
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; level < existing && fd >= 0; ++level) {
        const int child = ::openat(fd, kName, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = child;
    }
    for (int level = 0; level < levels && fd >= 0; ++level) {
        if (::mkdirat(fd, kName, 0755) != 0) {
            ::close(fd);
            return false;
        }
        const int child = ::openat(fd, kName, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = child;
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
        const int child = ::openat(fd, kName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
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
            ::unlinkat(fd, kName, AT_REMOVEDIR);
        }
        --depth;
    }
    if (fd >= 0) {
        ::close(fd);
    }
    ::rmdir(root.c_str());
}

double mebibytes(std::int64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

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
    std::printf("deep chains below %s, each walk in a child process of its own\n", root.c_str());
    std::printf("baseline (idle child) peak RSS %.1f MiB\n\n", mebibytes(idle.peakRSSBytes));
    std::printf("%8s  %-14s  %8s  %8s  %14s  %14s  %14s\n", "levels", "read-ahead", "items", "seconds", "peak RSS MiB",
                "above idle MiB", "bytes a level");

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
        for (const std::size_t threads : {std::size_t{0}, workers}) {
            const ChildRun run = inChild([&root, threads] {
                platform::DirectoryWalkerOptions options;
                options.prefetchWorkers = threads;
                std::int64_t items = 0;
                std::int64_t errors = 0;
                platform::DirectoryWalker walker(root, options, [&errors](std::string_view, int) { ++errors; });
                while (walker.next()) {
                    ++items;
                }
                return std::to_string(items) + " " + std::to_string(errors);
            });
            long long items = -1;
            long long errors = -1;
            if (!run.ok || std::sscanf(run.output.c_str(), "%lld %lld", &items, &errors) != 2 || items != levels ||
                errors != 0) {
                std::printf("%8d  %-14s  failed (%s)\n", levels, threads == 0 ? "off" : "on", run.output.c_str());
                ok = false;
                continue;
            }
            const std::int64_t above = run.peakRSSBytes - idle.peakRSSBytes;
            const std::string mode = threads == 0 ? "off" : "on, " + std::to_string(threads) + " threads";
            std::printf("%8d  %-14s  %8lld  %8.3f  %14.1f  %14.1f  %14.0f\n", levels, mode.c_str(), items, run.seconds,
                        mebibytes(run.peakRSSBytes), mebibytes(above),
                        static_cast<double>(above) / static_cast<double>(levels));
        }
    }
    removeChain(root);
    return ok ? 0 : 1;
}
