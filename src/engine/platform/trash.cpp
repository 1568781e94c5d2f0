#include "engine/platform/trash.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "engine/platform/file_path.h"
#include "engine/platform/home_folder.h"
#include "engine/platform/item_identity.h"
#include "engine/platform/trash_names.h"
#include "engine/platform/volume_facts.h"
#include "engine/support/platform_error.h"
#include "engine/support/unique_fd.h"

namespace quorvane::platform {

namespace {

using trash_names::kInfoSuffix;

using FileDescriptor = UniqueFd;

[[noreturn]] void throwTrashError(const std::string& path, int errorNumber) {
    throw PlatformError("trash", path, errorNumber);
}

bool isAncestor(const std::string& ancestor, const std::string& path) {
    if (ancestor == "/") {
        return path.size() > 1 && path.front() == '/';
    }
    return path.size() > ancestor.size() && path.compare(0, ancestor.size(), ancestor) == 0 &&
           path[ancestor.size()] == '/';
}

std::string joined(const std::string& folder, std::string_view name) {
    std::string result;
    result.reserve(folder.size() + 1 + name.size());
    if (folder != "/") {
        result.append(folder);
    }
    result.push_back('/');
    result.append(name);
    return result;
}

// The canonical form of a path whose last components may not exist yet: the existing part resolved,
// the rest appended as written.
std::string canonicalAllowingMissing(const std::string& path) {
    std::string existing = lexicallyNormalized(path);
    std::vector<std::string> missing;
    while (true) {
        if (const auto real = realPath(existing)) {
            std::string result = *real;
            for (auto name = missing.rbegin(); name != missing.rend(); ++name) {
                result = joined(result, *name);
            }
            return result;
        }
        if (existing == "/" || existing.empty()) {
            return lexicallyNormalized(path);
        }
        missing.emplace_back(lastPathComponent(existing));
        existing = std::string(deletingLastPathComponent(existing));
    }
}

// st_dev of the path, or of its nearest existing ancestor while it does not exist yet.
dev_t deviceOfNearestExisting(const std::string& path) {
    std::string current = lexicallyNormalized(path);
    while (true) {
        struct stat facts {};
        if (::stat(current.c_str(), &facts) == 0) {
            return facts.st_dev;
        }
        if (current == "/" || current.empty()) {
            return 0;
        }
        current = std::string(deletingLastPathComponent(current));
    }
}

struct MountIdentity {
    std::uint64_t device = 0;
    std::uint64_t mountID = 0;
    bool operator==(const MountIdentity&) const = default;
};

std::optional<MountIdentity> mountOf(const std::string& path) {
    struct statx facts {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_MNT_ID, &facts) != 0) {
        return std::nullopt;
    }
    return MountIdentity{makedev(facts.stx_dev_major, facts.stx_dev_minor),
                         (facts.stx_mask & STATX_MNT_ID) != 0 ? facts.stx_mnt_id : 0};
}

// Whether `folder` is where a move into the trash stops climbing: "/", or a folder whose parent lies
// on another device or mount (a mount's top, a btrfs subvolume's root, which the mount table does not
// list). The one test of topFolderOf and of KnownTrashes for a trash at such a top.
bool isDeviceTop(const std::string& folder) {
    if (folder == "/") {
        return true;
    }
    const auto own = mountOf(folder);
    const auto parent = mountOf(std::string(deletingLastPathComponent(folder)));
    return own && parent && !(*own == *parent);
}

// The top folder of the mount the item lies on: climb while the parent is on the same mount (a bind
// mount keeps st_dev, so the mount id decides too).
std::string topFolderOf(const std::string& canonicalItem) {
    const auto itemMount = mountOf(canonicalItem);
    if (!itemMount) {
        throwTrashError(canonicalItem, errno);
    }
    std::string current = canonicalItem;
    while (current != "/") {
        const std::string parent(deletingLastPathComponent(current));
        const auto parentMount = mountOf(parent);
        if (!parentMount || !(*parentMount == *itemMount)) {
            break;
        }
        current = parent;
    }
    return current;
}

} // namespace

std::string homeTrashFolder() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/') {
        return joined(lexicallyNormalized(dataHome), trash_names::kHomeTrash);
    }
    return joined(homeFolder(), ".local/share/Trash");
}

