#include "engine/platform/removal_space.h"

#include <algorithm>
#include <array>
#include <fcntl.h>
#include <fstream>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <vector>

#include "engine/support/saturating.h"
#include "engine/support/unique_fd.h"

namespace quorvane::platform {

namespace {

constexpr std::uint32_t kBtrfs = 0x9123683E;
constexpr std::uint32_t kXfs = 0x58465342;
constexpr std::uint32_t kBcachefs = 0xCA451A4E;
constexpr std::uint32_t kOcfs2 = 0x7461636F;
constexpr std::uint32_t kSquashfs = 0x73717368;
constexpr std::uint32_t kOverlay = 0x794C7630;

// Extents asked for per call: a few kilobytes of buffer; most files need one call.
constexpr std::uint32_t kExtentsPerQuery = 64;

int queryExtents(int fd, struct fiemap* map) {
    if (const auto& seam = extentQuerySeams().fiemap) return seam(fd, map);
    extentQueryCount().fetch_add(1, std::memory_order_relaxed);
    return ::ioctl(fd, FS_IOC_FIEMAP, map);
}

struct ExtentSums {
    std::int64_t shared = 0;
    std::int64_t encoded = 0;
};

// The file's extents from the start to its end, by the flags that keep space from being freed.
// Absent when the file system will not say.
std::optional<ExtentSums> sumExtents(int fd) {
    std::vector<std::uint8_t> buffer(sizeof(struct fiemap) + kExtentsPerQuery * sizeof(struct fiemap_extent));
    auto* map = reinterpret_cast<struct fiemap*>(buffer.data());
    ExtentSums sums;
    std::uint64_t start = 0;
    while (true) {
        std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        map->fm_extent_count = kExtentsPerQuery;
        // Written out first: data not yet on disk has no extent that tells it is shared or compressed.
        map->fm_flags = FIEMAP_FLAG_SYNC;
        if (queryExtents(fd, map) != 0) return std::nullopt;
        if (map->fm_mapped_extents == 0) return sums;
        for (std::uint32_t i = 0; i < map->fm_mapped_extents; ++i) {
            const struct fiemap_extent& extent = map->fm_extents[i];
            const auto length = static_cast<std::int64_t>(std::min<std::uint64_t>(extent.fe_length, INT64_MAX));
            // Shared first: a compressed extent of a clone stays all the same.
            if ((extent.fe_flags & FIEMAP_EXTENT_SHARED) != 0) {
                sums.shared = saturatingAdd(sums.shared, length);
            } else if ((extent.fe_flags & FIEMAP_EXTENT_ENCODED) != 0) {
                sums.encoded = saturatingAdd(sums.encoded, length);
            }
            if ((extent.fe_flags & FIEMAP_EXTENT_LAST) != 0) return sums;
            start = extent.fe_logical + extent.fe_length;
        }
        if (map->fm_mapped_extents < kExtentsPerQuery) return sums;
    }
}

} // namespace

SpaceSharing spaceSharingOf(std::int64_t statfsType) noexcept {
    switch (static_cast<std::uint32_t>(statfsType)) {
    case kBtrfs:
    case kXfs:
    case kBcachefs:
    case kOcfs2:
        return SpaceSharing::extents;
    case kSquashfs:
        return SpaceSharing::compressedImage;
    case kOverlay:
        return SpaceSharing::overlay;
    default:
        return SpaceSharing::none;
    }
}

bool storesDataCompressed(std::int64_t statfsType, std::string_view superOptions) noexcept {
    const auto type = static_cast<std::uint32_t>(statfsType);
    if (type == kSquashfs) return true;
    if (type != kBtrfs) return false;
    std::size_t start = 0;
    while (start <= superOptions.size()) {
        std::size_t end = superOptions.find(',', start);
        if (end == std::string_view::npos) end = superOptions.size();
        const std::string_view option = superOptions.substr(start, end - start);
        // "compress", "compress=zstd:3", "compress-force=lzo"; never "compress=no".
        if ((option.starts_with("compress=") || option.starts_with("compress-force=") || option == "compress" ||
             option == "compress-force") &&
            !option.ends_with("=no")) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

bool volumeStoresDataCompressed(const std::string& path, std::int64_t statfsType, const std::string& mountInfoPath) {
    if (static_cast<std::uint32_t>(statfsType) != kBtrfs) return storesDataCompressed(statfsType, "");
    struct statx facts {};
    if (::statx(AT_FDCWD, path.c_str(), AT_NO_AUTOMOUNT, STATX_MNT_ID, &facts) != 0 ||
        (facts.stx_mask & STATX_MNT_ID) == 0) {
        return false;
    }
    std::ifstream in(mountInfoPath, std::ios::binary);
    const std::string id = std::to_string(facts.stx_mnt_id) + " ";
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with(id)) continue;
        // id parent major:minor root mountpoint options [optional…] - fstype source superoptions
        const std::size_t separator = line.find(" - ");
        const std::size_t options = separator == std::string::npos ? separator : line.rfind(' ');
        return options != std::string::npos && options > separator &&
               storesDataCompressed(statfsType, std::string_view(line).substr(options + 1));
    }
    return false;
}

std::int64_t FileRemovalSpace::upperBytes() const noexcept { return saturatingAdd(freedBytes, compressedBytes); }

ExtentQuerySeams& extentQuerySeams() {
    static ExtentQuerySeams seams;
    return seams;
}

std::atomic<std::int64_t>& extentQueryCount() {
    static std::atomic<std::int64_t> count{0};
    return count;
}

SpaceSharing RemovalSpaceMeter::sharingOf(std::uint64_t device, const std::string& path) {
    // The files of one folder mostly lie on one volume: the last one answers without a look-up.
    if (m_last && m_last->first == device) return m_last->second;
    if (const auto known = m_volumes.find(device); known != m_volumes.end()) {
        m_last = *known;
        return known->second;
    }
    struct statfs fs {};
    const SpaceSharing sharing =
        ::statfs(path.c_str(), &fs) == 0 ? spaceSharingOf(static_cast<std::int64_t>(fs.f_type)) : SpaceSharing::none;
    // An overlay's files report the device of the layer below: the path's file system decides each time.
    if (sharing != SpaceSharing::overlay) {
        m_volumes.emplace(device, sharing);
        m_last = std::pair(device, sharing);
    }
    return sharing;
}

FileRemovalSpace RemovalSpaceMeter::measure(const std::string& path, const ItemFacts& facts) {
    return measure(path, facts.allocatedBytes, facts.device);
}

FileRemovalSpace RemovalSpaceMeter::measure(const std::string& path, std::int64_t allocatedBytes,
                                            std::optional<std::uint64_t> device) {
    allocatedBytes = std::max<std::int64_t>(allocatedBytes, 0);
    const FileRemovalSpace whole{.freedBytes = allocatedBytes};
    if (allocatedBytes == 0) return whole;
    if (!device) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) return whole;
        device = static_cast<std::uint64_t>(st.st_dev);
    }
    switch (sharingOf(*device, path)) {
    case SpaceSharing::none:
        return whole;
    case SpaceSharing::extents:
        return measureExtents(path, allocatedBytes);
    case SpaceSharing::compressedImage:
        m_sawCompressed = true;
        return FileRemovalSpace{.compressedBytes = allocatedBytes};
    case SpaceSharing::overlay:
        return measureOverlay(path, allocatedBytes);
    }
    return whole;
}

