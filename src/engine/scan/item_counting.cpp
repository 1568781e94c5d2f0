#include "engine/scan/item_counting.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "engine/platform/counted_listings.h"
#include "engine/platform/descriptor_table.h"
#include "engine/platform/directory_prefetcher.h"
#include "engine/platform/file_path.h"
#include "engine/platform/item_facts.h"
#include "engine/platform/mount_boundaries.h"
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

// `name` (or a relative path) in the folder at `folder`.
std::string childPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (path != "/") {
        path += '/';
    }
    path += name;
    return path;
}

// The listing a thread keeps for the scan while it reads a folder: its names and which entries are
// folders, gathered here and copied once the whole folder was read.
thread_local std::vector<char> t_keptNames;
thread_local std::vector<std::uint32_t> t_keptFolders;

// Folders kept open for their subfolders may hold at most this many descriptors in all; past it a
// subfolder waits as its path and is opened from the root when its turn comes.
constexpr std::int64_t kMaximumOpenParents = 256;

// A folder kept open while its subfolders wait to be read, each opened by its name through it:
// one name to look up, not a whole path. Closed when the last of them has opened, or was handed to
// another thread (as its path: a descriptor means nothing in another thread's table).
struct OpenParent {
    OpenParent(UniqueFd folder, std::atomic<std::int64_t>& open) : fd(std::move(folder)), openCount(open) {}
    ~OpenParent() { openCount.fetch_sub(1, std::memory_order_relaxed); }
    OpenParent(const OpenParent&) = delete;
    OpenParent& operator=(const OpenParent&) = delete;

    UniqueFd fd;
    std::atomic<std::int64_t>& openCount;
};

// A folder still to read: its path relative to the root, and its parent while that is kept open.
struct PendingFolder {
    std::shared_ptr<OpenParent> parent;
    std::string relative;
    // Where its listing goes when listings are kept and its parent's was.
    platform::CountedListings::Folder** slot = nullptr;
};

// Folders handed to another thread. Those that waited for one kept-open parent travel together:
// the taker opens the parent once by its path and each of them by its name through it, instead of
// each by its whole path (a look-up per level: in a deep tree most of the count's look-ups).
struct HandedWork {
    std::vector<PendingFolder> folders;
    bool shareParent = false; // all lie in the folder their paths name before their last name
};

// The folders still to read, shared by the counting threads. Each thread reads from a list of its
// own (newest first: depth first keeps it short) and hands the oldest half of it, the largest
// subtrees, to the shared list only when another thread waits for work, so the threads meet on a
// lock a few times per idle spell rather than once per folder.
class CountingWork {
public:
    CountingWork(int rootFD, bool includeHidden, const NativeScanCancellation& cancellation,
                 platform::CountedListings* listings, const platform::MountBoundaries* boundaries = nullptr,
                 std::string rootPath = {})
        : m_rootFD(rootFD), m_includeHidden(includeHidden), m_cancellation(cancellation), m_listings(listings),
          m_boundaries(boundaries != nullptr && !boundaries->empty() ? boundaries : nullptr),
          m_rootPath(std::move(rootPath)) {
        HandedWork root;
        root.folders.push_back(PendingFolder{nullptr, std::string(), listings ? &listings->rootSlot() : nullptr});
        m_shared.push_back(std::move(root));
        m_outstanding = 1;
    }

    std::int64_t count() const { return m_count.load(std::memory_order_relaxed); }

    // Reads folders until none is left or the count stops. `between`, when given, runs after every
    // folder and every `wait` without work (the caller's reports).
    void work(std::vector<char>& buffer, const std::function<void()>& between = {}) {
        std::vector<PendingFolder> own;
        std::optional<platform::CountedListings::Writer> writer;
        if (m_listings) {
            writer.emplace(*m_listings);
        }
        for (;;) {
            if (own.empty() && !takeShared(own, between)) {
                return;
            }
            PendingFolder folder = std::move(own.back());
            own.pop_back();
            std::size_t found = 0;
            try {
                m_cancellation.blockWhilePaused();
                if (!m_cancellation.isCancelled()) {
                    found = readFolder(folder, buffer, own, writer ? &*writer : nullptr);
                }
            } catch (...) {
                stop(std::current_exception());
                return;
            }
            finish(found, own);
            if (between) {
                between();
            }
            if (m_cancellation.isCancelled()) {
                stop();
            }
            if (m_stoppedFlag.load(std::memory_order_relaxed)) {
                return;
            }
        }
    }

