// Exact duplicate-file analysis on a generated corpus: 1, 2 and 4 workers, cold and warm content-hash
// cache, against jdupes and rmlint on the same files and against raw OpenSSL SHA-256 throughput.
//
// Knobs: QV_BENCH_DUP_FILES (20000), QV_BENCH_DUP_BYTES (4000000000), QV_BENCH_DUP_DIR (corpus folder,
// default under /tmp), QV_BENCH_DUP_REPEATS (3 rounds; medians are printed), QV_BENCH_DUP_PEERS=0 to skip
// the peer tools.

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <thread>
#include <unordered_map>

#include "bench_support.h"
#include "duplicates_corpus.h"
#include "engine/duplicates/exact_duplicate_analyzer.h"
#include "engine/scan/native_file_scanner.h"
#include "engine/store/content_hash_cache.h"
#include "engine/support/cancellation.h"
#include "engine/support/file_reader.h"
#include "engine/support/parallel_for.h"
#include "support/scan_fixture.h"

using namespace quorvane;
using namespace quorvane::bench;

namespace {

// Every non-empty regular file below `root`, as the scan collects candidates.
std::vector<DuplicateFileCandidate> walkCandidates(const std::string& root) {
    NativeScanOptions options = quorvane::test::scanOptions();
    options.includeHidden = true;
    // A minimum of 1 byte leaves out empty files, and the limit below is set so high that it cuts
    // no candidate.
    options.minimumExactDuplicateFileSize = 1;
    options.maximumExactDuplicateCandidates = std::numeric_limits<std::int64_t>::max();
    options.maximumDirectoryFingerprintEntries = 1; // no folder-tree entries needed here
    NativeScanCancellation token;
    return NativeFileScanner::collectDuplicateInputs(root, options, token).candidates();
}

// The first two numbers of statm are the total and the resident size in pages, so 2,560 resident
// pages of 4,096 bytes give 10,485,760. If the file cannot be opened or parsed, the result is 0.
std::int64_t currentRSSBytes() {
    long pages = 0;
    long resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(statm);
    }
    return static_cast<std::int64_t>(resident) * ::sysconf(_SC_PAGESIZE);
}

// What the analysis hashes on this corpus: the screening samples of every file above the full-hash
// limit that shares its size, and the full contents of every file it verifies.
struct HashWork {
    // These point into the vector handed to hashWorkOf, so that vector must outlive this object
    // and must not be resized. The verified paths are copies.
    std::vector<const DuplicateFileCandidate*> sampled;
    std::vector<std::string> verified;
    // A file that is both sampled and verified counts in both ways, because it is read for each.
    std::int64_t bytes = 0;
};

HashWork hashWorkOf(const std::vector<DuplicateFileCandidate>& files,
                    const std::unordered_map<std::string, std::string>& verifiedDigests) {
    HashWork work;
    // The sizes need a pass of their own: whether a file shares its size is known only when all
    // files have been counted.
    std::unordered_map<std::int64_t, int> filesBySize;
    for (const auto& f : files) {
        ++filesBySize[f.logicalBytes];
    }
    for (const auto& f : files) {
        if (f.logicalBytes > ExactDuplicateAnalyzer::fullHashLimitBytes && filesBySize[f.logicalBytes] > 1) {
            work.sampled.push_back(&f);
            for (const std::int64_t offset :
                 ExactDuplicateAnalyzer::sampleOffsets(f.logicalBytes, ExactDuplicateAnalyzer::sampleLengthBytes)) {
                // A sample that would run past the end of the file counts only the bytes that are
                // there.
                work.bytes += std::min(ExactDuplicateAnalyzer::sampleLengthBytes, f.logicalBytes - offset);
            }
        }
        // Only the keys matter here; the digests themselves are not looked at, so the caller may
        // leave them empty.
        if (verifiedDigests.count(f.path)) {
            work.verified.push_back(f.path);
            work.bytes += f.logicalBytes;
        }
    }
    return work;
}

