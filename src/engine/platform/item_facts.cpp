/*
 * Describes file system items through no-follow calls and turns their numbers into text keys.
 * itemFacts and symbolicLinkDestination take whole paths and go through atPath, which chooses the
 * folder descriptor and name to use; statItem and symbolicLinkDestinationAt then do the work on
 * that pair. statItem asks statx and hands over to fstatatFallback on ENOSYS, and both fill the
 * same ItemFacts fields in the same units.
 */
#include "engine/platform/item_facts.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "engine/support/file_reader.h"
#include "engine/support/unique_fd.h"

namespace quorvane::platform {

namespace {

// Beyond 2^32 names the count only needs to say "more than one".
std::uint32_t linkCount(std::uint64_t links) {
    // The clamp works on 64 bits before the cast: 2^32 + 1 links narrowed directly would read as
    // 1.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(links, UINT32_MAX));
}

int fstatatFallback(int directoryFD, const char* name, ItemFacts& out) {
    struct stat st {};
    if (::fstatat(directoryFD, name, &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0) {
        return errno;
    }
    out.type = itemTypeOfMode(st.st_mode);
    out.links = linkCount(st.st_nlink);
    out.device = static_cast<std::uint64_t>(st.st_dev);
    out.inode = static_cast<std::uint64_t>(st.st_ino);
    out.size = static_cast<std::int64_t>(st.st_size);
    // st_blocks counts 512-byte units whatever the file system's own block size, so 8 blocks are
    // 4096 bytes.
    out.allocatedBytes = static_cast<std::int64_t>(st.st_blocks) * 512;
    out.modifiedSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    out.modifiedNanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    out.statusChangedAt = nanosecondsOf(st.st_ctim);
    return 0;
}

// Calls `call(directoryFD, name)` for `path`: with AT_FDCWD and the whole path when it fits one
// system call, else with its parent folder, opened through the shared no-follow helper, and its last
// name. Returns the call's result, or `failure` with errno set when the parent cannot be opened.
template <class Result, class Call>
Result atPath(const std::string& path, Result failure, Call&& call) {
    // PATH_MAX includes the terminating NUL, so a path of exactly that many bytes already takes
    // the split route.
    if (path.size() < PATH_MAX) {
        return call(AT_FDCWD, path.c_str());
    }
    const std::size_t slash = path.find_last_of('/');
    // With no slash, or with one at the very end, there is no parent and last name to split into.
    if (slash == std::string::npos || slash + 1 == path.size()) {
        errno = ENAMETOOLONG;
        return failure;
    }
    // O_PATH is enough for a descriptor that only serves as the base of *at calls, and needs no
    // read permission on the folder.
    const UniqueFd parent(openNoFollow(slash == 0 ? std::string("/") : path.substr(0, slash), O_PATH | O_DIRECTORY));
    if (!parent) {
        return failure;
    }
    return call(parent.get(), path.c_str() + slash + 1); // a successful close leaves errno alone
}

} // namespace

ItemType itemTypeOfMode(unsigned mode) {
    if (S_ISREG(mode)) {
        return ItemType::regular;
    }
    if (S_ISDIR(mode)) {
        return ItemType::directory;
    }
    if (S_ISLNK(mode)) {
        return ItemType::symlink;
    }
    return ItemType::other;
}

namespace {

void appendFileIdentifierText(std::string& out, const ItemFacts& facts) {
    char digits[24]; // a 64-bit number has at most 20
    // to_chars writes no NUL; the pointer it returns marks the end of the digits. Device 2049 and
    // inode 77 give "2049:77".
    out.append(digits, std::to_chars(digits, digits + sizeof digits, facts.device).ptr);
    out.push_back(':');
    out.append(digits, std::to_chars(digits, digits + sizeof digits, facts.inode).ptr);
}

} // namespace

std::string fileIdentifierText(const ItemFacts& facts) {
    std::string out;
    appendFileIdentifierText(out, facts);
    return out;
}

std::string identityKeyText(std::string_view volumeText, const ItemFacts& facts) {
    std::string key;
    // Two numbers of up to 20 digits and two colons take 42 bytes, so the key never has to grow.
    key.reserve(volumeText.size() + 48);
    key.append(volumeText).push_back(':');
    appendFileIdentifierText(key, facts);
    return key;
}

std::string volumeIdentifierText(std::uint64_t device) {
    // The number is unpacked with the C library's own macros: 2049 gives "8:1".
    const auto dev = static_cast<dev_t>(device);
    return std::to_string(major(dev)) + ":" + std::to_string(minor(dev));
}

int statItem(int directoryFD, const char* name, ItemFacts& out) {
    struct statx sx {};
    constexpr unsigned mask =
        STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_INO | STATX_SIZE | STATX_BLOCKS | STATX_MTIME | STATX_CTIME;
    if (::statx(directoryFD, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_SYNC_AS_STAT, mask, &sx) != 0) {
        const int error = errno;
        // Old kernels and some sandboxes lack statx.
        if (error == ENOSYS) {
            return fstatatFallback(directoryFD, name, out);
        }
        return error;
    }
    out.type = itemTypeOfMode(sx.stx_mode);
    out.links = linkCount(sx.stx_nlink);
    // statx reports the device in two halves; makedev packs them into the form st_dev has, so
    // identifiers agree with those from the fallback.
    out.device = static_cast<std::uint64_t>(makedev(sx.stx_dev_major, sx.stx_dev_minor));
    out.inode = sx.stx_ino;
    out.size = static_cast<std::int64_t>(sx.stx_size);
    out.allocatedBytes = static_cast<std::int64_t>(sx.stx_blocks) * 512;
    out.modifiedSeconds = sx.stx_mtime.tv_sec;
    out.modifiedNanoseconds = sx.stx_mtime.tv_nsec;
    // stx_mask tells which fields were really filled in. A missing change time becomes the largest
    // value, so it cannot pass for an old one.
    out.statusChangedAt = (sx.stx_mask & STATX_CTIME) != 0 ? nanosecondsOf(sx.stx_ctime) : INT64_MAX;
    return 0;
}

std::optional<ItemFacts> itemFacts(std::string_view path, int* error) {
    ItemFacts facts;
    const std::string p(path);
    // statItem returns 0 or a positive errno, which leaves -1 free to mean that atPath failed
    // before calling it.
    int e = atPath(p, -1, [&](int directoryFD, const char* name) { return statItem(directoryFD, name, facts); });
    if (e < 0) {
        e = errno; // the parent of a long path could not be opened
    }
    if (error) {
        *error = e;
    }
    if (e != 0) {
        return std::nullopt;
    }
    return facts;
}

std::optional<std::string> symbolicLinkDestinationAt(int directoryFD, const char* name) {
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t n = ::readlinkat(directoryFD, name, buffer.data(), buffer.size());
        if (n < 0) {
            return std::nullopt;
        }
        // readlinkat cuts a long target short without an error, so a completely filled buffer may
        // be incomplete. A 256-byte target is therefore read again with 512 bytes; only a shorter
        // count proves the whole text arrived.
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::optional<std::string> symbolicLinkDestination(std::string_view path) {
    return atPath(std::string(path), std::optional<std::string>(),
                  [](int directoryFD, const char* name) { return symbolicLinkDestinationAt(directoryFD, name); });
}

} // namespace quorvane::platform
