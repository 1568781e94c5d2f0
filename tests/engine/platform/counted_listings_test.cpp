#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engine/platform/counted_listings.h"
#include "engine/platform/directory_walker.h"
#include "support/temp_tree.h"
#include "support/walk_steps.h"

using namespace quorvane;
using platform::CountedListings;

// A walk with read-ahead takes a folder's entries from a count's listing only while the folder is
// the one listed and unchanged since the count began; otherwise it reads the folder as always.

namespace {

std::int64_t nowNanoseconds() {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

struct stat statOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

std::vector<char> namesOf(const std::vector<std::string>& names) {
    std::vector<char> out;
    for (const std::string& name : names) {
        out.insert(out.end(), name.begin(), name.end());
        out.push_back('\0');
    }
    return out;
}

// Listings written by hand for root/{a, sub, other}: the root's names first an item that is gone,
// sub's leaves out its file "unlisted" and names a ghost that does not exist, and other's listing
// names an inode that is not other's.
std::unique_ptr<CountedListings> handListings(const test::TempTree& tree, std::int64_t startedAt, bool includeHidden) {
    const struct stat root = statOf(tree.root());
    auto listings = std::make_unique<CountedListings>(includeHidden, startedAt, root.st_dev, root.st_ino);
    CountedListings::Writer writer(*listings);
    const std::vector<char> rootNames = namesOf({"gone", "a", "sub", "other"});
    const std::uint32_t rootFolders[] = {2, 3};
    CountedListings::Folder* top = writer.add(root.st_ino, rootNames.data(), rootNames.size(), 4, rootFolders, 2);
    const std::vector<char> subNames = namesOf({"x", "ghost"});
    top->subfolders[0] = writer.add(statOf(tree.path("sub")).st_ino, subNames.data(), subNames.size(), 2, nullptr, 0);
    const std::vector<char> otherNames = namesOf({"phantom"});
    top->subfolders[1] =
        writer.add(statOf(tree.path("other")).st_ino + 7919, otherNames.data(), otherNames.size(), 1, nullptr, 0);
    listings->rootSlot() = top;
    return listings;
}

test::Walk walkWith(const test::TempTree& tree, const CountedListings* listings, bool includeHidden = false) {
    platform::DirectoryWalkerOptions options;
    options.includeHidden = includeHidden;
    options.prefetchWorkers = 2;
    options.countedListings = listings;
    return test::walkSteps(tree.root(), options);
}

std::vector<std::string> pathsOf(const test::Walk& walk) {
    std::vector<std::string> paths;
    for (const test::Step& step : walk.steps) {
        paths.push_back(step.path);
    }
    return paths;
}

} // namespace

TEST(CountedListings, TakenOnlyForTheFolderListedAndUnchanged) {
    test::TempTree tree;
    tree.write("a", "a");
    tree.write("sub/x", "x");
    tree.write("sub/unlisted", "u");
    tree.write("other/y", "y");
    const int rootFD = ::open(tree.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool trusted = CountedListings::trustsChangeTimes(rootFD);
    ::close(rootFD);
    if (!trusted) {
        GTEST_SKIP() << "the temporary folder's file system keeps no change times this walk may trust";
    }
    const test::Walk plain = walkWith(tree, nullptr);

    // A count that began after every change: sub's listing is taken as it stands (without the file
    // it leaves out; its ghost, gone when described, is left out as a fresh read would), other's
    // names another inode and is read.
    const auto unchanged = handListings(tree, nowNanoseconds() + 3'600'000'000'000, false);
    const test::Walk fromCount = walkWith(tree, unchanged.get());
    const std::string root = tree.root();
    EXPECT_EQ(pathsOf(fromCount), (std::vector<std::string>{root + "/a", root + "/sub", root + "/sub/x",
                                                            root + "/other", root + "/other/y"}));
    EXPECT_TRUE(fromCount.errors.empty());

    // Folders changed within the last two seconds before the count, or a count of other items
    // (hidden ones too), are read again: the walk is the plain one.
    const auto late = handListings(tree, nowNanoseconds(), false);
    const auto hidden = handListings(tree, nowNanoseconds() + 3'600'000'000'000, true);
    for (const CountedListings* listings : {late.get(), hidden.get()}) {
        const test::Walk walk = walkWith(tree, listings);
        EXPECT_EQ(walk.steps, plain.steps);
        EXPECT_TRUE(walk.errors.empty());
    }
}

TEST(CountedListings, NothingKeptPastTheBudget) {
    CountedListings listings(false, 0, 1, 2, 0);
    CountedListings::Writer writer(listings);
    const std::vector<char> names = namesOf({"a"});
    EXPECT_EQ(writer.add(5, names.data(), names.size(), 1, nullptr, 0), nullptr);

    CountedListings roomy(false, 0, 1, 2);
    CountedListings::Writer roomyWriter(roomy);
    const std::uint32_t folders[] = {0, 3, 9};
    CountedListings::Folder* folder = roomyWriter.add(5, names.data(), names.size(), 10, folders, 3);
    ASSERT_NE(folder, nullptr);
    CountedListings::Folder* child = roomyWriter.add(6, names.data(), names.size(), 1, nullptr, 0);
    folder->subfolders[1] = child;
    EXPECT_EQ(folder->subfolderAt(3), child);
    EXPECT_EQ(folder->subfolderAt(0), nullptr);
    EXPECT_EQ(folder->subfolderAt(4), nullptr);
    EXPECT_STREQ(folder->names, "a");
}
