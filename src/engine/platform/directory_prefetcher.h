#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/platform/counted_listings.h"
#include "engine/platform/item_facts.h"
#include "engine/platform/mount_boundaries.h"

namespace quorvane::platform {

// One folder read ahead of a walk: its entries in the file system's order ("." and "..", and
// hidden names when asked, left out), each described by one no-follow statx or the errno that
// describing it gave. Errors are kept, not reported: only the walk knows whether it reaches them.
struct PrefetchedFolder {
    struct Entry {
        std::uint32_t nameOffset = 0; // into names; each name ends in NUL
        std::uint32_t nameLength = 0;
        int error = 0; // errno of describing the item; facts unset then
        // What the entry labeler said of it; labeled is false without one, on error, and in folders
        // too deep to build their paths for.
        std::uint8_t label = 0;
        bool labeled = false;
        // One of the prefetcher's mount boundaries: never described; facts hold its type and device.
        bool mountBoundary = false;
        ItemFacts facts;
    };
    int openError = 0; // the folder could not be opened (no entries then)
    int readError = 0; // reading stopped early; the entries read before stay
    std::vector<char> names;
    std::vector<Entry> entries;

    const char* name(const Entry& e) const { return names.data() + e.nameOffset; }
};

// A pure function of an item's full path (as the walk builds it) and its facts, called for the
// items described, on whichever thread read their folder, perhaps on several at once. It lets a
// walk's client move work that needs nothing but the item itself off the walk's thread.
using EntryLabeler = std::function<std::uint8_t(std::string_view path, const ItemFacts& facts)>;

// Opens the folder `relative` ("a/b/c", no leading "/"; "" for `baseFD` itself) below the open
// folder `baseFD`, in as few calls as fit below PATH_MAX each, however long the path. The last
// component is never a symbolic link. Returns the descriptor, or -1 with errno set.
int openFolderBelow(int baseFD, std::string_view relative) noexcept;

// True when the last record a folder read returned leaves the folder's position at the largest
// offset there is: the file system marks its end so (ext4 does), and one more read would only
// return nothing. A folder is otherwise read until a read returns nothing.
constexpr bool listingEnded(std::int64_t lastRecordOffset) noexcept { return lastRecordOffset == INT64_MAX; }

// A lock for sections of a microsecond or two taken by many threads: a waiter looks again for about
// as long as such a section lasts before it sleeps, because a sleep and a wake-up (two system
// calls and a context switch) cost far more than the section.
class BriefLock {
public:
    void lock() noexcept;
    bool try_lock() noexcept {
        std::uint32_t expected = 0;
        return m_state.compare_exchange_strong(expected, 1, std::memory_order_acquire);
    }
    void unlock() noexcept;

private:
    std::atomic<std::uint32_t> m_state{0}; // 0 free, 1 held, 2 held and someone may sleep
};

// Worker threads that open, read and describe the folders a pre-order walk is about to enter,
// nearest first, while the walk itself stays on its own thread and takes each folder when it
// gets there. A folder read ahead is taken without any lock: the walk and the workers meet only in
// the folder's own state, and a thread that has nothing to do spins a moment before it sleeps.
// Workers share one brief lock to pick folders from a heap ordered by walk order (each folder
// carries its place, so the workers read what the walk needs next rather than running down
// whichever subtree they found last) and to hand back what they read, never to wait for the walk;
// what can be made without it (the subfolders' records, descriptors and paths) is made before.
// Read-ahead is bounded: at most `entryBudget` entries (each folder counting one more)
// wait in folders the walk has not taken yet, each folder queues at most a few hundred of its subfolders
// at a time, and at most a quarter of the descriptor limit (64 to 1024) of queued subfolders hold a
// descriptor opened through their parent's; the others are opened by their path below the root,
// without crossing a link or a mount where the kernel allows. A folder
// on another device than its parent is never read ahead (the walk may well skip it); the walk reads
// it itself if it enters it. Folders opened by path must still be the item the parent's listing
// described (device and inode: the mount and the listing's "." entry, else fstat), else they
// count as ESTALE.
//
// However deep the tree, memory stays linear in the folders held: a folder keeps its place in
// its parent's listing, and a queued one at most a short path (longer ones are built from the
// listings above when it is read), and folders
// read ahead are dropped and freed in a loop, never by nested calls. A worker that runs out of
// memory never ends the process: the folder it was reading is marked for the walk, which reads
// it (and everything after it) itself; read-ahead stops from then on.
class DirectoryPrefetcher {
public:
    struct Folder;
    using FolderPtr = std::shared_ptr<Folder>;
    struct QueueEntry;
    struct KeptFolder;