namespace {

// Letters, digits, "-._~" and "/" stay; every other byte becomes %XX.
std::string percentEncoded(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(path.size());
    for (const char character : path) {
        const auto byte = static_cast<unsigned char>(character);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~' ||
                           byte == '/';
        if (plain) {
            result += character;
        } else {
            result += '%';
            result += kHex[byte >> 4];
            result += kHex[byte & 0x0F];
        }
    }
    return result;
}

std::string localDeletionDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

constexpr std::size_t kMaximumBoundaryStep = 3; // a UTF-8 character has at most three continuation bytes

} // namespace

std::string trashCandidateName(const std::string& base, unsigned attempt) {
    const std::string suffix = attempt == 1 ? std::string() : "." + std::to_string(attempt);
    const std::size_t limit = NAME_MAX - kInfoSuffix.size() - suffix.size();
    std::string name = base;
    if (name.size() > limit) {
        // A character boundary is at most three bytes back; a name of continuation bytes (not UTF-8)
        // has none there and is cut at the limit, never to nothing.
        std::size_t cut = limit;
        while (cut > limit - kMaximumBoundaryStep && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        if ((static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
            cut = limit;
        }
        name.resize(cut);
    }
    return name + suffix;
}

namespace {

// The trash folder in use, with its files/ and info/ folders open.
struct OpenTrash {
    std::string folder;
    FileDescriptor files;
    FileDescriptor info;
};

FileDescriptor openSubfolder(int trashFD, const std::string& trashFolder, const char* name) {
    if (::mkdirat(trashFD, name, 0700) != 0 && errno != EEXIST) {
        throwTrashError(joined(trashFolder, name), errno);
    }
    FileDescriptor fd(::openat(trashFD, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) {
        throwTrashError(joined(trashFolder, name), errno);
    }
    return fd;
}

OpenTrash openTrash(const std::string& folder, const FileDescriptor& trashFD) {
    FileDescriptor files = openSubfolder(trashFD.get(), folder, trash_names::kFilesName);
    FileDescriptor info = openSubfolder(trashFD.get(), folder, trash_names::kInfoName);
    return OpenTrash{folder, std::move(files), std::move(info)};
}

void createPrivateFolderChain(const std::string& folder) {
    struct stat facts {};
    if (::stat(folder.c_str(), &facts) == 0) {
        return;
    }
    if (folder != "/" && !folder.empty()) {
        createPrivateFolderChain(std::string(deletingLastPathComponent(folder)));
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throwTrashError(folder, errno);
    }
}

OpenTrash openHomeTrash(const std::string& folder) {
    createPrivateFolderChain(folder);
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) {
        throwTrashError(folder, errno);
    }
    return openTrash(folder, fd);
}

// A trash below a mount's top folder must be a real folder of ours: others can write to the top
// folder and could plant a link or a folder of theirs there. Without one, `error` says why: the
// system's cause where the folder cannot be made (EROFS on a read-only snapshot), EPERM for a link
// or a folder of someone else's in its place.
std::optional<OpenTrash> openTopFolderTrash(const std::string& folder, int& error) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = errno;
        return std::nullopt;
    }
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat facts {};
    if (fd.get() < 0 || ::fstat(fd.get(), &facts) != 0 || facts.st_uid != ::geteuid()) {
        error = EPERM; // a link or a folder planted there by someone else: not ours to use
        return std::nullopt;
    }
    return openTrash(folder, fd);
}

// "$topdir/.Trash" is shared by all users when an administrator made it a sticky folder (not a link).
bool sharedTrashUsable(const std::string& topFolder) {
    struct stat facts {};
    const std::string shared = joined(topFolder, trash_names::kSharedTrash);
    return ::lstat(shared.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode) && (facts.st_mode & S_ISVTX) != 0;
}

bool sameIdentity(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Each folder on the way from "/" to `path` (absolute, normalised) that exists, `path` included, with
// its stat (links followed as the system follows them); stops at the first one missing.
template <class Visit>
void forEachExistingPrefix(const std::string& path, Visit visit) {
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string prefix = path.substr(0, end);
        struct stat facts {};
        if (::stat(prefix.c_str(), &facts) != 0) {
            return;
        }
        if (visit(prefix, facts) || end == std::string::npos) {
            return;
        }
    }
}

// Trashing a trash (or what holds it) would put items where only permanent deletion reaches them.
// Judged by the resolved paths, and, for a folder, by identity, which sees a bind mount or a second
// link that the paths do not (a file inside the trash only moves within it; the preparers refuse
// every item inside any trash, by identity too, before anything moves).
void refuseTrashOverlap(const std::string& itemPath, const std::string& canonicalItem, const struct stat& item,
                        const std::string& trashFolder) {
    const std::string trash = canonicalAllowingMissing(trashFolder);
    if (canonicalItem == trash) {
        throw PlatformError("trash the trash itself", itemPath, EINVAL);
    }
    if (isAncestor(canonicalItem, trash)) {
        throw PlatformError("trash a folder that holds the trash", itemPath, EINVAL);
    }
    if (isAncestor(trash, canonicalItem)) {
        throw PlatformError("trash an item inside the trash", itemPath, EINVAL);
    }
    if (!S_ISDIR(item.st_mode)) {
        return;
    }
    std::optional<struct stat> trashFacts;
    forEachExistingPrefix(trash, [&](const std::string& prefix, const struct stat& facts) {
        if (sameIdentity(facts, item)) {
            throw PlatformError(prefix == trash ? "trash the trash itself" : "trash a folder that holds the trash",
                                itemPath, EINVAL);
        }
        if (prefix == trash) {
            trashFacts = facts;
        }
        return false;
    });
    if (!trashFacts || canonicalItem == "/") {
        return;
    }
    forEachExistingPrefix(std::string(deletingLastPathComponent(canonicalItem)),
                          [&](const std::string&, const struct stat& facts) {
                              if (sameIdentity(facts, *trashFacts)) {
                                  throw PlatformError("trash an item inside the trash", itemPath, EINVAL);
                              }
                              return false;
                          });
}

} // namespace

