#include "engine/scan/duplicate_inputs.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "engine/support/parallel_for.h"
#include "engine/support/repeated_values.h"

namespace quorvane {

namespace {

// The lists are reserved up front for the smaller of their limit and this many elements.
constexpr std::size_t kReserveLimit = 16384;
// Full paths of the fingerprint entries handed to the folder-tree analysis: 75,000 entries of
// about 900 bytes each. Ordinary trees stay far below; a chain thousands of folders deep does not.
constexpr std::size_t kMaximumEntryPathBytes = std::size_t{64} << 20;

std::size_t reserveFor(std::int64_t limit) {
    return static_cast<std::size_t>(std::clamp<std::int64_t>(limit, 0, static_cast<std::int64_t>(kReserveLimit)));
}

// The indices of the `listed` files handed on, in walk order: those `isKept` takes, or with
// `sharedSizesOnly` those of them whose size (`sizeOf`) another kept one has. `reserve` is the
// number expected.
template <typename IsKept, typename SizeOf>
std::vector<std::size_t> handedIndices(std::size_t listed, std::size_t reserve, bool sharedSizesOnly,
                                       const IsKept& isKept, const SizeOf& sizeOf) {
    std::vector<std::size_t> handed;
    handed.reserve(reserve);
    if (!sharedSizesOnly) {
        for (std::size_t i = 0; i < listed; ++i) {
            if (isKept(i)) {
                handed.push_back(i);
            }
        }
        return handed;
    }
    // The kept files, then those whose size another kept one has.
    std::vector<std::size_t> kept;
    std::vector<std::int64_t> sizes;
    kept.reserve(reserve);
    sizes.reserve(reserve);
    for (std::size_t i = 0; i < listed; ++i) {
        if (isKept(i)) {
            kept.push_back(i);
            sizes.push_back(sizeOf(i));
        }
    }
    const std::vector<bool> shared = repeatedValues(sizes);
    for (std::size_t k = 0; k < kept.size(); ++k) {
        if (shared[k]) {
            handed.push_back(kept[k]);
        }
    }
    return handed;
}

} // namespace

// ----- LargestCandidates -----

void LargestCandidates::start(std::size_t limit) {
    m_limit = limit;
    m_kept.reserve(std::min(limit, kReserveLimit));
}

bool LargestCandidates::add(std::string_view path, std::string_view folder, std::int64_t logicalBytes,
                            std::int64_t allocatedBytes, const platform::ItemFacts& identity,
                            std::optional<std::int64_t> modifiedAtNs) {
    if (m_limit == 0) {
        return false;
    }
    // Half the limit again gathers before the list is cut back: each cut costs a pass over the
    // list, so it comes once per half a limit's files at most.
    const std::size_t gathered = m_limit + std::max<std::size_t>(m_limit / 2, 1);
    if (m_kept.size() == m_kept.capacity()) {
        // Past the first reservation the list is likely to run up to its limit: grow in large
        // steps rather than through doublings that copy it and touch new memory each time.
        m_kept.reserve(std::min(m_kept.capacity() * 8 + 1, gathered));
    }
    populateBeforeAppend(m_keptFrontier, m_kept);
    Kept& kept = m_kept.emplace_back();
    // The walk offers a folder's files one after another: its text is written once for them.
    std::string_view rest = path;
    if (!folder.empty() && folder.size() < path.size() && path.starts_with(folder)) {
        if (m_folders.size() == 0 || m_folders.view(m_folderOffset, m_folderLength) != folder) {
            m_folderOffset = m_folders.append(folder);
            m_folderLength = folder.size();
        }
        kept.folderOffset = m_folderOffset;
        kept.folderLength = static_cast<std::uint32_t>(m_folderLength);
        rest = path.substr(folder.size());
    }
    kept.pathOffset = m_paths.append(rest);
    kept.pathLength = static_cast<std::uint32_t>(rest.size());
    kept.logicalBytes = logicalBytes;
    kept.allocatedBytes = allocatedBytes;
    kept.device = identity.device;
    kept.inode = identity.inode;
    kept.modifiedAtNs = modifiedAtNs;
    kept.links = identity.links;
    if (m_kept.size() >= gathered) {
        keepLargest();
    }
    return ++m_offered > m_limit;
}

LargestCandidates::Key LargestCandidates::lastKept() {
    m_keys.resize(m_kept.size());
    for (std::size_t i = 0; i < m_kept.size(); ++i) {
        m_keys[i] = Key{m_kept[i].logicalBytes, i};
    }
    // Larger first, the earlier first among equals: a total order, so the files kept do not depend
    // on when the list was cut.
    std::nth_element(m_keys.begin(), m_keys.begin() + static_cast<std::ptrdiff_t>(m_limit - 1), m_keys.end(),
                     [](const Key& a, const Key& b) {
                         return a.logicalBytes != b.logicalBytes ? a.logicalBytes > b.logicalBytes : a.index < b.index;
                     });
    return m_keys[m_limit - 1];
}

bool LargestCandidates::keeps(std::size_t index, const Key& last) const {
    const std::int64_t size = m_kept[index].logicalBytes;
    return size > last.logicalBytes || (size == last.logicalBytes && index <= last.index);
}

void LargestCandidates::keepLargest() {
    if (m_kept.size() <= m_limit) {
        return;
    }
    const Key last = lastKept();
    // In walk order each kept path moves only towards the front, never over one not yet moved.
    std::size_t out = 0;
    std::size_t end = 0;
    for (std::size_t i = 0; i < m_kept.size(); ++i) {
        if (!keeps(i, last)) {
            continue;
        }
        const Kept& k = m_kept[i];
        if (k.pathOffset != end) {
            std::memmove(m_paths.data() + end, m_paths.data() + k.pathOffset, k.pathLength);
        }
        m_kept[out] = k;
        m_kept[out].pathOffset = end;
        end += k.pathLength;
        ++out;
    }
    m_kept.resize(out);
    m_paths.truncate(end);
    m_hasFloor = true;
    m_floor = last.logicalBytes;
}

std::vector<DuplicateFileCandidate> LargestCandidates::take(const std::string& volumeText, std::size_t threads,
                                                            bool sharedSizesOnly) {
    // The last cut is not made: the files it would give up are only passed over, and the paths of
    // those kept are read where they stand.
    // A list within the limit keeps all: nothing stands after the least key there is.
    const Key cut = m_kept.size() > m_limit ? lastKept() : Key{std::numeric_limits<std::int64_t>::min(), SIZE_MAX};
    const std::vector<std::size_t> handed = handedIndices(
        m_kept.size(), std::min(m_kept.size(), m_limit), sharedSizesOnly, [&](std::size_t i) { return keeps(i, cut); },
        [&](std::size_t i) { return m_kept[i].logicalBytes; });
    const std::size_t count = handed.size();
    // Paths stand in the arena in the order the files were met, as they are handed on: each part
    // then reads a stretch of the arena of its own and gives its pages back behind it, so the
    // copies take the arena's place rather than coming on top of it.
    // Each copy touches new memory, which costs a page fault per page made: parts on several
    // threads take those in parallel.
    constexpr std::size_t kCandidatesPerPart = 1024;
    // Pages go back in steps of this many bytes: each step makes every processor running one of
    // the process's threads drop its address translations, which costs far more in a virtual
    // machine than a few megabytes held a moment longer.
    constexpr std::size_t kDiscardBytes = std::size_t{2} << 20;
    const std::size_t workers = std::max<std::size_t>(threads, 1);
    // The list's pages are first written by the parts' threads, each its own stretch, before the
    // list is made over them: made by this thread alone, their faults came one after another.
    std::vector<DuplicateFileCandidate> out;
    out.reserve(count);
    parallelForRanges(count, kCandidatesPerPart, workers, [&](std::size_t first, std::size_t last) {
        std::memset(reinterpret_cast<char*>(out.data() + first), 0, (last - first) * sizeof(DuplicateFileCandidate));
    });
    out.resize(count);
    parallelForRanges(count, kCandidatesPerPart, workers, [&](std::size_t first, std::size_t last) {
        std::size_t discarded = m_kept[handed[first]].pathOffset;
        for (std::size_t i = first; i < last; ++i) {
            const Kept& kept = m_kept[handed[i]];
            platform::ItemFacts facts;
            facts.device = kept.device;
            facts.inode = kept.inode;
            DuplicateFileCandidate& candidate = out[i];
            candidate.path.reserve(kept.folderLength + kept.pathLength);
            candidate.path.append(m_folders.view(kept.folderOffset, kept.folderLength))
                .append(m_paths.view(kept.pathOffset, kept.pathLength));
            candidate.logicalBytes = kept.logicalBytes;
            candidate.allocatedBytes = kept.allocatedBytes;
            candidate.identityKey = platform::identityKeyText(volumeText, facts);
            candidate.modifiedAtNs = kept.modifiedAtNs;
            candidate.links = kept.links;
            if (kept.pathOffset - discarded >= kDiscardBytes) {
                m_paths.discardRange(discarded, kept.pathOffset);
                discarded = kept.pathOffset;
            }
        }
    });
    std::vector<Kept>().swap(m_kept);
    std::vector<Key>().swap(m_keys);
    m_paths.release();
    m_folders.release();
    return out;
}

// ----- PendingEntries -----

void PendingEntries::start(DirectoryFingerprintEntry root, std::size_t reserve, std::size_t limit) {
    m_root = std::move(root);
    m_limit = limit;
    m_records.reserve(reserve);
    m_text.reserve(reserve * 16);
    m_pathBytes = m_root.path.size();
}

void PendingEntries::add(const WalkItem& item, const platform::ItemFacts* identity,
                         const std::optional<std::string>& symlinkTarget, bool neverCompared) {
    if (m_records.size() == m_records.capacity()) {
        // Past the first reservation the list is likely to run up to its limit: grow in large
        // steps rather than through doublings that copy it each time.
        m_records.reserve(std::min(m_records.capacity() * 8 + 1, std::max<std::size_t>(m_limit, 1)));
    }
    const auto level = static_cast<std::size_t>(std::max<std::int64_t>(item.depth, 0));
    Record r;
    r.parent = level == 0 || level > m_folders.size() ? kRoot : m_folders[level - 1];
    r.nameOffset = m_text.size();
    r.nameLength = static_cast<std::uint32_t>(item.name.size());
    r.kind = item.kind;
    r.logicalBytes = item.logicalBytes;
    r.allocatedBytes = item.allocatedBytes;
    r.hasIdentity = identity != nullptr;
    r.neverCompared = neverCompared;
    if (identity) {
        r.device = identity->device;
        r.inode = identity->inode;
        if (item.kind == NodeKind::file) {
            r.links = identity->links;
        }
    }
    r.modifiedAt = item.modifiedAt;
    populateBeforeAppend(m_textFrontier, m_text, item.name.size());
    m_text.append(item.name);
    if (symlinkTarget) {
        r.hasTarget = true;
        r.targetLength = static_cast<std::uint32_t>(symlinkTarget->size());
        m_text.append(*symlinkTarget);
    }
    if (item.kind == NodeKind::directory || item.kind == NodeKind::package) {
        m_folders.resize(level + 1);
        m_folders[level] = static_cast<std::uint32_t>(m_records.size());
    }
    populateBeforeAppend(m_recordsFrontier, m_records);
    m_records.push_back(r);
    m_pathBytes += item.path.size();
}

void PendingEntries::discard() {
    std::vector<Record>().swap(m_records);
    std::vector<std::uint32_t>().swap(m_folders);
    std::string().swap(m_text);
}

std::vector<DirectoryFingerprintEntry> PendingEntries::build(const std::string& volumeText) const {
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
            identityKey = platform::identityKeyText(volumeText, facts);
        }
        std::optional<std::string> target;
        if (r.hasTarget) {
            target = std::string(m_text.data() + r.nameOffset + r.nameLength, r.targetLength);
        }
        std::string parent = parentPath;
        out.push_back(DirectoryFingerprintEntry{std::move(path), std::move(parent), std::string(name), r.kind,
                                                r.logicalBytes, std::move(identityKey), r.modifiedAt, std::move(target),
                                                r.allocatedBytes, r.neverCompared, r.links});
    }
    return out;
}

