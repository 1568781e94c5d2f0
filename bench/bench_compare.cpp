// Tree comparisons on generated trees.
//
// Two-scope comparison: two trees of N files each (1 to 32 KiB, pseudo-random bytes) at 0 %, 50 % and
// 100 % overlap. Overlapping files are renamed copies; the others have a left file's size but other
// bytes, so every file is a cross-scope candidate and is hashed. Printed per case: the time of each
// phase (left scan, right scan, the two walks, cross-scope hashing), the hashing rate over the
// candidate bytes, the peak RSS, and the floor measured in the same run: the engine's own scan of
// both trees plus one SHA-256 pass over the overlapping bytes. Aim: the comparison within 1.5 × that
// floor.
// Folder diff: two trees of M identical files (1 to 8 KiB), and one pair of large files that differ
// in the last byte only: time, read rate over both sides, peak RSS.
// Each run happens in a child process, so its peak RSS is its own; the page cache is warm (the
// files were just written) for the comparison and its floor alike.
//
// Knobs: QV_BENCH_COMPARE_FILES (5000; 50000 for the full size), QV_BENCH_DIFF_FILES (10000;
// 100000), QV_BENCH_DIFF_BIG_BYTES (268435456; 1073741824), QV_BENCH_COMPARE_DIR (work folder,
// default under /tmp; removed afterwards).

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

#include "bench_support.h"
#include "engine/compare/folder_diff_analyzer.h"
#include "engine/compare/native_path_comparator.h"
#include "engine/scan/native_file_scanner.h"
#include "engine/support/cancellation.h"
#include "engine/support/file_reader.h"
#include "engine/support/sha256.h"

using namespace quorvane;
using namespace quorvane::bench;

