#include "engine/platform/memory_reuse.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quorvane::platform {

void poolLargeBlocks() noexcept {
#if defined(__GLIBC__)
    // The largest threshold glibc accepts on 64-bit systems.
    constexpr int kLargestPooledBlock = 32 << 20;
    ::mallopt(M_MMAP_THRESHOLD, kLargestPooledBlock);
    // Set by hand, the threshold above no longer moves the trim threshold with it (glibc keeps the
    // one at twice the other): without this, a large block freed at the pool's top went back to
    // the system at once, and the next one took its page faults again.
    ::mallopt(M_TRIM_THRESHOLD, 2 * kLargestPooledBlock);
#endif
}

} // namespace quorvane::platform
