/*
 * Pins the two snapshots that need no scan, the empty placeholder and the preview, to literal
 * values and to rules that tie their parts together. Both are built from a timestamp, so the tests
 * pass a fixed one and compare times exactly. The preview's nodes form a flat list linked by
 * parentID; one pass checks order, identifiers and sums before single nodes are looked up by id.
 * Tiles and actions are checked against each other and in their JSON form. The last test builds
 * the preview at two times to show what depends on the clock.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

#include "engine/model/scan_snapshot.h"

using namespace quorvane;

namespace {

// Returns a reference into the snapshot's own node list, so the snapshot must outlive the result.
// An id that is not in the list throws, which fails the running test with the id in the message.
const ScanNode& nodeWithID(const ScanSnapshot& s, std::string_view id) {
    for (const auto& n : s.nodes) {
        if (n.id == id) {
            return n;
        }
    }
    throw std::runtime_error("no node " + std::string(id));
}

} // namespace

TEST(BuiltInSnapshots, EmptyIsThePlaceholder) {
    // The half second would be lost if the time were cut to whole seconds on its way into the
    // snapshot.
    const ScanSnapshot s = ScanSnapshot::empty(Timestamp{1700000000.5});
    EXPECT_EQ(s.scanID, "scan-empty");
    EXPECT_EQ(s.rootName, "Ordner oder Volume auswählen");
    EXPECT_EQ(s.rootPath, "");
    EXPECT_EQ(s.volumeName, "Quorvane");
    EXPECT_EQ(s.scannedAt, Timestamp{1700000000.5});
    EXPECT_EQ(s.totalCapacityBytes + s.scannedAllocatedBytes + s.freeImmediateBytes + s.totalFileCount, 0);

    const Json j = s.toJson();
    EXPECT_EQ(j["totalFolderCount"], 0);
    // Absent notes leave their key out of the JSON, while the empty lists below are still written
    // as arrays, so a reader can tell missing from empty.
    EXPECT_FALSE(j.contains("analysisNotes"));
    for (const char* key : {"nodes", "kpis", "actions"}) {
        EXPECT_TRUE(j[key].is_array() && j[key].empty()) << key;
    }
    // Without an argument the snapshot takes the current time. Reading the clock first gives a
    // lower bound that holds however long the call takes.
    const Timestamp before = Timestamp::now();
    EXPECT_GE(ScanSnapshot::empty().scannedAt, before);
}

TEST(BuiltInSnapshots, PreviewHeaderAndTree) {
    const Timestamp now{1700000000};
    const ScanSnapshot s = ScanSnapshot::preview(now);
    EXPECT_EQ(s.scanID, "scan-preview-001");
    EXPECT_EQ(s.rootName, "Macintosh HD");
    EXPECT_EQ(s.rootPath, "/");
    EXPECT_EQ(s.volumeName, "Macintosh HD \xE2\x80\x94 Data");
    // The preview dates its scan two minutes before the time passed in, here 1699999880.
    EXPECT_EQ(s.scannedAt, Timestamp{1700000000 - 120});
    EXPECT_EQ(s.totalCapacityBytes, 1000000000000);
    EXPECT_EQ(s.scannedAllocatedBytes, 762000000000);
    EXPECT_EQ(s.freeImmediateBytes, 238000000000);
    // 762 GB scanned and 238 GB free make up the full 1000 GB, so a change to one of the three
    // figures needs a change to another.
    EXPECT_EQ(s.totalCapacityBytes, s.scannedAllocatedBytes + s.freeImmediateBytes);
    EXPECT_EQ(s.totalFileCount, 1842117);
    EXPECT_EQ(s.totalFolderCount, 128945);
    EXPECT_FALSE(s.analysisNotes);

    // Stops the test on a wrong count, because the checks below rely on positions in the list.
    ASSERT_EQ(s.nodes.size(), 70u);
    std::set<std::string> seen;
    std::map<std::string, std::int64_t> childAllocated;
    std::set<FileCategory> categories;
    std::set<CleanupRisk> risks;
    for (std::size_t i = 0; i < s.nodes.size(); ++i) {
        const ScanNode& n = s.nodes[i];
        // Must be fatal, since the next lines dereference the optional.
        ASSERT_TRUE(n.parentID);
        // Comparing two booleans checks both directions: the first 16 nodes hang under "root", and
        // a node from index 16 on must not.
        EXPECT_EQ(i < 16, *n.parentID == "root") << n.id;
        EXPECT_TRUE(*n.parentID == "root" || seen.contains(*n.parentID)) << n.id; // parents come first
        // The id is recorded only after the parent check, so a node that names itself as its
        // parent fails there too. The second member of the result is false for an id already seen.
        EXPECT_TRUE(seen.insert(n.id).second) << "repeated " << n.id;
        EXPECT_EQ(n.volumeID, "volume-studio");
        EXPECT_NE(n.kind, NodeKind::volume);
        // The node at index 15 is still top level but has no modification time, which is why this
        // bound is 15 and the others are 16.
        EXPECT_EQ(n.modifiedAt.has_value(), i < 15) << n.id;
        if (i >= 16) {
            EXPECT_EQ(n.sizes.logicalBytes, n.sizes.allocatedBytes) << n.id;
            EXPECT_EQ(n.sizes.reclaimableExpectedBytes, 0) << n.id;
        }
        // Sizes are whole multiples of 100 MB, for example 13600000000 = 136 * 100000000.
        EXPECT_EQ(n.sizes.allocatedBytes % 100000000, 0) << n.id;
        childAllocated[*n.parentID] += n.sizes.allocatedBytes;
        categories.insert(n.category);
        risks.insert(n.risk);
    }
    // The direct children of a node must add up to exactly its own allocated bytes, so resizing
    // one nested node means adjusting a sibling or the parent, and so on upwards.
    for (const auto& [parent, sum] : childAllocated) {
        if (parent != "root") {
            EXPECT_EQ(sum, nodeWithID(s, parent).sizes.allocatedBytes) << parent;
        }
    }
    // The sets keep distinct values only, so 11 means that the preview shows every file category
    // at least once.
    EXPECT_EQ(categories.size(), 11u);
    EXPECT_EQ(risks.size(), 4u);

    const auto freeNode = std::find_if(s.nodes.begin(), s.nodes.end(),
                                       [](const ScanNode& n) { return n.kind == NodeKind::capacityFree; });
    ASSERT_NE(freeNode, s.nodes.end());
    EXPECT_EQ(freeNode->id, "free-space");
    EXPECT_EQ(freeNode->category, FileCategory::freeSpace);
    // The same 238000000000 bytes as freeImmediateBytes in the header, so tree and header agree on
    // the free space.
    EXPECT_EQ(freeNode->sizes, (NodeSizes{238000000000, 238000000000, 0, 0}));
    EXPECT_EQ(freeNode->pathHint, "Macintosh HD \xE2\x80\x94 available");

    const ScanNode& photos = s.nodes[0];
    EXPECT_EQ(photos.id, "photos-library");
    EXPECT_EQ(photos.modifiedAt, Timestamp{1700000000 - 3600});
    EXPECT_EQ(photos.sizes, (NodeSizes{188000000000, 181000000000, 62000000000, 54000000000}));
    EXPECT_EQ(photos.duplicate, (DuplicateSummary{"dup-photos", 2, 62000000000, 33}));
    // Sixty days of 86400 seconds before the time passed in, that is 1694816000.
    EXPECT_EQ(nodeWithID(s, "design-exports-b").modifiedAt, Timestamp{1700000000 - 60 * 86400});
    EXPECT_EQ(nodeWithID(s, "finalcut-render-file").sizes.allocatedBytes, 13600000000);
    EXPECT_EQ(nodeWithID(s, "downloads-export").sizes.duplicateMemberBytes, 8400000000);
    EXPECT_EQ(nodeWithID(s, "projects-export").sizes.duplicateMemberBytes, 8400000000);
    // Two nodes may share a path hint, so it cannot serve as a key; the id can.
    EXPECT_EQ(nodeWithID(s, "apps-other").pathHint, nodeWithID(s, "applications").pathHint);

    const ScanNode& designB = nodeWithID(s, "design-b-2025");
    ASSERT_TRUE(designB.directoryFingerprint && designB.folderMatch);
    EXPECT_EQ(designB.directoryFingerprint->status, FingerprintStatus::verified);
    EXPECT_EQ(designB.directoryFingerprint->exactTreeHash, "sha256:exact-design-2025");
    EXPECT_EQ(designB.folderMatch->peerNodeIDs, std::vector<std::string>{"design-a-2025"});
    EXPECT_EQ(designB.folderMatch->sharedBytes, 18100000000);
    EXPECT_FALSE(designB.folderMatch->isMaximalRoot);
    EXPECT_TRUE(nodeWithID(s, "design-exports-a").folderMatch->isMaximalRoot);
    int withDuplicate = 0;
    int withFingerprint = 0;
    int withMatch = 0;
    // Counting over the whole list catches a summary that was added to or lost from a node not
    // named above.
    for (const auto& n : s.nodes) {
        withDuplicate += n.duplicate ? 1 : 0;
        withFingerprint += n.directoryFingerprint ? 1 : 0;
        withMatch += n.folderMatch ? 1 : 0;
    }
    EXPECT_EQ(withDuplicate, 6);
    EXPECT_EQ(withFingerprint, 4);
    EXPECT_EQ(withMatch, 4);
}

TEST(BuiltInSnapshots, PreviewTilesAndActions) {
    const ScanSnapshot s = ScanSnapshot::preview(Timestamp{1700000000});
    ASSERT_EQ(s.kpis.size(), 5u);
    ASSERT_EQ(s.actions.size(), 6u);
    std::int64_t lowRiskExpected = 0;
    int lowRiskCount = 0;
    std::vector<std::string> cleanupActions;
    for (const auto& a : s.actions) {
        EXPECT_EQ(a.savingsBasis, SavingsBasis::physicalEstimate);
        if (a.risk == CleanupRisk::nearZero || a.risk == CleanupRisk::conditionalLow) {
            lowRiskExpected += a.savingsExpectedBytes;
            ++lowRiskCount;
        }
        // An empty optional compares unequal to a value, so an action without a verification kind
        // is listed here as well.
        if (a.verificationKind != ActionVerificationKind::advisory) {
            cleanupActions.push_back(a.id);
        }
    }
    EXPECT_EQ(lowRiskExpected, 79900000000);
    // The tile at index 3 shows how many actions have one of the two risks counted above, so
    // changing an action's risk means updating the tile.
    EXPECT_EQ(lowRiskCount, static_cast<int>(s.kpis[3].value));
    EXPECT_EQ(cleanupActions, (std::vector<std::string>{"remove-exact-design-export", "clean-xcode", "dedupe-downloads",
                                                        "final-cut-generated"}));
    // With start position 0, rfind can match only at the beginning, which makes this a prefix
    // test.
    EXPECT_EQ(s.actions[5].id.rfind("advisory-cold-", 0), 0u);
    EXPECT_EQ(s.actions[0].summary,
              "Zwei Ordnerbäume mit 18.421 Dateien sind byte-identisch. Die aktive Desktop-Kopie behalten und die "
              "ältere Archivkopie in den Papierkorb verschieben.");
    EXPECT_EQ(s.actions[0].steps.size(), 4u);
    EXPECT_TRUE(s.actions[0].steps[1].isSafetyGate);
    EXPECT_EQ(s.actions[2].targets.size(), 4u);
    EXPECT_EQ(s.actions[2].targets[3].logicalBytes, 5900000000);
    EXPECT_EQ(s.actions[4].steps[1].detail,
              "Nur über die zuständige App bereinigen; Quorvane führt diesen Hinweis nicht aus.");
    EXPECT_EQ(s.kpis[4].value, 99.97);

    const Json j = s.toJson();
    EXPECT_EQ(j["totalFolderCount"], 128945);
    EXPECT_FALSE(j.contains("analysisNotes"));
    EXPECT_EQ(j["kpis"][4]["id"], "unreadable");
    EXPECT_FALSE(j["kpis"][4].contains("tone"));
    // An empty unit is still written as an empty string, unlike the absent tone, whose key is left
    // out.
    EXPECT_EQ(j["kpis"][3]["unit"], "");
    for (const std::size_t index : {std::size_t{1}, std::size_t{3}}) {
        EXPECT_TRUE(j["actions"][index]["targets"].empty());
        EXPECT_FALSE(j["actions"][index].contains("verificationKind"));
    }
    // A target without a node link leaves the key out instead of writing null.
    for (const auto& target : j["actions"][2]["targets"]) {
        EXPECT_FALSE(target.contains("nodeID"));
    }
}

TEST(BuiltInSnapshots, PreviewTimesMoveTogether) {
    const ScanSnapshot a = ScanSnapshot::preview(Timestamp{1700000000});
    const ScanSnapshot b = ScanSnapshot::preview(Timestamp{1700000005});
    EXPECT_EQ(b.scannedAt.secondsSince1970 - a.scannedAt.secondsSince1970, 5);
    int moved = 0;
    for (std::size_t i = 0; i < a.nodes.size(); ++i) {
        // Shifts a copy of the earlier node by the same five seconds and compares it whole, so a
        // difference in another field would fail as well.
        ScanNode shifted = a.nodes[i];
        if (shifted.modifiedAt) {
            shifted.modifiedAt = Timestamp{shifted.modifiedAt->secondsSince1970 + 5};
            ++moved;
        }
        EXPECT_EQ(shifted, b.nodes[i]);
    }
    // Proves that the shift was really exercised; the number matches the 15 dated nodes of the
    // tree test.
    EXPECT_EQ(moved, 15);
    EXPECT_EQ(a.kpis, b.kpis);
    EXPECT_EQ(a.actions, b.actions);
}
