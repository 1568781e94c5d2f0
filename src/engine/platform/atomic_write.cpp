/*
 * Replaces files so that a reader sees the old content or the new, and clears away temporary files
 * that interrupted writes left behind. A write goes into a randomly named file in the same folder,
 * which is then renamed over the target; the cleanup recognises leftovers by that same name
 * pattern. Both work relative to an open folder descriptor, so they stay in that folder even if
 * its path changes meanwhile. Failed writes throw PlatformError, while the cleanup passes over
 * what it cannot remove.
 */
#include "engine/platform/atomic_write.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/platform/file_path.h"
#include "engine/support/platform_error.h"
#include "engine/support/unique_fd.h"

namespace quorvane::platform {

namespace {

// ".NAME.XXXXXX" must stay a valid name for a NAME near the length limit.
std::string temporaryStem(const std::string& name) {
    constexpr std::size_t kDecoration = 8; // "." + "." + "XXXXXX"
    // With NAME_MAX at 255 up to 247 bytes of the name are kept, and 1 + 247 + 1 + 6 is again 255.
    return "." + name.substr(0, NAME_MAX - kDecoration) + ".";
}

// A new file ".NAME.XXXXXX" in `folderFD` (six random letters or digits, as mkostemp makes them),
// created exclusively; `temporary` receives its name. Returns the open file or an invalid one with
// errno set.
UniqueFd createTemporary(int folderFD, const std::string& name, std::string& temporary) {
    constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr int kAttempts = 100;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::array<unsigned char, 6> random{};
        if (::getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size())) {
            if (errno == EINTR) {
                continue;
            }
            return UniqueFd();
        }
        // The name is built anew on each attempt, or the letters of a failed one would stay in it.
        temporary = temporaryStem(name);
        for (const unsigned char byte : random) {
            // The remainder picks one of 62 characters: byte 200 gives 200 % 62 = 14, the letter
            // "O".
            temporary += kLetters[byte % kLetters.size()];
        }
        // O_EXCL makes the call fail if the name exists, so an existing file or link is never
        // opened; just that clash leads to another attempt.
        UniqueFd fd(::openat(folderFD, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return UniqueFd();
}

// Writes everything, continuing short writes and retrying interrupted ones. Returns 0 or the errno.
int writeAll(int fd, std::string_view bytes, const FileOperationSeams& seams) {
    const char* data = bytes.data();
    std::size_t remaining = bytes.size();
    while (remaining > 0) {
        // If 10 bytes are asked for and 4 are taken, the next round starts at the fifth byte with
        // 6 remaining. Empty input skips the loop and leaves an empty file.
        const ssize_t written = seams.write ? seams.write(fd, data, remaining) : ::write(fd, data, remaining);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (written == 0) {
            // No progress and no reason given: the device took nothing.
            return EIO;
        }
        data += written;
        remaining -= static_cast<std::size_t>(written);
    }
    return 0;
}

} // namespace

void atomicWriteFile(const std::string& folder, const std::string& name, std::string_view bytes, bool durable,
                     const FileOperationSeams& seams) {
    const UniqueFd folderFD(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFD) {
        throw PlatformError("write", folder + "/" + name, errno);
    }
    // folder is passed on for error messages; the work itself goes through the descriptor.
    atomicWriteFileAt(folderFD.get(), folder, name, bytes, durable, seams);
}

void atomicWriteFileAt(int folderFD, const std::string& folder, const std::string& name, std::string_view bytes,
                       bool durable, const FileOperationSeams& seams) {
    const std::string target = folder + "/" + name;
    std::string temporary;
    UniqueFd fd = createTemporary(folderFD, name, temporary);
    if (!fd) {
        throw PlatformError("write", target, errno);
    }
    // Until the rename succeeds the old content stays and the temporary file goes on every way out.
    const auto abandon = [&](int errorNumber) {
        // The error number arrives by value, read before the cleanup calls here can change errno.
        // This lambda always throws, so no step after a failed one runs.
        fd.reset();
        ::unlinkat(folderFD, temporary.c_str(), 0);
        throw PlatformError("write", target, errorNumber);
    };
    // The umask can take bits away from the mode given to openat; fchmod sets exactly 0600.
    if (::fchmod(fd.get(), 0600) != 0) {
        abandon(errno);
    }
    if (const int error = writeAll(fd.get(), bytes, seams); error != 0) {
        abandon(error);
    }
    // The content must be on disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    if (durable && syncFile(fd.get(), false, seams) != 0) {
        abandon(errno);
    }
    // Some file systems report a failed write only on close, so its result is checked while the
    // old file is still in place.
    if (const int error = fd.close(); error != 0) {
        abandon(error);
    }
    // Both names are in one folder, so the rename stays on one file system and replaces the target
    // in a single step. A symbolic link at the target is itself replaced, not followed.
    if (::renameat(folderFD, temporary.c_str(), folderFD, name.c_str()) != 0) {
        abandon(errno);
    }
    // The rename itself is durable only once the folder is.
    if (durable && syncFile(folderFD, false, seams) != 0) {
        // abandon would be wrong here: the temporary name is gone and the target already has the
        // new content. The exception says that its durability is not confirmed.
        throw PlatformError("write", target, errno);
    }
}

void ensureFolder(const std::string& folder) {
    const std::string path = lexicallyNormalized(folder);
    if (path.empty()) {
        throw PlatformError("create folder", folder, ENOENT);
    }
    std::string prefix;
    for (const std::string& component : pathComponents(path)) {
        // For the components "/", "a" and "b" the prefix goes from "/" to "/a" to "/a/b", without
        // a double slash after the root.
        prefix = component == "/" ? "/" : (prefix == "/" ? "/" : prefix + "/") + component;
        if (prefix == "/") {
            continue;
        }
        // Creating first and looking afterwards leaves no gap in which another process making the
        // same folder would cause an error.
        if (::mkdir(prefix.c_str(), 0777) == 0) {
            continue;
        }
        // Saved because the stat call below may overwrite errno.
        const int error = errno;
        struct stat st {};
        // stat follows links, so a link to a folder counts as a folder.
        if (error == EEXIST && ::stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            continue;
        }
        // EEXIST on something that is not a folder is reported as ENOTDIR. Folders created before
        // the failure stay.
        throw PlatformError("create folder", prefix, error == EEXIST ? ENOTDIR : error);
    }
}

void removeStrayTemporaryFiles(const std::string& folder, std::string_view namePrefix, std::string_view nameSuffix) {
    const UniqueFd folderFD(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A folder that cannot be opened is skipped silently, since there is nothing a caller must do
    // about it.
    if (folderFD) {
        removeStrayTemporaryFilesAt(folderFD.get(), namePrefix, nameSuffix);
    }
}

namespace {

// ".NAME.XXXXXX" as mkstemp makes it: NAME with the prefix and suffix, six letters or digits.
bool isStrayTemporaryName(std::string_view name, std::string_view namePrefix, std::string_view nameSuffix,
                          const StrayTemporaryRule& rule) {
    constexpr std::size_t kRandomLetters = 6;
    // The length test comes first and keeps the index and both substr calls in range. It also
    // ensures that prefix and suffix cannot overlap in the stem.
    if (name.size() < 1 + namePrefix.size() + nameSuffix.size() + 1 + kRandomLetters || name.front() != '.' ||
        name[name.size() - kRandomLetters - 1] != '.') {
        return false;
    }
    // For ".settings.json.aB3xY9", 21 characters long, the stem is the 13 characters
    // "settings.json" and the random part "aB3xY9".
    const std::string_view stem = name.substr(1, name.size() - 2 - kRandomLetters);
    const std::string_view random = name.substr(name.size() - kRandomLetters);
    const auto letterOrDigit = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    };
    return stem.starts_with(namePrefix) && stem.ends_with(nameSuffix) &&
           std::all_of(random.begin(), random.end(), letterOrDigit) &&
           (rule.nameAccepted == nullptr || rule.nameAccepted(stem));
}

} // namespace

void removeStrayTemporaryFilesAt(int folderFD, std::string_view namePrefix, std::string_view nameSuffix,
                                 const StrayTemporaryRule& rule) {
    // A listing of its own: closedir closes the descriptor it lists.
    const int listed = ::fcntl(folderFD, F_DUPFD_CLOEXEC, 0);
    // On success the listing owns the duplicate and closedir closes it; on failure it is still
    // ours and is closed below.
    DIR* listing = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (listing == nullptr) {
        if (listed >= 0) {
            ::close(listed);
        }
        return;
    }
    ::rewinddir(listing);
    // A duplicate shares its read position with folderFD, so without the rewind an earlier listing
    // could leave this one at the end.
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(listing)) {
        if (!isStrayTemporaryName(entry->d_name, namePrefix, nameSuffix, rule)) {
            continue;
        }
        struct stat facts {};
        // The entry itself is examined, not a link's target, and anything but a regular file
        // stays. The age test spares a write still in progress: with a minimum of 60 seconds, a
        // file changed 20 seconds ago is kept.
        if (::fstatat(folderFD, entry->d_name, &facts, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(facts.st_mode) ||
            now - facts.st_mtim.tv_sec < rule.minimumAgeSeconds) {
            continue;
        }
        ::unlinkat(folderFD, entry->d_name, 0);
    }
    ::closedir(listing);
}

} // namespace quorvane::platform
