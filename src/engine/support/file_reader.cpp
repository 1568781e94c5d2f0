#include "engine/support/file_reader.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/support/cancellation.h"
#include "engine/support/sha256.h"

namespace quorvane {

namespace {

int openRetrying(int directoryFD, const char* name, int flags) {
    int fd;
    do {
        fd = ::openat(directoryFD, name, flags, 0);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

void closeKeepingErrno(int fd) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
}

} // namespace

int openNoFollow(const std::string& path, int flags) {
    flags |= O_NOFOLLOW | O_CLOEXEC;
    constexpr std::size_t stepLimit = PATH_MAX - 1; // bytes of one step, its terminating NUL aside
    if (path.size() <= stepLimit) {
        return openRetrying(AT_FDCWD, path.c_str(), flags);
    }
    // Folders are only passed through: O_PATH needs search permission alone, as a path lookup does.
    constexpr int folderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int folder = AT_FDCWD;
    std::size_t position = 0;
    while (path.size() - position > stepLimit) {
        // The step ends at the last "/" that keeps it within the limit; the slash itself is left out.
        const std::size_t slash = path.rfind('/', position + stepLimit);
        if (slash == std::string::npos || slash <= position) {
            if (folder != AT_FDCWD) {
                ::close(folder);
            }
            errno = ENAMETOOLONG; // one name longer than a whole step
            return -1;
        }
        const std::string step = path.substr(position, slash - position);
        const int next = openRetrying(folder, step.c_str(), folderFlags);
        if (folder != AT_FDCWD) {
            closeKeepingErrno(folder);
        }
        if (next < 0) {
            return -1;
        }
        folder = next;
        position = path.find_first_not_of('/', slash);
        if (position == std::string::npos) {
            position = path.size();
        }
    }
    const char* rest = position < path.size() ? path.c_str() + position : ".";
    const int fd = openRetrying(folder, rest, flags);
    closeKeepingErrno(folder);
    return fd;
}

std::optional<RegularFileReader> RegularFileReader::open(const std::string& path,
                                                         const std::optional<WalkedFile>& walked) {
    return adopt(openNoFollow(path, O_RDONLY | O_NONBLOCK | O_NOCTTY), walked);
}

std::optional<RegularFileReader> RegularFileReader::openAt(int folderFD, const char* name,
                                                           const std::optional<WalkedFile>& walked) {
    int fd = -1;
    do {
        fd = ::openat(folderFD, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return adopt(fd, walked);
}

std::optional<RegularFileReader> RegularFileReader::adopt(int fd, const std::optional<WalkedFile>& walked) {
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        closeKeepingErrno(fd);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return std::nullopt;
    }
    if (walked) {
        const bool sameSize = static_cast<std::int64_t>(st.st_size) == walked->size;
        const bool sameFile = !walked->identity || (static_cast<std::uint64_t>(st.st_dev) == walked->identity->device &&
                                                    static_cast<std::uint64_t>(st.st_ino) == walked->identity->inode);
        if (!sameSize || !sameFile) {
            ::close(fd);
            errno = ESTALE;
            return std::nullopt;
        }
    }
    // Regular files ignore O_NONBLOCK for reads; clear it anyway so nothing depends on that. Of the
    // status flags F_SETFL can change, the open above set only O_NONBLOCK, so setting none clears
    // exactly that without asking for the flags first (one system call less per file).
    ::fcntl(fd, F_SETFL, 0);
    return RegularFileReader(fd, static_cast<std::int64_t>(st.st_size));
}

RegularFileReader::RegularFileReader(RegularFileReader&& other) noexcept : m_fd(other.m_fd), m_size(other.m_size) {
    other.m_fd = -1;
}

RegularFileReader& RegularFileReader::operator=(RegularFileReader&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = other.m_fd;
        m_size = other.m_size;
        other.m_fd = -1;
    }
    return *this;
}

RegularFileReader::~RegularFileReader() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

std::int64_t RegularFileReader::read(void* buffer, std::size_t size) {
    std::size_t total = 0;
    auto* out = static_cast<char*>(buffer);
    while (total < size) {
        const ssize_t n = ::read(m_fd, out + total, size - total);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (n == 0) {
            break;
        }
        total += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(total);
}

std::int64_t RegularFileReader::readAt(void* buffer, std::size_t size, std::int64_t offset) {
    std::size_t total = 0;
    auto* out = static_cast<char*>(buffer);
    while (total < size) {
        const ssize_t n =
            ::pread(m_fd, out + total, size - total, static_cast<off_t>(offset) + static_cast<off_t>(total));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (n == 0) {
            break;
        }
        total += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(total);
}

WholeFileDigest sha256OfWholeFile(const std::string& path, const std::optional<WalkedFile>& walked, Sha256& hasher,
                                  std::vector<std::uint8_t>& buffer, const NativeScanCancellation* token,
                                  const std::function<void(std::int64_t)>& afterChunk) {
    WholeFileDigest result;
    const auto stopped = [&] {
        if (!token) {
            return false;
        }
        token->blockWhilePaused();
        result.cancelled = token->isCancelled();
        return result.cancelled;
    };
    if (stopped()) {
        return result;
    }
    errno = 0;
    auto reader = RegularFileReader::open(path, walked);
    if (!reader) {
        result.error = errno != 0 ? errno : EIO;
        return result;
    }
    return sha256OfOpenFile(*reader, walked, hasher, buffer, token, afterChunk);
}

WholeFileDigest sha256OfOpenFile(RegularFileReader& file, const std::optional<WalkedFile>& walked, Sha256& hasher,
                                 std::vector<std::uint8_t>& buffer, const NativeScanCancellation* token,
                                 const std::function<void(std::int64_t)>& afterChunk) {
    WholeFileDigest result;
    RegularFileReader* reader = &file;
    const auto stopped = [&] {
        if (!token) {
            return false;
        }
        token->blockWhilePaused();
        result.cancelled = token->isCancelled();
        return result.cancelled;
    };
    if (buffer.size() < RegularFileReader::chunkBytes) {
        buffer.resize(RegularFileReader::chunkBytes);
    }
    hasher.reset();
    while (true) {
        errno = 0;
        const std::int64_t n = reader->read(buffer.data(), RegularFileReader::chunkBytes);
        if (n < 0) {
            result.error = errno != 0 ? errno : EIO;
            return result;
        }
        if (n == 0) {
            break;
        }
        hasher.update(buffer.data(), static_cast<std::size_t>(n));
        result.bytesRead += n;
        if (afterChunk) {
            afterChunk(n);
        }
        // The reader only returns short at the end of the file.
        if (static_cast<std::size_t>(n) < RegularFileReader::chunkBytes) {
            break;
        }
        if (stopped()) {
            return result;
        }
    }
    if (walked && result.bytesRead != walked->size) {
        result.error = ESTALE; // truncated or grown while it was read
        return result;
    }
    result.hexDigest = hasher.finishHex();
    return result;
}

} // namespace quorvane
