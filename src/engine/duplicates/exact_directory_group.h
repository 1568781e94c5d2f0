#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quorvane {

// One set of byte-identical folder trees.
struct ExactDirectoryGroup {
    std::string id;                 // "folder-" + first 20 hex digits of the exact-tree hash
    std::string structureHash;      // "sha256:" + 64 hex digits
    std::string exactTreeHash;      // "sha256:" + 64 hex digits
    std::vector<std::string> paths; // the root folders, ascending
    std::int64_t logicalBytesPerRoot = 0;
    std::int64_t filesPerRoot = 0;
    bool isMaximal = false; // false when a path equals or lies inside a root of an earlier maximal group
    // The space of each root's files and links as the walk counted it, in the order of `paths`: equal
    // trees need not occupy equal space (sparse files, hard links to files counted elsewhere). A root
    // without a value counts 0.
    std::vector<std::int64_t> allocatedBytesPerPath{};
    // Of those, what removing the root would not free, in the same order (measured only for the
    // groups offered for removal; a root without a value counts 0): blocks its files share with
    // other files, and blocks stored compressed (counted at their uncompressed size).
    std::vector<std::int64_t> keptBySharingBytesPerPath{};
    std::vector<std::int64_t> compressedBytesPerPath{};

    // Logical size of the redundant roots: bytes per root × (paths − 1); 0 without paths.
    std::int64_t logicalRedundantBytes() const noexcept;
    // Space freed on disk by keeping one root: the roots' allocated bytes less those of the root
    // that occupies the most (the least that removing the others frees), or less those of the one
    // that occupies the least (the most it frees); 0 without paths.
    std::int64_t allocatedRedundantBytes() const noexcept;
    std::int64_t allocatedRedundantUpperBytes() const noexcept;

    // What removing every root but one frees, less the blocks shared with other files; compressed
    // blocks count in `upper` only. `expected` keeps the root whose removal would free the most,
    // `upper` the one whose removal would free the least; `keptBySharing` is what the roots removed
    // for `expected` take in shared blocks. Without shared or compressed blocks, `expected` and
    // `upper` are allocatedRedundantBytes and allocatedRedundantUpperBytes.
    struct RemovalSpace {
        std::int64_t expected = 0;
        std::int64_t upper = 0;
        std::int64_t keptBySharing = 0;
        bool operator==(const RemovalSpace&) const = default;
    };
    RemovalSpace removalSpace() const noexcept;

    bool operator==(const ExactDirectoryGroup&) const = default;
};

} // namespace quorvane

template <>
struct std::hash<quorvane::ExactDirectoryGroup> {
    std::size_t operator()(const quorvane::ExactDirectoryGroup& g) const noexcept;
};
