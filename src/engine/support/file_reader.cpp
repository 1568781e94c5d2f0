#include "engine/support/file_reader.h"

#include <algorithm>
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

} // namespace

int openNoFollow(const std::string& path, int flags) {
    flags |= O_NOFOLLOW | O_CLOEXEC;
    constexpr std::size_t stepLimit = PATH_MAX - 1; // bytes of one step, its terminating NUL aside
    if (path.size() <= stepLimit) {
        return openRetrying(AT_FDCWD, path.c_str(), flags);
    }
    // Folders are only passed through: O_PATH needs search permission alone, as a path lookup does.
    constexpr int folderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    UniqueFd folder; // none: the walk starts at the working folder (the path is absolute or not)
    const auto at = [&] { return folder ? folder.get() : AT_FDCWD; };
    std::size_t position = 0;
    while (path.size() - position > stepLimit) {
        // The step ends at the last "/" that keeps it within the limit; the slash itself is left out.
        const std::size_t slash = path.rfind('/', position + stepLimit);
        if (slash == std::string::npos || slash <= position) {
            errno = ENAMETOOLONG; // one name longer than a whole step
            return -1;
        }
        const std::string step = path.substr(position, slash - position);
        // A successful close leaves errno alone, so a failed open's errno survives the swap.
        folder = UniqueFd(openRetrying(at(), step.c_str(), folderFlags));
        if (!folder) {
            return -1;
        }
        position = path.find_first_not_of('/', slash);
        if (position == std::string::npos) {
            position = path.size();
        }
    }
    const char* rest = position < path.size() ? path.c_str() + position : ".";
    return openRetrying(at(), rest, flags);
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

std::optional<RegularFileReader> RegularFileReader::adopt(int givenFD, const std::optional<WalkedFile>& walked) {
    UniqueFd fd(givenFD);
    if (!fd) {
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        return std::nullopt; // errno kept: a successful close leaves it alone
    }
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return std::nullopt;
    }
    if (walked) {
        const bool sameSize = static_cast<std::int64_t>(st.st_size) == walked->size;
        const bool sameFile = !walked->identity || (static_cast<std::uint64_t>(st.st_dev) == walked->identity->device &&
                                                    static_cast<std::uint64_t>(st.st_ino) == walked->identity->inode);
        if (!sameSize || !sameFile) {
            errno = ESTALE;
            return std::nullopt;
        }
    }
    // Regular files ignore O_NONBLOCK for reads; clear it anyway so nothing depends on that. Of the
    // status flags F_SETFL can change, the open above set only O_NONBLOCK, so setting none clears
    // exactly that without asking for the flags first (one system call less per file).
    ::fcntl(fd.get(), F_SETFL, 0);
    return RegularFileReader(std::move(fd), static_cast<std::int64_t>(st.st_size));
}

