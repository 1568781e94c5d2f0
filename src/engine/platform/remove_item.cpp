#include "engine/platform/remove_item.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "engine/support/platform_error.h"
#include "engine/support/unique_fd.h"

namespace quorvane::platform {

namespace {

// Folders whose descriptors stay open at once; shallower ones are closed and re-opened through ".."
// when the walk climbs back to them, so any depth works with a fixed number of descriptors.
constexpr std::size_t kOpenFolderLimit = 64;

constexpr int kRemovalFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

[[noreturn]] void fail(const std::string& path, int errorNumber) { throw PlatformError("remove", path, errorNumber); }

int realFolderMount(int fd, FolderMount& out) {
    struct statx facts {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &facts) != 0) {
        return errno;
    }
    out.device = makedev(facts.stx_dev_major, facts.stx_dev_minor);
    // Kernels without mount ids leave the bit clear; the device alone then decides.
    out.mountID = (facts.stx_mask & STATX_MNT_ID) != 0 ? facts.stx_mnt_id : 0;
    return 0;
}

struct Folder {
    DIR* stream = nullptr; // null while closed to stay within the descriptor limit
    std::string name;      // within the parent folder
    dev_t device = 0;
    ino_t inode = 0;
    std::size_t pathLength = 0; // of the folder's path in the shared path text
    bool removedSince = false;  // entries removed since the stream was (re)started
    bool holdsKept = false;     // a folder on another file system was left below it: it stays
};

class FolderRemoval {
public:
    // `topParentFD` and `topName`: where the top folder itself is removed from, once empty; without
    // them (-1) it is removed by its path.
    // With `kept`, a folder on another device or mount is left whole and its path added there,
    // instead of failing the removal; the folders holding it stay.
    FolderRemoval(const std::string& path, const FileOperationSeams& seams, int topParentFD = -1,
                  std::string topName = {}, std::vector<std::string>* kept = nullptr)
        : m_path(path), m_seams(seams), m_topParentFD(topParentFD), m_topName(std::move(topName)), m_kept(kept) {}

    ~FolderRemoval() {
        for (Folder& folder : m_stack) {
            if (folder.stream != nullptr) {
                ::closedir(folder.stream);
            }
        }
    }

    FolderRemoval(const FolderRemoval&) = delete;
    FolderRemoval& operator=(const FolderRemoval&) = delete;

    void run(int topFD) {
        push(topFD, std::string(), m_path.size(), true);
        while (!m_stack.empty()) {
            errno = 0;
            const dirent* entry = ::readdir(m_stack.back().stream);
            if (entry == nullptr) {
                if (errno != 0) {
                    fail(currentPath(), errno);
                }
                finishFolder();
                continue;
            }
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") {
                continue;
            }
            removeEntry(entry->d_name, entry->d_type);
        }
    }

private:
    std::string currentPath() const { return m_path.substr(0, m_stack.back().pathLength); }

    std::string childPath(const char* name) const { return currentPath() + "/" + name; }

    int currentFD() const { return ::dirfd(m_stack.back().stream); }

    void removeEntry(const char* name, unsigned char type) {
        const int folderFD = currentFD();
        if (!m_left.empty() && wasLeft(folderFD, name)) {
            return; // met again after its parent was re-opened: what stays was found already
        }
        if (type == DT_UNKNOWN) {
            struct stat facts {};
            if (::fstatat(folderFD, name, &facts, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT) {
                    return;
                }
                fail(childPath(name), errno);
            }
            type = S_ISDIR(facts.st_mode) ? DT_DIR : DT_REG;
        }
        if (type != DT_DIR) {
            if (::unlinkat(folderFD, name, 0) == 0 || errno == ENOENT) {
                m_stack.back().removedSince = true;
                return;
            }
            if (errno != EISDIR) {
                fail(childPath(name), errno);
            }
            // Replaced by a folder since the listing: take it as one.
        }
        const int childFD = ::openat(folderFD, name, kRemovalFolderOpenFlags);
        if (childFD < 0) {
            if (errno == ENOENT) {
                return;
            }
            if (errno == ENOTDIR || errno == ELOOP) {
                // Replaced by a file or link since the listing: unlink it, never follow it.
                if (::unlinkat(folderFD, name, 0) == 0 || errno == ENOENT) {
                    m_stack.back().removedSince = true;
                    return;
                }
            }
            fail(childPath(name), errno);
        }
        const std::size_t parentLength = m_stack.back().pathLength;
        m_path.resize(parentLength);
        m_path += '/';
        m_path += name;
        push(childFD, name, m_path.size(), false);
    }

