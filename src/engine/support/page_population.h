#pragma once

#include <cstddef>

namespace quorvane {

// Fresh memory is given its pages one fault at a time as each is first written. On some virtual
// machines a fault costs about 15 microseconds; asking the kernel for a run of pages at once costs
// about one microsecond a page and halves what their first write costs. Makes the whole pages
// touching [begin, begin + bytes) present and writable, changing no byte; does nothing where the
// kernel cannot (before Linux 5.14) or the range is not mapped writable.
void populateForWriting(const void* begin, std::size_t bytes) noexcept;

// Keeps the storage of a buffer that grows at its end populated a step ahead of that end, so that
// its appends seldom meet a page not yet there. Storage that moved starts again from its end.
class PopulatedFrontier {
public:
    // Before (or after) an append: `data` and `capacity` the storage's start and size in bytes,
    // `end` the bytes in use once the append is done.
    void cover(const void* data, std::size_t capacity, std::size_t end) noexcept {
        if (data != m_data || end > m_populated) {
            advance(data, capacity, end);
        }
    }

private:
    void advance(const void* data, std::size_t capacity, std::size_t end) noexcept;

    const void* m_data = nullptr;
    std::size_t m_populated = 0;
};

// Before an append to `list` that will not move its storage: its storage populated ahead of it.
template <class List>
void populateBeforeAppend(PopulatedFrontier& frontier, const List& list, std::size_t appended = 1) noexcept {
    if (list.capacity() - list.size() >= appended) {
        using Element = typename List::value_type;
        frontier.cover(list.data(), list.capacity() * sizeof(Element), (list.size() + appended) * sizeof(Element));
    }
}

} // namespace quorvane
