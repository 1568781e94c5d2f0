/*
 * Finds out whether an item seen through an overlay mount is held by the upper layer or only by a
 * lower one. Lines of the mount table become mount records; an open folder is matched to its
 * record by mount ID, its path is translated into the overlay's own tree, and the same place under
 * the upper folder is examined directly. Folders off an overlay are answered before that chain
 * starts. A mount or upper folder that cannot be found gives unknown, which the two yes-or-no
 * helpers turn into false.
 */
#include "engine/platform/overlay_layers.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "engine/platform/file_path.h"
#include "engine/platform/volume_facts.h"

namespace quorvane::platform {

namespace {

constexpr auto kOverlayMagic = 0x794c7630U; // OVERLAYFS_SUPER_MAGIC

// Empty parts are dropped, so "a,,b" gives "a" and "b". The parts are views into `text` and must
// not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// "upperdir=…" of the super options, decoded; empty without one.
std::string upperFolderOf(std::string_view superOptions) {
    constexpr std::string_view key = "upperdir=";
    for (const std::string_view option : split(superOptions, ',')) {
        if (option.starts_with(key)) return decodeOctalEscapes(option.substr(key.size()));
    }
    return {};
}

// Fields 0, 3 and 4 are the mount ID, root and mount point; the type and super options are counted
// from the "-", because the number of optional fields varies. In "36 25 0:32 / /merged rw -
// overlay overlay rw,upperdir=/u" the "-" is field 6, so field 7 is the type and field 9 the
// options.
std::optional<OverlayMount> overlayLine(std::string_view line) {
    // id parent major:minor root mountpoint options [optional…] - fstype source superoptions
    const auto fields = split(line, ' ');
    std::size_t separator = 0;
    for (std::size_t i = 6; i < fields.size(); ++i) {
        if (fields[i] == "-") {
            separator = i;
            break;
        }
    }
    if (separator == 0 || separator + 3 >= fields.size() || fields[separator + 1] != "overlay") {
        return std::nullopt;
    }
    OverlayMount mount;
    try {
        mount.mountID = std::stoull(std::string(fields[0]));
    } catch (...) {
        return std::nullopt;
    }
    mount.root = decodeOctalEscapes(fields[3]);
    mount.mountPoint = decodeOctalEscapes(fields[4]);
    mount.upperFolder = upperFolderOf(fields[separator + 3]);
    return mount;
}

// The path of an open folder as this process sees it; empty when unknown (or removed).
std::string folderPath(int folderFd) {
    const std::string link = "/proc/self/fd/" + std::to_string(folderFd);
    std::string buffer(4096, '\0');
    const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
    // readlink cuts a long target silently, so a result that fills the buffer is taken as
    // incomplete and refused.
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size() || buffer.front() != '/') return {};
    buffer.resize(static_cast<std::size_t>(length));
    return buffer.ends_with(" (deleted)") ? std::string() : buffer;
}

std::string joined(std::string_view folder, std::string_view name) {
    std::string out(folder);
    if (out.empty() || out.back() != '/') out += '/';
    out += name;
    return out;
}

// Where the folder at `path` (inside `mount`) lies in the overlay's own tree: its root plus the part
// below the mount point. Empty when the path is not below the mount point.
std::string pathInOverlay(const OverlayMount& mount, const std::string& path) {
    // The check below expects a "/" right after the mount point; with "/" as the mount point,
    // "/home" has an "h" there and would be refused.
    if (mount.mountPoint == "/") return joined(mount.root, std::string_view(path).substr(1));
    // Whole components must match: "/merged2" is not inside "/merged".
    if (!path.starts_with(mount.mountPoint) ||
        (path.size() > mount.mountPoint.size() && path[mount.mountPoint.size()] != '/')) {
        return {};
    }
    // With root "/sub" and mount point "/merged", "/merged/a" becomes "/sub/a" and "/merged"
    // itself "/sub/".
    const std::string_view below = std::string_view(path).substr(mount.mountPoint.size());
    return joined(mount.root, below.empty() ? below : below.substr(1));
}

OverlayPlacement upperPlacement(const std::string& upperPath) {
    struct stat st {};
    if (::lstat(upperPath.c_str(), &st) != 0) {
        // Only a missing entry proves that the upper layer lacks the item; another error, such as
        // denied access, proves nothing.
        return errno == ENOENT || errno == ENOTDIR ? OverlayPlacement::lowerLayerOnly : OverlayPlacement::unknown;
    }
    // A whiteout hides a lower item; the overlay would not show it.
    if (S_ISCHR(st.st_mode) && st.st_rdev == 0) return OverlayPlacement::lowerLayerOnly;
    if (S_ISREG(st.st_mode)) {
        for (const char* attribute : {"trusted.overlay.metacopy", "user.overlay.metacopy"}) {
            if (::lgetxattr(upperPath.c_str(), attribute, nullptr, 0) >= 0) return OverlayPlacement::upperMetadataOnly;
        }
    }
    return OverlayPlacement::upperLayer;
}

} // namespace

