// The update installer's two heavy steps on release-sized input, each in a child of its own:
//  - verifying a signed archive (size, SHA-256 in 4 MiB reads, Ed25519): MB/s against `sha256sum`
//    (aim: at least 0.9x) and the peak memory growth over an idle child (aim: under 16 MiB);
//  - unpacking a ZIP of many small files with every entry checked and everything fsynced, against
//    `unzip -q` (aim: at most 1.5x); the fsync of what unzip wrote is printed apart.
//   QV_BENCH_ARCHIVE_MIB   size of the verified archive (default 200)
//   QV_BENCH_ZIP_FILES     files in the unpacked ZIP (default 20000)
//   QV_BENCH_ROUNDS        rounds of each measurement, interleaved; medians printed (default 3)

#include <openssl/evp.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "bench_support.h"
#include "engine/support/sha256.h"
#include "engine/update/safe_archive_extractor.h"
#include "engine/update/update_archive_verifier.h"

using namespace quorvane;
using namespace quorvane::bench;

namespace {

// Encodes to base64 text. EVP_EncodeBlock writes four characters for each three input bytes begun,
// plus a closing NUL, hence the extra 1 in the buffer. A 32-byte key needs 4 * 11 + 1 = 45 bytes
// and a 64-byte signature 4 * 22 + 1 = 89.
std::string benchUpdateBase64(const unsigned char* data, std::size_t size) {
    std::string out(4 * ((size + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
    // The returned length leaves out the NUL, so this cuts it off: 44 characters remain for a
    // 32-byte key.
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// Text forms of what a check of the archive needs: key and signature in base64, the digest in hex.
// The writer below fills the fields by position, so their order matters.
struct BenchSignedArchive {
    std::string publicKey;
    std::string hex;
    std::string signature;
};

// Writes `bytes` of pseudo-random data and signs its digest with a key made here.
BenchSignedArchive benchWriteSignedArchive(const std::string& path, std::int64_t bytes) {
    // The fixed seed gives the same archive bytes in each run; only the key, and with it the
    // signature, changes.
    std::mt19937_64 random(42);
    // 131,072 words of 8 bytes, so the file is written in pieces of 1 MiB and memory use does not
    // grow with its size.
    std::vector<std::uint64_t> block(1 << 17);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    Sha256 hasher;
    for (std::int64_t left = bytes; left > 0;) {
        for (auto& word : block) word = random();
        const auto piece =
            static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(block.size() * 8)));
        std::fwrite(block.data(), 1, piece, file);
        // Hashing the bytes as they are written spares a second read of the file.
        hasher.update(block.data(), piece);
        left -= static_cast<std::int64_t>(piece);
    }
    // Closing flushes the stream's buffer, which must happen before a child process opens the
    // file.
    std::fclose(file);
    const Sha256::Digest digest = hasher.finish();
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY* key = nullptr;
    EVP_PKEY_keygen_init(context);
    EVP_PKEY_keygen(context, &key);
    EVP_PKEY_CTX_free(context);
    unsigned char raw[32];
    std::size_t rawLength = sizeof raw;
    EVP_PKEY_get_raw_public_key(key, raw, &rawLength);
    unsigned char signature[64];
    // Goes in as the room in the buffer and comes back as the number of bytes written.
    std::size_t signatureLength = sizeof signature;
    EVP_MD_CTX* sign = EVP_MD_CTX_new();
    // Ed25519 brings its own hashing, so OpenSSL wants a null digest type here and the one-shot
    // EVP_DigestSign. The signed message is the 32 raw digest bytes, not their hex text.
    EVP_DigestSignInit(sign, nullptr, nullptr, nullptr, key);
    EVP_DigestSign(sign, signature, &signatureLength, digest.data(), digest.size());
    EVP_MD_CTX_free(sign);
    EVP_PKEY_free(key);
    return {benchUpdateBase64(raw, rawLength), toHex(digest.data(), digest.size()),
            benchUpdateBase64(signature, signatureLength)};
}

// Syncs every file and folder below `root`, as the extractor does; returns seconds.
double benchSyncTree(const std::string& root) {
    const auto start = std::chrono::steady_clock::now();
    for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
        // A read-only descriptor is enough for fsync and also works for folders. O_NOFOLLOW makes
        // the open fail on a symlink, which is then skipped, so nothing outside the tree is synced
        // through a link.
        const int fd = ::open(item.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
    // The iterator yields what lies below the root but not the root itself, so the root's own
    // entries need this extra sync.
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return secondsSince(start);
}

} // namespace

int main() {
    const std::int64_t mebibytes = envInt("QV_BENCH_ARCHIVE_MIB", 200);
    const std::int64_t files = envInt("QV_BENCH_ZIP_FILES", 20000);
    const int rounds = static_cast<int>(envInt("QV_BENCH_ROUNDS", 3));
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/qv-bench-update-XXXXXX";
    const std::string work = ::mkdtemp(pattern);
    std::printf("load average: %s\n", loadAverage().c_str());

    // Verification.
    const std::string archive = work + "/release.zip";
    const BenchSignedArchive signedArchive = benchWriteSignedArchive(archive, mebibytes << 20);
    std::vector<double> ours, peer, growth;
    for (int round = 0; round < rounds; ++round) {
        // A child that does no work gives the memory a process has anyway; its peak is subtracted
        // from that of the verifying child in the same round.
        const ChildRun idle = inChild([] { return std::string("idle"); });
        const ChildRun verified = inChild([&] {
            UpdateArchiveVerifier(signedArchive.publicKey)
                .verify(archive, signedArchive.hex, signedArchive.signature, mebibytes << 20);
            return std::string("ok");
        });
        const ChildRun sums = onPath("sha256sum") ? runProgram({"sha256sum", archive}, work) : ChildRun{};
        if (!verified.ok) {
            std::fprintf(stderr, "verification failed\n");
            return 1;
        }
        // Converts MiB to MB of 1,000,000 bytes: 200 MiB are 209.7 MB, so 0.5 s gives about 419
        // MB/s.
        ours.push_back(static_cast<double>(mebibytes) * 1.048576 / verified.seconds);
        // Rounds without a successful sha256sum add nothing, so this list may be shorter than ours
        // or empty. The ratio printed below therefore checks for a median above zero before
        // dividing.
        if (sums.ok) peer.push_back(static_cast<double>(mebibytes) * 1.048576 / sums.seconds);
        growth.push_back(static_cast<double>(verified.peakRSSBytes - idle.peakRSSBytes) / (1 << 20));
    }
    std::printf("verify %lld MiB: %.0f MB/s, sha256sum %.0f MB/s (ratio %.2f, aim >= 0.9); peak growth %.1f MiB "
                "(aim < 16)\n",
                static_cast<long long>(mebibytes), median(ours), median(peer),
                median(peer) > 0 ? median(ours) / median(peer) : 0.0, median(growth));

    // Unpacking.
    const std::string tree = work + "/tree";
    // Puts 200 files in each folder: file 399 goes to d1 and file 400 to d2. The filler repeats
    // every 2,000 files, from no extra bytes up to 1,999.
    for (std::int64_t i = 0; i < files; ++i) {
        const std::string folder = tree + "/Quorvane/d" + std::to_string(i / 200);
        std::filesystem::create_directories(folder);
        // The unnamed stream closes at the end of the statement, so the content is in the file
        // before zip reads it.
        std::ofstream(folder + "/f" + std::to_string(i))
            << "file " << i << std::string(static_cast<std::size_t>(i % 2000), 'x');
    }
    const std::string zip = work + "/many.zip";
    // Running inside the tree keeps the stored paths relative, starting at Quorvane/.
    if (!onPath("zip") || !runProgram({"zip", "-qr", zip, "Quorvane"}, tree).ok) {
        std::fprintf(stderr, "zip is missing: no unpacking figures\n");
        std::filesystem::remove_all(work);
        // The verification figures are already printed, so doing without the second half still
        // counts as success.
        return 0;
    }
    std::vector<double> extract, unzip, sync;
    for (int round = 0; round < rounds; ++round) {
        // Each round unpacks into new folders, so neither tool meets files left by an earlier
        // round.
        const std::string ourTarget = work + "/ours-" + std::to_string(round);
        const ChildRun extracted = inChild([&] {
            SafeArchiveExtractor().extract(zip, ourTarget);
            return std::string("ok");
        });
        const std::string peerTarget = work + "/peer-" + std::to_string(round);
        std::filesystem::create_directories(peerTarget);
        const ChildRun unzipped = runProgram({"unzip", "-q", zip, "-d", peerTarget}, work);
        if (!extracted.ok || !unzipped.ok) {
            std::fprintf(stderr, "unpacking failed\n");
            return 1;
        }
        extract.push_back(extracted.seconds);
        unzip.push_back(unzipped.seconds);
        // Runs after unzip has ended and is timed here in the parent, so it is not part of the
        // unzip figure.
        sync.push_back(benchSyncTree(peerTarget));
        std::filesystem::remove_all(ourTarget);
        std::filesystem::remove_all(peerTarget);
    }
    // These ratios compare seconds, so lower is better, while the verification ratio compares
    // throughput and higher is better.
    std::printf("unpack %lld files: %.2f s with fsync, unzip -q %.2f s + fsync %.2f s (ratio %.2f to unzip, %.2f to "
                "unzip with fsync; aim <= 1.5)\n",
                static_cast<long long>(files), median(extract), median(unzip), median(sync),
                median(extract) / median(unzip), median(extract) / (median(unzip) + median(sync)));
    std::filesystem::remove_all(work);
    return 0;
}
