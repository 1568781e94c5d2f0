/*
 * Judges whether a path is one that must not be removed, or a trash's place, from its spelling,
 * its mode and where mounts begin. Both questions first resolve the leading folders with
 * physicalPath and then look at the item itself without following it. Their mount questions go to
 * a probe that ScopedMountPointProbe can replace for the whole process, while isMountPoint goes
 * straight to the real one. A mutex guards the replaceable probe, which is copied under the lock
 * and called after its release.
 */
#include "engine/cleanup/protected_target.h"
#include "engine/platform/trash_names.h"

#include <algorithm>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <utility>

#include "engine/platform/file_path.h"
#include "engine/platform/home_folder.h"
#include "engine/platform/trash.h"
#include "engine/platform/volume_facts.h"

namespace quorvane::ProtectedTarget {

namespace tn = platform::trash_names;

namespace {

std::mutex& probeMutex() {
    static std::mutex mutex;
    return mutex;
}

// An empty function means that no replacement is set and realMountPoint answers. Each use holds
// probeMutex.
std::function<bool(const std::string&)>& probeOverride() {
    static std::function<bool(const std::string&)> probe;
    return probe;
}

struct Seen {
    std::uint64_t device = 0;
    std::optional<std::uint64_t> mountID;
    std::uint32_t mode = 0;
};

// Gives nothing when statx fails, for instance on a missing item, so callers have to decide what
// an unseen path means. AT_NO_AUTOMOUNT keeps a mere look from triggering a mount.
std::optional<Seen> look(const std::string& path, bool followFinalLink) {
    struct statx st {};
    const int flags = AT_NO_AUTOMOUNT | (followFinalLink ? 0 : AT_SYMLINK_NOFOLLOW);
    if (::statx(AT_FDCWD, path.c_str(), flags, STATX_TYPE | STATX_MODE | STATX_MNT_ID, &st) != 0) {
        return std::nullopt;
    }
    Seen seen;
    seen.device = makedev(st.stx_dev_major, st.stx_dev_minor);
    // The kernel sets this bit only when it filled in the mount id; without the test an unfilled 0
    // would be compared as a real id.
    if ((st.stx_mask & STATX_MNT_ID) != 0) {
        seen.mountID = st.stx_mnt_id;
    }
    seen.mode = st.stx_mode;
    return seen;
}

// The path with its leading components resolved and its final one kept as it is.
std::string physicalPath(const std::string& path) {
    const std::string normalised = platform::lexicallyNormalized(path);
    if (normalised == "/" || normalised.empty()) {
        return normalised;
    }
    const std::string_view name = platform::lastPathComponent(normalised);
    const std::string parent(platform::deletingLastPathComponent(normalised));
    // With /link leading to /data, "/link/a" becomes "/data/a", even if "a" is a link itself. A
    // parent that cannot be resolved stays as it is spelt.
    const std::string resolvedParent = platform::realPath(parent).value_or(parent);
    // A parent of "/" is dropped to an empty text so that "/tmp" does not come out as "//tmp".
    return (resolvedParent == "/" ? std::string() : resolvedParent) + "/" + std::string(name);
}

bool isHomeOrAbove(const std::string& path) {
    const std::string home = platform::homeFolder();
    // The home folder is tried both as spelt and as resolved, since it may be reached through a
    // link while `path` has its parents resolved.
    for (const std::optional<std::string>& candidate :
         {std::optional<std::string>(platform::lexicallyNormalized(home)), platform::realPath(home)}) {
        if (!candidate || candidate->empty()) {
            continue;
        }
        // The added slash makes whole components match: for the home "/home/user", "/home" is
        // above it but "/home/us" is not. "/" itself would not match this way, so isProtected
        // tests it beforehand.
        if (*candidate == path || candidate->starts_with(path + "/")) {
            return true;
        }
    }
    return false;
}

bool realMountPoint(const std::string& path) {
    if (path == "/") {
        return true;
    }
    // The item is not followed, so a link to another volume is compared by the device the link
    // itself lies on.
    const auto item = look(path, false);
    const auto parent = look(std::string(platform::deletingLastPathComponent(path)), true);
    if (item && parent) {
        if (item->device != parent->device) {
            return true;
        }
        // A bind mount of a folder of the same file system keeps st_dev.
        if (item->mountID && parent->mountID && *item->mountID != *parent->mountID) {
            return true;
        }
    }
    // Decides when neither comparison showed a difference, including when one of the two looks
    // failed.
    return platform::isVolumeRoot(path, platform::readMountTable());
}

} // namespace

bool isMountPoint(const std::string& path) { return realMountPoint(physicalPath(path)); }

namespace {

bool mountPointNow(const std::string& physical) {
    std::function<bool(const std::string&)> probe;
    {
        // The lock covers only the copy: a probe that came back into this code while the mutex was
        // held would deadlock, as std::mutex is not recursive.
        std::lock_guard lock(probeMutex());
        probe = probeOverride();
    }
    return probe ? probe(physical) : realMountPoint(physical);
}

bool allDigits(std::string_view name) {
    // An empty name is refused, so a volume trash's prefix with no number after it does not count.
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

bool isTrashPlace(const std::string& path) {
    const std::string physical = physicalPath(path);
    const auto seen = look(physical, false);
    // A missing item, a file or a link is no trash place, whatever its name.
    if (physical.empty() || physical == "/" || !seen || !S_ISDIR(seen->mode)) {
        return false;
    }
    // A trash's folder by the one rule the scan asks too: a folder spelt as a trash with the layout,
    // or one whose info/ holds its items' records; a web site's files/ and info/ are plain folders.
    if (platform::isTrashLayoutFolder(physical)) {
        return true;
    }
    const std::string_view name = platform::lastPathComponent(physical);
    const std::string parent(platform::deletingLastPathComponent(physical));
    if ((name == tn::kFiles || name == tn::kInfo) && platform::isTrashLayoutFolder(parent)) {
        return true; // a trash's own folders go with nothing but their items
    }
    if (name == tn::kSharedTrash || name == ".Trashes" ||
        (name.starts_with(tn::kVolumeTrashPrefix) && allDigits(name.substr(tn::kVolumeTrashPrefix.size())))) {
        // The name alone is not enough: "/mnt/disk/.Trash-1000" counts only if /mnt/disk is a
        // mount point.
        return mountPointNow(parent);
    }
    if (allDigits(name) && platform::lastPathComponent(parent) == tn::kSharedTrash && parent != "/") {
        // Here the mount's top is two levels up: for "/mnt/disk/.Trash/1000" it is /mnt/disk that
        // gets asked about.
        return mountPointNow(std::string(platform::deletingLastPathComponent(parent)));
    }
    return false;
}

bool isProtected(const std::string& path) {
    const std::string physical = physicalPath(path);
    if (physical.empty() || physical == "/" || isHomeOrAbove(physical)) {
        return true;
    }
    // A failed look only skips the mode test; the mount probe below still gives its answer. Both
    // bits are needed, so mode 01777 is caught here while 0777 or 01755 is not.
    if (const auto seen = look(physical, false)) {
        const bool stickyWorldWritable =
            S_ISDIR(seen->mode) && (seen->mode & S_ISVTX) != 0 && (seen->mode & S_IWOTH) != 0;
        if (stickyWorldWritable) {
            return true;
        }
    }
    std::function<bool(const std::string&)> probe;
    {
        std::lock_guard lock(probeMutex());
        probe = probeOverride();
    }
    return probe ? probe(physical) : realMountPoint(physical);
}

ScopedMountPointProbe::ScopedMountPointProbe(std::function<bool(const std::string& path)> probe) {
    std::lock_guard lock(probeMutex());
    // The probe in force is kept for the destructor, so nested scopes work as long as they end in
    // the reverse order of their creation.
    m_previous = std::exchange(probeOverride(), std::move(probe));
}

ScopedMountPointProbe::~ScopedMountPointProbe() {
    std::lock_guard lock(probeMutex());
    probeOverride() = std::move(m_previous);
}

} // namespace quorvane::ProtectedTarget
