#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/support/unique_fd.h"

namespace quorvane {

class NativeScanCancellation;

// Opens `path` with `flags` plus O_NOFOLLOW and O_CLOEXEC, so a final symbolic link is never
// followed. A path too long for one system call (PATH_MAX and beyond) is reached through openat:
// its folders are opened in steps of less than PATH_MAX bytes, each step's last folder with
// O_DIRECTORY|O_NOFOLLOW, and the last name is opened below the final folder. Returns the descriptor,
// or -1 with errno set. EINTR is retried.
int openNoFollow(const std::string& path, int flags);

// What a walk recorded of a file, for checking that the file opened later is still that file.
struct WalkedFile {
    struct Identity {
        std::uint64_t device = 0; // st_dev
        std::uint64_t inode = 0;  // st_ino
    };
    std::int64_t size = 0;
    std::optional<Identity> identity; // absent: only the size is compared
};

// The one way the engine reads file contents for hashing and comparison: opened non-blocking and
// without following a final link, then fstat must say regular file, so a FIFO, socket or device is
// "unreadable" and never hangs.
class RegularFileReader {
public:
    static constexpr std::size_t chunkBytes = 4194304;

    // Absent when the path cannot be opened or is not a regular file. With `walked`, also absent
    // (errno ESTALE) when the open file's size, or device and inode where known, differ from what the
    // walk recorded: a file replaced or truncated since then is not the file the caller means.
    static std::optional<RegularFileReader> open(const std::string& path,
                                                 const std::optional<WalkedFile>& walked = std::nullopt);

    // The same for `name` in the open folder `folderFD`, a final link never followed.
    static std::optional<RegularFileReader> openAt(int folderFD, const char* name,
                                                   const std::optional<WalkedFile>& walked = std::nullopt);

    RegularFileReader(RegularFileReader&& other) noexcept = default;
    RegularFileReader& operator=(RegularFileReader&& other) noexcept = default;

    std::int64_t size() const { return m_size; }
    // The open file, for queries the reader does not wrap (fstat, SEEK_DATA); it stays the reader's.
    int descriptor() const { return m_fd.get(); }

    // Reads up to `size` bytes (fewer only at end of file); -1 on error. EINTR is retried.
    std::int64_t read(void* buffer, std::size_t size);
    // Reads up to `size` bytes at `offset` without moving the file position; -1 on error.
    std::int64_t readAt(void* buffer, std::size_t size, std::int64_t offset);

private:
    RegularFileReader(UniqueFd fd, std::int64_t size) : m_fd(std::move(fd)), m_size(size) {}
    // Takes `fd` (closed on refusal): a regular file, of the walked size and identity when given.
    static std::optional<RegularFileReader> adopt(int fd, const std::optional<WalkedFile>& walked);
    UniqueFd m_fd;
    std::int64_t m_size;
};

class Sha256;

// The outcome of hashing one whole file: a digest, or why there is none.
struct WholeFileDigest {
    std::optional<std::string> hexDigest; // 64 lower-case hex digits when the file was read whole
    int error = 0;                        // errno when it could not be read; ESTALE: not the walked file
    bool cancelled = false;               // the token was cancelled before the file was read to its end
    std::int64_t bytesRead = 0;
};

// The engine's one whole-file SHA-256: the shared reader, chunkBytes reads into `buffer` (grown to a
// chunk when smaller), `hasher` reset first. Before every read the token (if any) is honoured:
// paused waits, cancelled stops with `cancelled` set (the caller turns that into its own error).
// With `walked`, a file that is not the walked one when opened, or whose length read differs from
// the walked size, fails with ESTALE. `afterChunk` (if set) receives the byte count of each read.
WholeFileDigest sha256OfWholeFile(const std::string& path, const std::optional<WalkedFile>& walked, Sha256& hasher,
                                  std::vector<std::uint8_t>& buffer, const NativeScanCancellation* token = nullptr,
                                  const std::function<void(std::int64_t)>& afterChunk = {});

// A file with large holes is hashed by its data extents instead of its bytes: each run of holes
// contributes only its length, so the work is bounded by the bytes allocated, not the logical size.
// Its digest text is this prefix and 64 lower-case hex digits, so it never equals a plain digest:
// a sparse file and a fully written copy of it are not taken for the same content.
inline constexpr std::string_view sparseDigestPrefix = "sparse:";

// True for a file hashed by extents: above 64 MiB logical, with less than a quarter of it allocated.
bool hashesByExtents(std::int64_t logicalBytes, std::int64_t allocatedBytes);

// The content digest the analyses compare: sha256OfWholeFile's for every file but one that
// hashesByExtents() and whose file system reports a hole in it; that one gets the extent digest
// (sparseDigestPrefix + hex). Same arguments, errors and cancellation as sha256OfWholeFile;
// `bytesRead` and `afterChunk` count only the bytes read.
WholeFileDigest contentDigestOfWholeFile(const std::string& path, const std::optional<WalkedFile>& walked,
                                         Sha256& hasher, std::vector<std::uint8_t>& buffer,
                                         const NativeScanCancellation* token = nullptr,
                                         const std::function<void(std::int64_t)>& afterChunk = {});

// How a file already open is hashed: as contentDigestOfWholeFile decides from the file, or by
// whole bytes, or by extents whatever its holes (to compare with a digest known to be of that kind).
enum class DigestForm { asContent, wholeBytes, byExtents };

// The content digest of a file already open at its start, in `form`; errors, cancellation and
// counting as contentDigestOfWholeFile, `walked` as sha256OfOpenFile.
WholeFileDigest contentDigestOfOpenFile(RegularFileReader& file, DigestForm form,
                                        const std::optional<WalkedFile>& walked, Sha256& hasher,
                                        std::vector<std::uint8_t>& buffer,
                                        const NativeScanCancellation* token = nullptr,
                                        const std::function<void(std::int64_t)>& afterChunk = {});

// sha256OfWholeFile of a file already open, read from its current position to its end.
WholeFileDigest sha256OfOpenFile(RegularFileReader& file, const std::optional<WalkedFile>& walked, Sha256& hasher,
                                 std::vector<std::uint8_t>& buffer, const NativeScanCancellation* token = nullptr,
                                 const std::function<void(std::int64_t)>& afterChunk = {});

} // namespace quorvane
