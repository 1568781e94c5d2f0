#include "engine/platform/directory_prefetcher.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>
#include <utility>

#include "engine/platform/descriptor_table.h"
#include "engine/support/parallel_for.h"
#include "engine/support/unique_fd.h"

namespace quorvane::platform {

namespace {

std::atomic<std::uint64_t> g_foldersReadByWorkers{0};
std::atomic<std::uint64_t> g_foldersReadByWalk{0};
std::atomic<std::uint64_t> g_foldersFromCount{0};

constexpr std::size_t kReadBufferBytes = 64 * 1024;
// Subfolders of one folder queued for read-ahead at a time, topped up in batches of
// kQueuedRefill as the walk takes them: in a folder of many small subfolders the workers stay that
// far ahead of the walk, and are woken once per batch rather than once per subfolder.
constexpr std::size_t kQueuedPerFolder = 256;
constexpr std::size_t kQueuedRefill = 64;
// Levels of a folder's place kept for the workers' queue; deeper folders are ordered by their
// first levels only, which costs read-ahead time, never correctness.
constexpr std::size_t kOrderLevels = 16;
// How often a long folder read looks whether the walk was abandoned.
constexpr std::size_t kStopCheckInterval = 256;
// A folder at least this large (st_size) has its listing reserved up front, for st_size /
// kListingBytesPerEntry entries: most records of a directory take more room than that.
constexpr std::int64_t kReserveListingBytes = 64 * 1024;
constexpr std::size_t kListingBytesPerEntry = 24;
// A listing of at least this many entries is described (statx, label) on several threads at
// once, in chunks of kDescribeChunk entries; while readers sit idle (the walk will soon wait for
// this folder), from kIdleParallelDescribeEntries on, with a helper for each idle reader.
constexpr std::size_t kParallelDescribeEntries = 8192;
constexpr std::size_t kIdleParallelDescribeEntries = 2048;
constexpr std::size_t kDescribeChunk = 512;
// Subfolder descriptors opened through their parent's while it is open, waiting in the queue: a
// quarter of the process's descriptor limit, within these bounds. Each one saves the folder a path
// look-up and the identity check a folder opened by its path needs.
constexpr int kMinimumPreopened = 64;
constexpr int kMaximumPreopened = 1024;

int preopenedLimit() noexcept {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return kMinimumPreopened;
    }
    return static_cast<int>(std::clamp<rlim_t>(limit.rlim_cur / 4, kMinimumPreopened, kMaximumPreopened));
}
// A folder with more subfolders than are queued at its read (kQueuedPerFolder) keeps its descriptor
// for the rest, queued later, at most this many folders at once: each of them then opens by one
// name through it instead of by its whole path.
constexpr int kKeptFolderLimit = 64;
// Descriptors beyond those counted that a walk may hold for a moment (its own folder, a root's copy).
constexpr std::size_t kDescriptorMargin = 16;

// Longest path below the root a queued folder carries, built by the worker that read its parent;
// longer ones are built from the parents' listings when the folder is read, which holds the lock.
constexpr std::size_t kCarriedPathBytes = 1024;
// Rounds the walk looks again for the folder it waits for before it sleeps: about as long as a
// worker takes to read a small folder.
constexpr int kSpinRounds = 4000;
// Rounds an idle worker looks again for work before it sleeps: a few microseconds. Longer spins
// keep a processor from the walk and the other readers when the machine is busy, and a worker
// that sleeps costs only one wake-up per batch of new folders.
constexpr int kWorkerSpinRounds = 256;
// A folder whose listing is at most this large (st_size: a block or two on most file systems, for
// up to some hundred entries) is small enough for the walk to read while it waits for another.
constexpr std::int64_t kHelpListingBytes = 8192;
// Listings the walk is done with are kept for the readers' next folders when they hold between
// these many bytes: a large folder's buffers are then not given back to the system and taken again
// (and grown step by step) for the next one, which costs system calls and page faults each time.
constexpr std::size_t kRecycledMinimumBytes = 16 * 1024;
constexpr std::size_t kRecycledMaximumBytes = 1024 * 1024;
// Rounds of looking again between the walk's looks for a small folder to read itself.
constexpr int kHelpInterval = 64;
// One read in this many is measured for the spare workers' sake.
constexpr std::size_t kMeasureEvery = 4;
// Rounds a thread looks again for the shared lock before it sleeps.
constexpr int kLockSpinRounds = 400;
constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

void pause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Blocking waits of the calling thread so far: the disk, and its own sleeps.
long voluntaryContextSwitches() noexcept {
    struct rusage usage {};
    return ::getrusage(RUSAGE_THREAD, &usage) == 0 ? usage.ru_nvcsw : 0;
}

bool isDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Opens the folder `relative` (a path of names) below `rootFD` without following any link or
// crossing any mount point; -1 with errno set when it cannot, or the kernel lacks openat2.
int openBeneath(int rootFD, const std::string& relative) noexcept {
    struct open_how how {};
    how.flags = static_cast<std::uint64_t>(kFolderOpenFlags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV;
    return static_cast<int>(::syscall(SYS_openat2, rootFD, relative.c_str(), &how, sizeof how));
}

} // namespace

void BriefLock::lock() noexcept {
    for (int round = 0; round < kLockSpinRounds; ++round) {
        if (m_state.load(std::memory_order_relaxed) == 0 && try_lock()) {
            return;
        }
        pause();
    }
    while (m_state.exchange(2, std::memory_order_acquire) != 0) {
        m_state.wait(2, std::memory_order_relaxed);
    }
}

void BriefLock::unlock() noexcept {
    if (m_state.exchange(0, std::memory_order_release) == 2) {
        m_state.notify_one();
    }
}

int openFolderBelow(int baseFD, std::string_view relative) noexcept {
    if (relative.empty()) {
        return ::openat(baseFD, ".", kFolderOpenFlags);
    }
    char step[PATH_MAX];
    int current = -1;
    while (!relative.empty()) {
        std::size_t length = relative.size();
        if (length >= sizeof step) {
            // As many whole components as one call takes.
            length = relative.rfind('/', sizeof step - 1);
            if (length == std::string_view::npos || length == 0) {
                if (current >= 0) {
                    ::close(current);
                }
                errno = ENAMETOOLONG;
                return -1;
            }
        }
        std::memcpy(step, relative.data(), length);
        step[length] = '\0';
        const int next = ::openat(current >= 0 ? current : baseFD, step, kFolderOpenFlags);
        const int error = errno;
        if (current >= 0) {
            ::close(current);
        }
        if (next < 0) {
            errno = error;
            return -1;
        }
        current = next;
        relative.remove_prefix(std::min(relative.size(), length + 1));
    }
    return current;
}

// A folder's descriptor kept open for its subfolders queued after its read; closed when the folder
// and every such subfolder have let go of it.
struct DirectoryPrefetcher::KeptFolder {
    KeptFolder(UniqueFd folder, std::shared_ptr<std::atomic<int>> kept) noexcept
        : fd(std::move(folder)), count(std::move(kept)) {}
    ~KeptFolder() { count->fetch_sub(1, std::memory_order_relaxed); }
    KeptFolder(const KeptFolder&) = delete;
    KeptFolder& operator=(const KeptFolder&) = delete;