// The reference for our hashing throughput: a bare loop that hashes exactly the bytes the analysis
// hashes (the same samples, then the same whole files, read with plain read/pread in 4 MiB pieces
// from the warm page cache) with OpenSSL's SHA-256 on `threads` threads. Returns seconds.
double bareOpenSSLSeconds(const HashWork& work, int threads) {
    // The clock covers starting and joining the threads too, not only the hashing.
    const auto start = std::chrono::steady_clock::now();
    // Phase 0 does the samples and phase 1 the whole files. The jthreads join when `pool` goes out
    // of scope at the end of each turn, so every sample is done before the first whole file
    // starts. `pool` is declared after `next` and `count`, so it is destroyed first and the
    // threads never use a dead reference.
    for (int phase = 0; phase < 2; ++phase) {
        const std::size_t count = phase == 0 ? work.sampled.size() : work.verified.size();
        std::atomic<std::size_t> next{0};
        std::vector<std::jthread> pool;
        for (int t = 0; t < threads; ++t) {
            pool.emplace_back([&] {
                // Buffer and digest context belong to one thread and serve all its files, which
                // keeps allocation out of the loop.
                std::vector<unsigned char> buffer(RegularFileReader::chunkBytes);
                EVP_MD_CTX* ctx = EVP_MD_CTX_new();
                unsigned char digest[32];
                unsigned int len = 0;
                // The atomic increment hands each index to one thread only, and a thread stops at
                // its first index past the end. Large and small files thus spread by themselves,
                // without fixed shares.
                for (std::size_t i = next++; i < count; i = next++) {
                    const std::string& path = phase == 0 ? work.sampled[i]->path : work.verified[i];
                    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                    if (fd < 0) {
                        // A file that cannot be opened is skipped; the loop still takes the next
                        // index.
                        continue;
                    }
                    // Initialising again resets the context, so nothing of the previous file
                    // enters this digest.
                    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
                    if (phase == 0) {
                        const std::int64_t size = work.sampled[i]->logicalBytes;
                        for (const std::int64_t offset :
                             ExactDuplicateAnalyzer::sampleOffsets(size, ExactDuplicateAnalyzer::sampleLengthBytes)) {
                            const auto want = static_cast<std::size_t>(
                                std::min(ExactDuplicateAnalyzer::sampleLengthBytes, size - offset));
                            // pread takes its own offset, so no seek is needed between samples.
                            // All samples of a file go into one digest.
                            const ssize_t n = ::pread(fd, buffer.data(), want, offset);
                            if (n > 0) {
                                EVP_DigestUpdate(ctx, buffer.data(), static_cast<std::size_t>(n));
                            }
                        }
                    } else {
                        ssize_t n;
                        // Ends at 0, the end of the file, and also at a negative result, a read
                        // error.
                        while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) {
                            EVP_DigestUpdate(ctx, buffer.data(), static_cast<std::size_t>(n));
                        }
                    }
                    // The digest is thrown away; it is computed because finishing a hash is part
                    // of the work being timed.
                    EVP_DigestFinal_ex(ctx, digest, &len);
                    ::close(fd);
                }
                EVP_MD_CTX_free(ctx);
            });
        }
    }
    return secondsSince(start);
}

// OpenSSL's SHA-256 over one in-memory 4 MiB buffer per thread, no file reads: the pure hashing
// ceiling of this machine, printed for context.
double inMemoryOpenSSLBytesPerSecond(int threads) {
    std::atomic<std::int64_t> hashed{0};
    const auto start = std::chrono::steady_clock::now();
    {
        // This scope exists for its end, where the jthreads join: only then is `hashed` complete
        // for the division below.
        std::vector<std::jthread> pool;
        for (int t = 0; t < threads; ++t) {
            pool.emplace_back([&] {
                std::vector<unsigned char> data(RegularFileReader::chunkBytes);
                for (std::size_t i = 0; i < data.size(); ++i) {
                    // The cast keeps the low byte, so index 2 gives 262 - 256 = 6.
                    data[i] = static_cast<unsigned char>(i * 131);
                }
                EVP_MD_CTX* ctx = EVP_MD_CTX_new();
                const auto begin = std::chrono::steady_clock::now();
                // Each thread runs for a second by its own clock and looks at it only between
                // buffers, so it goes over by up to one buffer.
                while (secondsSince(begin) < 1.0) {
                    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
                    EVP_DigestUpdate(ctx, data.data(), data.size());
                    unsigned char digest[32];
                    unsigned int len = 0;
                    EVP_DigestFinal_ex(ctx, digest, &len);
                    // Added after the digest is finished, so only fully hashed buffers count.
                    hashed += static_cast<std::int64_t>(data.size());
                }
                EVP_MD_CTX_free(ctx);
            });
        }
    }
    // Divides by the real elapsed time, which is a little over a second because it includes
    // starting the threads, the last buffers and the joins.
    return static_cast<double>(hashed.load()) / secondsSince(start);
}

