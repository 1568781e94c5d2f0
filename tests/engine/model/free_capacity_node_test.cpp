/*
 * Checks the step that appends a node for a volume's free space to a scanned node list. It acts
 * only on volume scans with a positive free size and otherwise returns the list as it was. The new
 * node goes last, under "root", and its path hint names the volume or, without a name, the last
 * component of the root path.
 */
#include <gtest/gtest.h>

#include "engine/scan/free_capacity_node.h"
#include "engine/vocabulary/scan_identity.h"
#include "model_fixture.h"

using namespace quorvane;
using NativeFileScanner::addingFreeCapacityNode;

TEST(FreeCapacityNode, OnlyForVolumeScansWithFreeSpace) {
    const auto nodes = test::smallSnapshot().nodes;
    EXPECT_EQ(addingFreeCapacityNode(nodes, false, 1000, "uuid", "Data", "/mnt/data"), nodes);
    EXPECT_EQ(addingFreeCapacityNode(nodes, true, 0, "uuid", "Data", "/mnt/data"), nodes);
    EXPECT_EQ(addingFreeCapacityNode(nodes, true, -5, "uuid", "Data", "/mnt/data"), nodes);
}

TEST(FreeCapacityNode, AppendsTheFreeSpaceNode) {
    const auto nodes = test::smallSnapshot().nodes;
    // One byte is the smallest size that gets a node.
    const auto result = addingFreeCapacityNode(nodes, true, 1, std::string("uuid-1"), std::string("Daten"), "/mnt/d");
    ASSERT_EQ(result.size(), nodes.size() + 1);
    // This form of std::equal reads as many elements from the result as the input has; the size
    // check above guarantees they exist.
    EXPECT_TRUE(std::equal(nodes.begin(), nodes.end(), result.begin()));
    const ScanNode expected{
        .id = "capacity-free",
        .parentID = std::string("root"),
        .volumeID = NativeFileScanner::volumeID(std::string("uuid-1")),
        .name = "Freier Speicher",
        .pathHint = "Verfügbarer Speicher auf Daten",
        .kind = NodeKind::capacityFree,
        .category = FileCategory::freeSpace,
        .fileCount = 0,
        .modifiedAt = std::nullopt,
        .sizes = NodeSizes{1, 1, 0, 0},
        .risk = CleanupRisk::protected_,
        .duplicate = std::nullopt,
        .directoryFingerprint = std::nullopt,
        .folderMatch = std::nullopt,
    };
    EXPECT_EQ(result.back(), expected);
}

TEST(FreeCapacityNode, NamelessVolumeUsesTheRootsLastComponent) {
    // A trailing slash does not change the component found, and "/", which has none, stands for
    // itself.
    const struct {
        const char* root;
        const char* hint;
    } cases[] = {
        {"/mnt/backup", "Verfügbarer Speicher auf backup"},
        {"/mnt/backup/", "Verfügbarer Speicher auf backup"},
        {"/", "Verfügbarer Speicher auf /"},
    };
    for (const auto& c : cases) {
        const auto result = addingFreeCapacityNode({}, true, 7, std::nullopt, std::nullopt, c.root);
        ASSERT_EQ(result.size(), 1u);
        EXPECT_EQ(result[0].pathHint, c.hint) << c.root;
        // Without a uuid the volume id falls back to this fixed text.
        EXPECT_EQ(result[0].volumeID, "volume-local");
    }
}
