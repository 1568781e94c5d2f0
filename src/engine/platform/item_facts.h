#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/support/timestamp.h"

namespace quorvane::platform {

// What a no-follow stat says about one item. FIFOs, sockets and devices are `other`.
enum class ItemType : std::uint8_t { unknown, regular, directory, symlink, other };

// A time as the kernel gives it (timespec, statx_timestamp) in nanoseconds since 1970.
template <class KernelTime>
constexpr std::int64_t nanosecondsOf(const KernelTime& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + static_cast<std::int64_t>(time.tv_nsec);
}

// The item type of a no-follow stat's mode.
ItemType itemTypeOfMode(unsigned mode);

struct ItemFacts {
    ItemType type = ItemType::unknown;
    std::uint32_t links = 1;          // st_nlink, saturated
    std::uint64_t device = 0;         // st_dev
    std::uint64_t inode = 0;          // st_ino
    std::int64_t size = 0;            // st_size
    std::int64_t allocatedBytes = 0;  // st_blocks × 512
    std::int64_t modifiedSeconds = 0; // st_mtim
    std::int64_t modifiedNanoseconds = 0;
    // st_ctim in nanoseconds since 1970; INT64_MAX when the file system gave none.
    std::int64_t statusChangedAt = 0;

    bool isDirectory() const { return type == ItemType::directory; }
    bool isRegularFile() const { return type == ItemType::regular; }
    bool isSymbolicLink() const { return type == ItemType::symlink; }
    Timestamp modifiedAt() const {
        return Timestamp{static_cast<double>(modifiedSeconds) + static_cast<double>(modifiedNanoseconds) / 1e9};
    }
    bool operator==(const ItemFacts&) const = default;
};

// The item's file identifier "dev:ino" (decimal st_dev and st_ino): equal for hard links of one
// file, different across file systems.
std::string fileIdentifierText(const ItemFacts& facts);
// `volumeText` + ":" + the file identifier, made in one piece (keys are built by the hundred
// thousand): equal exactly for hard links of one file on one volume.
std::string identityKeyText(std::string_view volumeText, const ItemFacts& facts);

// The volume identifier "major:minor" of a device number.
std::string volumeIdentifierText(std::uint64_t device);

// statx(AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) of `name` relative to `directoryFD` (AT_FDCWD for a
// path), falling back to fstatat where statx is missing. Returns 0 or the errno.
int statItem(int directoryFD, const char* name, ItemFacts& out);

// No-follow facts of one path; absent (and `error` set when given) when it cannot be described.
std::optional<ItemFacts> itemFacts(std::string_view path, int* error = nullptr);

// The raw bytes a symbolic link holds, not resolved; absent when it cannot be read.
std::optional<std::string> symbolicLinkDestination(std::string_view path);
std::optional<std::string> symbolicLinkDestinationAt(int directoryFD, const char* name);

} // namespace quorvane::platform
