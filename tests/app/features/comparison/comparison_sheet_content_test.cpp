/*
 * Checks the sheet that compares two scanned areas, without opening a window. Two small builders
 * make comparison results by hand, comparisonSheetContent() turns them into display texts, and the
 * tests compare those with exact German strings. The layout test computes rectangles for a fixed
 * size and checks gaps and edges between them. The last test counts how often the hover and
 * selection state reports a change.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/features/comparison/comparison_sheet_content.h"
#include "app/features/comparison/comparison_sheet_layout.h"
#include "app/features/comparison/local_node_interaction.h"
#include "engine/text/byte_format.h"

namespace quorvane::app {
namespace {

// Decimal mark first, then the grouping mark, as in "2,0 MB" and "1.234". Passing it explicitly
// keeps the expected texts independent of the machine's settings.
const NumberLocale kComparisonGerman{",", "."};

// Sets only the fields these tests read; everything else keeps its default. Without a last
// argument the result has no exact groups.
PathComparisonResult comparisonOf(std::int64_t leftBytes, std::int64_t rightBytes, std::int64_t leftFiles,
                                  std::int64_t rightFiles, std::vector<CrossScopeDuplicateGroup> groups = {}) {
    PathComparisonResult result;
    result.left.rootName = "Alt";
    result.left.scannedAllocatedBytes = leftBytes;
    result.left.totalFileCount = leftFiles;
    result.right.rootName = "Neu";
    result.right.scannedAllocatedBytes = rightBytes;
    result.right.totalFileCount = rightFiles;
    result.exactGroups = std::move(groups);
    return result;
}

// The byte count is the size of one file, not of the whole group.
CrossScopeDuplicateGroup groupOf(std::string id, std::int64_t bytes, std::vector<std::string> left,
                                 std::vector<std::string> right) {
    CrossScopeDuplicateGroup group;
    group.id = std::move(id);
    group.logicalBytesPerFile = bytes;
    group.leftPaths = std::move(left);
    group.rightPaths = std::move(right);
    return group;
}

TEST(ComparisonSheetContent, KeyFiguresCarryTheirSigns) {
    struct Case {
        std::int64_t leftBytes, rightBytes, leftFiles, rightFiles;
        const char* size;
        const char* files;
    };
    // Differences are right minus left: 3,000,000 - 5,000,000 gives minus 2,0 MB, and 1238 - 4
    // gives +1.234. Zero carries no sign, and the minus is the character U+2212, not a hyphen.
    for (const Case& c : {
             Case{5'000'000, 5'000'000, 7, 7, "0 B", "0"},
             Case{5'000'000, 3'000'000, 9, 4, "\u22122,0 MB", "\u22125"},
             Case{3'000'000, 5'000'000, 4, 1238, "+2,0 MB", "+1.234"},
         }) {
        const ComparisonSheetContent content = comparisonSheetContent(
            comparisonOf(c.leftBytes, c.rightBytes, c.leftFiles, c.rightFiles), kComparisonGerman);
        EXPECT_EQ(content.metrics[0].label, "Größendifferenz");
        EXPECT_EQ(content.metrics[0].value, c.size);
        EXPECT_EQ(content.metrics[1].label, "Dateidifferenz");
        EXPECT_EQ(content.metrics[1].value, c.files);
    }
    EXPECT_EQ(comparisonSignedCount(-1234, kComparisonGerman), "\u22121.234");
    // The smallest 64-bit value has no positive counterpart in its type, so plain negation would
    // overflow. Only the leading minus is checked: rfind() with position 0 works as a "starts
    // with" test.
    EXPECT_EQ(comparisonSignedBytes(std::numeric_limits<std::int64_t>::min(), kComparisonGerman).rfind("\u2212", 0),
              0u);
}

TEST(ComparisonSheetContent, WithoutGroupsTheOverlapIsZeroAndTheNoMatchLineShows) {
    const ComparisonSheetContent content = comparisonSheetContent(comparisonOf(1, 2, 1234, 3), kComparisonGerman);
    EXPECT_EQ(content.metrics[2].label, "Exakte Überschneidung");
    EXPECT_EQ(content.metrics[2].value, formatBytes(0, kComparisonGerman));
    EXPECT_EQ(content.metrics[3].label, "Exakte Gruppen");
    EXPECT_EQ(content.metrics[3].value, "0");
    // Must hold before the line is dereferenced below.
    ASSERT_TRUE(content.noMatchLine);
    EXPECT_EQ(*content.noMatchLine, "Zwischen den beiden Bereichen wurden keine byte-identischen Dateien gefunden.");
    EXPECT_TRUE(content.groups.empty());
    EXPECT_EQ(content.title, "Bereiche vergleichen");
    EXPECT_EQ(content.closeAccessibleName, "Schließen");
    EXPECT_EQ(content.left.title, "Alt");
    EXPECT_EQ(content.left.subtitle, formatBytes(1, kComparisonGerman) + " · 1.234 Dateien");
    EXPECT_EQ(content.right.title, "Neu");
}

TEST(ComparisonSheetContent, TheFirstFiveGroupsInStoredOrder) {
    std::vector<CrossScopeDuplicateGroup> groups;
    // Two copies left and three right at 10 MB each. The row shows 20 MB, which is two matched
    // copies and not the 50 MB of all five files.
    groups.push_back(groupOf("g0", 10'000'000, {"/a/x/film.mov", "/a/y/film.mov"}, {"/b/1", "/b/2", "/b/3"}));
    // With no path on the left, the row falls back to the name "Datei", although the right side
    // has a path.
    groups.push_back(groupOf("g1", 1000, {}, {"/b/only"}));
    for (int i = 2; i < 8; ++i)
        groups.push_back(groupOf("g" + std::to_string(i), 100 - i, {"/a/f" + std::to_string(i)}, {"/b/f"}));
    // The groups are passed by value, so the vector is still whole when the comparison is built
    // again below.
    const ComparisonSheetContent content = comparisonSheetContent(comparisonOf(1, 1, 1, 1, groups), kComparisonGerman);
    ASSERT_EQ(content.groups.size(), 5u);
    EXPECT_FALSE(content.noMatchLine);
    EXPECT_EQ(content.groups[0].fileName, "film.mov");
    EXPECT_EQ(content.groups[0].counts, "2 \u2194 3");
    EXPECT_EQ(content.groups[0].bytes, "20 MB");
    EXPECT_EQ(content.groups[1].fileName, "Datei");
    EXPECT_EQ(content.groups[1].counts, "0 \u2194 1");
    for (std::size_t i = 2; i < 5; ++i) EXPECT_EQ(content.groups[i].fileName, "f" + std::to_string(i));
    // The key figure counts all eight groups, not just the five that get a row.
    EXPECT_EQ(content.metrics[3].value, "8");
    PathComparisonResult result = comparisonOf(1, 1, 1, 1, groups);
    EXPECT_EQ(content.metrics[2].value, formatBytes(result.exactMatchedBytes(), kComparisonGerman));
}

TEST(ComparisonSheetLayout, BlocksStackAndTheMapsTakeWhatIsLeft) {
    // Covers no groups, a single one and the five rows the content shows at most.
    for (const std::size_t rows : {std::size_t(0), std::size_t(1), std::size_t(5)}) {
        const auto layout = ComparisonSheetLayout::make(QSizeF(1040, 760), rows);
        EXPECT_DOUBLE_EQ(layout.tiles[0].left(), 20);
        // QRectF::right() is the true edge, left plus width, so the 20 margin in a width of 1040
        // ends at 1020. QRect would report one less.
        EXPECT_DOUBLE_EQ(layout.tiles[3].right(), 1020);
        EXPECT_DOUBLE_EQ(layout.tiles[1].left() - layout.tiles[0].right(), 10);
        EXPECT_DOUBLE_EQ(layout.tiles[0].width(), layout.tiles[2].width());
        EXPECT_DOUBLE_EQ(layout.leftCard.top(), layout.tiles[0].bottom() + 14);
        EXPECT_DOUBLE_EQ(layout.rightCard.left() - layout.leftCard.right(), 12);
        EXPECT_DOUBLE_EQ(layout.leftCard.width(), layout.rightCard.width());
        EXPECT_DOUBLE_EQ(layout.groupsCard.top() - layout.leftCard.bottom(), 20);
        EXPECT_DOUBLE_EQ(layout.groupsCard.bottom(), 740);
        EXPECT_GT(layout.leftMap.height(), 200);
        EXPECT_TRUE(layout.leftCard.contains(layout.leftMap));
        // The no-match line has room exactly when there are no rows, so the two never share the
        // card.
        EXPECT_EQ(layout.noMatchLine.isEmpty(), rows != 0);
        // The guard matters because rows is unsigned: 0 - 1 would wrap to a huge index.
        if (rows > 0) {
            EXPECT_LE(layout.groupRows[rows - 1].bottom(), layout.groupsCard.bottom() - 14);
        }
    }
    // Fewer rows leave the maps more height.
    EXPECT_GT(ComparisonSheetLayout::make(QSizeF(1040, 760), 1).leftMap.height(),
              ComparisonSheetLayout::make(QSizeF(1040, 760), 5).leftMap.height());
}

TEST(LocalNodeInteraction, ChangesCallBackOnceAndZoomDoesNothing) {
    int changes = 0;
    // The callback captures the counter by reference, so the counter is declared first and
    // outlives the interaction.
    LocalNodeInteraction interaction([&] { ++changes; });
    interaction.setHoveredNodeID("a");
    interaction.setHoveredNodeID("a");
    interaction.setSelectedNodeID("b");
    interaction.zoomInto("a");
    interaction.zoomOut();
    // Hovering "a" counts one, repeating it adds nothing, selecting "b" makes two, and both zoom
    // calls leave the count alone.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(interaction.hoveredNodeID(), "a");
    EXPECT_EQ(interaction.selectedNodeID(), "b");
    // Clearing the hover is a change from "a" to nothing, so it is reported like any other.
    interaction.setHoveredNodeID(std::nullopt);
    EXPECT_EQ(changes, 3);
}

} // namespace
} // namespace quorvane::app
