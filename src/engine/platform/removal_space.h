#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "engine/platform/item_facts.h"
#include "engine/platform/overlay_layers.h"

struct fiemap;

namespace quorvane::platform {

// What a volume's file system does to a file's space beyond hard links, by statfs type.
enum class SpaceSharing : std::uint8_t {
    none,            // every allocated block is the file's own (ext4, tmpfs, …): nothing is asked
    extents,         // btrfs, xfs, bcachefs, ocfs2: blocks shared with clones and snapshots, or compressed
    compressedImage, // squashfs: everything compressed, nothing removable
    overlay,         // only what the upper layer holds is the overlay's own
};
SpaceSharing spaceSharingOf(std::int64_t statfsType) noexcept;

// Whether a file system of this statfs type (mounted with these super options, as mountinfo shows
// them) stores data compressed: squashfs always, btrfs mounted with compress or compress-force.
bool storesDataCompressed(std::int64_t statfsType, std::string_view superOptions) noexcept;
// The same for the volume holding `path` (of that statfs type): the mount table is read for btrfs only.
bool volumeStoresDataCompressed(const std::string& path, std::int64_t statfsType,
                                const std::string& mountInfoPath = "/proc/self/mountinfo");

// What removing one file frees of the space it takes (st_blocks × 512). `freedBytes` is what is
// promised; the rest is not: blocks it shares with another file (a clone, a snapshot) stay, and
// blocks stored compressed are reported at their uncompressed size, so removing frees at most
// `compressedBytes` of them, usually far less. A file only in an overlay's lower layer frees nothing:
// all its space counts as kept by sharing.
struct FileRemovalSpace {
    std::int64_t freedBytes = 0;
    std::int64_t keptBySharingBytes = 0;
    std::int64_t compressedBytes = 0;

    // The most removing can free.
    std::int64_t upperBytes() const noexcept;
    bool operator==(const FileRemovalSpace&) const = default;
};

// The extent query, replaceable by a test or benchmark; each call the real one makes counts.
struct ExtentQuerySeams {
    // Replaces ioctl(fd, FS_IOC_FIEMAP, map): returns 0 or −1 with errno set.
    std::function<int(int fd, struct ::fiemap* map)> fiemap;
};
ExtentQuerySeams& extentQuerySeams();
// Extent queries asked of the kernel since the process started (or the counter was reset).
std::atomic<std::int64_t>& extentQueryCount();

// One job's measure of the files whose removal it promises (a scan, a preparation). Each volume's
// kind is read once, by device; on a volume that shares nothing no file is opened and nothing asked.
// Not for use on several threads at once.
class RemovalSpaceMeter {
public:
    // A regular file at an absolute path taking `allocatedBytes`; `device` (st_dev) when known saves
    // a stat. A file that cannot be opened or asked counts as its whole space, as before.
    FileRemovalSpace measure(const std::string& path, std::int64_t allocatedBytes,
                             std::optional<std::uint64_t> device = std::nullopt);
    FileRemovalSpace measure(const std::string& path, const ItemFacts& facts);

    // The volume of `device` (holding `path`) as this meter classed it.
    SpaceSharing sharingOf(std::uint64_t device, const std::string& path);
    // A file measured had blocks stored compressed, or lay on squashfs.
    bool sawCompressed() const noexcept { return m_sawCompressed; }

private:
    FileRemovalSpace measureExtents(const std::string& path, std::int64_t allocatedBytes);
    FileRemovalSpace measureOverlay(const std::string& path, std::int64_t allocatedBytes);

    std::unordered_map<std::uint64_t, SpaceSharing> m_volumes;
    std::optional<std::pair<std::uint64_t, SpaceSharing>> m_last;
    std::optional<OverlayLayers> m_layers; // read at the first overlay
    bool m_sawCompressed = false;
};

} // namespace quorvane::platform
