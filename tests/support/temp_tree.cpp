/*
 * Builds a uniquely named scratch folder, fills it with files, links, holes and pipes through
 * plain system calls, and deletes it again when the owning object dies. The builders join a
 * relative name to the root, and those that create an item first make its missing parent folders
 * and then return its full path; changing a mode or a time needs an item that is already there. A
 * failed step in a builder throws std::runtime_error with the errno text, while removal works on
 * past errors because it runs from a destructor.
 */
#include "support/temp_tree.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quorvane::test {

namespace {

[[noreturn]] void fail(const std::string& what, const std::string& path) {
    throw std::runtime_error(what + " '" + path + "': " + std::strerror(errno));
}

// Climbs until it meets an ancestor that exists, then creates the missing folders from the top
// down as the recursion unwinds. For root/a/b/c.txt with only root present, it makes root/a and
// then root/a/b; the last component is left to the caller.
void makeParents(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) {
        return;
    }
    const std::string parent = path.substr(0, slash);
    struct stat st {};
    if (::lstat(parent.c_str(), &st) == 0) {
        return;
    }
    makeParents(parent);
    // EEXIST counts as success, since the name may have appeared after the lstat above.
    if (::mkdir(parent.c_str(), 0755) != 0 && errno != EEXIST) {
        fail("mkdir", parent);
    }
}

} // namespace

TempTree::TempTree() {
    const char* tmp = std::getenv("TMPDIR");
    // An unset and an empty TMPDIR both fall back to /tmp.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorvane-test-XXXXXX";
    // mkdtemp overwrites the six X characters in place, so it needs a writable, NUL-terminated
    // copy; `pattern` stays intact for the error message.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) {
        fail("mkdtemp", pattern);
    }
    m_root = buf.data();
}

TempTree::~TempTree() { removeTree(m_root); }

// An empty name stands for the root itself, without a trailing slash.
std::string TempTree::path(std::string_view relative) const {
    if (relative.empty()) {
        return m_root;
    }
    return m_root + "/" + std::string(relative);
}

// An existing folder is accepted and given `mode` too. The chmod after creation is needed because
// mkdir filters the mode through the umask: 0777 under umask 022 would otherwise come out as 0755.
std::string TempTree::mkdir(std::string_view relative, unsigned mode) {
    const std::string p = path(relative);
    makeParents(p);
    if (::mkdir(p.c_str(), mode) != 0 && errno != EEXIST) {
        fail("mkdir", p);
    }
    ::chmod(p.c_str(), mode);
    return p;
}

std::string TempTree::write(std::string_view relative, std::string_view contents) {
    const std::string p = path(relative);
    makeParents(p);
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        fail("open", p);
    }
    std::size_t done = 0;
    // write may accept fewer bytes than asked, so the loop resumes at `done`; empty contents skip
    // it and leave an empty file.
    while (done < contents.size()) {
        const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
        if (n < 0) {
            ::close(fd);
            fail("write", p);
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return p;
}

std::string TempTree::writeRepeated(std::string_view relative, char byte, std::int64_t size) {
    return write(relative, std::string(static_cast<std::size_t>(size), byte));
}

// Sets the length without writing any data, so on a file system with holes a 50 MiB file takes
// almost no space. O_TRUNC drops old contents first, so the file reads as zeros throughout.
std::string TempTree::sparse(std::string_view relative, std::int64_t size) {
    const std::string p = path(relative);
    makeParents(p);
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
        fail("sparse", p);
    }
    ::close(fd);
    return p;
}

// The target is stored exactly as given and need not exist. A relative target resolves from the
// link's own folder, not from the root.
std::string TempTree::symlink(std::string_view relative, std::string_view target) {
    const std::string p = path(relative);
    makeParents(p);
    if (::symlink(std::string(target).c_str(), p.c_str()) != 0) {
        fail("symlink", p);
    }
    return p;
}

// Both names are relative to the root, unlike the target of a symlink, and the existing one must
// already be there.
std::string TempTree::hardlink(std::string_view relative, std::string_view existingRelative) {
    const std::string p = path(relative);
    makeParents(p);
    if (::link(path(existingRelative).c_str(), p.c_str()) != 0) {
        fail("link", p);
    }
    return p;
}

std::string TempTree::fifo(std::string_view relative) {
    const std::string p = path(relative);
    makeParents(p);
    if (::mkfifo(p.c_str(), 0644) != 0) {
        fail("mkfifo", p);
    }
    return p;
}