    void stop(std::exception_ptr error = nullptr) {
        {
            const std::lock_guard lock(m_mutex);
            m_stopped = true;
            m_stoppedFlag.store(true, std::memory_order_relaxed);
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
    // Takes the newest shared folder into `own`; false once every folder is read or the count
    // stopped. The caller's thread wakes every few milliseconds to report.
    bool takeShared(std::vector<PendingFolder>& own, const std::function<void()>& between) {
        std::unique_lock lock(m_mutex);
        ++m_idle;
        m_idleFlag.store(m_idle, std::memory_order_relaxed);
        const auto ready = [this] {
            return !m_shared.empty() || m_outstanding.load(std::memory_order_acquire) == 0 || m_stopped;
        };
        while (!ready()) {
            if (between) {
                if (!m_ready.wait_for(lock, std::chrono::milliseconds(5), ready)) {
                    lock.unlock();
                    between();
                    lock.lock();
                }
            } else {
                m_ready.wait(lock, ready);
            }
        }
        --m_idle;
        m_idleFlag.store(m_idle, std::memory_order_relaxed);
        if (m_shared.empty() || m_stopped) {
            return false;
        }
        HandedWork work = std::move(m_shared.back());
        m_shared.pop_back();
        lock.unlock();
        adopt(work, own);
        return true;
    }

    // Moves handed folders into this thread's list, opening a parent they share for them when the
    // budget of kept-open parents allows.
    void adopt(HandedWork& work, std::vector<PendingFolder>& own) {
        if (work.shareParent && m_openParents.fetch_add(1, std::memory_order_relaxed) < kMaximumOpenParents) {
            const std::string& first = work.folders.front().relative;
            const std::size_t slash = first.rfind('/');
            UniqueFd parent(slash == std::string::npos
                                ? ::dup(m_rootFD)
                                : platform::openFolderBelow(m_rootFD, std::string_view(first).substr(0, slash)));
            std::shared_ptr<OpenParent> kept;
            if (parent) {
                try {
                    kept = std::make_shared<OpenParent>(std::move(parent), m_openParents);
                } catch (const std::bad_alloc&) {
                }
            }
            if (kept) {
                for (PendingFolder& folder : work.folders) {
                    folder.parent = kept;
                }
            } else {
                m_openParents.fetch_sub(1, std::memory_order_relaxed);
            }
        }
        for (PendingFolder& folder : work.folders) {
            own.push_back(std::move(folder));
        }
    }

    // One folder read, `found` more waiting in `own`: hands work on when another thread waits for
    // it. The lock is taken only then and after the last folder: taken for every folder, it kept
    // the threads queued on it.
    void finish(std::size_t found, std::vector<PendingFolder>& own) {
        // The folder's subfolders are added in the same step that takes it off, so the count of
        // folders outstanding reaches 0 only after the last one is read.
        const std::int64_t left =
            m_outstanding.fetch_add(static_cast<std::int64_t>(found) - 1, std::memory_order_acq_rel) +
            static_cast<std::int64_t>(found) - 1;
        const bool someoneWaits = m_idleFlag.load(std::memory_order_relaxed) > 0 && own.size() > 1;
        if (left != 0 && !someoneWaits) {
            return;
        }
        {
            // Taken also when only the count ended: a thread between its look at the count and
            // its wait then either saw 0 or is already waiting for the call below.
            const std::lock_guard lock(m_mutex);
            if (someoneWaits) {
                const std::size_t given = own.size() / 2;
                for (std::size_t i = 0; i < given;) {
                    // A descriptor means nothing in another thread's table: the taker opens the
                    // folders by their paths, those of one kept-open parent through it, once.
                    std::size_t end = i + 1;
                    while (own[i].parent && end < given && own[end].parent == own[i].parent) {
                        ++end;
                    }
                    HandedWork work;
                    work.shareParent = end - i > 1;
                    work.folders.reserve(end - i);
                    for (; i < end; ++i) {
                        own[i].parent.reset();
                        work.folders.push_back(std::move(own[i]));
                    }
                    m_shared.push_back(std::move(work));
                }
                own.erase(own.begin(), own.begin() + static_cast<std::ptrdiff_t>(given));
            }
        }
        m_ready.notify_all();
    }

    // Counts the folder's entries and adds its subfolders to `own`; an unreadable folder counts
    // nothing. Returns how many subfolders it added.
    std::size_t readFolder(PendingFolder& pending, std::vector<char>& buffer, std::vector<PendingFolder>& own,
                           platform::CountedListings::Writer* writer) {
        const std::string& relative = pending.relative;
        UniqueFd opened = openPending(pending);
        if (!opened) {
            return 0;
        }
        const int folder = opened.get();
        // Made at the first subfolder, unless the budget is spent.
        std::shared_ptr<OpenParent> keptOpen;
        bool keepTried = false;
        std::int64_t entries = 0;
        std::size_t found = 0;
        const bool keep = writer != nullptr && pending.slot != nullptr;
        std::vector<char>& keptNames = t_keptNames;
        std::vector<std::uint32_t>& keptFolders = t_keptFolders;
        keptNames.clear();
        keptFolders.clear();
        std::uint64_t dotInode = 0;
        bool complete = false;
        const std::optional<std::string> boundaryFolder = folderHoldingBoundaries(relative);
        for (;;) {
            const long n = ::syscall(SYS_getdents64, folder, buffer.data(), buffer.size());
            if (n <= 0) {
                complete = n == 0;
                break;
            }
            std::int64_t lastOffset = 0;
            for (long offset = 0; offset < n;) {
                const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer.data() + offset);
                offset += entry->length;
                lastOffset = entry->offset;
                const char* name = entry->name;
                if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
                    if (name[1] == '\0') {
                        dotInode = entry->inode;
                    }
                    continue;
                }
                if (name[0] == '.' && !m_includeHidden) {
                    continue;
                }
                const auto index = static_cast<std::uint32_t>(entries);
                ++entries;
                if (keep) {
                    keptNames.insert(keptNames.end(), name, name + std::strlen(name) + 1);
                }
                if (boundaryFolder && isBoundary(*boundaryFolder, name)) {
                    continue; // counted, never looked at or entered: the scan does not enter it either
                }
                if (!isFolder(folder, *entry)) {
                    continue;
                }
                if (!keepTried) {
                    keepTried = true;
                    keptOpen = keepOpen(opened);
                }
                own.push_back(PendingFolder{keptOpen, relative.empty() ? std::string(name) : relative + "/" + name});
                ++found;
                if (keep) {
                    keptFolders.push_back(index);
                }
            }
            if (platform::listingEnded(lastOffset)) {
                complete = true;
                break;
            }
        }
        if (keep && complete && dotInode != 0) {
            keepListing(*writer, dotInode, entries, pending, own, found);
        }
        m_count.fetch_add(entries, std::memory_order_relaxed);
        return found;
    }