std::vector<OverlayMount> parseOverlayMounts(std::string_view mountInfoText) {
    std::vector<OverlayMount> mounts;
    for (const std::string_view line : split(mountInfoText, '\n')) {
        if (auto mount = overlayLine(line)) mounts.push_back(std::move(*mount));
    }
    return mounts;
}

OverlayLayers OverlayLayers::current(const std::string& mountInfoPath) {
    std::ifstream in(mountInfoPath, std::ios::binary);
    // Without a table, an item on an overlay is later answered as unknown, not as lower-layer
    // only.
    if (!in) return OverlayLayers({});
    std::ostringstream text;
    text << in.rdbuf();
    return OverlayLayers(parseOverlayMounts(text.str()));
}

bool isOnOverlay(int folderFd) {
    struct statfs fs {};
    return ::fstatfs(folderFd, &fs) == 0 && static_cast<std::uint32_t>(fs.f_type) == kOverlayMagic;
}

// The result points into m_mounts, so it is valid only while this object lives and keeps its list.
const OverlayMount* OverlayLayers::mountOf(int folderFd) const {
    struct statx facts {};
    if (::statx(folderFd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &facts) != 0 ||
        (facts.stx_mask & STATX_MNT_ID) == 0) {
        return nullptr;
    }
    for (const OverlayMount& mount : m_mounts) {
        if (mount.mountID == facts.stx_mnt_id) return &mount;
    }
    return nullptr;
}

OverlayPlacement OverlayLayers::placement(int parentFd, std::string_view name) const {
    if (!isOnOverlay(parentFd)) return OverlayPlacement::notOverlay;
    const OverlayMount* mount = mountOf(parentFd);
    if (!mount) return OverlayPlacement::unknown;
    // Lower layers only: the overlay is read-only and nothing in it is its own.
    if (mount->upperFolder.empty()) return OverlayPlacement::lowerLayerOnly;
    struct stat upper {};
    // Without this check, an upper folder out of sight would make the later lstat fail with
    // ENOENT, and items the upper layer holds would count as lower-layer only.
    if (::stat(mount->upperFolder.c_str(), &upper) != 0 || !S_ISDIR(upper.st_mode)) {
        return OverlayPlacement::unknown; // another mount namespace's folder
    }
    const std::string inOverlay = pathInOverlay(*mount, folderPath(parentFd));
    if (inOverlay.empty()) return OverlayPlacement::unknown;
    // An upper folder "/u", the place "/a" and the name "f" give "/u/a/f"; the leading slash is
    // cut because joined adds its own.
    return upperPlacement(joined(joined(mount->upperFolder, std::string_view(inOverlay).substr(1)), name));
}

OverlayPlacement OverlayLayers::placement(const std::string& path) const {
    const std::string_view parent = deletingLastPathComponent(path);
    const std::string_view name = lastPathComponent(path);
    if (parent.empty() || name == "/") return OverlayPlacement::unknown;
    // O_PATH is enough, since the descriptor only identifies the folder; it needs no read
    // permission on it.
    const int fd = ::open(std::string(parent).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return OverlayPlacement::unknown;
    const OverlayPlacement found = placement(fd, name);
    ::close(fd);
    return found;
}

// Reads the mount table anew on each call for an overlay folder; for many items, one OverlayLayers
// kept by the caller saves that.
bool isOnlyInLowerLayer(int parentFd, std::string_view name) {
    if (!isOnOverlay(parentFd)) return false; // no table read off an overlay
    return OverlayLayers::current().placement(parentFd, name) == OverlayPlacement::lowerLayerOnly;
}

bool isOnlyInLowerLayer(const std::string& path) {
    const std::string_view parent = deletingLastPathComponent(path);
    if (parent.empty() || lastPathComponent(path) == "/") return false;
    const int fd = ::open(std::string(parent).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool lower = isOnlyInLowerLayer(fd, lastPathComponent(path));
    ::close(fd);
    return lower;
}

} // namespace quorvane::platform