FileRemovalSpace RemovalSpaceMeter::measureExtents(const std::string& path, std::int64_t allocatedBytes) {
    const FileRemovalSpace whole{.freedBytes = allocatedBytes};
    // Opened without following a link, reading nothing; a FIFO would never be asked.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) return whole;
    const std::optional<ExtentSums> sums = sumExtents(fd.get());
    if (!sums) return whole;
    FileRemovalSpace space;
    space.keptBySharingBytes = std::min(sums->shared, allocatedBytes);
    space.compressedBytes = std::min(sums->encoded, allocatedBytes - space.keptBySharingBytes);
    space.freedBytes = allocatedBytes - space.keptBySharingBytes - space.compressedBytes;
    m_sawCompressed = m_sawCompressed || space.compressedBytes > 0;
    return space;
}

FileRemovalSpace RemovalSpaceMeter::measureOverlay(const std::string& path, std::int64_t allocatedBytes) {
    if (!m_layers) m_layers = OverlayLayers::current();
    switch (m_layers->placement(path)) {
    case OverlayPlacement::upperLayer:
        // The upper layer's own file system decides what its blocks free.
        return FileRemovalSpace{.freedBytes = allocatedBytes};
    case OverlayPlacement::notOverlay:
        return FileRemovalSpace{.freedBytes = allocatedBytes};
    case OverlayPlacement::upperMetadataOnly:
    case OverlayPlacement::lowerLayerOnly:
    case OverlayPlacement::unknown:
        break;
    }
    // The layer below stays as it is, shared by the overlay (and every other built on it): its blocks
    // are kept, never freed. An upper folder this process cannot see counts the same way.
    return FileRemovalSpace{.keptBySharingBytes = allocatedBytes};
}

} // namespace quorvane::platform