void TempTree::chmod(std::string_view relative, unsigned mode) {
    const std::string p = path(relative);
    if (::chmod(p.c_str(), mode) != 0) {
        fail("chmod", p);
    }
}

void TempTree::setModificationTime(std::string_view relative, double secondsSince1970) {
    const std::string p = path(relative);
    struct timespec times[2];
    times[0].tv_sec = 0;
    // UTIME_OMIT leaves the access time alone, so only the modification time changes.
    times[0].tv_nsec = UTIME_OMIT;
    // Rounding down rather than toward zero keeps the nanoseconds from going negative for times
    // before 1970: -1.25 becomes -2 seconds plus 750,000,000 nanoseconds.
    const double whole = std::floor(secondsSince1970);
    times[1].tv_sec = static_cast<time_t>(whole);
    times[1].tv_nsec = static_cast<long>((secondsSince1970 - whole) * 1e9);
    // AT_SYMLINK_NOFOLLOW dates a link itself, not the item it points to.
    if (::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
        fail("utimensat", p);
    }
}

// Checks the effective user, the one that decides whether permission bits are enforced.
bool TempTree::runningAsRoot() { return ::geteuid() == 0; }

namespace {

// Removes every entry of the folder `fd` that is not a folder and returns the names of the
// subfolders (links to folders are removed, never entered).
std::vector<std::string> removeFilesIn(int fd) {
    std::vector<std::string> subfolders;
    // Opens the folder a second time because closedir closes the descriptor given to fdopendir,
    // while the caller goes on using `fd`.
    const int listFD = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listFD >= 0 ? ::fdopendir(listFD) : nullptr;
    if (dir == nullptr) {
        if (listFD >= 0) {
            ::close(listFD);
        }
        return subfolders;
    }
    while (const struct dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
            continue;
        }
        bool isFolder = entry->d_type == DT_DIR;
        // Some file systems don't report a type in the listing, so the item itself is asked. Not
        // following links makes a link to a folder count as a file and be unlinked.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            isFolder = ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        if (isFolder) {
            subfolders.emplace_back(name);
        } else {
            ::unlinkat(fd, name, 0);
        }
    }
    ::closedir(dir);
    return subfolders;
}

} // namespace

void removeTree(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return;
    }
    if (!S_ISDIR(st.st_mode)) {
        ::unlink(path.c_str());
        return;
    }
    // Down through descriptors one name at a time and back up through "..": however deep the tree
    // (tests build chains far beyond PATH_MAX), no path is longer than one name, at most three
    // descriptors are open, and nothing recurses. Each folder is made the owner's own (0700)
    // before it is entered, so folders a test locked can be emptied too.
    struct Level {
        std::string name;
        std::vector<std::string> subfolders;
    };
    ::chmod(path.c_str(), 0700);
    // O_NOFOLLOW makes the open fail on a link, so the walk stays inside the tree.
    constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int current = ::open(path.c_str(), kFolderFlags);
    // The last level always describes the folder open as `current`, and the first is the top of
    // the tree; the two must move together.
    std::vector<Level> levels;
    if (current >= 0) {
        levels.push_back({std::string(), removeFilesIn(current)});
    }
    while (!levels.empty()) {
        if (!levels.back().subfolders.empty()) {
            std::string name = std::move(levels.back().subfolders.back());
            levels.back().subfolders.pop_back();
            ::fchmodat(current, name.c_str(), 0700, 0);
            const int child = ::openat(current, name.c_str(), kFolderFlags);
            // A folder that can't be opened is removed if it is empty and otherwise skipped; its
            // name is already off the list, so the loop still ends.
            if (child < 0) {
                ::unlinkat(current, name.c_str(), AT_REMOVEDIR);
                continue;
            }
            ::close(current);
            current = child;
            levels.push_back({std::move(name), removeFilesIn(current)});
            continue;
        }
        // The top folder has no name relative to a parent held here, so it is removed by its full
        // path after the loop.
        if (levels.size() == 1) {
            break;
        }
        // The parent must be opened before `current` is closed, since ".." is looked up from it.
        // The emptied folder is then removed by name from the parent.
        const int parent = ::openat(current, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(current);
        current = parent;
        const std::string name = std::move(levels.back().name);
        levels.pop_back();
        if (current < 0) {
            break;
        }
        ::unlinkat(current, name.c_str(), AT_REMOVEDIR);
    }
    if (current >= 0) {
        ::close(current);
    }
    ::rmdir(path.c_str());
}

} // namespace quorvane::test
