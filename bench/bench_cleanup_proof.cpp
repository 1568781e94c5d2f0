// Exact-file plan preparation with the checksum proof: four identical files, page cache warm.
// The floor is four threads each hashing one of the same files with OpenSSL EVP SHA-256 in 4 MiB
// reads; four parallel sha256sum processes are shown beside it. Prints MB/s (all files' bytes per
// second), the ratio to the floor, and how far each run's peak RSS grew above its RSS at the start.
//
// Knobs: QV_BENCH_CLEANUP_FILE_BYTES (268435456 per file), QV_BENCH_CLEANUP_FILES (4),
// QV_BENCH_CLEANUP_DIR (default under /tmp), QV_BENCH_CLEANUP_REPEATS (5 rounds; medians are printed).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <openssl/evp.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench_support.h"
#include "engine/cleanup/cleanup_plan_preparer.h"
#include "engine/support/cancellation.h"
#include "engine/support/file_reader.h"

using namespace quorvane;
using namespace quorvane::bench;

namespace {

constexpr std::size_t kChunk = 4 * 1024 * 1024;

// A value from /proc/self/status in bytes ("VmRSS", "VmHWM"); 0 when unreadable.
std::int64_t statusBytes(const char* field) {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) {
        return 0;
    }
    char line[256];
    std::int64_t kilobytes = 0;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
            kilobytes = std::strtoll(line + length + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return kilobytes * 1024;
}

// Sets the peak RSS back to the current RSS, so the peak after a piece of work is that work's own.
// False where the kernel does not offer it.
bool resetPeakRSS() {
    const int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::write(fd, "5", 1) == 1;
    ::close(fd);
    return ok;
}

// Seconds and peak RSS growth of `work`, measured inside a child process.
struct Measured {
    bool ok = false;
    double seconds = 0;
    double rssGrowthBytes = 0;
};

Measured measureInChild(const std::function<void()>& work) {
    const ChildRun run = inChild([&] {
        const bool reset = resetPeakRSS();
        const std::int64_t before = statusBytes("VmRSS");
        const auto start = std::chrono::steady_clock::now();
        work();
        const double seconds = secondsSince(start);
        const std::int64_t peak = statusBytes("VmHWM");
        return std::to_string(seconds) + " " + std::to_string(reset ? peak - before : -1);
    });
    Measured measured;
    long long growth = -1;
    measured.ok = run.ok && std::sscanf(run.output.c_str(), "%lf %lld", &measured.seconds, &growth) == 2;
    measured.rssGrowthBytes = static_cast<double>(growth);
    return measured;
}

// Same content in every file; bytes vary so nothing about them is special.
void ensureFiles(const std::vector<std::string>& paths, std::int64_t size) {
    std::vector<char> block(kChunk);
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<char>((i * 2654435761u) >> 13);
    }
    for (const std::string& path : paths) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && st.st_size == size) {
            continue;
        }
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file) {
            std::perror(path.c_str());
            std::exit(1);
        }
        for (std::int64_t written = 0; written < size;) {
            const auto n = static_cast<std::size_t>(std::min<std::int64_t>(size - written, kChunk));
            if (std::fwrite(block.data(), 1, n, file) != n) {
                std::perror(path.c_str());
                std::exit(1);
            }
            written += static_cast<std::int64_t>(n);
        }
        std::fclose(file);
    }
}

void warmPageCache(const std::vector<std::string>& paths) {
    std::vector<std::uint8_t> buffer(kChunk);
    for (const std::string& path : paths) {
        auto reader = RegularFileReader::open(path);
        while (reader && reader->read(buffer.data(), buffer.size()) > 0) {
        }
    }
}

// The floor: one thread per file, plain 4 MiB reads into EVP SHA-256.
void bareOpenSSL(const std::vector<std::string>& paths) {
    std::vector<std::jthread> threads;
    for (const std::string& path : paths) {
        threads.emplace_back([&path] {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                std::exit(2);
            }
            std::vector<std::uint8_t> buffer(kChunk);
            EVP_MD_CTX* ctx = EVP_MD_CTX_new();
            EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
            ssize_t n;
            while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) {
                EVP_DigestUpdate(ctx, buffer.data(), static_cast<std::size_t>(n));
            }
            unsigned char digest[EVP_MAX_MD_SIZE];
            unsigned int length = 0;
            EVP_DigestFinal_ex(ctx, digest, &length);
            EVP_MD_CTX_free(ctx);
            ::close(fd);
        });
    }
}

