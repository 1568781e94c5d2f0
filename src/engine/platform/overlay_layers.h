#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::platform {

// Where an item seen through an overlay lies. Only what the upper layer holds is the overlay's own:
// removing an item of a lower layer leaves a whiteout and frees nothing, moving it copies it up.
enum class OverlayPlacement {
    notOverlay,        // the item's folder is on no overlay
    upperLayer,        // the upper layer holds the item, data and all
    upperMetadataOnly, // the upper layer holds only its metadata (metacopy): its data lies below
    lowerLayerOnly,    // only a lower layer holds it
    unknown,           // an overlay whose upper folder this process cannot see
};

// One overlay mount of the mount table.
struct OverlayMount {
    std::uint64_t mountID = 0; // the first field of mountinfo, as statx STATX_MNT_ID reports it
    std::string root;          // the folder of the overlay mounted there ("/" for the whole overlay)
    std::string mountPoint;
    std::string upperFolder; // empty for an overlay of lower layers only (read-only)
    bool operator==(const OverlayMount&) const = default;
};

// The overlay mounts in mountinfo text (octal escapes decoded); other lines are skipped.
std::vector<OverlayMount> parseOverlayMounts(std::string_view mountInfoText);

// The overlay mounts of this process, read once; asks where items lie. Nothing is read or asked
// for a folder on any other file system beyond one fstatfs.
class OverlayLayers {
public:
    explicit OverlayLayers(std::vector<OverlayMount> mounts) : m_mounts(std::move(mounts)) {}
    // Reads the table (empty when it cannot be read).
    static OverlayLayers current(const std::string& mountInfoPath = "/proc/self/mountinfo");

    // The entry `name` of the open folder `parentFd`.
    OverlayPlacement placement(int parentFd, std::string_view name) const;
    // The item at an absolute path (its folder opened without following a last link).
    OverlayPlacement placement(const std::string& path) const;

private:
    const OverlayMount* mountOf(int folderFd) const;
    std::vector<OverlayMount> m_mounts;
};

// True only when the entry `name` of the open folder `parentFd` lies on an overlay and no layer but
// a lower one holds it: moving it would copy it up, removing it frees nothing. False on every other
// file system and when the overlay's upper folder cannot be seen.
bool isOnlyInLowerLayer(int parentFd, std::string_view name);
bool isOnlyInLowerLayer(const std::string& path);

// Whether the open folder lies on an overlay (statfs type).
bool isOnOverlay(int folderFd);

} // namespace quorvane::platform
