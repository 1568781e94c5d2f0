// Permanent deletion of a generated tree of small files by removeItem against `rm -rf` on an identical
// tree made in the same round. Both run in a child process of their own; the order alternates between
// rounds so neither always meets the file system's leftovers of the other. Prints the median seconds of
// each, files per second, and the ratio.
//
// Knobs: QV_BENCH_REMOVE_FOLDERS (200), QV_BENCH_REMOVE_FILES_PER_FOLDER (1000),
// QV_BENCH_REMOVE_DIR (default under /tmp), QV_BENCH_REMOVE_REPEATS (3 rounds; medians are printed).

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "bench_support.h"
#include "engine/platform/remove_item.h"

using namespace quorvane;
using namespace quorvane::bench;

namespace {

// `folders` folders of `filesPerFolder` files of 64 bytes each, in two levels (ten folders per group).
bool generateTree(const std::string& root, std::int64_t folders, std::int64_t filesPerFolder) {
    if (::mkdir(root.c_str(), 0755) != 0) {
        return false;
    }
    const std::string bytes(64, 'r');
    for (std::int64_t folder = 0; folder < folders; ++folder) {
        const std::string group = root + "/group-" + std::to_string(folder / 10);
        ::mkdir(group.c_str(), 0755);
        const std::string path = group + "/folder-" + std::to_string(folder);
        if (::mkdir(path.c_str(), 0755) != 0) {
            return false;
        }
        const int folderFD = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderFD < 0) {
            return false;
        }
        for (std::int64_t file = 0; file < filesPerFolder; ++file) {
            if (!writeNewFileAt(folderFD, "file-" + std::to_string(file) + ".dat", bytes)) {
                ::close(folderFD);
                return false;
            }
        }
        ::close(folderFD);
    }
    return true;
}

} // namespace

int main() {
    const std::int64_t folders = std::max<std::int64_t>(1, envInt("QV_BENCH_REMOVE_FOLDERS", 200));
    const std::int64_t filesPerFolder = std::max<std::int64_t>(1, envInt("QV_BENCH_REMOVE_FILES_PER_FOLDER", 1000));
    const int repeats = static_cast<int>(std::max<std::int64_t>(1, envInt("QV_BENCH_REMOVE_REPEATS", 3)));
    const std::string folder =
        envText("QV_BENCH_REMOVE_DIR", "/tmp/quorvane-bench-remove-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    if (!onPath("rm")) {
        std::printf("rm is missing\n");
        return 1;
    }

    std::vector<double> ours, peer;
    for (int round = 0; round < repeats; ++round) {
        const std::string oursRoot = folder + "/ours-" + std::to_string(round);
        const std::string peerRoot = folder + "/peer-" + std::to_string(round);
        if (!generateTree(oursRoot, folders, filesPerFolder) || !generateTree(peerRoot, folders, filesPerFolder)) {
            std::perror("generating the trees");
            return 1;
        }
        ::sync();
        const auto runOurs = [&] {
            const ChildRun run = inChild([&] {
                platform::removeItem(oursRoot);
                return std::string();
            });
            return run.ok && !pathExists(oursRoot) ? run.seconds : -1.0;
        };
        const auto runPeer = [&] {
            const ChildRun run = runProgram({"rm", "-rf", "--", peerRoot}, folder);
            return run.ok && !pathExists(peerRoot) ? run.seconds : -1.0;
        };
        double oursSeconds = 0;
        double peerSeconds = 0;
        if (round % 2 == 0) {
            oursSeconds = runOurs();
            peerSeconds = runPeer();
        } else {
            peerSeconds = runPeer();
            oursSeconds = runOurs();
        }
        if (oursSeconds < 0 || peerSeconds < 0) {
            std::printf("round %d failed\n", round + 1);
            std::filesystem::remove_all(folder);
            return 1;
        }
        ours.push_back(oursSeconds);
        peer.push_back(peerSeconds);
        std::printf("round %d: removeItem %.3f s, rm -rf %.3f s\n", round + 1, oursSeconds, peerSeconds);
    }
    std::filesystem::remove_all(folder);

    const double files = static_cast<double>(folders * filesPerFolder);
    const double oursMedian = median(ours);
    const double peerMedian = median(peer);
    std::printf("remove item: %lld files in %lld folders, median of %d, load %s\n",
                static_cast<long long>(folders * filesPerFolder), static_cast<long long>(folders), repeats,
                loadAverage().c_str());
    std::printf("  removeItem  %8.3f s  %10.0f files/s\n", oursMedian, files / oursMedian);
    std::printf("  rm -rf      %8.3f s  %10.0f files/s\n", peerMedian, files / peerMedian);
    std::printf("  ratio       %8.2f x (aim <= 1.20)\n", oursMedian / peerMedian);
    return 0;
}
