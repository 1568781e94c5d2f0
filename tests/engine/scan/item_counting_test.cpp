#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <unistd.h>

#include "engine/platform/directory_prefetcher.h"
#include "engine/platform/directory_walker.h"
#include "engine/scan/item_counting.h"
#include "engine/scan/native_file_scanner.h"
#include "engine/support/json.h"
#include "engine/vocabulary/native_scan_error.h"
#include "support/loop_volume.h"
#include "support/scan_fixture.h"
#include "support/temp_tree.h"

using namespace quorvane;

namespace {

void makeFiles(const std::string& folder, int count) {
    for (int i = 0; i < count; ++i) {
        const std::string p = folder + "/f" + std::to_string(i);
        ::close(::open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    }
}

} // namespace

TEST(CountItems, ReportsEvery4096Items) {
    const std::pair<int, std::vector<std::int64_t>> cases[] = {
        {0, {}}, {4095, {}}, {4096, {4096}}, {8191, {4096}}, {8192, {4096, 8192}}};
    for (const auto& [files, wantReports] : cases) {
        test::TempTree tree;
        makeFiles(tree.mkdir("bulk"), files - (files > 0 ? 1 : 0));
        NativeScanCancellation token;
        std::vector<std::int64_t> reports;
        const std::int64_t count =
            NativeFileScanner::countItems(files > 0 ? tree.root() : tree.path("bulk"), false, token,
                                          [&reports](std::int64_t n) { reports.push_back(n); });
        EXPECT_EQ(count, files);
        EXPECT_EQ(reports, wantReports) << files;
    }
}

TEST(CountItems, HiddenLinksAndLinkedRoot) {
    test::TempTree tree;
    tree.write("r/a", "a");
    tree.write("r/.hidden/x", "x");
    tree.write("r/.dot", "d");
    tree.write("r/sub/y", "y");
    tree.symlink("r/link", "sub");
    tree.symlink("rootlink", "r");
    NativeScanCancellation token;
    // a, sub, sub/y, link (not followed)
    EXPECT_EQ(NativeFileScanner::countItems(tree.path("r"), false, token), 4);
    EXPECT_EQ(NativeFileScanner::countItems(tree.path("r"), true, token), 7);
    EXPECT_EQ(NativeFileScanner::countItems(tree.path("rootlink"), false, token), 4);
    EXPECT_EQ(NativeFileScanner::countItems(tree.path("r/./sub/.."), false, token), 4);
    // An unreadable or missing root counts nothing and does not fail.
    EXPECT_EQ(NativeFileScanner::countItems(tree.path("missing"), false, token), 0);
}

TEST(CountItems, CancelBetweenItemsThrows) {
    test::TempTree tree;
    makeFiles(tree.root(), 5000);
    NativeScanCancellation token;
    std::int64_t last = 0;
    try {
        NativeFileScanner::countItems(tree.root(), false, token, [&](std::int64_t n) {
            last = n;
            token.cancel();
        });
        FAIL() << "no cancellation";
    } catch (const NativeScanError& e) {
        EXPECT_EQ(e.kind(), NativeScanError::Kind::cancelled);
    }
    EXPECT_EQ(last, 4096);

    NativeScanCancellation cancelled;
    cancelled.cancel();
    EXPECT_THROW(NativeFileScanner::countItems(tree.root(), false, cancelled), NativeScanError);
}

// A mount point below the root is an item but is never entered or looked at: the scan does not
// walk another file system, and a share whose server stopped answering would hold the count for good.
TEST(CountItems, AMountPointIsCountedButNotEnteredEvenWhenItsServerStopped) {
    test::TempTree tree;
    const std::string scope = tree.mkdir("scope");
    tree.write("scope/a.txt", "a");
    tree.write("scope/sub/b.txt", "b");
    std::string whyNot;
    test::LoopVolumeOptions options;
    options.populate = [](const std::string& folder) {
        makeFiles(folder, 3);
        std::filesystem::create_directory(folder + "/inner");
    };
    const auto share = test::LoopVolume::make(test::LoopVolume::Kind::sshfsShare, tree.mkdir("work"),
                                              tree.path("scope/share"), whyNot, options);
    if (!share) GTEST_SKIP() << whyNot;
    share->freezeServer();
    NativeScanCancellation token;
    auto counted = std::async(std::launch::async, [&] { return NativeFileScanner::countItems(scope, false, token); });
    const bool ended = counted.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // Let go before the share unmounts, so a count stuck in it ends too.
    share->thawServer();
    ASSERT_TRUE(ended) << "the count waited on the stopped share";
    // a.txt, sub, sub/b.txt and the share's mount point.
    EXPECT_EQ(counted.get(), 4);
}

// Counted on several threads, the total is the walk's: every item once, hidden ones by the flag,
// links never followed, folders of any depth.
TEST(CountItems, CountsWhatTheWalkYields) {
    test::TempTree tree;
    for (int a = 0; a < 12; ++a) {
        for (int b = 0; b < 9; ++b) {
            const std::string folder = "w/a" + std::to_string(a) + (a % 3 == 0 ? "/.h" : "/") + std::to_string(b);
            makeFiles(tree.mkdir(folder + "/deep/er/still"), b * 3);
            tree.write(folder + "/.dot", "d");
            tree.symlink(folder + "/up", "..");
        }
    }
    NativeScanCancellation token;
    for (const bool hidden : {false, true}) {
        platform::DirectoryWalkerOptions options;
        options.includeHidden = hidden;
        options.readFacts = false;
        platform::DirectoryWalker walker(tree.path("w"), options);
        std::int64_t walked = 0;
        while (walker.next()) {
            ++walked;
        }
        EXPECT_EQ(NativeFileScanner::countItems(tree.path("w"), hidden, token), walked) << hidden;
    }
}

namespace {

int openDescriptors() {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++n;
    }
    return n;
}

} // namespace