    const UniqueFd fd;
    const std::shared_ptr<std::atomic<int>> count;
};

struct DirectoryPrefetcher::Folder {
    enum class State : std::uint8_t { queued, reading, done, taken, dropped };

    Folder() = default;
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // Where it lies: its entry in the parent's listing, which also holds its name. The path is
    // built from these only when the folder must be opened by it. The parent outlives every use:
    // it is the walk's (taken) or read ahead and not dropped, and dropping it drops this first.
    Folder* parent = nullptr; // null for the root
    std::uint32_t index = 0;
    // Changed under the lock, except done -> taken, which only the walk makes. Everything a worker
    // writes into a folder it reads is published by its store of done.
    std::atomic<State> state{State::queued};
    bool dropWhenRead = false;
    bool failed = false; // a worker could not read it (out of memory): the walk reads it itself
    int fd = -1;         // opened through the parent's descriptor while the parent was read
    // Queued after its parent's read: the parent's descriptor, when the parent kept it.
    std::shared_ptr<const KeptFolder> throughParent;
    // Its own descriptor, kept while subfolders of it remain to be queued.
    std::shared_ptr<const KeptFolder> keptOpen;
    std::uint64_t device = 0; // the identity the parent's listing gave it
    std::uint64_t inode = 0;
    std::int64_t listingBytes = 0; // its size as the parent's listing gave it
    std::uint64_t ownDevice = 0;   // as found when opened
    // Its status-change time as the parent's listing described it (nanoseconds since 1970).
    std::int64_t changedAt = INT64_MAX;
    // The count's listing of it, when its parent's entries came from the count's listing too; and
    // whether its own entries did, once read.
    const CountedListings::Folder* counted = nullptr;
    bool countedUsed = false;
    // Where the count listed each entry, when entries it listed have vanished since (else empty:
    // the same place).
    std::vector<std::uint32_t> countedIndex;
    // Its place in walk order: the entry index at each level below the root. Kept in the folder,
    // so that ordering the queue needs neither the parents (a dropped folder's may be gone) nor
    // an allocation.
    std::array<std::uint32_t, kOrderLevels> order{};
    std::uint32_t depth = 0; // the root's is 0
    // Its path below the root, when the worker that read its parent could give it one (hasPath);
    // moved out when the folder is read.
    std::string path;
    bool hasPath = false;
    PrefetchedFolder contents;
    // Subfolders queued for read-ahead, in entry order, as an owning singly linked list: a whole
    // subtree can be unlinked and freed one folder at a time. Entries [0, considered) were looked at.
    // Once the folder is taken only the walk touches the list.
    FolderPtr firstChild;
    Folder* lastChild = nullptr;
    FolderPtr nextSibling;
    std::size_t childCount = 0;
    std::size_t considered = 0;
    // The first `unqueued` children of the list were made by the folder's reader, outside the
    // lock, and are not in the workers' queue yet.
    std::size_t unqueued = 0;
};

// A queued folder with its place copied in: ordering the heap reads no folder.
struct DirectoryPrefetcher::QueueEntry {
    std::array<std::uint32_t, kOrderLevels> order;
    std::uint32_t depth;
    FolderPtr folder;
};

DirectoryPrefetcher::Folder::~Folder() {
    if (fd >= 0) {
        ::close(fd);
    }
    // A chain read thousands of levels ahead would end in as many nested destructor calls: take
    // the folders below apart in a loop instead, each one's children moving in front of its
    // remaining siblings. A folder someone else still holds keeps its children.
    FolderPtr rest = std::move(firstChild);
    while (rest) {
        if (rest->firstChild && rest.use_count() == 1) {
            rest->lastChild->nextSibling = std::move(rest->nextSibling);
            FolderPtr below = std::move(rest->firstChild);
            rest = std::move(below);
        } else {
            FolderPtr next = std::move(rest->nextSibling);
            rest = std::move(next);
        }
    }
}

DirectoryPrefetcher::DirectoryPrefetcher(int rootFD, std::string rootPath, std::size_t workers, bool includeHidden,
                                         std::size_t entryBudget, EntryLabeler labeler, std::size_t spareWorkers,
                                         std::size_t spareWakeWaits, const CountedListings* counted,
                                         const MountBoundaries* boundaries)
    : m_rootFD(rootFD), m_rootPath(std::move(rootPath)),
      m_counted(counted != nullptr && counted->includeHidden() == includeHidden ? counted : nullptr),
      m_includeHidden(includeHidden), m_entryBudget(std::max<std::size_t>(entryBudget, 1)),
      m_labeler(std::move(labeler)), m_preopenedLimit(preopenedLimit()), m_describeHelperLimit(workers),
      m_describeHelpersFree(workers), m_spareWakeWaits(spareWakeWaits), m_sparesAwake(spareWakeWaits == 0) {
    m_boundaries = boundaries != nullptr && !boundaries->empty() ? boundaries : nullptr;
    if (workers > 0) {
        // Every descriptor the read-ahead may hold at once (queued subfolders, folders kept open
        // for them, one folder in each reader's hands, the walk's own), room made before any
        // reader starts: the table then never grows while eight threads wait for it.
        const std::size_t held =
            static_cast<std::size_t>(m_preopenedLimit + kKeptFolderLimit) + workers + spareWorkers + kDescriptorMargin;
        (void)reserveDescriptors(m_rootFD, static_cast<int>(held));
    }
    try {
        // A few more than the readers: enough for each to find one while the walk holds some.
        m_pool.reserve(workers > 0 ? 2 * (workers + spareWorkers) + 2 : 0);
        m_workers.reserve(workers + spareWorkers);
        for (std::size_t i = 0; i < workers; ++i) {
            m_workers.emplace_back([this] { work(false); });
        }
        // Spares only help workers that wait; without any worker the walk reads everything.
        for (std::size_t i = 0; i < (workers > 0 ? spareWorkers : 0); ++i) {
            m_workers.emplace_back([this] { work(true); });
        }
    } catch (const std::exception&) {
        // Fewer threads, or none, only means less read-ahead: the walk reads what no one did.
    }
}

DirectoryPrefetcher::~DirectoryPrefetcher() {
    stop();
    // Only folders still queued hold descriptors.
    for (const QueueEntry& queued : m_queue) {
        closeDescriptor(queued.folder->fd);
    }
    ::close(m_rootFD);
}

void DirectoryPrefetcher::stop() noexcept {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_workEpoch.fetch_add(1);
    }
    m_workEpoch.notify_all();
    m_spareEpoch.fetch_add(1);
    m_spareEpoch.notify_all();
    for (std::thread& t : m_workers) {
        if (t.joinable()) {
            t.join();
        }
    }
}

DirectoryPrefetcher::ReadCounts DirectoryPrefetcher::processReadCounts() noexcept {
    return ReadCounts{g_foldersReadByWorkers.load(std::memory_order_relaxed),
                      g_foldersReadByWalk.load(std::memory_order_relaxed),
                      g_foldersFromCount.load(std::memory_order_relaxed)};
}

const PrefetchedFolder& DirectoryPrefetcher::contents(const Folder& folder) const { return folder.contents; }

bool DirectoryPrefetcher::needsPath(const Folder& folder) const noexcept {
    return (folder.parent != nullptr && folder.fd < 0) || (m_labeler && folder.depth <= kLabeledDepth);
}

