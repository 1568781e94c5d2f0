#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace quorvane::platform {

// The folder listings a count of the items below a folder read, kept for a scan of the same
// folder that follows: the scan then describes the entries of a folder that has not changed since
// without reading it again (on this machine's kernel, reading a small folder costs about as much
// as describing five of its items). Names only, in the order the file system gave them, with the
// folders below that the count read too.
//
// A listing stands for its folder only while the folder is the one listed (its "." entry names
// the inode the scan finds) and was not changed since the count began: a folder's status-change
// time moves with every entry added, removed or renamed in it, and the user cannot set it. Only
// file systems whose times are kept by this machine's clock in fine steps are trusted so (see
// trustsChangeTimes); on others a scan reads every folder itself.
class CountedListings {
public:
    struct Folder {
        std::uint64_t inode = 0;     // its "." entry's; 0 when the listing had none
        const char* names = nullptr; // nameCount names, each ending in NUL
        std::uint32_t nameBytes = 0;
        std::uint32_t nameCount = 0;
        // The entries the count took for folders, ascending, and each one's listing, or null
        // where the count kept none (not read, unreadable, or past the budget).
        std::uint32_t subfolderCount = 0;
        const std::uint32_t* subfolderEntries = nullptr;
        Folder** subfolders = nullptr;

        // The listing of the folder at entry `index`, or null.
        const Folder* subfolderAt(std::uint32_t index) const noexcept;
    };

    // Adds the listings one counting thread reads, from memory of its own: no lock per folder.
    class Writer {
    public:
        explicit Writer(CountedListings& owner) noexcept : m_owner(owner) {}
        // A folder's listing: `names` (nameBytes bytes of NUL-ended names) and the entry index of
        // each subfolder, copied in; its subfolders' slots start empty. Null when the budget is
        // spent or memory ran out: the scan then reads this folder (and what lies below) itself.
        Folder* add(std::uint64_t inode, const char* names, std::size_t nameBytes, std::size_t nameCount,
                    const std::uint32_t* subfolderEntries, std::size_t subfolderCount) noexcept;

    private:
        void* allocate(std::size_t bytes) noexcept;

        CountedListings& m_owner;
        char* m_next = nullptr;
        std::size_t m_left = 0;
    };

    // `startedAt`: the count's start, nanoseconds since 1970 on the real-time clock. `rootDevice`
    // and `rootInode`: the counted folder's identity.
    CountedListings(bool includeHidden, std::int64_t startedAt, std::uint64_t rootDevice, std::uint64_t rootInode,
                    std::size_t byteBudget = kDefaultByteBudget);
    CountedListings(const CountedListings&) = delete;
    CountedListings& operator=(const CountedListings&) = delete;

    static constexpr std::size_t kDefaultByteBudget = std::size_t{64} << 20;

    // Where the root's listing goes, once, from the counting thread that reads it.
    Folder*& rootSlot() noexcept { return m_root; }
    const Folder* root() const noexcept { return m_root; }
    bool includeHidden() const noexcept { return m_includeHidden; }
    std::uint64_t rootDevice() const noexcept { return m_rootDevice; }
    std::uint64_t rootInode() const noexcept { return m_rootInode; }

    // Whether a folder's listing read by the count still stands, given the folder's status-change
    // time as the scan found it (nanoseconds since 1970): only when it is older than the count by
    // more than the coarsest step of the clocks that stamp it.
    bool unchangedSince(std::int64_t statusChangedAt) const noexcept {
        return statusChangedAt < m_startedAt - kChangeTimeMargin;
    }

    // Whether the file system of the open folder `fd` keeps status-change times that the check
    // above may rely on: local ones stamped with this machine's clock.
    static bool trustsChangeTimes(int fd) noexcept;

    std::size_t bytesUsed() const noexcept { return m_used.load(std::memory_order_relaxed); }

private:
    friend class Writer;
    static constexpr std::int64_t kChangeTimeMargin = 2'000'000'000; // 2 s: file systems with whole seconds
    static constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

    // A block of at least `bytes` for a writer; null past the budget.
    char* takeChunk(std::size_t bytes) noexcept;

    const bool m_includeHidden;
    const std::int64_t m_startedAt;
    const std::uint64_t m_rootDevice;
    const std::uint64_t m_rootInode;
    const std::size_t m_budget;
    Folder* m_root = nullptr;
    std::atomic<std::size_t> m_used{0};
    std::mutex m_chunksLock;
    std::vector<std::unique_ptr<char[]>> m_chunks;
};

} // namespace quorvane::platform