    // Takes over `rootFD` (an open folder); `rootPath` is the path the walk builds on ("" for "/").
    // `labeler`, when given, labels the entries described (Entry::label) in folders up to
    // kLabeledDepth below the root: deeper, building each folder's path would cost more than the
    // labels save (it grows with the depth), and the walk labels what it meets itself.
    // `spareWorkers` more threads read only while the workers mostly wait for the disk: at least
    // `spareWakeWaits` blocking waits (voluntary context switches) within kWaitWindow of the
    // folder reads a worker measures wake them, fewer than a quarter of that put them back to
    // sleep; 0 keeps them awake.
    // With a cold cache they keep more reads in flight; with a warm one the processors are busy
    // and they sleep.
    // `counted`, when given (and kept by a count with the same includeHidden), holds listings read
    // just before: a folder opened through its parent that is the one listed and unchanged since
    // is described from its listing instead of read again. It must outlive the prefetcher.
    // `boundaries`, when given, are mounts never described, opened or read ahead (found by the
    // identity of the folder holding them); it must outlive the prefetcher.
    DirectoryPrefetcher(int rootFD, std::string rootPath, std::size_t workers, bool includeHidden,
                        std::size_t entryBudget = kDefaultEntryBudget, EntryLabeler labeler = {},
                        std::size_t spareWorkers = 0, std::size_t spareWakeWaits = kDefaultSpareWakeWaits,
                        const CountedListings* counted = nullptr, const MountBoundaries* boundaries = nullptr);
    ~DirectoryPrefetcher();
    DirectoryPrefetcher(const DirectoryPrefetcher&) = delete;
    DirectoryPrefetcher& operator=(const DirectoryPrefetcher&) = delete;

    static constexpr std::size_t kDefaultEntryBudget = 131072;
    static constexpr std::size_t kWaitWindow = 8;
    static constexpr std::size_t kDefaultSpareWakeWaits = 4;
    static constexpr std::uint32_t kLabeledDepth = 32;

    // The root folder, read on the calling thread.
    FolderPtr takeRoot();
    // The subfolder at entries[index] of `parent` (a folder taken before and not released):
    // waits for it when a worker has it, reads it on the calling thread when none started it.
    // Subfolders of `parent` before `index` that were read ahead are dropped: the walk passed them.
    // Throws std::bad_alloc when the calling thread runs out of memory.
    FolderPtr take(Folder& parent, std::size_t index);
    // The walk is done with `folder`: drops whatever was read ahead below it and not taken. Every
    // folder taken is released before the walk lets go of it, deepest first, unless stop() came
    // before.
    void release(Folder& folder) noexcept;
    // Ends the read-ahead for good: the workers finish the folder in hand and are joined. Taken
    // folders stay readable, and may then be let go of in any order.
    void stop() noexcept;

    // Folders read since the process began: by the workers, and by the walk's own thread because
    // no worker had started them (the root not counted). Shows benchmarks how far ahead the
    // workers keep.
    struct ReadCounts {
        std::uint64_t byWorkers = 0;
        std::uint64_t byWalk = 0;
        std::uint64_t fromCount = 0; // of those, described from a count's listing instead
    };
    static ReadCounts processReadCounts() noexcept;