namespace {

constexpr int kFilesPerFolder = 100;

// Deterministic bytes for a seed (xorshift64*).
void fillBytes(std::string& out, std::uint64_t seed, std::size_t size) {
    out.resize(size);
    std::uint64_t x = seed * 0x9E3779B97F4A7C15ULL + 1;
    for (std::size_t i = 0; i < size; i += 8) {
        x ^= x >> 12;
        x ^= x << 25;
        x ^= x >> 27;
        const std::uint64_t v = x * 2685821657736338717ULL;
        std::memcpy(out.data() + i, &v, std::min<std::size_t>(8, size - i));
    }
}

bool writeFile(const std::string& path, const std::string& contents) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    std::size_t done = 0;
    while (done < contents.size()) {
        const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return ::close(fd) == 0;
}

std::string filePath(const std::string& root, const char* prefix, std::int64_t index) {
    char name[64];
    std::snprintf(name, sizeof name, "/d%04" PRId64 "/%s%07" PRId64 ".bin", index / kFilesPerFolder, prefix, index);
    return root + name;
}

void makeFolders(const std::string& root, std::int64_t files) {
    std::filesystem::create_directories(root);
    for (std::int64_t d = 0; d * kFilesPerFolder < files; ++d) {
        char name[32];
        std::snprintf(name, sizeof name, "/d%04" PRId64, d);
        std::filesystem::create_directories(root + name);
    }
}

std::size_t compareFileSize(std::int64_t index) {
    return 1024 + static_cast<std::size_t>((static_cast<std::uint64_t>(index) * 7919u) % 31744u);
}

// Left file i holds seed i. Right file i is a renamed copy of left file i for i below `overlap`,
// else other bytes of the same size.
void makeComparisonTrees(const std::string& left, const std::string& right, std::int64_t files, std::int64_t overlap,
                         bool writeLeft) {
    std::string buffer;
    if (writeLeft) {
        makeFolders(left, files);
        for (std::int64_t i = 0; i < files; ++i) {
            fillBytes(buffer, static_cast<std::uint64_t>(i), compareFileSize(i));
            writeFile(filePath(left, "l", i), buffer);
        }
    }
    std::filesystem::remove_all(right);
    makeFolders(right, files);
    for (std::int64_t i = 0; i < files; ++i) {
        const std::uint64_t seed =
            i < overlap ? static_cast<std::uint64_t>(i) : 1000000007ULL + static_cast<std::uint64_t>(i);
        fillBytes(buffer, seed, compareFileSize(i));
        writeFile(filePath(right, "r", i), buffer);
    }
}

double mb(std::int64_t bytes) { return static_cast<double>(bytes) / 1e6; }

std::string comparisonReport(const std::string& left, const std::string& right, std::int64_t candidateBytes) {
    NativeScanCancellation token;
    std::vector<double> marks;
    const auto start = std::chrono::steady_clock::now();
    const PathComparisonResult result = NativePathComparator::compare(
        left, right, token, [&](const std::string&) { marks.push_back(secondsSince(start)); });
    marks.push_back(secondsSince(start));
    if (marks.size() != 5) {
        return "  (unexpected progress)\n";
    }
    const double hashing = marks[4] - marks[3];
    char report[768];
    std::snprintf(report, sizeof report,
                  "    comparison %7.2f s: left scan %.2f s, right scan %.2f s, walks %.2f s, hashing %.2f s "
                  "(%.0f MB/s over %.1f MB); %zu groups, %.1f MB matched\n",
                  marks[4], marks[1] - marks[0], marks[2] - marks[1], marks[3] - marks[2], hashing,
                  hashing > 0 ? mb(candidateBytes) / hashing : 0.0, mb(candidateBytes), result.exactGroups.size(),
                  mb(result.exactMatchedBytes()));
    return report;
}

std::string floorReport(const std::string& left, const std::string& right, std::int64_t files, std::int64_t overlap) {
    NativeScanCancellation token;
    const auto start = std::chrono::steady_clock::now();
    NativeFileScanner::scan(left, NativePathComparator::scanOptions(), token);
    NativeFileScanner::scan(right, NativePathComparator::scanOptions(), token);
    const double scans = secondsSince(start);
    const auto hashStart = std::chrono::steady_clock::now();
    Sha256 hasher;
    std::vector<std::uint8_t> buffer;
    std::int64_t hashed = 0;
    for (std::int64_t i = 0; i < std::min(overlap, files); ++i) {
        hashed += sha256OfWholeFile(filePath(left, "l", i), std::nullopt, hasher, buffer).bytesRead;
    }
    const double hashing = secondsSince(hashStart);
    char report[512];
    std::snprintf(report, sizeof report,
                  "    floor      %7.2f s: both scans %.2f s, one SHA-256 pass %.2f s over %.1f MB\n", scans + hashing,
                  scans, hashing, mb(hashed));
    return report;
}

// The bytes of the files whose size occurs on both sides: what the comparison hashes across scopes.
std::int64_t candidateBytes(const std::string& left, const std::string& right) {
    NativeScanCancellation token;
    const auto l = NativePathComparator::candidates(left, token);
    const auto r = NativePathComparator::candidates(right, token);
    std::unordered_set<std::int64_t> leftSizes;
    std::unordered_set<std::int64_t> rightSizes;
    for (const auto& c : l) {
        leftSizes.insert(c.logicalBytes);
    }
    for (const auto& c : r) {
        rightSizes.insert(c.logicalBytes);
    }
    std::int64_t sum = 0;
    for (const auto& c : l) {
        sum += rightSizes.contains(c.logicalBytes) ? c.logicalBytes : 0;
    }
    for (const auto& c : r) {
        sum += leftSizes.contains(c.logicalBytes) ? c.logicalBytes : 0;
    }
    return sum;
}

double secondsIn(const ChildRun& run) { return run.seconds; }

void printRun(const char* what, const ChildRun& run) {
    if (!run.ok) {
        std::printf("    %s failed\n", what);
        return;
    }
    std::printf("%s", run.output.c_str());
    std::printf("      (%s child: %.2f s wall, peak RSS %.1f MB)\n", what, run.seconds, mb(run.peakRSSBytes));
}

std::string diffReport(const std::string& left, const std::string& right, std::int64_t bytesPerSide,
                       const char* label) {
    NativeScanCancellation token;
    const auto start = std::chrono::steady_clock::now();
    const FolderDiffResult result = FolderDiffAnalyzer::compare(left, right, false, true, token);
    const double seconds = secondsSince(start);
    char report[512];
    std::snprintf(report, sizeof report, "    %-34s %7.2f s, %.0f MB/s over both sides (%.1f MB each), %zu entries\n",
                  label, seconds, seconds > 0 ? mb(2 * bytesPerSide) / seconds : 0.0, mb(bytesPerSide),
                  result.entries.size());
    return report;
}

} // namespace

