#include "engine/duplicates/exact_duplicate_analyzer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/duplicates/hash_io.h"
#include "engine/duplicates/identity_key.h"
#include "engine/platform/processor_count.h"
#include "engine/store/content_hash_cache.h"
#include "engine/support/background_release.h"
#include "engine/support/cancellation.h"
#include "engine/support/file_reader.h"
#include "engine/support/parallel_for.h"
#include "engine/support/repeated_values.h"
#include "engine/support/saturating.h"
#include "engine/support/sha256.h"
#include "engine/support/unicode.h"
#include "engine/vocabulary/cancellation_poll.h"
#include "engine/vocabulary/native_scan_error.h"

namespace quorvane::ExactDuplicateAnalyzer {

namespace {

enum class HashMode { sampledSignature, fullContent };

// One representative file of the analysis (the caller's candidate, not a copy) with its ordering
// key, computed when first needed: only members of groups and hard links are ordered by it.
struct Item {
    const DuplicateFileCandidate* candidate = nullptr;
    // The path's NFC form where it differs from the path; empty where the path is its own (most
    // paths), so that no copy of it is made.
    std::string nfcPath;
    std::size_t inputIndex = 0;
    bool hasNFCPath = false;
    // The file's space, whichever of its names carried it: the walk counts a hard-linked file's
    // blocks at the first name it meets and 0 at the others, which need not be the name kept here.
    std::int64_t allocatedBytes = 0;
    // The candidate's size, kept beside the rest: sizes are compared for every item, and the
    // candidates lie elsewhere in memory.
    std::int64_t logicalBytes = 0;
    // Names of the file folded into this item: a file with two names in the scope frees nothing
    // when one of them is removed.
    std::int64_t names = 1;

    // Once filled: the path's NFC form. A path is never empty, so an empty form means the path's own.
    std::string_view nfc() const { return nfcPath.empty() ? std::string_view(candidate->path) : nfcPath; }
};

// NFC forms of paths. "/" is a starter that composes with nothing, so a valid path's NFC is its
// folder's NFC, "/" and its name's NFC; a path that is not valid UTF-8 stays as it is, as unicode::nfc
// leaves it. Folders and names that need normalising are normalised once each and kept: group
// members come in no particular order, and many share folders and names.
class NFCPaths {
public:
    // The NFC form, empty when it is the path itself.
    std::string ofDiffering(std::string_view path) {
        if (unicode::isOwnNFC(path) || !unicode::isValidUTF8(path)) {
            return {};
        }
        const std::size_t slash = path.rfind('/');
        if (slash == std::string_view::npos) {
            return std::string(part(path));
        }
        const std::string_view folder = folderPart(path.substr(0, slash));
        const std::string_view name = part(path.substr(slash + 1));
        std::string out;
        out.reserve(folder.size() + 1 + name.size());
        out.append(folder).append(1, '/').append(name);
        return out;
    }

    void fill(Item& item) {
        if (!item.hasNFCPath) {
            item.nfcPath = ofDiffering(item.candidate->path);
            item.hasNFCPath = true;
        }
    }

private:
    // The part's NFC; map entries never move, so the view lasts as long as this object.
    std::string_view part(std::string_view text) {
        if (unicode::isOwnNFC(text)) {
            return text;
        }
        auto it = m_parts.find(text);
        if (it == m_parts.end()) {
            it = m_parts.emplace(std::string(text), unicode::nfc(text)).first;
        }
        return it->second;
    }

    // A folder's NFC from its parent's and its own name's, so that a folder below one with an accented
    // name costs one name, not its whole path. Past a few kilobytes (a very deep chain) a folder is
    // normalised whole, so the prefixes kept stay bounded.
    std::string_view folderPart(std::string_view folder) {
        if (unicode::isOwnNFC(folder)) {
            return folder;
        }
        if (auto it = m_parts.find(folder); it != m_parts.end()) {
            return it->second;
        }
        const std::size_t slash = folder.rfind('/');
        std::string value;
        if (slash == std::string_view::npos || folder.size() > kChainedFolderBytes) {
            value = unicode::nfc(folder);
        } else {
            const std::string_view parent = folderPart(folder.substr(0, slash));
            const std::string_view name = part(folder.substr(slash + 1));
            value.reserve(parent.size() + 1 + name.size());
            value.append(parent).append(1, '/').append(name);
        }
        return m_parts.emplace(std::string(folder), std::move(value)).first->second;
    }

    // Looked up by view: most lookups find their entry, and none should build a string to ask.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
    };
    static constexpr std::size_t kChainedFolderBytes = 4096;
    std::unordered_map<std::string, std::string, TextHash, std::equal_to<>> m_parts;
};

// A digest with its file's size: files of different sizes never group, whatever their digests.
template <typename Text>
struct SizedDigest {
    std::int64_t size = 0;
    Text digest;
    bool operator==(const SizedDigest&) const = default;
};
using DigestKey = SizedDigest<std::string>;
using DigestKeyView = SizedDigest<std::string_view>; // the digest held elsewhere

struct DigestKeyHash {
    template <typename Text>
    std::size_t operator()(const SizedDigest<Text>& k) const noexcept {
        return std::hash<std::string_view>{}(k.digest) ^ (std::hash<std::int64_t>{}(k.size) * 0x9e3779b97f4a7c15ULL);
    }
};

struct HashResult {
    std::size_t item = 0; // index into the analysis's items
    std::string digest;
};

struct HashProgress {
    std::int64_t hashedFiles = 0;
    std::int64_t hashedBytes = 0;
    bool report = false;
    std::int64_t liveDuplicateGroups = 0;
    std::int64_t liveRedundantBytes = 0;
};

// Shared state of one stage; every member that changes is guarded by `lock`.
class HashWorkState {
public:
    HashWorkState(std::vector<std::size_t> work, bool tracksLiveDuplicates)
        : m_work(std::move(work)), m_tracksLiveDuplicates(tracksLiveDuplicates) {
        m_results.reserve(m_work.size());
    }

    const std::vector<std::size_t>& work() const { return m_work; }

    bool wasCancelled() const {
        std::lock_guard guard(m_lock);
        return m_wasCancelled;
    }

    void markCancelled() {
        std::lock_guard guard(m_lock);
        m_wasCancelled = true;
    }

