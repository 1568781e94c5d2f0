#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/duplicates/directory_fingerprint_entry.h"
#include "engine/duplicates/duplicate_file_candidate.h"
#include "engine/model/node_kind.h"
#include "engine/platform/item_facts.h"
#include "engine/support/byte_arena.h"
#include "engine/support/page_population.h"
#include "engine/support/timestamp.h"
#include "engine/vocabulary/native_scan_options.h"

namespace quorvane {

// One item of a walk as every collector of the scan sees it.
struct WalkItem {
    std::string_view path;
    std::string_view name;
    std::string_view parentPath;
    std::int64_t depth = 0; // 0 directly in the root
    NodeKind kind = NodeKind::file;
    const platform::ItemFacts* facts = nullptr;
    std::optional<Timestamp> modifiedAt;
    std::int64_t logicalBytes = 0;   // 0 for folders
    std::int64_t allocatedBytes = 0; // 0 for folders and for further names of a file already counted
};

// The largest duplicate candidates met so far, at most `limit` of them: the biggest files hold the
// space worth finding, so a tree with more qualifying files than the limit keeps those, not the
// first ones the walk met. Walk order settles ties (the earlier file stays) and is the order handed
// on. Files are appended in walk order; whenever half the limit again has gathered, only the
// largest `limit` are kept and the smallest kept size becomes the floor below which (ties
// included, as they came later) nothing more is taken: a few integers and one path copied per
// file, where a heap reordered itself through the whole list for each file it took.
class LargestCandidates {
public:
    // `limit` 0 keeps nothing.
    void start(std::size_t limit);
    // Whether a file of this size could be among the largest; when not, it is refused without
    // building it.
    bool admits(std::int64_t logicalBytes) const { return m_limit > 0 && (!m_hasFloor || logicalBytes > m_floor); }
    // Adds an admitted file; true once more files were offered than the limit keeps, so that one
    // is given up. Identity keys are built only for the files kept at the end. `folder`, the path
    // of the file's folder, is kept once for a run of files in it when the path begins with it.
    bool add(std::string_view path, std::string_view folder, std::int64_t logicalBytes, std::int64_t allocatedBytes,
             const platform::ItemFacts& identity, std::optional<std::int64_t> modifiedAtNs);
    // The kept candidates in walk order, identity keys reading `volumeText` + ":" + dev:ino, made
    // on up to `threads` threads; with `sharedSizesOnly` only those whose size another kept one
    // has. The list is left empty.
    std::vector<DuplicateFileCandidate> take(const std::string& volumeText, std::size_t threads = 1,
                                             bool sharedSizesOnly = false);

private:
    // Paths stand in two arenas rather than a string each: no allocation per file, and the arenas'
    // pages are touched once however they grow. A path is its folder's text, kept once for each run
    // of files in that folder, and the rest of it, in the order of the list: of the hundreds of
    // thousands of files a large tree offers, only the names are written per file.
    struct Kept {
        std::size_t pathOffset = 0;   // the rest of the path, into m_paths
        std::size_t folderOffset = 0; // into m_folders
        std::uint32_t pathLength = 0;
        std::uint32_t folderLength = 0;
        std::int64_t logicalBytes = 0;
        std::int64_t allocatedBytes = 0;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::optional<std::int64_t> modifiedAtNs;
        std::uint32_t links = 1; // st_nlink
    };
    struct Key {
        std::int64_t logicalBytes = 0;
        std::size_t index = 0; // into m_kept: its walk order
    };
    // The last of the largest `m_limit` files of a longer list, in the order larger first, the
    // earlier first among equals; keeps() tells whether a file stands at or before it.
    Key lastKept();
    bool keeps(std::size_t index, const Key& last) const;
    // Keeps the largest `m_limit` of the list, in walk order with their paths moved together, and
    // raises the floor to the smallest of them.
    void keepLargest();
    std::size_t m_limit = 0;
    std::size_t m_offered = 0;
    bool m_hasFloor = false;
    std::int64_t m_floor = 0;
    std::vector<Kept> m_kept; // walk order
    std::vector<Key> m_keys;  // keepLargest's work list, kept for reuse
    ByteArena m_paths;
    ByteArena m_folders;
    std::size_t m_folderOffset = 0; // the last folder kept
    std::size_t m_folderLength = 0;
    // The list grows to its limit in large steps: its pages are populated ahead of its end.
    PopulatedFrontier m_keptFrontier;
};

// Fingerprint entries as the walk collects them: each item's name and the index of its folder's
// entry, with link targets, in one character store, the rest in a small record. Full paths are
// built only when the folder-tree analysis runs, so the walk holds memory linear in the entries
// however deep the tree. A large tree reaches the entry limit and discards everything, so it pays
// no allocation per item for entries it never uses.
class PendingEntries {
public:
    // `root` is the first entry, as it stands.
    void start(DirectoryFingerprintEntry root, std::size_t reserve, std::size_t limit);
    // Entries held, the root's included.
    std::size_t size() const { return m_records.size() + 1; }
    // Bytes the full paths of all entries would take once built.
    std::size_t pathBytes() const { return m_pathBytes; }
    // An item at `depth` below the root; its folder is the last folder added at depth - 1.
    // `neverCompared`: a trash folder, added without what lies inside it.
    void add(const WalkItem& item, const platform::ItemFacts* identity, const std::optional<std::string>& symlinkTarget,
             bool neverCompared = false);
    void discard();
    // The entries in walk order, the root first; identity keys read `volumeText` + ":" + dev:ino.
    std::vector<DirectoryFingerprintEntry> build(const std::string& volumeText) const;

private:
    static constexpr std::uint32_t kRoot = UINT32_MAX;
    struct Record {
        std::size_t nameOffset = 0;
        std::uint32_t parent = kRoot; // index into the records, or the root
        std::uint32_t nameLength = 0;
        std::uint32_t targetLength = 0;
        NodeKind kind = NodeKind::file;
        bool hasIdentity = false;
        bool hasTarget = false;
        bool neverCompared = false;
        std::uint32_t links = 1; // a file's st_nlink, in the padding before logicalBytes
        std::int64_t logicalBytes = 0;
        std::int64_t allocatedBytes = 0;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::optional<Timestamp> modifiedAt;
    };
    DirectoryFingerprintEntry m_root;
    std::size_t m_limit = 0;
    std::size_t m_pathBytes = 0;
    std::vector<Record> m_records;
    std::vector<std::uint32_t> m_folders; // the record of the current folder at each depth
    std::string m_text;
    PopulatedFrontier m_recordsFrontier;
    PopulatedFrontier m_textFrontier;
};

// What the duplicate and folder-tree analyses get from a walk, gathered with the scan's rules and
// limits: candidates (of the largest files of at least the minimum size, those that share their
// size with another) and fingerprint entries (every item, until a limit ends their collection).
class DuplicateInputs {
public:
    // Collects nothing until assigned a collecting one.
    DuplicateInputs() = default;
    // `volumeText` prefixes identity keys ("volume" when the root's volume is unknown). Without
    // `keep` (no analysis will read them: a display-only scan) only the counts are kept, so the
    // limits are reached, and the notes read, exactly as with them.
    DuplicateInputs(const NativeScanOptions& options, const std::string& rootPath, std::string_view rootName,
                    std::optional<Timestamp> rootModified, std::string volumeText, bool keep = true);

