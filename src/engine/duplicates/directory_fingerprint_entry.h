#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/model/node_kind.h"
#include "engine/support/timestamp.h"

namespace quorvane {

// One scanned item handed to the identical-folder-tree analysis. Entries form a tree only through
// `parentPath`; `name` keeps the form the file system reported.
struct DirectoryFingerprintEntry {
    std::string path;
    std::optional<std::string> parentPath; // absent for the topmost item of a walk
    std::string name;
    NodeKind kind = NodeKind::file;
    std::int64_t logicalBytes = 0;          // read for files only
    std::optional<std::string> identityKey; // "volume:dev:ino" of files and folders: equal for hard links of
                                            // one file, and for one folder seen at two paths (bind mount)
    std::optional<Timestamp> modifiedAt;
    std::optional<std::string> symlinkTarget; // as stored in the link, not resolved; absent for other kinds
                                              // and for a link whose target could not be read
    // Read for files and links: their space as the walk counted it, so 0 at every name of a
    // hard-linked file but the first one met.
    std::int64_t allocatedBytes = 0;
    // A trash folder, handed on without what lies inside it: neither it nor any folder above it is
    // compared, since a tree holding a trash is not known whole.
    bool neverCompared = false;
    // Links to a file (st_nlink) as the walk met it; 1 for every other kind and where it was not
    // read. Removing folders frees a file's space only when every one of its links lies in them.
    std::int64_t links = 1;

    bool operator==(const DirectoryFingerprintEntry&) const = default;
};

} // namespace quorvane

template <>
struct std::hash<quorvane::DirectoryFingerprintEntry> {
    std::size_t operator()(const quorvane::DirectoryFingerprintEntry& e) const noexcept;
};
