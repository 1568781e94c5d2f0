/*
 * Runs one scan fixture, pakete(), through the treemap, outline, Sankey, type bar and type cluster
 * layouts and then through the type filter, and holds the results against sizes read from the
 * snapshot itself. trueShare gives the expected share of the large file in either size mode, and
 * each layout gets its own copy of the nodes or reads the snapshot directly. The first test pins
 * down the fixture that the others rely on. The filter tests build a workspace model, toggle
 * categories on its view state and then read the visible nodes back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>

#include "app/features/outline/outline_index.h"
#include "app/features/outline/outline_row.h"
#include "app/features/sankey/sankey_model.h"
#include "app/features/treemap/nested_treemap_layout.h"
#include "app/features/type_bars/type_bars_layout.h"
#include "app/features/type_clusters/type_cluster_layout.h"
#include "app_core_fixture.h"
#include "pakete_fixture.h"

// The views over a folder whose scan keeps 79 of its 2,001 files one by one: each lays the folder
// out by its true size, so the large file takes two thirds of it, and their type figures add up to it.
namespace quorvane::app {
namespace {

using test::pakete;

// Tests that loop over both modes compare with the node's own size in that mode and not with fixed
// byte counts, because allocated sizes depend on the disk.
constexpr TreemapSizeMode kModes[] = {TreemapSizeMode::logical, TreemapSizeMode::physical};

std::int64_t valueIn(TreemapSizeMode mode, const ScanNode& node) { return AnalyticViews::sizeValue(node, mode); }

// The large file's true share of its folder: two thirds of the logical bytes; of the allocated
// ones whatever the disk gave the two.
double trueShare(TreemapSizeMode mode) {
    const auto& f = pakete();
    // Both sizes become double before the division; dividing the integers would give 0 for a part
    // smaller than its whole.
    return static_cast<double>(valueIn(mode, f.node(f.largeID))) /
           static_cast<double>(valueIn(mode, f.node(f.folderID)));
}

// Each call copies the node list into a vector of its own, which the receiving layout can share
// and keep without tying itself to the fixture.
std::shared_ptr<const std::vector<ScanNode>> fixtureNodes() {
    return std::make_shared<const std::vector<ScanNode>>(pakete().snapshot.nodes);
}

// The sign is dropped, so a rectangle with a negative side still counts with a positive area.
double area(const Rect& r) { return std::abs(r.width * r.height); }

TEST(LargeFileShare, TheFixtureFoldsMostFilesIntoARollUp) {
    const auto& f = pakete();
    // The large file has 16,384,000 logical bytes and the 2,000 archives have 4,096 each, together
    // 8,192,000, so the share is 16,384,000 / 24,576,000.
    EXPECT_NEAR(trueShare(TreemapSizeMode::logical), 2.0 / 3.0, 1e-9);
    // parentID is optional, and an empty one compares unequal to the folder's identifier, so nodes
    // without a parent need no check of their own.
    const auto children = std::count_if(f.snapshot.nodes.begin(), f.snapshot.nodes.end(),
                                        [&](const ScanNode& n) { return n.parentID == f.folderID; });
    // The 79 files kept one by one and the one roll-up that holds the other 1,922.
    EXPECT_EQ(children, 80);
    EXPECT_TRUE(std::any_of(f.snapshot.nodes.begin(), f.snapshot.nodes.end(),
                            [&](const ScanNode& n) { return n.parentID == f.folderID && isRollUpNode(n); }));
}

TEST(LargeFileShare, TreemapAreaZoomedInAndNested) {
    const auto& f = pakete();
    for (const TreemapSizeMode mode : kModes) {
        SCOPED_TRACE(rawValue(mode));
        // A tile that was not placed counts as area 0, so a missing large file fails the
        // comparison below instead of reading past the end of the placements.
        const auto placedArea = [](const NestedTreemapLayout::Result& result, const std::string& id) {
            const auto it = std::find_if(result.placements.begin(), result.placements.end(),
                                         [&](const HierarchicalTreemapPlacement& p) { return p.id == id; });
            return it == result.placements.end() ? 0.0 : area(it->rect);
        };
        const NestedTreemapLayout::Result zoomed = NestedTreemapLayout::compute(
            {fixtureNodes(), f.folderID, mode, TreemapViewMode::hierarchical, 900, 600, nullptr});
        // In logical mode the tile should cover about 360,000 of the 540,000 square units. The
        // tolerance of 0.005 allows for 2,700 of them.
        EXPECT_NEAR(placedArea(zoomed, f.largeID) / (900.0 * 600.0), trueShare(mode), 0.005);

        // Nested in the folder's tile at the top level: of the area its children share.
        const NestedTreemapLayout::Result top = NestedTreemapLayout::compute(
            {fixtureNodes(), std::nullopt, mode, TreemapViewMode::hierarchical, 900, 600, nullptr});
        // The denominator is summed from the children's own tiles, because the folder's tile may
        // also hold space that no child gets.
        double children = 0;
        for (const HierarchicalTreemapPlacement& p : top.placements) {
            if (p.parentID == f.folderID) children += area(p.rect);
        }
        // Without a placed child the division below would have a zero denominator.
        ASSERT_GT(children, 0);
        EXPECT_NEAR(placedArea(top, f.largeID) / children, trueShare(mode), 0.005);
    }
}

TEST(LargeFileShare, OutlinePercentOfTheFolder) {
    const auto& f = pakete();
    const auto zoomed = OutlineIndex::build(fixtureNodes(), f.folderID, TreemapSizeMode::logical);
    const std::uint32_t large = zoomed.find(f.largeID);
    // The position is used to read a value next, so a file missing from the index has to stop the
    // test here.
    ASSERT_NE(large, OutlineIndex::kNoNode);
    // The decimal mark comes first, then the grouping mark: two thirds is shown rounded to one
    // decimal, with a comma.
    const NumberLocale german{",", "."};
    EXPECT_EQ(OutlineRow::percentText(zoomed.value(large), zoomed.totalBytes(), german), "66,7 %");
    // Zoomed in, the whole is the folder's recorded size, which includes the files folded into the
    // roll-up. Summing only the 79 listed files would make the large file's share too big.
    EXPECT_EQ(zoomed.totalBytes(), f.node(f.folderID).sizes.logicalBytes);
    // The folder lists 79 files on its level and folds the rest: the counts say the 79 and mark the
    // rest as not shown one by one (a roll-up may fold subfolders too); the roll-up is no subfolder.
    const auto top = OutlineIndex::build(fixtureNodes(), std::nullopt, TreemapSizeMode::logical);
    EXPECT_EQ(OutlineRow::childCounts(top, top.find(f.folderID)), (OutlineRow::ChildCounts{79, 0, true}));
    // The unzoomed outline gives the same percentage, as this folder accounts for all bytes of the
    // scan.
    EXPECT_EQ(OutlineRow::percentText(top.value(top.find(f.largeID)), top.totalBytes(), german), "66,7 %");
    for (const TreemapSizeMode mode : kModes) {
        const auto index = OutlineIndex::build(fixtureNodes(), f.folderID, mode);
        // These are plain ratios with no layout in between, so the tolerance can be far tighter
        // than for the treemap.
        EXPECT_NEAR(OutlineRow::share(index.value(index.find(f.largeID)), index.totalBytes()), trueShare(mode), 1e-9);
    }
}

TEST(LargeFileShare, SankeyCategoriesAddUpToTheFolder) {
    const auto& f = pakete();
    for (const TreemapSizeMode mode : kModes) {
        SCOPED_TRACE(rawValue(mode));
        const std::int64_t folder = valueIn(mode, f.node(f.folderID));
        // Once from the top level and once zoomed into the folder. Both must give the same
        // figures, since the folder holds everything that was scanned.
        for (const std::optional<std::string>& zoom : {std::optional<std::string>(), std::optional(f.folderID)}) {
            const SankeyModel::Flows flows = SankeyModel::flows(pakete().snapshot.nodes, zoom, mode);
            // Exactly two flows also means that no third one for unlisted bytes appears. The check
            // has to stop the test, because both entries are indexed below.
            ASSERT_EQ(flows.categories.size(), 2u);
            EXPECT_EQ(flows.categories[0].category, FileCategory::other); // gross.bin
            EXPECT_FALSE(flows.categories[0].unlisted);
            // An exact match shows that no byte of the roll-up slipped into this category,
            // although its files are not listed one by one.
            EXPECT_EQ(flows.categories[0].bytes, valueIn(mode, f.node(f.largeID)));
            EXPECT_EQ(flows.categories[1].category, FileCategory::archives);
            EXPECT_EQ(flows.categories[0].bytes + flows.categories[1].bytes, folder);
            EXPECT_EQ(flows.total, folder);
        }
        const SankeyModel model =
            SankeyModel::place(SankeyModel::flows(pakete().snapshot.nodes, std::nullopt, mode), QSizeF(900, 540));
        // The heights are compared with each other and not with the 540 of the canvas, so gaps
        // between the nodes do not disturb the share.
        const double large = model.node(SankeyModel::categoryID(FileCategory::other))->rect.height();
        const double small = model.node(SankeyModel::categoryID(FileCategory::archives))->rect.height();
        EXPECT_NEAR(large / (large + small), trueShare(mode), 0.001);
    }
}

TEST(LargeFileShare, TypeBarsAndClustersAddUpToTheFolder) {
    const auto& f = pakete();
    for (const TreemapSizeMode mode : kModes) {
        SCOPED_TRACE(rawValue(mode));
        const std::int64_t folder = valueIn(mode, f.node(f.folderID));
        const TypeBarRows rows = TypeBarRows::build(fixtureNodes(), std::nullopt, mode);
        // At the top level there is one row, for the one folder.
        ASSERT_EQ(rows.rows.size(), 1u);
        EXPECT_EQ(rows.rows[0].totalBytes, folder);
        ASSERT_EQ(rows.rows[0].segments.size(), 2u);
        EXPECT_EQ(rows.rows[0].segments[0],
                  (TypeBarRows::Segment{FileCategory::other, valueIn(mode, f.node(f.largeID)), false}));
        EXPECT_EQ(rows.rows[0].segments[0].bytes + rows.rows[0].segments[1].bytes, folder);

        for (const std::optional<std::string>& zoom : {std::optional<std::string>(), std::optional(f.folderID)}) {
            const TypeClusterLayout clusters = TypeClusterLayout::build(fixtureNodes(), zoom, mode, {900, 600});
            ASSERT_EQ(clusters.clusters().size(), 2u);
            std::int64_t total = 0;
            for (const auto& cluster : clusters.clusters()) {
                // An unlisted cluster would hold bytes whose category the roll-up does not know;
                // here its categories cover its whole size.
                EXPECT_FALSE(cluster.unlisted);
                total += cluster.totalBytes;
            }
            EXPECT_EQ(total, folder);
            const auto& archives = clusters.clusters()[1];
            EXPECT_EQ(archives.category, FileCategory::archives);
            // 78 archives one by one and the roll-up's part.
            ASSERT_EQ(archives.tiles.size(), 79u);
            // The roll-up is drawn as a single tile among the archives, so the tile count is 78 +
            // 1 and not 2,000.
            EXPECT_EQ(std::count_if(archives.tiles.begin(), archives.tiles.end(),
                                    [&](const auto& tile) { return isRollUpNode(clusters.node(tile)); }),
                      1);
        }
    }
}

// Choosing archives in the type filter keeps the roll-up with only its archives: the filtered view
// shows every byte of them and nothing else.
TEST(LargeFileShare, TypeFilterKeepsTheRollUpsPartOfTheChosenCategory) {
    const auto& f = pakete();
    // Declared before the model made from it, so it is destroyed after it.
    test::WorkspaceFixture workspace;
    auto model = workspace.make(f.snapshot);
    model->viewState().toggleCategory(FileCategory::archives);
    const std::vector<ScanNode>& visible = model->viewState().visibleNodes();
    std::int64_t logical = 0, files = 0;
    for (const ScanNode& node : visible) {
        if (node.parentID != f.folderID) continue;
        // The large file belongs to another category and has to disappear, while its siblings
        // stay.
        EXPECT_NE(node.id, f.largeID);
        logical += node.sizes.logicalBytes;
        files += node.fileCount;
        if (isRollUpNode(node)) {
            // The roll-up's category list must be narrowed along with its size, or a view that
            // reads the list would still show what was filtered out.
            ASSERT_EQ(node.categorySizes.size(), 1u);
            EXPECT_EQ(node.categorySizes[0].category, FileCategory::archives);
        }
    }
    // The single archives and the roll-up's remaining part together: 2,000 files of 4,096 bytes,
    // 8,192,000 in all. The count below adds up in the same way, 78 files and the 1,922 in the
    // roll-up.
    EXPECT_EQ(logical, 2000 * 4096);
    EXPECT_EQ(files, 2000);
}

// A folder shown without children of its own (at the visual depth) carries its categories on itself:
// the type filter keeps it with only the chosen category's part, as it keeps a roll-up's.
TEST(LargeFileShare, TypeFilterKeepsAChildlessFoldersPartOfTheChosenCategory) {
    const auto& f = pakete();
    // A copy, because the fixture is shared with the other tests and this one removes nodes.
    ScanSnapshot snapshot = f.snapshot;
    // Removing the children comes before looking up the folder, as erasing from a vector
    // invalidates iterators into it.
    std::erase_if(snapshot.nodes, [&](const ScanNode& node) { return node.parentID == f.folderID; });
    const auto folder = std::find_if(snapshot.nodes.begin(), snapshot.nodes.end(),
                                     [&](const ScanNode& node) { return node.id == f.folderID; });
    ASSERT_NE(folder, snapshot.nodes.end());
    // The two parts, 8,192,000 and 16,384,000 bytes, add up to the folder's logical size, so no
    // byte is left without a category.
    folder->categorySizes = {
        CategorySize{.category = FileCategory::archives,
                     .logicalBytes = 2000 * 4096,
                     .allocatedBytes = 2000 * 4096,
                     .fileCount = 2000},
        CategorySize{
            .category = FileCategory::other, .logicalBytes = 16'384'000, .allocatedBytes = 16'384'000, .fileCount = 1}};
    test::WorkspaceFixture workspace;
    auto model = workspace.make(snapshot);
    model->viewState().toggleCategory(FileCategory::archives);
    const std::vector<ScanNode>& visible = model->viewState().visibleNodes();
    const auto shown =
        std::find_if(visible.begin(), visible.end(), [&](const ScanNode& node) { return node.id == f.folderID; });
    ASSERT_NE(shown, visible.end());
    // The shown folder shrinks from 24,576,000 bytes to its archives, and its file count from
    // 2,001 to 2,000.
    EXPECT_EQ(shown->sizes.logicalBytes, 2000 * 4096);
    EXPECT_EQ(shown->fileCount, 2000);
    ASSERT_EQ(shown->categorySizes.size(), 1u);
    EXPECT_EQ(shown->categorySizes[0].category, FileCategory::archives);

    // The second toggle takes archives out of the choice again, so that only video is chosen. The
    // folder lists no video and must then vanish altogether instead of staying with a size of 0.
    model->viewState().toggleCategory(FileCategory::archives);
    model->viewState().toggleCategory(FileCategory::video);
    EXPECT_TRUE(std::none_of(model->viewState().visibleNodes().begin(), model->viewState().visibleNodes().end(),
                             [&](const ScanNode& node) { return node.id == f.folderID; }));
}

} // namespace
} // namespace quorvane::app
