#include "engine/scan/duplicate_inputs.h"

#include <algorithm>
#include <utility>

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

} // namespace

// ----- LargestCandidates -----

void LargestCandidates::start(std::size_t limit, std::size_t reserve) {
    m_limit = limit;
    m_heap.reserve(reserve);
    m_kept.reserve(reserve);
}

bool LargestCandidates::admits(std::int64_t logicalBytes) const {
    return m_heap.size() < m_limit || (!m_heap.empty() && m_heap.front().logicalBytes < logicalBytes);
}

bool LargestCandidates::add(std::string_view path, std::int64_t logicalBytes, std::int64_t allocatedBytes,
                            const platform::ItemFacts& identity, std::optional<std::int64_t> modifiedAtNs) {
    const bool evicts = m_heap.size() >= m_limit;
    std::size_t slot = m_kept.size();
    if (evicts) {
        std::pop_heap(m_heap.begin(), m_heap.end(), keepsBefore);
        slot = m_heap.back().slot;
        m_heap.pop_back();
    } else {
        m_kept.emplace_back();
    }
    Kept& kept = m_kept[slot];
    kept.path.assign(path);
    kept.logicalBytes = logicalBytes;
    kept.allocatedBytes = allocatedBytes;
    kept.device = identity.device;
    kept.inode = identity.inode;
    kept.modifiedAtNs = modifiedAtNs;
    m_heap.push_back(Key{logicalBytes, m_met++, slot});
    std::push_heap(m_heap.begin(), m_heap.end(), keepsBefore);
    return evicts;
}

std::vector<DuplicateFileCandidate> LargestCandidates::take(const std::string& volumeText) {
    std::sort(m_heap.begin(), m_heap.end(), [](const Key& a, const Key& b) { return a.order < b.order; });
    std::vector<DuplicateFileCandidate> out;
    out.reserve(m_heap.size());
    for (const Key& key : m_heap) {
        Kept& kept = m_kept[key.slot];
        platform::ItemFacts facts;
        facts.device = kept.device;
        facts.inode = kept.inode;
        out.push_back(DuplicateFileCandidate{std::move(kept.path), kept.logicalBytes, kept.allocatedBytes,
                                             volumeText + ":" + platform::fileIdentifierText(facts),
                                             kept.modifiedAtNs});
    }
    std::vector<Key>().swap(m_heap);
    std::vector<Kept>().swap(m_kept);
    return out;
}

// `a` is kept in preference to `b`; the heap's top is the one kept last.
bool LargestCandidates::keepsBefore(const Key& a, const Key& b) {
    if (a.logicalBytes != b.logicalBytes) {
        return a.logicalBytes > b.logicalBytes;
    }
    return a.order < b.order;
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
                         const std::optional<std::string>& symlinkTarget) {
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
    r.hasIdentity = identity != nullptr;
    if (identity) {
        r.device = identity->device;
        r.inode = identity->inode;
    }
    r.modifiedAt = item.modifiedAt;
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

// ----- DuplicateInputs -----

DuplicateInputs::DuplicateInputs(const NativeScanOptions& options, const std::string& rootPath,
                                 std::string_view rootName, std::optional<Timestamp> rootModified,
                                 std::string volumeText)
    : m_volumeText(std::move(volumeText)), m_collectCandidates(options.analyzeExactDuplicates),
      m_minimumCandidateSize(options.minimumExactDuplicateFileSize),
      m_maxEntries(static_cast<std::size_t>(std::max<std::int64_t>(options.maximumDirectoryFingerprintEntries, 0))) {
    m_heap.start(static_cast<std::size_t>(std::max<std::int64_t>(options.maximumExactDuplicateCandidates, 0)),
                 reserveFor(options.maximumExactDuplicateCandidates));
    m_entries.start(DirectoryFingerprintEntry{rootPath, std::nullopt, std::string(rootName), NodeKind::directory, 0,
                                              std::nullopt, rootModified, std::nullopt},
                    reserveFor(options.maximumDirectoryFingerprintEntries), m_maxEntries);
}

void DuplicateInputs::add(const WalkItem& item, const std::optional<std::string>& symlinkTarget) {
    const platform::ItemFacts& facts = *item.facts;
    if (m_entriesActive) {
        // The analysis holds every entry's full path: a tree so deep that those pass the byte
        // budget ends the collection as the entry limit does.
        if (m_entries.size() >= m_maxEntries || m_entries.pathBytes() + item.path.size() > kMaximumEntryPathBytes) {
            m_entriesAtLimit = static_cast<std::int64_t>(m_entries.size());
            m_entries.discard();
            m_entriesActive = false;
            m_entryLimitReached = true;
        } else {
            // Folders carry their identity too: two views of one folder (a bind mount) are one folder.
            m_entries.add(item, item.kind == NodeKind::symlink ? nullptr : &facts,
                          item.kind == NodeKind::symlink ? symlinkTarget : std::nullopt);
        }
    }
    if (item.kind == NodeKind::file && m_collectCandidates && item.logicalBytes >= m_minimumCandidateSize) {
        if (!m_heap.admits(item.logicalBytes)) {
            m_candidateLimitReached = true;
        } else if (m_heap.add(item.path, item.logicalBytes, item.allocatedBytes, facts,
                              item.modifiedAt ? nanosecondsSince1970(*item.modifiedAt) : std::nullopt)) {
            m_candidateLimitReached = true;
        }
    }
}

void DuplicateInputs::finishWalk() { m_candidates = m_heap.take(m_volumeText); }

void DuplicateInputs::releaseCandidates() { std::vector<DuplicateFileCandidate>().swap(m_candidates); }

} // namespace quorvane
