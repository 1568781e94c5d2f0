#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/duplicates/directory_fingerprint_entry.h"
#include "engine/duplicates/exact_directory_analyzer.h"
#include "engine/duplicates/tree_metrics.h"
#include "engine/store/content_hash_cache.h"
#include "engine/support/file_reader.h"
#include "engine/support/sha256.h"

// The folder-tree hashing behind ExactDirectoryAnalyzer::analyze, apart from it so that callers of
// analyze alone need not see the content-hash cache.
namespace quorvane::ExactDirectoryAnalyzer {

// The entries of one run linked into a tree. Paths are matched by their exact bytes; the NFC form of
// a name serves only the child order and the name field of the hashes. Refers to `entries`, which
// must outlive it.
struct FolderTree {
    static constexpr std::size_t none = static_cast<std::size_t>(-1);

    explicit FolderTree(const std::vector<DirectoryFingerprintEntry>& entries);
    explicit FolderTree(std::vector<DirectoryFingerprintEntry>&&) = delete; // would outlive its entries

    const std::vector<DirectoryFingerprintEntry>& entries;
    std::unordered_map<std::string_view, std::size_t> entryByPath;
    std::vector<std::vector<std::size_t>> childrenByParent; // by entry index, in canonical child order
    std::vector<std::string> nfcNames;                      // empty where the name already is NFC

    std::size_t find(std::string_view path) const;
    std::string_view hashedName(std::size_t entry) const;
};

// Memos and counters of one run, shared by every folder so nested candidates share their work.
struct FolderTreeState {
    explicit FolderTreeState(const FolderTree& tree);

    std::vector<std::optional<TreeMetrics>> metrics;
    std::vector<std::string> structureHashes; // empty: not computed
    std::vector<std::string> exactHashes;
    // Content hashes by exact path bytes: the caller's map (read in place, never copied) and the
    // hashes obtained in this run, which never repeat a path of the caller's map.
    const std::unordered_map<std::string, std::string>* initialContentHashes = nullptr;
    std::unordered_map<std::string, std::string> contentHashByPath;
    // Hard-link twins share one hash. Seeded from the caller's map on first use, before any write.
    std::unordered_map<std::string, std::string> contentHashByIdentity;
    bool identitiesSeeded = false;
    std::vector<ContentHashCache::Entry> freshHashes;
    std::int64_t hashedFiles = 0;
    std::int64_t hashedBytes = 0;

    std::vector<std::uint8_t> onPath;                         // folders on the current descent, to catch parent cycles
    std::optional<ContentHashCache::ReadSession> cacheReader; // opened at the first lookup of the run
    Sha256 fileHasher;
    std::vector<std::uint8_t> readBuffer;
};

// A folder whose parent links run in a circle (bad input) gets totals (0, 0, 0) and empty hashes, so
// it is never compared; nothing is memoised for it.
TreeMetrics metrics(const FolderTree& tree, std::size_t entry, FolderTreeState& state);
std::string structureHash(const FolderTree& tree, std::size_t entry, FolderTreeState& state);
// Throws NativeScanError::cancelled, or std::system_error when a file below cannot be read or the
// target of a link below was not read (an unknown target could hide any difference).
std::string exactHash(const FolderTree& tree, std::size_t entry, FolderTreeState& state, ContentHashCache* hashCache,
                      const std::optional<std::string>& volumeUUID, const NativeScanCancellation& cancellation,
                      const ProgressHandler& progress);

// Whole-file SHA-256 in 4 MiB reads, honouring pause and cancel before every read. Throws
// std::system_error when the file cannot be read, and (ESTALE) when it is not the walked file:
// another file, or other than its walked size when opened or when read to its end.
std::string sha256(const std::string& path, const WalkedFile& walked, const NativeScanCancellation& cancellation,
                   Sha256& hasher, std::vector<std::uint8_t>& buffer);

} // namespace quorvane::ExactDirectoryAnalyzer