    const PrefetchedFolder& contents(const Folder& folder) const;
    // The root descriptor, for reads relative to it (path below the root, no leading "/").
    int rootFD() const { return m_rootFD; }
    std::size_t rootPathLength() const { return m_rootPath.size(); }

private:
    void work(bool spare);
    // A spare worker waits here while the workers keep up without it; false when it is to stop.
    bool awaitSpareWork() noexcept;
    // A worker read kWaitWindow folders and waited `waits` times while doing so.
    void judgeWaits(long waits) noexcept;
    // `relative`: the folder's path below the root, when known (always when it has no descriptor
    // yet, or its entries are labeled).
    void read(Folder& folder, const std::optional<std::string>& relative, std::vector<char>& buffer);
    // Describes (and labels, with `folderPath`: the folder's full path and a "/") every entry of a
    // listing just read, a long one with helper threads; a stop (the walk's end) may cut it short.
    // `boundariesIn`: the folder, when mount boundaries lie in it (their entries are marked instead).
    void describe(PrefetchedFolder& out, int fd, const std::string* folderPath, const Folder* boundariesIn);
    // False when a stop cut it short.
    bool describeRange(PrefetchedFolder& out, int fd, const std::string* folderPath, std::size_t begin, std::size_t end,
                       std::string& itemPath, const Folder* boundariesIn) const;
    // Marks `entry` (named `name`, in `folder`) when it is a mount boundary; true then.
    bool markedBoundary(PrefetchedFolder::Entry& entry, const char* name, const Folder& folder) const;
    // Makes the first subfolders of a folder just read, with their descriptors and paths, before
    // it is published; returns how many.
    std::size_t makeChildren(Folder& parent, int parentFD, const std::optional<std::string>& relative) noexcept;
    // On the walk's thread, for a folder it took (whose list only it touches), before it takes the
    // lock: makes and lists the next subfolders to queue into m_made, without descriptors (they
    // open through the folder's kept one). queueMadeLocked queues them and returns how many.
    void makeMoreChildren(Folder& parent) noexcept;
    std::size_t queueMadeLocked() noexcept;
    // Pops the queue's first folder and marks it read, or returns null when it is queued no more.
    FolderPtr startNextLocked() noexcept;
    void pushLocked(const FolderPtr& folder) noexcept;
    // The walk is done with a listing: its buffers go to the pool for a reader's next folder.
    void recycle(PrefetchedFolder& contents) noexcept;
    // A reader about to read: takes pooled buffers, if any, into `out` (empty).
    void reuse(PrefetchedFolder& out) noexcept;
    // Moves `considered` to the next entry read ahead (described, a folder, on the parent's
    // device); false when none is left.
    static bool nextSubfolder(Folder& parent) noexcept;
    // Links `child` last into the parent's list of queued subfolders.
    static void appendChild(Folder& parent, FolderPtr child) noexcept;
    void dropChildrenLocked(Folder& folder) noexcept;
    // Both return whether the walk waits and must be woken once the lock is let go of.
    // `queued`: subfolders queued for it.
    bool completeLocked(Folder& folder, std::size_t& queued) noexcept;
    bool failLocked(Folder& folder) noexcept;
    bool walkMustWake() noexcept;
    void stopReadAheadLocked() noexcept;
    // Returns how many subfolders it queued.
    std::size_t queueChildrenLocked(Folder& parent) noexcept;
    void dropLocked(FolderPtr folders) noexcept;
    FolderPtr takeReadAhead(Folder& parent, std::size_t index);
    FolderPtr childFor(Folder& parent, std::size_t index);
    static void attach(Folder& parent, std::size_t index, Folder& child) noexcept;
    // Attaches `child` as the subfolder `considered` points at, one queued after the parent's
    // read: it opens through the parent's kept descriptor. Moves `considered` past it.
    static void attachNext(Folder& parent, Folder& child) noexcept;
    void waitUntilRead(Folder& folder) noexcept;
    // On the walk's thread while it waits: reads the folder first in the queue when it is small
    // and the lock free, as a worker would. Returns whether it took one off the queue.
    bool readForWorkers() noexcept;
    void budgetFreed(std::size_t newWork) noexcept;
    void closeDescriptor(int& fd) noexcept;
    // Moves the work epoch when an idle worker could start `newWork` folders; returns how many
    // sleepers may need waking.
    std::size_t wakeWorkerLocked(std::size_t newWork) noexcept;
    void notifyWorker(std::size_t wake) noexcept;
    bool workerMayStartLocked() const noexcept;
    static bool needsQueueing(const Folder& folder) noexcept;
    // Whether reading `folder` needs its path: to open it, or to label its entries.
    bool needsPath(const Folder& folder) const noexcept;
    // Heap order of the queue: `a` comes after `b` in the walk.
    static bool comesLater(const QueueEntry& a, const QueueEntry& b) noexcept;
    static std::string relativePath(const Folder& folder);
    // The path to read `folder` with: the one its parent's reader gave it, else built from the
    // listings above (under the lock, or on the walk's thread for a folder of its own), else none
    // when reading it needs none.
    std::optional<std::string> takePath(Folder& folder);
    static std::size_t cost(const Folder& folder);

