#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace quorvane::platform {

// The mount a folder lives on: st_dev alone misses a bind mount of the same file system.
struct FolderMount {
    std::uint64_t device = 0;  // st_dev
    std::uint64_t mountID = 0; // statx STATX_MNT_ID
};

// Test seams for conditions a test cannot create (another mount, a full disk, another device).
// An empty function means the real system call.
struct FileOperationSeams {
    // Identity of a folder removeItem has just opened (its descriptor and path). Real: statx(fd, "",
    // AT_EMPTY_PATH, STATX_MNT_ID) → (st_dev, stx_mnt_id). Returns 0 or the errno.
    std::function<int(int fd, const std::string& path, FolderMount& out)> folderMount;
    // Replaces write(2) inside atomicWriteFile (return -1 and set errno to fail).
    std::function<ssize_t(int fd, const void* data, std::size_t size)> write;
    // Replaces rename(2) when moveToTrash moves the item into files/ (return -1 and set errno to fail).
    std::function<int(const char* from, const char* to)> trashRename;
    // Replaces fsync(2) (dataOnly false) and fdatasync(2) (dataOnly true) of a recovery file or its
    // folder, so a test sees what is durable when (return -1 and set errno to fail).
    std::function<int(int fd, bool dataOnly)> sync;
};

// Every sync that makes a recovery fact durable goes through here.
inline int syncFile(int fd, bool dataOnly, const FileOperationSeams& seams) {
    if (seams.sync) {
        return seams.sync(fd, dataOnly);
    }
    return dataOnly ? ::fdatasync(fd) : ::fsync(fd);
}

} // namespace quorvane::platform
