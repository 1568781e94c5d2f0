#pragma once

// A deterministic tree shaped like a real home or system folder: few entries per folder on
// average with a long tail of big folders, up to 16 levels deep, names of realistic lengths
// (some non-ASCII, some decomposed, a few not UTF-8 at all), hard-linked names, symbolic links
// to files, to folders and to nothing, and sparse files. The same size and seed always give the
// same names, shape, sizes and links. The benchmarks build a million entries of it; the
// read-ahead tests a few thousand.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

#include "engine/support/parallel_for.h"

namespace quorvane::test {

struct RealisticTreeShape {
    std::int64_t entries = 1100000; // folders, files and links below the root, roughly
    std::uint64_t seed = 17;
    int maximumDepth = 16; // folders lie at most this deep (the root's children at depth 1)
};

struct RealisticTreeCounts {
    std::int64_t folders = 0; // below the root
    std::int64_t files = 0;   // regular names, hard-linked ones included
    std::int64_t hardLinks = 0;
    std::int64_t symlinks = 0;
    std::int64_t sparseFiles = 0;
    std::int64_t largestFolder = 0;
    int deepest = 0;
    std::int64_t entries() const { return folders + files + symlinks; }
};

namespace realistic_tree_detail {

class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (m_state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : next() % n; }
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    bool chance(double p) { return unit() < p; }

private:
    std::uint64_t m_state;
};

inline const char* const kWords[] = {
    "src",       "build",   "notes",   "Documents", "photos",  "cache",    "config",     "backup",  "lib",
    "include",   "share",   "project", "report",    "summary", "invoice",  "draft",      "music",   "archive",
    "node",      "modules", "assets",  "images",    "data",    "tmp",      "logs",       "Desktop", "meeting",
    "holiday",   "final",   "old",     "release",   "test",    "vendor",   "template",   "themes",  "fonts",
    "Downloads", "scripts", "index",   "readme",    "package", "settings", "thumbnails", "session", "profile"};
// Precomposed, decomposed (e + U+0301, u + U+0308) and plainly non-Latin names.
inline const char* const kUnicodeWords[] = {"Übersicht",
                                            "résumé",
                                            "Fotos-Ärger",
                                            "中文文档",
                                            "Привет",
                                            "re\xcc\x81sume\xcc\x81",
                                            "U\xcc\x88"
                                            "bung",
                                            "café",
                                            "naïve",
                                            "日本語"};
inline const char* const kExtensions[] = {".txt", ".jpg", ".png", ".pdf", ".o",   ".h",    ".cpp", ".json",
                                          ".js",  ".py",  ".md",  ".log", ".mp3", ".docx", ".so",  ""};

inline std::string word(Random& r) {
    if (r.chance(0.04)) {
        return kUnicodeWords[r.below(std::size(kUnicodeWords))];
    }
    return kWords[r.below(std::size(kWords))];
}

inline std::string folderName(Random& r) {
    std::string name = word(r);
    if (r.chance(0.3)) {
        name += r.chance(0.5) ? "-" : "_";
        name += word(r);
    }
    if (r.chance(0.01)) {
        name += "\xff\xfe"; // not UTF-8
    }
    return name;
}

inline std::string fileName(Random& r) {
    char digits[48];
    std::string name;
    switch (r.below(5)) {
    case 0: // a camera's or a logger's name
        std::snprintf(digits, sizeof digits, "IMG_%04u%04u_%06u", static_cast<unsigned>(2010 + r.below(15)),
                      static_cast<unsigned>(r.below(1232)), static_cast<unsigned>(r.below(240000)));
        name = digits;
        break;
    case 1: // a hash, as caches and object stores name things
        std::snprintf(digits, sizeof digits, "%016llx%08llx", static_cast<unsigned long long>(r.next()),
                      static_cast<unsigned long long>(r.below(1ULL << 32)));
        name = digits;
        break;
    default:
        name = word(r);
        for (std::uint64_t parts = r.below(3); parts > 0; --parts) {
            name += r.chance(0.5) ? "-" : " ";
            name += word(r);
        }
        if (r.chance(0.4)) {
            std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(r.below(1000)));
            name += digits;
        }
        break;
    }
    if (r.chance(0.005)) {
        name += "\x80"; // a stray continuation byte
    }
    return name + kExtensions[r.below(std::size(kExtensions))];
}

// A name not yet used in its folder.
inline std::string unique(std::unordered_set<std::string>& used, std::string name) {
    if (used.insert(name).second) {
        return name;
    }
    for (int n = 2;; ++n) {
        std::string candidate = name + "~" + std::to_string(n);
        if (used.insert(candidate).second) {
            return candidate;
        }
    }
}

inline bool writeAll(int fd, const char* data, std::size_t size, off_t offset) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, offset);
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

} // namespace realistic_tree_detail