std::string DirectoryPrefetcher::relativePath(const Folder& folder) {
    std::size_t length = 0;
    for (const Folder* f = &folder; f->parent != nullptr; f = f->parent) {
        length += f->parent->contents.entries[f->index].nameLength + 1;
    }
    if (length == 0) {
        return {};
    }
    std::string path(length - 1, '/');
    std::size_t end = path.size();
    for (const Folder* f = &folder; f->parent != nullptr; f = f->parent) {
        const PrefetchedFolder::Entry& entry = f->parent->contents.entries[f->index];
        end -= entry.nameLength;
        std::memcpy(path.data() + end, f->parent->contents.name(entry), entry.nameLength);
        if (end > 0) {
            --end; // past the "/" before it
        }
    }
    return path;
}

std::optional<std::string> DirectoryPrefetcher::takePath(Folder& folder) {
    if (folder.hasPath) {
        // Once: a read that fails is done again by the walk, which builds it anew.
        folder.hasPath = false;
        return std::move(folder.path);
    }
    if (needsPath(folder)) {
        return relativePath(folder);
    }
    return std::nullopt;
}

DirectoryPrefetcher::FolderPtr DirectoryPrefetcher::takeRoot() {
    auto root = std::make_shared<Folder>();
    root->state = Folder::State::reading;
    root->counted = m_counted ? m_counted->root() : nullptr;
    read(*root, std::string(), m_walkBuffer);
    std::size_t wake = 0;
    {
        std::lock_guard lock(m_mutex);
        root->state = Folder::State::taken;
        wake = wakeWorkerLocked(queueChildrenLocked(*root));
    }
    notifyWorker(wake);
    return root;
}

bool DirectoryPrefetcher::comesLater(const QueueEntry& a, const QueueEntry& b) noexcept {
    const std::size_t shared = std::min<std::size_t>({a.depth, b.depth, kOrderLevels});
    for (std::size_t level = 0; level < shared; ++level) {
        if (a.order[level] != b.order[level]) {
            return a.order[level] > b.order[level];
        }
    }
    // A folder comes before everything below it.
    return a.depth > b.depth;
}

void DirectoryPrefetcher::attach(Folder& parent, std::size_t index, Folder& child) noexcept {
    const PrefetchedFolder::Entry& entry = parent.contents.entries[index];
    child.parent = &parent;
    child.index = static_cast<std::uint32_t>(index);
    child.order = parent.order;
    child.depth = parent.depth + 1;
    if (parent.depth < kOrderLevels) {
        child.order[parent.depth] = static_cast<std::uint32_t>(index);
    }
    child.device = entry.facts.device;
    child.inode = entry.facts.inode;
    child.listingBytes = entry.facts.size;
    child.changedAt = entry.facts.statusChangedAt;
    if (parent.countedUsed) {
        const std::size_t listed = parent.countedIndex.empty() ? index : parent.countedIndex[index];
        child.counted = parent.counted->subfolderAt(static_cast<std::uint32_t>(listed));
    }
}

void DirectoryPrefetcher::attachNext(Folder& parent, Folder& child) noexcept {
    const std::size_t index = parent.considered++;
    attach(parent, index, child);
    child.throughParent = parent.keptOpen;
}

void DirectoryPrefetcher::dropVanished(Folder& folder) {
    std::vector<PrefetchedFolder::Entry>& entries = folder.contents.entries;
    const auto vanished = [](const PrefetchedFolder::Entry& e) { return e.error == ENOENT; };
    if (std::none_of(entries.begin(), entries.end(), vanished)) {
        return;
    }
    // Removed since the count listed them: a folder read now would not list them either.
    std::vector<std::uint32_t> listedAt;
    listedAt.reserve(entries.size());
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!vanished(entries[i])) {
            entries[kept++] = entries[i];
            listedAt.push_back(static_cast<std::uint32_t>(i));
        }
    }
    entries.resize(kept);
    folder.countedIndex = std::move(listedAt);
}

bool DirectoryPrefetcher::mayUseCounted(const Folder& folder) const noexcept {
    const CountedListings::Folder* listing = folder.counted;
    if (listing == nullptr || m_counted == nullptr || !m_counted->unchangedSince(folder.changedAt)) {
        return false;
    }
    if (folder.parent == nullptr) {
        return folder.device == m_counted->rootDevice() && folder.inode == m_counted->rootInode() &&
               listing->inode == folder.inode;
    }
    // Read ahead only on the root's device; the walk reads a folder of another device itself.
    return listing->inode == folder.inode && folder.device == m_rootDevice;
}

void DirectoryPrefetcher::takeCounted(PrefetchedFolder& out, const CountedListings::Folder& listing) {
    out.names.assign(listing.names, listing.names + listing.nameBytes);
    out.entries.resize(listing.nameCount);
    std::uint32_t offset = 0;
    for (PrefetchedFolder::Entry& entry : out.entries) {
        entry = PrefetchedFolder::Entry{};
        entry.nameOffset = offset;
        entry.nameLength = static_cast<std::uint32_t>(std::strlen(listing.names + offset));
        offset += entry.nameLength + 1;
    }
}

DirectoryPrefetcher::FolderPtr DirectoryPrefetcher::childFor(Folder& parent, std::size_t index) {
    auto popFirst = [&parent] {
        FolderPtr first = std::move(parent.firstChild);
        parent.firstChild = std::move(first->nextSibling);
        if (!parent.firstChild) {
            parent.lastChild = nullptr;
        }
        --parent.childCount;
        return first;
    };
    while (parent.firstChild && parent.firstChild->index < index) {
        dropLocked(popFirst());
    }
    if (parent.firstChild && parent.firstChild->index == index) {
        return popFirst();
    }
    // Never queued (another device, or not looked at yet): the walk reads it itself.
    auto child = std::make_shared<Folder>();
    parent.considered = std::max(parent.considered, index + 1);
    attach(parent, index, *child);
    return child;
}

bool DirectoryPrefetcher::needsQueueing(const Folder& folder) noexcept {
    return folder.childCount + kQueuedRefill <= kQueuedPerFolder && folder.considered < folder.contents.entries.size();
}

DirectoryPrefetcher::FolderPtr DirectoryPrefetcher::takeReadAhead(Folder& parent, std::size_t index) {
    // The common case, without the lock: the next subfolder queued is the one wanted and a worker
    // has read it. Only the walk moves a folder on from done, and the parent's list is the walk's.
    if (!parent.firstChild || parent.firstChild->index != index) {
        return nullptr;
    }
    Folder& child = *parent.firstChild;
    if (child.state.load(std::memory_order_acquire) == Folder::State::reading) {
        waitUntilRead(child);
    }
    if (child.state.load(std::memory_order_acquire) != Folder::State::done || child.failed) {
        return nullptr;
    }
    FolderPtr taken = std::move(parent.firstChild);
    parent.firstChild = std::move(taken->nextSibling);
    if (!parent.firstChild) {
        parent.lastChild = nullptr;
    }
    --parent.childCount;
    child.state.store(Folder::State::taken, std::memory_order_relaxed);
    const std::size_t waitingBefore = m_waitingEntries.fetch_sub(cost(child));
    if (needsQueueing(parent) || needsQueueing(child)) {
        // The next subfolders are made here, before the lock: a batch of them costs allocations
        // that would otherwise keep every reader waiting for it.
        makeMoreChildren(parent);
        makeMoreChildren(child);
        std::size_t wake = 0;
        {
            std::lock_guard lock(m_mutex);
            const std::size_t added = queueMadeLocked() + queueChildrenLocked(parent) + queueChildrenLocked(child);
            wake = wakeWorkerLocked(std::max<std::size_t>(added, 1));
        }
        m_made.clear(); // listed in their parents, which keep them
        notifyWorker(wake);
    } else if (waitingBefore >= m_entryBudget && waitingBefore - cost(child) < m_entryBudget) {
        // Only two things can let a worker go on that could not before: the budget fell below its
        // bound, or, over it, the subfolders of the folder just taken may now go ahead. Anything
        // else would cost the walk the workers' lock on every folder for nothing.
        // Room for about one folder: one worker, who wakes the next if there is more.
        budgetFreed(1);
    } else if (child.firstChild && waitingBefore - cost(child) >= m_entryBudget) {
        budgetFreed(child.childCount);
    }
    return taken;
}

