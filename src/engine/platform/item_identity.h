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
    // Nothing about the item changed since `other` was seen.
    bool unchangedSince(const ItemIdentity& other) const {
        return sameAfterMove(other) && changedNanoseconds == other.changedNanoseconds;
    }
};

// The identity of `name` in `folderFD` (AT_FDCWD for a path), no link followed; with an empty name
// the identity of `folderFD` itself. Returns 0 or the errno.
int readItemIdentity(int folderFD, const char* name, ItemIdentity& out);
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

// renameat2 with RENAME_NOREPLACE: fails with EEXIST instead of replacing what stands at `to`.
int renameNoReplace(int fromFolder, const char* from, int toFolder, const char* to);

} // namespace quorvane::platform