    void countUnreadable() {
        std::lock_guard guard(m_lock);
        ++m_unreadableFiles;
    }

    HashProgress recordSuccess(std::size_t item, std::int64_t size, std::string digest, std::int64_t processedBytes) {
        std::lock_guard guard(m_lock);
        HashProgress progress;
        progress.report = countLiveDuplicate(size, digest);
        m_results.push_back({item, std::move(digest)});
        ++m_hashedFiles;
        m_hashedBytes = saturatingAdd(m_hashedBytes, processedBytes);
        if (!progress.report) {
            progress.report = m_hashedFiles % 32 == 0 || m_hashedFiles == static_cast<std::int64_t>(m_work.size());
        }
        return progressNow(progress);
    }

    // Digests taken from the cache (no bytes read), part after part in the order given, under one
    // lock; reported once, as the last of them.
    HashProgress recordCached(std::vector<std::vector<HashResult>>& parts, const std::vector<Item>& items) {
        std::lock_guard guard(m_lock);
        const std::int64_t before = m_hashedFiles;
        for (std::vector<HashResult>& part : parts) {
            for (HashResult& result : part) {
                countLiveDuplicate(items[result.item].logicalBytes, result.digest);
                m_results.push_back(std::move(result));
            }
            m_hashedFiles += static_cast<std::int64_t>(part.size());
        }
        HashProgress progress;
        progress.report = m_hashedFiles > before;
        return progressNow(progress);
    }

    // Read once the workers have ended.
    std::vector<HashResult>& results() { return m_results; }
    std::int64_t hashedFiles() const { return m_hashedFiles; }
    std::int64_t hashedBytes() const { return m_hashedBytes; }
    std::int64_t unreadableFiles() const { return m_unreadableFiles; }

private:
    // With live duplicates tracked: counts the file's digest; true when it made a new group.
    bool countLiveDuplicate(std::int64_t size, const std::string& digest) {
        if (!m_tracksLiveDuplicates) {
            return false;
        }
        const std::int64_t count = ++m_digestMemberCounts[DigestKey{size, digest}];
        if (count >= 2) {
            m_liveRedundantBytes = saturatingAdd(m_liveRedundantBytes, size);
        }
        if (count == 2) {
            ++m_liveDuplicateGroups;
            return true;
        }
        return false;
    }

    HashProgress progressNow(HashProgress progress) const {
        progress.hashedFiles = m_hashedFiles;
        progress.hashedBytes = m_hashedBytes;
        progress.liveDuplicateGroups = m_liveDuplicateGroups;
        progress.liveRedundantBytes = m_liveRedundantBytes;
        return progress;
    }

    mutable std::mutex m_lock;
    const std::vector<std::size_t> m_work;
    const bool m_tracksLiveDuplicates;
    std::vector<HashResult> m_results;
    std::int64_t m_hashedFiles = 0;
    std::int64_t m_hashedBytes = 0;
    std::int64_t m_unreadableFiles = 0;
    bool m_wasCancelled = false;
    std::unordered_map<DigestKey, std::int64_t, DigestKeyHash> m_digestMemberCounts;
    std::int64_t m_liveDuplicateGroups = 0;
    std::int64_t m_liveRedundantBytes = 0;
};

// Sampled signatures are cached with the sample length in front: a signature taken with other samples
// never answers for this one.
const std::string& sampleSignaturePrefix() {
    static const std::string prefix = "samples-" + std::to_string(sampleLengthBytes) + ":";
    return prefix;
}

// A stage's link to the content-hash cache (whole-file digests for verifying, sampled signatures for
// screening). The whole work list is looked up before hashing starts, on the calling thread and in a
// few statements: workers then never wait on the cache's lock or pay a read transaction per file, and
// each answer equals that of a lookup per file.
class HashCacheContext {
public:
    HashCacheContext(ContentHashCache& cache, std::string volumeUUID, HashMode mode)
        : m_cache(cache), m_volumeUUID(std::move(volumeUUID)), m_mode(mode) {}

    ContentHashCache::Table table() const {
        return m_mode == HashMode::sampledSignature ? ContentHashCache::Table::sampledSignatures
                                                    : ContentHashCache::Table::wholeFileDigests;
    }

    void lookUpAll(const std::vector<Item>& items, const std::vector<std::size_t>& work, std::size_t connections) {
        std::vector<ContentHashCache::LookupKey> keys;
        std::vector<std::size_t> keyItems;
        keys.reserve(work.size());
        keyItems.reserve(work.size());
        for (const std::size_t itemIndex : work) {
            const DuplicateFileCandidate& candidate = *items[itemIndex].candidate;
            if (candidate.modifiedAtNs) {
                keys.push_back({candidate.path, candidate.logicalBytes, *candidate.modifiedAtNs});
                keyItems.push_back(itemIndex);
            }
        }
        auto answers = m_cache.lookupAll(m_volumeUUID, keys, table(), connections);
        // Each answer is checked and cut to its digest here, in parts on as many threads as read
        // them, rather than one by one on the stage's thread as the files are taken.
        parallelForRanges(answers.size(), kAnswersPerPart, connections, [&](std::size_t first, std::size_t last) {
            for (std::size_t k = first; k < last; ++k) {
                if (answers[k] && !toDigest(*answers[k])) {
                    answers[k].reset();
                }
            }
        });
        m_answers.assign(items.size(), std::nullopt);
        for (std::size_t k = 0; k < keyItems.size(); ++k) {
            m_answers[keyItems[k]] = std::move(answers[k]);
        }
    }

    // The digest looked up for the item, handed over once; the caller counts it as a hit when it
    // uses it. Safe from several threads for different items.
    std::optional<std::string> takeAnswer(std::size_t itemIndex) {
        if (itemIndex >= m_answers.size() || !m_answers[itemIndex]) {
            return std::nullopt;
        }
        return std::exchange(m_answers[itemIndex], std::nullopt);
    }

    void countHits(std::int64_t hits) {
        std::lock_guard guard(m_lock);
        m_hits += hits;
    }