// `child` holds what the parent measured from outside; the other numbers are parsed from the text
// the child printed. They stay 0 if there is no such text, so look at child.ok before using them.
struct OurRun {
    ChildRun child;
    double walkSeconds = 0;
    double analyzeSeconds = 0;
    std::int64_t candidates = 0;
    std::int64_t hashedFiles = 0;
    std::int64_t hashedBytes = 0; // full contents plus screening samples
    std::int64_t hits = 0;
    std::int64_t groups = 0;
    std::int64_t redundant = 0;
    std::uint64_t fingerprint = 0; // of the groups and every digest, to show all runs agree
};

// Folds every byte into a 64-bit state by xor and multiply, so the order of the input matters.
// Equal results yield equal values; a different group order or a single changed digest will almost
// surely show.
std::uint64_t fingerprintOf(const ExactDuplicateAnalysis& analysis) {
    std::uint64_t h = 1469598103934665603ULL;
    auto mix = [&h](const std::string& text) {
        for (const char c : text) {
            // The cast to unsigned keeps the value the same on platforms where char is signed and
            // where it is not.
            h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
        }
        // Closes each text with a byte that valid UTF-8 never holds, so that "ab", "c" and "a",
        // "bc" do not feed the same bytes.
        h = (h ^ 0xff) * 1099511628211ULL;
    };
    for (const auto& group : analysis.groups) {
        mix(group.id);
        mix(group.contentHash);
        for (const auto& member : group.members) {
            mix(member.path);
        }
    }
    // Copied out and sorted so that the order in which the container yields its entries cannot
    // change the fingerprint.
    std::vector<std::pair<std::string, std::string>> digests(analysis.contentHashesByPath.begin(),
                                                             analysis.contentHashesByPath.end());
    std::sort(digests.begin(), digests.end());
    for (const auto& [path, digest] : digests) {
        mix(path);
        mix(digest);
    }
    return h;
}

// Does one walk and one analysis in a child. Whether the run is cold or warm is decided by the
// caller, through the file it leaves or removes at `cachePath`.
OurRun runOurs(const std::string& root, int workers, const std::string& cachePath) {
    OurRun run;
    run.child = inChild([&] {
        const auto walkStart = std::chrono::steady_clock::now();
        auto candidates = walkCandidates(root);
        const double walkSeconds = secondsSince(walkStart);
        // Opened before the analysis clock starts, so the cost of opening the cache shows in the
        // child's total but not in the analysis time.
        ContentHashCache cache(cachePath);
        NativeScanCancellation token;
        // The screening stage's sample bytes are hashed too; its last report carries their sum.
        std::atomic<std::int64_t> sampleBytes{0};
        auto progress = [&](DuplicateAnalysisStage stage, std::int64_t, std::int64_t, std::int64_t bytes,
                            const std::string&, std::int64_t, std::int64_t) {
            if (stage == DuplicateAnalysisStage::screening) {
                // Keeps the highest value reported, even if reports arrive out of order or from
                // several threads. A failed exchange reloads `seen`, and the loop ends once the
                // stored value is at least `bytes`: reports of 7 and then 4 leave 7.
                std::int64_t seen = sampleBytes.load();
                while (bytes > seen && !sampleBytes.compare_exchange_weak(seen, bytes)) {
                }
            }
        };
        const auto start = std::chrono::steady_clock::now();
        const auto analysis = ExactDuplicateAnalyzer::analyze(candidates, DuplicateVerificationDepth::exact, workers,
                                                              &cache, std::string("bench-volume"), token, progress);
        const double seconds = secondsSince(start);
        // Nine numbers separated by blanks, in the order in which the sscanf below reads them. A
        // value added or moved here must be added or moved there too.
        return std::to_string(walkSeconds) + " " + std::to_string(seconds) + " " + std::to_string(candidates.size()) +
               " " + std::to_string(analysis.hashedFiles) + " " +
               std::to_string(analysis.hashedBytes + sampleBytes.load()) + " " +
               std::to_string(analysis.hashCacheHits) + " " + std::to_string(analysis.groups.size()) + " " +
               std::to_string(analysis.logicalRedundantBytes()) + " " + std::to_string(fingerprintOf(analysis));
    });
    std::sscanf(run.child.output.c_str(), "%lf %lf %ld %ld %ld %ld %ld %ld %lu", &run.walkSeconds, &run.analyzeSeconds,
                &run.candidates, &run.hashedFiles, &run.hashedBytes, &run.hits, &run.groups, &run.redundant,
                &run.fingerprint);
    return run;
}

