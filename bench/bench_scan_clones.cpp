// Many identical repositories: N copies of one repository skeleton (a work tree with a few files and
// a `.git` folder whose `hooks` hold a dozen sample scripts), scanned exactly as the application
// scans (hidden items included, a content-hash cache) and at depth none, each scan in a process of
// its own that then saves its snapshot to a scan history file of its own, as the application does.
// Every folder of a repository is one root of a group of N identical folders, so whatever a scan
// keeps per member of a group shows here: peak memory and stored bytes per folder should stay about
// the same at every N (a little less where the node budget of 30,000 folders keeps the list short).
// The figures beyond depth none are what the analyses and their findings add; the folder check's
// entry limit is raised so that it runs at every N.
//
//     build/release/bench_scan_clones
//
// Environment (defaults in brackets):
//     QV_BENCH_CLONES    the repository counts, comma-separated [250,1000,4000]
//     QV_BENCH_TREE_DIR  where the trees are built and kept for the next run [$TMPDIR or /tmp]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "bench_support.h"
#include "engine/model/scan_snapshot.h"
#include "engine/platform/memory_reuse.h"
#include "engine/scan/native_file_scanner.h"
#include "engine/store/scan_snapshot_store.h"
#include "engine/support/cancellation.h"
#include "engine/support/json.h"
#include "engine/vocabulary/native_scan_options.h"

using namespace quorvane;

namespace {

bool makeFolder(const std::string& path) { return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST; }

bool writeFile(const std::string& path, const std::string& contents) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::write(fd, contents.data(), contents.size()) == static_cast<ssize_t>(contents.size());
    ::close(fd);
    return ok;
}

// A sample script of a few kilobytes, the same in every repository.
std::string sampleScript(int index) {
    std::string text = "#!/bin/sh\n# sample hook " + std::to_string(index) + "\n";
    while (text.size() < static_cast<std::size_t>(1500 + 300 * index)) {
        text += "test -z \"$GIT_DIR\" && exit 0 # line " + std::to_string(text.size()) + "\n";
    }
    return text;
}

// One repository skeleton: 10 folders (the repository, src, .git, hooks, info, logs, objects,
// objects/pack, refs, refs/heads) and 21 files.
bool writeRepository(const std::string& repo) {
    const std::string git = repo + "/.git";
    for (const std::string& folder : {repo, repo + "/src", git, git + "/hooks", git + "/info", git + "/logs",
                                      git + "/objects", git + "/objects/pack", git + "/refs", git + "/refs/heads"}) {
        if (!makeFolder(folder)) {
            return false;
        }
    }
    bool ok = writeFile(repo + "/README.md", "# skeleton\n") && writeFile(repo + "/src/main.c", "int main(void){}\n") &&
              writeFile(git + "/HEAD", "ref: refs/heads/main\n") &&
              writeFile(git + "/config", "[core]\n\trepositoryformatversion = 0\n") &&
              writeFile(git + "/description", "Unnamed repository\n") &&
              writeFile(git + "/info/exclude", "# exclude\n") && writeFile(git + "/logs/HEAD", "0000 start\n") &&
              writeFile(git + "/objects/pack/pack.idx", std::string(4096, 'p')) &&
              writeFile(git + "/refs/heads/main", "0123456789abcdef\n");
    for (int i = 0; ok && i < 12; ++i) {
        ok = writeFile(git + "/hooks/hook-" + std::to_string(i) + ".sample", sampleScript(i));
    }
    return ok;
}

bool ensureClones(const std::string& root, long long count) {
    const std::string marker = root + ".complete";
    if (::access(marker.c_str(), F_OK) == 0) {
        return true;
    }
    std::error_code error;
    std::filesystem::remove_all(root, error);
    if (!makeFolder(root)) {
        return false;
    }
    for (long long i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/repo-%05lld", i);
        if (!writeRepository(root + name)) {
            return false;
        }
    }
    return writeFile(marker, "");
}

// ----- Child side: one scan, its figures on the report pipe. -----

std::string scanChild(const std::string& root, bool exact, const std::string& folder) {
    platform::poolLargeBlocks(); // as the application's allocator is set
    NativeScanOptions options = NativeScanOptions::application();
    options.includeHidden = true; // as the application scans
    options.duplicateVerification = exact ? DuplicateVerificationDepth::exact : DuplicateVerificationDepth::none;
    options.contentHashCachePath = folder + "/content-hashes.sqlite";
    // The application ends the identical-folder check at 75,000 entries, below the 124,000 of 4,000
    // repositories: here it holds them all, so that every N is compared folder by folder.
    options.maximumDirectoryFingerprintEntries = 1'000'000;
    NativeScanCancellation token;
    const ScanSnapshot snapshot = NativeFileScanner::scan(root, options, token, {}, {});
    const std::string database = folder + (exact ? "/exact.sqlite" : "/none.sqlite");
    std::filesystem::remove(database);
    ScanSnapshotStore(database).save(snapshot);
    const auto storedBytes = static_cast<long long>(std::filesystem::file_size(database));
    long long matchBytes = 0;
    long long listedPeers = 0;
    for (const ScanNode& node : snapshot.nodes) {
        if (node.folderMatch) {
            matchBytes += static_cast<long long>(dumpCompact(node.folderMatch->toJson()).size());
            listedPeers += static_cast<long long>(node.folderMatch->peerNodeIDs.size());
        }
    }
    return std::to_string(snapshot.totalFolderCount.value_or(0)) + " " + std::to_string(snapshot.nodes.size()) + " " +
           std::to_string(storedBytes) + " " + std::to_string(matchBytes) + " " + std::to_string(listedPeers);
}