    // Whether `folder`, open as `fd` and known to be the item its parent's listing described, may
    // take its entries from the count's listing.
    bool mayUseCounted(const Folder& folder) const noexcept;
    // Fills `out` from a listing the count kept.
    static void takeCounted(PrefetchedFolder& out, const CountedListings::Folder& listing);
    // Leaves out the entries of a folder described from the count's listing that are gone now.
    static void dropVanished(Folder& folder);

    int m_rootFD;
    std::string m_rootPath;
    const CountedListings* m_counted = nullptr;
    const MountBoundaries* m_boundaries = nullptr; // null when there are none
    bool m_includeHidden;
    std::size_t m_entryBudget;
    EntryLabeler m_labeler;
    std::vector<char> m_walkBuffer; // the walk's own reads
    std::vector<FolderPtr> m_made;  // the walk's: subfolders made for the queue before the lock

    BriefLock m_mutex;
    std::vector<QueueEntry> m_queue; // a heap: the folder first in walk order on top
    BriefLock m_poolLock;
    std::vector<PrefetchedFolder> m_pool; // emptied listings with their buffers; capacity fixed
    // Entries (and one per folder) read ahead and not taken; the walk lowers it without the lock.
    std::atomic<std::size_t> m_waitingEntries{0};
    std::atomic<int> m_preopened{0};
    int m_preopenedLimit;
    // Folders kept open for subfolders queued after their read, out of kKeptFolderLimit; shared
    // with the descriptors kept, which may outlive this object in folders the walk still holds.
    std::shared_ptr<std::atomic<int>> m_keptFolders = std::make_shared<std::atomic<int>>(0);
    std::uint64_t m_rootDevice = 0; // set when the root is read, before any worker starts a folder
    // Sleeping: idle workers wait for m_workEpoch to move (moved under the lock), the walk for
    // m_doneEpoch (moved by a worker that sees m_consumerWaiting after finishing a folder).
    std::atomic<std::uint32_t> m_workEpoch{0};
    std::atomic<std::uint32_t> m_doneEpoch{0};
    std::atomic<std::size_t> m_idleWorkers{0};     // spinning or sleeping
    std::atomic<std::size_t> m_sleepingWorkers{0}; // in the futex wait
    std::atomic<bool> m_consumerWaiting{false};
    bool m_readAheadFailed = false; // out of memory once: the walk reads everything itself
    std::atomic<bool> m_stop{false};
    // Helper threads that describe long listings: at most as many as there are workers, shared.
    std::size_t m_describeHelperLimit;
    std::atomic<std::size_t> m_describeHelpersFree;
    std::size_t m_spareWakeWaits;
    std::atomic<bool> m_sparesAwake{false};
    std::atomic<std::uint32_t> m_spareEpoch{0}; // moves when the spares are woken, and at stop
    std::vector<std::thread> m_workers;
};

} // namespace quorvane::platform
