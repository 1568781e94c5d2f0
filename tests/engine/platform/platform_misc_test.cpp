#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/platform/descriptor_table.h"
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

// Slots of the process's descriptor table, as the kernel reports them; -1 where it does not.
long descriptorTableSlots() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("FDSize:", 0) == 0) {
            return std::stol(line.substr(7));
        }
    }
    return -1;
}

int lowestFreeDescriptor(int open) {
    const int probe = ::fcntl(open, F_DUPFD_CLOEXEC, 0);
    ::close(probe);
    return probe;
}

TEST(DescriptorTable, ReservingGrowsTheTableAtOnceAndLeavesNothingOpen) {
    const int open = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(open, 0);
    const long before = descriptorTableSlots();
    const int lowest = lowestFreeDescriptor(open);
    struct rlimit limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    // Beyond the table as it stands, so that only the reservation can have grown it.
    const int count = static_cast<int>(before) - lowest + 300;
    if (before < 0 || (limit.rlim_cur != RLIM_INFINITY && static_cast<rlim_t>(lowest + count) > limit.rlim_cur)) {
        ::close(open);
        GTEST_SKIP() << "no descriptor table size to read, or a descriptor limit too low to grow it";
    }
    EXPECT_TRUE(platform::reserveDescriptors(open, 0));
    EXPECT_EQ(descriptorTableSlots(), before);

    ASSERT_TRUE(platform::reserveDescriptors(open, count));
    const long reserved = descriptorTableSlots();
    EXPECT_GE(reserved, lowest + count);
    EXPECT_EQ(lowestFreeDescriptor(open), lowest);
    // The descriptors reserved for open without growing it again.
    std::vector<int> opened;
    for (int i = 0; i < count; ++i) {
        opened.push_back(::fcntl(open, F_DUPFD_CLOEXEC, 0));
    }
    EXPECT_EQ(descriptorTableSlots(), reserved);
    for (const int fd : opened) {
        ::close(fd);
    }
    // Asked for more than the limit allows: as many as it allows.
    EXPECT_TRUE(
        platform::reserveDescriptors(open, limit.rlim_cur == RLIM_INFINITY ? count : static_cast<int>(limit.rlim_cur)));
    ::close(open);
}

// A thread with a table of its own still has the descriptor it kept, and of the others only the
// standard streams: a pipe the process closes ends at once for its reader while the thread lives,
// and a file the thread opens is not open in the process.
TEST(DescriptorTable, ThreadKeepsOnlyWhatItAskedFor) {
    test::TempTree tree;
    tree.write("kept", "k");
    tree.write("opened", "o");
    const int kept = ::open(tree.path("kept").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(kept, 0);
    int pipeEnds[2] = {-1, -1};
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);

    std::promise<void> checked;
    std::promise<void> release;
    bool took = false;
    bool keptWorks = false;
    bool pipeGone = false;
    int openedInThread = -1;
    std::thread thread([&] {
        took = platform::takePrivateDescriptorTable(kept);
        char byte = 0;
        keptWorks = ::pread(kept, &byte, 1, 0) == 1 && byte == 'k';
        pipeGone = ::fcntl(pipeEnds[1], F_GETFD) == -1 && errno == EBADF;
        openedInThread = ::open(tree.path("opened").c_str(), O_RDONLY | O_CLOEXEC);
        checked.set_value();
        release.get_future().wait();
    });
    checked.get_future().wait();
    if (!took) {
        release.set_value();
        thread.join();
        ::close(kept);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        GTEST_SKIP() << "this system gives no thread a descriptor table of its own";
    }
    EXPECT_TRUE(keptWorks);
    EXPECT_TRUE(pipeGone);
    ASSERT_GE(openedInThread, 0);
    // The thread's number names nothing here, or something else than its file.
    struct stat inThread {};
    struct stat openedFile {};
    ASSERT_EQ(::stat(tree.path("opened").c_str(), &openedFile), 0);
    EXPECT_TRUE(::fstat(openedInThread, &inThread) != 0 || inThread.st_ino != openedFile.st_ino);
    // Closing the writer here ends the pipe although the thread still runs.
    ::close(pipeEnds[1]);
    char byte = 0;
    EXPECT_EQ(::read(pipeEnds[0], &byte, 1), 0);
    release.set_value();
    thread.join();
    ::close(pipeEnds[0]);
    ::close(kept);
}
