// Exact-folder plan preparation over two identical generated copies: the walk of both, then every
// file read and hashed by the identical-tree analysis. Page cache warm (one untimed run first).
// Prints MB/s (the bytes of both copies per second) and items/s (the items of both copies walked
// per second), medians of the timed rounds.
//
// Knobs: QV_BENCH_FOLDER_FILES (10000 files per copy), QV_BENCH_FOLDER_BYTES (4000000 bytes per
// copy, spread over small and medium files), QV_BENCH_FOLDER_DIR (default under /tmp; the copies
// are generated once and reused), QV_BENCH_FOLDER_REPEATS (3 rounds).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "engine/cleanup/cleanup_plan_preparer.h"
#include "engine/support/cancellation.h"

using namespace quorvane;
using namespace quorvane::bench;

namespace {

// relativePath lays the files out by these two numbers and main counts folders and groups with
// them, so both must use the same values for items/s to be right.
constexpr std::int64_t kFilesPerFolder = 100;
constexpr std::int64_t kFoldersPerGroup = 10;

// Deterministic sizes: mostly small files, every eighth one medium, summing to about `totalBytes`.
std::vector<std::int64_t> fileSizes(std::int64_t files, std::int64_t totalBytes) {
    // Works in two passes: the weights and their sum come first, since a file's share of
    // totalBytes is known only once the sum is.
    std::vector<std::int64_t> weights(static_cast<std::size_t>(files));
    std::int64_t weightSum = 0;
    // A fixed start value gives the same sizes on each run, which lets ensureCopies work out the
    // byte count of a set generated earlier without reading it.
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    for (std::int64_t& w : weights) {
        // Unsigned arithmetic wraps at 64 bits by definition, so the sequence is the same
        // everywhere.
        state = state * 6364136223846793005u + 1442695040888963407u;
        const auto r = static_cast<std::int64_t>((state >> 33) % 1000);
        // r runs from 0 to 999. Multiples of 8 get weights from 2000 to 21840, the others from 2
        // to 1000: r = 8 gives 2160 and r = 9 gives 10. One in eight is therefore an average, not
        // a fixed position.
        w = (r % 8 == 0) ? 2000 + r * 20 : 1 + r;
        weightSum += w;
    }
    std::vector<std::int64_t> sizes;
    sizes.reserve(weights.size());
    for (const std::int64_t w : weights) {
        // The product is formed in double, where it cannot overflow an integer. The cast drops the
        // fraction, so the sizes can add up to slightly less than totalBytes, and a very small
        // total leaves some files empty.
        sizes.push_back(static_cast<std::int64_t>(static_cast<double>(w) * static_cast<double>(totalBytes) /
                                                  static_cast<double>(std::max<std::int64_t>(weightSum, 1))));
    }
    return sizes;
}

// Maps an index to group, folder and file: 12345 lies in folder 123, which gives "g12/d3/f45.dat".
std::string relativePath(std::int64_t index) {
    const std::int64_t folder = index / kFilesPerFolder;
    char text[96];
    std::snprintf(text, sizeof text, "g%lld/d%lld/f%lld.dat", static_cast<long long>(folder / kFoldersPerGroup),
                  static_cast<long long>(folder % kFoldersPerGroup), static_cast<long long>(index % kFilesPerFolder));
    return text;
}

// Both copies with the same content; skipped when a finished set is already there.
std::int64_t ensureCopies(const std::string& folder, std::int64_t files, std::int64_t totalBytes) {
    // Computed even when the files exist already, because the caller needs the sum of the real
    // sizes, not the requested total.
    const std::vector<std::int64_t> sizes = fileSizes(files, totalBytes);
    std::int64_t bytes = 0;
    for (const std::int64_t size : sizes) {
        bytes += size;
    }
    // Written after the last file, so a run that was interrupted leaves no marker and the next one
    // starts again from an empty folder.
    const std::string marker = folder + "/complete";
    if (std::filesystem::exists(marker)) {
        return bytes;
    }
    std::filesystem::remove_all(folder);
    std::string content;
    for (std::int64_t i = 0; i < files; ++i) {
        const auto size = static_cast<std::size_t>(sizes[static_cast<std::size_t>(i)]);
        content.resize(size);
        for (std::size_t k = 0; k < size; ++k) {
            // The file index enters the sum before the shift, so files differ from each other as
            // well: the first byte is 0 in file 0 and 1 in file 1 (131 >> 7).
            content[k] = static_cast<char>((static_cast<std::uint64_t>(i) * 131u + k * 2654435761u) >> 7);
        }
        // Both trees are written from the same buffer under the same relative path, which makes
        // them identical, as the plan requires.
        for (const char* copy : {"/one/", "/two/"}) {
            const std::filesystem::path path = folder + copy + relativePath(i);
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary).write(content.data(), static_cast<std::streamsize>(size));
        }
    }
    std::ofstream(marker) << "ok\n";
    return bytes;
}

} // namespace