// Reads every file once so all runs, ours and the peers', start from the same warm page cache.
void warmPageCache(const std::vector<DuplicateFileCandidate>& files) {
    // One buffer per worker, picked by the worker's index, so no lock is needed. The count must
    // match the 4 passed to parallelFor.
    std::vector<std::vector<std::uint8_t>> buffers(4);
    parallelFor(files.size(), 4, [&](std::size_t i, std::size_t worker) {
        auto reader = RegularFileReader::open(files[i].path);
        // A file that does not open is passed over; warming is no check of the corpus.
        if (!reader) {
            return;
        }
        // Allocates on the worker's first file only; later calls find the size already right.
        buffers[worker].resize(RegularFileReader::chunkBytes);
        // The bytes are dropped at once. Reading them is enough to bring the file into the page
        // cache.
        while (reader->read(buffers[worker].data(), RegularFileReader::chunkBytes) > 0) {
        }
    });
}

} // namespace

int main() {
    CorpusShape shape;
    shape.files = envInt("QV_BENCH_DUP_FILES", 20000);
    shape.totalBytes = envInt("QV_BENCH_DUP_BYTES", 4'000'000'000);
    // The default name carries the file count and the byte total, so corpora of different shapes
    // get folders of their own.
    shape.folder = envText("QV_BENCH_DUP_DIR", "/tmp/quorvane-bench-duplicates-" + std::to_string(shape.files) + "-" +
                                                   std::to_string(shape.totalBytes));
    // At least one round, since the medians need a value.
    const int repeats = static_cast<int>(std::max<std::int64_t>(1, envInt("QV_BENCH_DUP_REPEATS", 3)));
    const bool peers = envInt("QV_BENCH_DUP_PEERS", 1) != 0;
    const auto genStart = std::chrono::steady_clock::now();
    const CorpusStats corpus = ensureCorpus(shape);
    std::printf("corpus: %s\n  %lld files, %.2f GB, %lld redundant copies, %lld same-size near misses, %lld large "
                "files (ready in %.1f s)\n",
                shape.folder.c_str(), static_cast<long long>(corpus.files), static_cast<double>(corpus.bytes) / 1e9,
                static_cast<long long>(corpus.copies), static_cast<long long>(corpus.nearMisses),
                static_cast<long long>(corpus.largeFiles), secondsSince(genStart));

    // Must stay alive and unchanged to the end of the rounds, because `work` keeps pointers into
    // it.
    const auto files = walkCandidates(shape.folder);
    warmPageCache(files);
    const double corpusMB = static_cast<double>(corpus.bytes) / 1e6;
    // One missing tool is enough to run the script, which is looked for beside this source file by
    // the path it was compiled with.
    if (peers && (!onPath("jdupes") || !onPath("rmlint"))) {
        const auto script = std::filesystem::path(__FILE__).parent_path() / "install-duplicate-peers";
        std::printf("installing peers with %s\n", script.c_str());
        // The script writes to the same output by itself, so the buffered line has to go out first
        // or it would appear after the script's.
        std::fflush(stdout);
        // A failure is not fatal: each round looks for the tools again, and one that is still
        // missing is reported as not installed.
        if (std::system(("bash '" + script.string() + "'").c_str()) != 0) {
            std::printf("peer installation failed\n");
        }
    }
    // The digests of one cache-less analysis tell which files the analysis hashes in full. It runs in
    // a child, so this process stays small: every child and peer inherits its pages into its peak RSS.
    HashWork work;
    {
        const ChildRun listing = inChild([&] {
            NativeScanCancellation token;
            const auto analysis = ExactDuplicateAnalyzer::analyze(files, DuplicateVerificationDepth::exact, 4, nullptr,
                                                                  std::nullopt, token);
            // Positions in `files` are sent rather than paths: they are shorter, and a path may
            // itself contain a blank. Both processes use the same list, so a position means the
            // same file in each.
            std::string indices;
            for (std::size_t i = 0; i < files.size(); ++i) {
                if (analysis.contentHashesByPath.count(files[i].path)) {
                    indices += std::to_string(i) + " ";
                }
            }
            return indices;
        });
        std::unordered_map<std::string, std::string> verified;
        const char* cursor = listing.output.c_str();
        char* end = nullptr;
        // strtoul leaves `end` at `cursor` when it finds no digits, which ends the loop. "0 5 12 "
        // gives 0, 5 and 12, and then the trailing blank converts to nothing.
        for (unsigned long i = std::strtoul(cursor, &end, 10); end != cursor; i = std::strtoul(cursor, &end, 10)) {
            cursor = end;
            if (i < files.size()) {
                verified.emplace(files[i].path, std::string());
            }
        }
        work = hashWorkOf(files, verified);
    }
    std::printf("this process's RSS when it starts children and peers: %.1f MB (part of every peak RSS below)\n",
                static_cast<double>(currentRSSBytes()) / 1e6);
    // For a folder given without a trailing slash, the suffixes make the cache and the work folder
    // its neighbours. Neither then lies inside the tree that our walk and the peers search.
    const std::string cachePath = shape.folder + ".content-hashes.sqlite";
    const std::string scratch = shape.folder + ".peer-work";
    std::filesystem::create_directories(scratch);
    // `seconds` and `rss` get one value per round in which the tool was found. `ok` turns false at
    // the first bad exit and stays so.
    struct Peer {
        const char* name;
        std::vector<std::string> argv;
        std::vector<double> seconds;
        std::vector<double> rss;
        bool ok = true;
    };
    // rmlint's report goes to /dev/null, so that writing results adds little to its time.
    std::vector<Peer> peerList{{"jdupes -r -q", {"jdupes", "-r", "-q", shape.folder}, {}, {}},
                               {"rmlint", {"rmlint", shape.folder, "-o", "json:/dev/null"}, {}, {}}};

    // Every configuration once per round, rounds repeated: a change in the machine's load (it is
    // shared) then touches all of them alike, and medians take out single outliers.
    struct Series {
        // One value for each round that succeeded, so a failed run does not enter the medians.
        std::vector<double> total, walk, analyze, rss;
        // The counts in the table, such as hits and groups, come from this latest good run and are
        // not medians.
        OurRun last;
        // 0 stands for no run yet.
        std::uint64_t fingerprint = 0;
        bool agree = true;
        int failures = 0;
    };
    const int workerCounts[3] = {1, 2, 4};
    // The first index is the position in `workerCounts`, the second is 0 for a cold cache and 1
    // for a warm one.
    Series ours[3][2];
    std::vector<double> bareSeconds[3];
    // Starts with the load before the first round, so there is one entry more than there are
    // rounds.
    std::vector<std::string> loads{loadAverage()};
    for (int round = 0; round < repeats; ++round) {
        for (int w = 0; w < 3; ++w) {
            // Removed once per worker count and not between the two runs below. The first
            // therefore starts without a cache file, and the second finds what the first stored.
            // Moving this into the inner loop would make both runs cold.
            std::filesystem::remove(cachePath);
            for (int c = 0; c < 2; ++c) {
                const OurRun run = runOurs(shape.folder, workerCounts[w], cachePath);
                Series& series = ours[w][c];
                if (!run.child.ok) {
                    ++series.failures;
                    continue;
                }
                series.total.push_back(run.child.seconds);
                series.walk.push_back(run.walkSeconds);
                series.analyze.push_back(run.analyzeSeconds);
                series.rss.push_back(static_cast<double>(run.child.peakRSSBytes));
                // Compares with the previous good run of the same configuration. A mismatch is
                // kept in `agree`, so the assignment below may overwrite the fingerprint without
                // losing it.
                if (series.fingerprint != 0 && series.fingerprint != run.fingerprint) {
                    series.agree = false;
                }
                series.fingerprint = run.fingerprint;
                series.last = run;
            }
            // Runs right after our two runs with the same number of threads, so both sides of the
            // ratio see a similar machine load. The child returns its own timing of the loop,
            // which leaves out the cost of starting the child.
            const ChildRun bare = inChild([&] { return std::to_string(bareOpenSSLSeconds(work, workerCounts[w])); });
            bareSeconds[w].push_back(std::strtod(bare.output.c_str(), nullptr));
        }
        std::filesystem::remove(cachePath);
        if (peers) {
            for (Peer& peer : peerList) {
                // Looked up in every round. A tool that is never found keeps an empty `seconds`,
                // which the report below takes as not installed.
                if (!onPath(peer.argv[0])) {
                    continue;
                }
                const ChildRun run = runProgram(peer.argv, scratch);
                peer.seconds.push_back(run.seconds);
                peer.rss.push_back(static_cast<double>(run.peakRSSBytes));
                peer.ok = peer.ok && run.ok;
            }
        }
        loads.push_back(loadAverage());
    }
    std::filesystem::remove_all(scratch);

    std::printf("\nexact depth, page cache warm, medians of %d rounds (each round runs every line below once)\n",
                repeats);
    std::printf("load average (1/5/15 min) before and after each round:");
    for (const auto& load : loads) {
        std::printf("  [%s]", load.c_str());
    }
    std::printf("\ntotal = walk + analysis in a child process; files/s and MB/s over the total; hash MB/s = bytes "
                "hashed (samples and full contents) per second of analysis\n");
    std::printf("%-8s %-6s %8s %7s %9s %9s %8s %10s %9s %8s %7s %10s %s\n", "workers", "cache", "total s", "walk s",
                "analyse s", "files/s", "MB/s", "hash MB/s", "hashed", "hits", "groups", "peak RSS", "results");
    bool allAgree = true;
    std::uint64_t reference = 0;
    for (int w = 0; w < 3; ++w) {
        for (int c = 0; c < 2; ++c) {
            const Series& series = ours[w][c];
            if (series.total.empty()) {
                std::printf("%-8d %-6s failed\n", workerCounts[w], c == 0 ? "cold" : "warm");
                continue;
            }
            const double total = median(series.total);
            const double analyse = median(series.analyze);
            // The first row with a good run sets the reference, and every later row is held
            // against it. This also compares results across worker counts and between cold and
            // warm.
            if (reference == 0) {
                reference = series.fingerprint;
            }
            // Three conditions: the rounds of this row agree with each other, the row agrees with
            // the reference, and none of its runs failed. One failed round is thus enough for
            // "DIFFER".
            const bool agree = series.agree && series.fingerprint == reference && series.failures == 0;
            allAgree = allAgree && agree;
            // Files and corpus megabytes are divided by the total time, hashed bytes by the
            // analysis time alone. A 4,000 MB corpus in 5 s is 800 MB/s, however little of it was
            // hashed.
            std::printf("%-8d %-6s %8.2f %7.2f %9.2f %9.0f %8.0f %10.0f %9ld %8ld %7ld %7.1f MB %s\n", workerCounts[w],
                        c == 0 ? "cold" : "warm", total, median(series.walk), analyse,
                        static_cast<double>(series.last.candidates) / total, corpusMB / total,
                        static_cast<double>(series.last.hashedBytes) / 1e6 / analyse, series.last.hashedFiles,
                        series.last.hits, series.last.groups, median(series.rss) / 1e6, agree ? "same" : "DIFFER");
        }
    }
    std::printf("groups and digests %s in every run\n", allAgree ? "identical" : "NOT identical");

    std::printf("\nhashing throughput (cold cache analysis) against OpenSSL SHA-256 on the same threads.\n"
                "  like for like: a bare loop hashes the same %.0f MB (the same samples, then the same whole files, "
                "plain read/pread in 4 MiB pieces, page cache warm) with OpenSSL; ratio = its time / our analysis "
                "time\n  in memory: OpenSSL over one 4 MiB buffer per thread, no reads (the pure hashing ceiling)\n",
                static_cast<double>(work.bytes) / 1e6);
    for (int w = 0; w < 3; ++w) {
        const int threads = workerCounts[w];
        // The cold series, because the bare loop has no cache to spare it any hashing.
        const double ourSeconds = median(ours[w][0].analyze);
        const double bare = median(bareSeconds[w]);
        // Measured here, after all rounds, so its second of full load on each thread does not
        // disturb the timed runs.
        const double memory = inMemoryOpenSSLBytesPerSecond(threads) / 1e6;
        // Both speeds divide the same `work.bytes`, so their ratio is simply the bare time over
        // ours. With 3,000 MB, ours in 5 s gives 600 MB/s and the bare loop in 4 s gives 750 MB/s,
        // a ratio of 0.80. The checks for 0 avoid a division by zero when there is no time.
        const double ourMBs = ourSeconds > 0 ? static_cast<double>(work.bytes) / 1e6 / ourSeconds : 0;
        std::printf("  %d thread(s): ours %6.0f MB/s; bare OpenSSL loop %6.0f MB/s -> %.2f (aim >= 0.80); "
                    "in memory %6.0f MB/s -> %.2f\n",
                    threads, ourMBs, bare > 0 ? static_cast<double>(work.bytes) / 1e6 / bare : 0,
                    ourSeconds > 0 ? bare / ourSeconds : 0, memory, memory > 0 ? ourMBs / memory : 0);
    }

    if (!peers) {
        std::printf("\npeers skipped (QV_BENCH_DUP_PEERS=0)\n");
        return 0;
    }
    std::printf("\npeers on the same corpus, in the same rounds (medians); ours = total with a cold cache\n");
    // Index 0 is one worker and index 2 is four; the second index 0 picks the cold cache, since
    // the peers are given no cache of ours.
    const double oursOne = median(ours[0][0].total);
    const double oursFour = median(ours[2][0].total);
    for (const Peer& peer : peerList) {
        if (peer.seconds.empty()) {
            std::printf("  %-14s not installed\n", peer.name);
            continue;
        }
        const double seconds = median(peer.seconds);
        std::printf("  %-14s %8.2f s  peak RSS %7.1f MB%s\n", peer.name, seconds, median(peer.rss) / 1e6,
                    peer.ok ? "" : "  (non-zero exit)");
        // The ratios are our time over the peer's, so smaller is better for us: 4.5 s against 10 s
        // gives 0.45.
        if (peer.argv[0] == std::string("jdupes")) {
            std::printf("    ours(4 workers)/jdupes = %.3f (aim <= 0.45); ours(1 worker)/jdupes = %.3f (aim <= 1.0)\n",
                        oursFour / seconds, oursOne / seconds);
            // Our walk is left out here while the peer's time still holds its own search of the
            // folders, so these ratios flatter us and serve only to show the share of the walk.
            std::printf("    analysis alone, without our walk: 4 workers %.3f, 1 worker %.3f\n",
                        median(ours[2][0].analyze) / seconds, median(ours[0][0].analyze) / seconds);
        } else {
            std::printf("    ours(4 workers)/rmlint = %.3f (aim <= 0.11)\n", oursFour / seconds);
        }
    }
    // The aims are printed for the reader and do not affect the exit status.
    return 0;
}
