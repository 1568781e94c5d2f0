/*
 * Stores folder listings in large chunks that are freed together when the CountedListings object
 * goes. Each Writer carves blocks off a chunk of its own and asks the shared owner for another
 * only when that runs short, so the atomic byte count and the chunk lock are touched once per
 * chunk, not per folder. A folder's record, subfolder tables and names share one block, so keeping
 * a listing either succeeds whole or returns null.
 */
#include "engine/platform/counted_listings.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <sys/vfs.h>

namespace quorvane::platform {

namespace {

// Local file systems whose status-change times come from this machine's clock in steps of a
// second or finer.
constexpr long kTrustedFileSystems[] = {
    0xEF53,     // ext2, ext3, ext4
    0x58465342, // xfs
    0x9123683E, // btrfs
    0x01021994, // tmpfs
    0xF2F52010, // f2fs
};

// Rounds up to the strictest ordinary alignment, a power of two, so whatever follows in a block is
// aligned too. With an alignment of 16, 20 becomes 32, while 0 and 32 stay.
std::size_t roundUp(std::size_t bytes) noexcept {
    return (bytes + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
}

} // namespace

const CountedListings::Folder* CountedListings::Folder::subfolderAt(std::uint32_t index) const noexcept {
    // The two arrays run in parallel, and the search relies on ascending entries. With entries {2,
    // 5, 9}, index 5 is found at position 1 and gives subfolders[1]; index 6 lands on 9 and gives
    // null.
    const std::uint32_t* end = subfolderEntries + subfolderCount;
    const std::uint32_t* found = std::lower_bound(subfolderEntries, end, index);
    if (found == end || *found != index) {
        return nullptr;
    }
    return subfolders[found - subfolderEntries];
}

CountedListings::CountedListings(bool includeHidden, std::int64_t startedAt, std::uint64_t rootDevice,
                                 std::uint64_t rootInode, std::size_t byteBudget)
    : m_includeHidden(includeHidden), m_startedAt(startedAt), m_rootDevice(rootDevice), m_rootInode(rootInode),
      m_budget(byteBudget) {}

bool CountedListings::trustsChangeTimes(int fd) noexcept {
    struct statfs facts {};
    if (::fstatfs(fd, &facts) != 0) {
        return false;
    }
    const long type = static_cast<long>(facts.f_type);
    return std::find(std::begin(kTrustedFileSystems), std::end(kTrustedFileSystems), type) !=
           std::end(kTrustedFileSystems);
}

char* CountedListings::takeChunk(std::size_t bytes) noexcept {
    const std::size_t size = std::max(bytes, kChunkBytes);
    // fetch_add returns the total before this request, so size is added again to compare the new
    // total.
    if (m_used.fetch_add(size, std::memory_order_relaxed) + size > m_budget) {
        return nullptr; // the budget stays spent: later folders are not kept either
    }
    try {
        auto chunk = std::unique_ptr<char[]>(new char[size]);
        char* start = chunk.get();
        // Only the list of chunks needs the lock; if it cannot grow, the unique_ptr frees the new
        // chunk.
        const std::lock_guard lock(m_chunksLock);
        m_chunks.push_back(std::move(chunk));
        return start;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* CountedListings::Writer::allocate(std::size_t bytes) noexcept {
    bytes = roundUp(bytes);
    // What is left of the old chunk is abandoned, not reused.
    if (bytes > m_left) {
        char* chunk = m_owner.takeChunk(bytes);
        if (!chunk) {
            m_left = 0;
            return nullptr;
        }
        m_next = chunk;
        // Must match the size takeChunk chose: a request above kChunkBytes gets a chunk exactly
        // its size.
        m_left = std::max(bytes, kChunkBytes);
    }
    void* block = m_next;
    m_next += bytes;
    m_left -= bytes;
    return block;
}

CountedListings::Folder* CountedListings::Writer::add(std::uint64_t inode, const char* names, std::size_t nameBytes,
                                                      std::size_t nameCount, const std::uint32_t* subfolderEntries,
                                                      std::size_t subfolderCount) noexcept {
    if (nameBytes > UINT32_MAX || nameCount > UINT32_MAX) {
        return nullptr;
    }
    // Names go last because chars need no alignment.
    const std::size_t bytes = roundUp(sizeof(Folder)) + roundUp(subfolderCount * sizeof(Folder*)) +
                              roundUp(subfolderCount * sizeof(std::uint32_t)) + nameBytes;
    char* block = static_cast<char*>(allocate(bytes));
    if (!block) {
        return nullptr;
    }
    auto* folder = new (block) Folder;
    block += roundUp(sizeof(Folder));
    auto** slots = reinterpret_cast<Folder**>(block);
    std::fill(slots, slots + subfolderCount, nullptr);
    block += roundUp(subfolderCount * sizeof(Folder*));
    auto* entries = reinterpret_cast<std::uint32_t*>(block);
    // memcpy must not be given a null pointer, even for zero bytes.
    if (subfolderCount > 0) {
        std::memcpy(entries, subfolderEntries, subfolderCount * sizeof(std::uint32_t));
    }
    block += roundUp(subfolderCount * sizeof(std::uint32_t));
    if (nameBytes > 0) {
        std::memcpy(block, names, nameBytes);
    }
    folder->inode = inode;
    folder->names = block;
    folder->nameBytes = static_cast<std::uint32_t>(nameBytes);
    folder->nameCount = static_cast<std::uint32_t>(nameCount);
    folder->subfolderCount = static_cast<std::uint32_t>(subfolderCount);
    folder->subfolderEntries = entries;
    folder->subfolders = slots;
    return folder;
}

} // namespace quorvane::platform
