/*
 * Counts the processors this process may use and derives from that a thread count between 1 and 8.
 */
#include "engine/platform/processor_count.h"

#include <algorithm>

#include <sched.h>
#include <unistd.h>

namespace quorvane::platform {

std::int64_t activeProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) {
            return n;
        }
    }
    // sched_getaffinity fails when the kernel's mask is larger than cpu_set_t; the online count
    // then stands in.
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? online : 1;
}

std::size_t computeThreadCount() {
    constexpr std::int64_t kMostThreads = 8;
    return static_cast<std::size_t>(std::clamp<std::int64_t>(activeProcessorCount(), 1, kMostThreads));
}

} // namespace quorvane::platform
