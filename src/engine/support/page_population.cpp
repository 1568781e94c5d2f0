#include "engine/support/page_population.h"

#include <algorithm>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace quorvane {

namespace {

#ifndef MADV_POPULATE_WRITE
constexpr int MADV_POPULATE_WRITE = 23; // Linux 5.14; older kernels answer EINVAL
#endif

// A step of one MiB: 256 pages a call, and never more than that populated past what is used.
constexpr std::size_t kStepBytes = std::size_t{1} << 20;

std::size_t pageSize() noexcept {
    static const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

} // namespace

void populateForWriting(const void* begin, std::size_t bytes) noexcept {
    if (bytes == 0) {
        return;
    }
    const auto first = reinterpret_cast<std::uintptr_t>(begin);
    const std::uintptr_t start = first / pageSize() * pageSize();
    const std::uintptr_t end = (first + bytes + pageSize() - 1) / pageSize() * pageSize();
    // Only a hint: a failure leaves the pages to be faulted in as before.
    (void)::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
}

void PopulatedFrontier::advance(const void* data, std::size_t capacity, std::size_t end) noexcept {
    if (data != m_data) {
        m_data = data;
        m_populated = std::min(end, capacity);
    }
    if (end <= m_populated) {
        return;
    }
    const std::size_t from = m_populated;
    const std::size_t to = std::min(capacity, std::max(end, from + kStepBytes));
    populateForWriting(static_cast<const char*>(data) + from, to - from);
    m_populated = to;
}

} // namespace quorvane