// Folders kept open for their waiting subfolders hold descriptors only up to a budget; a folder
// with far more subfolders than that, and chains, one per thread and more, whose folders keep
// others waiting while the count goes down, together far deeper than it, are counted whole, and no descriptor stays open after a count, a cancelled one
// included.
TEST(CountItems, WideAndDeepFoldersWithinTheDescriptorBudget) {
    test::TempTree tree;
    for (int i = 0; i < 2500; ++i) {
        tree.write("w/wide/s" + std::to_string(i) + "/f", "x");
    }
    std::vector<std::string> sides;
    for (int c = 0; c < 12; ++c) {
        std::string chain = "w/deep/c" + std::to_string(c);
        for (int i = 0; i < 150; ++i) {
            chain += "/d" + std::to_string(i);
            sides.push_back(chain + "/side");
            sides.push_back(chain + "/other");
        }
        tree.write(chain + "/leaf", "x");
    }
    for (const std::string& side : sides) {
        tree.mkdir(side);
    }
    const int before = openDescriptors();
    NativeScanCancellation token;
    // wide + 2500 subfolders + 2500 files; deep + 12 chains of 150 folders, 300 beside them and a leaf.
    EXPECT_EQ(NativeFileScanner::countItems(tree.path("w"), false, token), 1 + 5000 + 1 + 12 * (1 + 150 + 300 + 1));
    EXPECT_EQ(openDescriptors(), before);

    NativeScanCancellation cancelling;
    EXPECT_THROW(NativeFileScanner::countItems(tree.path("w"), false, cancelling,
                                               [&cancelling](std::int64_t) { cancelling.cancel(); }),
                 NativeScanError);
    EXPECT_EQ(openDescriptors(), before);
}

namespace {

std::string snapshotText(ScanSnapshot snapshot) {
    snapshot.scanID = "fixed";
    snapshot.scannedAt = Timestamp{};
    return dumpCompact(snapshot.toJson());
}

} // namespace

// A scan given the count's listings is the scan without them: folders unchanged since the count
// are described from their listings (none read again), and folders changed after it, by new,
// removed, renamed or replaced entries, are read again.
TEST(CountItems, ScanAfterTheCountTakesItsListingsAndSeesLaterChanges) {
    test::TempTree tree;
    // More subfolders than one folder queues at once, so that some open through their parent
    // long after its listing was read; a chain, hidden items and a link.
    for (int i = 0; i < 300; ++i) {
        makeFiles(tree.mkdir("r/wide/s" + std::to_string(i)), 2);
    }
    std::string chain = "r/chain";
    for (int i = 0; i < 20; ++i) {
        chain += "/c" + std::to_string(i);
    }
    makeFiles(tree.mkdir(chain), 3);
    tree.write("r/.hidden/x", "x");
    tree.write("r/.dot", "d");
    tree.symlink("r/link", "wide");
    makeFiles(tree.mkdir("r/moves/m1"), 1);
    makeFiles(tree.mkdir("r/moves/m2"), 1);
    const std::string root = tree.path("r");
    // Listings stand only for folders unchanged for two seconds before the count began.
    ::sleep(3);

    NativeScanCancellation token;
    const NativeScanOptions options = test::scanOptions();
    std::shared_ptr<const platform::CountedListings> listings;
    const std::int64_t counted = NativeFileScanner::countItems(root, options.includeHidden, token, {}, &listings);
    if (!listings) {
        GTEST_SKIP() << "the temporary folder's file system keeps no change times a count may rely on";
    }
    EXPECT_EQ(counted, 300 * 3 + 1 + (1 + 20 + 3) + (options.includeHidden ? 3 : 0) + 1 + 5);
    const auto taken = [] { return platform::DirectoryPrefetcher::processReadCounts().fromCount; };
    const std::size_t workers = 3;

    const std::uint64_t before = taken();
    const std::string withListings =
        snapshotText(NativeFileScanner::scan(root, options, token, {}, {}, workers, listings.get()));
    const std::uint64_t folders = 300u + 2 + 20 + (options.includeHidden ? 1u : 0u) + 1 + 3;
    EXPECT_EQ(taken() - before, folders) << "every folder from the count";
    EXPECT_EQ(withListings, snapshotText(NativeFileScanner::scan(root, options, token, {}, {}, workers)));

    // Changes in three folders whose parents stay as they were, and a renamed and a replaced
    // folder in a fourth.
    tree.write("r/wide/s5/new", "new");
    ASSERT_EQ(::unlink(tree.path("r/wide/s7/f0").c_str()), 0);
    tree.write(chain + "/late", "late");
    ASSERT_EQ(::rename(tree.path("r/moves/m1").c_str(), tree.path("r/moves/m1b").c_str()), 0);
    test::removeTree(tree.path("r/moves/m2"));
    makeFiles(tree.mkdir("r/moves/m2/inner"), 4);
    const std::string changed = snapshotText(NativeFileScanner::scan(root, options, token, {}, {}, workers));
    EXPECT_NE(changed, withListings);
    const std::uint64_t again = taken();
    EXPECT_EQ(snapshotText(NativeFileScanner::scan(root, options, token, {}, {}, workers, listings.get())), changed);
    EXPECT_EQ(taken() - again, folders - 3 - 3) << "all but the changed folders and those below the changed one";
}