    void recordComputed(const DuplicateFileCandidate& candidate, const std::string& digest) {
        if (!candidate.modifiedAtNs) {
            return;
        }
        std::string stored = m_mode == HashMode::sampledSignature ? sampleSignaturePrefix() + digest : digest;
        std::lock_guard guard(m_lock);
        m_pending.push_back({candidate.path, candidate.logicalBytes, *candidate.modifiedAtNs, std::move(stored)});
    }

    std::vector<ContentHashCache::Entry> takePending() {
        std::lock_guard guard(m_lock);
        return std::exchange(m_pending, {});
    }

    std::int64_t hits() const {
        std::lock_guard guard(m_lock);
        return m_hits;
    }

    ContentHashCache& cache() { return m_cache; }
    const std::string& volumeUUID() const { return m_volumeUUID; }

private:
    static constexpr std::size_t kAnswersPerPart = 1024;

    // Cuts a cached text to its digest; false for a text that holds no well-formed value (a damaged
    // or foreign file), which is a miss, never a match.
    bool toDigest(std::string& text) const {
        if (m_mode == HashMode::sampledSignature) {
            if (!std::string_view(text).starts_with(sampleSignaturePrefix())) {
                return false;
            }
            text.erase(0, sampleSignaturePrefix().size());
            if (text.size() != 64) { // a signature is a plain digest, never one by extents
                return false;
            }
        }
        return ContentHashCache::isDigestText(text);
    }

    ContentHashCache& m_cache;
    const std::string m_volumeUUID;
    const HashMode m_mode;
    // Digests by item index; each taken once, by the stage's thread before its workers start.
    std::vector<std::optional<std::string>> m_answers;
    mutable std::mutex m_lock;
    std::vector<ContentHashCache::Entry> m_pending;
    std::int64_t m_hits = 0;
};

// Digests of files that hold no data at all (only a hole, as `truncate` leaves them), by mode and
// size: their bytes are all zeros, so one digest per size serves every such file and none is read.
class HoleDigests {
public:
    std::optional<std::string> find(HashMode mode, std::int64_t size) const {
        std::lock_guard guard(m_lock);
        const auto it = m_digests.find(key(mode, size));
        return it != m_digests.end() ? std::optional(it->second) : std::nullopt;
    }
    void remember(HashMode mode, std::int64_t size, const std::string& digest) {
        std::lock_guard guard(m_lock);
        m_digests.emplace(key(mode, size), digest);
    }

private:
    static std::pair<int, std::int64_t> key(HashMode mode, std::int64_t size) {
        return {mode == HashMode::sampledSignature ? 0 : 1, size};
    }
    struct KeyHash {
        std::size_t operator()(const std::pair<int, std::int64_t>& k) const noexcept {
            return std::hash<std::int64_t>{}(k.second) * 2 + static_cast<std::size_t>(k.first);
        }
    };
    mutable std::mutex m_lock;
    std::unordered_map<std::pair<int, std::int64_t>, std::string, KeyHash> m_digests;
};

// Where the next data at or after `offset` starts: `end` when there is none before it (a hole up
// to there), `offset` when the file system cannot tell (it then counts everything as data).
std::int64_t nextData(int fd, std::int64_t offset, std::int64_t end) {
    const off_t at = ::lseek(fd, static_cast<off_t>(offset), SEEK_DATA);
    if (at < 0) {
        return errno == ENXIO ? end : offset;
    }
    return std::min<std::int64_t>(at, end);
}

// The file still has the size it was opened with (a hole read as zeros proves nothing about that).
bool keptSize(int fd, std::int64_t size) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && static_cast<std::int64_t>(st.st_size) == size;
}

// One hasher and one read buffer per worker, reused for every file it takes.
struct WorkerScratch {
    Sha256 hasher;
    std::vector<std::uint8_t> buffer;
    std::size_t zeroBytes = 0; // leading bytes of `buffer` known to be zero since the last read into it

    // For a read into the buffer.
    std::uint8_t* bytes(std::size_t size) {
        if (buffer.size() < size) {
            buffer.resize(size);
        }
        zeroBytes = 0;
        return buffer.data();
    }

    // `size` zero bytes, cleared only when a read has been there since.
    const std::uint8_t* zeros(std::size_t size) {
        if (buffer.size() < size) {
            buffer.resize(size);
        }
        if (zeroBytes < size) {
            std::fill_n(buffer.data(), size, std::uint8_t{0});
            zeroBytes = size;
        }
        return buffer.data();
    }
};

void feedBigEndian(Sha256& hasher, std::int64_t value) {
    std::uint8_t bytes[8];
    auto v = static_cast<std::uint64_t>(value);
    for (int i = 7; i >= 0; --i) {
        bytes[i] = static_cast<std::uint8_t>(v & 0xff);
        v >>= 8;
    }
    hasher.update(bytes, sizeof bytes);
}

struct SampleSignature {
    std::string digest;
    std::int64_t bytesRead = 0;
};

// Absent when the file cannot be opened or read, or is no longer the walked file (another file,
// another size, or shorter than a sample expects); throws NativeScanError::cancelled. A sample
// that lies wholly in a hole is hashed as the zeros it reads as, without reading it; a file with
// no data at all takes the signature of its size from `holes` when another such file gave it.
std::optional<SampleSignature> sampleSignature(const DuplicateFileCandidate& candidate, WorkerScratch& scratch,
                                               const NativeScanCancellation& cancellation, HoleDigests& holes) {
    auto reader = RegularFileReader::open(candidate.path, walkedFile(candidate.logicalBytes, candidate.identityKey));
    if (!reader) {
        return std::nullopt;
    }
    const std::int64_t size = candidate.logicalBytes;
    const std::vector<std::int64_t> offsets = sampleOffsets(size, sampleLengthBytes);
    SampleSignature signature;
    for (const std::int64_t offset : offsets) {
        signature.bytesRead += std::clamp<std::int64_t>(size - offset, 0, sampleLengthBytes);
    }
    // The walk's allocation says whether holes are worth asking for (a further name of a hard-linked
    // file says 0: asked anyway). The answer itself comes from the file system, never from the walk.
    const int fd = reader->descriptor();
    const bool mayHaveHoles = candidate.allocatedBytes < size;
    const bool noData = mayHaveHoles && nextData(fd, 0, size) >= size;
    if (noData) {
        if (auto known = holes.find(HashMode::sampledSignature, size)) {
            signature.digest = std::move(*known);
            return signature;
        }
    }
    scratch.hasher.reset();
    bool zeroFilled = false;
    for (const std::int64_t offset : offsets) {
        if (cancellation.isCancelled()) {
            throw NativeScanError(NativeScanError::Kind::cancelled);
        }
        const std::int64_t wanted = std::clamp<std::int64_t>(size - offset, 0, sampleLengthBytes);
        std::int64_t gathered = 0;
        const std::uint8_t* sample = nullptr;
        if (noData || (mayHaveHoles && nextData(fd, offset, offset + wanted) >= offset + wanted)) {
            sample = scratch.zeros(static_cast<std::size_t>(wanted));
            gathered = wanted;
            zeroFilled = true;
        } else {
            std::uint8_t* buffer = scratch.bytes(static_cast<std::size_t>(sampleLengthBytes));
            gathered = reader->readAt(buffer, static_cast<std::size_t>(wanted), offset);
            sample = buffer;
        }
        if (gathered != wanted) {
            return std::nullopt; // a read error, or the file shrank while it was read
        }
        feedBigEndian(scratch.hasher, offset);
        feedBigEndian(scratch.hasher, gathered);
        scratch.hasher.update(sample, static_cast<std::size_t>(gathered));
    }
    if (zeroFilled && !keptSize(fd, size)) {
        return std::nullopt; // shortened while it was sampled
    }
    signature.digest = scratch.hasher.finishHex();
    if (noData) {
        holes.remember(HashMode::sampledSignature, size, signature.digest);
    }
    return signature;
}