    // Takes ownership of `fd`: checks the folder's mount, then makes it the current folder.
    void push(int givenFD, std::string name, std::size_t pathLength, bool top) {
        UniqueFd fd(givenFD);
        const std::string path = m_path.substr(0, pathLength);
        struct stat identity {};
        if (::fstat(fd.get(), &identity) != 0) {
            fail(path, errno);
        }
        FolderMount mount;
        const int mountError =
            m_seams.folderMount ? m_seams.folderMount(fd.get(), path, mount) : realFolderMount(fd.get(), mount);
        if (mountError != 0) {
            fail(path, mountError);
        }
        if (top) {
            m_topMount = mount;
        } else if (mount.device != m_topMount.device || mount.mountID != m_topMount.mountID) {
            // Another file system or a bind mount: its contents are not part of this item.
            if (m_kept == nullptr) {
                fail(path, EXDEV);
            }
            m_kept->push_back(path);
            m_left.push_back({identity.st_dev, identity.st_ino});
            m_stack.back().holdsKept = true;
            return;
        }
        DIR* stream = ::fdopendir(fd.get());
        if (stream == nullptr) {
            fail(path, errno);
        }
        fd.release(); // the stream owns it now
        m_stack.push_back(Folder{stream, std::move(name), identity.st_dev, identity.st_ino, pathLength, false});
        if (m_stack.size() - m_firstOpen > kOpenFolderLimit) {
            ::closedir(m_stack[m_firstOpen].stream);
            m_stack[m_firstOpen].stream = nullptr;
            ++m_firstOpen;
        }
    }

    // The current folder's listing ended: remove it from its parent, or start over when entries
    // appeared behind the stream's position while it ran.
    void finishFolder() {
        Folder& folder = m_stack.back();
        if (folder.holdsKept) {
            leaveFolder();
            return;
        }
        int result = 0;
        if (m_stack.size() == 1) {
            result = m_topParentFD >= 0 ? ::unlinkat(m_topParentFD, m_topName.c_str(), AT_REMOVEDIR)
                                        : ::rmdir(m_path.c_str());
        } else {
            reopenParent();
            result = ::unlinkat(::dirfd(m_stack[m_stack.size() - 2].stream), folder.name.c_str(), AT_REMOVEDIR);
        }
        if (result != 0) {
            if ((errno == ENOTEMPTY || errno == EEXIST) && folder.removedSince) {
                folder.removedSince = false;
                ::rewinddir(folder.stream);
                return;
            }
            if (errno != ENOENT || m_stack.size() == 1) {
                fail(currentPath(), errno);
            }
        }
        ::closedir(folder.stream);
        m_stack.pop_back();
        if (!m_stack.empty()) {
            m_stack.back().removedSince = true;
            m_path.resize(m_stack.back().pathLength);
        }
    }

