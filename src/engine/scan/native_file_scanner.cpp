#include "engine/scan/native_file_scanner.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/duplicates/directory_fingerprint_entry.h"
#include "engine/duplicates/duplicate_file_candidate.h"
#include "engine/duplicates/exact_directory_analyzer.h"
#include "engine/duplicates/exact_duplicate_analyzer.h"
#include "engine/platform/directory_walker.h"
#include "engine/platform/file_path.h"
#include "engine/platform/item_facts.h"
#include "engine/platform/processor_count.h"
#include "engine/platform/volume_facts.h"
#include "engine/scan/action_ranking.h"
#include "engine/scan/advisory_actions.h"
#include "engine/scan/compact_children.h"
#include "engine/scan/directory_aggregate.h"
#include "engine/scan/duplicate_actions.h"
#include "engine/scan/file_draft.h"
#include "engine/scan/free_capacity_node.h"
#include "engine/vocabulary/cancellation_poll.h"
#include "engine/vocabulary/native_scan_error.h"
#include "engine/scan/node_rules.h"
#include "engine/scan/reclaimable_actions.h"
#include "engine/scan/reclaimable_classifier.h"
#include "engine/vocabulary/scan_identity.h"
#include "engine/scan/scan_kpis.h"
#include "engine/scan/visual_file_collector.h"
#include "engine/store/content_hash_cache.h"
#include "engine/support/cancellation.h"
#include "engine/support/saturating.h"
#include "engine/support/uuid.h"
#include "engine/text/qv_strings.h"

namespace quorvane::NativeFileScanner {

namespace {

constexpr std::size_t kMaximumReclaimableFolders = 200;
constexpr std::int64_t kProgressInterval = 256;
constexpr std::size_t kReserveLimit = 16384;
constexpr std::string_view kOutOfMemoryText =
    "Der Scan wurde beendet, weil der Arbeitsspeicher nicht ausreicht. Bitte einen kleineren Ordner scannen.";
// Full paths of the fingerprint entries handed to the folder-tree analysis: 75,000 entries of
// about 900 bytes each. Ordinary trees stay far below; a chain thousands of folders deep does not.
constexpr std::size_t kMaximumEntryPathBytes = std::size_t{64} << 20;

// Fingerprint entries as the walk collects them: each item's name and the index of its folder's
// entry, with link targets, in one character store, the rest in a small record. Full paths are
// built only when the folder-tree analysis runs, so the walk holds memory linear in the entries
// however deep the tree. A large tree reaches the entry limit and discards everything, so it pays
// no allocation per item for entries it never uses; a small one gets the same entries as if they
// had been built one by one.
class PendingEntries {
public:
    // `root` is the first entry, as it stands.
    void start(DirectoryFingerprintEntry root, std::size_t reserve, std::size_t limit) {
        m_root = std::move(root);
        m_limit = limit;
        m_records.reserve(reserve);
        m_text.reserve(reserve * 16);
        m_pathBytes = m_root.path.size();
    }
    // Entries held, the root's included.
    std::size_t size() const { return m_records.size() + 1; }
    // Bytes the full paths of all entries would take once built.
    std::size_t pathBytes() const { return m_pathBytes; }

    // An item at `depth` below the root (0: directly in it); its folder is the last folder added
    // at depth - 1. `pathLength` is the length of its full path.
    void add(std::int64_t depth, std::string_view name, std::size_t pathLength, NodeKind kind,
             std::int64_t logicalBytes, const platform::ItemFacts* identity, std::optional<Timestamp> modifiedAt,
             const std::optional<std::string>& symlinkTarget) {
        if (m_records.size() == m_records.capacity()) {
            // Past the first reservation the list is likely to run up to its limit: grow in large
            // steps rather than through doublings that copy it each time.
            m_records.reserve(std::min(m_records.capacity() * 8 + 1, std::max<std::size_t>(m_limit, 1)));
        }
        const auto level = static_cast<std::size_t>(std::max<std::int64_t>(depth, 0));
        Record r;
        r.parent = level == 0 || level > m_folders.size() ? kRoot : m_folders[level - 1];
        r.nameOffset = m_text.size();
        r.nameLength = static_cast<std::uint32_t>(name.size());
        r.kind = kind;
        r.logicalBytes = logicalBytes;
        r.hasIdentity = identity != nullptr;
        if (identity) {
            r.device = identity->device;
            r.inode = identity->inode;
        }
        r.modifiedAt = modifiedAt;
        m_text.append(name);
        if (symlinkTarget) {
            r.hasTarget = true;
            r.targetLength = static_cast<std::uint32_t>(symlinkTarget->size());
            m_text.append(*symlinkTarget);
        }
        if (kind == NodeKind::directory || kind == NodeKind::package) {
            m_folders.resize(level + 1);
            m_folders[level] = static_cast<std::uint32_t>(m_records.size());
        }
        m_records.push_back(r);
        m_pathBytes += pathLength;
    }