// The plain SHA-256 of a file that holds no data at all, up to the size hashed by extents: its
// size's digest of zeros. Absent when the file is not such a file (or not the walked one); then
// the caller reads it.
std::optional<std::string> holeDigest(const DuplicateFileCandidate& candidate, WorkerScratch& scratch,
                                      HoleDigests& holes) {
    const std::int64_t size = candidate.logicalBytes;
    if (candidate.allocatedBytes >= size || hashesByExtents(size, 0)) {
        return std::nullopt;
    }
    auto reader = RegularFileReader::open(candidate.path, walkedFile(size, candidate.identityKey));
    if (!reader || nextData(reader->descriptor(), 0, size) < size || !keptSize(reader->descriptor(), size)) {
        return std::nullopt;
    }
    if (auto known = holes.find(HashMode::fullContent, size)) {
        return known;
    }
    const std::uint8_t* zeros = scratch.zeros(RegularFileReader::chunkBytes);
    scratch.hasher.reset();
    for (std::int64_t left = size; left > 0;) {
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(left, RegularFileReader::chunkBytes));
        scratch.hasher.update(zeros, n);
        left -= static_cast<std::int64_t>(n);
    }
    std::string digest = scratch.hasher.finishHex();
    holes.remember(HashMode::fullContent, size, digest);
    return digest;
}

// Full-content SHA-256 (by extents for a file with large holes); the token is honoured before every read. Absent when the file cannot be
// read or is not the walked file: another file, or other than its walked size when opened or when
// read to its end.
std::optional<std::string> contentDigest(const DuplicateFileCandidate& candidate, WorkerScratch& scratch,
                                         const NativeScanCancellation& cancellation, HoleDigests& holes) {
    if (auto zeros = holeDigest(candidate, scratch, holes)) {
        return zeros;
    }
    scratch.zeroBytes = 0; // the reads below go into the buffer
    WholeFileDigest digest =
        contentDigestOfWholeFile(candidate.path, walkedFile(candidate.logicalBytes, candidate.identityKey),
                                 scratch.hasher, scratch.buffer, &cancellation);
    if (digest.cancelled) {
        throw NativeScanError(NativeScanError::Kind::cancelled);
    }
    return std::move(digest.hexDigest);
}

[[noreturn]] void throwCancelled() { throw NativeScanError(NativeScanError::Kind::cancelled); }

