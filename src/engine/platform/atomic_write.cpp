#include "engine/platform/atomic_write.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/platform/file_path.h"
#include "engine/support/platform_error.h"
#include "engine/support/unique_fd.h"

namespace quorvane::platform {

namespace {

// ".NAME.XXXXXX" must stay a valid name for a NAME near the length limit.
std::string temporaryTemplate(const std::string& folder, const std::string& name) {
    constexpr std::size_t kDecoration = 8; // "." + "." + "XXXXXX"
    const std::string stem = name.substr(0, NAME_MAX - kDecoration);
    return folder + "/." + stem + ".XXXXXX";
}

// Writes everything, continuing short writes and retrying interrupted ones. Returns 0 or the errno.
int writeAll(int fd, std::string_view bytes, const FileOperationSeams& seams) {
    const char* data = bytes.data();
    std::size_t remaining = bytes.size();
    while (remaining > 0) {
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

int syncFolder(const std::string& folder) {
    const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) {
        return errno;
    }
    return ::fsync(fd.get()) == 0 ? 0 : errno;
}

} // namespace

void atomicWriteFile(const std::string& folder, const std::string& name, std::string_view bytes, bool durable,
                     const FileOperationSeams& seams) {
    const std::string target = folder + "/" + name;
    std::string temporary = temporaryTemplate(folder, name);
    UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd) {
        throw PlatformError("write", target, errno);
    }
    // Until the rename succeeds the old content stays and the temporary file goes on every way out.
    const auto abandon = [&](int errorNumber) {
        fd.reset();
        ::unlink(temporary.c_str());
        throw PlatformError("write", target, errorNumber);
    };
    if (::fchmod(fd.get(), 0600) != 0) {
        abandon(errno);
    }
    if (const int error = writeAll(fd.get(), bytes, seams); error != 0) {
        abandon(error);
    }
    if (durable && ::fsync(fd.get()) != 0) {
        abandon(errno);
    }
    if (const int error = fd.close(); error != 0) {
        abandon(error);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        abandon(errno);
    }
    if (durable) {
        // The rename itself is durable only once the folder is.
        if (const int error = syncFolder(folder); error != 0) {
            throw PlatformError("write", target, error);
        }
    }
}

void ensureFolder(const std::string& folder) {
    const std::string path = lexicallyNormalized(folder);
    if (path.empty()) {
        throw PlatformError("create folder", folder, ENOENT);
    }
    std::string prefix;
    for (const std::string& component : pathComponents(path)) {
        prefix = component == "/" ? "/" : (prefix == "/" ? "/" : prefix + "/") + component;
        if (prefix == "/") {
            continue;
        }
        if (::mkdir(prefix.c_str(), 0777) == 0) {
            continue;
        }
        const int error = errno;
        struct stat st {};
        if (error == EEXIST && ::stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            continue;
        }
        throw PlatformError("create folder", prefix, error == EEXIST ? ENOTDIR : error);
    }
}

void removeStrayTemporaryFiles(const std::string& folder, std::string_view namePrefix, std::string_view nameSuffix) {
    constexpr std::size_t kRandomPart = 7; // "." + "XXXXXX"
    constexpr std::int64_t kMinimumAgeSeconds = 60;
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) {
        return;
    }
    const int folderFD = ::dirfd(listing);
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name.size() < 1 + namePrefix.size() + nameSuffix.size() + kRandomPart || name.front() != '.') {
            continue;
        }
        const std::string_view stem = name.substr(1, name.size() - 1 - kRandomPart);
        if (name[name.size() - kRandomPart] != '.' || !stem.starts_with(namePrefix) || !stem.ends_with(nameSuffix)) {
            continue;
        }
        struct stat facts {};
        if (::fstatat(folderFD, entry->d_name, &facts, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(facts.st_mode) ||
            now - facts.st_mtim.tv_sec < kMinimumAgeSeconds) {
            continue;
        }
        ::unlinkat(folderFD, entry->d_name, 0);
    }
    ::closedir(listing);
}

} // namespace quorvane::platform