// Builds the tree below `root` (created if missing; it should be empty). Returns false with errno
// of the first failure. `threads` create the files.
inline bool buildRealisticTree(const std::string& root, const RealisticTreeShape& shape, RealisticTreeCounts& counts,
                               std::size_t threads = 3) {
    using namespace realistic_tree_detail;
    Random r(shape.seed);
    // About one entry in eight is a folder. Each new folder hangs below the one made just before
    // (the tree grows deep), a recent one (bushy) or any (wide), never below the deepest level.
    const std::int64_t folderCount = std::max<std::int64_t>(1, shape.entries / 8);
    std::vector<std::int32_t> parent(static_cast<std::size_t>(folderCount) + 1, -1);
    std::vector<int> depth(static_cast<std::size_t>(folderCount) + 1, 0);
    std::vector<std::string> path(static_cast<std::size_t>(folderCount) + 1);
    std::vector<std::unordered_set<std::string>> used(static_cast<std::size_t>(folderCount) + 1);
    path[0] = root;
    if (::mkdir(root.c_str(), 0755) != 0 && errno != EEXIST) {
        return false;
    }
    counts = RealisticTreeCounts{};
    for (std::int64_t i = 1; i <= folderCount; ++i) {
        const auto u = static_cast<std::uint64_t>(i);
        const double pick = r.unit();
        std::uint64_t p = pick < 0.45  ? u - 1
                          : pick < 0.8 ? u - 1 - r.below(std::min<std::uint64_t>(u, 64))
                                       : r.below(u);
        while (depth[p] >= shape.maximumDepth) {
            p = static_cast<std::uint64_t>(parent[p]);
        }
        parent[u] = static_cast<std::int32_t>(p);
        depth[u] = depth[p] + 1;
        path[u] = path[p] + "/" + unique(used[p], folderName(r));
        if (::mkdir(path[u].c_str(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
        counts.deepest = std::max(counts.deepest, depth[u]);
    }
    counts.folders = folderCount;

    // Files per folder: most hold a handful, one in a hundred a few hundred, a few thousands.
    struct Plan {
        std::uint64_t seed = 0;
        std::int64_t files = 0;
    };
    std::vector<Plan> plans(static_cast<std::size_t>(folderCount) + 1);
    for (auto& plan : plans) {
        const double kind = r.unit();
        const double logUniform = r.unit();
        if (kind < 0.0003) {
            plan.files = static_cast<std::int64_t>(1000.0 * std::pow(5.0, logUniform));
        } else if (kind < 0.01) {
            plan.files = static_cast<std::int64_t>(30.0 * std::pow(10.0, logUniform));
        } else {
            plan.files = static_cast<std::int64_t>(-std::log(1.0 - r.unit()) * 4.9);
        }
        plan.seed = r.next();
    }
    // Each folder's first file is made before any link to it: links go to earlier folders only.
    std::vector<std::string> firstFile(plans.size());
    std::atomic<bool> ok{true};
    std::atomic<std::int64_t> files{0}, hardLinks{0}, symlinks{0}, sparse{0}, largest{0};
    const std::string block(8192, 'd');
    for (int pass = 0; pass < 2 && ok; ++pass) {
        parallelFor(plans.size(), threads, [&](std::size_t f, std::size_t) {
            Random fr(plans[f].seed);
            std::unordered_set<std::string>& names = used[f];
            std::int64_t entries = 0;
            for (std::int64_t k = 0; k < plans[f].files && ok; ++k) {
                const std::string name = unique(names, fileName(fr));
                const std::string item = path[f] + "/" + name;
                const double kind = fr.unit();
                const bool link = kind < 0.05 && f > 0;
                const bool symbolic = kind >= 0.05 && kind < 0.07;
                ++entries;
                // Pass 0 makes files; pass 1 the names that point at other folders' files.
                if ((link || symbolic) != (pass == 1)) {
                    continue;
                }
                if (link) {
                    std::size_t target = fr.below(f);
                    while (target > 0 && firstFile[target].empty()) {
                        --target;
                    }
                    if (!firstFile[target].empty() && ::link(firstFile[target].c_str(), item.c_str()) == 0) {
                        ++files;
                        ++hardLinks;
                        continue;
                    }
                    // Nothing to link to: a file of its own.
                } else if (symbolic) {
                    const std::uint64_t to = fr.below(3);
                    const std::string target =
                        to == 0   ? (firstFile[f].empty() ? "missing" : "./" + firstFile[f].substr(path[f].size() + 1))
                        : to == 1 ? std::string("..")
                                  : "gone/" + name;
                    if (::symlink(target.c_str(), item.c_str()) != 0 && errno != EEXIST) {
                        ok = false;
                    }
                    ++symlinks;
                    continue;
                }
                const int fd = ::open(item.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                if (fd < 0) {
                    ok = false;
                    return;
                }
                // Mostly sizes without blocks (cheap to make by the million); one in ten with data,
                // one in a hundred sparse: a data block far past a hole.
                const double sizing = fr.unit();
                bool written = true;
                if (sizing < 0.01) {
                    written = writeAll(fd, block.data(), 4096, static_cast<off_t>((1 + fr.below(64)) << 20));
                    ++sparse;
                } else if (sizing < 0.11) {
                    written = writeAll(fd, block.data(), static_cast<std::size_t>(1 + fr.below(block.size())), 0);
                } else if (sizing < 0.4) {
                    written = ::ftruncate(fd, static_cast<off_t>(fr.below(1 << 20))) == 0;
                }
                ::close(fd);
                if (pass == 0 && firstFile[f].empty()) {
                    firstFile[f] = item;
                }
                if (!written) {
                    ok = false;
                }
                ++files;
            }
            if (pass == 1) {
                std::int64_t seen = largest.load();
                while (entries > seen && !largest.compare_exchange_weak(seen, entries)) {
                }
            }
        });
    }
    counts.files = files;
    counts.hardLinks = hardLinks;
    counts.symlinks = symlinks;
    counts.sparseFiles = sparse;
    counts.largestFolder = largest;
    return ok;
}

} // namespace quorvane::test
