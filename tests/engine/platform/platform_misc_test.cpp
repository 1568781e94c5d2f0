#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/platform/directory_prefetcher.h"
#include "engine/platform/package_directory.h"
#include "engine/platform/processor_count.h"
#include "support/temp_tree.h"

using namespace quorvane;

TEST(PackageDirectory, FolderWithBundleExtension) {
    test::TempTree tree;
    tree.mkdir("Tool.app/Contents");
    tree.mkdir("Lib.FRAMEWORK");
    tree.mkdir("plain.d");
    tree.mkdir(".app");
    tree.write("file.app", "not a folder");
    tree.symlink("link.app", "Tool.app");
    EXPECT_TRUE(platform::isPackageDirectory(tree.path("Tool.app")));
    EXPECT_TRUE(platform::isPackageDirectory(tree.path("Lib.FRAMEWORK")));
    EXPECT_FALSE(platform::isPackageDirectory(tree.path("plain.d")));
    EXPECT_FALSE(platform::isPackageDirectory(tree.path(".app")));
    EXPECT_FALSE(platform::isPackageDirectory(tree.path("file.app")));
    EXPECT_FALSE(platform::isPackageDirectory(tree.path("link.app")));
    EXPECT_FALSE(platform::isPackageDirectory(tree.path("missing.app")));
    EXPECT_TRUE(platform::hasPackageExtension("Photos Library.photoslibrary"));
    EXPECT_FALSE(platform::hasPackageExtension("app"));
}

TEST(ProcessorCount, WithinTheOnlineProcessors) {
    const std::int64_t n = platform::activeProcessorCount();
    EXPECT_GE(n, 1);
    EXPECT_LE(n, ::sysconf(_SC_NPROCESSORS_CONF));
}

TEST(BriefLock, KeepsOutEveryOtherHolderUnderContention) {
    // Sections long enough that waiters exhaust their look-again rounds and sleep, and short ones
    // that they do not: either way no increment is lost and no one sleeps for good.
    platform::BriefLock lock;
    std::uint64_t counter = 0;
    constexpr int kThreads = 8;
    constexpr int kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                std::lock_guard guard(lock);
                const std::uint64_t seen = counter;
                if ((i + t) % 64 == 0) {
                    std::this_thread::yield();
                }
                counter = seen + 1;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(counter, static_cast<std::uint64_t>(kThreads) * kRounds);
    EXPECT_TRUE(lock.try_lock());
    EXPECT_FALSE(lock.try_lock());
    lock.unlock();
}
