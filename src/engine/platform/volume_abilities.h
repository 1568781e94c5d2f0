#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::platform {

// What a cleanup needs of the volume a folder lies on, asked of the volume itself before anything
// is tried: whether anything on it can be changed, and whether it can hold a symbolic link.

// The mount point of the volume holding `folder` when that volume is mounted read-only (statvfs
// ST_RDONLY); none when it is writable or cannot be asked (the run then finds out and says why).
// The mount point comes from the mount table, `folder` itself standing in where the table has none.
std::optional<std::string> readOnlyMountPointOf(const std::string& folder);

// Whether the volume holding `folder` can store a symbolic link, and its file system as a refusal
// names it ("exFAT", "FAT", "NTFS"; empty when unknown).
struct LinkAbility {
    bool holdsLinks = true;
    std::string fileSystemName;
};

// FAT, exFAT and MS-DOS volumes hold no links, by their statfs type, mount type or (a FUSE block
// device, "fuseblk") the device's signature. File systems known to hold them are taken at their
// word; any other (a FUSE driver or share of a type not known here) is asked by a test link, made
// under a fresh private name in `folder` and removed at once: a link refused with ENOSYS,
// EOPNOTSUPP or EPERM means none can be made there. Any other failure of the test (no right to
// write, a read-only volume) is left to the run, which names it.
LinkAbility linkAbilityOf(const std::string& folder);

// Whether linkAbilityOf may make its test link (it may unless told otherwise): a program that
// promises to write nothing (the storage tools' preview) forbids it for its whole life, and takes a
// volume it cannot name for one that holds links.
void setTestLinksAllowed(bool allowed);

// The file system's name as a user knows it, from its mount type and, for a FUSE block device
// ("fuseblk"), from the device's own signature ("exFAT", "NTFS", "FAT"); empty when unknown.
// `source` is the mount table's source field (a device path for a block device).
std::string shownFileSystemName(std::string_view mountType, std::string_view source);

// The name a boot sector's signature gives its file system ("exFAT", "NTFS", "FAT"); empty for
// none. `sector` holds at least the first 90 bytes of the volume.
std::string fileSystemOfBootSector(std::string_view sector);

} // namespace quorvane::platform