// The workers take the files the cache does not answer for in path order (the path bytes as they
// stand: neighbours on disk are read together), with `largestFirst` the largest first (equal sizes
// in path order), so that no big file is left to one worker at the end while the others idle. Only
// those are ordered: a warm cache leaves few or none. Results do not depend on the order, so no NFC
// form is needed for it.
std::unique_ptr<HashWorkState> runStage(const std::vector<Item>& items, std::vector<std::size_t> work, HashMode mode,
                                        bool largestFirst, DuplicateAnalysisStage stage, std::int64_t workerLimit,
                                        HashCacheContext* cacheContext, const NativeScanCancellation& cancellation,
                                        const ProgressHandler& progress,
                                        std::vector<std::unique_ptr<WorkerScratch>>& scratch, HoleDigests& holes) {
    auto state = std::make_unique<HashWorkState>(std::move(work), stage == DuplicateAnalysisStage::verifying);
    const auto stageFiles = static_cast<std::int64_t>(state->work().size());
    // Reports leave one at a time, never while paused and never behind one already given: a worker
    // that finished its file while another's report paused the scan holds its report until the
    // resume, and one overtaken by a later count drops it.
    std::mutex reportMutex;
    std::int64_t reportedFiles = -1;
    auto record = [&](std::size_t itemIndex, std::string digest, std::int64_t processedBytes) {
        const DuplicateFileCandidate& candidate = *items[itemIndex].candidate;
        const HashProgress report =
            state->recordSuccess(itemIndex, candidate.logicalBytes, std::move(digest), processedBytes);
        if (report.report && progress) {
            const std::lock_guard lock(reportMutex);
            cancellation.blockWhilePaused();
            if (report.hashedFiles > reportedFiles && !cancellation.isCancelled()) {
                reportedFiles = report.hashedFiles;
                progress(stage, report.hashedFiles, stageFiles, report.hashedBytes, candidate.path,
                         report.liveDuplicateGroups, report.liveRedundantBytes);
            }
        }
    };

    // Files the cache answers for are taken here, in parts of the work list on several threads:
    // each costs a few memory operations, far less than handing it to a worker through the
    // stage's locks. They are recorded in the list's order, as one report. Only the others are
    // hashed by the workers.
    std::vector<std::size_t> toHash; // item indices
    if (cacheContext) {
        cancellation.blockWhilePaused();
        if (cancellation.isCancelled()) {
            throwCancelled();
        }
        const std::vector<std::size_t>& listed = state->work();
        constexpr std::size_t kFilesPerPart = 2048;
        const std::size_t parts = parallelRangeCount(listed.size(), kFilesPerPart, platform::computeThreadCount());
        std::vector<std::vector<HashResult>> hits(parts);
        std::vector<std::vector<std::size_t>> misses(parts);
        parallelFor(parts, parts, [&](std::size_t part, std::size_t) {
            for (std::size_t k = listed.size() * part / parts; k < listed.size() * (part + 1) / parts; ++k) {
                const std::size_t itemIndex = listed[k];
                std::optional<std::string> digest;
                if (items[itemIndex].candidate->modifiedAtNs) {
                    digest = cacheContext->takeAnswer(itemIndex);
                }
                if (digest) {
                    hits[part].push_back({itemIndex, std::move(*digest)});
                } else {
                    misses[part].push_back(itemIndex);
                }
            }
        });
        toHash.reserve(listed.size());
        std::int64_t hitCount = 0;
        const HashResult* lastHit = nullptr;
        for (std::size_t part = 0; part < parts; ++part) {
            hitCount += static_cast<std::int64_t>(hits[part].size());
            lastHit = hits[part].empty() ? lastHit : &hits[part].back();
            toHash.insert(toHash.end(), misses[part].begin(), misses[part].end());
        }
        if (hitCount > 0) {
            cacheContext->countHits(hitCount);
            const std::string lastPath = items[lastHit->item].candidate->path;
            const HashProgress report = state->recordCached(hits, items);
            if (progress) {
                const std::lock_guard lock(reportMutex);
                cancellation.blockWhilePaused();
                if (report.hashedFiles > reportedFiles && !cancellation.isCancelled()) {
                    reportedFiles = report.hashedFiles;
                    progress(stage, report.hashedFiles, stageFiles, report.hashedBytes, lastPath,
                             report.liveDuplicateGroups, report.liveRedundantBytes);
                }
            }
        }
    } else {
        toHash = state->work();
    }
    std::sort(toHash.begin(), toHash.end(), [&](std::size_t a, std::size_t b) {
        const DuplicateFileCandidate& x = *items[a].candidate;
        const DuplicateFileCandidate& y = *items[b].candidate;
        if (largestFirst && x.logicalBytes != y.logicalBytes) {
            return x.logicalBytes > y.logicalBytes;
        }
        const int c = x.path.compare(y.path);
        return c != 0 ? c < 0 : items[a].inputIndex < items[b].inputIndex;
    });
    const std::size_t count = toHash.size();
    const std::size_t limit = workerLimit < 1 ? 1 : static_cast<std::size_t>(workerLimit);
    const std::size_t workers = parallelWorkerCount(count, limit);
    while (scratch.size() < workers) {
        scratch.push_back(std::make_unique<WorkerScratch>());
    }

    parallelFor(count, workers, [&](std::size_t slot, std::size_t worker) {
        if (state->wasCancelled()) {
            return; // no further files once one worker saw the cancel
        }
        cancellation.blockWhilePaused();
        if (cancellation.isCancelled()) {
            state->markCancelled();
            return;
        }
        const std::size_t itemIndex = toHash[slot];
        const DuplicateFileCandidate& candidate = *items[itemIndex].candidate;
        WorkerScratch& own = *scratch[worker];
        try {
            std::optional<std::string> digest;
            std::int64_t processedBytes = 0;
            if (mode == HashMode::sampledSignature) {
                auto signature = sampleSignature(candidate, own, cancellation, holes);
                if (signature) {
                    digest = std::move(signature->digest);
                    processedBytes = signature->bytesRead;
                }
            } else {
                digest = contentDigest(candidate, own, cancellation, holes);
                processedBytes = candidate.logicalBytes;
            }
            if (digest && cacheContext) {
                cacheContext->recordComputed(candidate, *digest);
            }
            if (!digest) {
                state->countUnreadable();
                return;
            }
            record(itemIndex, std::move(*digest), processedBytes);
        } catch (const NativeScanError& error) {
            if (error.kind() != NativeScanError::Kind::cancelled) {
                throw;
            }
            state->markCancelled();
        }
    });

    if (state->wasCancelled() || cancellation.isCancelled()) {
        throwCancelled();
    }
    return state;
}

// Orders item indices by path in text order; equal texts keep their input order. Every item given
// must have its NFC path.
void sortByPath(std::vector<std::size_t>& indices, const std::vector<Item>& items) {
    std::sort(indices.begin(), indices.end(), [&](std::size_t a, std::size_t b) {
        const int c = items[a].nfc().compare(items[b].nfc());
        return c != 0 ? c < 0 : items[a].inputIndex < items[b].inputIndex;
    });
}

// Work on a list whose outputs each stem from the inputs of one key: the keys are split into shards
// by their hash, and each shard goes through its inputs in list order on a thread of its own,
// keeping its outputs with the index of the input each began at. Merged back in the order of those
// inputs, the outputs equal those of one pass over the whole list. `shardKey(i)` gives input i's
// key's hash, or nothing for an input left out; a shard is a `State` made by `makeState()`, with
// add(i) and a take() that hands its outputs over as (first input, output) in list order.
template <typename State, typename ShardKey, typename MakeState>
auto inShards(std::size_t count, std::size_t threads, const ShardKey& shardKey, const MakeState& makeState) {
    using Output = typename decltype(std::declval<State&>().take())::value_type::second_type;
    // A shard is worth a thread from a few thousand inputs on.
    constexpr std::size_t kInputsPerShard = 4096;
    const std::size_t shards = parallelRangeCount(count, kInputsPerShard, threads);
    constexpr std::uint32_t kLeftOut = UINT32_MAX;
    std::vector<std::uint32_t> shardOf(count, kLeftOut);
    parallelForRanges(count, kInputsPerShard, threads, [&](std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i) {
            if (const std::optional<std::size_t> hash = shardKey(i)) {
                shardOf[i] = static_cast<std::uint32_t>(*hash % shards);
            }
        }
    });
    std::vector<std::vector<std::pair<std::size_t, Output>>> outputs(shards);
    parallelFor(shards, shards, [&](std::size_t shard, std::size_t) {
        State state = makeState();
        for (std::size_t i = 0; i < count; ++i) {
            if (shardOf[i] == shard) {
                state.add(i);
            }
        }
        outputs[shard] = state.take();
    });
    std::size_t total = 0;
    for (const auto& shard : outputs) {
        total += shard.size();
    }
    std::vector<Output> merged;
    merged.reserve(total);
    std::vector<std::size_t> next(shards, 0);
    for (std::size_t i = 0; i < count && merged.size() < total; ++i) {
        if (shardOf[i] == kLeftOut) {
            continue;
        }
        auto& shard = outputs[shardOf[i]];
        std::size_t& at = next[shardOf[i]];
        if (at < shard.size() && shard[at].first == i) {
            merged.push_back(std::move(shard[at].second));
            ++at;
        }
    }
    return merged;
}

