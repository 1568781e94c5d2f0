#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/platform/item_facts.h"
#include "engine/support/unique_fd.h"

namespace quorvane::platform {

// Which item a name stands for and in what state it was seen, from one no-follow statx. Two names
// are one item when device, inode and type agree (hard links, bind-mount aliases); the mount id
// tells where the name was reached. A write moves the change time, and putting the modification
// time back moves it too, so unchanged times mean unchanged contents.
struct ItemIdentity {
    std::uint64_t device = 0; // st_dev
    std::uint64_t inode = 0;  // st_ino
    ItemType type = ItemType::unknown;
    std::uint64_t mountID = 0; // statx mount id, 0 where the kernel gives none
    std::int64_t size = 0;
    std::int64_t modifiedNanoseconds = 0; // st_mtim since 1970
    std::int64_t changedNanoseconds = 0;  // st_ctim since 1970

    bool operator==(const ItemIdentity&) const = default;

    // The same item (not necessarily reached through the same mount).
    bool sameItem(const ItemIdentity& other) const {
        return device == other.device && inode == other.inode && type == other.type;
    }
    // The same item through the same mount, with the same size and modification time: what a
    // rename leaves alone (it moves the change time).
    bool sameAfterMove(const ItemIdentity& other) const {
        return sameItem(other) && mountID == other.mountID && size == other.size &&
               modifiedNanoseconds == other.modifiedNanoseconds;
    }
    // sameAfterMove, also where the move itself stamped a new modification time: the FAT drivers
    // through FUSE set the time of a rename as the file's modification time. A time later than
    // `other`'s and no earlier than `movedFromNanoseconds` (taken just before the move, when the
    // item was checked unchanged) less FAT's two-second granularity is that stamp, not a change;
    // an earlier one, or one put back, is a change. What a write racing the move does to the bytes
    // only a content proof tells, on any file system.
    bool sameAfterStampingMove(const ItemIdentity& other, std::int64_t movedFromNanoseconds) const {
        constexpr std::int64_t kStampGranularity = 2'000'000'000;
        return sameItem(other) && mountID == other.mountID && size == other.size &&
               (modifiedNanoseconds == other.modifiedNanoseconds ||
                (modifiedNanoseconds > other.modifiedNanoseconds &&
                 modifiedNanoseconds >= movedFromNanoseconds - kStampGranularity));
    }
    // Nothing about the item changed since `other` was seen.
    bool unchangedSince(const ItemIdentity& other) const {
        return sameAfterMove(other) && changedNanoseconds == other.changedNanoseconds;
    }
};

// The clock file systems stamp times from (CLOCK_REALTIME), in nanoseconds since 1970.
std::int64_t fileClockNanoseconds();

// The identity of `name` in `folderFD` (AT_FDCWD for a path), no link followed; with an empty name
// the identity of `folderFD` itself. Returns 0 or the errno.
int readItemIdentity(int folderFD, const char* name, ItemIdentity& out);
// The same, and from that one statx the item's facts (links, allocated bytes, …) as statItem reads them.
int readItemIdentity(int folderFD, const char* name, ItemIdentity& out, ItemFacts& facts);
std::optional<ItemIdentity> itemIdentity(const std::string& path, int* error = nullptr);

// The folder holding `path`, opened from "/" one component at a time with O_NOFOLLOW, so a link
// anywhere on the way fails (ELOOP or ENOTDIR) instead of leading elsewhere. `path` must be
// absolute; `name` receives its last component. Returns the open folder or an invalid one with
// errno set.
UniqueFd openParentNoFollow(const std::string& path, std::string& name);

// A name in `folderFD` no one else uses: "." + stem + random letters; never refers to an existing item.
std::string privateName(const std::string& stem);

// Whether `candidate` is a name privateName(stem) gives: "." + the first 120 bytes of `stem` + "." +
// the first 13 characters of a lower-case UUID (8 hex digits, "-", 4 hex digits).
bool isPrivateNameOf(std::string_view candidate, std::string_view stem);

// Moves `from` in `fromFolder` to `to` in `toFolder`, never over a name that stands there: fails
// with EEXIST instead (-1, errno set; 0 when moved). The one rename of every cleanup step.
// renameat2 with RENAME_NOREPLACE where the file system takes the flag; where it refuses it (EINVAL,
// ENOSYS, EOPNOTSUPP: the FUSE drivers of exFAT and NTFS, NFS, SMB, sshfs), a plain renameat once a
// no-follow look finds `to` free just before. That look and the rename are two steps: a name made
// in between would be replaced, so the fallback is safe for a fresh private name (privateName) that
// no one else makes; a caller renaming to any other name says in a comment why it takes that.
int renameNoReplace(int fromFolder, const char* from, int toFolder, const char* to);

// Test seam: while alive, renameat2 with RENAME_NOREPLACE answers `refusal` (EINVAL, ENOSYS or
// EOPNOTSUPP) as a file system without the flag does, so renameNoReplace takes its fallback. Not for
// use while renames run on other threads.
class ScopedRenameFlagRefusal {
public:
    explicit ScopedRenameFlagRefusal(int refusal);
    ~ScopedRenameFlagRefusal();
    ScopedRenameFlagRefusal(const ScopedRenameFlagRefusal&) = delete;
    ScopedRenameFlagRefusal& operator=(const ScopedRenameFlagRefusal&) = delete;

private:
    int m_previous;
};

} // namespace quorvane::platform
