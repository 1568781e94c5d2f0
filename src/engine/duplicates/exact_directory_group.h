#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/duplicates/group_removal_space.h"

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

    // The files with more than one link below a root (only for maximal groups): removing roots frees
    // such a file's space only when every one of its links lies in the roots removed.
    struct RootLinks {
        std::int64_t counted = 0;     // of the root's allocated bytes, the linked files' space counted here
        std::int64_t sole = 0;        // files whose every link lies in this root: freed with it
        std::int64_t keptOutside = 0; // files in this root alone of the roots, with a link outside them
        std::int64_t spread = 0;      // files with every link in the roots, in this one and another
        bool operator==(const RootLinks&) const = default;
    };
    std::vector<RootLinks> linksPerPath{};   // in the order of `paths`; a root without a value has none
    std::int64_t spreadLinkedBytes = 0;      // the spread files, each once
    std::int64_t spreadKeptByLinksBytes = 0; // files in several roots with a link outside them, each once

    // Logical size of the redundant roots: bytes per root × (paths − 1); 0 without paths.
    std::int64_t logicalRedundantBytes() const noexcept;
    // Space freed on disk by keeping one root: the roots' allocated bytes less those of the root
    // that occupies the most (the least that removing the others frees), or less those of the one
    // that occupies the least (the most it frees); 0 without paths.
    std::int64_t allocatedRedundantBytes() const noexcept;
    std::int64_t allocatedRedundantUpperBytes() const noexcept;

    // What removing every root but one frees, less the blocks shared with other files and the files
    // a link outside the roots removed keeps; compressed blocks count in `upper` only. `expected`
    // keeps the root whose presence keeps the most (what its removal alone would free, and the files
    // it shares links with other roots), `upper` the one that keeps the least; `keptByLinks` and
    // `keptBySharing` are what the roots removed for `expected` take that links elsewhere, and the
    // files sharing their blocks, keep. Without links, shared or compressed blocks, `expected` and
    // `upper` are allocatedRedundantBytes and allocatedRedundantUpperBytes. One pass over the roots.
    using RemovalSpace = GroupRemovalSpace;
    RemovalSpace removalSpace() const noexcept;

    bool operator==(const ExactDirectoryGroup&) const = default;
};

} // namespace quorvane

template <>
struct std::hash<quorvane::ExactDirectoryGroup> {
    std::size_t operator()(const quorvane::ExactDirectoryGroup& g) const noexcept;
};