// Groups results by (size, digest), keeping keys with two or more members, in first-seen order,
// in shards of their keys on up to `threads` threads. Digests are looked at where they stand; only a
// kept key's digest is copied.
std::vector<std::pair<DigestKey, std::vector<std::size_t>>>
groupByDigest(const std::vector<HashResult>& results, const std::vector<Item>& items, std::int64_t threads) {
    using Group = std::pair<DigestKey, std::vector<std::size_t>>;
    const auto keyOf = [&](std::size_t r) {
        return DigestKeyView{items[results[r].item].logicalBytes, results[r].digest};
    };
    // A key's first result, and its members once a second one came.
    class Grouping {
    public:
        Grouping(const std::vector<HashResult>& all, const decltype(keyOf)& key) : m_results(all), m_keyOf(key) {}
        void add(std::size_t r) {
            const auto [it, inserted] = m_slotByKey.emplace(m_keyOf(r), m_slots.size());
            if (inserted) {
                m_slots.push_back({r, {}});
                return;
            }
            Slot& slot = m_slots[it->second];
            if (slot.members.empty()) {
                slot.members.push_back(m_results[slot.firstResult].item);
            }
            slot.members.push_back(m_results[r].item);
        }
        std::vector<std::pair<std::size_t, Group>> take() {
            std::vector<std::pair<std::size_t, Group>> groups;
            for (Slot& slot : m_slots) {
                if (slot.members.size() >= 2) {
                    const DigestKeyView key = m_keyOf(slot.firstResult);
                    groups.push_back({slot.firstResult,
                                      Group{DigestKey{key.size, std::string(key.digest)}, std::move(slot.members)}});
                }
            }
            return groups;
        }

    private:
        struct Slot {
            std::size_t firstResult = 0;
            std::vector<std::size_t> members;
        };
        const std::vector<HashResult>& m_results;
        const decltype(keyOf)& m_keyOf;
        std::unordered_map<DigestKeyView, std::size_t, DigestKeyHash> m_slotByKey;
        std::vector<Slot> m_slots;
    };
    return inShards<Grouping>(
        results.size(), static_cast<std::size_t>(std::max<std::int64_t>(threads, 1)),
        [&](std::size_t r) { return std::optional<std::size_t>(DigestKeyHash{}(keyOf(r))); },
        [&] { return Grouping(results, keyOf); });
}

// With `movable` (the candidates, given up by the caller) members take their candidates' texts
// instead of copies: each candidate stands in one group at most, and is not read once it has.
ExactDuplicateGroup makeGroup(const DigestKey& key, std::vector<std::size_t> members, std::vector<Item>& items,
                              NFCPaths& nfcPaths, bool verified, DuplicateFileCandidate* movable) {
    for (const std::size_t m : members) {
        nfcPaths.fill(items[m]);
    }
    sortByPath(members, items);
    ExactDuplicateGroup group;
    // A digest of extents keeps its kind in both texts, so it never reads as a plain SHA-256.
    const bool byExtents = verified && key.digest.starts_with(sparseDigestPrefix);
    const std::string_view hex =
        byExtents ? std::string_view(key.digest).substr(sparseDigestPrefix.size()) : std::string_view(key.digest);
    group.id = std::string(verified ? (byExtents ? "duplicate-sparse-" : "duplicate-") : "probable-") +
               std::string(hex.substr(0, 20));
    group.contentHash =
        std::string(verified ? (byExtents ? "sparse-sha256:" : "sha256:") : "sample:") + std::string(hex);
    group.logicalBytesPerCopy = key.size;
    group.members.reserve(members.size());
    for (const std::size_t m : members) {
        if (movable) {
            group.members.push_back(std::move(movable[items[m].inputIndex]));
        } else {
            group.members.push_back(*items[m].candidate);
        }
        group.members.back().allocatedBytes = items[m].allocatedBytes;
        group.members.back().namesFound = items[m].names;
    }
    group.isByteVerified = verified;
    return group;
}

// The groups of `slots`, in their order, made on up to `workerLimit` threads: each item belongs to
// one slot only and each thread keeps NFC forms of its own, so they equal groups made one by one.
// Those forms (thousands of small blocks in a tree of accented names) go to `spent`, to be freed
// beside later steps rather than here.
std::vector<ExactDuplicateGroup> makeGroups(std::vector<std::pair<DigestKey, std::vector<std::size_t>>> slots,
                                            std::vector<Item>& items, std::int64_t workerLimit, bool verified,
                                            DuplicateFileCandidate* movable, std::vector<NFCPaths>& spent) {
    // Below a few hundred groups a thread costs more than it takes off.
    constexpr std::size_t kGroupsPerWorker = 256;
    const std::size_t limit = std::clamp<std::size_t>(slots.size() / kGroupsPerWorker, 1,
                                                      static_cast<std::size_t>(std::max<std::int64_t>(workerLimit, 1)));
    const std::size_t workers = parallelWorkerCount(slots.size(), limit);
    std::vector<NFCPaths> nfcPaths(std::max<std::size_t>(workers, 1));
    std::vector<ExactDuplicateGroup> groups(slots.size());
    parallelFor(slots.size(), workers, [&](std::size_t index, std::size_t worker) {
        auto& [key, members] = slots[index];
        groups[index] = makeGroup(key, std::move(members), items, nfcPaths[worker], verified, movable);
    });
    std::move(nfcPaths.begin(), nfcPaths.end(), std::back_inserter(spent));
    return groups;
}

} // namespace