int main() {
    const std::int64_t files = std::max<std::int64_t>(1, envInt("QV_BENCH_COMPARE_FILES", 5000));
    const std::int64_t diffFiles = std::max<std::int64_t>(1, envInt("QV_BENCH_DIFF_FILES", 10000));
    const std::int64_t bigBytes = std::max<std::int64_t>(1, envInt("QV_BENCH_DIFF_BIG_BYTES", 268435456));
    std::string pattern = envText("QV_BENCH_COMPARE_DIR", "/tmp") + "/quorvane-bench-compare-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = pattern;
    bool ok = true;
    std::printf("two-scope comparison, %" PRId64 " files per tree, 4 hashing workers, load %s\n", files,
                loadAverage().c_str());
    const std::string left = folder + "/left";
    const std::string right = folder + "/right";
    bool leftWritten = false;
    for (const int percent : {0, 50, 100}) {
        const std::int64_t overlap = files * percent / 100;
        makeComparisonTrees(left, right, files, overlap, !leftWritten);
        leftWritten = true;
        const std::int64_t hashedBytes = candidateBytes(left, right);
        std::printf("  %d %% overlap\n", percent);
        const ChildRun comparison = inChild([&] { return comparisonReport(left, right, hashedBytes); });
        const ChildRun floor = inChild([&] { return floorReport(left, right, files, overlap); });
        printRun("comparison", comparison);
        printRun("floor", floor);
        ok = ok && comparison.ok && floor.ok;
        if (comparison.ok && floor.ok && secondsIn(floor) > 0) {
            const double ratio = secondsIn(comparison) / secondsIn(floor);
            std::printf("    ratio %.2f × the floor (aim ≤ 1.5)%s\n", ratio, ratio <= 1.5 ? "" : "  ABOVE AIM");
        }
    }
    std::filesystem::remove_all(left);
    std::filesystem::remove_all(right);

    std::printf("folder diff\n");
    const std::string diffLeft = folder + "/diff-left";
    const std::string diffRight = folder + "/diff-right";
    makeFolders(diffLeft, diffFiles);
    makeFolders(diffRight, diffFiles);
    std::string buffer;
    std::int64_t diffBytes = 0;
    for (std::int64_t i = 0; i < diffFiles; ++i) {
        const std::size_t size = 1024 + static_cast<std::size_t>((static_cast<std::uint64_t>(i) * 2654435761u) % 7168u);
        fillBytes(buffer, static_cast<std::uint64_t>(i), size);
        writeFile(filePath(diffLeft, "f", i), buffer);
        writeFile(filePath(diffRight, "f", i), buffer);
        diffBytes += static_cast<std::int64_t>(size);
    }
    char label[64];
    std::snprintf(label, sizeof label, "%" PRId64 " identical files", diffFiles);
    const ChildRun many = inChild([&] { return diffReport(diffLeft, diffRight, diffBytes, label); });
    printRun("diff", many);
    ok = ok && many.ok;
    std::filesystem::remove_all(diffLeft);
    std::filesystem::remove_all(diffRight);

    const std::string bigLeft = folder + "/big-left";
    const std::string bigRight = folder + "/big-right";
    std::filesystem::create_directories(bigLeft);
    std::filesystem::create_directories(bigRight);
    {
        std::string big;
        fillBytes(big, 42, static_cast<std::size_t>(bigBytes));
        writeFile(bigLeft + "/big.bin", big);
        big.back() = static_cast<char>(big.back() ^ 1);
        writeFile(bigRight + "/big.bin", big);
    }
    std::snprintf(label, sizeof label, "one %.0f MB pair, last byte differs", mb(bigBytes));
    const ChildRun pair = inChild([&] { return diffReport(bigLeft, bigRight, bigBytes, label); });
    printRun("diff", pair);
    ok = ok && pair.ok;
    std::filesystem::remove_all(folder);
    return ok ? 0 : 1;
}