std::int64_t RegularFileReader::read(void* buffer, std::size_t size) {
    std::size_t total = 0;
    auto* out = static_cast<char*>(buffer);
    while (total < size) {
        const ssize_t n = ::read(m_fd.get(), out + total, size - total);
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
            ::pread(m_fd.get(), out + total, size - total, static_cast<off_t>(offset) + static_cast<off_t>(total));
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

namespace {

// Waits while the token pauses; true, with the result marked, once it is cancelled.
bool stoppedBy(const NativeScanCancellation* token, WholeFileDigest& result) {
    if (!token) {
        return false;
    }
    token->blockWhilePaused();
    result.cancelled = token->isCancelled();
    return result.cancelled;
}

// The start of every whole-file digest: nothing is opened once the token has cancelled; a file
// that cannot be opened leaves its errno in the result.
std::optional<RegularFileReader> openForDigest(const std::string& path, const std::optional<WalkedFile>& walked,
                                               const NativeScanCancellation* token, WholeFileDigest& result) {
    if (stoppedBy(token, result)) {
        return std::nullopt;
    }
    errno = 0;
    auto reader = RegularFileReader::open(path, walked);
    if (!reader) {
        result.error = errno != 0 ? errno : EIO;
    }
    return reader;
}

} // namespace

WholeFileDigest sha256OfWholeFile(const std::string& path, const std::optional<WalkedFile>& walked, Sha256& hasher,
                                  std::vector<std::uint8_t>& buffer, const NativeScanCancellation* token,
                                  const std::function<void(std::int64_t)>& afterChunk) {
    WholeFileDigest result;
    auto reader = openForDigest(path, walked, token, result);
    if (!reader) {
        return result;
    }
    return sha256OfOpenFile(*reader, walked, hasher, buffer, token, afterChunk);
}

WholeFileDigest sha256OfOpenFile(RegularFileReader& file, const std::optional<WalkedFile>& walked, Sha256& hasher,
                                 std::vector<std::uint8_t>& buffer, const NativeScanCancellation* token,
                                 const std::function<void(std::int64_t)>& afterChunk) {
    WholeFileDigest result;
    RegularFileReader* reader = &file;
    const auto stopped = [&] { return stoppedBy(token, result); };
    // Reads of one byte more than the file held when opened, in 64 KiB steps, up to a chunk: a small
    // file is read in one call without zeroing and faulting in a 4 MiB buffer per hashing worker,
    // and a file that grew meanwhile is still read to its end.
    constexpr std::int64_t step = 65536;
    const auto wanted = static_cast<std::size_t>(
        std::min<std::int64_t>((std::max<std::int64_t>(file.size(), 0) / step + 1) * step,
                               static_cast<std::int64_t>(RegularFileReader::chunkBytes)));
    if (buffer.size() < wanted) {
        buffer.resize(wanted);
    }
    hasher.reset();
    while (true) {
        errno = 0;
        const std::int64_t n = reader->read(buffer.data(), wanted);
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
        if (static_cast<std::size_t>(n) < wanted) {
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

namespace {

constexpr std::int64_t kExtentHashingMinimumBytes = std::int64_t{64} << 20;

void feedRun(Sha256& hasher, char kind, std::int64_t length) {
    std::uint8_t bytes[9];
    bytes[0] = static_cast<std::uint8_t>(kind);
    auto v = static_cast<std::uint64_t>(length);
    for (int i = 8; i >= 1; --i) {
        bytes[i] = static_cast<std::uint8_t>(v & 0xff);
        v >>= 8;
    }
    hasher.update(bytes, sizeof bytes);
}

// SEEK_DATA / SEEK_HOLE from `offset`; ENXIO (no data at or after it) gives `size`.
std::int64_t seekFrom(int fd, std::int64_t offset, int whence, std::int64_t size) {
    const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence);
    if (at < 0) {
        return errno == ENXIO && whence == SEEK_DATA ? size : -1;
    }
    return std::min<std::int64_t>(at, size);
}

// The input is a tag, the run's length as 8 big-endian bytes and, for data, its bytes: a hole run
// and a data run of zeros differ, and the runs give back the file's bytes, so equal digests mean
// equal contents. Short reads, a vanished extent or a changed length are ESTALE.
void hashByExtents(RegularFileReader& reader, Sha256& hasher, std::vector<std::uint8_t>& buffer,
                   const std::function<bool()>& stopped, const std::function<void(std::int64_t)>& afterChunk,
                   WholeFileDigest& result) {
    static constexpr std::string_view domain = "quorvane extents v1\n";
    const int fd = reader.descriptor();
    const std::int64_t size = reader.size();
    if (buffer.size() < RegularFileReader::chunkBytes) {
        buffer.resize(RegularFileReader::chunkBytes);
    }
    hasher.reset();
    hasher.update(reinterpret_cast<const std::uint8_t*>(domain.data()), domain.size());
    std::int64_t offset = 0;
    while (offset < size) {
        if (stopped()) {
            return;
        }
        errno = 0;
        const std::int64_t data = seekFrom(fd, offset, SEEK_DATA, size);
        if (data < 0) {
            result.error = errno != 0 ? errno : EIO;
            return;
        }
        if (data > offset) {
            feedRun(hasher, 'H', data - offset);
            offset = data;
            continue;
        }
        const std::int64_t hole = seekFrom(fd, offset, SEEK_HOLE, size);
        if (hole <= offset) {
            result.error = hole < 0 && errno != ENXIO && errno != 0 ? errno : ESTALE;
            return;
        }
        feedRun(hasher, 'D', hole - offset);
        while (offset < hole) {
            if (stopped()) {
                return;
            }
            const auto wanted =
                static_cast<std::size_t>(std::min<std::int64_t>(hole - offset, RegularFileReader::chunkBytes));
            errno = 0;
            const std::int64_t n = reader.readAt(buffer.data(), wanted, offset);
            if (n < 0) {
                result.error = errno != 0 ? errno : EIO;
                return;
            }
            if (static_cast<std::size_t>(n) != wanted) {
                result.error = ESTALE; // shortened while it was read
                return;
            }
            hasher.update(buffer.data(), wanted);
            result.bytesRead += n;
            offset += n;
            if (afterChunk) {
                afterChunk(n);
            }
        }
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || static_cast<std::int64_t>(st.st_size) != size) {
        result.error = ESTALE; // grown or shortened while it was read
        return;
    }
    result.hexDigest = std::string(sparseDigestPrefix) + hasher.finishHex();
}

} // namespace

bool hashesByExtents(std::int64_t logicalBytes, std::int64_t allocatedBytes) {
    return logicalBytes > kExtentHashingMinimumBytes && allocatedBytes >= 0 && allocatedBytes < logicalBytes / 4;
}

WholeFileDigest contentDigestOfWholeFile(const std::string& path, const std::optional<WalkedFile>& walked,
                                         Sha256& hasher, std::vector<std::uint8_t>& buffer,
                                         const NativeScanCancellation* token,
                                         const std::function<void(std::int64_t)>& afterChunk) {
    WholeFileDigest result;
    auto reader = openForDigest(path, walked, token, result);
    if (!reader) {
        return result;
    }
    return contentDigestOfOpenFile(*reader, DigestForm::asContent, walked, hasher, buffer, token, afterChunk);
}

WholeFileDigest contentDigestOfOpenFile(RegularFileReader& file, DigestForm form,
                                        const std::optional<WalkedFile>& walked, Sha256& hasher,
                                        std::vector<std::uint8_t>& buffer, const NativeScanCancellation* token,
                                        const std::function<void(std::int64_t)>& afterChunk) {
    bool byExtents = form == DigestForm::byExtents;
    if (form == DigestForm::asContent && file.size() > kExtentHashingMinimumBytes) {
        struct stat st {};
        const bool sparse = ::fstat(file.descriptor(), &st) == 0 &&
                            hashesByExtents(file.size(), static_cast<std::int64_t>(st.st_blocks) * 512);
        // A file system without hole reporting calls the whole file data, or refuses the question:
        // such a file is hashed as it always was.
        const std::int64_t firstHole = sparse ? seekFrom(file.descriptor(), 0, SEEK_HOLE, file.size()) : -1;
        byExtents = firstHole >= 0 && firstHole < file.size();
    }
    if (!byExtents) {
        return sha256OfOpenFile(file, walked, hasher, buffer, token, afterChunk);
    }
    WholeFileDigest result;
    if (walked && walked->size != file.size()) {
        result.error = ESTALE;
        return result;
    }
    const std::function<bool()> stopped = [&] { return stoppedBy(token, result); };
    hashByExtents(file, hasher, buffer, stopped, afterChunk, result);
    return result;
}

} // namespace quorvane
