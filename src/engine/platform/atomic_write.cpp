#include "engine/platform/atomic_write.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/support/platform_error.h"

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
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    const int result = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

} // namespace

void atomicWriteFile(const std::string& folder, const std::string& name, std::string_view bytes, bool durable,
                     const FileOperationSeams& seams) {
    const std::string target = folder + "/" + name;
    std::string temporary = temporaryTemplate(folder, name);
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        throw PlatformError("write", target, errno);
    }
    // Until the rename succeeds the old content stays and the temporary file goes on every way out.
    const auto abandon = [&](int errorNumber) {
        if (fd >= 0) {
            ::close(fd);
        }
        ::unlink(temporary.c_str());
        throw PlatformError("write", target, errorNumber);
    };
    if (::fchmod(fd, 0600) != 0) {
        abandon(errno);
    }
    if (const int error = writeAll(fd, bytes, seams); error != 0) {
        abandon(error);
    }
    if (durable && ::fsync(fd) != 0) {
        abandon(errno);
    }
    const int closeResult = ::close(fd);
    fd = -1;
    if (closeResult != 0) {
        abandon(errno);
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

} // namespace quorvane::platform