// ----- DuplicateInputs -----

DuplicateInputs::DuplicateInputs(const NativeScanOptions& options, const std::string& rootPath,
                                 std::string_view rootName, std::optional<Timestamp> rootModified,
                                 std::string volumeText, bool keep)
    : m_volumeText(std::move(volumeText)), m_keep(keep), m_countedPathBytes(rootPath.size()),
      m_candidateLimit(static_cast<std::size_t>(std::max<std::int64_t>(options.maximumExactDuplicateCandidates, 0))),
      m_collectCandidates(options.analyzeExactDuplicates),
      m_minimumCandidateSize(options.minimumExactDuplicateFileSize),
      m_maxEntries(static_cast<std::size_t>(std::max<std::int64_t>(options.maximumDirectoryFingerprintEntries, 0))) {
    if (!m_keep) {
        return;
    }
    m_largest.start(m_candidateLimit);
    m_entries.start(DirectoryFingerprintEntry{rootPath, std::nullopt, std::string(rootName), NodeKind::directory, 0,
                                              std::nullopt, rootModified, std::nullopt},
                    reserveFor(options.maximumDirectoryFingerprintEntries), m_maxEntries);
}

void DuplicateInputs::addTrashFolder(const WalkItem& item) { addEntry(item, std::nullopt, true); }