    // The folder to read, opened through its kept-open parent (which it then lets go), or from the root.
    UniqueFd openPending(PendingFolder& pending) const {
        const std::string& relative = pending.relative;
        if (pending.parent) {
            const char* name = relative.c_str() + (relative.rfind('/') + 1);
            UniqueFd opened(::openat(pending.parent->fd.get(), name, kFolderOpenFlags));
            pending.parent.reset();
            return opened;
        }
        return relative.empty() ? UniqueFd(::dup(m_rootFD)) : UniqueFd(platform::openFolderBelow(m_rootFD, relative));
    }

    // Whether an entry of the folder at `folder` is a folder: its type, or a no-follow stat when the
    // file system gives none.
    static bool isFolder(int folder, const LinuxDirent64& entry) {
        if (entry.type != DT_UNKNOWN) {
            return entry.type == DT_DIR;
        }
        struct stat facts {};
        return ::fstatat(folder, entry.name, &facts, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(facts.st_mode);
    }

    // The folder kept open for its subfolders while the budget of kept-open parents allows; none
    // (and `opened` left as it is) past it.
    std::shared_ptr<OpenParent> keepOpen(UniqueFd& opened) {
        if (m_openParents.fetch_add(1, std::memory_order_relaxed) < kMaximumOpenParents) {
            return std::make_shared<OpenParent>(std::move(opened), m_openParents);
        }
        m_openParents.fetch_sub(1, std::memory_order_relaxed);
        return nullptr;
    }

    // The listing gathered for a folder read whole (`entries` in all, its own inode `dotInode`)
    // kept for the scan: in the folder's slot, with its subfolders' slots handed to the `found`
    // subfolders just added, the last ones of this thread's list.
    static void keepListing(platform::CountedListings::Writer& writer, std::uint64_t dotInode, std::int64_t entries,
                            PendingFolder& pending, std::vector<PendingFolder>& own, std::size_t found) {
        platform::CountedListings::Folder* listing =
            writer.add(dotInode, t_keptNames.data(), t_keptNames.size(), static_cast<std::size_t>(entries),
                       t_keptFolders.data(), t_keptFolders.size());
        if (!listing) {
            return;
        }
        *pending.slot = listing;
        for (std::size_t i = 0; i < found; ++i) {
            own[own.size() - found + i].slot = &listing->subfolders[i];
        }
    }

    // The full path of the folder at `relative`, when mount boundaries lie directly in it.
    std::optional<std::string> folderHoldingBoundaries(const std::string& relative) const {
        if (m_boundaries == nullptr) {
            return std::nullopt;
        }
        std::string path = relative.empty() ? m_rootPath : childPath(m_rootPath, relative);
        if (!m_boundaries->holdsAny(path)) {
            return std::nullopt;
        }
        return path;
    }
    bool isBoundary(const std::string& folderPath, const char* name) const {
        return m_boundaries->at(childPath(folderPath, name)) != nullptr;
    }

    static constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

    const int m_rootFD;
    const bool m_includeHidden;
    const NativeScanCancellation& m_cancellation;
    platform::CountedListings* const m_listings;
    const platform::MountBoundaries* const m_boundaries; // null when there are none
    const std::string m_rootPath;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::vector<HandedWork> m_shared;
    std::atomic<std::int64_t> m_outstanding{0}; // folders found and not yet read
    std::size_t m_idle = 0;
    bool m_stopped = false;
    std::exception_ptr m_error;
    std::atomic<std::size_t> m_idleFlag{0};
    std::atomic<bool> m_stoppedFlag{false};
    std::atomic<std::int64_t> m_openParents{0};
    std::atomic<std::int64_t> m_count{0};
};

// The root to count: standardised and resolved (as written when it does not resolve). Refused
// when nothing is left of it, or the count was cancelled before it began.
std::string resolvedCountRoot(std::string_view rootPath, const NativeScanCancellation& cancellation) {
    const std::string normalized = platform::lexicallyNormalized(rootPath);
    if (normalized.empty()) {
        throw NativeScanError(NativeScanError::Kind::rootIsInaccessible);
    }
    if (cancellation.isCancelled()) {
        throw NativeScanError(NativeScanError::Kind::cancelled);
    }
    return platform::realPath(normalized).value_or(normalized);
}

// The listings the count keeps for the scan, dated now; none where the volume's change times
// cannot be trusted or memory runs short (counting without keeping only costs the scan its reads).
std::shared_ptr<platform::CountedListings> listingsFor(int rootFolder, bool includeHidden) {
    struct timespec now {};
    struct stat rootFacts {};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0 || ::fstat(rootFolder, &rootFacts) != 0 ||
        !platform::CountedListings::trustsChangeTimes(rootFolder)) {
        return nullptr;
    }
    try {
        return std::make_shared<platform::CountedListings>(includeHidden, platform::nanosecondsOf(now),
                                                           static_cast<std::uint64_t>(rootFacts.st_dev),
                                                           static_cast<std::uint64_t>(rootFacts.st_ino));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The mounts the scan will not enter are neither entered nor looked at by the count (a share whose
// server is gone would hold it for good); each counts as one item, as the scan names it.
platform::MountBoundaries boundariesBelow(const std::string& root, int rootFolder) {
    struct stat rootIdentity {};
    if (::fstat(rootFolder, &rootIdentity) != 0) {
        return platform::MountBoundaries{};
    }
    return platform::MountBoundaries::below(root, static_cast<std::uint64_t>(rootIdentity.st_dev),
                                            platform::readMountTable());
}

} // namespace

std::int64_t countItems(std::string_view rootPath, bool includeHidden, const NativeScanCancellation& cancellation,
                        const ItemCountHandler& progress) {
    return countItems(rootPath, includeHidden, cancellation, progress, nullptr);
}

std::int64_t countItems(std::string_view rootPath, bool includeHidden, const NativeScanCancellation& cancellation,
                        const ItemCountHandler& progress, std::shared_ptr<const platform::CountedListings>* listings) {
    if (listings) {
        listings->reset();
    }
    const std::string root = resolvedCountRoot(rootPath, cancellation);
    const UniqueFd rootFolder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!rootFolder) {
        return 0;
    }
    // Before the first folder is read: a folder changed after this moment is read again by the scan.
    std::shared_ptr<platform::CountedListings> kept = listings ? listingsFor(rootFolder.get(), includeHidden) : nullptr;

    // Names only, read on several threads at once as the scan's walk reads them; the caller's
    // thread reads too and makes every progress report, in order.
    const auto workers = static_cast<std::size_t>(
        std::clamp<std::int64_t>(platform::activeProcessorCount(), 1, static_cast<std::int64_t>(kMaximumWorkers)));
    const platform::MountBoundaries boundaries = boundariesBelow(root, rootFolder.get());
    CountingWork work(rootFolder.get(), includeHidden, cancellation, kept.get(), &boundaries, root);
    std::vector<std::jthread> helpers;
    helpers.reserve(workers - 1);
    for (std::size_t i = 1; i < workers; ++i) {
        helpers.emplace_back([&work, root = rootFolder.get()] {
            // Each helper opens and closes its folders in a table of its own; the caller's thread
            // keeps the process's.
            (void)platform::takePrivateDescriptorTable(root);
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
    work.work(buffer, [&] {
        report(work.count());
        if (cancellation.isCancelled()) {
            work.stop();
        }
    });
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
    if (listings) {
        *listings = std::move(kept);
    }
    return work.count();
}

} // namespace quorvane::NativeFileScanner
