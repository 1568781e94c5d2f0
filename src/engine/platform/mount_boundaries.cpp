/*
 * Builds and searches a table of the mounts that lie below a root folder on another device. below
 * fills m_byPath in mount point order, then derives m_parents, the distinct parent paths, and
 * m_byParent, positions in m_byPath ordered by parent device, parent inode and name. at and one
 * holdsAny search by path text, while in and the other holdsAny search by the folder's device and
 * inode. Every lookup is a binary search, so it depends on the order below left behind.
 */
#include "engine/platform/mount_boundaries.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <tuple>

#include "engine/platform/file_path.h"

namespace quorvane::platform {

namespace {

// The slash test keeps "/mnt/ab" from counting as below "/mnt/a", and the length test demands at
// least one character after that slash. The root is handled apart because it already ends in its
// slash.
bool strictlyBelow(std::string_view path, std::string_view folder) {
    if (folder == "/") {
        return path.size() > 1 && path.front() == '/';
    }
    return path.size() > folder.size() + 1 && path.starts_with(folder) && path[folder.size()] == '/';
}

// The top mount at each point strictly below `root`: a later line at the same point is mounted on
// top of an earlier one.
std::vector<MountEntry> topMountsBelow(std::string_view root, const std::vector<MountEntry>& mounts) {
    std::vector<MountEntry> tops;
    for (const MountEntry& mount : mounts) {
        if (!strictlyBelow(mount.mountPoint, root)) {
            continue;
        }
        const auto same = std::find_if(tops.begin(), tops.end(),
                                       [&](const MountEntry& top) { return top.mountPoint == mount.mountPoint; });
        if (same != tops.end()) {
            *same = mount;
        } else {
            tops.push_back(mount);
        }
    }
    // A path sorts before any longer path that begins with it, so an outer mount point comes ahead
    // of those inside it.
    std::sort(tops.begin(), tops.end(),
              [](const MountEntry& a, const MountEntry& b) { return a.mountPoint < b.mountPoint; });
    return tops;
}

// The tuple holds references into `b`, so it must not outlive the boundary.
auto parentKey(const MountBoundaries::Boundary& b) { return std::tie(b.parentDevice, b.parentInode, b.name); }

} // namespace

MountBoundaries MountBoundaries::below(std::string_view root, std::uint64_t rootDevice,
                                       const std::vector<MountEntry>& mounts) {
    MountBoundaries out;
    for (MountEntry& mount : topMountsBelow(root, mounts)) {
        // Sorted by path, so a boundary holding this one comes before it.
        const bool hidden = std::any_of(out.m_byPath.begin(), out.m_byPath.end(),
                                        [&](const Boundary& b) { return strictlyBelow(mount.mountPoint, b.path); });
        // Only the outermost boundaries stay: with "/r/a" and "/r/a/b" both on foreign devices,
        // the second is dropped. A mount on the root's own device is not recorded, and so does not
        // hide a foreign mount below it.
        if (hidden || mount.device == rootDevice) {
            continue;
        }
        Boundary boundary;
        boundary.path = mount.mountPoint;
        boundary.parentPath = std::string(deletingLastPathComponent(boundary.path));
        boundary.name = std::string(lastPathComponent(boundary.path));
        struct stat facts {};
        // The parent is examined because the mount point itself would report the root of the
        // mounted file system, not the folder its name stands in. When the call fails, the
        // boundary is still kept, with its parent numbers left at their defaults.
        if (::fstatat(AT_FDCWD, boundary.parentPath.c_str(), &facts, AT_NO_AUTOMOUNT) == 0) {
            boundary.parentDevice = static_cast<std::uint64_t>(facts.st_dev);
            boundary.parentInode = static_cast<std::uint64_t>(facts.st_ino);
        }
        // Moved last, since the path and device above are read from it.
        boundary.mount = std::move(mount);
        out.m_byPath.push_back(std::move(boundary));
    }
    for (std::size_t i = 0; i < out.m_byPath.size(); ++i) {
        out.m_parents.push_back(out.m_byPath[i].parentPath);
        // Positions, unlike pointers, stay valid when the finished object is copied or moved.
        out.m_byParent.push_back(i);
    }
    std::sort(out.m_parents.begin(), out.m_parents.end());
    // unique removes only neighbouring repeats, hence the sort first; "/r/a" and "/r/b" leave a
    // single "/r".
    out.m_parents.erase(std::unique(out.m_parents.begin(), out.m_parents.end()), out.m_parents.end());
    std::sort(out.m_byParent.begin(), out.m_byParent.end(),
              [&out](std::size_t a, std::size_t b) { return parentKey(out.m_byPath[a]) < parentKey(out.m_byPath[b]); });
    return out;
}

const MountBoundaries::Boundary* MountBoundaries::at(std::string_view path) const {
    const auto it = std::lower_bound(m_byPath.begin(), m_byPath.end(), path,
                                     [](const Boundary& b, std::string_view p) { return b.path < p; });
    // lower_bound stops at the first path not less than the one sought, which may be a different
    // one, so equality is checked.
    return it != m_byPath.end() && it->path == path ? &*it : nullptr;
}

bool MountBoundaries::holdsAny(std::string_view folder) const {
    // Only a direct parent matches: a boundary at "/r/a/b" is found for "/r/a" but not for "/r".
    return std::binary_search(m_parents.begin(), m_parents.end(), folder,
                              [](std::string_view a, std::string_view b) { return a < b; });
}

const MountBoundaries::Boundary* MountBoundaries::in(std::uint64_t folderDevice, std::uint64_t folderInode,
                                                     std::string_view name) const {
    const auto key = std::make_tuple(folderDevice, folderInode, name);
    const auto it = std::lower_bound(m_byParent.begin(), m_byParent.end(), key, [this](std::size_t i, const auto& k) {
        const Boundary& b = m_byPath[i];
        // The fields must be compared in the same order as in parentKey, or the search would not
        // fit the sorting. The view avoids copying the name at each step.
        return std::make_tuple(b.parentDevice, b.parentInode, std::string_view(b.name)) < k;
    });
    if (it == m_byParent.end()) {
        return nullptr;
    }
    const Boundary& found = m_byPath[*it];
    return found.parentDevice == folderDevice && found.parentInode == folderInode && found.name == name ? &found
                                                                                                        : nullptr;
}

bool MountBoundaries::holdsAny(std::uint64_t folderDevice, std::uint64_t folderInode) const {
    // Device and inode lead the sort key, so the list is ordered for this shorter key too, and the
    // search lands on the folder's first boundary if it has one.
    const auto it = std::lower_bound(m_byParent.begin(), m_byParent.end(), std::make_pair(folderDevice, folderInode),
                                     [this](std::size_t i, const auto& k) {
                                         return std::make_pair(m_byPath[i].parentDevice, m_byPath[i].parentInode) < k;
                                     });
    return it != m_byParent.end() && m_byPath[*it].parentDevice == folderDevice &&
           m_byPath[*it].parentInode == folderInode;
}

} // namespace quorvane::platform