struct Row {
    long long clones = 0;
    long long folders = 0, nodes = 0, storedBytes = 0, matchBytes = 0, listedPeers = 0;
    long long noneStoredBytes = 0;
    double exactSeconds = 0, noneSeconds = 0;
    double exactPeakMB = 0, nonePeakMB = 0;
};

std::vector<long long> countsOf(const std::string& text) {
    std::vector<long long> counts;
    for (const char* at = text.c_str(); *at;) {
        char* end = nullptr;
        const long long n = std::strtoll(at, &end, 10);
        if (end == at) {
            break;
        }
        if (n > 0) {
            counts.push_back(n);
        }
        at = *end == ',' ? end + 1 : end;
    }
    return counts;
}

} // namespace

int main() {
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = bench::envText("QV_BENCH_TREE_DIR", std::string(tmp && *tmp ? tmp : "/tmp"));
    const std::vector<long long> counts = countsOf(bench::envText("QV_BENCH_CLONES", "250,1000,4000"));
    std::printf("identical repositories (10 folders, 21 files each), scanned as the application scans; load %s\n",
                bench::loadAverage().c_str());
    std::vector<Row> rows;
    for (const long long n : counts) {
        const std::string root = base + "/quorvane-bench-clones-" + std::to_string(n);
        if (!ensureClones(root, n)) {
            std::fprintf(stderr, "cannot build %s\n", root.c_str());
            return 1;
        }
        const std::string work = base + "/quorvane-bench-clones-work-" + std::to_string(::getpid());
        std::filesystem::create_directories(work);
        Row row;
        row.clones = n;
        // Depth none first: its figures are the floor the exact scan's are read against.
        const bench::ChildRun none = bench::inChild([&] { return scanChild(root, false, work); });
        const bench::ChildRun exact = bench::inChild([&] { return scanChild(root, true, work); });
        std::filesystem::remove_all(work);
        long long ignored = 0;
        if (!none.ok || !exact.ok ||
            std::sscanf(exact.output.c_str(), "%lld %lld %lld %lld %lld", &row.folders, &row.nodes, &row.storedBytes,
                        &row.matchBytes, &row.listedPeers) != 5 ||
            std::sscanf(none.output.c_str(), "%lld %lld %lld", &ignored, &ignored, &row.noneStoredBytes) != 3) {
            std::fprintf(stderr, "the scans of %s failed\n", root.c_str());
            return 1;
        }
        row.exactSeconds = exact.seconds;
        row.noneSeconds = none.seconds;
        row.exactPeakMB = static_cast<double>(exact.peakRSSBytes) / 1e6;
        row.nonePeakMB = static_cast<double>(none.peakRSSBytes) / 1e6;
        rows.push_back(row);
    }
    std::printf("  %7s %8s %7s %8s %8s %8s %10s %11s %13s %11s %11s %10s %9s\n", "clones", "folders", "nodes",
                "exact s", "none s", "peak MB", "peak none", "KB/fld +", "stored bytes", "stored/fld", "none/fld",
                "match/fld", "peers/fld");
    for (const Row& r : rows) {
        const double folders = static_cast<double>(std::max(r.folders, 1LL));
        std::printf("  %7lld %8lld %7lld %8.2f %8.2f %8.1f %10.1f %11.2f %13lld %11.1f %11.1f %10.1f %9.2f\n", r.clones,
                    r.folders, r.nodes, r.exactSeconds, r.noneSeconds, r.exactPeakMB, r.nonePeakMB,
                    (r.exactPeakMB - r.nonePeakMB) * 1000 / folders, r.storedBytes,
                    static_cast<double>(r.storedBytes) / folders, static_cast<double>(r.noneStoredBytes) / folders,
                    static_cast<double>(r.matchBytes) / folders, static_cast<double>(r.listedPeers) / folders);
    }
    std::printf("  (KB/fld +: the exact scan's peak beyond depth none's, per folder; none/fld: stored bytes per folder "
                "of depth none's snapshot)\n");
    if (rows.size() >= 2) {
        const Row& first = rows.front();
        const Row& last = rows.back();
        const auto perFolder = [](long long bytes, long long folders) {
            return static_cast<double>(bytes) / static_cast<double>(std::max(folders, 1LL));
        };
        const double storedGrowth =
            perFolder(last.storedBytes, last.folders) / perFolder(first.storedBytes, first.folders);
        std::printf("  stored bytes per folder at %lld clones / at %lld: %.2f (aim: about 1, at most 1.5): %s\n",
                    last.clones, first.clones, storedGrowth, storedGrowth <= 1.5 ? "met" : "NOT met");
        const double peakGrowth =
            (last.exactPeakMB - last.nonePeakMB) / static_cast<double>(last.folders) /
            std::max((first.exactPeakMB - first.nonePeakMB) / static_cast<double>(first.folders), 1e-9);
        std::printf("  peak memory beyond depth none, per folder, at %lld clones / at %lld: %.2f (aim: at most 1.5): "
                    "%s\n",
                    last.clones, first.clones, peakGrowth, peakGrowth <= 1.5 ? "met" : "NOT met");
    }
    return 0;
}
