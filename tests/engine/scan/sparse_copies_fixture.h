#pragma once

// A tree whose duplicates are mostly holes, as disk images of virtual machines are: their logical
// size is many times the space they occupy, and many times the space of the whole scan.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include "support/scan_fixture.h"
#include "support/temp_tree.h"

namespace quorvane::test {

inline constexpr std::int64_t kSparseImageBytes = std::int64_t{8} << 30;
inline constexpr std::int64_t kSparseImageDataBytes = std::int64_t{64} << 10;
inline constexpr std::int64_t kOrdinaryCopyBytes = 300000;

struct SparseCopiesTree {
    std::array<std::string, 3> images;   // vm-a/disk.img, vm-b/disk.img, vm-c/disk.img
    std::array<std::string, 2> ordinary; // docs/report.bin, backup/report.bin
};

// Allocated bytes of a file as the walk counts them.
inline std::int64_t allocatedBytesOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        throw std::runtime_error("lstat " + path);
    }
    return static_cast<std::int64_t>(st.st_blocks) * 512;
}

// Three 8 GiB images with the same 64 KiB of data at 1 GiB (ftruncate, then one write), one per
// folder, so they are also three identical folder trees; and an ordinary pair of copies, whose
// folders differ. Check isSparse() before relying on the images' space.
inline SparseCopiesTree buildSparseCopiesTree(TempTree& tree) {
    SparseCopiesTree built;
    const std::string data = patternedContents('v', static_cast<std::size_t>(kSparseImageDataBytes));
    const char* folders[] = {"vm-a", "vm-b", "vm-c"};
    for (std::size_t i = 0; i < built.images.size(); ++i) {
        const std::string path = tree.mkdir(folders[i]) + "/disk.img";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const bool written =
            fd >= 0 && ::ftruncate(fd, kSparseImageBytes) == 0 &&
            ::pwrite(fd, data.data(), data.size(), std::int64_t{1} << 30) == static_cast<ssize_t>(data.size());
        if (fd >= 0) {
            ::close(fd);
        }
        if (!written) {
            throw std::runtime_error("cannot make " + path);
        }
        built.images[i] = path;
    }
    const std::string report = patternedContents('r', static_cast<std::size_t>(kOrdinaryCopyBytes));
    built.ordinary[0] = tree.write("docs/report.bin", report);
    built.ordinary[1] = tree.write("backup/report.bin", report);
    tree.write("docs/notes.txt", "only here");
    return built;
}

// Whether the file system kept the images' holes: each occupies far less than its size.
inline bool isSparse(const SparseCopiesTree& built) {
    for (const std::string& image : built.images) {
        if (allocatedBytesOf(image) >= kSparseImageBytes / 16) {
            return false;
        }
    }
    return true;
}

struct RedundantSpace {
    std::int64_t keepingLargest = 0;  // removing every copy but the one that occupies the most frees this
    std::int64_t keepingSmallest = 0; // and every copy but the one that occupies the least frees this
};

template <std::size_t N>
RedundantSpace redundantAllocatedBytes(const std::array<std::string, N>& copies) {
    std::int64_t total = 0;
    std::int64_t largest = 0;
    std::int64_t smallest = std::numeric_limits<std::int64_t>::max();
    for (const std::string& copy : copies) {
        const std::int64_t bytes = allocatedBytesOf(copy);
        total += bytes;
        largest = std::max(largest, bytes);
        smallest = std::min(smallest, bytes);
    }
    return {total - largest, total - smallest};
}

} // namespace quorvane::test