    void discard() {
        std::vector<Record>().swap(m_records);
        std::vector<std::uint32_t>().swap(m_folders);
        std::string().swap(m_text);
    }

    // The entries in walk order, the root first; identity keys read `volumeText` + ":" + dev:ino.
    std::vector<DirectoryFingerprintEntry> build(const std::string& volumeText) const {
        std::vector<DirectoryFingerprintEntry> out;
        out.reserve(size());
        out.push_back(m_root);
        for (const Record& r : m_records) {
            // A folder's entry comes before the entries inside it.
            const std::string& parentPath = r.parent == kRoot ? m_root.path : out[r.parent + 1].path;
            const std::string_view name(m_text.data() + r.nameOffset, r.nameLength);
            std::string path;
            path.reserve(parentPath.size() + 1 + name.size());
            path.append(parentPath);
            if (path.empty() || path.back() != '/') {
                path.push_back('/');
            }
            path.append(name);
            std::optional<std::string> identityKey;
            if (r.hasIdentity) {
                platform::ItemFacts facts;
                facts.device = r.device;
                facts.inode = r.inode;
                identityKey = volumeText + ":" + platform::fileIdentifierText(facts);
            }
            std::optional<std::string> target;
            if (r.hasTarget) {
                target = std::string(m_text.data() + r.nameOffset + r.nameLength, r.targetLength);
            }
            std::string parent = parentPath;
            out.push_back(DirectoryFingerprintEntry{std::move(path), std::move(parent), std::string(name), r.kind,
                                                    r.logicalBytes, std::move(identityKey), r.modifiedAt,
                                                    std::move(target)});
        }
        return out;
    }

private:
    static constexpr std::uint32_t kRoot = UINT32_MAX;
    struct Record {
        std::size_t nameOffset = 0;
        std::uint32_t parent = kRoot;  // index into the records, or the root
        std::uint32_t nameLength = 0;
        std::uint32_t targetLength = 0;
        NodeKind kind = NodeKind::file;
        bool hasIdentity = false;
        bool hasTarget = false;
        std::int64_t logicalBytes = 0;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::optional<Timestamp> modifiedAt;
    };
    DirectoryFingerprintEntry m_root;
    std::size_t m_limit = 0;
    std::size_t m_pathBytes = 0;
    std::vector<Record> m_records;
    std::vector<std::uint32_t> m_folders;  // the record of the current folder at each depth
    std::string m_text;
};

// The largest duplicate candidates met so far, at most `limit` of them: the biggest files hold the
// space worth finding, so a tree with more qualifying files than the limit keeps those, not the
// first ones the walk met. Walk order settles ties (the earlier file stays) and is the order handed
// on. A heap whose top is the candidate to give up next: the smallest, the latest among equals.
class LargestCandidates {
public:
    void start(std::size_t limit, std::size_t reserve) {
        m_limit = limit;
        m_heap.reserve(reserve);
    }
    // Whether a file of this size would be kept; when not, it is refused without building it.
    bool admits(std::int64_t logicalBytes) const {
        return m_heap.size() < m_limit || (!m_heap.empty() && m_heap.front().candidate.logicalBytes < logicalBytes);
    }
    // Adds an admitted candidate; true when another one was given up for it.
    bool add(DuplicateFileCandidate candidate) {
        const bool evicts = m_heap.size() >= m_limit;
        if (evicts) {
            std::pop_heap(m_heap.begin(), m_heap.end(), keepsBefore);
            m_heap.pop_back();
        }
        m_heap.push_back(Entry{std::move(candidate), m_met++});
        std::push_heap(m_heap.begin(), m_heap.end(), keepsBefore);
        return evicts;
    }
    // The kept candidates in walk order; the heap is left empty.
    std::vector<DuplicateFileCandidate> take() {
        std::sort(m_heap.begin(), m_heap.end(), [](const Entry& a, const Entry& b) { return a.order < b.order; });
        std::vector<DuplicateFileCandidate> out;
        out.reserve(m_heap.size());
        for (Entry& e : m_heap) {
            out.push_back(std::move(e.candidate));
        }
        std::vector<Entry>().swap(m_heap);
        return out;
    }

private:
    struct Entry {
        DuplicateFileCandidate candidate;
        std::uint64_t order = 0;
    };
    // `a` is kept in preference to `b`; the heap's top is the one kept last.
    static bool keepsBefore(const Entry& a, const Entry& b) {
        if (a.candidate.logicalBytes != b.candidate.logicalBytes) {
            return a.candidate.logicalBytes > b.candidate.logicalBytes;
        }
        return a.order < b.order;
    }
    std::size_t m_limit = 0;
    std::uint64_t m_met = 0;
    std::vector<Entry> m_heap;
};

// Files with more than one name whose allocated bytes were counted already: a file takes its
// space once, at the first name the walk meets, as du reports it.
class CountedLinkedFiles {
public:
    // True the first time a (device, inode) is offered.
    bool firstName(const platform::ItemFacts& facts) {
        return m_seen.insert(Identity{facts.device, facts.inode}).second;
    }

private:
    struct Identity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        bool operator==(const Identity&) const = default;
    };
    struct IdentityHash {
        std::size_t operator()(const Identity& i) const noexcept {
            return std::hash<std::uint64_t>{}(i.inode * 0x9e3779b97f4a7c15ULL ^ i.device);
        }
    };
    std::unordered_set<Identity, IdentityHash> m_seen;
};

// What the root probes found. Without root values there is no volume comparison, no root date,
// no free space and no volume name.
struct RootValues {
    platform::ItemFacts facts;
    platform::VolumeFacts volume;
};

// Everything the walk collects, handed on to the assembly.
struct WalkState {
    std::string rootPath;
    std::optional<RootValues> rootValues;
    std::optional<std::string> volumeUUID;
    std::unique_ptr<ContentHashCache> hashCache;
    std::int64_t workerLimit = 1;

