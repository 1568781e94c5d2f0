// What asking a volume which blocks a file shares costs a scan: an exact scan of a generated tree on
// a btrfs volume from an image file, with the extent queries and with them answered "not supported"
// at once (the scan then promises every file's whole space, as before they were asked), rounds
// alternating; and the same scan on ext4, which must ask nothing. The tree holds copies, clones and a
// cache folder, so copies, identical folders and a reclaimable folder are all measured. Prints the
// median seconds of each, the extent queries asked, and the ratio (it should stay within 1.1).
// Needs root (loop devices); says why and ends when it cannot mount.
//
//     build/release/bench_scan_extents
//
// Knobs: QV_BENCH_EXTENT_FOLDERS (40), QV_BENCH_EXTENT_FILES_PER_FOLDER (150), QV_BENCH_EXTENT_REPEATS
// (7 rounds), QV_BENCH_EXTENT_DIR (default under /tmp).

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <memory>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "bench_support.h"
#include "engine/platform/removal_space.h"
#include "engine/scan/native_file_scanner.h"
#include "engine/support/cancellation.h"
#include "support/loop_volume.h"
#include "support/scan_fixture.h"

using namespace quorvane;
using namespace quorvane::bench;
using quorvane::test::LoopVolume;

namespace {

std::string contentsOf(std::int64_t seed, std::size_t size) {
    std::string out(size, '\0');
    std::uint64_t x = static_cast<std::uint64_t>(seed) * 0x9e3779b97f4a7c15ULL + 7;
    for (char& c : out) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        c = static_cast<char>(x >> 24);
    }
    return out;
}

bool cloneInto(const std::string& from, const std::string& to) {
    const int source = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int target = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool cloned = source >= 0 && target >= 0 && ::ioctl(target, FICLONE, source) == 0;
    if (source >= 0) ::close(source);
    if (target >= 0) ::close(target);
    return cloned;
}

// Folders of files from 1 to 32 KiB; every tenth file (64 to 96 KiB) has a copy in every folder, every
// tenth folder a clone of its first file, and one folder is a cache. Clones are skipped where the
// volume cannot make them.
bool generateTree(const std::string& root, std::int64_t folders, std::int64_t filesPerFolder) {
    for (const std::string& path : {root + "/tree", root + "/tree/.cache"}) {
        if (::mkdir(path.c_str(), 0755) != 0) return false;
    }
    for (std::int64_t folder = 0; folder < folders; ++folder) {
        const std::string path = (folder == 0 ? root + "/tree/.cache/f" : root + "/tree/f") + std::to_string(folder);
        if (::mkdir(path.c_str(), 0755) != 0) return false;
        const int folderFD = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderFD < 0) return false;
        for (std::int64_t file = 0; file < filesPerFolder; ++file) {
            const std::int64_t seed = file % 10 == 0 ? file : folder * filesPerFolder + file;
            // The copies are large enough for the exact comparison (64 KiB and more).
            const std::size_t size = file % 10 == 0 ? (64 + static_cast<std::size_t>(seed % 32)) * 1024
                                                    : 1024 + static_cast<std::size_t>(seed % 32) * 1024;
            if (!writeNewFileAt(folderFD, "file-" + std::to_string(file) + ".dat", contentsOf(seed, size))) {
                ::close(folderFD);
                return false;
            }
        }
        ::close(folderFD);
        if (folder % 10 == 0) cloneInto(path + "/file-0.dat", path + "/clone-0.dat");
    }
    return true;
}

struct Volume {
    std::unique_ptr<LoopVolume> volume;
    std::string tree;
};

Volume made(LoopVolume::Kind kind, const std::string& work, std::int64_t folders, std::int64_t files) {
    std::filesystem::create_directories(work + "/work");
    std::string whyNot;
    Volume out;
    out.volume =
        LoopVolume::make(kind, work + "/work", work + "/mnt", whyNot, {.sizeBytes = 300LL << 20, .populate = {}});
    if (!out.volume) {
        std::printf("%s: skipped: %s\n", LoopVolume::kindName(kind), whyNot.c_str());
        return out;
    }
    if (!generateTree(out.volume->path(), folders, files)) {
        std::printf("%s: cannot make the tree\n", LoopVolume::kindName(kind));
        out.volume.reset();
        return out;
    }
    out.volume->usedBytes(); // written out: every extent on disk
    out.tree = out.volume->path() + "/tree";
    return out;
}

double scanSeconds(const std::string& tree) {
    NativeScanCancellation token;
    return millisecondsOf([&] { NativeFileScanner::scan(tree, test::scanOptions(), token); }) / 1000.0;
}

} // namespace

int main() {
    const std::int64_t folders = std::max<std::int64_t>(2, envInt("QV_BENCH_EXTENT_FOLDERS", 40));
    const std::int64_t files = std::max<std::int64_t>(2, envInt("QV_BENCH_EXTENT_FILES_PER_FOLDER", 150));
    const int repeats = static_cast<int>(std::max<std::int64_t>(1, envInt("QV_BENCH_EXTENT_REPEATS", 7)));
    const std::string work =
        envText("QV_BENCH_EXTENT_DIR", "/tmp/quorvane-bench-extents-" + std::to_string(::getpid()));
    std::printf("tree: %lld folders × %lld files (1–32 KiB, copies 64–96 KiB), %d rounds; load %s\n",
                static_cast<long long>(folders), static_cast<long long>(files), repeats, loadAverage().c_str());

    int status = 0;
    {
        const Volume btrfs = made(LoopVolume::Kind::btrfs, work + "/btrfs", folders, files);
        if (btrfs.volume) {
            std::vector<double> asked, unasked;
            std::int64_t queries = 0;
            scanSeconds(btrfs.tree); // warm the caches alike for both
            for (int round = 0; round < repeats; ++round) {
                for (const bool ask : {round % 2 == 0, round % 2 != 0}) {
                    platform::extentQuerySeams().fiemap = {};
                    if (!ask) {
                        platform::extentQuerySeams().fiemap = [](int, struct ::fiemap*) {
                            errno = EOPNOTSUPP;
                            return -1;
                        };
                    }
                    const std::int64_t before = platform::extentQueryCount().load();
                    (ask ? asked : unasked).push_back(scanSeconds(btrfs.tree));
                    if (ask) queries = platform::extentQueryCount().load() - before;
                }
            }
            platform::extentQuerySeams().fiemap = {};
            const double ratio = median(asked) / median(unasked);
            std::printf("btrfs: with extent queries %.4f s (%lld asked), without %.4f s, ratio %.3f (%s 1.1)\n",
                        median(asked), static_cast<long long>(queries), median(unasked), ratio,
                        ratio <= 1.1 ? "within" : "OVER");
            if (ratio > 1.1) status = 1;
        }
    }
    {
        const Volume ext4 = made(LoopVolume::Kind::ext4, work + "/ext4", folders, files);
        if (ext4.volume) {
            const std::int64_t before = platform::extentQueryCount().load();
            const double seconds = scanSeconds(ext4.tree);
            const std::int64_t queries = platform::extentQueryCount().load() - before;
            std::printf("ext4: %.4f s, %lld extent queries (%s)\n", seconds, static_cast<long long>(queries),
                        queries == 0 ? "none, as it should" : "SHOULD BE NONE");
            if (queries != 0) status = 1;
        }
    }
    std::filesystem::remove_all(work);
    return status;
}
