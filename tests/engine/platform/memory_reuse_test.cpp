#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

#include "engine/platform/memory_reuse.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace quorvane;

// Large blocks come from the pool once a program asked for it, and one freed at the pool's top
// stays there for the next instead of going back to the system. Checked in a fresh process of its
// own (the "threadsafe" style runs the test binary again for it): in this one, blocks the earlier
// tests freed could serve the block either way, and the test's own process keeps its allocator as
// it was.
TEST(PoolLargeBlocksDeathTest, LargeBlocksComeFromThePool) {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "needs glibc's own allocator";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Whether a block of 4 MiB gets a mapping of its own. Written through a volatile
            // pointer: a block never used may be optimised away.
            const auto mappedAlone = [] {
                constexpr std::size_t kBlock = std::size_t{4} << 20;
                const std::size_t before = ::mallinfo2().hblkhd;
                char* volatile block = static_cast<char*>(std::malloc(kBlock));
                block[0] = 1;
                const bool alone = ::mallinfo2().hblkhd >= before + kBlock;
                std::free(block);
                return alone;
            };
            ::mallopt(M_MMAP_THRESHOLD, 128 << 10); // glibc's default, fixed
            const bool before = mappedAlone();
            platform::poolLargeBlocks();
            const bool after = mappedAlone();
            // The pool's size with a large block at its top, and after the block is freed.
            char* volatile top = static_cast<char*>(std::malloc(std::size_t{16} << 20));
            top[0] = 1;
            const std::size_t held = ::mallinfo2().arena;
            std::free(top);
            const bool kept = ::mallinfo2().arena >= held;
            ::_exit(before && !after && kept ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
#endif
}