TrashChoice trashFoldersFor(const std::string& canonicalItem, std::uint64_t device) {
    TrashChoice out;
    const std::string homeTrash = homeTrashFolder();
    if (device == deviceOfNearestExisting(homeTrash)) {
        out.home = true;
        out.folders.push_back(homeTrash);
        return out;
    }
    std::string standing = canonicalItem;
    for (struct stat facts{}; standing != "/" && ::lstat(standing.c_str(), &facts) != 0;) {
        standing = std::string(deletingLastPathComponent(standing));
    }
    out.topFolder = topFolderOf(standing);
    const std::string uid = std::to_string(::geteuid());
    if (sharedTrashUsable(out.topFolder)) {
        out.folders.push_back(joined(joined(out.topFolder, trash_names::kSharedTrash), uid));
    }
    out.folders.push_back(joined(out.topFolder, trash_names::volumeTrashName(uid)));
    return out;
}

std::string moveToTrash(const std::string& path, const FileOperationSeams& seams) {
    const std::string normalized = lexicallyNormalized(path);
    if (normalized.empty()) {
        throwTrashError(path, ENOENT);
    }
    // Links above the item are resolved, the item itself is never followed.
    std::string canonicalItem = normalized;
    std::string parentPath = "/";
    if (normalized != "/") {
        const auto parent = realPath(deletingLastPathComponent(normalized));
        if (!parent) {
            throwTrashError(path, errno != 0 ? errno : ENOENT);
        }
        parentPath = *parent;
        canonicalItem = joined(*parent, lastPathComponent(normalized));
    }
    const FileDescriptor folder(::open(parentPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder) {
        throwTrashError(path, errno);
    }
    return moveToTrashAt(folder.get(), std::string(lastPathComponent(canonicalItem)), canonicalItem, seams).path;
}

TrashedItem moveToTrashAt(int folderFD, const std::string& itemName, const std::string& canonicalItem,
                          const FileOperationSeams& seams) {
    const std::string& path = canonicalItem;
    struct stat item {};
    if (::fstatat(folderFD, itemName.c_str(), &item, AT_SYMLINK_NOFOLLOW) != 0) {
        throwTrashError(path, errno);
    }

    const TrashChoice choice = trashFoldersFor(canonicalItem, item.st_dev);
    const bool useHomeTrash = choice.home;
    const std::string& topFolder = choice.topFolder;
    const std::vector<std::string>& candidates = choice.folders;
    for (const std::string& candidate : candidates) {
        refuseTrashOverlap(path, canonicalItem, item, candidate);
    }

    std::optional<OpenTrash> trash;
    if (useHomeTrash) {
        trash = openHomeTrash(candidates.front());
    } else {
        int refusal = EPERM;
        for (const std::string& candidate : candidates) {
            if ((trash = openTopFolderTrash(candidate, refusal))) {
                break;
            }
        }
        if (!trash) {
            throwTrashError(candidates.back(), refusal);
        }
    }

    // The home trash records absolute paths, a top folder's trash paths relative to that folder.
    const std::string recordedPath =
        useHomeTrash ? canonicalItem : canonicalItem.substr(topFolder == "/" ? 1 : topFolder.size() + 1);
    const std::string info =
        "[Trash Info]\nPath=" + percentEncoded(recordedPath) + "\nDeletionDate=" + localDeletionDate() + "\n";
    const std::string filesFolder = joined(trash->folder, trash_names::kFiles);
    const std::string base(lastPathComponent(canonicalItem));

    constexpr unsigned kMaximumAttempts = 10000;
    for (unsigned attempt = 1; attempt <= kMaximumAttempts; ++attempt) {
        const std::string name = trashCandidateName(base, attempt);
        struct stat existing {};
        if (::fstatat(trash->files.get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
            continue;
        }
        if (errno != ENOENT) {
            throwTrashError(joined(filesFolder, name), errno);
        }
        const std::string infoName = trash_names::infoNameOf(name);
        FileDescriptor infoFile(
            ::openat(trash->info.get(), infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (infoFile.get() < 0) {
            if (errno == EEXIST) {
                continue;
            }
            throwTrashError(joined(trash_names::infoFolderOf(trash->folder), infoName), errno);
        }
        const auto dropInfo = [&](int errorNumber, const std::string& failedPath) {
            ::unlinkat(trash->info.get(), infoName.c_str(), 0);
            throwTrashError(failedPath, errorNumber);
        };
        std::size_t written = 0;
        while (written < info.size()) {
            const ssize_t result = ::write(infoFile.get(), info.data() + written, info.size() - written);
            if (result < 0 && errno == EINTR) {
                continue;
            }
            if (result <= 0) {
                dropInfo(result < 0 ? errno : EIO, joined(trash_names::infoFolderOf(trash->folder), infoName));
            }
            written += static_cast<std::size_t>(result);
        }
        if (const int error = infoFile.close(); error != 0) {
            dropInfo(error, joined(trash_names::infoFolderOf(trash->folder), infoName));
        }

        const std::string destination = joined(filesFolder, name);
        int moved = 0;
        if (seams.trashRename) {
            moved = seams.trashRename(canonicalItem.c_str(), destination.c_str());
        } else {
            // From the folder the caller checked, never over an item that appeared under the
            // chosen name meanwhile: a name whose info file this move alone made (O_EXCL), so where
            // the file system refuses RENAME_NOREPLACE, checking it free just before holds.
            moved = renameNoReplace(folderFD, itemName.c_str(), trash->files.get(), name.c_str());
        }
        if (moved != 0) {
            const int error = errno;
            ::unlinkat(trash->info.get(), infoName.c_str(), 0);
            if (error == EEXIST && !seams.trashRename) {
                continue;
            }
            // EXDEV included: the item stays where it is, it is never copied.
            throwTrashError(path, error);
        }
        return TrashedItem{.path = destination,
                           .name = name,
                           .filesFolder = std::move(trash->files),
                           .infoFolder = std::move(trash->info)};
    }
    throwTrashError(path, EEXIST);
}

void moveBackFromTrashAt(const TrashedItem& trashed, int folderFD, const std::string& itemName,
                         const std::string& originalPath) {
    // The item's own name, no private one: where the file system refuses RENAME_NOREPLACE it is
    // checked free just before, and a name taken in that instant is the one risk left.
    if (renameNoReplace(trashed.filesFolder.get(), trashed.name.c_str(), folderFD, itemName.c_str()) != 0) {
        throw PlatformError("move back", originalPath, errno);
    }
    const std::string infoName = trash_names::infoNameOf(trashed.name);
    if (::unlinkat(trashed.infoFolder.get(), infoName.c_str(), 0) != 0 && errno != ENOENT) {
        throw PlatformError("move back", trashed.path, errno);
    }
}

std::string trashInfoPathEncoding(std::string_view path) { return percentEncoded(path); }

void moveBackFromTrash(const std::string& trashedPath, const std::string& originalPath) {
    const std::string trashed = lexicallyNormalized(trashedPath);
    const std::string original = lexicallyNormalized(originalPath);
    if (trashed.empty() || original.empty()) {
        throw PlatformError("move back", originalPath, ENOENT);
    }
    // As moveBackFromTrashAt: the original name is checked free where the flag is refused.
    if (renameNoReplace(AT_FDCWD, trashed.c_str(), AT_FDCWD, original.c_str()) != 0) {
        throw PlatformError("move back", originalPath, errno);
    }
    const std::string filesFolder(deletingLastPathComponent(trashed));
    if (lastPathComponent(filesFolder) != trash_names::kFiles) {
        return;
    }
    const std::string infoFile = joined(joined(std::string(deletingLastPathComponent(filesFolder)), trash_names::kInfo),
                                        trash_names::infoNameOf(lastPathComponent(trashed)));
    if (::unlink(infoFile.c_str()) != 0 && errno != ENOENT) {
        throw PlatformError("move back", infoFile, errno);
    }
}

namespace {

std::mutex& trashSeamMutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<std::vector<MountEntry>>& injectedMounts() {
    static std::optional<std::vector<MountEntry>> mounts;
    return mounts;
}

// Kernel interfaces hold no trash; an automounter's folder would mount whatever name is looked up
// in it (the file system it mounts has a line of its own).
bool holdsNoTrash(std::string_view type) {
    static constexpr std::array<std::string_view, 21> kSkipped{
        "proc",        "sysfs",      "cgroup", "cgroup2",  "devpts",     "mqueue",    "debugfs",
        "tracefs",     "securityfs", "pstore", "bpf",      "configfs",   "fusectl",   "hugetlbfs",
        "binfmt_misc", "autofs",     "nsfs",   "efivarfs", "rpc_pipefs", "selinuxfs", "devtmpfs",
    };
    return std::find(kSkipped.begin(), kSkipped.end(), type) != kSkipped.end();
}

// A file system that a server (or a user-space daemon) answers for: known by name only until
// something reaches it, since a server that no longer answers would hold whoever looks.
bool answeredElsewhere(std::string_view type) {
    if (type == "fuse" || (type.starts_with("fuse.") && type != "fuse.ntfs-3g")) {
        return true;
    }
    for (const std::string_view remote :
         {"nfs", "cifs", "smb", "9p", "ceph", "afs", "glusterfs", "lustre", "davfs", "ncpfs", "coda", "gfs2"}) {
        if (type.starts_with(remote)) {
            return true;
        }
    }
    return false;
}

std::vector<MountEntry> mountedFileSystems() {
    {
        std::lock_guard lock(trashSeamMutex());
        if (injectedMounts()) {
            return *injectedMounts();
        }
    }
    return readMountTable();
}

// A folder in `folderFD` (no link followed, no automount), as the walk would meet it.
std::optional<struct stat> folderAt(int folderFD, const char* name) {
    struct stat facts {};
    if (::fstatat(folderFD, name, &facts, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0 || !S_ISDIR(facts.st_mode)) {
        return std::nullopt;
    }
    return facts;
}

bool ownFolder(const struct stat& facts) { return S_ISDIR(facts.st_mode) && facts.st_uid == ::geteuid(); }

// A shared ".Trash" may hold this user's trash only when others cannot take it over: sticky.
bool stickyFolder(const struct stat& facts) { return S_ISDIR(facts.st_mode) && (facts.st_mode & S_ISVTX) != 0; }

struct Identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// A trash named at a mount's top ("<top>/.Trash-<uid>" or "<top>/.Trash/<uid>") as it stands now:
// a folder of this user, not a link, the shared one inside a sticky ".Trash".
std::optional<Identity> namedTrashNow(const std::string& path) {
    struct stat facts {};
    if (::lstat(path.c_str(), &facts) != 0 || !ownFolder(facts)) {
        return std::nullopt;
    }
    if (lastPathComponent(path) == std::to_string(::geteuid())) {
        struct stat shared {};
        if (::lstat(std::string(deletingLastPathComponent(path)).c_str(), &shared) != 0 || !stickyFolder(shared)) {
            return std::nullopt;
        }
    }
    return Identity{static_cast<std::uint64_t>(facts.st_dev), static_cast<std::uint64_t>(facts.st_ino)};
}

// The folder at whose top `path` would be this user's trash by its name: the folder holding
// ".Trash-<uid>", or the one holding ".Trash" for ".Trash/<uid>".
std::optional<std::string> topOfTrashName(std::string_view path) {
    const std::string uid = std::to_string(::geteuid());
    const std::string_view name = lastPathComponent(path);
    const std::string_view parent = deletingLastPathComponent(path);
    if (path.size() < 2 || path.front() != '/' || parent.empty()) {
        return std::nullopt;
    }
    if (name == trash_names::volumeTrashName(uid)) {
        return std::string(parent);
    }
    if (name == uid && parent != "/" && lastPathComponent(parent) == trash_names::kSharedTrash) {
        return std::string(deletingLastPathComponent(parent));
    }
    return std::nullopt;
}

} // namespace

namespace {

bool allDigits(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A folder (no link) in `folderFD`, opened to look into.
FileDescriptor openFolderAt(int folderFD, const char* name) {
    return FileDescriptor(::openat(folderFD, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

FileDescriptor openFolder(const std::string& path) {
    return FileDescriptor(::open(path.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The part of a layout whose items a record lookup judges: files/ (its items' records lie in info/)
// or info/ (its records' items lie in files/); none for any other folder name.
std::optional<const char*> besideFolderOf(std::string_view folderName) {
    if (folderName == trash_names::kFiles) {
        return trash_names::kInfoName;
    }
    if (folderName == trash_names::kInfo) {
        return trash_names::kFilesName;
    }
    return std::nullopt;
}

// The rule's look for `name` in a layout's files/ (`besideFD` its info/) or info/ (`besideFD` its
// files/): an item with its record, or a record with its item.
bool recordedInLayout(int besideFD, std::string_view folderName, std::string_view name) {
    struct stat facts {};
    if (folderName == trash_names::kFiles) {
        const std::string record = trash_names::infoNameOf(name);
        return ::fstatat(besideFD, record.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(facts.st_mode);
    }
    const std::string item(trash_names::itemNameOfRecord(name));
    return !item.empty() && ::fstatat(besideFD, item.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0;
}

bool isSpeltTrashWithLayout(std::string_view folder) { return spellsTrash(folder) && hasTrashLayout(folder); }

} // namespace

bool spellsTrash(std::string_view folder) {
    const std::string_view name = lastPathComponent(folder);
    if (name == trash_names::kHomeTrash || (name.starts_with(trash_names::kVolumeTrashPrefix) &&
                                            allDigits(name.substr(trash_names::kVolumeTrashPrefix.size())))) {
        return true;
    }
    const std::string_view parent = deletingLastPathComponent(folder);
    return allDigits(name) && parent != folder && lastPathComponent(parent) == trash_names::kSharedTrash;
}

std::optional<std::string> trashLayoutOf(std::string_view path) {
    if (path.empty() || path == "/") {
        return std::nullopt;
    }
    if (isSpeltTrashWithLayout(path)) {
        return std::string(path);
    }
    const std::string_view folder = deletingLastPathComponent(path);
    const auto beside = besideFolderOf(lastPathComponent(folder));
    if (folder == path || folder == "/" || !beside) {
        return std::nullopt;
    }
    std::string top(deletingLastPathComponent(folder));
    const FileDescriptor topFD = openFolder(top);
    const FileDescriptor besideFD = topFD ? openFolderAt(topFD.get(), *beside) : FileDescriptor();
    if (!besideFD || !folderAt(topFD.get(), std::string(lastPathComponent(folder)).c_str()) ||
        !recordedInLayout(besideFD.get(), lastPathComponent(folder), lastPathComponent(path))) {
        return std::nullopt;
    }
    return top;
}

bool hasTrashLayout(std::string_view folder) {
    const FileDescriptor fd = openFolder(std::string(folder));
    return fd && folderAt(fd.get(), trash_names::kFilesName) && folderAt(fd.get(), trash_names::kInfoName);
}

bool isTrashLayoutFolder(std::string_view folder) {
    if (isSpeltTrashWithLayout(folder)) {
        return true;
    }
    const FileDescriptor fd = openFolder(std::string(folder));
    const FileDescriptor files = fd ? openFolderAt(fd.get(), trash_names::kFilesName) : FileDescriptor();
    const FileDescriptor info = files ? FileDescriptor(::openat(fd.get(), trash_names::kInfoName,
                                                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))
                                      : FileDescriptor();
    if (!info) {
        return false;
    }
    DIR* listing = ::fdopendir(::dup(info.get()));
    if (listing == nullptr) {
        return false;
    }
    bool found = false;
    while (const dirent* entry = ::readdir(listing)) {
        if (recordedInLayout(files.get(), trash_names::kInfo, entry->d_name)) {
            found = true;
            break;
        }
    }
    ::closedir(listing);
    return found;
}

TrashLayoutPart TrashLayoutRecords::partOf(std::string_view folder, std::string_view name, bool isDirectory) {
    if (isDirectory &&
        (name == trash_names::kHomeTrash || name.starts_with(trash_names::kVolumeTrashPrefix) || allDigits(name))) {
        const std::string path = joined(std::string(folder), name);
        if (isSpeltTrashWithLayout(path)) {
            return TrashLayoutPart::trash;
        }
    }
    const auto beside = besideFolderOf(lastPathComponent(folder));
    if (!beside || folder == "/") {
        return TrashLayoutPart::none;
    }
    if (m_folder != folder) {
        m_folder.assign(folder);
        const FileDescriptor top = openFolder(std::string(deletingLastPathComponent(folder)));
        m_beside = top ? openFolderAt(top.get(), *beside) : FileDescriptor();
    }
    return m_beside && recordedInLayout(m_beside.get(), lastPathComponent(folder), name) ? TrashLayoutPart::item
                                                                                         : TrashLayoutPart::none;
}

bool isReadableTrash(std::string_view folder) {
    const FileDescriptor trash(::open(std::string(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!trash) {
        return false;
    }
    const auto readable = [&](const char* sub) {
        struct stat facts {};
        return ::fstatat(trash.get(), sub, &facts, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(facts.st_mode) &&
               ::faccessat(trash.get(), sub, R_OK | X_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0;
    };
    struct stat info {};
    const bool noInfo =
        ::fstatat(trash.get(), trash_names::kInfoName, &info, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
    return readable(trash_names::kFilesName) && (noInfo || readable(trash_names::kInfoName));
}

KnownTrashes KnownTrashes::current() {
    KnownTrashes out;
    const auto add = [&out](const struct stat& facts, std::string path) {
        out.m_paths.push_back(path);
        out.m_trashes.push_back(
            Found{static_cast<std::uint64_t>(facts.st_dev), static_cast<std::uint64_t>(facts.st_ino), std::move(path)});
    };
    const std::string homeTrash = homeTrashFolder();
    if (const auto home = realPath(homeTrash)) {
        struct stat facts {};
        if (::stat(home->c_str(), &facts) == 0 && ownFolder(facts)) {
            add(facts, *home);
            out.m_paths.push_back(homeTrash); // as the data folder spells it
        }
    }
    const std::string uid = std::to_string(::geteuid());
    const std::string volumeTrash = trash_names::volumeTrashName(uid);
    for (const MountEntry& mount : mountedFileSystems()) {
        if (holdsNoTrash(mount.fileSystemType)) {
            continue;
        }
        const std::string& top = mount.mountPoint;
        out.m_mountPoints.push_back(top);
        if (answeredElsewhere(mount.fileSystemType)) {
            // Never looked at here: checked when something reaches one of these names.
            out.m_named.push_back(joined(top, volumeTrash));
            out.m_named.push_back(joined(joined(top, trash_names::kSharedTrash), uid));
            continue;
        }
        const FileDescriptor topFD(::open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!topFD) {
            continue;
        }
        if (const auto facts = folderAt(topFD.get(), volumeTrash.c_str()); facts && ownFolder(*facts)) {
            add(*facts, joined(top, volumeTrash));
        }
        const auto shared = folderAt(topFD.get(), trash_names::kSharedTrashName);
        if (!shared || !stickyFolder(*shared)) {
            continue;
        }
        const FileDescriptor sharedFD(
            ::openat(topFD.get(), trash_names::kSharedTrashName, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (sharedFD) {
            if (const auto facts = folderAt(sharedFD.get(), uid.c_str()); facts && ownFolder(*facts)) {
                add(*facts, joined(joined(top, trash_names::kSharedTrash), uid));
            }
        }
    }
    std::sort(out.m_trashes.begin(), out.m_trashes.end(),
              [](const Found& a, const Found& b) { return std::tie(a.device, a.inode) < std::tie(b.device, b.inode); });
    for (std::vector<std::string>* list : {&out.m_mountPoints, &out.m_paths, &out.m_named}) {
        std::sort(list->begin(), list->end());
        list->erase(std::unique(list->begin(), list->end()), list->end());
    }
    return out;
}

bool KnownTrashes::isTrashIdentity(std::uint64_t device, std::uint64_t inode) const {
    const auto it = std::lower_bound(m_trashes.begin(), m_trashes.end(), std::pair(device, inode),
                                     [](const Found& found, const std::pair<std::uint64_t, std::uint64_t>& key) {
                                         return std::tie(found.device, found.inode) < std::tie(key.first, key.second);
                                     });
    return it != m_trashes.end() && it->device == device && it->inode == inode;
}

bool KnownTrashes::isMountPoint(std::string_view path) const {
    return std::binary_search(m_mountPoints.begin(), m_mountPoints.end(), path,
                              [](std::string_view a, std::string_view b) { return a < b; });
}

bool KnownTrashes::isTrashFolderByPath(std::string_view path) const {
    return std::binary_search(m_paths.begin(), m_paths.end(), path,
                              [](std::string_view a, std::string_view b) { return a < b; });
}

bool KnownTrashes::isNamedTrash(std::string_view path) const {
    return std::binary_search(m_named.begin(), m_named.end(), path,
                              [](std::string_view a, std::string_view b) { return a < b; });
}

bool KnownTrashes::isTrashFolderNow(std::string_view path) const {
    struct stat facts {};
    if (::stat(std::string(path).c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode)) {
        return false;
    }
    return isTrashFolder(path, facts.st_dev, facts.st_ino);
}

bool KnownTrashes::isTrashFolder(std::string_view path, std::uint64_t device, std::uint64_t inode) const {
    if (isTrashIdentity(device, inode)) {
        return true;
    }
    if (isNamedTrash(path)) {
        const auto now = namedTrashNow(std::string(path));
        return now && now->device == device && now->inode == inode;
    }
    return isTrashAtDeviceTop(path, device, inode);
}

bool KnownTrashes::isTrashAtDeviceTop(std::string_view path, std::uint64_t device, std::uint64_t inode) {
    // The name first: only a folder called so costs a look.
    const auto top = topOfTrashName(path);
    if (!top) {
        return false;
    }
    const auto now = namedTrashNow(std::string(path));
    return now && now->device == device && now->inode == inode && isDeviceTop(*top);
}

std::optional<TrashPlace> KnownTrashes::enclosingTrash(std::string_view path) const {
    if (path.empty() || path.front() != '/') {
        return std::nullopt;
    }
    bool reachable = true; // once a folder on the way is missing, the ones below it are too
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string prefix(path.substr(0, end));
        if (prefix.size() > 1) {
            if (isTrashFolderByPath(prefix)) {
                return TrashPlace{prefix, true};
            }
            struct stat facts {};
            reachable = reachable && ::stat(prefix.c_str(), &facts) == 0;
            if (!reachable) {
                return std::nullopt;
            }
            if (S_ISDIR(facts.st_mode) && isTrashFolder(prefix, static_cast<std::uint64_t>(facts.st_dev),
                                                        static_cast<std::uint64_t>(facts.st_ino))) {
                return TrashPlace{prefix, true};
            }
            if (auto layout = trashLayoutOf(prefix)) {
                return TrashPlace{std::move(*layout), false};
            }
        }
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
    }
}

std::optional<std::string> KnownTrashes::enclosingTrashFolder(std::string_view path) const {
    auto place = enclosingTrash(path);
    return place ? std::optional(std::move(place->folder)) : std::nullopt;
}

std::optional<std::string> KnownTrashes::mountTopOf(std::string_view folder) const {
    const std::string_view name = lastPathComponent(folder);
    const std::string_view parent = deletingLastPathComponent(folder);
    const std::string uid = std::to_string(::geteuid());
    if (name == trash_names::volumeTrashName(uid) && isMountPoint(parent)) {
        return std::string(parent);
    }
    if (name == uid && lastPathComponent(parent) == trash_names::kSharedTrash &&
        isMountPoint(deletingLastPathComponent(parent))) {
        return std::string(deletingLastPathComponent(parent));
    }
    return std::nullopt;
}

bool KnownTrashes::holdsTrash(std::string_view folder) const {
    const std::string holder(folder);
    return std::any_of(m_trashes.begin(), m_trashes.end(),
                       [&](const Found& found) { return isAncestor(holder, found.path); }) ||
           // Not looked at: a share below the folder may not answer, and holding one is reason enough.
           std::any_of(m_named.begin(), m_named.end(),
                       [&](const std::string& named) { return isAncestor(holder, named); });
}

ScopedTrashMountPoints::ScopedTrashMountPoints(std::vector<std::string> mountPoints) {
    std::vector<MountEntry> mounts;
    for (std::string& point : mountPoints) {
        mounts.push_back(
            MountEntry{.mountPoint = std::move(point), .device = 0, .fileSystemType = "ext4", .source = ""});
    }
    std::lock_guard lock(trashSeamMutex());
    m_previous = std::move(injectedMounts());
    injectedMounts() = std::move(mounts);
}

ScopedTrashMountPoints::ScopedTrashMountPoints(std::vector<MountEntry> mounts) {
    std::lock_guard lock(trashSeamMutex());
    m_previous = std::move(injectedMounts());
    injectedMounts() = std::move(mounts);
}

ScopedTrashMountPoints::~ScopedTrashMountPoints() {
    std::lock_guard lock(trashSeamMutex());
    injectedMounts() = std::move(m_previous);
}

} // namespace quorvane::platform