    // Whether the entry is a folder left in place before (on another file system, or holding one).
    bool wasLeft(int folderFD, const char* name) const {
        struct stat facts {};
        if (::fstatat(folderFD, name, &facts, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(facts.st_mode)) {
            return false;
        }
        return std::find(m_left.begin(), m_left.end(), std::pair{facts.st_dev, facts.st_ino}) != m_left.end();
    }

    // The current folder holds what stays on another file system: it stays as well, and so do the
    // folders above it.
    void leaveFolder() {
        if (m_stack.size() > 1) {
            reopenParent();
        }
        m_left.push_back({m_stack.back().device, m_stack.back().inode});
        ::closedir(m_stack.back().stream);
        m_stack.pop_back();
        if (!m_stack.empty()) {
            m_stack.back().holdsKept = true;
            m_path.resize(m_stack.back().pathLength);
        }
    }

    // The parent of the current folder was closed for the descriptor limit: open it through ".."
    // and make sure it is still the folder the walk came from.
    void reopenParent() {
        const std::size_t parentIndex = m_stack.size() - 2;
        Folder& parent = m_stack[parentIndex];
        if (parent.stream != nullptr) {
            return;
        }
        const std::string parentPath = m_path.substr(0, parent.pathLength);
        UniqueFd fd(::openat(currentFD(), "..", kRemovalFolderOpenFlags));
        if (!fd) {
            fail(parentPath, errno);
        }
        struct stat identity {};
        if (::fstat(fd.get(), &identity) != 0) {
            fail(parentPath, errno);
        }
        if (identity.st_dev != parent.device || identity.st_ino != parent.inode) {
            // The current folder was moved elsewhere while the walk was below it.
            fail(parentPath, ENOENT);
        }
        parent.stream = ::fdopendir(fd.get());
        if (parent.stream == nullptr) {
            fail(parentPath, errno);
        }
        fd.release(); // the stream owns it now
        // Its listing starts over; what it already removed is gone from it.
        parent.removedSince = false;
        m_firstOpen = parentIndex;
    }

    std::string m_path; // the current folder's path; shorter prefixes are its ancestors
    const FileOperationSeams& m_seams;
    std::vector<Folder> m_stack;
    std::size_t m_firstOpen = 0; // folders below this index are closed
    FolderMount m_topMount;
    int m_topParentFD = -1;
    std::string m_topName;
    std::vector<std::string>* m_kept = nullptr;
    std::vector<std::pair<dev_t, ino_t>> m_left; // folders left in place, known again by identity
};

std::string trimmedTrailingSlashes(const std::string& path) {
    std::string result = path;
    while (result.size() > 1 && result.back() == '/') {
        result.pop_back();
    }
    return result;
}

} // namespace

void removeItem(const std::string& givenPath, const FileOperationSeams& seams) {
    // "link/" would name the link's target; the item is the link itself.
    const std::string path = trimmedTrailingSlashes(givenPath);
    if (path.empty()) {
        fail(givenPath, ENOENT);
    }
    struct stat facts {};
    if (::lstat(path.c_str(), &facts) != 0) {
        fail(path, errno);
    }
    if (!S_ISDIR(facts.st_mode)) {
        if (::unlink(path.c_str()) != 0) {
            fail(path, errno);
        }
        return;
    }
    const int fd = ::open(path.c_str(), kRemovalFolderOpenFlags);
    if (fd < 0) {
        fail(path, errno);
    }
    FolderRemoval removal(path, seams);
    removal.run(fd);
}

void removeItemAt(int folderFD, const std::string& name, const std::string& path, const FileOperationSeams& seams) {
    struct stat facts {};
    if (::fstatat(folderFD, name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0) {
        fail(path, errno);
    }
    if (!S_ISDIR(facts.st_mode)) {
        if (::unlinkat(folderFD, name.c_str(), 0) != 0) {
            fail(path, errno);
        }
        return;
    }
    const int fd = ::openat(folderFD, name.c_str(), kRemovalFolderOpenFlags);
    if (fd < 0) {
        fail(path, errno);
    }
    FolderRemoval removal(path, seams, folderFD, name);
    removal.run(fd);
}

std::vector<std::string> removeItemAtKeepingOtherFileSystems(int folderFD, const std::string& name,
                                                             const std::string& path, const FileOperationSeams& seams) {
    struct stat facts {};
    if (::fstatat(folderFD, name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0) {
        fail(path, errno);
    }
    if (!S_ISDIR(facts.st_mode)) {
        if (::unlinkat(folderFD, name.c_str(), 0) != 0) {
            fail(path, errno);
        }
        return {};
    }
    const int fd = ::openat(folderFD, name.c_str(), kRemovalFolderOpenFlags);
    if (fd < 0) {
        fail(path, errno);
    }
    std::vector<std::string> kept;
    FolderRemoval removal(path, seams, folderFD, name, &kept);
    removal.run(fd);
    std::sort(kept.begin(), kept.end());
    return kept;
}

} // namespace quorvane::platform