void DirectoryPrefetcher::waitUntilRead(Folder& folder) noexcept {
    // Most folders take a worker a few microseconds: meanwhile the walk reads a small folder of
    // the queue itself where it finds one, else looks again for about that long; then it sleeps
    // until a worker finishes a folder. The flag and the state are both sequentially consistent:
    // either the worker sees the walk waiting and moves the epoch, or the walk sees the folder done.
    for (int round = 0; round < kSpinRounds; ++round) {
        if (folder.state.load(std::memory_order_acquire) != Folder::State::reading) {
            return;
        }
        if (round % kHelpInterval == 0 && readForWorkers()) {
            round = 0;
            continue;
        }
        pause();
    }
    for (;;) {
        const std::uint32_t epoch = m_doneEpoch.load();
        m_consumerWaiting.store(true);
        if (folder.state.load() != Folder::State::reading) {
            break;
        }
        m_doneEpoch.wait(epoch);
    }
    m_consumerWaiting.store(false);
}

bool DirectoryPrefetcher::readForWorkers() noexcept {
    if (!m_mutex.try_lock()) {
        return false; // the workers are at it: not worth a wait
    }
    std::unique_lock lock(m_mutex, std::adopt_lock);
    if (m_stop || m_readAheadFailed || !workerMayStartLocked()) {
        return false;
    }
    const Folder& top = *m_queue.front().folder;
    if (top.state.load() == Folder::State::queued && top.listingBytes > kHelpListingBytes) {
        return false;
    }
    const FolderPtr folder = startNextLocked();
    if (!folder) {
        return true; // left by the walk; the next one may do
    }
    std::size_t wake = wakeWorkerLocked(1);
    bool finished = false;
    try {
        const std::optional<std::string> relative = takePath(*folder);
        lock.unlock();
        notifyWorker(wake);
        read(*folder, relative, m_walkBuffer);
        finished = true;
        g_foldersReadByWorkers.fetch_add(1, std::memory_order_relaxed);
    } catch (...) {
        // As for a worker: the folder is marked, and the walk reads it again when it gets there.
    }
    if (!lock.owns_lock()) {
        lock.lock();
    }
    std::size_t queued = 0;
    // Only the walk waits for the walk: no one to wake there.
    (void)(finished ? completeLocked(*folder, queued) : failLocked(*folder));
    wake = wakeWorkerLocked(queued);
    lock.unlock();
    notifyWorker(wake);
    return true;
}

void DirectoryPrefetcher::budgetFreed(std::size_t newWork) noexcept {
    // Workers sleep for want of work or of budget; the walk's take may have freed budget. The
    // count is sequentially consistent with the budget: a worker that counts itself idle after
    // this load sees the lowered budget before it sleeps.
    if (m_idleWorkers.load() > 0) {
        std::size_t wake = 0;
        {
            std::lock_guard lock(m_mutex);
            wake = wakeWorkerLocked(newWork);
        }
        notifyWorker(wake);
    }
}

DirectoryPrefetcher::FolderPtr DirectoryPrefetcher::take(Folder& parent, std::size_t index) {
    if (FolderPtr child = takeReadAhead(parent, index)) {
        return child;
    }
    std::unique_lock lock(m_mutex);
    FolderPtr child = childFor(parent, index);
    if (child->state.load() == Folder::State::reading) {
        lock.unlock();
        waitUntilRead(*child);
        lock.lock();
    }
    if (child->state.load() == Folder::State::done) {
        m_waitingEntries.fetch_sub(cost(*child));
        if (child->failed) {
            // Its worker ran out of memory: read it here, where a failure reaches the caller.
            child->failed = false;
            child->state = Folder::State::queued;
        }
    }
    if (child->state.load() == Folder::State::queued) {
        child->state = Folder::State::reading;
        g_foldersReadByWalk.fetch_add(1, std::memory_order_relaxed);
        lock.unlock();
        // The folders above it are the walk's own: their listings, and so its path, stay put.
        read(*child, takePath(*child), m_walkBuffer);
        lock.lock();
    }
    child->state = Folder::State::taken;
    const std::size_t added = queueChildrenLocked(parent) + queueChildrenLocked(*child);
    const std::size_t wake = wakeWorkerLocked(std::max<std::size_t>(added, 1));
    lock.unlock();
    notifyWorker(wake);
    return child;
}

void DirectoryPrefetcher::release(Folder& folder) noexcept {
    recycle(folder.contents);
    // A folder with nothing queued below it (most are) needs no lock: nothing was read ahead that
    // could free budget, and no descriptor waits below it.
    if (!folder.firstChild) {
        return;
    }
    std::size_t wake = 0;
    {
        std::lock_guard lock(m_mutex);
        dropChildrenLocked(folder);
        wake = wakeWorkerLocked(1);
    }
    notifyWorker(wake);
}

std::size_t DirectoryPrefetcher::queueChildrenLocked(Folder& parent) noexcept {
    std::size_t addedCount = 0;
    if (m_readAheadFailed) {
        return addedCount;
    }
    try {
        if (parent.unqueued > 0) {
            if (m_queue.size() + parent.unqueued > m_queue.capacity()) {
                m_queue.reserve(std::max<std::size_t>(256, 2 * (m_queue.size() + parent.unqueued)));
            }
            // Nothing below throws.
            const FolderPtr* child = &parent.firstChild;
            for (; parent.unqueued > 0 && *child; --parent.unqueued, child = &(*child)->nextSibling) {
                pushLocked(*child);
                ++addedCount;
            }
            parent.unqueued = 0;
        }
        while (parent.childCount < kQueuedPerFolder && nextSubfolder(parent)) {
            auto child = std::make_shared<Folder>();
            if (m_queue.size() == m_queue.capacity()) {
                m_queue.reserve(std::max<std::size_t>(256, 2 * m_queue.capacity()));
            }
            // Nothing below throws: the folder is queued and listed whole, or not at all.
            attachNext(parent, *child);
            pushLocked(child);
            appendChild(parent, std::move(child));
            ++addedCount;
        }
        if (parent.considered >= parent.contents.entries.size()) {
            // All queued: the subfolders not yet open hold the descriptor as long as they need it.
            parent.keptOpen.reset();
        }
    } catch (const std::exception&) {
        // Read-ahead only saves time: without memory for it the walk reads the rest itself.
        stopReadAheadLocked();
    }
    return addedCount;
}

