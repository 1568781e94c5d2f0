#include "engine/platform/volume_abilities.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "engine/platform/file_path.h"
#include "engine/platform/item_identity.h"
#include "engine/platform/volume_facts.h"
#include "engine/support/unique_fd.h"

namespace quorvane::platform {

namespace {

constexpr std::int64_t kMsdosMagic = 0x4d44; // vfat and msdos
constexpr std::int64_t kExfatMagic = 0x2011BAB0;

// File systems that hold symbolic links: taken at their word, no test link made.
constexpr std::array<std::int64_t, 15> kLinkHolders = {
    0xEF53,     // ext2, ext3, ext4
    0x9123683E, // btrfs
    0x58465342, // xfs
    0x01021994, // tmpfs
    0x858458f6, // ramfs
    0x794c7630, // overlay
    0xF2F52010, // f2fs
    0xca451a4e, // bcachefs
    0x2fc12fc1, // zfs
    0x6969,     // nfs
    0x52654973, // reiserfs
    0x3153464a, // jfs
    0x3434,     // nilfs
    0x73717368, // squashfs
    0x5346544e, // ntfs3 (the kernel's own NTFS driver)
};

std::string nameOfType(std::string_view type) {
    if (type == "vfat" || type == "msdos" || type == "fuse.fusefat" || type == "fuse.dosfs") {
        return "FAT";
    }
    if (type == "exfat" || type == "fuse.exfat" || type == "fuse.exfat-fuse") {
        return "exFAT";
    }
    if (type == "ntfs" || type == "ntfs3" || type == "fuse.ntfs-3g" || type == "fuse.ntfs") {
        return "NTFS";
    }
    return {};
}

std::atomic<bool>& testLinksAllowed() {
    static std::atomic<bool> allowed{true};
    return allowed;
}

// The udev database's word for a block device's file system ("E:ID_FS_TYPE=exfat").
std::string udevFileSystemOf(dev_t device) {
    const std::string path = "/run/udev/data/b" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!file) {
        return {};
    }
    std::array<char, 16384> buffer{};
    const ssize_t n = ::read(file.get(), buffer.data(), buffer.size());
    if (n <= 0) {
        return {};
    }
    const std::string_view text(buffer.data(), static_cast<std::size_t>(n));
    constexpr std::string_view kKey = "E:ID_FS_TYPE=";
    const std::size_t at = text.find(kKey);
    if (at == std::string_view::npos || (at != 0 && text[at - 1] != '\n')) {
        return {};
    }
    const std::size_t start = at + kKey.size();
    const std::size_t end = text.find('\n', start);
    return nameOfType(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

// The file system a block device's first sector names; empty when it cannot be read (not ours to
// read, as a stick's device is for most users).
std::string signatureFileSystemOf(const std::string& device) {
    const UniqueFd file(::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat facts {};
    if (!file || ::fstat(file.get(), &facts) != 0 || !S_ISBLK(facts.st_mode)) {
        return {};
    }
    if (std::string fromUdev = udevFileSystemOf(facts.st_rdev); !fromUdev.empty()) {
        return fromUdev;
    }
    std::array<char, 512> sector{};
    const ssize_t n = ::pread(file.get(), sector.data(), sector.size(), 0);
    if (n < 90) {
        return {};
    }
    return fileSystemOfBootSector(std::string_view(sector.data(), static_cast<std::size_t>(n)));
}

// The mount table's entry for `folder` (resolved where it can be).
std::optional<MountEntry> mountOfFolder(const std::string& folder) {
    const std::string resolved = realPath(folder).value_or(lexicallyNormalized(folder));
    const std::vector<MountEntry> mounts = readMountTable();
    if (const MountEntry* entry = mountContaining(resolved, mounts)) {
        return *entry;
    }
    return std::nullopt;
}

// A test link under a fresh private name: whether the volume takes one. Only a refusal that says
// the file system has no links counts; the name is checked free first, and symlinkat never
// replaces a name.
bool testLinkRefused(const std::string& folder) {
    const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        return false;
    }
    for (int attempt = 0; attempt < 4; ++attempt) {
        const std::string name = privateName("link-test");
        struct stat existing {};
        if (::fstatat(fd.get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) {
            continue;
        }
        if (::symlinkat(".", fd.get(), name.c_str()) == 0) {
            ::unlinkat(fd.get(), name.c_str(), 0);
            return false;
        }
        if (errno == EEXIST) {
            continue;
        }
        return errno == ENOSYS || errno == EOPNOTSUPP || errno == EPERM;
    }
    return false;
}

} // namespace

std::optional<std::string> readOnlyMountPointOf(const std::string& folder) {
    struct statvfs facts {};
    if (::statvfs(folder.c_str(), &facts) != 0 || (facts.f_flag & ST_RDONLY) == 0) {
        return std::nullopt;
    }
    const auto mount = mountOfFolder(folder);
    return mount ? mount->mountPoint : folder;
}

std::string fileSystemOfBootSector(std::string_view sector) {
    if (sector.size() < 90) {
        return {};
    }
    if (sector.substr(3, 8) == "EXFAT   ") {
        return "exFAT";
    }
    if (sector.substr(3, 8) == "NTFS    ") {
        return "NTFS";
    }
    if (sector.substr(54, 3) == "FAT" || sector.substr(82, 5) == "FAT32") {
        return "FAT";
    }
    return {};
}

std::string shownFileSystemName(std::string_view mountType, std::string_view source) {
    if (std::string name = nameOfType(mountType); !name.empty()) {
        return name;
    }
    if (mountType == "fuseblk" && source.starts_with("/dev/")) {
        return signatureFileSystemOf(std::string(source));
    }
    return {};
}

void setTestLinksAllowed(bool allowed) { testLinksAllowed().store(allowed); }

LinkAbility linkAbilityOf(const std::string& folder) {
    struct statfs facts {};
    if (::statfs(folder.c_str(), &facts) != 0) {
        return {}; // left to the run
    }
    const auto type = static_cast<std::int64_t>(facts.f_type);
    if (type == kMsdosMagic) {
        return {.holdsLinks = false, .fileSystemName = "FAT"};
    }
    if (type == kExfatMagic) {
        return {.holdsLinks = false, .fileSystemName = "exFAT"};
    }
    if (std::find(kLinkHolders.begin(), kLinkHolders.end(), type) != kLinkHolders.end()) {
        return {};
    }
    // A FUSE driver or share: its name, where the mount type or the device's signature gives one,
    // decides; else a test link.
    const auto mount = mountOfFolder(folder);
    const std::string name = mount ? shownFileSystemName(mount->fileSystemType, mount->source) : std::string();
    if (name == "FAT" || name == "exFAT") {
        return {.holdsLinks = false, .fileSystemName = name};
    }
    if (name.empty() && testLinksAllowed().load() && testLinkRefused(folder)) {
        return {.holdsLinks = false, .fileSystemName = name};
    }
    return {};
}

} // namespace quorvane::platform