std::vector<std::int64_t> sampleOffsets(std::int64_t logicalBytes, std::int64_t sampleLength) {
    const std::int64_t span = saturatingSub(logicalBytes, sampleLength);
    if (span < 1) {
        return {0};
    }
    const double mebibytes = static_cast<double>(logicalBytes) * std::ldexp(1.0, -20);
    const std::int64_t n = mebibytes > 1.0 ? static_cast<std::int64_t>(std::floor(std::log2(mebibytes))) : 0;
    const std::int64_t count = std::clamp<std::int64_t>(n + 3, 3, 16);
    std::vector<std::int64_t> offsets{0, span};
    for (std::int64_t i = 1; i <= count - 2; ++i) {
        const double fraction = static_cast<double>(i) / static_cast<double>(count - 1);
        offsets.push_back(static_cast<std::int64_t>(fraction * static_cast<double>(span)));
    }
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    return offsets;
}

namespace {

// Hard-link folding: one item per identity, its representative the name with the smallest NFC path,
// in the order of each identity's first name, in shards of the identities on up to `threads`
// threads. Only sizes met at least twice can form a group, and folding only lowers a size's count:
// files of a size of their own are left out before anything is built for them.
std::vector<Item> foldHardLinks(const std::vector<DuplicateFileCandidate>& candidates, std::int64_t threads) {
    std::vector<std::int64_t> sizes(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        sizes[i] = candidates[i].logicalBytes;
    }
    const std::vector<bool> sizeShared = repeatedValues(sizes);
    class Folding {
    public:
        explicit Folding(const std::vector<DuplicateFileCandidate>& all) : m_candidates(all) {}
        void add(std::size_t i) {
            const DuplicateFileCandidate& candidate = m_candidates[i];
            auto [it, inserted] = m_itemByIdentity.emplace(candidate.identityKey, m_items.size());
            if (inserted) {
                m_items.push_back(
                    {i, Item{&candidate, {}, i, false, candidate.allocatedBytes, candidate.logicalBytes}});
                return;
            }
            Item& kept = m_items[it->second].second;
            const std::int64_t allocatedBytes = std::max(kept.allocatedBytes, candidate.allocatedBytes);
            ++kept.names;
            m_nfcPaths.fill(kept);
            Item other{
                &candidate, m_nfcPaths.ofDiffering(candidate.path), i, true, allocatedBytes, candidate.logicalBytes,
                kept.names};
            if (other.nfc() < kept.nfc()) {
                kept = std::move(other);
            } else {
                kept.allocatedBytes = allocatedBytes;
            }
        }
        std::vector<std::pair<std::size_t, Item>> take() { return std::move(m_items); }

    private:
        const std::vector<DuplicateFileCandidate>& m_candidates;
        NFCPaths m_nfcPaths;
        std::unordered_map<std::string_view, std::size_t> m_itemByIdentity;
        std::vector<std::pair<std::size_t, Item>> m_items; // with the index of each one's first name
    };
    return inShards<Folding>(
        candidates.size(), static_cast<std::size_t>(std::max<std::int64_t>(threads, 1)),
        [&](std::size_t i) -> std::optional<std::size_t> {
            const DuplicateFileCandidate& candidate = candidates[i];
            if (candidate.logicalBytes <= 0 || !sizeShared[i]) {
                return std::nullopt;
            }
            // An identity's names all fall to one shard.
            return std::hash<std::string_view>{}(candidate.identityKey);
        },
        [&] { return Folding(candidates); });
}

// With `given` (the candidates, handed over by the caller) group members take their candidates'
// texts instead of copies; with `release`, the leftovers are freed on the thread it is given.
ExactDuplicateAnalysis analyzeCandidates(const std::vector<DuplicateFileCandidate>& candidates,
                                         std::vector<DuplicateFileCandidate>* given,
                                         DuplicateVerificationDepth verification, std::int64_t workerLimit,
                                         ContentHashCache* hashCache, const std::optional<std::string>& volumeUUID,
                                         const NativeScanCancellation& cancellation, const ProgressHandler& progress,
                                         std::jthread* release) {
    // Steps that only compute (folding, the cache's answers, grouping) take every processor, up to
    // eight: nothing else runs meanwhile. Only hashing keeps to `workerLimit`, where reads compete.
    const auto computeThreads = static_cast<std::int64_t>(platform::computeThreadCount());
    DuplicateFileCandidate* const movable = given ? given->data() : nullptr;

    // 1. Hard-link folding.
    std::vector<Item> items = foldHardLinks(candidates, computeThreads);

    // 2. Size grouping and 3. the split at 512 KiB: items whose size another item has, in item order.
    std::vector<std::int64_t> sizes(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        sizes[i] = items[i].logicalBytes;
    }
    const std::vector<bool> sharesSize = repeatedValues(sizes);
    std::vector<std::size_t> verifyList;
    std::vector<std::size_t> screenList;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (sharesSize[i]) {
            (items[i].logicalBytes <= fullHashLimitBytes ? verifyList : screenList).push_back(i);
        }
    }

    std::vector<std::unique_ptr<WorkerScratch>> scratch;
    HoleDigests holes;
    std::vector<ExactDuplicateGroup> probableGroups;
    std::int64_t unreadableFiles = 0;

    // A stage's cache answers, looked up before it starts. Nothing is looked up while paused or once
    // cancelled; the stage then answers the cancel.
    auto cacheFor = [&](HashMode mode, const std::vector<std::size_t>& work) -> std::unique_ptr<HashCacheContext> {
        if (!hashCache || !volumeUUID) {
            return nullptr;
        }
        auto context = std::make_unique<HashCacheContext>(*hashCache, *volumeUUID, mode);
        cancellation.blockWhilePaused();
        if (!cancellation.isCancelled()) {
            context->lookUpAll(items, work, static_cast<std::size_t>(computeThreads));
        }
        return context;
    };

