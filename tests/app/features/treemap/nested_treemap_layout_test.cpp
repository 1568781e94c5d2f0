/*
 * Checks how a flat list of scan nodes becomes a nested map of rectangles. The tests build a node
 * list, pass it to compute with a zoom, size basis, view mode and extent, then read placements,
 * tileRects and nodeFor, which run parallel by position, and the index that later layouts of the
 * same list may share. Nodes are tied together by parentID alone, and "root" stands for the top
 * although the hand-made lists hold no node with that id. One test scans a real mounted file
 * system; the others need no disk.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>

#include "app/features/shared/memo_box.h"
#include "app/features/treemap/nested_treemap_layout.h"
#include "engine/scan/native_file_scanner.h"
#include "engine/support/cancellation.h"
#include "support/scan_fixture.h"
#include "support/temp_tree.h"
#include "support/tmpfs_mount.h"

namespace quorvane::app {
namespace {

namespace NTL = NestedTreemapLayout;

ScanNode node(std::string id, std::optional<std::string> parent, NodeKind kind, std::int64_t logical,
              std::int64_t allocated) {
    ScanNode n;
    // The id is copied here before the next line moves it into the name; the other way round the
    // node would keep a moved-from id.
    n.id = id;
    n.name = std::move(id);
    n.parentID = std::move(parent);
    n.kind = kind;
    n.sizes.logicalBytes = logical;
    n.sizes.allocatedBytes = allocated;
    return n;
}

// A chain of folders five deep, each holding a big file next to the next folder, plus free space.
std::shared_ptr<const std::vector<ScanNode>> deepTree() {
    std::vector<ScanNode> nodes;
    std::string parent = "root";
    for (int level = 0; level < 5; ++level) {
        const std::string folder = "d" + std::to_string(level);
        // Sizes halve per level: d0 has 2^40 bytes and d1 has 2^39. Inside d0 the files take 2^39
        // and 2^38 and d1 another 2^39, five quarters of d0's own figure, so children here do not
        // add up to their parent.
        const std::int64_t bytes = std::int64_t{1} << (40 - level);
        nodes.push_back(node(folder, parent, NodeKind::directory, bytes, bytes));
        nodes.push_back(node(folder + "-f", folder, NodeKind::file, bytes / 2, bytes / 2));
        nodes.push_back(node(folder + "-g", folder, NodeKind::file, bytes / 4, bytes / 4));
        // Set only after both files are added, so they stay in this folder and the next folder
        // hangs from it: d1 gets the parent d0.
        parent = folder;
    }
    // Free space carries no logical bytes, so a logical layout can show this node only by
    // measuring it in allocated bytes.
    nodes.push_back(node("free", "root", NodeKind::capacityFree, 0, std::int64_t{1} << 39));
    return std::make_shared<const std::vector<ScanNode>>(std::move(nodes));
}

TEST(NestedTreemapLayout, KeyJoinsRevisionZoomBasisModeAndWholePoints) {
    // A missing zoom leaves its field empty but keeps both bars. Fractions are cut, not rounded:
    // 812.6 gives 812, where rounding would give 813.
    EXPECT_EQ(NTL::layoutKey(7, std::nullopt, TreemapSizeMode::physical, TreemapViewMode::hierarchical, 812.6, 540.2),
              "7||Physische Größe|Treemap|812x540");
    EXPECT_EQ(NTL::layoutKey(3, "node-12", TreemapSizeMode::logical, TreemapViewMode::flat, 640.9, 480.0),
              "3|node-12|Logische Größe|Flache Treemap|640x480");
}

TEST(NestedTreemapLayout, MemoReusesWithinAWholePointAndHoldsOnlyTheLatest) {
    MemoBox<int> memo;
    int calls = 0;
    auto at = [&](double w, double h) {
        // The callback returns the running count, so the number that comes back tells which
        // computation made it; a reused entry returns an old number.
        return memo.value(
            NTL::layoutKey(1, std::nullopt, TreemapSizeMode::logical, TreemapViewMode::hierarchical, w, h),
            [&] { return ++calls; });
    };
    EXPECT_EQ(at(812.6, 540.2), 1);
    // Both sides still cut to 812x540, so the key matches and the callback does not run. The width
    // 813.0 below is the first to change the key.
    EXPECT_EQ(at(812.9, 540.9), 1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(at(813.0, 540.9), 2);
    EXPECT_EQ(at(812.6, 540.2), 3); // one entry: going back recomputes
    EXPECT_EQ(memo.computations(), 3u);
}

TEST(NestedTreemapLayout, HierarchicalNestsThreeLevelsFlatOnlyTheDirectChildren) {
    const auto nodes = deepTree();
    const auto nested =
        NTL::compute({nodes, std::nullopt, TreemapSizeMode::logical, TreemapViewMode::hierarchical, 1440, 940});
    ASSERT_FALSE(nested.placements.empty());
    std::int64_t deepest = 0;
    std::set<std::int64_t> containerDepths;
    for (const auto& p : nested.placements) {
        deepest = std::max(deepest, p.depth);
        if (p.isContainer) containerDepths.insert(p.depth);
    }
    // d0, d1 and d2 become containers at depths 0 to 2. d3 is still placed at depth 3, but as a
    // leaf although it has children, and d4 is not reached.
    EXPECT_EQ(containerDepths, (std::set<std::int64_t>{0, 1, 2}));
    EXPECT_EQ(deepest, 3);

    const auto flat = NTL::compute({nodes, std::nullopt, TreemapSizeMode::logical, TreemapViewMode::flat, 1440, 940});
    std::set<std::string> ids;
    for (const auto& p : flat.placements) {
        EXPECT_FALSE(p.isContainer);
        EXPECT_EQ(p.depth, 0);
        ids.insert(p.id);
    }
    EXPECT_EQ(ids, (std::set<std::string>{"d0", "free"}));

    // The zoomed folder becomes the top of the map, so its own children fill it and "free", a
    // child of root, drops out.
    const auto zoomed = NTL::compute({nodes, "d1", TreemapSizeMode::logical, TreemapViewMode::flat, 600, 400});
    ids.clear();
    for (const auto& p : zoomed.placements) ids.insert(p.id);
    EXPECT_EQ(ids, (std::set<std::string>{"d2", "d1-f", "d1-g"}));
}

TEST(NestedTreemapLayout, ValueRuleAndRootBytes) {
    const ScanNode free = node("free", "root", NodeKind::capacityFree, 1, 500);
    const ScanNode purgeable = node("p", "root", NodeKind::capacityPurgeable, 7, 300);
    const ScanNode file = node("f", "root", NodeKind::file, 10, 4096);
    // Free space counts its allocated bytes even in logical mode, so this is 500 and not 1.
    // Purgeable space follows the chosen basis like a file does.
    EXPECT_EQ(NTL::value(free, TreemapSizeMode::logical), 500);
    EXPECT_EQ(NTL::value(purgeable, TreemapSizeMode::logical), 7);
    EXPECT_EQ(NTL::value(file, TreemapSizeMode::logical), 10);
    EXPECT_EQ(NTL::value(file, TreemapSizeMode::physical), 4096);

    // Only direct children of root count towards the total: "child" hangs from "f" and "orphan"
    // has no parent, so neither adds its 9 bytes.
    std::vector<ScanNode> nodes{free, purgeable, file, node("child", "f", NodeKind::file, 9, 9),
                                node("orphan", std::nullopt, NodeKind::file, 9, 9)};
    EXPECT_EQ(NTL::rootBytes(nodes), 500 + 300 + 4096);
    const auto zoomed = NTL::compute({std::make_shared<const std::vector<ScanNode>>(nodes), "f",
                                      TreemapSizeMode::logical, TreemapViewMode::hierarchical, 300, 200});
    // The total is in allocated bytes and ignores both zoom and basis: the map shows only the 9
    // bytes inside "f", yet rootBytes stays 4896.
    EXPECT_EQ(zoomed.rootBytes, 500 + 300 + 4096);

    // The sum stops at the largest value: (max - 5) + 10 would overflow a signed integer, which is
    // undefined in C++.
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(NTL::rootBytes({node("a", "root", NodeKind::file, 0, max - 5), node("b", "root", NodeKind::file, 0, 10)}),
              max);
}

TEST(NestedTreemapLayout, TheFirstOfARepeatedIdentifierWins) {
    auto nodes = std::make_shared<const std::vector<ScanNode>>(std::vector<ScanNode>{
        node("a", "root", NodeKind::file, 100, 100), node("a", "root", NodeKind::directory, 50, 50)});
    const auto result =
        NTL::compute({nodes, std::nullopt, TreemapSizeMode::logical, TreemapViewMode::hierarchical, 200, 100});
    ASSERT_NE(result.node("a"), nullptr);
    EXPECT_EQ(result.node("a")->kind, NodeKind::file);
    EXPECT_EQ(result.node("missing"), nullptr);
}

TEST(NestedTreemapLayout, LayoutsOfTheSameNodesShareTheirIndex) {
    const auto nodes = deepTree();
    const NTL::Request first{nodes, std::nullopt, TreemapSizeMode::logical, TreemapViewMode::hierarchical, 800, 500};
    const auto made = NTL::compute(first);
    ASSERT_NE(made.index, nullptr);
    struct Case {
        std::optional<std::string> zoom;
        TreemapViewMode mode;
        double width;
    };
    for (const Case& c : {Case{std::nullopt, TreemapViewMode::hierarchical, 800},
                          Case{"d1", TreemapViewMode::flat, 300}, Case{"d0", TreemapViewMode::hierarchical, 1200}}) {
        NTL::Request request{nodes, c.zoom, TreemapSizeMode::physical, c.mode, c.width, 400};
        const auto fresh = NTL::compute(request);
        // This index came from an unzoomed logical layout 800 wide. It depends on the node list
        // alone, so it also serves physical sizes, other zooms and other widths.
        request.index = made.index;
        const auto shared = NTL::compute(request);
        EXPECT_EQ(shared.index, made.index);
        EXPECT_EQ(shared.placements, fresh.placements);
        // nodeFor holds pointers, so equality means that both layouts refer to the very same node
        // objects, not just to equal ones.
        EXPECT_EQ(shared.nodeFor, fresh.nodeFor);
        EXPECT_EQ(shared.rootBytes, fresh.rootBytes);
    }
    // An index of other nodes, even equal ones, is not taken: the layout makes one of its own.
    NTL::Request other = first;
    // The copy has the same content at another address, which shows that an index is matched by
    // the identity of its list and not by value.
    other.nodes = std::make_shared<const std::vector<ScanNode>>(*nodes);
    other.index = made.index;
    const auto remade = NTL::compute(other);
    EXPECT_NE(remade.index, made.index);
    EXPECT_EQ(remade.placements, made.placements);
    ASSERT_FALSE(remade.nodeFor.empty());
    // The pointer has to lead into the list this request carries; d0 comes first in both lists, so
    // only the address tells them apart.
    EXPECT_EQ(remade.nodeFor.front(), &(*other.nodes)[0]);
}

TEST(NestedTreemapLayout, HitsTheDeepestInsetTileAndTheContainerInTheGap) {
    // One folder holding two equal files side by side, laid out at depth 0 and 1.
    auto nodes = std::make_shared<const std::vector<ScanNode>>(std::vector<ScanNode>{
        node("dir", "root", NodeKind::directory, 200, 200), node("left", "dir", NodeKind::file, 100, 100),
        node("right", "dir", NodeKind::file, 100, 100)});
    const auto result =
        NTL::compute({nodes, std::nullopt, TreemapSizeMode::logical, TreemapViewMode::hierarchical, 400, 300});
    ASSERT_EQ(result.placements.size(), 3u);
    ASSERT_TRUE(result.placements[0].isContainer);
    // At depth 0 the tile is inset by 1.5 on each side: 400 - 3 = 397 and 300 - 3 = 297.
    EXPECT_EQ(result.tileRects[0], QRectF(1.5, 1.5, 397, 297));
    const QRectF left = result.tileRects[1];
    const QRectF right = result.tileRects[2];
    // Strictly less, so there is a real gap between the files; its midpoint is probed below and
    // must fall through to the folder behind.
    ASSERT_LT(left.right(), right.left());
    auto idAt = [&](QPointF point) -> std::string {
        const auto index = result.hit(point);
        return index ? result.placements[*index].id : std::string("-");
    };
    EXPECT_EQ(idAt(left.center()), "left");
    EXPECT_EQ(idAt(right.center()), "right");
    EXPECT_EQ(idAt(QPointF((left.right() + right.left()) / 2, left.center().y())), "dir");
    EXPECT_EQ(idAt(QPointF(20, 5)), "dir");  // the header band
    EXPECT_EQ(idAt(QPointF(0.5, 0.5)), "-"); // the outer inset
    // The folder's tile ends at 1.5 + 397 = 398.5, so this point lies in the right inset and hits
    // nothing.
    EXPECT_EQ(idAt(QPointF(399.5, 150)), "-");
    EXPECT_EQ(idAt(QPointF(-3, 10)), "-");
}

// A volume of its own holding a 2 GB sparse image beside 1 MB of plain data, scanned at its mount
// point: in either size basis the free tile's area is its bytes against the measure the folders are
// drawn by. Beside logical folders it once took its share of the allocated bytes: nearly the whole map.
TEST(NestedTreemapLayout, TheFreeTileSharesTheFoldersSizeBasisOverASparseFile) {
    // GTEST_SKIP returns from the test body, so without the needed rights nothing below runs.
    if (!quorvane::test::TmpfsMount::canMount()) GTEST_SKIP() << "mounting a tmpfs needs root";
    quorvane::test::TempTree tree;
    // Declared after the tree and therefore destroyed before it, as the mount point lies inside
    // the tree's directory.
    const quorvane::test::TmpfsMount mount(tree.mkdir("vol"), "size=16m");
    // The image fits on a 16 MB volume because a sparse file's holes take up no blocks; only its
    // logical size is 2 GB.
    tree.sparse("vol/images/disk.img", 2'000'000'000);
    tree.write("vol/docs/plain.bin", quorvane::test::patternedContents('d', 1'000'000));
    NativeScanCancellation token;
    const ScanSnapshot snapshot = NativeFileScanner::scan(mount.path(), quorvane::test::scanOptions(), token);
    const auto nodes = std::make_shared<const std::vector<ScanNode>>(snapshot.nodes);
    const auto free =
        std::find_if(nodes->begin(), nodes->end(), [](const ScanNode& n) { return n.kind == NodeKind::capacityFree; });
    ASSERT_NE(free, nodes->end()) << "the scan of a mount point shows its free space";
    const double freeBytes = static_cast<double>(free->sizes.allocatedBytes);

    struct Case {
        TreemapSizeMode mode;
        TreemapViewMode view;
    };
    for (const Case c : {Case{TreemapSizeMode::physical, TreemapViewMode::hierarchical},
                         Case{TreemapSizeMode::logical, TreemapViewMode::hierarchical},
                         Case{TreemapSizeMode::logical, TreemapViewMode::flat}}) {
        SCOPED_TRACE(std::string(rawValue(c.mode)) + " " + std::string(rawValue(c.view)));
        double folders = 0;
        for (const ScanNode& n : *nodes) {
            // parentID is optional, and an empty one compares unequal to "root", so nodes without
            // a parent are left out of the sum.
            if (n.parentID == "root" && n.kind != NodeKind::capacityFree) {
                folders += static_cast<double>(NTL::value(n, c.mode));
            }
        }
        const auto result = NTL::compute({nodes, std::nullopt, c.mode, c.view, 1000, 600});
        const auto placed = std::find_if(result.placements.begin(), result.placements.end(),
                                         [&](const auto& p) { return p.id == free->id; });
        ASSERT_NE(placed, result.placements.end());
        // The share is taken from the placement's rectangle; the drawn tile is inset, and its
        // smaller area would miss the tolerance of 1e-9.
        const double share = placed->rect.width * placed->rect.height / (1000.0 * 600.0);
        EXPECT_NEAR(share, freeBytes / (folders + freeBytes), 1e-9);
        // In logical bytes at most about 16.8 MB stand beside 2001 MB, under 0.9 %. In blocks the
        // image nearly vanishes, and roughly 15.8 MB free beside 1 MB used gives about 94 %.
        if (c.mode == TreemapSizeMode::logical) {
            EXPECT_LT(share, 0.01) << "16 MB free beside 2 GB of logical bytes";
        } else {
            EXPECT_GT(share, 0.8) << "16 MB free beside 1 MB of blocks";
        }
        // The tile's own caption still reads its share of the volume's blocks.
        EXPECT_EQ(result.rootBytes, NTL::rootBytes(*nodes));
    }
}

TEST(NestedTreemapLayout, EmptyInputsGiveNoPlacements) {
    // Three ways to have nothing to draw: no node list, a map of zero width, and a zoom into a
    // file, which exists but has no children.
    EXPECT_TRUE(NTL::compute({nullptr, std::nullopt, TreemapSizeMode::logical, TreemapViewMode::hierarchical, 400, 300})
                    .placements.empty());
    EXPECT_TRUE(
        NTL::compute({deepTree(), std::nullopt, TreemapSizeMode::logical, TreemapViewMode::hierarchical, 0, 300})
            .placements.empty());
    EXPECT_TRUE(NTL::compute({deepTree(), "d4-f", TreemapSizeMode::logical, TreemapViewMode::hierarchical, 400, 300})
                    .placements.empty());
}

} // namespace
} // namespace quorvane::app
