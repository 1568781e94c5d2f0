#pragma once

#include <cstddef>
#include <string_view>

#include "engine/support/page_population.h"

namespace quorvane {

// Bytes appended end to end into one mapping that grows by doubling through mremap: a grown
// buffer keeps its pages where they are, so no byte is copied and no page is touched twice, and
// pages never written cost no memory (but for the step populated ahead of the end). Texts are
// addressed by offset, which stays valid as it grows. Throws std::bad_alloc when the mapping
// cannot grow.
class ByteArena {
public:
    ByteArena() = default;
    ~ByteArena();
    ByteArena(ByteArena&& other) noexcept;
    ByteArena& operator=(ByteArena&& other) noexcept;
    ByteArena(const ByteArena&) = delete;
    ByteArena& operator=(const ByteArena&) = delete;

    // Appends `bytes`; returns the offset where they start.
    std::size_t append(std::string_view bytes);
    std::string_view view(std::size_t offset, std::size_t length) const {
        return std::string_view(m_data + offset, length);
    }
    char* data() { return m_data; }
    std::size_t size() const { return m_size; }
    // Keeps the first `size` bytes (no more than held); the mapping stays for reuse.
    void truncate(std::size_t size) { m_size = size < m_size ? size : m_size; }
    // The bytes within [from, to) will not be read again: the whole pages among them are given back
    // (they read as zeros if touched again). For handing the contents over piece by piece; safe
    // from several threads at once on ranges that do not overlap.
    void discardRange(std::size_t from, std::size_t to) noexcept;
    // Gives the mapping back.
    void release() noexcept;

private:
    void grow(std::size_t needed);

    char* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
    PopulatedFrontier m_frontier;
};

} // namespace quorvane