    // 4. Screening by sampled signatures (cached beside the digests: a warm scan opens none of these files).
    std::vector<NFCPaths> spentForms;
    std::unique_ptr<HashCacheContext> screeningCache;
    std::unique_ptr<HashWorkState> screening;
    if (!screenList.empty()) {
        screeningCache = cacheFor(HashMode::sampledSignature, screenList);
        screening =
            runStage(items, std::move(screenList), HashMode::sampledSignature, false, DuplicateAnalysisStage::screening,
                     workerLimit, screeningCache.get(), cancellation, progress, scratch, holes);
        unreadableFiles = screening->unreadableFiles();
        auto screened = groupByDigest(screening->results(), items, computeThreads);
        if (verification == DuplicateVerificationDepth::quick) {
            probableGroups = makeGroups(std::move(screened), items, computeThreads, false, movable, spentForms);
        } else {
            for (const auto& slot : screened) {
                verifyList.insert(verifyList.end(), slot.second.begin(), slot.second.end());
            }
        }
    }

    // 5. Verifying by full digests, always (it also answers a cancel that came before any work),
    // the largest files first.
    std::unique_ptr<HashCacheContext> cacheContext = cacheFor(HashMode::fullContent, verifyList);
    auto verifying =
        runStage(items, std::move(verifyList), HashMode::fullContent, true, DuplicateAnalysisStage::verifying,
                 workerLimit, cacheContext.get(), cancellation, progress, scratch, holes);
    scratch.clear();

    // 6. New digests and signatures go to the cache in one batch each; a failing store changes nothing.
    // With more than one worker allowed, the batches are written on their own thread while this one
    // assembles the result; they are done before returning.
    std::vector<ContentHashCache::Entry> pending =
        cacheContext ? cacheContext->takePending() : std::vector<ContentHashCache::Entry>{};
    std::vector<ContentHashCache::Entry> pendingSignatures =
        screeningCache ? screeningCache->takePending() : std::vector<ContentHashCache::Entry>{};
    auto storePending = [&] {
        for (auto [context, entries] :
             {std::pair{cacheContext.get(), &pending}, std::pair{screeningCache.get(), &pendingSignatures}}) {
            if (entries->empty()) {
                continue;
            }
            try {
                context->cache().storeBatch(*entries, context->volumeUUID(), context->table());
            } catch (...) {
            }
            std::vector<ContentHashCache::Entry>().swap(*entries); // its memory is not needed for the result
        }
    };
    std::thread store;
    const bool anyPending = !pending.empty() || !pendingSignatures.empty();
    if (anyPending && workerLimit > 1) {
        try {
            store = std::thread(storePending);
        } catch (const std::system_error&) {
            storePending(); // no thread to be had: write it here instead
        }
    } else if (anyPending) {
        storePending();
    }
    struct JoinOnExit {
        std::thread& thread;
        ~JoinOnExit() {
            if (thread.joinable()) {
                thread.join();
            }
        }
    } joinStore{store};

    // 7. Verified groups and every digest obtained, keyed by the exact path bytes.
    ExactDuplicateAnalysis analysis;
    analysis.contentHashesByPath.reserve(verifying->results().size());
    for (const auto& result : verifying->results()) {
        analysis.contentHashesByPath[items[result.item].candidate->path] = result.digest;
    }
    analysis.groups = makeGroups(groupByDigest(verifying->results(), items, computeThreads), items, computeThreads,
                                 true, movable, spentForms);
    for (auto& group : probableGroups) {
        analysis.groups.push_back(std::move(group));
    }

    // 8. Largest redundant bytes first; equal values by id, then in their order. Their keys are
    // sorted and the groups moved once into place, rather than each moved at every step of a sort.
    {
        std::vector<std::pair<std::int64_t, std::size_t>> order(analysis.groups.size());
        for (std::size_t g = 0; g < order.size(); ++g) {
            order[g] = {analysis.groups[g].logicalRedundantBytes(), g};
        }
        const std::vector<ExactDuplicateGroup>& groups = analysis.groups;
        std::sort(order.begin(), order.end(), [&groups](const auto& a, const auto& b) {
            if (a.first != b.first) {
                return a.first > b.first;
            }
            const int byID = groups[a.second].id.compare(groups[b.second].id);
            return byID != 0 ? byID < 0 : a.second < b.second;
        });
        std::vector<ExactDuplicateGroup> sorted;
        sorted.reserve(order.size());
        for (const auto& [redundant, g] : order) {
            sorted.push_back(std::move(analysis.groups[g]));
        }
        analysis.groups = std::move(sorted);
    }

    // 9. Counts.
    const std::int64_t hits = cacheContext ? cacheContext->hits() : 0;
    analysis.hashedFiles = std::max<std::int64_t>(0, verifying->hashedFiles() - hits);
    analysis.hashedBytes = verifying->hashedBytes();
    analysis.unreadableFiles = saturatingAdd(unreadableFiles, verifying->unreadableFiles());
    analysis.hashCacheHits = hits;
    if (store.joinable()) {
        store.join();
    }
    // What the analysis worked with (a digest and an item per file, the candidates left over) is
    // freed beside the caller's next steps, when it asks so.
    if (release) {
        *release =
            releaseBeside(std::make_tuple(std::move(items), std::move(screening), std::move(verifying),
                                          std::move(screeningCache), std::move(cacheContext), std::move(spentForms),
                                          given ? std::move(*given) : std::vector<DuplicateFileCandidate>{}));
    }
    return analysis;
}

} // namespace

ExactDuplicateAnalysis analyze(const std::vector<DuplicateFileCandidate>& candidates,
                               DuplicateVerificationDepth verification, std::int64_t workerLimit,
                               ContentHashCache* hashCache, const std::optional<std::string>& volumeUUID,
                               const NativeScanCancellation& cancellation, const ProgressHandler& progress) {
    return analyzeCandidates(candidates, nullptr, verification, workerLimit, hashCache, volumeUUID, cancellation,
                             progress, nullptr);
}

ExactDuplicateAnalysis analyze(std::vector<DuplicateFileCandidate>&& candidates,
                               DuplicateVerificationDepth verification, std::int64_t workerLimit,
                               ContentHashCache* hashCache, const std::optional<std::string>& volumeUUID,
                               const NativeScanCancellation& cancellation, const ProgressHandler& progress,
                               std::jthread* release) {
    std::vector<DuplicateFileCandidate> given = std::move(candidates); // freed or released, whatever happens
    return analyzeCandidates(given, &given, verification, workerLimit, hashCache, volumeUUID, cancellation, progress,
                             release);
}

} // namespace quorvane::ExactDuplicateAnalyzer
