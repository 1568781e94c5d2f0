#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::platform {

// One line of /proc/self/mountinfo.
struct MountEntry {
    std::string mountPoint;     // octal escapes ("\040") decoded
    std::uint64_t device = 0;   // the "major:minor" field as a device number
    std::string fileSystemType; // "ext4", "nfs4", "fuse.sshfs", …
    std::string source;         // "/dev/sda1", "server:/export", …
    bool operator==(const MountEntry&) const = default;
};

// mountinfo's octal escapes ("\\040" for a space, and so on) decoded.
std::string decodeOctalEscapes(std::string_view text);

// Parses mountinfo text; malformed lines are skipped.
std::vector<MountEntry> parseMountInfo(std::string_view text);
// The mount table of this process; empty when it cannot be read.
std::vector<MountEntry> readMountTable(const std::string& mountInfoPath = "/proc/self/mountinfo");

// The entry whose mount point is the longest one containing `path` (a normalised absolute path);
// of two equal mount points the later (the one mounted on top) wins. Null when none contains it.
const MountEntry* mountContaining(std::string_view path, const std::vector<MountEntry>& mounts);

// True when `path` is itself a mount point ("/" always is).
bool isVolumeRoot(std::string_view path, const std::vector<MountEntry>& mounts);

// Where the volume's UUID and label are looked up; injectable for tests.
struct VolumeProbe {
    std::string mountInfoPath = "/proc/self/mountinfo";
    std::string byUUIDDirectory = "/dev/disk/by-uuid";
    std::string byLabelDirectory = "/dev/disk/by-label";
};

// The facts of the volume that holds a path.
struct VolumeFacts {
    std::string identifier;          // "major:minor" of the path's st_dev
    std::optional<std::string> uuid; // file system UUID, else the non-zero f_fsid in hex
    std::string name;                // label, else the mount point's last component ("/" for the root)
    std::string mountPoint;          // empty when the mount table does not know the volume
    bool isVolumeRoot = false;       // the path is the volume's mount point
    bool isLocal = true;             // false for network file systems
    std::int64_t totalCapacityBytes = 0;
    std::int64_t availableCapacityBytes = 0;
    // Blocks free but kept for the superuser (f_bfree − f_bavail): neither used nor available.
    std::int64_t reservedCapacityBytes = 0;
    // The file system stores data compressed (squashfs, btrfs mounted with compression): what it
    // reports files to take may be more than they occupy.
    bool storesDataCompressed = false;
};

// A volume's figures as df counts them, in bytes: capacity f_blocks, used f_blocks − f_bfree,
// available f_bavail, reserved f_bfree − f_bavail; each block count times f_frsize. Counts that do
// not fit together (a free count above the total, an available one above the free) are bounded, so
// used, available and reserved never add up to more than the capacity; a product past the signed
// 64-bit range saturates.
struct VolumeCapacity {
    std::int64_t capacityBytes = 0;
    std::int64_t usedBytes = 0;
    std::int64_t availableBytes = 0;
    std::int64_t reservedBytes = 0;
    bool operator==(const VolumeCapacity&) const = default;
};
VolumeCapacity volumeCapacity(std::uint64_t blocks, std::uint64_t freeBlocks, std::uint64_t availableBlocks,
                              std::uint64_t fragmentSize) noexcept;

// A volume's name as the application shows it (VolumeFacts::name): the label of the device `device`,
// else the last component of its mount point ("/" for the root). Looks at the label folder only.
std::string volumeName(std::uint64_t device, std::string_view mountPoint, const VolumeProbe& probe = {});

// Absent when the path cannot be described at all; every other probe fails softly.
std::optional<VolumeFacts> volumeFacts(std::string_view path, const VolumeProbe& probe = {});

// The entry name in a /dev/disk/by-* folder whose device node is `device`; "\x20"-style escapes decoded.
std::optional<std::string> deviceLinkName(const std::string& directory, std::uint64_t device);

// True when the statfs magic (and, for FUSE, the mount's subtype) names a network file system.
bool isNetworkFileSystem(std::int64_t statfsType, std::string_view fileSystemType);
// The same rule by the mount table's type alone ("nfs4", "cifs", "fuse.sshfs", …), for a mount
// that is not to be looked at: one whose server stopped answering holds whoever asks it.
bool isNetworkFileSystemType(std::string_view fileSystemType);

} // namespace quorvane::platform
