#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/volume_facts.h"

namespace quorvane::platform {

// The mounts below a folder that a walk staying on the folder's file system meets and does not
// enter, known from the mount table: the walk names each one without a stat or an open on it, so
// a share whose server no longer answers never holds it, and an automount point never mounts.
// A mount of the folder's own device (a bind mount of the same file system) is no boundary: the
// walk looks at it as at any folder and decides by the device it finds there.
class MountBoundaries {
public:
    struct Boundary {
        std::string path;               // the mount point
        std::string parentPath;         // the folder it lies in
        std::string name;               // its name there
        std::uint64_t parentDevice = 0; // the folder's identity, looked up once (0, 0 when it could not be)
        std::uint64_t parentInode = 0;
        MountEntry mount; // the mount on top at that point
    };

    MountBoundaries() = default;

    // Of `mounts` (a mount table, later lines mounted on top of earlier ones at the same point),
    // those strictly below `root` (a resolved path) whose device is not `rootDevice`; one that lies
    // below another of them is never met and left out. Looks once at the folder holding each (never
    // at the mount itself) for its identity.
    static MountBoundaries below(std::string_view root, std::uint64_t rootDevice,
                                 const std::vector<MountEntry>& mounts);

    bool empty() const { return m_byPath.empty(); }
    const std::vector<Boundary>& boundaries() const { return m_byPath; }

    // The boundary at `path` (full, as a walk builds it), if any.
    const Boundary* at(std::string_view path) const;
    // Whether a boundary lies directly in the folder at `folder`.
    bool holdsAny(std::string_view folder) const;
    // The boundary named `name` in the folder with this identity, if any.
    const Boundary* in(std::uint64_t folderDevice, std::uint64_t folderInode, std::string_view name) const;
    // Whether a boundary lies directly in the folder with this identity.
    bool holdsAny(std::uint64_t folderDevice, std::uint64_t folderInode) const;

private:
    std::vector<Boundary> m_byPath;      // sorted by path
    std::vector<std::string> m_parents;  // sorted, unique
    std::vector<std::size_t> m_byParent; // into m_byPath, sorted by parent identity, then name
};

} // namespace quorvane::platform
