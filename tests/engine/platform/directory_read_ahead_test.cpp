#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "engine/platform/directory_walker.h"
#include "engine/platform/file_path.h"
#include "engine/platform/item_facts.h"
#include "support/realistic_tree.h"
#include "support/temp_tree.h"
#include "support/walk_steps.h"

using namespace quorvane;
using platform::DirectoryWalker;
using platform::DirectoryWalkerOptions;

// Read-ahead must not change the walk: the same items, in the same order, with the same facts,
// link targets and errors, whatever the number of threads and however small the read-ahead budget.

namespace {

using test::Step;
using test::Walk;

// A label that changes with every byte of the path and with the item's identity and type, so
// that an item labeled with another's path or facts almost surely shows.
std::uint8_t labelOf(std::string_view path, const platform::ItemFacts& facts) {
    std::uint64_t h = 1469598103934665603ULL;
    for (const char c : path) {
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    h = (h ^ facts.inode) * 0x9e3779b97f4a7c15ULL;
    h ^= static_cast<std::uint64_t>(facts.type);
    return static_cast<std::uint8_t>(h ^ (h >> 13) ^ (h >> 29) ^ (h >> 47));
}

// Skips the descendants of every folder whose name starts with "skip". Every item's label must be
// the labeler's answer for that very item, wherever its folder was read. `spares` spare readers
// stay awake throughout, as with a cold cache.
Walk readAheadWalk(const std::string& root, bool includeHidden, std::size_t workers, std::size_t budget = 32768,
                   std::size_t spares = 0) {
    DirectoryWalkerOptions options;
    options.includeHidden = includeHidden;
    options.prefetchWorkers = workers;
    options.prefetchEntryBudget = budget;
    options.prefetchSpareWorkers = spares;
    options.prefetchSpareWakeWaits = 0;
    options.labelEntry = labelOf;
    std::size_t wrongLabels = 0;
    std::size_t wrongParents = 0;
    Walk w = test::walkSteps(root, options, [&wrongLabels, &wrongParents](DirectoryWalker& walker) {
        wrongLabels += walker.label() == labelOf(walker.path(), walker.facts()) ? 0u : 1u;
        wrongParents += walker.parentPath() == platform::deletingLastPathComponent(walker.path()) ? 0u : 1u;
        if (walker.isDirectory() && walker.name().starts_with("skip")) {
            walker.skipDescendants();
        }
    });
    EXPECT_EQ(wrongLabels, 0u) << "workers " << workers << ", budget " << budget;
    EXPECT_EQ(wrongParents, 0u) << "workers " << workers << ", budget " << budget;
    return w;
}

void buildMixedTree(test::TempTree& tree) {
    // Wide enough that a folder queues its subfolders in several rounds, deep enough for the
    // read-ahead to run several levels in front of the walk.
    for (int a = 0; a < 13; ++a) {
        const std::string top = "top" + std::to_string(a);
        for (int b = 0; b < 11; ++b) {
            const std::string mid = top + "/mid" + std::to_string(b);
            for (int f = 0; f < 7; ++f) {
                tree.write(mid + "/file" + std::to_string(f), std::string(static_cast<std::size_t>(f * 100), 'x'));
            }
            if (b % 3 == 0) {
                tree.write(mid + "/deeper/deepest/leaf.txt", "leaf");
            }
        }
        tree.write(top + "/skip-me/inner/file", "hidden by skipping");
    }
    // More subfolders in one folder than are queued for the readers at once, so that the walk
    // tops them up in batches as it goes, some of them skipped, a few with folders below.
    for (int m = 0; m < 700; ++m) {
        const std::string sub = "many/" + std::string(m % 50 == 7 ? "skip" : "sub") + std::to_string(m);
        tree.write(sub + "/f", std::string(static_cast<std::size_t>(m % 5), 'y'));
        if (m % 97 == 0) {
            tree.write(sub + "/inner/deeper/leaf", "l");
        }
    }
    tree.mkdir("empty");
    tree.write(".hidden/inside.txt", "h");
    tree.write(".dotfile", "d");
    tree.symlink("link-to-top", "top0");
    tree.symlink("dangling", "does/not/exist");
    tree.fifo("pipe");
    tree.sparse("sparse.img", 4 * 1024 * 1024);
}

// The two tree shapes the walk meets: a few wide folders, and a realistic tree of small folders
// with a long tail, 16 levels, odd names and every kind of link. Built once for the whole table.
class ReadAheadOverTreeShapes : public ::testing::TestWithParam<std::tuple<const char*, std::size_t>> {
public:
    static void SetUpTestSuite() {
        s_trees = new std::map<std::string, test::TempTree>;
        buildMixedTree((*s_trees)["wide"]);
        test::RealisticTreeShape shape;
        shape.entries = 4000;
        test::RealisticTreeCounts counts;
        ASSERT_TRUE(test::buildRealisticTree((*s_trees)["realistic"].path("home"), shape, counts));
        ASSERT_GT(counts.hardLinks, 0);
        ASSERT_GT(counts.symlinks, 0);
        ASSERT_GE(counts.deepest, 12);
    }
    static void TearDownTestSuite() {
        delete s_trees;
        s_trees = nullptr;
    }
    static std::map<std::string, test::TempTree>* s_trees;
};

std::map<std::string, test::TempTree>* ReadAheadOverTreeShapes::s_trees = nullptr;

} // namespace

TEST_P(ReadAheadOverTreeShapes, SameWalkForAnyReaderCount) {
    const auto [shape, readers] = GetParam();
    const std::string& root = s_trees->at(shape).root();
    for (const bool hidden : {false, true}) {
        const Walk plain = readAheadWalk(root, hidden, 0);
        ASSERT_GT(plain.steps.size(), 1000u);
        EXPECT_TRUE(plain.errors.empty());
        // The default budget, and one small enough that the readers keep waiting for the walk.
        for (const std::size_t budget : {platform::DirectoryPrefetcher::kDefaultEntryBudget, std::size_t{50}}) {
            const Walk ahead = readAheadWalk(root, hidden, readers, budget);
            EXPECT_EQ(ahead.steps, plain.steps) << "hidden " << hidden << ", budget " << budget;
            EXPECT_EQ(ahead.errors, plain.errors);
        }
        // As many spare readers again, awake as when the disk is slow.
        const Walk withSpares =
            readAheadWalk(root, hidden, readers, platform::DirectoryPrefetcher::kDefaultEntryBudget, readers);
        EXPECT_EQ(withSpares.steps, plain.steps) << "hidden " << hidden << ", spares " << readers;
        EXPECT_EQ(withSpares.errors, plain.errors);
    }
}

INSTANTIATE_TEST_SUITE_P(ReaderCounts, ReadAheadOverTreeShapes,
                         ::testing::Combine(::testing::Values("wide", "realistic"),
                                            ::testing::Values(std::size_t{0}, std::size_t{1}, std::size_t{2},
                                                              std::size_t{4}, std::size_t{7}, std::size_t{16})));

TEST(DirectoryReadAhead, SameWalkWithAndWithoutReadAhead) {
    test::TempTree tree;
    buildMixedTree(tree);
    for (const bool hidden : {false, true}) {
        const Walk plain = readAheadWalk(tree.root(), hidden, 0);
        ASSERT_GT(plain.steps.size(), 13u * 11 * 7);
        EXPECT_TRUE(plain.errors.empty());
        for (const std::size_t workers : {1u, 3u, 8u}) {
            for (const std::size_t budget : {std::size_t{1}, std::size_t{40}, std::size_t{32768}}) {
                const Walk ahead = readAheadWalk(tree.root(), hidden, workers, budget);
                EXPECT_EQ(ahead.steps, plain.steps)
                    << "hidden " << hidden << ", workers " << workers << ", budget " << budget;
                EXPECT_EQ(ahead.errors, plain.errors);
            }
        }
    }
}

// Subfolders beyond those queued at their parent's read open later, by their name through the
// parent kept open. One replaced by another folder in between is reported when the walk meets it,
// and the other folder's items are never walked in its place. (A walk without read-ahead opens
// each folder by its name as it goes, so it walks whatever that name holds then.)
TEST(DirectoryReadAhead, SubfolderReplacedAfterItsParentWasReadIsNotWalkedInItsPlace) {
    test::TempTree tree;
    for (int m = 0; m < 400; ++m) {
        tree.write("many/sub" + std::to_string(m) + "/f", "x");
    }
    tree.write("elsewhere/intruder", "i");
    // The subfolder listed last, far beyond the first ones queued.
    std::string last;
    if (DIR* listing = ::opendir(tree.path("many").c_str())) {
        while (const dirent* entry = ::readdir(listing)) {
            if (std::string_view(entry->d_name).starts_with("sub")) last = entry->d_name;
        }
        ::closedir(listing);
    }
    ASSERT_FALSE(last.empty());
    // One reader a single entry ahead: nothing near the last subfolder is read before the swap.
    DirectoryWalkerOptions options;
    options.prefetchWorkers = 1;
    options.prefetchEntryBudget = 1;
    std::vector<std::pair<std::string, int>> errors;
    DirectoryWalker walker(tree.path("many"), options,
                           [&errors](std::string_view path, int error) { errors.emplace_back(path, error); });
    ASSERT_TRUE(walker.next()); // the parent is read
    ASSERT_EQ(::rename(tree.path("many/" + last).c_str(), tree.path("moved").c_str()), 0);
    ASSERT_EQ(::rename(tree.path("elsewhere").c_str(), tree.path("many/" + last).c_str()), 0);
    std::vector<std::string> walked;
    while (walker.next()) {
        walked.emplace_back(walker.path());
    }
    EXPECT_EQ(std::count_if(walked.begin(), walked.end(),
                            [](const std::string& path) { return path.ends_with("/intruder"); }),
              0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, tree.path("many/" + last));
    // 400 subfolders and their files, less the replaced one's file and the first item, taken above.
    EXPECT_EQ(walked.size(), 2u * 400 - 2);
}

TEST(DirectoryReadAhead, ErrorsAreReportedWhereTheWalkMeetsThem) {
    test::TempTree tree;
    buildMixedTree(tree);
    tree.write("closed/secret", "s");
    tree.chmod("closed", 0);
    tree.write("top1/skip-closed/secret", "s");
    tree.chmod("top1/skip-closed", 0);
    // The skipped unreadable folder is never entered, so neither walk reports it.
    auto mismatch = [&tree]() -> std::string {
        const Walk plain = readAheadWalk(tree.root(), false, 0);
        const Walk ahead = readAheadWalk(tree.root(), false, 4, 16);
        if (plain.errors.size() != 1 || plain.errors[0].first != tree.path("closed")) return "plain walk errors";
        if (ahead.errors != plain.errors) return "errors differ";
        if (ahead.steps != plain.steps) return "steps differ";
        return {};
    };
    if (!test::TempTree::runningAsRoot()) {
        EXPECT_EQ(mismatch(), "");
    } else {
        // Root reads every folder: walk as an unprivileged user in a child process.
        ASSERT_EQ(::chmod(tree.root().c_str(), 0755), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const bool dropped = ::setgid(65534) == 0 && ::setuid(65534) == 0;
            ::_exit(!dropped ? 2 : mismatch().empty() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the walks differ, 2: could not drop privileges";
    }
    tree.chmod("closed", 0755);
    tree.chmod("top1/skip-closed", 0755);
}

TEST(DirectoryReadAhead, DeepChainBeyondPathLimit) {
    test::TempTree tree;
    // 40 levels of 200-byte names: about 8,000 bytes of path, twice what one system call takes.
    const std::string name(200, 'n');
    int fd = ::open(tree.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; level < 40 && fd >= 0; ++level) {
        ::close(::openat(fd, "file", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        ::mkdirat(fd, name.c_str(), 0755);
        // A second, later sibling that the queue reaches only after the walk moved on.
        ::mkdirat(fd, ("z" + std::to_string(level)).c_str(), 0755);
        const int child = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = child;
    }
    if (fd >= 0) {
        ::close(fd);
    }
    const Walk plain = readAheadWalk(tree.root(), false, 0);
    const Walk ahead = readAheadWalk(tree.root(), false, 4, 1);
    EXPECT_TRUE(plain.errors.empty());
    EXPECT_EQ(ahead.errors, plain.errors);
    EXPECT_EQ(ahead.steps, plain.steps);
    EXPECT_EQ(plain.steps.size(), 40u * 3);
    std::size_t longest = 0;
    for (const Step& step : plain.steps) {
        longest = std::max(longest, step.path.size());
    }
    EXPECT_GT(longest, 8000u);

    // The chain is longer than PATH_MAX: lift it apart through descriptors before TempTree cleans up.
    for (int level = 39; level >= 0; --level) {
        int dir = ::open(tree.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int i = 0; i < level && dir >= 0; ++i) {
            const int child = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(dir);
            dir = child;
        }
        ASSERT_GE(dir, 0);
        ::unlinkat(dir, "file", 0);
        ::unlinkat(dir, ("z" + std::to_string(level)).c_str(), AT_REMOVEDIR);
        ::unlinkat(dir, name.c_str(), AT_REMOVEDIR);
        ::close(dir);
    }
}

TEST(DirectoryReadAhead, StoppingEarlyLeavesNothingBehind) {
    test::TempTree tree;
    buildMixedTree(tree);
    for (int round = 0; round < 20; ++round) {
        DirectoryWalkerOptions options;
        options.prefetchWorkers = 4;
        DirectoryWalker walker(tree.root(), options);
        for (int i = 0; i < round * 7 && walker.next(); ++i) {
        }
    }
    // Every descriptor the read-ahead opened was closed again: the next one opened is low.
    const int probe = ::open(tree.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_LT(probe, 20);
    ::close(probe);
}

// Listings long enough to be described on several threads at once (the root's, and one a reader
// meets below it) give the same items, facts and labels as a walk that reads every folder itself.
TEST(DirectoryReadAhead, LongListingsDescribedInParallel) {
    test::TempTree tree;
    for (int i = 0; i < 8400; ++i) {
        tree.write("f" + std::to_string(i), std::string(static_cast<std::size_t>(i % 7), 'x'));
        if (i % 1000 == 0) {
            tree.write("sub" + std::to_string(i) + "/inner", "i");
        }
    }
    for (int i = 0; i < 8300; ++i) {
        tree.write("big/g" + std::to_string(i), "");
    }
    // Shorter, but read while most readers have nothing else to do: described with their help.
    for (int i = 0; i < 3000; ++i) {
        tree.write("mid/m" + std::to_string(i), std::string(static_cast<std::size_t>(i % 3), 'm'));
    }
    tree.symlink("link", "big");
    tree.symlink("dangling", "nowhere");
    tree.fifo("pipe");
    tree.write(".hidden/h", "h");
    for (const bool hidden : {false, true}) {
        const Walk plain = readAheadWalk(tree.root(), hidden, 0);
        ASSERT_GT(plain.steps.size(), 19700u);
        for (const std::size_t workers : {1u, 3u, 8u}) {
            const Walk ahead = readAheadWalk(tree.root(), hidden, workers);
            EXPECT_EQ(ahead.steps, plain.steps) << "hidden " << hidden << ", workers " << workers;
            EXPECT_EQ(ahead.errors, plain.errors);
        }
    }
}
