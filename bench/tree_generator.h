#pragma once

// Deterministic test trees for the walk benchmarks: the same parameters always give the same
// names, shapes and sizes. Files are sized with ftruncate (no data blocks), so a million of them
// cost inodes, not gigabytes.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engine/support/parallel_for.h"
#include "support/realistic_tree.h"

namespace quorvane::bench {

struct TreeShape {
    int topFolders = 10;     // root/tNN
    int middleFolders = 10;  // root/tNN/mNN
    int leafFolders = 10;    // root/tNN/mNN/lNN
    int filesPerLeaf = 1000; // root/tNN/mNN/lNN/fNNNN

    std::int64_t files() const {
        return static_cast<std::int64_t>(topFolders) * middleFolders * leafFolders * filesPerLeaf;
    }
    std::int64_t folders() const {
        return static_cast<std::int64_t>(topFolders) + static_cast<std::int64_t>(topFolders) * middleFolders +
               static_cast<std::int64_t>(topFolders) * middleFolders * leafFolders;
    }
    std::string signature() const {
        return std::to_string(topFolders) + "x" + std::to_string(middleFolders) + "x" + std::to_string(leafFolders) +
               "x" + std::to_string(filesPerLeaf);
    }
};

// A small linear congruential sequence: sizes from 0 to 64 KiB, a third of them empty.
inline std::int64_t fileSize(std::uint64_t index) {
    std::uint64_t x = index * 6364136223846793005ULL + 1442695040888963407ULL;
    x ^= x >> 33;
    return (x % 3 == 0) ? 0 : static_cast<std::int64_t>(x % 65536);
}

inline bool makeFolder(const std::string& path) { return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST; }

// Builds the tree below `root` unless a finished tree of the same shape is already there.
// Returns false when it could not be built.
inline bool ensureTree(const std::string& root, const TreeShape& shape) {
    const std::string marker = root + "/.complete-" + shape.signature();
    if (::access(marker.c_str(), F_OK) == 0) {
        return true;
    }
    if (!makeFolder(root)) {
        return false;
    }
    std::vector<std::string> leaves;
    for (int t = 0; t < shape.topFolders; ++t) {
        char top[32];
        std::snprintf(top, sizeof top, "/t%02d", t);
        if (!makeFolder(root + top)) return false;
        for (int m = 0; m < shape.middleFolders; ++m) {
            char middle[32];
            std::snprintf(middle, sizeof middle, "/m%02d", m);
            if (!makeFolder(root + top + middle)) return false;
            for (int l = 0; l < shape.leafFolders; ++l) {
                char leaf[32];
                std::snprintf(leaf, sizeof leaf, "/l%02d", l);
                leaves.push_back(root + top + middle + leaf);
            }
        }
    }
    std::atomic<bool> ok{true};
    parallelFor(leaves.size(), 3, [&](std::size_t i, std::size_t) {
        const std::string& leaf = leaves[i];
        if (!makeFolder(leaf)) {
            ok = false;
            return;
        }
        for (int f = 0; f < shape.filesPerLeaf; ++f) {
            char name[32];
            std::snprintf(name, sizeof name, "/f%04d", f);
            const std::string path = leaf + name;
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd < 0) {
                ok = false;
                return;
            }
            const std::uint64_t index = static_cast<std::uint64_t>(i) * static_cast<std::uint64_t>(shape.filesPerLeaf) +
                                        static_cast<std::uint64_t>(f);
            if (::ftruncate(fd, static_cast<off_t>(fileSize(index))) != 0) {
                ok = false;
            }
            ::close(fd);
        }
    });
    if (!ok) {
        return false;
    }
    const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ::close(fd);
    }
    return true;
}

// The realistic tree (support/realistic_tree.h) of about `entries` entries below `root`, unless a
// finished one is there already: its marker lies beside the tree, so the scans never see it.
inline bool ensureRealisticTree(const std::string& root, std::int64_t entries, test::RealisticTreeCounts& counts) {
    const std::string marker = root + ".complete";
    test::RealisticTreeShape shape;
    shape.entries = entries;
    if (std::FILE* f = std::fopen(marker.c_str(), "r")) {
        long long values[7] = {};
        const int read = std::fscanf(f, "%lld %lld %lld %lld %lld %lld %lld", &values[0], &values[1], &values[2],
                                     &values[3], &values[4], &values[5], &values[6]);
        std::fclose(f);
        if (read == 7) {
            counts = {values[0], values[1], values[2], values[3], values[4], values[5], static_cast<int>(values[6])};
            return true;
        }
    }
    if (!test::buildRealisticTree(root, shape, counts)) {
        return false;
    }
    if (std::FILE* f = std::fopen(marker.c_str(), "w")) {
        std::fprintf(f, "%lld %lld %lld %lld %lld %lld %d\n", static_cast<long long>(counts.folders),
                     static_cast<long long>(counts.files), static_cast<long long>(counts.hardLinks),
                     static_cast<long long>(counts.symlinks), static_cast<long long>(counts.sparseFiles),
                     static_cast<long long>(counts.largestFolder), counts.deepest);
        std::fclose(f);
    }
    return true;
}

// One wide folder of `entries` direct entries below `root`: every twelfth a subfolder with two
// files, the others files (sized as in the flat tree). With the application's limits its
// subfolders overflow the folder budget and its files the file budget, so a scan of it shows as
// many nodes as a scan can, and nearly every entry lies in one listing. Its marker lies beside it.
inline bool ensureWideFolder(const std::string& root, std::int64_t entries) {
    const std::string marker = root + ".complete";
    if (::access(marker.c_str(), F_OK) == 0) {
        return true;
    }
    if (!makeFolder(root)) {
        return false;
    }
    std::atomic<bool> ok{true};
    const auto makeFile = [&ok](const std::string& path, std::uint64_t index) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            ok = false;
            return;
        }
        if (::ftruncate(fd, static_cast<off_t>(fileSize(index))) != 0) {
            ok = false;
        }
        ::close(fd);
    };
    parallelFor(static_cast<std::size_t>(std::max<std::int64_t>(entries, 0)), 3, [&](std::size_t i, std::size_t) {
        char name[40];
        if (i % 12 == 11) {
            std::snprintf(name, sizeof name, "/d%07zu", i);
            const std::string folder = root + name;
            if (!makeFolder(folder)) {
                ok = false;
                return;
            }
            makeFile(folder + "/a.dat", 2 * i);
            makeFile(folder + "/b.txt", 2 * i + 1);
        } else {
            std::snprintf(name, sizeof name, "/f%07zu.bin", i);
            makeFile(root + name, i);
        }
    });
    if (!ok) {
        return false;
    }
    const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ::close(fd);
    }
    return true;
}

} // namespace quorvane::bench
