// Exact duplicate-file analysis on a generated corpus: 1, 2 and 4 workers, cold and warm content-hash
// cache, against jdupes and rmlint on the same files and against raw OpenSSL SHA-256 throughput.
//
// Knobs: QV_BENCH_DUP_FILES (20000), QV_BENCH_DUP_BYTES (4000000000), QV_BENCH_DUP_DIR (corpus folder,
// default under /tmp), QV_BENCH_DUP_PEERS=0 to skip the peer tools.

#include <atomic>
#include <filesystem>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <thread>

#include "bench_support.h"
#include "duplicates_corpus.h"
#include "engine/duplicates/exact_duplicate_analyzer.h"
#include "engine/store/content_hash_cache.h"
#include "engine/support/cancellation.h"
#include "engine/support/file_reader.h"
#include "engine/support/parallel_for.h"

using namespace quorvane;
using namespace quorvane::bench;

namespace {

std::vector<DuplicateFileCandidate> walkCandidates(const std::string& root) {
    std::vector<DuplicateFileCandidate> out;
    for (auto it = std::filesystem::recursive_directory_iterator(root);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        struct stat st {};
        const std::string path = it->path().string();
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            continue;
        }
        out.push_back({path, st.st_size, st.st_blocks * 512,
                       std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino),
                       std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec});
    }
    return out;
}

// SHA-256 over in-memory data on `threads` threads: the ceiling for hashing on this machine.
double opensslBytesPerSecond(int threads) {
    std::vector<unsigned char> data(64u << 20);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<unsigned char>(i * 131);
    }
    std::atomic<std::int64_t> hashed{0};
    const auto start = std::chrono::steady_clock::now();
    {
        std::vector<std::jthread> pool;
        for (int t = 0; t < threads; ++t) {
            pool.emplace_back([&] {
                EVP_MD_CTX* ctx = EVP_MD_CTX_new();
                const auto begin = std::chrono::steady_clock::now();
                while (secondsSince(begin) < 1.5) {
                    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
                    EVP_DigestUpdate(ctx, data.data(), data.size());
                    unsigned char digest[32];
                    unsigned int len = 0;
                    EVP_DigestFinal_ex(ctx, digest, &len);
                    hashed += static_cast<std::int64_t>(data.size());
                }
                EVP_MD_CTX_free(ctx);
            });
        }
    }
    return static_cast<double>(hashed.load()) / secondsSince(start);
}

struct OurRun {
    ChildRun child;
    double analyzeSeconds = 0;
    std::int64_t candidates = 0;
    std::int64_t hashedFiles = 0;
    std::int64_t hashedBytes = 0; // full contents plus screening samples
    std::int64_t hits = 0;
    std::int64_t groups = 0;
    std::int64_t redundant = 0;
};

OurRun runOurs(const std::string& root, int workers, const std::string& cachePath) {
    OurRun run;
    run.child = inChild([&] {
        auto candidates = walkCandidates(root);
        ContentHashCache cache(cachePath);
        NativeScanCancellation token;
        // The screening stage's sample bytes are hashed too; its last report carries their sum.
        std::atomic<std::int64_t> sampleBytes{0};
        auto progress = [&](DuplicateAnalysisStage stage, std::int64_t, std::int64_t, std::int64_t bytes,
                            const std::string&, std::int64_t, std::int64_t) {
            if (stage == DuplicateAnalysisStage::screening) {
                std::int64_t seen = sampleBytes.load();
                while (bytes > seen && !sampleBytes.compare_exchange_weak(seen, bytes)) {
                }
            }
        };
        const auto start = std::chrono::steady_clock::now();
        const auto analysis = ExactDuplicateAnalyzer::analyze(candidates, DuplicateVerificationDepth::exact, workers,
                                                              &cache, std::string("bench-volume"), token, progress);
        const double seconds = secondsSince(start);
        return std::to_string(seconds) + " " + std::to_string(candidates.size()) + " " +
               std::to_string(analysis.hashedFiles) + " " + std::to_string(analysis.hashedBytes + sampleBytes.load()) +
               " " +
               std::to_string(analysis.hashCacheHits) + " " + std::to_string(analysis.groups.size()) + " " +
               std::to_string(analysis.logicalRedundantBytes());
    });
    std::sscanf(run.child.output.c_str(), "%lf %ld %ld %ld %ld %ld %ld", &run.analyzeSeconds, &run.candidates,
                &run.hashedFiles, &run.hashedBytes, &run.hits, &run.groups, &run.redundant);
    return run;
}

// Reads every file once so all runs, ours and the peers', start from the same warm page cache.
void warmPageCache(const std::vector<DuplicateFileCandidate>& files) {
    std::vector<std::vector<std::uint8_t>> buffers(4);
    parallelFor(files.size(), 4, [&](std::size_t i, std::size_t worker) {
        auto reader = RegularFileReader::open(files[i].path);
        if (!reader) {
            return;
        }
        buffers[worker].resize(RegularFileReader::chunkBytes);
        while (reader->read(buffers[worker].data(), RegularFileReader::chunkBytes) > 0) {
        }
    });
}

} // namespace