int main() {
    // At least one file and one round keep the median and the minimum below from working on an
    // empty list.
    const std::int64_t files = std::max<std::int64_t>(1, envInt("QV_BENCH_FOLDER_FILES", 10000));
    const std::int64_t totalBytes = std::max<std::int64_t>(0, envInt("QV_BENCH_FOLDER_BYTES", 4000000));
    const int repeats = static_cast<int>(std::max<std::int64_t>(1, envInt("QV_BENCH_FOLDER_REPEATS", 3)));
    // The default name carries both numbers, so a run with other sizes gets its own set instead of
    // reusing a finished one that does not fit.
    const std::string folder =
        envText("QV_BENCH_FOLDER_DIR",
                "/tmp/quorvane-bench-folder-prep-" + std::to_string(files) + "-" + std::to_string(totalBytes));
    const std::int64_t bytesPerCopy = ensureCopies(folder, files, totalBytes);
    // Rounds up, so a partly filled folder counts: 10,000 files make 100 folders and 10 groups,
    // 10,001 make 101 and 11.
    const std::int64_t folders = (files + kFilesPerFolder - 1) / kFilesPerFolder;
    const std::int64_t groups = (folders + kFoldersPerGroup - 1) / kFoldersPerGroup;
    // With the defaults this is 2 * (10000 + 100 + 10) = 20,220 items; the two top folders are
    // left out.
    const double items = 2.0 * static_cast<double>(files + folders + groups);
    const double totalMB = 2.0 * static_cast<double>(bytesPerCopy) / 1e6;

    NextBestAction action;
    action.id = "review-bench-folders";
    action.verificationKind = ActionVerificationKind::exactDirectory;
    for (const char* copy : {"one", "two"}) {
        action.targets.push_back(ActionTarget{.id = std::string("target-") + copy,
                                              .nodeID = std::nullopt,
                                              .pathHint = folder + "/" + copy,
                                              .logicalBytes = bytesPerCopy,
                                              .affectedItems = files});
    }
    // Each call works on the same two copies, so the rounds depend on preparation leaving both in
    // place. The token is new for each call.
    const auto prepareOnce = [&] {
        NativeScanCancellation token;
        const auto plan = CleanupPlanPreparer::prepareExactDirectoryTrash(action, "target-two", token);
        // Two copies with one kept leave exactly one operation. Checking this and the
        // fingerprint's prefix keeps a plan of another shape from being timed as if it were the
        // full work.
        if (plan.operations.size() != 1 || !plan.verificationFingerprint.starts_with("sha256:")) {
            std::printf("unexpected plan\n");
            std::exit(3);
        }
    };

    prepareOnce(); // warm-up: page cache and allocator
    std::vector<double> seconds;
    for (int round = 0; round < repeats; ++round) {
        const auto start = std::chrono::steady_clock::now();
        prepareOnce();
        seconds.push_back(secondsSince(start));
    }

    std::printf("exact-folder preparation: two identical copies of %lld files and %.1f MB each in %s\n",
                static_cast<long long>(files), static_cast<double>(bytesPerCopy) / 1e6, folder.c_str());
    std::printf("page cache warm; median of %zu rounds after one warm-up\n", seconds.size());
    const double mid = median(seconds);
    // The fastest round, shown beside the median to tell how much the rounds were disturbed.
    const double best = *std::min_element(seconds.begin(), seconds.end());
    std::printf("  %-36s %9s %10s %12s %10s\n", "", "median s", "MB/s", "items/s", "best MB/s");
    // Both rates divide the total of the two copies by the time: 8 MB in 0.5 s would print 16.0
    // MB/s.
    std::printf("  %-36s %9.3f %10.1f %12.0f %10.1f\n", "prepareExactDirectoryTrash", mid, totalMB / mid, items / mid,
                totalMB / best);
    std::printf("load average (1/5/15 min): %s\n", loadAverage().c_str());
    return 0;
}