bool DirectoryPrefetcher::nextSubfolder(Folder& parent) noexcept {
    const std::vector<PrefetchedFolder::Entry>& entries = parent.contents.entries;
    for (; parent.considered < entries.size(); ++parent.considered) {
        const PrefetchedFolder::Entry& entry = entries[parent.considered];
        if (entry.error == 0 && entry.facts.type == ItemType::directory && entry.facts.device == parent.ownDevice &&
            !entry.mountBoundary) {
            return true;
        }
    }
    return false;
}

DirectoryPrefetcher::FolderPtr DirectoryPrefetcher::startNextLocked() noexcept {
    std::pop_heap(m_queue.begin(), m_queue.end(), comesLater);
    FolderPtr folder = std::move(m_queue.back().folder);
    m_queue.pop_back();
    if (folder->state.load() != Folder::State::queued) {
        return nullptr; // dropped, or the walk took it
    }
    folder->state = Folder::State::reading;
    return folder;
}

void DirectoryPrefetcher::appendChild(Folder& parent, FolderPtr child) noexcept {
    Folder* added = child.get();
    if (parent.lastChild != nullptr) {
        parent.lastChild->nextSibling = std::move(child);
    } else {
        parent.firstChild = std::move(child);
    }
    parent.lastChild = added;
    ++parent.childCount;
}

void DirectoryPrefetcher::pushLocked(const FolderPtr& folder) noexcept {
    // The caller made room.
    m_queue.push_back(QueueEntry{folder->order, folder->depth, folder});
    std::push_heap(m_queue.begin(), m_queue.end(), comesLater);
}

void DirectoryPrefetcher::makeMoreChildren(Folder& parent) noexcept {
    if (!needsQueueing(parent)) {
        return;
    }
    try {
        while (parent.childCount < kQueuedPerFolder && nextSubfolder(parent)) {
            auto child = std::make_shared<Folder>();
            m_made.push_back(child);
            // Nothing below throws: the folder is made, listed and kept for the queue, or not at all.
            attachNext(parent, *child);
            appendChild(parent, std::move(child));
        }
    } catch (const std::exception&) {
        // The rest are made under the lock, where running out of memory stops the read-ahead.
    }
}

std::size_t DirectoryPrefetcher::queueMadeLocked() noexcept {
    if (m_made.empty() || m_readAheadFailed) {
        return 0; // listed but never queued: the walk reads them itself
    }
    try {
        if (m_queue.size() + m_made.size() > m_queue.capacity()) {
            m_queue.reserve(std::max<std::size_t>(256, 2 * (m_queue.size() + m_made.size())));
        }
    } catch (const std::exception&) {
        stopReadAheadLocked();
        return 0;
    }
    for (const FolderPtr& child : m_made) {
        pushLocked(child);
    }
    return m_made.size();
}

std::size_t DirectoryPrefetcher::makeChildren(Folder& parent, int parentFD,
                                              const std::optional<std::string>& relative) noexcept {
    // Like queueChildrenLocked, but on the reading thread before the folder is published, so the
    // allocations and the paths cost the shared lock nothing; queueChildrenLocked queues these.
    std::size_t made = 0;
    try {
        while (parent.childCount < kQueuedPerFolder && nextSubfolder(parent)) {
            if (m_stop.load(std::memory_order_relaxed)) {
                break;
            }
            const std::size_t index = parent.considered;
            const PrefetchedFolder::Entry& entry = parent.contents.entries[index];
            auto child = std::make_shared<Folder>();
            attach(parent, index, *child);
            // Carried even when it opens by descriptor: its own subfolders then know theirs. Made
            // before the descriptor, so that running out of memory here leaves none open.
            if (relative && relative->size() + 1 + entry.nameLength <= kCarriedPathBytes) {
                child->path.reserve(relative->size() + 1 + entry.nameLength);
                child->path = *relative;
                if (!relative->empty()) {
                    child->path.push_back('/');
                }
                child->path.append(parent.contents.name(entry), entry.nameLength);
                child->hasPath = true;
            }
            // The first ones open through this descriptor: no path look-up, however deep the tree.
            if (m_preopened.fetch_add(1, std::memory_order_relaxed) < m_preopenedLimit) {
                child->fd = ::openat(parentFD, parent.contents.name(entry), kFolderOpenFlags);
            }
            if (child->fd < 0) {
                // Opened by path later, which reports the error if it stays.
                m_preopened.fetch_sub(1, std::memory_order_relaxed);
            }
            ++parent.considered;
            appendChild(parent, std::move(child));
            ++made;
        }
    } catch (const std::exception&) {
        // Those made stay; queueChildrenLocked tries the rest again.
    }
    parent.unqueued = made;
    return made;
}

void DirectoryPrefetcher::dropLocked(FolderPtr folders) noexcept {
    // `folders` is a list of siblings; the children of each dropped folder join its front, so a
    // whole subtree goes in one loop however deep it is.
    while (folders) {
        Folder& f = *folders;
        switch (f.state.load()) {
        case Folder::State::queued:
            f.state = Folder::State::dropped; // the queue lets it go when it comes up
            closeDescriptor(f.fd);
            break;
        case Folder::State::reading:
            f.dropWhenRead = true;
            break;
        case Folder::State::done:
            m_waitingEntries.fetch_sub(cost(f));
            f.state = Folder::State::dropped;
            f.contents = PrefetchedFolder{};
            if (f.firstChild) {
                f.lastChild->nextSibling = std::move(f.nextSibling);
                f.lastChild = nullptr;
                f.childCount = 0;
                f.unqueued = 0;
                FolderPtr below = std::move(f.firstChild);
                folders = std::move(below);
                continue;
            }
            break;
        case Folder::State::taken:
        case Folder::State::dropped:
            break;
        }
        FolderPtr next = std::move(f.nextSibling);
        folders = std::move(next);
    }
}

bool DirectoryPrefetcher::completeLocked(Folder& folder, std::size_t& queued) noexcept {
    if (folder.dropWhenRead) {
        dropChildrenLocked(folder);
        folder.contents = PrefetchedFolder{};
        folder.state = Folder::State::dropped;
        return false;
    }
    m_waitingEntries.fetch_add(cost(folder));
    queued = queueChildrenLocked(folder);
    folder.state = Folder::State::done;
    return walkMustWake();
}

bool DirectoryPrefetcher::failLocked(Folder& folder) noexcept {
    closeDescriptor(folder.fd);
    dropChildrenLocked(folder);
    folder.considered = 0; // the walk reads it again
    folder.contents = PrefetchedFolder{};
    stopReadAheadLocked();
    if (folder.dropWhenRead) {
        folder.state = Folder::State::dropped;
        return false;
    }
    folder.failed = true;
    m_waitingEntries.fetch_add(cost(folder));
    folder.state = Folder::State::done;
    return walkMustWake();
}

bool DirectoryPrefetcher::walkMustWake() noexcept {
    // Moved here, woken by the caller once it let go of the lock: the walk then does not wake
    // only to wait for it.
    if (m_consumerWaiting.load()) {
        m_doneEpoch.fetch_add(1);
        return true;
    }
    return false;
}