int main() {
    CorpusShape shape;
    shape.files = envInt("QV_BENCH_DUP_FILES", 20000);
    shape.totalBytes = envInt("QV_BENCH_DUP_BYTES", 4'000'000'000);
    shape.folder = envText("QV_BENCH_DUP_DIR", "/tmp/quorvane-bench-duplicates-" + std::to_string(shape.files) + "-" +
                                                  std::to_string(shape.totalBytes));
    const auto genStart = std::chrono::steady_clock::now();
    const CorpusStats corpus = ensureCorpus(shape);
    std::printf("corpus: %s\n  %lld files, %.2f GB, %lld redundant copies, %lld same-size near misses, %lld large "
                "files (ready in %.1f s)\n",
                shape.folder.c_str(), static_cast<long long>(corpus.files), static_cast<double>(corpus.bytes) / 1e9,
                static_cast<long long>(corpus.copies), static_cast<long long>(corpus.nearMisses),
                static_cast<long long>(corpus.largeFiles), secondsSince(genStart));

    const auto files = walkCandidates(shape.folder);
    warmPageCache(files);
    const double corpusMB = static_cast<double>(corpus.bytes) / 1e6;

    std::printf("\nexact depth, page cache warm; total = walk + analysis in a child process; hash MB/s = bytes "
                "hashed (samples and full contents) per second of analysis\n");
    std::printf("%-8s %-6s %9s %10s %10s %11s %9s %8s %8s %10s\n", "workers", "cache", "total s", "files/s",
                "MB/s", "hash MB/s", "hashed", "hits", "groups", "peak RSS");
    const std::string cachePath = shape.folder + ".content-hashes.sqlite";
    double oursFour = 0;
    double oursOne = 0;
    double hashRate[5] = {};
    for (const int workers : {1, 2, 4}) {
        std::filesystem::remove(cachePath);
        for (const char* cacheState : {"cold", "warm"}) {
            const OurRun run = runOurs(shape.folder, workers, cachePath);
            if (!run.child.ok) {
                std::printf("%-8d %-6s failed\n", workers, cacheState);
                continue;
            }
            const double hashMBs =
                run.analyzeSeconds > 0 ? static_cast<double>(run.hashedBytes) / 1e6 / run.analyzeSeconds : 0;
            std::printf("%-8d %-6s %9.2f %10.0f %10.0f %11.0f %9ld %8ld %8ld %7.1f MB\n", workers, cacheState,
                        run.child.seconds, static_cast<double>(run.candidates) / run.child.seconds,
                        corpusMB / run.child.seconds, hashMBs, run.hashedFiles, run.hits, run.groups,
                        static_cast<double>(run.child.peakRSSBytes) / 1e6);
            if (std::string(cacheState) == "cold") {
                hashRate[workers] = hashMBs;
                if (workers == 4) {
                    oursFour = run.child.seconds;
                } else if (workers == 1) {
                    oursOne = run.child.seconds;
                }
            }
        }
    }
    std::filesystem::remove(cachePath);

    std::printf("\nOpenSSL SHA-256 in memory vs our hashing throughput (cold cache)\n");
    for (const int threads : {1, 2, 4}) {
        const double ceiling = opensslBytesPerSecond(threads) / 1e6;
        std::printf("  %d thread(s): OpenSSL %8.0f MB/s, ours %8.0f MB/s = %.2f of OpenSSL (aim >= 0.80)\n",
                    threads, ceiling, hashRate[threads], ceiling > 0 ? hashRate[threads] / ceiling : 0);
    }

    if (envInt("QV_BENCH_DUP_PEERS", 1) == 0) {
        std::printf("\npeers skipped (QV_BENCH_DUP_PEERS=0)\n");
        return 0;
    }
    if (!onPath("jdupes") || !onPath("rmlint")) {
        const auto script = std::filesystem::path(__FILE__).parent_path() / "install-duplicate-peers";
        std::printf("\ninstalling peers with %s\n", script.c_str());
        std::fflush(stdout);
        if (std::system(("bash '" + script.string() + "'").c_str()) != 0) {
            std::printf("peer installation failed\n");
        }
    }
    const std::string scratch = shape.folder + ".peer-work";
    std::filesystem::create_directories(scratch);
    std::printf("\npeers on the same corpus\n");
    struct Peer {
        const char* name;
        std::vector<std::string> argv;
    };
    for (const Peer& peer : {Peer{"jdupes -r -q", {"jdupes", "-r", "-q", shape.folder}},
                             Peer{"rmlint", {"rmlint", shape.folder, "-o", "json:/dev/null"}}}) {
        if (!onPath(peer.argv[0])) {
            std::printf("  %-14s not installed\n", peer.name);
            continue;
        }
        const ChildRun run = runProgram(peer.argv, scratch);
        std::printf("  %-14s %8.2f s  peak RSS %7.1f MB%s\n", peer.name, run.seconds,
                    static_cast<double>(run.peakRSSBytes) / 1e6, run.ok ? "" : "  (non-zero exit)");
        if (peer.argv[0] == std::string("jdupes")) {
            std::printf("    ours(4 workers)/jdupes = %.3f (aim <= 0.45); ours(1 worker)/jdupes = %.3f (aim <= 1.0)\n",
                        oursFour / run.seconds, oursOne / run.seconds);
        } else {
            std::printf("    ours(4 workers)/rmlint = %.3f (aim <= 0.11)\n", oursFour / run.seconds);
        }
    }
    std::filesystem::remove_all(scratch);
    return 0;
}
