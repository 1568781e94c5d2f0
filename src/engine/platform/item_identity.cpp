/*
 * Tells items apart by what the kernel reports, opens parent folders without following links, and
 * makes and moves private names. Both readItemIdentity overloads run statxIdentity and then
 * identityOf, so they agree on every identity field. renameNoReplace tries renameWithFlag first
 * and turns to a look followed by a plain rename only when the flag is refused.
 * ScopedRenameFlagRefusal steers that choice through one process-wide value that renameWithFlag
 * reads on each call.
 */
#include "engine/platform/item_identity.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <time.h>

#include "engine/platform/file_path.h"
#include "engine/support/platform_error.h"
#include "engine/support/uuid.h"

namespace quorvane::platform {

std::int64_t fileClockNanoseconds() {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

namespace {

int statxIdentity(int folderFD, const char* name, struct statx& facts) {
    // Without AT_EMPTY_PATH an empty name fails with ENOENT instead of describing the folder
    // descriptor itself.
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (name[0] == '\0' ? AT_EMPTY_PATH : 0);
    return ::statx(folderFD, name, flags, STATX_BASIC_STATS | STATX_MNT_ID, &facts) != 0 ? errno : 0;
}

ItemIdentity identityOf(const struct statx& facts) {
    // A mount id the kernel did not fill in becomes 0, so two identities without one still compare
    // equal in that field.
    return ItemIdentity{
        .device = makedev(facts.stx_dev_major, facts.stx_dev_minor),
        .inode = facts.stx_ino,
        .type = itemTypeOfMode(facts.stx_mode),
        .mountID = (facts.stx_mask & STATX_MNT_ID) != 0 ? facts.stx_mnt_id : 0,
        .size = static_cast<std::int64_t>(facts.stx_size),
        .modifiedNanoseconds = nanosecondsOf(facts.stx_mtime),
        .changedNanoseconds = nanosecondsOf(facts.stx_ctime),
    };
}

} // namespace

int readItemIdentity(int folderFD, const char* name, ItemIdentity& out) {
    struct statx facts {};
    if (const int error = statxIdentity(folderFD, name, facts); error != 0) {
        return error;
    }
    out = identityOf(facts);
    return 0;
}

int readItemIdentity(int folderFD, const char* name, ItemIdentity& out, ItemFacts& facts) {
    struct statx sx {};
    if (const int error = statxIdentity(folderFD, name, sx); error != 0) {
        return error;
    }
    // Identity and facts come from the same statx result, so no change to the item can fall
    // between them. Neither output is touched on failure.
    out = identityOf(sx);
    facts = ItemFacts{
        .type = out.type,
        .links = static_cast<std::uint32_t>(std::min<std::uint64_t>(sx.stx_nlink, UINT32_MAX)),
        .device = out.device,
        .inode = out.inode,
        .size = out.size,
        .allocatedBytes = static_cast<std::int64_t>(sx.stx_blocks) * 512,
        .modifiedSeconds = sx.stx_mtime.tv_sec,
        .modifiedNanoseconds = sx.stx_mtime.tv_nsec,
        .statusChangedAt = (sx.stx_mask & STATX_CTIME) != 0 ? out.changedNanoseconds : INT64_MAX,
    };
    return 0;
}

std::optional<ItemIdentity> itemIdentity(const std::string& path, int* error) {
    ItemIdentity identity;
    const int result = readItemIdentity(AT_FDCWD, path.c_str(), identity);
    if (error != nullptr) {
        *error = result;
    }
    if (result != 0) {
        return std::nullopt;
    }
    return identity;
}

UniqueFd openParentNoFollow(const std::string& path, std::string& name) {
    // Dots are removed as text before anything is opened: "/a/x/../b" walks through "/a" only and
    // never looks at x.
    const std::string normalized = lexicallyNormalized(path);
    // The root has no parent or last name, and an empty text means the working directory could not
    // be read.
    if (normalized.empty() || normalized.front() != '/' || normalized == "/") {
        errno = EINVAL;
        return UniqueFd();
    }
    std::vector<std::string> components = pathComponents(normalized);
    // For "/a/b/c" the name is "c" and the walk opens "/", "a" and "b". The name is set before any
    // folder is opened, so it is filled in even when the walk fails.
    name = components.back();
    components.pop_back();
    constexpr int kFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    UniqueFd folder(::open("/", kFlags));
    for (const std::string& component : components) {
        if (!folder || component == "/") {
            continue;
        }
        // O_NOFOLLOW checks just the last component of a path, so opening one name at a time from
        // the previous folder is what extends it to the whole way.
        UniqueFd next(::openat(folder.get(), component.c_str(), kFlags));
        if (!next) {
            return UniqueFd();
        }
        folder = std::move(next);
    }
    return folder;
}

namespace {

// Keeps a private name within 1 + 120 + 1 + 13 = 135 bytes, below the 255 that Linux file systems
// commonly allow.
constexpr std::size_t kPrivateStemLimit = 120;
constexpr std::size_t kPrivateRandomPart = 13; // "xxxxxxxx-xxxx" of a UUID

} // namespace

std::string privateName(const std::string& stem) {
    return "." + stem.substr(0, kPrivateStemLimit) + "." + randomUUID().substr(0, kPrivateRandomPart);
}

bool isPrivateNameOf(std::string_view candidate, std::string_view stem) {
    const std::string_view kept = stem.substr(0, kPrivateStemLimit);
    // The exact length is tested first, which keeps the indexing and substr calls after it in
    // range. For the stem "abc" it must be 1 + 3 + 1 + 13 = 18.
    if (stem.empty() || candidate.size() != 1 + kept.size() + 1 + kPrivateRandomPart || candidate.front() != '.' ||
        candidate.substr(1, kept.size()) != kept || candidate[1 + kept.size()] != '.') {
        return false;
    }
    const std::string_view random = candidate.substr(candidate.size() - kPrivateRandomPart);
    for (std::size_t i = 0; i < random.size(); ++i) {
        const char c = random[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        if (i == 8 ? c != '-' : !hex) {
            return false;
        }
    }
    return true;
}

namespace {

std::atomic<int>& refusedRenameFlag() {
    // 0 means no simulated refusal; other values are returned as errno without a system call.
    static std::atomic<int> refusal{0};
    return refusal;
}

int renameWithFlag(int fromFolder, const char* from, int toFolder, const char* to) {
    if (const int refusal = refusedRenameFlag().load(); refusal != 0) {
        errno = refusal;
        return -1;
    }
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 28)
    return ::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE);
#else
    // Without the glibc wrapper the system call is made directly; syscall also reports failure as
    // -1 with errno set, so callers see no difference.
    constexpr unsigned kRenameNoReplace = 1;
    return static_cast<int>(::syscall(SYS_renameat2, fromFolder, from, toFolder, to, kRenameNoReplace));
#endif
}

// How a file system says it does not take RENAME_NOREPLACE (a FUSE driver, NFS and SMB answer
// EINVAL; a kernel without renameat2 ENOSYS).
bool flagRefused(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

} // namespace

int renameNoReplace(int fromFolder, const char* from, int toFolder, const char* to) {
    if (renameWithFlag(fromFolder, from, toFolder, to) == 0) {
        return 0;
    }
    // Any other error, EEXIST among them, is a real answer and reaches the caller with errno
    // unchanged.
    if (!flagRefused(errno)) {
        return -1;
    }
    // Without the flag: the name must be free just before the plain rename, and is not followed (a
    // dangling link there is a name too).
    struct stat existing {};
    if (::fstatat(toFolder, to, &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    // Only ENOENT shows that the name is free; after another error, such as EACCES, that is
    // unknown and nothing is moved.
    if (errno != ENOENT) {
        return -1;
    }
    return ::renameat(fromFolder, from, toFolder, to);
}

// exchange installs the new value and hands back the old one in a single step. Nested scopes
// restore correctly when they end in reverse order.
ScopedRenameFlagRefusal::ScopedRenameFlagRefusal(int refusal) : m_previous(refusedRenameFlag().exchange(refusal)) {}

ScopedRenameFlagRefusal::~ScopedRenameFlagRefusal() { refusedRenameFlag().store(m_previous); }

} // namespace quorvane::platform