    // Whether the item about to be added needs its link target read (entries still collected).
    bool wantsLinkTarget() const { return m_keep && m_entriesActive; }
    void add(const WalkItem& item, const std::optional<std::string>& symlinkTarget);
    // A trash folder: its own entry, marked never to be compared, and nothing else. What lies
    // inside a trash is not added at all (the caller leaves it out): a trashed copy is neither one
    // to keep nor one to remove.
    void addTrashFolder(const WalkItem& item);
    // Called once after the walk.
    void finishWalk(std::size_t threads = 1);

    // In walk order; valid after finishWalk.
    const std::vector<DuplicateFileCandidate>& candidates() const { return m_candidates; }
    void releaseCandidates();
    // The candidates, handed over: none are held after.
    std::vector<DuplicateFileCandidate> takeCandidates() { return std::exchange(m_candidates, {}); }
    bool candidateLimitReached() const { return m_candidateLimitReached; }

    // Absent when a limit ended their collection, or they were only counted.
    bool hasEntries() const { return m_keep && m_entriesActive; }
    std::size_t entryCount() const { return m_keep ? m_entries.size() : m_countedEntries; }
    // Built on demand: the analysis holds them only while it runs.
    std::vector<DirectoryFingerprintEntry> buildEntries() const { return m_entries.build(m_volumeText); }
    void releaseEntries() { m_entries.discard(); }
    bool entryLimitReached() const { return m_entryLimitReached; }
    // Entries held when the limit ended their collection.
    std::int64_t entriesAtLimit() const { return m_entriesAtLimit; }

private:
    void addEntry(const WalkItem& item, const std::optional<std::string>& symlinkTarget, bool neverCompared);

    std::string m_volumeText;
    bool m_keep = true;
    // Without keep: entries (the root included) and their path bytes, and candidates, as counted.
    std::size_t m_countedEntries = 1;
    std::size_t m_countedPathBytes = 0;
    std::size_t m_countedCandidates = 0;
    std::size_t m_candidateLimit = 0;
    bool m_collectCandidates = false;
    std::int64_t m_minimumCandidateSize = 1;
    std::size_t m_maxEntries = 0;
    LargestCandidates m_largest;
    std::vector<DuplicateFileCandidate> m_candidates;
    PendingEntries m_entries;
    bool m_entriesActive = true;
    bool m_candidateLimitReached = false;
    bool m_entryLimitReached = false;
    std::int64_t m_entriesAtLimit = 0;
};

} // namespace quorvane
