#pragma once

// The floor for a full scan: a parallel walk that does only the system calls every scan needs
// (getdents64 of each folder up to the end its file system marks, one no-follow statx per entry)
// and sums the sizes, nothing else.
// Folders are handed out dynamically to the threads; order is whatever the threads make of it.

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quorvane::bench {

struct BareWalkTotals {
    std::int64_t items = 0;
    std::int64_t logicalBytes = 0;
    std::int64_t allocatedBytes = 0;
    std::int64_t errors = 0;
};

inline BareWalkTotals bareParallelWalk(const std::string& root, unsigned threads) {
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<std::string> pending{root};
    unsigned busy = 0;
    std::vector<BareWalkTotals> perThread(threads == 0 ? 1 : threads);

    auto worker = [&](BareWalkTotals& totals) {
        std::vector<char> buffer(64 * 1024);
        std::vector<std::string> found;
        for (;;) {
            std::string folder;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return !pending.empty() || busy == 0; });
                if (pending.empty()) {
                    return; // nothing queued and nobody can queue more
                }
                folder = std::move(pending.back());
                pending.pop_back();
                ++busy;
            }
            const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) {
                ++totals.errors;
            } else {
                for (;;) {
                    const ssize_t n = ::getdents64(fd, buffer.data(), buffer.size());
                    if (n <= 0) {
                        totals.errors += n < 0 ? 1 : 0;
                        break;
                    }
                    std::int64_t lastOffset = 0;
                    for (ssize_t offset = 0; offset < n;) {
                        const auto* entry = reinterpret_cast<const struct dirent64*>(buffer.data() + offset);
                        offset += entry->d_reclen;
                        lastOffset = static_cast<std::int64_t>(entry->d_off);
                        const char* name = entry->d_name;
                        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
                            continue;
                        }
                        struct statx sx {};
                        if (::statx(fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                                    STATX_TYPE | STATX_SIZE | STATX_BLOCKS, &sx) != 0) {
                            ++totals.errors;
                            continue;
                        }
                        ++totals.items;
                        if (S_ISDIR(sx.stx_mode)) {
                            found.push_back(folder + "/" + name);
                        } else {
                            totals.logicalBytes += static_cast<std::int64_t>(sx.stx_size);
                            totals.allocatedBytes += static_cast<std::int64_t>(sx.stx_blocks) * 512;
                        }
                    }
                    if (lastOffset == INT64_MAX) {
                        break; // the file system marked the folder's end: the scan reads no further
                    }
                }
                ::close(fd);
            }
            std::lock_guard lock(mutex);
            for (std::string& f : found) {
                pending.push_back(std::move(f));
            }
            found.clear();
            --busy;
            wake.notify_all();
        }
    };

    std::vector<std::thread> pool;
    for (std::size_t i = 1; i < perThread.size(); ++i) {
        pool.emplace_back(worker, std::ref(perThread[i]));
    }
    worker(perThread[0]);
    for (std::thread& t : pool) {
        t.join();
    }
    BareWalkTotals sum;
    for (const BareWalkTotals& t : perThread) {
        sum.items += t.items;
        sum.logicalBytes += t.logicalBytes;
        sum.allocatedBytes += t.allocatedBytes;
        sum.errors += t.errors;
    }
    return sum;
}

} // namespace quorvane::bench
