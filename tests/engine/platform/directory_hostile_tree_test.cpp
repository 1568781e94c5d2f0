#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <pthread.h>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/platform/directory_walker.h"
#include "engine/platform/item_facts.h"
#include "support/temp_tree.h"
#include "support/tmpfs_mount.h"
#include "support/unprivileged_child.h"
#include "support/walk_steps.h"

// Trees any user can make in seconds: folder chains tens of thousands of levels deep, whose paths
// are many times PATH_MAX. The walk must neither crash, lose items, nor need memory that grows
// with the square of the depth, with or without read-ahead.

namespace {

// While armed, every allocation on a thread other than the ones marked is refused after the
// given number of further ones: a read-ahead worker running out of memory at a chosen point.
std::atomic<bool> g_refuseArmed{false};
std::atomic<long> g_allocationsBeforeRefusal{0};
thread_local bool t_neverRefused = false;

} // namespace

void* operator new(std::size_t size) {
    if (g_refuseArmed.load(std::memory_order_relaxed) && !t_neverRefused &&
        g_allocationsBeforeRefusal.fetch_sub(1, std::memory_order_relaxed) <= 0) {
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
// The pair of the replacement above: it takes memory from malloc, so free gives it back.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

using namespace quorvane;
using platform::DirectoryWalker;
using platform::DirectoryWalkerOptions;
using platform::ItemType;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    Descriptor(Descriptor&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    ~Descriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

// A place for very deep trees: a tmpfs of its own when the test may mount one (unmounting drops
// the whole tree at once), else a temporary folder whose removal walks down through descriptors.
class DeepTreePlace {
public:
    DeepTreePlace() {
        if (test::TmpfsMount::canMount()) {
            m_mount.emplace(m_tree.mkdir("mnt"), "size=512m,mode=0755");
        }
    }
    const std::string& root() const { return m_mount ? m_mount->path() : m_tree.root(); }
    bool ownTmpfs() const { return m_mount.has_value(); }

private:
    test::TempTree m_tree;
    std::optional<test::TmpfsMount> m_mount;
};

void makeFile(int folderFD, const std::string& name) {
    const int fd = ::openat(folderFD, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        fail("create " + name);
    }
    ::close(fd);
}

// Called for each level's folder (0: the chain's root) before and after its subfolder is made;
// the bottom folder has no subfolder, and is called once.
using LevelExtras = std::function<void(int folderFD, int level, bool afterSubfolder)>;

// root/name/name/… `levels` folders deep, made one mkdirat/openat at a time: no path longer than
// a name is ever handed to the system. Returns the bottom folder, still open.
Descriptor buildChain(const std::string& root, int levels, const std::string& name, const LevelExtras& extras = {}) {
    Descriptor current(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (current.get() < 0) {
        fail("open " + root);
    }
    for (int level = 0; level < levels; ++level) {
        if (extras) {
            extras(current.get(), level, false);
        }
        if (::mkdirat(current.get(), name.c_str(), 0755) != 0) {
            fail("mkdirat at level " + std::to_string(level));
        }
        if (extras) {
            extras(current.get(), level, true);
        }
        Descriptor child(::openat(current.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (child.get() < 0) {
            fail("openat at level " + std::to_string(level));
        }
        current = std::move(child);
    }
    if (extras) {
        extras(current.get(), levels, false);
    }
    return current;
}

std::string chainPath(const std::string& root, const std::string& name, int level) {
    std::string path = root;
    path.reserve(root.size() + static_cast<std::size_t>(level) * (name.size() + 1));
    for (int i = 0; i < level; ++i) {
        path += '/';
        path += name;
    }
    return path;
}

// Runs `body` on a thread with a small stack, as a scan's worker may have: anything that recurses
// once per level of a deep tree runs out of it.
void onSmallStack(const std::function<void()>& body) {
    pthread_attr_t attributes;
    ASSERT_EQ(::pthread_attr_init(&attributes), 0);
    ASSERT_EQ(::pthread_attr_setstacksize(&attributes, 512 * 1024), 0);
    pthread_t thread;
    auto* work = new std::function<void()>(body);
    const int created = ::pthread_create(
        &thread, &attributes,
        [](void* argument) -> void* {
            std::unique_ptr<std::function<void()>> own(static_cast<std::function<void()>*>(argument));
            (*own)();
            return nullptr;
        },
        work);
    ::pthread_attr_destroy(&attributes);
    if (created != 0) {
        delete work;
        FAIL() << "pthread_create: " << std::strerror(created);
    }
    ::pthread_join(thread, nullptr);
}

std::size_t openDescriptorCount() {
    std::size_t n = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir) != nullptr) {
            ++n;
        }
        ::closedir(dir);
    }
    return n;
}

using test::Step;
using test::Walk;

Walk walk(const std::string& root, DirectoryWalkerOptions options) { return test::walkSteps(root, options); }

DirectoryWalkerOptions withWorkers(std::size_t workers, std::size_t maximumOpen = 48) {
    DirectoryWalkerOptions options;
    options.prefetchWorkers = workers;
    options.maximumOpenDirectories = maximumOpen;
    return options;
}

} // namespace

TEST(DirectoryHostileTree, WalkAbandonedWhileReadAheadIsFarAhead) {
    DeepTreePlace place;
    constexpr int kLevels = 20000;
    const Descriptor bottom = buildChain(place.root(), kLevels, "d");
    const std::size_t descriptorsBefore = openDescriptorCount();
    for (const bool waitForBottom : {false, true}) {
        SCOPED_TRACE(waitForBottom ? "abandoned with the read-ahead at the bottom" : "abandoned at once");
        // An access time long past: the first read of the bottom folder moves it (relatime), so
        // the test sees when the read-ahead got all the way down.
        const struct timespec never[2] = {{1, 0}, {0, UTIME_OMIT}};
        ASSERT_EQ(::futimens(bottom.get(), never), 0);
        bool reached = false;
        onSmallStack([&] {
            auto walker = std::make_unique<DirectoryWalker>(place.root(), withWorkers(4));
            for (int i = 0; i < 5; ++i) {
                ASSERT_TRUE(walker->next());
            }
            if (waitForBottom) {
                // A consumer that stalls (a paused scan) while the read-ahead runs to the bottom.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
                while (!reached && std::chrono::steady_clock::now() < deadline) {
                    struct stat st {};
                    ASSERT_EQ(::fstat(bottom.get(), &st), 0);
                    reached = st.st_atim.tv_sec != 1;
                    if (!reached) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    }
                }
            }
            // The scan is cancelled: up to 20,000 folders read ahead go away with the walker.
            walker.reset();
        });
        if (waitForBottom && place.ownTmpfs()) {
            EXPECT_TRUE(reached) << "the read-ahead never reached the bottom folder";
        }
        EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
    }
}

TEST(DirectoryHostileTree, SameItemsAtEveryThreadCountBeyondPathLimit) {
    DeepTreePlace place;
    constexpr int kLevels = 2000;
    const std::string name = "level-dir";     // 10 bytes a level: 20,000 bytes of path at the bottom
    std::map<std::string, ItemType> expected; // the items beside the chain's folders
    std::map<std::string, std::string> linkTexts;
    const auto extrasAt = [](int level) { return level <= 2 || level % 250 == 0 || level >= kLevels - 1; };
    buildChain(place.root(), kLevels, name, [&](int fd, int level, bool afterSubfolder) {
        if (!extrasAt(level)) {
            return;
        }
        const std::string folder = chainPath(place.root(), name, level);
        if (!afterSubfolder) {
            makeFile(fd, "a-before");
            expected[folder + "/a-before"] = ItemType::regular;
            return;
        }
        makeFile(fd, "z-after");
        expected[folder + "/z-after"] = ItemType::regular;
        const std::string text = "level " + std::to_string(level) + "/" + std::string(300, 'x');
        if (::symlinkat(text.c_str(), fd, "link") != 0) {
            fail("symlinkat");
        }
        expected[folder + "/link"] = ItemType::symlink;
        linkTexts[folder + "/link"] = text;
    });
    ASSERT_GT(chainPath(place.root(), name, kLevels).size(), 4u * PATH_MAX);

    // Four descriptors: every folder below the fourth level is closed on the way down and must be
    // reached again on the way back up, however long its path.
    const Walk plain = walk(place.root(), withWorkers(0, 4));
    EXPECT_TRUE(plain.errors.empty()) << plain.errors.front().first.size() << " bytes, " << plain.errors.front().second;
    EXPECT_LE(plain.mostOpen, 4u);
    EXPECT_EQ(plain.steps.size(), static_cast<std::size_t>(kLevels) + expected.size());
    std::map<std::string, const Step*> byPath;
    for (const Step& step : plain.steps) {
        byPath[step.path] = &step;
    }
    for (const auto& [path, type] : expected) {
        const auto found = byPath.find(path);
        ASSERT_NE(found, byPath.end()) << "lost at depth " << std::count(path.begin(), path.end(), '/');
        EXPECT_EQ(found->second->facts.type, type);
    }
    for (const auto& [path, text] : linkTexts) {
        EXPECT_EQ(byPath.at(path)->link, std::optional<std::string>(text)) << "at depth " << byPath.at(path)->depth;
    }

    for (const std::size_t workers : {1u, 4u}) {
        const Walk ahead = walk(place.root(), withWorkers(workers, 4));
        EXPECT_EQ(ahead.errors, plain.errors) << workers << " workers";
        ASSERT_EQ(ahead.steps.size(), plain.steps.size()) << workers << " workers";
        for (std::size_t i = 0; i < plain.steps.size(); ++i) {
            ASSERT_EQ(ahead.steps[i], plain.steps[i])
                << workers << " workers, item " << i << " at depth " << plain.steps[i].depth;
        }
    }
}

TEST(DirectoryHostileTree, FolderMovedAwayMidWalkBeyondPathLimit) {
    DeepTreePlace place;
    constexpr int kLevels = 600;
    constexpr int kMoved = 501; // its parent's path is 5,000 bytes long
    const std::string name = "level-dir";
    std::set<std::string> files;
    buildChain(place.root(), kLevels, name, [&](int fd, int level, bool afterSubfolder) {
        if (level % 100 == 0 || level == kMoved - 1) {
            makeFile(fd, afterSubfolder ? "z-after" : "a-before");
            files.insert(chainPath(place.root(), name, level) + (afterSubfolder ? "/z-after" : "/a-before"));
        }
    });
    std::vector<std::pair<std::string, int>> errors;
    std::set<std::string> seen;
    {
        DirectoryWalker walker(place.root(), withWorkers(0, 4),
                               [&errors](std::string_view path, int error) { errors.emplace_back(path, error); });
        while (walker.next() && walker.depth() < kLevels - 10) {
            seen.insert(walker.path());
        }
        // The folder at level 501 leaves its parent while the walk is below it: on the way back up
        // ".." leads elsewhere, and the parent, closed long ago, must be found again by its path.
        Descriptor parent(::open(place.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        for (int level = 0; level < kMoved - 1; ++level) {
            parent = Descriptor(::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        }
        const Descriptor top(::open(place.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_GE(parent.get(), 0);
        ASSERT_EQ(::renameat(parent.get(), name.c_str(), top.get(), "moved-away"), 0);
        while (walker.next()) {
            seen.insert(walker.path());
        }
    }
    EXPECT_TRUE(errors.empty()) << errors.front().first.size() << " bytes, " << std::strerror(errors.front().second);
    for (const std::string& file : files) {
        // Below the moved folder the walk went on where the folders went; above it nothing is lost.
        if (std::count(file.begin(), file.end(), '/') - std::count(place.root().begin(), place.root().end(), '/') <
            kMoved) {
            EXPECT_TRUE(seen.contains(file)) << "lost at depth " << std::count(file.begin(), file.end(), '/');
        }
    }
}

TEST(DirectoryHostileTree, ReadAheadOutOfMemoryLeavesTheWorkToTheWalk) {
    test::TempTree tree;
    for (int a = 0; a < 6; ++a) {
        for (int b = 0; b < 5; ++b) {
            tree.write("top" + std::to_string(a) + "/mid" + std::to_string(b) + "/file", "x");
        }
    }
    buildChain(tree.mkdir("chain"), 300, "c", [](int fd, int level, bool afterSubfolder) {
        if (afterSubfolder && level % 7 == 0) {
            makeFile(fd, "f");
        }
    });
    tree.symlink("top0/link", "somewhere");
    const Walk plain = walk(tree.root(), withWorkers(0));
    ASSERT_TRUE(plain.errors.empty());

    // Read-ahead threads run out of memory at their first allocation, a few later, or deep into
    // the walk; the walk reads what they could not, and the result stays the same.
    t_neverRefused = true;
    for (const long allowed : {0L, 1L, 2L, 3L, 5L, 8L, 13L, 40L, 200L, 1000L}) {
        for (const std::size_t spares : {std::size_t{0}, std::size_t{3}}) {
            DirectoryWalkerOptions options = withWorkers(4);
            options.prefetchSpareWorkers = spares;
            options.prefetchSpareWakeWaits = 0; // awake throughout
            g_allocationsBeforeRefusal = allowed;
            g_refuseArmed = true;
            const Walk ahead = walk(tree.root(), options);
            g_refuseArmed = false;
            EXPECT_EQ(ahead.errors, plain.errors) << "refused after " << allowed << ", spares " << spares;
            EXPECT_EQ(ahead.steps, plain.steps) << "refused after " << allowed << ", spares " << spares;
        }
    }
    t_neverRefused = false;
}

TEST(DirectoryHostileTree, MemoryStaysLinearInDepth) {
    if (kSanitized) {
        GTEST_SKIP() << "an address-space limit cannot be set under the address sanitizer";
    }
    DeepTreePlace place;
    constexpr int kLevels = 40000;
    buildChain(place.root(), kLevels, "d");
    // Paths copied per folder would need about 1.6 GB here; a limit of 512 MB above what the
    // process has mapped now makes such a walk fail at once instead of swapping.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        struct rlimit current {};
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) {
                pages = 0;
            }
            std::fclose(statm);
        }
        ::getrlimit(RLIMIT_AS, &current);
        current.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (512ul << 20);
        if (pages == 0 || ::setrlimit(RLIMIT_AS, &current) != 0) {
            ::_exit(4);
        }
        try {
            for (const std::size_t workers : {0u, 4u}) {
                std::size_t items = 0;
                std::size_t errors = 0;
                DirectoryWalker walker(place.root(), withWorkers(workers),
                                       [&errors](std::string_view, int) { ++errors; });
                while (walker.next()) {
                    ++items;
                }
                if (items != kLevels || errors != 0) {
                    ::_exit(1);
                }
            }
        } catch (const std::bad_alloc&) {
            ::_exit(2);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the walk was killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: items lost, 2: out of memory, 4: no limit set";
}

TEST(DirectoryHostileTree, TempTreeRemovesChainsBeyondPathLimit) {
    // As an ordinary user, who must make a locked folder writable again to empty it, and with few
    // descriptors, so that the removal cannot hold one per level.
    test::runAsUnprivilegedUser([] {
        std::string root;
        struct rlimit saved {};
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
        {
            test::TempTree tree;
            root = tree.root();
            buildChain(tree.root(), 3000, "removable", [](int fd, int level, bool afterSubfolder) {
                if (afterSubfolder && level % 500 == 0) {
                    makeFile(fd, "file");
                    ::symlinkat("..", fd, "up");
                }
            });
            // Locked folders deep below PATH_MAX: one nobody may enter, one nobody may change.
            Descriptor deep(::open(tree.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            for (int level = 1; level <= 2500 && deep.get() >= 0; ++level) {
                deep = Descriptor(::openat(deep.get(), "removable", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                if (level == 2000) {
                    ASSERT_GE(deep.get(), 0);
                    ASSERT_EQ(::fchmod(deep.get(), 0555), 0);
                }
            }
            ASSERT_GE(deep.get(), 0);
            ASSERT_EQ(::fchmod(deep.get(), 0), 0);
            struct rlimit few = saved;
            few.rlim_cur = 32;
            ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
        }
        ::setrlimit(RLIMIT_NOFILE, &saved);
        struct stat st {};
        EXPECT_NE(::lstat(root.c_str(), &st), 0) << root << " is still there";
    });
}