void DirectoryPrefetcher::stopReadAheadLocked() noexcept {
    m_readAheadFailed = true;
    m_workEpoch.fetch_add(1);
    m_workEpoch.notify_all();
}

bool DirectoryPrefetcher::workerMayStartLocked() const noexcept {
    if (m_queue.empty()) {
        return false;
    }
    // A folder that is no longer queued costs nothing to pop, whatever the budget.
    const Folder& top = *m_queue.front().folder;
    if (top.state.load() != Folder::State::queued || m_waitingEntries.load() < m_entryBudget) {
        return true;
    }
    // Over the budget, a folder whose parent the walk is in goes ahead still: the walk needs it
    // next, and without this a subtree queued after the budget filled up would be left wholly to
    // the walk. There are at most a few hundred such folders per level of the walk's path. A queued
    // folder's parent is alive: dropping the parent would have dropped it.
    return top.parent != nullptr && top.parent->state.load() == Folder::State::taken;
}

bool DirectoryPrefetcher::awaitSpareWork() noexcept {
    for (;;) {
        const std::uint32_t epoch = m_spareEpoch.load();
        if (m_stop.load()) {
            return false;
        }
        if (m_sparesAwake.load()) {
            return true;
        }
        m_spareEpoch.wait(epoch);
    }
}

void DirectoryPrefetcher::judgeWaits(long waits) noexcept {
    if (m_spareWakeWaits == 0) {
        return;
    }
    const auto wakeAt = static_cast<long>(m_spareWakeWaits);
    if (waits >= wakeAt) {
        if (!m_sparesAwake.exchange(true)) {
            m_spareEpoch.fetch_add(1);
            m_spareEpoch.notify_all();
        }
    } else if (waits * 4 < wakeAt) {
        m_sparesAwake.store(false); // each spare goes back to sleep after the folder in hand
    }
}

void DirectoryPrefetcher::work(bool spare) {
    std::vector<char> buffer;
    // Wakes owed to the walk and to another worker, made once the lock is let go of, so that the
    // woken thread does not at once wait for the lock this one holds.
    bool wakeWalk = false;
    std::size_t wakeWorker = 0;
    auto unlockAndWake = [&](std::unique_lock<BriefLock>& held) {
        held.unlock();
        if (wakeWalk) {
            m_doneEpoch.notify_all();
        }
        notifyWorker(wakeWorker);
        wakeWalk = false;
        wakeWorker = 0;
    };
    // Workers judge whether the spares are needed by the waits inside every kMeasureEvery-th read
    // (the waits of the lock and of idleness do not count): kWaitWindow such reads at a time.
    std::size_t reads = 0;
    std::size_t windowReads = 0;
    long windowWaits = 0;
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_stop || m_readAheadFailed) {
            unlockAndWake(lock);
            return;
        }
        if (spare && !m_sparesAwake.load(std::memory_order_relaxed)) {
            unlockAndWake(lock);
            if (!awaitSpareWork()) {
                return;
            }
            lock.lock();
            continue;
        }
        if (!workerMayStartLocked()) {
            // Idle: counted first, then the budget looked at again, both sequentially consistent
            // with the walk's lowering of the budget and its look at the count, so one of the two
            // sees the other. Then a moment of looking without the lock (more folders usually come
            // soon), then sleep until the epoch moves; it moves only under the lock, so no wake
            // between the load and the wait is lost.
            m_idleWorkers.fetch_add(1);
            if (!workerMayStartLocked()) {
                const std::uint32_t epoch = m_workEpoch.load();
                unlockAndWake(lock);
                for (int round = 0; round < kWorkerSpinRounds && m_workEpoch.load(std::memory_order_relaxed) == epoch;
                     ++round) {
                    pause();
                }
                if (m_workEpoch.load(std::memory_order_relaxed) == epoch) {
                    // Counted before the epoch is looked at again (in the wait), both sequentially
                    // consistent with a waker's move of the epoch and its look at the count.
                    m_sleepingWorkers.fetch_add(1);
                    m_workEpoch.wait(epoch);
                    m_sleepingWorkers.fetch_sub(1);
                }
                lock.lock();
            }
            m_idleWorkers.fetch_sub(1);
            continue;
        }
        const FolderPtr folder = startNextLocked();
        if (!folder) {
            continue;
        }
        wakeWorker = std::max(wakeWorkerLocked(1), wakeWorker);
        bool finished = false;
        try {
            // Its path (to open it without a descriptor, or to label its entries): the one its
            // parent's reader gave it, else built while the folders above cannot go.
            const std::optional<std::string> relative = takePath(*folder);
            unlockAndWake(lock);
            const bool measured = !spare && m_spareWakeWaits > 0 && ++reads % kMeasureEvery == 0;
            const long waitsBefore = measured ? voluntaryContextSwitches() : 0;
            read(*folder, relative, buffer);
            finished = true;
            g_foldersReadByWorkers.fetch_add(1, std::memory_order_relaxed);
            if (measured) {
                windowWaits += voluntaryContextSwitches() - waitsBefore;
                if (++windowReads == kWaitWindow) {
                    judgeWaits(windowWaits);
                    windowReads = 0;
                    windowWaits = 0;
                }
            }
        } catch (...) {
            // Nothing leaves this thread: the walk learns of it from the folder and reads it itself.
        }
        if (!lock.owns_lock()) {
            lock.lock();
        }
        std::size_t queued = 0;
        wakeWalk = finished ? completeLocked(*folder, queued) : failLocked(*folder);
        // The new subfolders are work for as many sleepers, this worker aside: wake them at once
        // rather than one by one, each through the last.
        wakeWorker = wakeWorkerLocked(queued > 1 ? queued - 1 : 1);
        if (wakeWalk) {
            // The walk waits for this folder (or another): it should not wait for this lock too.
            unlockAndWake(lock);
            lock.lock();
        }
    }
}

