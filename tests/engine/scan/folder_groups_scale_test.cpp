#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/scan/native_file_scanner.h"
#include "engine/scan/snapshot_assembly.h"
#include "engine/store/scan_snapshot_store.h"
#include "engine/support/cancellation.h"
#include "engine/vocabulary/scan_identity.h"
#include "support/scan_fixture.h"
#include "support/temp_tree.h"

using namespace quorvane;

namespace {

// What a scan of n identical folder trees keeps of its folder groups.
struct Cost {
    std::int64_t folders = 0;
    std::int64_t storedBytes = 0; // the history file the snapshot was saved to
    std::int64_t matchBytes = 0;  // the folder-match summaries, as stored
    std::int64_t matches = 0;     // nodes with a summary
    std::size_t mostPeers = 0;
    std::optional<std::int64_t> rootCount;
};

// n copies of a small tree (a file and a folder with a file), scanned exactly and saved to a
// history file of its own.
Cost costOfCopies(int n) {
    test::TempTree tree;
    for (int i = 0; i < n; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "c-%04d", i);
        const std::string copy = std::string("copies/") + name;
        tree.write(copy + "/a.txt", "alpha");
        tree.write(copy + "/sub/b.txt", "beta");
    }
    NativeScanCancellation token;
    const ScanSnapshot snapshot = NativeFileScanner::scan(tree.path("copies"), test::scanOptions(), token);
    const std::string database = tree.path("history/scan-index.sqlite");
    ScanSnapshotStore(database).save(snapshot);

    Cost cost;
    cost.folders = snapshot.totalFolderCount.value_or(0);
    cost.storedBytes = static_cast<std::int64_t>(std::filesystem::file_size(database));
    for (const ScanNode& node : snapshot.nodes) {
        if (node.folderMatch) {
            cost.matchBytes += static_cast<std::int64_t>(dumpCompact(node.folderMatch->toJson()).size());
            ++cost.matches;
            cost.mostPeers = std::max(cost.mostPeers, node.folderMatch->peerNodeIDs.size());
            cost.rootCount = node.folderMatch->rootCount;
        }
    }
    return cost;
}

} // namespace

// Every folder of every copy is a root of a group of n identical folders. Four times the copies
// must cost about four times the space in the history file, and a folder's summary no more at the
// larger scale: summaries naming every other root would make the file about twelve times larger
// and each summary four times.
TEST(FolderGroupsScale, StoredSizeGrowsWithTheNumberOfFolders) {
    const Cost small = costOfCopies(250);
    const Cost large = costOfCopies(1000);
    ASSERT_EQ(small.folders, 2 * 250);
    ASSERT_EQ(large.folders, 2 * 1000);
    EXPECT_EQ(small.rootCount, 250);
    EXPECT_EQ(large.rootCount, 1000);
    EXPECT_EQ(large.mostPeers, kListedFolderMatchPeers);

    const double stored = static_cast<double>(large.storedBytes) / static_cast<double>(small.storedBytes);
    EXPECT_GT(stored, 3.0);
    EXPECT_LT(stored, 5.0) << small.storedBytes << " bytes stored for 250 copies, " << large.storedBytes << " for 1000";
    ASSERT_GT(small.matches, 250); // the shown copies and the folders inside them
    ASSERT_GT(large.matches, 1000);
    const double perSummary = (static_cast<double>(large.matchBytes) / static_cast<double>(large.matches)) /
                              (static_cast<double>(small.matchBytes) / static_cast<double>(small.matches));
    EXPECT_LT(perSummary, 1.1) << small.matchBytes << " bytes in " << small.matches << " summaries for 250 copies, "
                               << large.matchBytes << " in " << large.matches << " for 1000";
}

// Each root's summary names its group, the group's size and the first other roots in the group's
// order, itself left out; roots that become no node (no aggregate) get none.
TEST(FolderGroupsScale, SummariesNameTheGroupAndAFewPeers) {
    ExactDirectoryGroup big;
    big.id = "folder-big";
    big.logicalBytesPerRoot = 70;
    big.isMaximal = true;
    DirectoryAggregateTable aggregates;
    for (int i = 0; i < 12; ++i) {
        big.paths.push_back("/r/p" + std::to_string(i));
        if (i != 11) {
            aggregates.emplace(big.paths.back(), DirectoryAggregate{});
        }
    }
    ExactDirectoryGroup pair;
    pair.id = "folder-pair";
    pair.paths = {"/r/p0/x", "/r/p1/x"};
    for (const std::string& path : pair.paths) aggregates.emplace(path, DirectoryAggregate{});

    const auto matches = folderMatchesOf({big, pair}, aggregates);
    ASSERT_EQ(matches.size(), 13u);
    EXPECT_FALSE(matches.contains("/r/p11"));
    const auto idOf = [](const std::string& path) { return "node-" + NativeFileScanner::stableID(path); };
    std::vector<std::string> firstPeers;
    for (int i = 1; i <= 8; ++i) firstPeers.push_back(idOf("/r/p" + std::to_string(i)));
    EXPECT_EQ(matches.at("/r/p0").peerNodeIDs, firstPeers);
    std::vector<std::string> fourthPeers;
    for (const int i : {0, 1, 2, 4, 5, 6, 7, 8}) fourthPeers.push_back(idOf("/r/p" + std::to_string(i)));
    EXPECT_EQ(matches.at("/r/p3").peerNodeIDs, fourthPeers);
    EXPECT_EQ(matches.at("/r/p10").peerNodeIDs.size(), kListedFolderMatchPeers);
    const FolderMatchSummary& last = matches.at("/r/p10");
    EXPECT_EQ(last.groupID, "folder-big");
    EXPECT_EQ(last.rootCount, 12);
    EXPECT_EQ(last.sharedBytes, 70);
    EXPECT_TRUE(last.isMaximalRoot);
    EXPECT_EQ(matches.at("/r/p1/x").peerNodeIDs, std::vector<std::string>{idOf("/r/p0/x")});
    EXPECT_EQ(matches.at("/r/p1/x").rootCount, 2);
}
