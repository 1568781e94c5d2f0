#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>

namespace quorvane::test {

struct LoopVolumeOptions {
    // Size of the image; 0 takes the smallest size that kind makes comfortably.
    std::int64_t sizeBytes = 0;
    // Called with a folder to fill before the volume takes its final form (read-only,
    // squashfs, overlay's lower layer, the share's served folder). Other kinds: with the
    // mounted volume's path, after mounting.
    std::function<void(const std::string& folder)> populate;
};

// A real file system made in an image file (or, for the share, a folder served through FUSE) and
// mounted for the life of the object, so a test sees what the kernel's drivers really answer:
// shared and compressed extents, read-only mounts, layers, FUSE drivers without links or
// RENAME_NOREPLACE, a share whose server stops. Unmounted (and its loop device released) on every
// way out of the scope; declare it after the TempTree that holds `workFolder` so it goes first.
class LoopVolume {
public:
    enum class Kind {
        ext4,
        ext4ReadOnly,    // filled by `populate`, then mounted again read-only
        btrfs,           // reflinks (cp --reflink=always); subvolumes with `btrfs subvolume create`
        btrfsCompressed, // mounted compress=zstd
        xfs,             // made with reflink=1
        squashfs,        // packed from what `populate` puts in a folder, mounted read-only
        overlay,         // `populate` fills the lower layer; the upper layer starts empty
        exfat,           // exfat-fuse on a loop device (type "fuseblk"): no links, no RENAME_NOREPLACE
        ntfs,            // ntfs-3g on a loop device (type "fuseblk")
        fat,             // fusefat (type "fuse.fusefat")
        sshfsShare,      // bindfs over a folder, typed "fuse.sshfs"; its server can be frozen
    };

    using Options = LoopVolumeOptions;

    // Makes and mounts a volume of `kind` at `mountPoint` (created when missing), keeping its
    // image and helper folders in `workFolder`. Null when the machine cannot (not root, a tool or
    // kernel driver missing, the mount refused); `whyNot` then says why, for GTEST_SKIP.
    static std::unique_ptr<LoopVolume> make(Kind kind, const std::string& workFolder, const std::string& mountPoint,
                                            std::string& whyNot, Options options = {});
    ~LoopVolume();
    LoopVolume(const LoopVolume&) = delete;
    LoopVolume& operator=(const LoopVolume&) = delete;

    Kind kind() const { return m_kind; }
    const std::string& path() const { return m_mountPoint; }
    // The overlay's layers (empty for other kinds).
    const std::string& lowerLayer() const { return m_lower; }
    const std::string& upperLayer() const { return m_upper; }
    // The folder a share serves (empty for other kinds).
    const std::string& servedFolder() const { return m_served; }

    // Writes everything out (syncfs) and returns the volume's used bytes as df counts them
    // (f_blocks − f_bfree, times f_frsize).
    std::int64_t usedBytes() const;
    // statvfs capacity (f_blocks × f_frsize).
    std::int64_t capacityBytes() const;

    // The share's server stops answering (SIGSTOP) or answers again; only for sshfsShare. A
    // frozen share makes every access below its mount point wait until it is thawed; the
    // destructor thaws it first.
    void freezeServer();
    void thawServer();

    static const char* kindName(Kind kind);

private:
    LoopVolume() = default;
    bool mount(const std::string& workFolder, std::string& whyNot, const Options& options);
    bool mountImage(const std::string& image, const std::string& type, const std::string& options, std::string& whyNot);
    bool mountFuse(const std::string& workFolder, std::string& whyNot, const Options& options);
    void unmount();

    Kind m_kind = Kind::ext4;
    std::string m_mountPoint;
    std::string m_lower;
    std::string m_upper;
    std::string m_served;
    std::string m_loopDevice; // attached by us (the FUSE kinds), released after unmounting
    pid_t m_server = -1;      // the FUSE server we started in the foreground
    bool m_mounted = false;
    bool m_frozen = false;
};

} // namespace quorvane::test