void DirectoryPrefetcher::read(Folder& folder, const std::optional<std::string>& relative, std::vector<char>& buffer) {
    PrefetchedFolder& out = folder.contents;
    folder.countedUsed = false; // a read again (after a worker ran out of memory) decides anew
    folder.countedIndex.clear();
    reuse(out);
    const auto isIdentity = [&folder](const struct stat& st) {
        return static_cast<std::uint64_t>(st.st_dev) == folder.device &&
               static_cast<std::uint64_t>(st.st_ino) == folder.inode;
    };
    const bool isRoot = folder.parent == nullptr;
    const bool byPath = !isRoot && folder.fd < 0;
    const int preopened = folder.fd;
    if (preopened >= 0) {
        folder.fd = -1;
        m_preopened.fetch_sub(1, std::memory_order_relaxed);
    }
    // A folder opened by its name through its parent's descriptor, a moment after the parent's
    // listing described it, is that item: its device and size come from that description, which
    // saves a system call per folder. One opened by a path below the root must prove it is still
    // the folder the listing described (a folder on the way may have been replaced since): opened
    // without crossing a link or a mount it lies on the root's device, and its listing's "." entry
    // names its inode; where either cannot be had, fstat tells.
    bool checkDot = false;
    int opened = preopened;
    // Its parent's kept descriptor, let go of once this folder is open.
    std::shared_ptr<const KeptFolder> through = std::move(folder.throughParent);
    if (byPath && through && relative && !relative->empty()) {
        // One name through the parent; some time may have passed since the parent's listing
        // described it, so its "." entry must name the inode described, as for a path.
        opened = ::openat(through->fd.get(), relative->c_str() + (relative->rfind('/') + 1), kFolderOpenFlags);
        checkDot = opened >= 0;
    }
    through.reset();
    if (byPath && opened < 0) {
        if (relative && !relative->empty() && folder.device == m_rootDevice) {
            opened = openBeneath(m_rootFD, *relative);
            checkDot = opened >= 0;
        }
        if (opened < 0) {
            opened = openFolderBelow(m_rootFD, relative.value_or(""));
        }
    }
    UniqueFd owned(isRoot ? -1 : opened);
    const int fd = isRoot ? m_rootFD : owned.get();
    if (fd < 0) {
        out.openError = errno;
        return;
    }
    std::int64_t listingBytes = folder.listingBytes;
    if (isRoot || (byPath && !checkDot)) {
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            out.openError = errno;
            return;
        }
        if (byPath && !isIdentity(st)) {
            // Moved or replaced since its parent was read: not the folder the walk is in.
            out.openError = ESTALE;
            return;
        }
        folder.ownDevice = static_cast<std::uint64_t>(st.st_dev);
        listingBytes = static_cast<std::int64_t>(st.st_size);
        if (isRoot) {
            m_rootDevice = folder.ownDevice;
            folder.device = folder.ownDevice;
            folder.inode = static_cast<std::uint64_t>(st.st_ino);
            folder.changedAt = nanosecondsOf(st.st_ctim);
        }
    } else {
        folder.ownDevice = folder.device;
    }
    // A folder the count listed and no one changed since is not read again: opened through its
    // parent's descriptor a moment after the parent's listing described it (or the root, checked
    // by fstat), it is the folder listed when its inode is the one the count's "." named.
    bool fromCount = (isRoot || (preopened >= 0 && !checkDot)) && mayUseCounted(folder);
    if (!fromCount && checkDot && mayUseCounted(folder)) {
        // Opened some time after its parent's listing described it: an fstat (far cheaper than
        // reading the folder) proves it is that folder, and that it is still unchanged.
        struct stat st {};
        if (::fstat(fd, &st) == 0 && isIdentity(st)) {
            checkDot = false;
            folder.changedAt = nanosecondsOf(st.st_ctim);
            fromCount = mayUseCounted(folder);
        }
    }
    // A large listing is sized once from the folder's own size (its directory records take at
    // least this much each) instead of being copied over and over as it grows.
    if (!fromCount && listingBytes >= kReserveListingBytes) {
        // Capped: a file system may report any size for a folder.
        const auto bytes = std::min(static_cast<std::size_t>(listingBytes), kListingBytesPerEntry << 20);
        out.entries.reserve(bytes / kListingBytesPerEntry);
        out.names.reserve(bytes / 2);
    }

    if (buffer.size() < kReadBufferBytes) {
        buffer.resize(kReadBufferBytes);
    }
    // The full path of each item for the labeler, as the walk builds it: root, relative path, name.
    const bool labels = m_labeler && folder.depth <= kLabeledDepth;
    std::string itemPath;
    if (labels) {
        const std::string& below = relative.value_or("");
        itemPath.reserve(m_rootPath.size() + below.size() + 256);
        itemPath.append(m_rootPath);
        if (!below.empty()) {
            itemPath.push_back('/');
            itemPath.append(below);
        }
        itemPath.push_back('/');
    }
    // A smaller listing is gathered in this thread's scratch buffers and copied once at its final
    // size: grown entry by entry in place, it would be allocated and copied over several times.
    const bool inPlace = listingBytes >= kReserveListingBytes;
    thread_local std::vector<PrefetchedFolder::Entry> scratchEntries;
    thread_local std::vector<char> scratchNames;
    std::vector<PrefetchedFolder::Entry>& entries = inPlace ? out.entries : scratchEntries;
    std::vector<char>& names = inPlace ? out.names : scratchNames;
    if (!inPlace) {
        scratchEntries.clear();
        scratchNames.clear();
    }
    std::uint64_t dotInode = 0;
    bool stopped = false;
    if (fromCount) {
        takeCounted(out, *folder.counted);
        folder.countedUsed = true;
        g_foldersFromCount.fetch_add(1, std::memory_order_relaxed);
    }
    for (; !fromCount;) {
        const ssize_t n = ::getdents64(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            out.readError = errno;
            break;
        }
        if (n == 0) {
            break;
        }
        std::int64_t lastOffset = 0;
        for (ssize_t offset = 0; offset < n;) {
            const auto* record = reinterpret_cast<const struct dirent64*>(buffer.data() + offset);
            offset += record->d_reclen == 0 ? n : record->d_reclen;
            lastOffset = static_cast<std::int64_t>(record->d_off);
            const char* name = record->d_name;
            if (isDotOrDotDot(name) || (!m_includeHidden && name[0] == '.')) {
                if (name[0] == '.' && name[1] == '\0') {
                    dotInode = static_cast<std::uint64_t>(record->d_ino);
                }
                continue;
            }
            PrefetchedFolder::Entry entry;
            entry.nameOffset = static_cast<std::uint32_t>(names.size());
            entry.nameLength = static_cast<std::uint32_t>(std::strlen(name));
            names.insert(names.end(), name, name + entry.nameLength + 1);
            entries.push_back(entry);
        }
        if (m_stop.load(std::memory_order_relaxed)) {
            stopped = true;
            break;
        }
        if (listingEnded(lastOffset)) {
            break;
        }
    }
    if (checkDot && dotInode != folder.inode) {
        // No "." entry, or one that names another inode (some file systems do): fstat decides.
        struct stat st {};
        const bool same = ::fstat(fd, &st) == 0 && isIdentity(st);
        if (!same) {
            out.openError = ESTALE;
            out.readError = 0;
            out.entries.clear();
            out.names.clear();
            return;
        }
    }
    if (stopped) {
        out.entries.clear(); // only the walk's end stops a reader: nothing read here is wanted
    } else {
        if (!inPlace && !fromCount) {
            out.entries.assign(scratchEntries.begin(), scratchEntries.end());
            out.names.assign(scratchNames.begin(), scratchNames.end());
        }
        // A mount the walk does not enter is never looked at: a share whose server is gone would
        // hold this reader (and the walk waiting for it) for good.
        const bool holdsBoundaries = m_boundaries != nullptr && m_boundaries->holdsAny(folder.device, folder.inode);
        describe(out, fd, labels ? &itemPath : nullptr, holdsBoundaries ? &folder : nullptr);
        if (fromCount) {
            dropVanished(folder);
        }
    }
    if (!m_stop.load(std::memory_order_relaxed)) {
        makeChildren(folder, fd, relative);
        // Subfolders beyond those queued now are queued later: they open through this folder,
        // within the budget; past it, and without memory, by their paths.
        if (nextSubfolder(folder)) {
            if (m_keptFolders->fetch_add(1, std::memory_order_relaxed) < kKeptFolderLimit) {
                try {
                    folder.keptOpen = std::make_shared<const KeptFolder>(
                        isRoot ? UniqueFd(::dup(m_rootFD)) : std::move(owned), m_keptFolders);
                } catch (const std::exception&) {
                    m_keptFolders->fetch_sub(1, std::memory_order_relaxed);
                }
            } else {
                m_keptFolders->fetch_sub(1, std::memory_order_relaxed);
            }
        }
    }
}