// One sha256sum per file, all at once; the wall time until the last one ends.
double parallelSha256sum(const std::vector<std::string>& paths) {
    std::fflush(nullptr);
    const auto start = std::chrono::steady_clock::now();
    std::vector<pid_t> children;
    for (const std::string& path : paths) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (!std::freopen("/dev/null", "w", stdout)) {
                ::_exit(127);
            }
            ::execlp("sha256sum", "sha256sum", path.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        children.push_back(pid);
    }
    bool ok = true;
    for (const pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return ok ? secondsSince(start) : -1;
}

} // namespace

int main() {
    const std::int64_t fileBytes = std::max<std::int64_t>(1, envInt("QV_BENCH_CLEANUP_FILE_BYTES", 268435456));
    const auto fileCount = static_cast<std::size_t>(std::max<std::int64_t>(2, envInt("QV_BENCH_CLEANUP_FILES", 4)));
    const int repeats = static_cast<int>(std::max<std::int64_t>(1, envInt("QV_BENCH_CLEANUP_REPEATS", 5)));
    const std::string folder =
        envText("QV_BENCH_CLEANUP_DIR", "/tmp/quorvane-bench-cleanup-" + std::to_string(fileBytes));
    std::filesystem::create_directories(folder);

    std::vector<std::string> paths;
    NextBestAction action;
    action.id = "review-bench";
    action.verificationKind = ActionVerificationKind::exactFile;
    for (std::size_t i = 0; i < fileCount; ++i) {
        paths.push_back(folder + "/copy-" + std::to_string(i));
        action.targets.push_back(ActionTarget{.id = "target-" + std::to_string(i),
                                              .nodeID = std::nullopt,
                                              .pathHint = paths.back(),
                                              .logicalBytes = fileBytes,
                                              .affectedItems = 1});
    }
    ensureFiles(paths, fileBytes);
    warmPageCache(paths);
    const double totalMB = static_cast<double>(fileBytes) * static_cast<double>(fileCount) / 1e6;
    const bool peer = onPath("sha256sum");

    std::vector<double> ours, oursRSS, floor, floorRSS, peers;
    int failures = 0;
    for (int round = 0; round < repeats; ++round) {
        const Measured prepared = measureInChild([&] {
            NativeScanCancellation token;
            const auto plan = CleanupPlanPreparer::prepareExactFileTrash(action, action.targets[0].id, true, token);
            if (plan.operations.size() != fileCount - 1 || !plan.verificationFingerprint.starts_with("sha256:")) {
                std::exit(3);
            }
        });
        const Measured bare = measureInChild([&] { bareOpenSSL(paths); });
        if (!prepared.ok || !bare.ok) {
            ++failures;
            continue;
        }
        ours.push_back(prepared.seconds);
        oursRSS.push_back(prepared.rssGrowthBytes);
        floor.push_back(bare.seconds);
        floorRSS.push_back(bare.rssGrowthBytes);
        if (peer) {
            const double seconds = parallelSha256sum(paths);
            if (seconds > 0) {
                peers.push_back(seconds);
            }
        }
    }
    if (ours.empty()) {
        std::printf("every run failed\n");
        return 1;
    }

    std::printf("checksum proof of an exact-file plan: %zu identical files of %.1f MB (%.1f MB in all) in %s\n",
                fileCount, static_cast<double>(fileBytes) / 1e6, totalMB, folder.c_str());
    std::printf("page cache warm; medians of %zu rounds%s; peak RSS growth = peak minus RSS at the start of the work\n",
                ours.size(), failures ? " (some rounds failed)" : "");
    std::printf("  %-44s %9s %10s %10s\n", "", "median s", "MB/s", "best MB/s");
    const auto row = [&](const char* name, const std::vector<double>& seconds, double rssGrowth) {
        const double best = *std::min_element(seconds.begin(), seconds.end());
        std::printf("  %-44s %9.3f %10.0f %10.0f", name, median(seconds), totalMB / median(seconds), totalMB / best);
        if (rssGrowth >= 0) {
            std::printf("   peak RSS growth %6.1f MB", rssGrowth / 1e6);
        }
        std::printf("\n");
    };
    row("prepareExactFileTrash, proof on", ours, median(oursRSS));
    row("floor: 4 threads, EVP SHA-256, 4 MiB reads", floor, median(floorRSS));
    if (!peers.empty()) {
        row("4 parallel sha256sum processes", peers, -1);
    }
    // On a shared machine the best round is the steadier figure; both are printed.
    std::printf("ratio to the floor (MB/s): median %.3f, best %.3f\n", median(floor) / median(ours),
                *std::min_element(floor.begin(), floor.end()) / *std::min_element(ours.begin(), ours.end()));
    std::printf("load average (1/5/15 min): %s\n", loadAverage().c_str());
    return 0;
}
