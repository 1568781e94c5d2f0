/*
 * Checks the outline's logic without a widget, from a flat node list to the texts, colours and
 * rectangles of a row. OutlineIndex::build links nodes by parent ID, sorts siblings by size and
 * totals them for one zoom root and size mode. OutlineRows then walks that index with a set of
 * expanded IDs and keeps a flat list of rows with their depths. The OutlineRow functions turn a
 * node, byte counts or measured widths into what a row shows. Rows name their nodes by position in
 * the index, so they can be read only together with the index they were built from.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/design/app_theme.h"
#include "app/features/outline/outline_index.h"
#include "app/features/outline/outline_row.h"

namespace quorvane::app {
namespace {

// The name repeats the ID, so expectations can be written in IDs alone. A negative allocated, the
// default, copies logical, and both size modes then see the same size; an explicit 0 stays 0.
ScanNode outlineNode(std::string id, std::optional<std::string> parent, std::int64_t logical,
                     NodeKind kind = NodeKind::directory, std::int64_t allocated = -1) {
    ScanNode n;
    n.id = id;
    n.name = id;
    n.parentID = std::move(parent);
    n.kind = kind;
    n.sizes.logicalBytes = logical;
    n.sizes.allocatedBytes = allocated < 0 ? logical : allocated;
    return n;
}

using Nodes = std::vector<ScanNode>;

std::shared_ptr<const Nodes> share(Nodes nodes) { return std::make_shared<const Nodes>(std::move(nodes)); }

// Turns index positions into IDs in the order given, so a comparison checks sorting as well as
// membership.
std::vector<std::string> ids(const OutlineIndex& index, const std::vector<std::uint32_t>& list) {
    std::vector<std::string> out;
    for (const auto i : list) out.push_back(index.node(i).id);
    return out;
}

// Puts one dash per level of depth before each ID: a node two levels below the top comes out as
// "--b2x". One vector comparison thus covers order and nesting.
std::vector<std::string> outlineRowIDs(const OutlineIndex& index, const OutlineRows& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows.rows()) out.push_back(std::string(row.depth, '-') + index.node(row.node).id);
    return out;
}

TEST(OutlineIndexTest, EqualSizesKeepListOrderAtEveryLevel) {
    const auto index = OutlineIndex::build(
        share({outlineNode("b", "root", 5), outlineNode("a", "root", 5), outlineNode("big", "root", 9),
               outlineNode("y", "b", 1), outlineNode("x", "b", 1), outlineNode("z", "b", 2)}),
        std::nullopt, TreemapSizeMode::logical);
    // b and a tie at 5 and keep their order in the list, b first; sorting ties by ID would turn
    // them round.
    EXPECT_EQ(ids(index, index.rootNodes()), (std::vector<std::string>{"big", "b", "a"}));
    const auto b = index.children(index.find("b"));
    EXPECT_EQ(ids(index, {b.begin(), b.end()}), (std::vector<std::string>{"z", "y", "x"}));
    // 9 + 5 + 5: only the top level is summed. The 4 bytes below b are part of b already and would
    // count twice.
    EXPECT_EQ(index.totalBytes(), 19);
}

// Zoomed into a folder whose children hold less than it (a snapshot from before roll-ups held all the
// scan kept no node of), shares are of the folder's own size.
TEST(OutlineIndexTest, ZoomedSharesAreOfTheFoldersOwnSize) {
    const Nodes nodes{outlineNode("pakete", "root", 30'000'000),
                      outlineNode("gross", "pakete", 20'000'000, NodeKind::file),
                      outlineNode("klein", "pakete", 400'000, NodeKind::file)};
    const auto zoomed = OutlineIndex::build(share(nodes), std::string("pakete"), TreemapSizeMode::logical);
    // The children hold 20,400,000 together, less than the folder's 30,000,000, so the folder's
    // own size becomes the total.
    EXPECT_EQ(zoomed.totalBytes(), 30'000'000);
    // 20,000,000 of 30,000,000 is 66.7 %. Measured against the children's sum it would read 98.0
    // %, hiding that a third of the folder is not listed.
    EXPECT_EQ(OutlineRow::percentText(zoomed.value(zoomed.find("gross")), zoomed.totalBytes(), NumberLocale::posix()),
              "66.7 %");
    // Children that hold more than the folder keep their own sum.
    Nodes more = nodes;
    // With the folder at 1 byte the children's sum is the larger of the two and becomes the total,
    // which keeps a child's share from passing 100 %.
    more[0].sizes.logicalBytes = 1;
    EXPECT_EQ(OutlineIndex::build(share(more), std::string("pakete"), TreemapSizeMode::logical).totalBytes(),
              20'400'000);
}

TEST(OutlineIndexTest, NodesWithoutParentAndUnderRootAreBothTopLevel) {
    const auto index = OutlineIndex::build(share({outlineNode("loose", std::nullopt, 3), outlineNode("scan", "root", 4),
                                                  outlineNode("orphan", "gone", 50)}),
                                           std::nullopt, TreemapSizeMode::logical);
    // "root" is no node in the list, yet its children are top level, as is a node with no parent
    // at all. "orphan" names a parent that is neither "root" nor in the list: it gets no top-level
    // row, and its 50 bytes stay out of the total of 7.
    EXPECT_EQ(ids(index, index.rootNodes()), (std::vector<std::string>{"scan", "loose"}));
    EXPECT_EQ(index.totalBytes(), 7);
}

TEST(OutlineIndexTest, LogicalBasisTakesAllocatedBytesOnlyForFreeSpace) {
    // Each node has different logical and allocated bytes, so every total shows which of the two
    // was taken.
    const auto nodes = share({outlineNode("free", "root", 0, NodeKind::capacityFree, 700),
                              outlineNode("purge", "root", 30, NodeKind::capacityPurgeable, 900),
                              outlineNode("dir", "root", 100, NodeKind::directory, 120)});
    const auto logical = OutlineIndex::build(nodes, std::nullopt, TreemapSizeMode::logical);
    EXPECT_EQ(ids(logical, logical.rootNodes()), (std::vector<std::string>{"free", "dir", "purge"}));
    // 700 allocated for free space, which has no logical bytes, plus the logical 100 and 30.
    // Purgeable space does not get the exception: its 900 allocated bytes would have put it first.
    EXPECT_EQ(logical.totalBytes(), 830);
    const auto physical = OutlineIndex::build(nodes, std::nullopt, TreemapSizeMode::physical);
    // The physical mode takes allocated bytes throughout: 700 + 900 + 120.
    EXPECT_EQ(physical.totalBytes(), 1720);
}

TEST(OutlineIndexTest, ZoomRootWithoutChildrenGivesNoRowsAndTotalOne) {
    const auto nodes = share({outlineNode("scan", "root", 4), outlineNode("leaf", "scan", 4, NodeKind::file)});
    const auto index = OutlineIndex::build(nodes, std::string("leaf"), TreemapSizeMode::logical);
    OutlineRows rows;
    rows.rebuild(index, {});
    EXPECT_EQ(rows.size(), 0u);
    // The leaf's own 4 bytes are not used here: with nothing below the zoom root the total is 1,
    // the same as for an empty list, so it can still serve as a divisor.
    EXPECT_EQ(index.totalBytes(), 1);
    EXPECT_EQ(OutlineIndex::build(share({}), std::nullopt, TreemapSizeMode::logical).totalBytes(), 1);
}

TEST(OutlineIndexTest, TotalSaturatesInsteadOfOverflowing) {
    // Two of these add up to far more than a 64-bit integer holds, and signed overflow is
    // undefined in C++, so the sum has to stop at the maximum.
    const std::int64_t big = std::numeric_limits<std::int64_t>::max() - 5;
    const auto index = OutlineIndex::build(share({outlineNode("a", "root", big), outlineNode("b", "root", big)}),
                                           std::nullopt, TreemapSizeMode::logical);
    EXPECT_EQ(index.totalBytes(), std::numeric_limits<std::int64_t>::max());
}

TEST(OutlineIndexTest, MemoKeyHoldsRevisionZoomRootAndSizeModeOnly) {
    // The parts are joined by "|", and a missing zoom root leaves its place empty. The node list
    // is not passed in, so changed nodes get another key only if they come with another revision.
    EXPECT_EQ(OutlineIndex::memoKey(7, std::nullopt, TreemapSizeMode::logical), "7||Logische Größe");
    EXPECT_EQ(OutlineIndex::memoKey(8, std::string("n1"), TreemapSizeMode::physical), "8|n1|Physische Größe");
}

TEST(OutlineIndexTest, ParentCycleEndsTheWalk) {
    // a -> b -> a, reached from the zoom root a: b, a below it, and b is not entered again.
    const auto index = OutlineIndex::build(share({outlineNode("a", "b", 10), outlineNode("b", "a", 5)}),
                                           std::string("a"), TreemapSizeMode::logical);
    OutlineRows rows;
    rows.rebuild(index, {"a", "b"});
    EXPECT_EQ(outlineRowIDs(index, rows), (std::vector<std::string>{"b", "-a"}));
    // Toggling through the cycle also ends.
    rows.rebuild(index, {"b"});
    // toggled takes a row's position, not an ID, so row 1 must exist before the call.
    ASSERT_EQ(rows.size(), 2u);
    // Row 1 is a, and its only child b is already its ancestor at depth 0. Opening a therefore
    // adds no row.
    rows.toggled(index, {"a", "b"}, 1);
    EXPECT_EQ(outlineRowIDs(index, rows), (std::vector<std::string>{"b", "-a"}));
    // A node that is its own parent.
    const auto self = OutlineIndex::build(share({outlineNode("s", "root", 1), outlineNode("t", "t", 1)}), std::nullopt,
                                          TreemapSizeMode::logical);
    rows.rebuild(self, {"s", "t"});
    // t hangs below nothing but itself, so a walk from the top level never reaches it, expanded or
    // not. Only s is left.
    EXPECT_EQ(rows.size(), 1u);
}

// The list names the smaller sibling first at both levels, A (10) before B (20) and b1 (5) before
// b2 (15), so a walk that skipped sorting would show. b2x gives B a second level below it.
Nodes twoFolders() {
    return {outlineNode("A", "root", 10),
            outlineNode("B", "root", 20),
            outlineNode("b1", "B", 5, NodeKind::file),
            outlineNode("b2", "B", 15),
            outlineNode("b2x", "b2", 15, NodeKind::file),
            outlineNode("a1", "A", 10, NodeKind::file)};
}

TEST(OutlineRowsTest, WalkIsPreOrderAndTogglesSpliceTheSubtree) {
    const auto index = OutlineIndex::build(share(twoFolders()), std::nullopt, TreemapSizeMode::logical);
    OutlineRows rows;
    // The set belongs to the caller. Each step below changes it first and then tells the rows
    // which position was toggled; toggled reads the new state from the set.
    OutlineRows::Expanded expanded{"B"};
    rows.rebuild(index, expanded);
    EXPECT_EQ(outlineRowIDs(index, rows), (std::vector<std::string>{"B", "-b2", "-b1", "A"}));
    EXPECT_TRUE(rows[0].hasChildren);
    EXPECT_FALSE(rows[2].hasChildren);

    expanded.insert("b2");
    // Position 1 is b2 in the rows above. Positions shift with every splice, so each call uses the
    // list as the step before left it.
    rows.toggled(index, expanded, 1);
    EXPECT_EQ(outlineRowIDs(index, rows), (std::vector<std::string>{"B", "-b2", "--b2x", "-b1", "A"}));
    // Only B leaves the set; b2 stays in it while hidden. Closing B takes out all three rows below
    // it, the nested b2x included.
    expanded.erase("B");
    rows.toggled(index, expanded, 0);
    EXPECT_EQ(outlineRowIDs(index, rows), (std::vector<std::string>{"B", "A"}));
    // Expanding B again brings back b2 as it was left: expanded.
    expanded.insert("B");
    rows.toggled(index, expanded, 0);
    EXPECT_EQ(outlineRowIDs(index, rows), (std::vector<std::string>{"B", "-b2", "--b2x", "-b1", "A"}));
    // One walk, from the rebuild: the three toggles changed the rows in place.
    EXPECT_EQ(rows.walks(), 1u);
    // The splices agree with a full walk.
    OutlineRows fresh;
    fresh.rebuild(index, expanded);
    // The fresh rows come from one walk with the final set, so a splice that misplaced a row or
    // kept a stale one would differ here.
    EXPECT_EQ(outlineRowIDs(index, fresh), outlineRowIDs(index, rows));
}

TEST(OutlineRowContentTest, ChildCountsCountDirectFilesAndFoldersOnly) {
    const auto index = OutlineIndex::build(
        share({outlineNode("d", "root", 1), outlineNode("f", "d", 1, NodeKind::file),
               outlineNode("l", "d", 1, NodeKind::symlink), outlineNode("s", "d", 1, NodeKind::directory),
               outlineNode("p", "d", 1, NodeKind::package), outlineNode("deep", "s", 1, NodeKind::file),
               outlineNode("caps", "root", 1), outlineNode("v", "caps", 1, NodeKind::volume),
               outlineNode("cf", "caps", 1, NodeKind::capacityFree),
               outlineNode("cp", "caps", 1, NodeKind::capacityPurgeable),
               outlineNode("cu", "caps", 1, NodeKind::capacityUnattributed)}),
        std::nullopt, TreemapSizeMode::logical);
    // Files come first, then folders. The symlink counts as a file and the package as a folder,
    // which gives f and l against s and p; "deep" lies a level further down and is left out.
    EXPECT_EQ(OutlineRow::childCounts(index, index.find("d")), (OutlineRow::ChildCounts{2, 2}));
    // Only capacity nodes below: a chevron, but hidden counts.
    const auto caps = OutlineRow::childCounts(index, index.find("caps"));
    EXPECT_EQ(caps, (OutlineRow::ChildCounts{0, 0}));
    // The volume and the three capacity kinds count as neither files nor folders. With both
    // numbers 0 the counts are hidden, while the children themselves still exist.
    EXPECT_FALSE(caps.shown());
    EXPECT_FALSE(index.children(index.find("caps")).empty());
    EXPECT_TRUE((OutlineRow::ChildCounts{0, 3}.shown()));
    EXPECT_EQ(OutlineRow::countsText({3, 12}), "3 / 12");
}

// A folder's row counts the files listed on its level, never those inside a subfolder a roll-up
// folds or the list does not show; a folder holding more than it lists says so in the tooltip.
TEST(OutlineRowContentTest, ChildCountsHoldOnlyTheFilesOnTheLevel) {
    // Sets the number of files a node stands for, which may be more than the list has nodes for.
    const auto counted = [](ScanNode node, std::int64_t files) {
        node.fileCount = files;
        return node;
    };
    const Nodes nodes{
        // 2,001 files: 2 listed beside a roll-up that folds a subfolder of 1,990 files and 9 files.
        counted(outlineNode("pakete", "root", 10), 2'001),
        counted(outlineNode("gross", "pakete", 5, NodeKind::file), 1),
        counted(outlineNode("klein", "pakete", 1, NodeKind::file), 1),
        counted(outlineNode("aggregate-pakete", "pakete", 4, NodeKind::rollUp), 1'999),
        // 3 files on its level beside two subfolders of 10 and 4 files, all listed.
        counted(outlineNode("src", "root", 10), 17), counted(outlineNode("a", "src", 5), 10),
        counted(outlineNode("b", "src", 3), 4), counted(outlineNode("main.c", "src", 1, NodeKind::file), 1),
        counted(outlineNode("util.c", "src", 1, NodeKind::file), 1),
        counted(outlineNode("util.h", "src", 1, NodeKind::file), 1),
        // One file listed beside a subfolder the list does not show (below the visual depth).
        counted(outlineNode("einer", "root", 10), 6), counted(outlineNode("readme", "einer", 1, NodeKind::file), 1),
        // A folder the scan kept no child of: nothing listed on its level.
        counted(outlineNode("tief", "root", 10), 40),
        // A count below its listed files (a list made without counts) keeps the listed ones.
        counted(outlineNode("ohne", "root", 10), 0), outlineNode("x", "ohne", 1, NodeKind::file),
        outlineNode("y", "ohne", 1, NodeKind::symlink)};
    // The counts are listed files, listed subfolders, and whether the folder holds files on its
    // level that are not listed one by one; that last flag picks the tooltip.
    struct Case {
        const char* id;
        OutlineRow::ChildCounts counts;
        std::string tooltip;
    };
    const std::string listed = "Dateien / Unterordner auf dieser Ebene";
    const std::string withUnlisted =
        "Dateien / Unterordner auf dieser Ebene, ohne die nicht einzeln erfassten Elemente";
    // For src, 17 files less the 10 and 4 inside its subfolders leave 3, just the listed ones, so
    // the flag is false. For einer, 6 files face a single listed one. For pakete, the 2 listed
    // files and the roll-up's 1,999 do add up to 2,001, but files in a roll-up are not listed
    // singly, so the flag is true.
    const std::vector<Case> cases = {
        {"pakete", {2, 0, true}, withUnlisted}, {"src", {3, 2, false}, listed},
        {"einer", {1, 0, true}, withUnlisted},  {"tief", {0, 0, true}, withUnlisted},
        {"ohne", {2, 0, false}, listed},        {"aggregate-pakete", {0, 0, false}, listed},
    };
    const auto index = OutlineIndex::build(share(nodes), std::nullopt, TreemapSizeMode::logical);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const auto counts = OutlineRow::childCounts(index, index.find(c.id));
        EXPECT_EQ(counts, c.counts);
        EXPECT_EQ(OutlineRow::countsTooltip(counts), c.tooltip);
    }
    EXPECT_EQ(OutlineRow::countsText(OutlineRow::childCounts(index, index.find("pakete"))), "2 / 0");
    // The flag alone does not bring the counts into view: tief has 40 files but none listed, and 0
    // / 0 stays hidden.
    EXPECT_FALSE(OutlineRow::childCounts(index, index.find("tief")).shown());
}

// Every share of the outline in the window's one locale: the threshold text too.
TEST(OutlineRowContentTest, PercentTextInTheLocale) {
    // The decimal separator comes first, then the grouping one. Percentages use only the first:
    // 100000,0 % has no grouping.
    const NumberLocale german{",", "."};
    const NumberLocale english{".", ","};
    struct Case {
        std::int64_t bytes, total;
        std::string german, english;
    };
    // From 10 % on there is one decimal, below that two, and under 0.1 % the threshold text. A
    // total of 0 also gives the threshold text instead of dividing, and a share above 100 % is not
    // cut off.
    const std::vector<Case> cases = {
        {677, 1'000, "67,7 %", "67.7 %"},
        {314, 10'000, "3,14 %", "3.14 %"},
        {1, 10'000, "< 0,1 %", "< 0.1 %"},
        {5, 0, "< 0,1 %", "< 0.1 %"},
        {1'000'000, 1'000, "100000,0 %", "100000.0 %"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.german);
        EXPECT_EQ(OutlineRow::percentText(c.bytes, c.total, german), c.german);
        EXPECT_EQ(OutlineRow::percentText(c.bytes, c.total, english), c.english);
    }
}

TEST(OutlineRowContentTest, PercentTextFillAndColourByShare) {
    struct Case {
        std::int64_t bytes, total;
        std::string text;
        double fill;
        bool white;
    };
    // The fill is the share of 84 points with a minimum of 2: 1 of 1,000 would be 0.084 points
    // wide and is drawn as 2. Text on the fill turns white only above 55 %. 9,999 of 100,000 reads
    // "10.00 %" because the number of decimals follows the unrounded 9.999 %. Zero and negative
    // bytes end at the threshold text and the minimum fill.
    const std::vector<Case> cases = {
        {55, 100, "55.0 %", 84 * 0.55, false}, {56, 100, "56.0 %", 84 * 0.56, true},
        {1, 10, "10.0 %", 8.4, false},         {9'999, 100'000, "10.00 %", 84 * 0.09999, false},
        {1, 1'000, "0.10 %", 2, false},        {1, 1'001, "< 0.1 %", 2, false},
        {5, 0, "< 0.1 %", 2, false},           {0, 100, "< 0.1 %", 2, false},
        {100, 100, "100.0 %", 84, true},       {-5, 100, "< 0.1 %", 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bytes) + "/" + std::to_string(c.total));
        EXPECT_EQ(OutlineRow::percentText(c.bytes, c.total, NumberLocale::posix()), c.text);
        EXPECT_NEAR(OutlineRow::fillWidth(c.bytes, c.total), c.fill, 1e-9);
        EXPECT_EQ(OutlineRow::percentOnFill(c.bytes, c.total), c.white);
    }
}

TEST(OutlineRowContentTest, SymbolByKindThenCategory) {
    // One node is changed step by step, so each check also carries what the earlier ones set.
    ScanNode n = outlineNode("n", "root", 1);
    EXPECT_EQ(OutlineRow::symbol(n, false), "folder");
    EXPECT_EQ(OutlineRow::symbol(n, true), "folder.fill");
    n.kind = NodeKind::package;
    EXPECT_EQ(OutlineRow::symbol(n, false), "shippingbox.fill");
    // The second argument switches the symbol of a directory only; a package looks the same either
    // way.
    EXPECT_EQ(OutlineRow::symbol(n, true), "shippingbox.fill");
    n.kind = NodeKind::symlink;
    EXPECT_EQ(OutlineRow::symbol(n, false), "arrow.triangle.turn.up.right.circle");
    n.kind = NodeKind::capacityPurgeable;
    n.category = FileCategory::freeSpace;
    EXPECT_EQ(OutlineRow::symbol(n, false), "circle.dashed");
    // For a file the kind no longer decides: the same kind gives two symbols below as the category
    // changes.
    n.kind = NodeKind::file;
    n.category = FileCategory::developer;
    EXPECT_EQ(OutlineRow::symbol(n, false), "chevron.left.forwardslash.chevron.right");
    n.category = FileCategory::photos;
    EXPECT_EQ(OutlineRow::symbol(n, false), "photo.fill");
}

TEST(OutlineRowContentTest, SelectionWashWinsOverHover) {
    QColor wash = AppTheme::indigo();
    wash.setAlphaF(0.18f);
    // The first flag is the selection, the second the hover. With both set the result is the plain
    // wash, not a mix with the hover colour.
    EXPECT_EQ(OutlineRow::rowBackground(true, true, ColorScheme::dark), wash);
    EXPECT_EQ(OutlineRow::rowBackground(false, true, ColorScheme::dark), QColor::fromRgbF(0.125f, 0.125f, 0.125f));
    EXPECT_EQ(OutlineRow::rowBackground(false, true, ColorScheme::light), QColor::fromRgbF(0.978f, 0.984f, 0.992f));
    // A row that is neither selected nor hovered is fully transparent, so the canvas behind it
    // shows.
    EXPECT_EQ(OutlineRow::rowBackground(false, false, ColorScheme::light).alpha(), 0);
}

TEST(OutlineRowLayoutTest, PositionsFollowDepthAndMeasuredTexts) {
    // The arguments are the row's width, the depth, and the measured widths of name, counts and
    // size.
    const auto layout = OutlineRow::Layout::compute(600, 2, 80, 30, 50);
    // 12 points of margin plus 16 for each of the two levels puts the chevron at 44. Chevron and
    // icon are 14 wide with gaps of 8, so the icon starts at 66 and the name at 88.
    EXPECT_DOUBLE_EQ(layout.chevron.left(), 12 + 32);
    EXPECT_DOUBLE_EQ(layout.chevron.width(), 14);
    EXPECT_DOUBLE_EQ(layout.icon.left(), 44 + 14 + 8);
    EXPECT_DOUBLE_EQ(layout.name.left(), 66 + 14 + 8);
    EXPECT_DOUBLE_EQ(layout.name.width(), 80);
    EXPECT_DOUBLE_EQ(layout.counts.left(), 88 + 80 + 8);
    // The bar is placed from the right edge, at 600 − 12 − 84 = 504, whatever the depth. The size
    // text ends 8 points before it, at 496.
    EXPECT_EQ(layout.bar, QRectF(600 - 12 - 84, 3, 84, 18));
    EXPECT_DOUBLE_EQ(layout.size.right(), layout.bar.left() - 8);
    // A narrow row clips the name, keeps the spacer's minimum and the counts beside it.
    const auto narrow = OutlineRow::Layout::compute(300, 0, 500, 30, 50);
    // Between counts and size lie a gap of 8, a spacer of at least 12 and another gap of 8. With
    // size and counts at their full 50 and 30, the size starts at 146 and the counts at 88, which
    // leaves the name 24 of the 500 points it asked for.
    EXPECT_DOUBLE_EQ(narrow.counts.right() + 8 + 12 + 8, narrow.size.left());
    // A counts width of 0 stands for hidden counts and gives an empty rectangle.
    EXPECT_TRUE(OutlineRow::Layout::compute(600, 0, 80, 0, 50).counts.isEmpty());
}

} // namespace
} // namespace quorvane::app
