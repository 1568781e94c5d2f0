/*
 * Finds the mounted volume that holds a path and gathers its identity, label, locality and space.
 * volumeFacts drives the rest: it stats the path for a device number, parses the mount table,
 * picks the longest mount point containing the path, and matches the device number against the
 * link folders for UUID and label. The statfs magic and the mount type then decide whether the
 * volume is local, and statvfs block counts become bounded byte figures. No state is kept between
 * calls, so volumeFacts reads the mount table afresh each time.
 */
#include "engine/platform/volume_facts.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <limits>
#include <sstream>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include "engine/platform/file_path.h"
#include "engine/platform/removal_space.h"

namespace quorvane::platform {

namespace {

// udev writes unsafe characters of labels as "\xHH".
std::string decodeHexEscapes(std::string_view text) {
    // Gives -1 for a character that is no hex digit, which the >= 0 tests below use to reject a
    // broken escape.
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape takes four characters, so i + 3 must still lie inside the text; a cut-off or
        // malformed one is copied through unchanged. "\x20" gives 2 * 16 + 0 = 32, a space.
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && hex(text[i + 2]) >= 0 &&
            hex(text[i + 3]) >= 0) {
            out += static_cast<char>(hex(text[i + 2]) * 16 + hex(text[i + 3]));
            i += 3;
            continue;
        }
        out += text[i];
    }
    return out;
}