    DirectoryAggregateTable aggregates;
    std::vector<const DirectoryAggregate*> aggregateOrder;  // walk order, the root first
    VisualFileCollector collector;
    LargestCandidates candidateHeap;  // during the walk
    std::vector<DuplicateFileCandidate> candidates;  // after it, in walk order
    CountedLinkedFiles linkedFiles;
    PendingEntries entries;
    std::string rootVolumeText;  // in identity keys
    // Outermost reclaimable folders that have an aggregate, so each can become an action; the
    // aggregate budget bounds them. The assembly keeps the first that hold bytes.
    std::vector<ReclaimableFolder> reclaimable;

    std::int64_t acceptedItems = 0;
    std::int64_t regularFiles = 0;
    std::int64_t folderCount = 0;
    std::int64_t allocatedTotal = 0;
    std::int64_t inaccessibleCount = 0;
    bool entriesActive = true;
    bool duplicateLimitReached = false;
    bool folderLimitReached = false;
    std::int64_t folderLimitCount = 0;  // entries held when the collection ended
    bool visualDrop = false;
    Timestamp referenceTime;
};

// Remembers the collector's bucket of the folder whose files the walk is offering, with its
// smallest kept file, so that a file the full bucket would refuse costs one comparison instead of
// a draft, a hash look-up and a pass over the bucket. Any insert invalidates it (insert may prune,
// which rebuilds every bucket).
class CollectorBucketCache {
public:
    // True when the collector would refuse a file of `allocatedBytes` in `parentPath`: its bucket
    // is full and holds no smaller file. Marks the drop as insert would.
    bool refuses(VisualFileCollector& collector, std::string_view parentPath, std::int64_t allocatedBytes) {
        if (!m_valid || m_parent != parentPath) {
            m_parent.assign(parentPath);
            const auto it = collector.filesByParent.find(m_parent);
            m_full = it != collector.filesByParent.end() &&
                     static_cast<std::int64_t>(it->second.size()) >= collector.perDirectoryLimit;
            m_smallest = 0;
            if (m_full) {
                m_smallest = it->second.empty() ? 0 : it->second.front().allocatedBytes;
                for (const FileDraft& kept : it->second) {
                    m_smallest = std::min(m_smallest, kept.allocatedBytes);
                }
            }
            m_valid = true;
        }
        // A full bucket replaces its smallest file only with a strictly larger one.
        if (m_full && (collector.perDirectoryLimit <= 0 || m_smallest >= allocatedBytes)) {
            collector.didDropFiles = true;
            return true;
        }
        return false;
    }
    void invalidate() { m_valid = false; }

private:
    bool m_valid = false;
    bool m_full = false;
    std::string m_parent;
    std::int64_t m_smallest = 0;
};

NativeScanProgress walkProgress(const WalkState& s, std::string hint) {
    return NativeScanProgress{NativeScanStage::enumerating, s.acceptedItems, s.regularFiles, s.allocatedTotal,
                              std::move(hint), std::nullopt, std::nullopt};
}

// The text before the last "/", "/" when that slash is the first character, the whole path without one.
std::string parentOfMember(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return path;
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace

std::optional<ReclaimableKind> reclaimableMatch(std::string_view path, NodeKind kind, std::int64_t rootComponentCount) {
    const auto match = ReclaimableClassifier::kindOfDirectory(path);
    // A protected place (system folders, libraries) is never offered for removal, whatever its
    // name; everything below it is protected too.
    if (!match || risk(path, kind) == CleanupRisk::protected_ ||
        !ReclaimableClassifier::isTopmostMatch(platform::pathComponentViews(path), rootComponentCount)) {
        return std::nullopt;
    }
    return match;
}

namespace {

std::string note(std::string_view key, std::string_view fallback, const std::vector<std::int64_t>& numbers,
                 const NumberLocale& locale) {
    std::vector<FormatArgument> arguments;
    arguments.reserve(numbers.size());
    for (const std::int64_t n : numbers) {
        arguments.emplace_back(locale.integer(n, true));
    }
    return QVStrings::substitute(QVStrings::text(key, fallback), arguments, locale);
}

void walk(WalkState& s, const NativeScanOptions& options, const NativeScanCancellation& cancellation,
          const NativeScanProgressHandler& progress, std::size_t prefetchWorkers) {
    platform::DirectoryWalkerOptions walkerOptions;
    walkerOptions.includeHidden = options.includeHidden();
    walkerOptions.readFacts = true;
    walkerOptions.prefetchWorkers = prefetchWorkers;
    platform::DirectoryWalker walker(s.rootPath, walkerOptions,
                                     [&s](std::string_view, int) { ++s.inaccessibleCount; });
    if (walker.rootError() != 0) {
        throw NativeScanError(NativeScanError::Kind::rootIsInaccessible);
    }

    const std::optional<Timestamp> rootModified =
        s.rootValues ? std::optional(s.rootValues->facts.modifiedAt()) : std::nullopt;
    s.rootVolumeText = s.rootValues ? s.rootValues->volume.identifier : std::string("volume");
    const std::string& rootVolumeText = s.rootVolumeText;
    const auto rootComponentCount = static_cast<std::int64_t>(platform::pathComponentViews(s.rootPath).size());

    s.referenceTime = Timestamp::now();
    s.collector.fileLimit = options.maximumVisualFileNodes();
    s.collector.perDirectoryLimit = options.maximumChildrenPerDirectory();
    s.candidateHeap.start(static_cast<std::size_t>(std::max<std::int64_t>(options.maximumExactDuplicateCandidates(), 0)),
                          static_cast<std::size_t>(std::clamp<std::int64_t>(options.maximumExactDuplicateCandidates(),
                                                                            0, static_cast<std::int64_t>(kReserveLimit))));

    auto [rootIt, inserted] = s.aggregates.emplace(s.rootPath, DirectoryAggregate::root(s.rootPath, rootModified));
    (void)inserted;
    DirectoryAggregate& rootAggregate = rootIt->second;
    s.aggregateOrder.push_back(&rootAggregate);
    s.entries.start(DirectoryFingerprintEntry{s.rootPath, std::nullopt, rootAggregate.name, NodeKind::directory, 0,
                                              std::nullopt, rootModified, std::nullopt},
                    static_cast<std::size_t>(std::min<std::int64_t>(options.maximumDirectoryFingerprintEntries(),
                                                                    static_cast<std::int64_t>(kReserveLimit))),
                    static_cast<std::size_t>(options.maximumDirectoryFingerprintEntries()));
    AncestorAggregates ancestors(rootAggregate);

    const std::int64_t maxDepth = options.maximumVisualDepth();
    const auto maxDirectories = static_cast<std::size_t>(options.maximumVisualDirectoryNodes());
    const auto maxEntries = static_cast<std::size_t>(options.maximumDirectoryFingerprintEntries());
    const bool collectCandidates = options.analyzeExactDuplicates();
    const std::int64_t minimumCandidateSize = options.minimumExactDuplicateFileSize();
    const bool checkVolume = !options.crossMounts() && s.rootValues.has_value();
    const std::uint64_t rootDevice = s.rootValues ? s.rootValues->facts.device : 0;
    CollectorBucketCache bucketCache;

    while (true) {
        cancellation.blockWhilePaused();
        if (!walker.next()) {
            break;
        }
        throwIfCancelled(cancellation);
        const platform::ItemFacts& facts = walker.facts();
        const bool isDirectory = facts.isDirectory();
        if (checkVolume && facts.device != rootDevice) {
            if (isDirectory) {
                walker.skipDescendants();
            }
            continue;
        }

        ++s.acceptedItems;
        const std::string& path = walker.path();
        const std::string_view name = walker.name();
        const std::string_view parentPath = platform::deletingLastPathComponent(path);
        const std::int64_t depth = walker.depth();
        const NodeKind kind = nodeKind(facts, name);
        const std::optional<Timestamp> modifiedAt = facts.modifiedAt();

        const std::int64_t logicalBytes = isDirectory ? 0 : std::max<std::int64_t>(facts.size, 0);

        // A file's identity key, built only where an entry or a candidate takes it.
        auto identityKey = [&]() { return rootVolumeText + ":" + platform::fileIdentifierText(facts); };

        if (s.entriesActive) {
            // The analysis holds every entry's full path: a tree so deep that those pass the byte
            // budget ends the collection as the entry limit does.
            if (s.entries.size() >= maxEntries || s.entries.pathBytes() + path.size() > kMaximumEntryPathBytes) {
                s.folderLimitCount = static_cast<std::int64_t>(s.entries.size());
                s.entries.discard();
                s.entriesActive = false;
                s.folderLimitReached = true;
            } else {
                s.entries.add(depth, name, path.size(), kind, logicalBytes, kind == NodeKind::symlink ? nullptr : &facts,
                              modifiedAt, kind == NodeKind::symlink ? walker.readSymbolicLink() : std::nullopt);
            }
        }

        DirectoryAggregate* parentAggregate = ancestors.parentOf(depth);
        if (isDirectory) {
            ++s.folderCount;
            if (depth <= maxDepth) {
                if (s.aggregates.size() <= maxDirectories && parentAggregate) {
                    DirectoryAggregate aggregate;
                    aggregate.path = path;
                    aggregate.parentPath = std::string(parentPath);
                    aggregate.name = std::string(name);
                    aggregate.depth = depth;
                    aggregate.kind = kind;
                    aggregate.modifiedAt = modifiedAt;
                    auto [it, added] = s.aggregates.emplace(path, std::move(aggregate));
                    if (added) {
                        s.aggregateOrder.push_back(&it->second);
                    }
                    ancestors.enter(it->second);
                    if (const auto match = reclaimableMatch(path, kind, rootComponentCount)) {
                        s.reclaimable.push_back(ReclaimableFolder{path, std::string(name), *match});
                    }
                } else {
                    s.visualDrop = true;
                }
            }
        } else {
            // A further name of a file already met adds its logical size, never its space again.
            const bool countsSpace = facts.links <= 1 || s.linkedFiles.firstName(facts);
            const std::int64_t allocatedBytes = countsSpace ? std::max<std::int64_t>(facts.allocatedBytes, 0) : 0;
            const bool isFile = kind == NodeKind::file;
            if (isFile) {
                ++s.regularFiles;
            }
            s.allocatedTotal = saturatingAdd(s.allocatedTotal, allocatedBytes);
            const FileCategory itemCategory = category(path, kind);
            ancestors.add(logicalBytes, allocatedBytes, itemCategory, isFile ? 1 : 0,
                          isFile ? modifiedAt : std::nullopt, s.referenceTime);
            if (depth <= maxDepth) {
                if (parentAggregate) {
                    if (!bucketCache.refuses(s.collector, parentPath, allocatedBytes)) {
                        s.collector.insert(FileDraft{path, std::string(parentPath), std::string(name), depth, kind,
                                                     itemCategory, logicalBytes, allocatedBytes, modifiedAt});
                        bucketCache.invalidate();
                    }
                } else {
                    s.visualDrop = true;
                }
            }
            if (isFile && collectCandidates && logicalBytes >= minimumCandidateSize) {
                if (!s.candidateHeap.admits(logicalBytes)) {
                    s.duplicateLimitReached = true;
                } else if (s.candidateHeap.add(DuplicateFileCandidate{path, logicalBytes, allocatedBytes, identityKey(),
                                                                      nanosecondsSince1970(*modifiedAt)})) {
                    s.duplicateLimitReached = true;
                }
            }
        }

        if (progress && s.acceptedItems % kProgressInterval == 0) {
            progress(walkProgress(s, pathHint(path)));
        }
    }
    s.candidates = s.candidateHeap.take();
    if (progress) {
        progress(walkProgress(s, pathHint(s.rootPath)));
    }
}

// The first reclaimable folders that can become actions (they hold bytes), at most 200.
std::vector<ReclaimableFolder> actionableReclaimableFolders(const std::vector<ReclaimableFolder>& folders,
                                                            const DirectoryAggregateTable& aggregates) {
    std::vector<ReclaimableFolder> kept;
    for (const ReclaimableFolder& folder : folders) {
        if (kept.size() >= kMaximumReclaimableFolders) {
            break;
        }
        const auto it = aggregates.find(folder.path);
        if (it != aggregates.end() && it->second.allocatedBytes > 0) {
            kept.push_back(folder);
        }
    }
    return kept;
}

} // namespace

std::size_t defaultPrefetchWorkers() {
    // The walk's own thread keeps one processor busy, but the readers mostly wait in the kernel:
    // two of them beat one even on two processors. More than eight gain nothing; on a single
    // processor the walk does best on its own.
    const std::int64_t processors = platform::activeProcessorCount();
    return processors <= 1 ? 0 : static_cast<std::size_t>(std::clamp<std::int64_t>(processors - 1, 2, 8));
}

ScanSnapshot scan(std::string_view rootURL, const NativeScanOptions& options,
                  const NativeScanCancellation& cancellation, const NativeScanProgressHandler& progress,
                  const PartialResultHandler& partialResult) {
    return scan(rootURL, options, cancellation, progress, partialResult, defaultPrefetchWorkers());
}

namespace {

ScanSnapshot scanUnguarded(std::string_view rootURL, const NativeScanOptions& options,
                           const NativeScanCancellation& cancellation, const NativeScanProgressHandler& progress,
                           const PartialResultHandler& partialResult, std::size_t prefetchWorkers) {
    WalkState s;

    // Root: standardised, links resolved; a root that realpath cannot resolve stays as written.
    const std::string normalized = platform::lexicallyNormalized(rootURL);
    if (normalized.empty()) {
        throw NativeScanError(NativeScanError::Kind::rootIsNotDirectory);
    }
    s.rootPath = platform::realPath(normalized).value_or(normalized);
    const auto rootFacts = platform::itemFacts(s.rootPath);
    if (!rootFacts || !rootFacts->isDirectory()) {
        throw NativeScanError(NativeScanError::Kind::rootIsNotDirectory);
    }

    // Probes; each failure is swallowed.
    const auto volume = platform::volumeFacts(s.rootPath);
    if (volume) {
        s.rootValues = RootValues{*rootFacts, *volume};
        s.volumeUUID = volume->uuid;
    }
    const bool isNotLocal = volume && !volume->isLocal;
    if (const auto& cachePath = options.contentHashCacheURL()) {
        try {
            s.hashCache = std::make_unique<ContentHashCache>(*cachePath);
        } catch (...) {
            s.hashCache.reset();  // scan without a cache, as if none was asked for
        }
    }
    s.workerLimit = isNotLocal ? 12 : std::clamp<std::int64_t>(platform::activeProcessorCount() - 2, 1, 4);

    walk(s, options, cancellation, progress, prefetchWorkers);

    // ----- Assembly -----
    const NumberLocale locale = NumberLocale::current();
    const std::string scanID = "scan-" + randomUUID();
    const Timestamp scanTime = Timestamp::now();
    const std::vector<FileDraft> visualFiles = s.collector.takeFinalizedFiles();
    // Its copies are no longer needed; their memory serves the nodes built next.
    std::unordered_map<std::string, std::vector<FileDraft>>().swap(s.collector.filesByParent);

    const bool isVolumeScan = s.rootValues && s.rootValues->volume.isVolumeRoot;
    const auto rootAggregate = s.aggregates.find(s.rootPath);
    const std::int64_t scannedAllocatedBytes =
        rootAggregate != s.aggregates.end() ? rootAggregate->second.allocatedBytes : s.allocatedTotal;
    std::int64_t freeBytes = 0;
    std::int64_t capacityBytes = scannedAllocatedBytes;
    if (isVolumeScan) {
        freeBytes = std::max<std::int64_t>(s.rootValues->volume.availableCapacityBytes, 0);
        const std::int64_t sum = std::max<std::int64_t>(saturatingAdd(scannedAllocatedBytes, freeBytes), 0);
        const std::int64_t total = s.rootValues->volume.totalCapacityBytes;
        capacityBytes = total > 0 ? std::max(total, sum) : sum;
    }

    std::vector<std::string> notes;
    if (s.duplicateLimitReached) {
        notes.push_back(note("scan.note.duplicate_limit",
                             "Die exakte Duplikatprüfung wurde zum Schutz des Arbeitsspeichers auf %@ Dateien begrenzt. "
                             "Für vollständige Ergebnisse bitte einen kleineren Ordner scannen.",
                             {options.maximumExactDuplicateCandidates()}, locale));
    }
    if (s.folderLimitReached) {
        notes.push_back(note("scan.note.folder_limit",
                             "Die Prüfung identischer Ordnerbäume wurde bei %@ Elementen beendet. Für diese Analyse "
                             "bitte einen kleineren Ordner scannen.",
                             {s.folderLimitCount}, locale));
    }
    const bool analyzes = analyzesDuplicates(options.duplicateVerification());
    if (!analyzes) {
        constexpr std::string_view displayOnly =
            "Nur-Anzeige-Scan: Die Speicherbelegung wurde vollständig erfasst, Duplikate und identische Ordnerbäume "
            "wurden nicht gesucht.";
        notes.push_back(note(displayOnly, displayOnly, {}, locale));
    }
    if (s.collector.didDropFiles || s.visualDrop) {
        notes.push_back(note("scan.note.visual_limit",
                             "Die Treemap hält höchstens %@ Ordner und %@ einzelne Dateien im Arbeitsspeicher; "
                             "Gesamtgrößen und Anzahlen bleiben vollständig.",
                             {options.maximumVisualDirectoryNodes(), options.maximumVisualFileNodes()}, locale));
    }

    auto coverage = [&s] {
        const std::int64_t seen = s.acceptedItems + s.inaccessibleCount;
        return seen == 0 ? 100.0 : static_cast<double>(s.acceptedItems) / static_cast<double>(seen) * 100.0;
    };

    const std::optional<std::string> volumeIdentifier =
        s.rootValues ? std::optional(s.rootValues->volume.identifier) : std::nullopt;
    const std::optional<std::string> volumeName =
        s.rootValues ? std::optional(s.rootValues->volume.name) : std::nullopt;
    const std::string scanVolumeID = volumeID(volumeIdentifier);
    const std::string rootName = [&] {
        const std::string_view last = platform::lastPathComponent(s.rootPath);
        return last.empty() ? s.rootPath : std::string(last);
    }();

    std::unordered_map<std::string, DuplicateSummary> duplicateSummaries;
    std::unordered_map<std::string, FolderMatchSummary> folderMatches;
    const ExactDirectoryAnalysis* directoryForNodes = nullptr;

    auto buildNodes = [&] {
        std::vector<ScanNode> nodes;
        nodes.reserve(s.aggregateOrder.size() + visualFiles.size());
        for (const DirectoryAggregate* aggregate : s.aggregateOrder) {
            if (aggregate->depth < 0 || aggregate->depth > options.maximumVisualDepth()) {
                continue;
            }
            std::optional<DirectoryFingerprint> fingerprint;
            std::optional<FolderMatchSummary> match;
            if (directoryForNodes) {
                if (const auto it = directoryForNodes->fingerprintsByPath.find(aggregate->path);
                    it != directoryForNodes->fingerprintsByPath.end()) {
                    fingerprint = it->second;
                }
                if (const auto it = folderMatches.find(aggregate->path); it != folderMatches.end()) {
                    match = it->second;
                }
            }
            nodes.push_back(aggregate->node(fingerprint, match, scanVolumeID));
        }
        for (const FileDraft& file : visualFiles) {
            std::optional<DuplicateSummary> duplicate;
            if (const auto it = duplicateSummaries.find(file.path); it != duplicateSummaries.end()) {
                duplicate = it->second;
            }
            nodes.push_back(file.node(duplicate, scanVolumeID));
        }
        nodes = compactChildren(std::move(nodes), options.maximumChildrenPerDirectory(), locale);
        return addingFreeCapacityNode(std::move(nodes), isVolumeScan, freeBytes, volumeIdentifier, volumeName,
                                      s.rootPath);
    };

    auto snapshotWith = [&](std::vector<ScanNode> nodes, std::vector<KPIValue> kpis, std::vector<NextBestAction> actions) {
        ScanSnapshot snapshot;
        snapshot.scanID = scanID;
        snapshot.rootName = rootName;
        snapshot.rootPath = pathHint(s.rootPath);
        snapshot.volumeName = volumeName ? *volumeName : rootName;
        snapshot.scannedAt = scanTime;
        snapshot.totalCapacityBytes = capacityBytes;
        snapshot.scannedAllocatedBytes = scannedAllocatedBytes;
        snapshot.freeImmediateBytes = freeBytes;
        snapshot.totalFileCount = s.regularFiles;
        snapshot.totalFolderCount = s.folderCount;
        if (!notes.empty()) {
            snapshot.analysisNotes = notes;
        }
        snapshot.nodes = std::move(nodes);
        snapshot.kpis = std::move(kpis);
        snapshot.actions = std::move(actions);
        return snapshot;
    };

    const ExactDuplicateAnalysis emptyDuplicates;
    const ExactDirectoryAnalysis emptyDirectories;

    if (partialResult) {
        std::vector<ScanNode> nodes = buildNodes();
        std::vector<KPIValue> kpis = scanKPIs(scannedAllocatedBytes, nodes, coverage(), s.inaccessibleCount,
                                              emptyDuplicates, emptyDirectories,
                                              options.minimumExactDuplicateFileSize(), locale);
        partialResult(snapshotWith(std::move(nodes), std::move(kpis), {}));
    }

    // Duplicate detection.
    ExactDuplicateAnalysis duplicates;
    if (options.analyzeExactDuplicates() && analyzes) {
        ExactDuplicateAnalyzer::ProgressHandler duplicateProgress;
        if (progress) {
            duplicateProgress = [&progress](DuplicateAnalysisStage stage, std::int64_t processed, std::int64_t files,
                                            std::int64_t bytes, const std::string& path, std::int64_t groups,
                                            std::int64_t redundant) {
                const bool verifying = stage == DuplicateAnalysisStage::verifying;
                progress(NativeScanProgress{
                    verifying ? NativeScanStage::verifyingDuplicates : NativeScanStage::screeningDuplicates, files,
                    processed, bytes, pathHint(path), verifying ? std::optional(groups) : std::nullopt,
                    verifying ? std::optional(redundant) : std::nullopt});
            };
        }
        duplicates = ExactDuplicateAnalyzer::analyze(s.candidates, options.duplicateVerification(), s.workerLimit,
                                                     s.hashCache.get(), s.volumeUUID, cancellation, duplicateProgress);
        s.inaccessibleCount += duplicates.unreadableFiles;
    }
    std::vector<DuplicateFileCandidate>().swap(s.candidates);
    if (s.hashCache && duplicates.hashedFiles + duplicates.hashCacheHits >= 1) {
        notes.push_back(note("scan.note.hash_cache", "Prüfsummen-Cache: %@ übernommen, %@ neu berechnet.",
                             {duplicates.hashCacheHits, duplicates.hashedFiles}, locale));
    }

    // Identical folder trees.
    ExactDirectoryAnalysis directories;
    if (s.entriesActive && analyzes) {
        ExactDirectoryAnalyzer::ProgressHandler folderProgress;
        if (progress) {
            const auto entryCount = static_cast<std::int64_t>(s.entries.size());
            folderProgress = [&progress, entryCount](std::int64_t files, std::int64_t bytes, const std::string& path) {
                progress(NativeScanProgress{NativeScanStage::fingerprintingDirectories, entryCount, files, bytes,
                                            pathHint(path), std::nullopt, std::nullopt});
            };
        }
        const std::vector<DirectoryFingerprintEntry> entries = s.entries.build(s.rootVolumeText);
        s.entries.discard();
        directories = ExactDirectoryAnalyzer::analyze(entries, duplicates.contentHashesByPath, s.hashCache.get(),
                                                      s.volumeUUID, cancellation, folderProgress);
        s.inaccessibleCount += directories.unreadableFiles;
    }
    s.entries.discard();

    // Findings onto files and folders.
    for (const ExactDuplicateGroup& group : duplicates.groups) {
        if (group.members.empty()) {
            continue;
        }
        const DuplicateSummary summary{group.id, static_cast<std::int64_t>(group.members.size()),
                                       group.logicalBytesPerCopy, 100};
        for (const DuplicateFileCandidate& member : group.members) {
            duplicateSummaries.insert_or_assign(member.path, summary);
            addDuplicateBytes(group.logicalBytesPerCopy, parentOfMember(member.path), s.rootPath, s.aggregates);
        }
    }
    for (const ExactDirectoryGroup& group : directories.groups) {
        for (const std::string& path : group.paths) {
            FolderMatchSummary match;
            match.groupID = group.id;
            match.kind = FolderMatchKind::exactDirectoryTree;
            for (const std::string& peer : group.paths) {
                if (peer != path) {
                    match.peerNodeIDs.push_back("node-" + stableID(peer));
                }
            }
            match.sharedBytes = group.logicalBytesPerRoot;
            match.sourceCoveredPercent = 100;
            match.targetCoveredPercent = 100;
            match.isMaximalRoot = group.isMaximal;
            folderMatches.insert_or_assign(path, std::move(match));
        }
    }

    if (progress) {
        progress(NativeScanProgress{NativeScanStage::aggregating, s.acceptedItems, s.regularFiles, s.allocatedTotal,
                                    pathHint(s.rootPath), std::nullopt, std::nullopt});
    }

    directoryForNodes = &directories;
    std::vector<ScanNode> nodes = buildNodes();
    std::vector<KPIValue> kpis = scanKPIs(scannedAllocatedBytes, nodes, coverage(), s.inaccessibleCount, duplicates,
                                          directories, options.minimumExactDuplicateFileSize(), locale);

    std::vector<NextBestAction> actions = directoryActions(directories.maximalGroups(), locale);
    {
        std::vector<NextBestAction> files = fileActions(duplicates.groups, locale);
        actions.insert(actions.end(), std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));
    }
    {
        std::vector<NextBestAction> reclaim =
            reclaimableActions(actionableReclaimableFolders(s.reclaimable, s.aggregates), s.aggregates, locale);
        actions.insert(actions.end(), std::make_move_iterator(reclaim.begin()), std::make_move_iterator(reclaim.end()));
        std::vector<NextBestAction> advisories =
            advisoryActions(s.aggregates, visualFiles, s.referenceTime, options.advisoryMinimumColdBytes(),
                            options.advisoryMinimumOutlierBytes(), locale);
        actions.insert(actions.end(), std::make_move_iterator(advisories.begin()),
                       std::make_move_iterator(advisories.end()));
    }

    return snapshotWith(std::move(nodes), std::move(kpis), rankedActions(std::move(actions)));
}

} // namespace

ScanSnapshot scan(std::string_view rootURL, const NativeScanOptions& options,
                  const NativeScanCancellation& cancellation, const NativeScanProgressHandler& progress,
                  const PartialResultHandler& partialResult, std::size_t prefetchWorkers) {
    try {
        return scanUnguarded(rootURL, options, cancellation, progress, partialResult, prefetchWorkers);
    } catch (const std::bad_alloc&) {
        // Whatever the walk or the analyses held is released by now; the caller gets a clear
        // error instead of an exception it cannot explain.
        throw Error(QVStrings::value(kOutOfMemoryText));
    }
}

} // namespace quorvane::NativeFileScanner
