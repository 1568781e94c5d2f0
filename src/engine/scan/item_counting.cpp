#include "engine/scan/item_counting.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/platform/directory_prefetcher.h"
#include "engine/platform/file_path.h"
#include "engine/platform/processor_count.h"
#include "engine/support/unique_fd.h"
#include "engine/vocabulary/native_scan_error.h"

namespace quorvane::NativeFileScanner {

namespace {

constexpr std::int64_t kReportEvery = 4096;
constexpr std::size_t kReadBufferBytes = 64 * 1024;
constexpr std::size_t kMaximumWorkers = 8;

struct LinuxDirent64 {
    std::uint64_t inode;
    std::int64_t offset;
    unsigned short length;
    unsigned char type;
    char name[1];
};

// The folders still to read, as paths relative to the root, shared by the counting threads: each
// takes the newest (depth first keeps the list short) and adds the subfolders it finds.
class CountingWork {
public:
    CountingWork(int rootFD, bool includeHidden, const NativeScanCancellation& cancellation)
        : m_rootFD(rootFD), m_includeHidden(includeHidden), m_cancellation(cancellation) {
        m_pending.emplace_back();
        m_busy = 1;
    }

    std::int64_t count() const { return m_count.load(std::memory_order_relaxed); }
    bool done() const {
        const std::lock_guard lock(m_mutex);
        return m_busy == 0 || m_stopped;
    }

    // Reads folders until none is left or the count stops. With `wait`, returns after at most that
    // long without work, so the caller can report progress.
    void work(std::vector<char>& buffer, std::chrono::milliseconds wait = std::chrono::milliseconds::max()) {
        for (;;) {
            std::string relative;
            {
                std::unique_lock lock(m_mutex);
                const auto ready = [this] { return !m_pending.empty() || m_busy == 0 || m_stopped; };
                if (wait == std::chrono::milliseconds::max()) {
                    m_ready.wait(lock, ready);
                } else if (!m_ready.wait_for(lock, wait, ready)) {
                    return;
                }
                if (m_pending.empty() || m_stopped) {
                    return;
                }
                relative = std::move(m_pending.back());
                m_pending.pop_back();
            }
            std::vector<std::string> found;
            try {
                m_cancellation.blockWhilePaused();
                if (!m_cancellation.isCancelled()) {
                    readFolder(relative, buffer, found);
                }
            } catch (...) {
                stop(std::current_exception());
                return;
            }
            {
                const std::lock_guard lock(m_mutex);
                m_busy += found.size();
                --m_busy;
                for (std::string& folder : found) {
                    m_pending.push_back(std::move(folder));
                }
                if (m_cancellation.isCancelled()) {
                    m_stopped = true;
                }
            }
            m_ready.notify_all();
            if (wait != std::chrono::milliseconds::max()) {
                return; // the caller reports between folders
            }
        }
    }

    void stop(std::exception_ptr error = nullptr) {
        {
            const std::lock_guard lock(m_mutex);
            m_stopped = true;
            if (error && !m_error) {
                m_error = error;
            }
        }
        m_ready.notify_all();
    }

    void rethrowError() const {
        if (m_error) {
            std::rethrow_exception(m_error);
        }
    }

private:
    // Counts the folder's entries and collects its subfolders; an unreadable folder counts nothing.
    void readFolder(const std::string& relative, std::vector<char>& buffer, std::vector<std::string>& found) {
        const UniqueFd folder(relative.empty() ? ::dup(m_rootFD) : platform::openFolderBelow(m_rootFD, relative));
        if (!folder) {
            return;
        }
        std::int64_t entries = 0;
        for (;;) {
            const long n = ::syscall(SYS_getdents64, folder.get(), buffer.data(), buffer.size());
            if (n <= 0) {
                break;
            }
            for (long offset = 0; offset < n;) {
                const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer.data() + offset);
                offset += entry->length;
                const char* name = entry->name;
                if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
                    continue;
                }
                if (name[0] == '.' && !m_includeHidden) {
                    continue;
                }
                ++entries;
                bool isFolder = entry->type == DT_DIR;
                if (entry->type == DT_UNKNOWN) {
                    struct stat facts {};
                    isFolder =
                        ::fstatat(folder.get(), name, &facts, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(facts.st_mode);
                }
                if (isFolder) {
                    found.push_back(relative.empty() ? std::string(name) : relative + "/" + name);
                }
            }
        }
        m_count.fetch_add(entries, std::memory_order_relaxed);
    }

    const int m_rootFD;
    const bool m_includeHidden;
    const NativeScanCancellation& m_cancellation;
    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    std::vector<std::string> m_pending;
    std::size_t m_busy = 0; // folders pending or being read
    bool m_stopped = false;
    std::exception_ptr m_error;
    std::atomic<std::int64_t> m_count{0};
};

} // namespace

std::int64_t countItems(std::string_view rootURL, bool includeHidden, const NativeScanCancellation& cancellation,
                        const ItemCountHandler& progress) {
    const std::string normalized = platform::lexicallyNormalized(rootURL);
    if (normalized.empty()) {
        throw NativeScanError(NativeScanError::Kind::rootIsInaccessible);
    }
    if (cancellation.isCancelled()) {
        throw NativeScanError(NativeScanError::Kind::cancelled);
    }
    const std::string root = platform::realPath(normalized).value_or(normalized);
    const UniqueFd rootFolder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!rootFolder) {
        return 0;
    }

    // Names only, read on several threads at once as the scan's walk reads them; the caller's
    // thread reads too and makes every progress report, in order.
    CountingWork work(rootFolder.get(), includeHidden, cancellation);
    const auto workers = static_cast<std::size_t>(
        std::clamp<std::int64_t>(platform::activeProcessorCount(), 1, static_cast<std::int64_t>(kMaximumWorkers)));
    std::vector<std::jthread> helpers;
    helpers.reserve(workers - 1);
    for (std::size_t i = 1; i < workers; ++i) {
        helpers.emplace_back([&work] {
            std::vector<char> buffer(kReadBufferBytes);
            work.work(buffer);
        });
    }
    std::vector<char> buffer(kReadBufferBytes);
    std::int64_t reported = 0;
    const auto report = [&](std::int64_t upTo) {
        while (progress && reported + kReportEvery <= upTo && !cancellation.isCancelled()) {
            reported += kReportEvery;
            progress(reported);
        }
    };
    while (!work.done()) {
        work.work(buffer, std::chrono::milliseconds(5));
        report(work.count());
        if (cancellation.isCancelled()) {
            work.stop();
        }
    }
    work.stop();
    helpers.clear(); // joins
    work.rethrowError();
    if (cancellation.isCancelled()) {
        throw NativeScanError(NativeScanError::Kind::cancelled);
    }
    report(work.count());
    if (cancellation.isCancelled()) {
        throw NativeScanError(NativeScanError::Kind::cancelled);
    }
    return work.count();
}

} // namespace quorvane::NativeFileScanner