bool DirectoryPrefetcher::markedBoundary(PrefetchedFolder::Entry& entry, const char* name, const Folder& folder) const {
    const MountBoundaries::Boundary* boundary = m_boundaries->in(folder.device, folder.inode, name);
    if (boundary == nullptr) {
        return false;
    }
    entry.error = 0;
    entry.facts = ItemFacts{};
    entry.facts.type = ItemType::directory;
    entry.facts.device = boundary->mount.device;
    entry.mountBoundary = true;
    return true;
}

bool DirectoryPrefetcher::describeRange(PrefetchedFolder& out, int fd, const std::string* folderPath, std::size_t begin,
                                        std::size_t end, std::string& itemPath, const Folder* boundariesIn) const {
    const std::size_t folderPathLength = folderPath ? folderPath->size() : 0;
    if (folderPath) {
        itemPath.assign(*folderPath);
    }
    for (std::size_t i = begin; i < end; ++i) {
        if (i > begin && (i - begin) % kStopCheckInterval == 0 && m_stop.load(std::memory_order_relaxed)) {
            return false;
        }
        PrefetchedFolder::Entry& entry = out.entries[i];
        const char* name = out.name(entry);
        entry.mountBoundary = false; // a pooled entry may carry an old mark
        if (boundariesIn != nullptr && markedBoundary(entry, name, *boundariesIn)) {
            continue;
        }
        entry.error = statItem(fd, name, entry.facts);
        if (folderPath && entry.error == 0) {
            itemPath.resize(folderPathLength);
            itemPath.append(name, entry.nameLength);
            entry.label = m_labeler(itemPath, entry.facts);
            entry.labeled = true;
        }
    }
    return true;
}

void DirectoryPrefetcher::describe(PrefetchedFolder& out, int fd, const std::string* folderPath,
                                   const Folder* boundariesIn) {
    const std::size_t count = out.entries.size();
    const std::size_t chunks = (count + kDescribeChunk - 1) / kDescribeChunk;
    // Helpers only for a listing long enough to repay starting threads, as many as are free: a
    // huge folder (often the scan root, read while every worker still waits) is otherwise
    // described on one thread while the others idle.
    std::size_t helpers = 0;
    // How many helpers this listing may take: up to the limit for a long one, one per idle reader
    // for a shorter one (a hint, read once).
    const std::size_t allowed = count >= kParallelDescribeEntries       ? m_describeHelperLimit
                                : count >= kIdleParallelDescribeEntries ? m_idleWorkers.load(std::memory_order_relaxed)
                                                                        : 0;
    if (allowed > 0) {
        const std::size_t wanted = std::min({chunks - 1, m_describeHelperLimit, allowed});
        std::size_t free = m_describeHelpersFree.load(std::memory_order_relaxed);
        while (free > 0 && !m_describeHelpersFree.compare_exchange_weak(free, free - std::min(free, wanted),
                                                                        std::memory_order_relaxed)) {
        }
        helpers = std::min(free, wanted);
    }
    std::string itemPath;
    if (helpers == 0) {
        if (!describeRange(out, fd, folderPath, 0, count, itemPath, boundariesIn)) {
            out.entries.clear(); // stopped: what the walk would still see is not described
        }
        return;
    }
    // Given back however this ends (a reader that runs out of memory throws on).
    struct GiveBack {
        std::atomic<std::size_t>& free;
        std::size_t count;
        ~GiveBack() { free.fetch_add(count, std::memory_order_relaxed); }
    } giveBack{m_describeHelpersFree, helpers};
    std::vector<std::uint8_t> done(chunks, 0);
    std::vector<std::string> paths(helpers + 1);
    try {
        parallelFor(chunks, helpers + 1, [&](std::size_t chunk, std::size_t worker) {
            const std::size_t begin = chunk * kDescribeChunk;
            done[chunk] = describeRange(out, fd, folderPath, begin, std::min(begin + kDescribeChunk, count),
                                        paths[worker], boundariesIn)
                              ? 1
                              : 0;
        });
    } catch (const std::system_error&) {
        // No helper thread could start: this thread describes what is left.
        for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
            const std::size_t begin = chunk * kDescribeChunk;
            if (!done[chunk]) {
                done[chunk] = describeRange(out, fd, folderPath, begin, std::min(begin + kDescribeChunk, count),
                                            itemPath, boundariesIn)
                                  ? 1
                                  : 0;
            }
        }
    }
    // Stopped (the walk is over): only the described front stays.
    const auto firstUndone = std::find(done.begin(), done.end(), std::uint8_t{0});
    if (firstUndone != done.end()) {
        out.entries.resize(static_cast<std::size_t>(firstUndone - done.begin()) * kDescribeChunk);
    }
}

void DirectoryPrefetcher::recycle(PrefetchedFolder& contents) noexcept {
    const std::size_t bytes = contents.entries.capacity() * sizeof(PrefetchedFolder::Entry) + contents.names.capacity();
    if (bytes < kRecycledMinimumBytes || bytes > kRecycledMaximumBytes) {
        return; // small ones cost the allocator little, huge ones are not kept
    }
    std::lock_guard lock(m_poolLock);
    if (m_pool.size() < m_pool.capacity()) {
        contents.names.clear();
        contents.entries.clear();
        m_pool.push_back(std::move(contents)); // within the capacity: no allocation
    }
}

void DirectoryPrefetcher::reuse(PrefetchedFolder& out) noexcept {
    if (m_pool.capacity() == 0) {
        return;
    }
    std::lock_guard lock(m_poolLock);
    if (!m_pool.empty()) {
        out.names = std::move(m_pool.back().names);
        out.entries = std::move(m_pool.back().entries);
        m_pool.pop_back();
    }
}

std::size_t DirectoryPrefetcher::wakeWorkerLocked(std::size_t newWork) noexcept {
    // The epoch moves under the lock; the caller wakes sleepers once it let go of it. A woken
    // worker that finds more to do wakes the next, but a batch of new folders wakes as many at once.
    const std::size_t idle = m_idleWorkers.load();
    if (idle > 0 && newWork > 0 && workerMayStartLocked()) {
        m_workEpoch.fetch_add(1);
        return std::min(idle, newWork);
    }
    return 0;
}

void DirectoryPrefetcher::notifyWorker(std::size_t wake) noexcept {
    // Workers that only spin see the epoch move without a system call.
    if (wake == 0 || m_sleepingWorkers.load() == 0) {
        return;
    }
    if (wake == 1) {
        m_workEpoch.notify_one();
    } else {
        m_workEpoch.notify_all();
    }
}

void DirectoryPrefetcher::closeDescriptor(int& fd) noexcept {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
        m_preopened.fetch_sub(1, std::memory_order_relaxed);
    }
}

void DirectoryPrefetcher::dropChildrenLocked(Folder& folder) noexcept {
    folder.lastChild = nullptr;
    folder.childCount = 0;
    folder.unqueued = 0;
    dropLocked(std::move(folder.firstChild));
}

std::size_t DirectoryPrefetcher::cost(const Folder& folder) { return folder.contents.entries.size() + 1; }

} // namespace quorvane::platform
