/*
 * Keeps appended bytes in one private anonymous mapping: append has grow enlarge it if needed,
 * lets the frontier cover the new end, then copies. Growing may move the mapping, so earlier
 * pointers and views can dangle while offsets stay good. After a release or a move away the arena
 * is empty, and the next append that needs room maps afresh.
 */
#include "engine/support/byte_arena.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

namespace quorvane {

namespace {

// The first mapping: reserved address space only, until written.
constexpr std::size_t kInitialCapacity = std::size_t{1} << 20;

} // namespace

ByteArena::~ByteArena() { release(); }

ByteArena::ByteArena(ByteArena&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_capacity(std::exchange(other.m_capacity, 0)), m_frontier(std::exchange(other.m_frontier, {})) {}

ByteArena& ByteArena::operator=(ByteArena&& other) noexcept {
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
        m_frontier = std::exchange(other.m_frontier, {});
    }
    return *this;
}

std::size_t ByteArena::append(std::string_view bytes) {
    const std::size_t offset = m_size;
    // The size never exceeds the capacity, so this subtraction cannot wrap; the sum passed to grow
    // can, and grow checks for it.
    if (bytes.size() > m_capacity - m_size) {
        grow(m_size + bytes.size());
    }
    m_frontier.cover(m_data, m_capacity, m_size + bytes.size());
    if (!bytes.empty()) {
        std::memcpy(m_data + m_size, bytes.data(), bytes.size());
    }
    m_size += bytes.size();
    return offset;
}

void ByteArena::discardRange(std::size_t from, std::size_t to) noexcept {
    static const auto pageSize = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // Rounds inwards, sparing bytes that share a page with a neighbouring range: with 4096-byte
    // pages, [5000, 13000) gives back only [8192, 12288).
    const std::size_t begin = (from + pageSize - 1) / pageSize * pageSize;
    const std::size_t end = std::min(to, m_size) / pageSize * pageSize;
    if (begin < end) {
        ::madvise(m_data + begin, end - begin, MADV_DONTNEED);
    }
}

void ByteArena::release() noexcept {
    if (m_data) {
        ::munmap(m_data, m_capacity);
    }
    m_data = nullptr;
    m_size = 0;
    m_capacity = 0;
    m_frontier = PopulatedFrontier();
}

void ByteArena::grow(std::size_t needed) {
    if (needed < m_size) {
        throw std::bad_alloc(); // the size overflowed
    }
    std::size_t capacity = m_capacity == 0 ? kInitialCapacity : m_capacity;
    while (capacity < needed) {
        // Capacities are powers of two: 2^62 may still double, but 2^63 would wrap to 0 and the
        // loop would never end.
        if (capacity > (std::size_t{1} << 62)) {
            throw std::bad_alloc();
        }
        capacity *= 2;
    }
    void* mapped = m_data ? ::mremap(m_data, m_capacity, capacity, MREMAP_MAYMOVE)
                          : ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // The members are still untouched here, so a failed growth leaves the old contents and mapping
    // usable.
    if (mapped == MAP_FAILED) {
        throw std::bad_alloc();
    }
    m_data = static_cast<char*>(mapped);
    m_capacity = capacity;
}

} // namespace quorvane