// A run of spaces counts as one break, so no field is empty. The fields are views into `line`,
// whose text must outlive them.
std::vector<std::string_view> splitSpaces(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ') ++i;
        if (i > start) fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

bool parseDevice(std::string_view text, std::uint64_t& out) {
    unsigned majorNumber = 0, minorNumber = 0;
    const std::string s(text);
    char tail = 0;
    // The trailing %c catches leftovers: "8:1" converts two values and passes, "8:1x" converts
    // three and is refused.
    if (std::sscanf(s.c_str(), "%u:%u%c", &majorNumber, &minorNumber, &tail) != 2) {
        return false;
    }
    out = static_cast<std::uint64_t>(makedev(majorNumber, minorNumber));
    return true;
}

// The character after the prefix must be a slash or the end, so "/mnt" contains "/mnt/a" but not
// "/mnt2". The root needs its own case because its slash is already part of the prefix.
bool contains(std::string_view mountPoint, std::string_view path) {
    if (mountPoint == "/") {
        return !path.empty() && path.front() == '/';
    }
    return path.size() >= mountPoint.size() && path.substr(0, mountPoint.size()) == mountPoint &&
           (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

} // namespace

// mountinfo writes space, tab, newline and backslash as three octal digits after a backslash.
std::string decodeOctalEscapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size()) {
            const char a = text[i + 1], b = text[i + 2], c = text[i + 3];
            // A first digit of at most 3 keeps the value within one byte ("\377" is 255). "\040"
            // gives 0 * 64 + 4 * 8 + 0 = 32, a space; anything else stays as written.
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
                out += static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0'));
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::vector<MountEntry> parseMountInfo(std::string_view text) {
    std::vector<MountEntry> mounts;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // id parent major:minor root mountpoint options [optional…] - fstype source superoptions
        const auto fields = splitSpaces(line);
        // Six fixed fields come before the optional ones, so the search starts at index 6 and 0
        // can stand for "no separator found".
        std::size_t separator = 0;
        for (std::size_t i = 6; i < fields.size(); ++i) {
            if (fields[i] == "-") {
                separator = i;
                break;
            }
        }
        MountEntry entry;
        // The type must follow the separator, while the source may be missing and then stays
        // empty.
        if (fields.size() < 7 || separator == 0 || separator + 1 >= fields.size() ||
            !parseDevice(fields[2], entry.device)) {
            continue;
        }
        // Decoded only after the split: a decoded space would otherwise cut a mount point in two.
        entry.mountPoint = decodeOctalEscapes(fields[4]);
        entry.fileSystemType = decodeOctalEscapes(fields[separator + 1]);
        if (separator + 2 < fields.size()) {
            entry.source = decodeOctalEscapes(fields[separator + 2]);
        }
        mounts.push_back(std::move(entry));
    }
    return mounts;
}

std::vector<MountEntry> readMountTable(const std::string& mountInfoPath) {
    std::ifstream in(mountInfoPath, std::ios::binary);
    if (!in) {
        return {};
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parseMountInfo(text.str());
}

const MountEntry* mountContaining(std::string_view path, const std::vector<MountEntry>& mounts) {
    const MountEntry* best = nullptr;
    for (const MountEntry& m : mounts) {
        // The >= lets a later entry replace an equal mount point, which relies on the entries
        // keeping the table's order. The result points into `mounts` and lives no longer than it.
        if (contains(m.mountPoint, path) && (!best || m.mountPoint.size() >= best->mountPoint.size())) {
            best = &m;
        }
    }
    return best;
}

bool isVolumeRoot(std::string_view path, const std::vector<MountEntry>& mounts) {
    if (path == "/") {
        return true;
    }
    for (const MountEntry& m : mounts) {
        if (m.mountPoint == path) {
            return true;
        }
    }
    return false;
}

// Compares the number of the node a link leads to (st_rdev) with `device`; none when the folder
// cannot be opened or no entry matches.
std::optional<std::string> deviceLinkName(const std::string& directory, std::uint64_t device) {
    DIR* dir = ::opendir(directory.c_str());
    if (!dir) {
        return std::nullopt;
    }
    std::optional<std::string> found;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        struct stat st {};
        // The entries are links to device nodes: follow them.
        if (::stat((directory + "/" + name).c_str(), &st) == 0 && S_ISBLK(st.st_mode) &&
            static_cast<std::uint64_t>(st.st_rdev) == device) {
            found = decodeHexEscapes(name);
            // Leaves the loop, not the function, so that closedir still runs.
            break;
        }
    }
    ::closedir(dir);
    return found;
}

namespace {

bool isRemoteFuseType(std::string_view fileSystemType) {
    for (const std::string_view remote : {"fuse.sshfs", "fuse.rclone", "fuse.s3fs", "fuse.gcsfuse", "fuse.curlftpfs",
                                          "fuse.glusterfs", "fuse.davfs", "fuse.smbnetfs"}) {
        if (fileSystemType == remote) {
            return true;
        }
    }
    return false;
}

} // namespace

bool isNetworkFileSystem(std::int64_t statfsType, std::string_view fileSystemType) {
    // Narrowed to 32 bits so that a magic with its top bit set matches even if f_type was
    // sign-extended.
    switch (static_cast<std::uint32_t>(statfsType)) {
    case 0x6969:     // NFS
    case 0x517B:     // SMB
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
    case 0x01021997: // 9P
    case 0x00C36400: // Ceph
    case 0x5346414F: // AFS
    case 0x6B414653: // kAFS
        return true;
    // FUSE drivers share this magic, so the mount type has to tell them apart; an empty type
    // counts as local.
    case 0x65735546: // FUSE: only the remote kinds
        return isRemoteFuseType(fileSystemType);
    default:
        return false;
    }
}

bool isNetworkFileSystemType(std::string_view fileSystemType) {
    for (const std::string_view remote : {"nfs", "nfs4", "smbfs", "cifs", "smb3", "9p", "ceph", "afs"}) {
        if (fileSystemType == remote) {
            return true;
        }
    }
    return isRemoteFuseType(fileSystemType);
}

VolumeCapacity volumeCapacity(std::uint64_t blocks, std::uint64_t freeBlocks, std::uint64_t availableBlocks,
                              std::uint64_t fragmentSize) noexcept {
    const auto bytes = [fragmentSize](std::uint64_t count) -> std::int64_t {
        constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        // Dividing first tests for overflow without causing it. A fragment size of zero skips the
        // division and gives 0 bytes.
        if (fragmentSize != 0 && count > kMax / fragmentSize) return std::numeric_limits<std::int64_t>::max();
        return static_cast<std::int64_t>(count * fragmentSize);
    };
    // Free is bounded before available, so neither subtraction below can wrap. With 100 blocks,
    // 120 free and 30 available, free becomes 100, used 0, available 30 and reserved 70.
    const std::uint64_t free = std::min(freeBlocks, blocks);
    const std::uint64_t available = std::min(availableBlocks, free);
    return VolumeCapacity{.capacityBytes = bytes(blocks),
                          .usedBytes = bytes(blocks - free),
                          .availableBytes = bytes(available),
                          .reservedBytes = bytes(free - available)};
}

std::string volumeName(std::uint64_t device, std::string_view mountPoint, const VolumeProbe& probe) {
    if (auto label = deviceLinkName(probe.byLabelDirectory, device)) {
        return std::move(*label);
    }
    return std::string(lastPathComponent(mountPoint));
}

std::optional<VolumeFacts> volumeFacts(std::string_view path, const VolumeProbe& probe) {
    const std::string p(path);
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) {
        return std::nullopt;
    }
    const auto device = static_cast<std::uint64_t>(st.st_dev);
    VolumeFacts facts;
    facts.identifier = std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));

    const std::vector<MountEntry> mounts = readMountTable(probe.mountInfoPath);
    // Points into `mounts`, which must stay alive and unchanged while `mount` is used.
    const MountEntry* mount = mountContaining(p, mounts);
    if (mount) {
        facts.mountPoint = mount->mountPoint;
    }
    facts.isVolumeRoot = isVolumeRoot(p, mounts);

    facts.uuid = deviceLinkName(probe.byUUIDDirectory, device);
    struct statfs fs {};
    const bool haveStatfs = ::statfs(p.c_str(), &fs) == 0;
    if (!facts.uuid && haveStatfs) {
        unsigned words[2];
        static_assert(sizeof words == sizeof fs.f_fsid);
        std::memcpy(words, &fs.f_fsid, sizeof words);
        // An all-zero id identifies nothing, so the UUID stays absent. Words 0x1a and 0x2b would
        // give "0000001a0000002b".
        if (words[0] != 0 || words[1] != 0) {
            char text[24];
            std::snprintf(text, sizeof text, "%08x%08x", words[0], words[1]);
            facts.uuid = std::string(text);
        }
    }
    // When statfs fails, the volume keeps the defaults: local and not compressed.
    if (haveStatfs) {
        facts.isLocal = !isNetworkFileSystem(static_cast<std::int64_t>(fs.f_type), mount ? mount->fileSystemType : "");
        facts.storesDataCompressed = volumeStoresDataCompressed(p, static_cast<std::int64_t>(fs.f_type));
    }

    // Without a known mount point, the path's own last component stands in for a missing label.
    facts.name = volumeName(device, facts.mountPoint.empty() ? p : facts.mountPoint, probe);

    struct statvfs vfs {};
    // On failure the three capacity figures stay 0, which a reader cannot tell from a volume
    // reporting no blocks.
    if (::statvfs(p.c_str(), &vfs) == 0) {
        const VolumeCapacity capacity = volumeCapacity(vfs.f_blocks, vfs.f_bfree, vfs.f_bavail, vfs.f_frsize);
        facts.totalCapacityBytes = capacity.capacityBytes;
        facts.availableCapacityBytes = capacity.availableBytes;
        facts.reservedCapacityBytes = capacity.reservedBytes;
    }
    return facts;
}

} // namespace quorvane::platform
