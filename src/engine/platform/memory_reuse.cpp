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
#endif
}

} // namespace quorvane::platform