void DuplicateInputs::addEntry(const WalkItem& item, const std::optional<std::string>& symlinkTarget,
                               bool neverCompared) {
    const platform::ItemFacts& facts = *item.facts;
    if (m_entriesActive) {
        // The analysis holds every entry's full path: a tree so deep that those pass the byte
        // budget ends the collection as the entry limit does.
        const std::size_t entries = m_keep ? m_entries.size() : m_countedEntries;
        const std::size_t pathBytes = m_keep ? m_entries.pathBytes() : m_countedPathBytes;
        if (entries >= m_maxEntries || pathBytes + item.path.size() > kMaximumEntryPathBytes) {
            m_entriesAtLimit = static_cast<std::int64_t>(entries);
            m_entries.discard();
            m_entriesActive = false;
            m_entryLimitReached = true;
        } else if (!m_keep) {
            ++m_countedEntries;
            m_countedPathBytes += item.path.size();
        } else {
            // Folders carry their identity too: two views of one folder (a bind mount) are one folder.
            m_entries.add(item, item.kind == NodeKind::symlink ? nullptr : &facts,
                          item.kind == NodeKind::symlink ? symlinkTarget : std::nullopt, neverCompared);
        }
    }
}

void DuplicateInputs::add(const WalkItem& item, const std::optional<std::string>& symlinkTarget) {
    addEntry(item, symlinkTarget, false);
    const platform::ItemFacts& facts = *item.facts;
    if (item.kind == NodeKind::file && m_collectCandidates && item.logicalBytes >= m_minimumCandidateSize) {
        if (!m_keep) {
            // Kept, the largest files would have given one up for the one past the limit.
            m_candidateLimitReached = m_candidateLimitReached || ++m_countedCandidates > m_candidateLimit;
        } else if (!m_largest.admits(item.logicalBytes)) {
            m_candidateLimitReached = true;
        } else if (m_largest.add(item.path, item.parentPath, item.logicalBytes, item.allocatedBytes, facts,
                                 item.modifiedAt ? nanosecondsSince1970(*item.modifiedAt) : std::nullopt)) {
            m_candidateLimitReached = true;
        }
    }
}

void DuplicateInputs::finishWalk(std::size_t threads) {
    // A file whose size no other kept file has cannot have a duplicate: it is not handed on.
    m_candidates = m_largest.take(m_volumeText, threads, true);
}

void DuplicateInputs::releaseCandidates() { std::vector<DuplicateFileCandidate>().swap(m_candidates); }

} // namespace quorvane
