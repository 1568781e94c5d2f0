/*
 * Checks how scan nodes become a flow diagram with folder bars on the left, category bars on the
 * right and ribbons between them. Most tests go through SankeyModel::build; some stop at flows,
 * which sums the bytes per folder and category before there is any geometry, and one passes such
 * flows on to place. Bytes a folder has but no listed file explains form a category of their own,
 * so several tests count on that extra bar. The node list holds folders first and then categories,
 * and the index checks rely on it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "app/features/sankey/sankey_model.h"
#include "app/features/shared/zoom_scope.h"
#include "ends_within.h"

namespace quorvane::app {
namespace {

// A negative allocated size means "same as logical", which leaves 0 free as a real value. The name
// differs from the ID, so a test can tell whether a title was taken from the right field.
ScanNode sankeyNode(std::string id, std::optional<std::string> parent, NodeKind kind, std::int64_t logical,
                    FileCategory category = FileCategory::other, std::int64_t allocated = -1) {
    ScanNode n;
    n.id = id;
    n.name = id + " name";
    n.parentID = std::move(parent);
    n.kind = kind;
    n.category = category;
    n.sizes.logicalBytes = logical;
    n.sizes.allocatedBytes = allocated < 0 ? logical : allocated;
    return n;
}

// Runs the whole way from nodes to placed bars. The default canvas of 900 by 540 is the one behind
// the worked heights below.
SankeyModel sankeyBuilt(const std::vector<ScanNode>& nodes, QSizeF size = {900, 540},
                        const std::optional<std::string>& zoomRoot = std::nullopt,
                        TreemapSizeMode mode = TreemapSizeMode::logical) {
    return SankeyModel::build(nodes, zoomRoot, mode, size);
}

// "a" (photos 300, video 100) and "b" (video 50 and 50 bytes it does not account for).
std::vector<ScanNode> sankeyTwoFolders() {
    return {sankeyNode("a", "root", NodeKind::directory, 400),
            sankeyNode("a1", "a", NodeKind::file, 300, FileCategory::photos),
            sankeyNode("a2", "a", NodeKind::file, 100, FileCategory::video),
            sankeyNode("b", "root", NodeKind::directory, 100),
            sankeyNode("b1", "b", NodeKind::file, 50, FileCategory::video)};
}

// Gives folders and categories in one list, so a single comparison covers which bars exist and
// their order in both columns.
std::vector<std::string> sankeyIDs(const SankeyModel& model) {
    std::vector<std::string> ids;
    for (const auto& node : model.nodes()) ids.push_back(node.id);
    return ids;
}

TEST(SankeyModel, BothSizeLimitsAreStrict) {
    // A width of exactly 320 or a height of exactly 200 yields nothing; one point more on both
    // sides yields a full model.
    EXPECT_TRUE(sankeyBuilt(sankeyTwoFolders(), {320, 600}).empty());
    EXPECT_TRUE(sankeyBuilt(sankeyTwoFolders(), {800, 200}).empty());
    const SankeyModel model = sankeyBuilt(sankeyTwoFolders(), {321, 201});
    EXPECT_FALSE(model.empty());
    EXPECT_FALSE(model.ribbons().empty());
}

TEST(SankeyModel, AZoomRootWithOnlyFilesShowsThemAsOneBar) {
    const std::vector<ScanNode> nodes{sankeyNode("top", "root", NodeKind::directory, 210),
                                      sankeyNode("f", "top", NodeKind::file, 210, FileCategory::photos)};
    const SankeyModel model = sankeyBuilt(nodes, {900, 540}, std::string("top"));
    // The file lies directly in the zoom root, so there is no subfolder to show. A bar with a
    // reserved ID stands in for the root's own files.
    EXPECT_EQ(sankeyIDs(model), (std::vector<std::string>{std::string(ZoomScope::kOwnFilesID), "category-photos"}));
    const SankeyModel::FlowNode& own = model.nodes().front();
    EXPECT_EQ(own.title, "Dateien in diesem Ordner");
    EXPECT_EQ(own.bytes, 210);
    EXPECT_TRUE(own.ownFiles);
    // The bar takes its category from its files, and photos is the only one here.
    EXPECT_EQ(own.category, FileCategory::photos);
    ASSERT_EQ(model.ribbons().size(), 1u);
    EXPECT_EQ(model.ribbons()[0].folderID, ZoomScope::kOwnFilesID);
    // A zoom root without files or folders still shows nothing.
    EXPECT_TRUE(sankeyBuilt(nodes, {900, 540}, std::string("f")).empty());
}

TEST(SankeyModel, AZoomedFoldersOwnFilesFlowBesideItsSubfoldersAndAddUpToIt) {
    const std::vector<ScanNode> nodes{sankeyNode("big", "root", NodeKind::directory, 493),
                                      sankeyNode("movie", "big", NodeKind::file, 300, FileCategory::video),
                                      sankeyNode("backup", "big", NodeKind::directory, 52),
                                      sankeyNode("old", "backup", NodeKind::file, 52, FileCategory::backups),
                                      sankeyNode("photo", "big", NodeKind::file, 141, FileCategory::photos)};
    const SankeyModel::Flows flows = SankeyModel::flows(nodes, std::string("big"), TreemapSizeMode::logical);
    ASSERT_EQ(flows.folders.size(), 2u);
    EXPECT_TRUE(flows.folders[0].ownFiles);
    // The movie and the photo lie directly in "big": 300 + 141 = 441. That is more than the 52 of
    // "backup", so the bar of own files comes first; it is ranked by size like a folder.
    EXPECT_EQ(flows.folders[0].bytes, 441);
    EXPECT_EQ(flows.folders[1].id, "backup");
    EXPECT_FALSE(flows.folders[1].ownFiles);
    EXPECT_EQ(flows.total, 493);
    std::int64_t categories = 0;
    for (const auto& category : flows.categories) categories += category.bytes;
    // Video 300, photos 141 and backups 52 add up to the folder's 493, so no byte is lost or
    // counted twice between the columns.
    EXPECT_EQ(categories, 493);
    // A level without files of its own has no such bar; the top level's files make one.
    const SankeyModel::Flows top = SankeyModel::flows(nodes, std::nullopt, TreemapSizeMode::logical);
    ASSERT_EQ(top.folders.size(), 1u);
    EXPECT_EQ(top.folders[0].id, "big");
    std::vector<ScanNode> withTopFile = nodes;
    withTopFile.push_back(sankeyNode("notes", "root", NodeKind::file, 7, FileCategory::documents));
    const SankeyModel::Flows topFiles = SankeyModel::flows(withTopFile, std::nullopt, TreemapSizeMode::logical);
    ASSERT_EQ(topFiles.folders.size(), 2u);
    EXPECT_TRUE(topFiles.folders[1].ownFiles);
    // The same rule holds without a zoom root: the 7 bytes directly under "root" rank behind the
    // 493 of "big".
    EXPECT_EQ(topFiles.folders[1].bytes, 7);
}

TEST(SankeyModel, NineLargestFoldersEqualOnesInNodeOrderThenCategoriesByTotal) {
    std::vector<ScanNode> nodes;
    // Twelve folders: f0 … f11 of sizes 10, 20, …, with f5 as large as f6 (70) and files of one byte.
    for (int i = 0; i < 12; ++i) {
        const std::string id = "f" + std::to_string(i);
        // Index 5 would give 60 by the formula; 70 makes it a tie with f6.
        nodes.push_back(sankeyNode(id, "root", NodeKind::directory, i == 5 ? 70 : 10 * (i + 1)));
        nodes.push_back(sankeyNode(id + "-doc", id, NodeKind::file, 1, FileCategory::documents));
    }
    // At 5000 bytes it would lead the list if it counted.
    nodes.push_back(sankeyNode("orphan", std::nullopt, NodeKind::directory, 5000)); // no parent: never shown
    const SankeyModel model = sankeyBuilt(nodes);
    // Nine bars go down to f3 with 40 bytes, which cuts f2, f1 and f0. The equal f5 and f6 keep
    // their order from the list. These nine folders hold 730 bytes with only 9 in listed files, so
    // the unlisted bar ranks before the documents.
    EXPECT_EQ(sankeyIDs(model), (std::vector<std::string>{"f11", "f10", "f9", "f8", "f7", "f5", "f6", "f4", "f3",
                                                          "category-unlisted", "category-documents"}));
    EXPECT_EQ(model.nodes()[0].title, "f11 name");
    // Folders fill the indexes 0 to 8, so 9 is the first category bar.
    EXPECT_EQ(model.nodes()[9].title, "nicht einzeln erfasst");
    EXPECT_TRUE(model.nodes()[9].unlisted);
    EXPECT_EQ(model.nodes()[10].title, "Dokumente");
    EXPECT_EQ(model.nodes()[10].symbol, "doc.text.fill");
    // Only category bars carry a symbol here; a folder bar has none.
    EXPECT_FALSE(model.nodes()[0].symbol);
    EXPECT_TRUE(model.nodes()[0].isFolder);
    EXPECT_FALSE(model.nodes()[9].isFolder);
}

TEST(SankeyModel, FlowsTheRemainderAndTheScales) {
    const SankeyModel model = sankeyBuilt(sankeyTwoFolders(), {900, 540});
    ASSERT_EQ(sankeyIDs(model),
              (std::vector<std::string>{"a", "b", "category-photos", "category-video", "category-unlisted"}));
    const auto& n = model.nodes();
    EXPECT_EQ(n[0].bytes, 400);
    EXPECT_EQ(n[1].bytes, 100); // 50 of video and a remainder of 50
    EXPECT_EQ(n[2].bytes, 300);
    EXPECT_EQ(n[3].bytes, 150);
    EXPECT_EQ(n[4].bytes, 50);
    EXPECT_EQ(n[4].title, "nicht einzeln erfasst");
    // Folder scale (540 − 24 − 10) / 500, category scale (540 − 24 − 20) / 500.
    EXPECT_DOUBLE_EQ(n[0].rect.height(), 506.0 / 500 * 400);
    EXPECT_EQ(n[0].rect, QRectF(12, 12, 170, n[0].rect.height()));
    EXPECT_DOUBLE_EQ(n[1].rect.top(), 12 + n[0].rect.height() + 10);
    EXPECT_DOUBLE_EQ(n[2].rect.height(), 496.0 / 500 * 300);
    // Margin 12 plus bar width 170 makes 182, so the right column mirrors the left one.
    EXPECT_EQ(n[2].rect.left(), 900 - 182);
    EXPECT_DOUBLE_EQ(n[3].rect.top(), 12 + n[2].rect.height() + 10);

    // Files that sum higher than the folder's own value add no remainder.
    std::vector<ScanNode> more = sankeyTwoFolders();
    // Entry 3 is "b". Its 40 bytes against 50 of listed video would leave −10, which must count as
    // no remainder, not as a negative flow.
    more[3].sizes.logicalBytes = 40;
    EXPECT_EQ(sankeyIDs(sankeyBuilt(more)), (std::vector<std::string>{"a", "b", "category-photos", "category-video"}));
}

// A roll-up beside a folder is a bar of its own that flows into the categories it knows of; what it
// knows no category of flows into the bar of unlisted bytes, never into "Sonstiges".
TEST(SankeyModel, ARollUpFlowsByItsPartsAndTheRestIntoTheUnlistedBar) {
    ScanNode rollUp = sankeyNode("aggregate-top", "root", NodeKind::rollUp, 90);
    // The roll-up has no files under it in the list, so its flows can only come from these sizes.
    // 60 of its 90 bytes have a category and 30 are left over.
    rollUp.categorySizes = {{FileCategory::archives, 60, 60, 12}};
    const std::vector<ScanNode> nodes{sankeyNode("a", "root", NodeKind::directory, 100),
                                      sankeyNode("a1", "a", NodeKind::file, 100, FileCategory::photos), rollUp};
    const SankeyModel::Flows flows = SankeyModel::flows(nodes, std::nullopt, TreemapSizeMode::logical);
    ASSERT_EQ(flows.folders.size(), 2u);
    EXPECT_EQ(flows.folders[1].id, "aggregate-top");
    ASSERT_EQ(flows.folders[1].flows.size(), 2u);
    EXPECT_EQ(flows.folders[1].flows[0].category, FileCategory::archives);
    EXPECT_EQ(flows.folders[1].flows[0].bytes, 60);
    EXPECT_TRUE(flows.folders[1].flows[1].unlisted);
    EXPECT_EQ(flows.folders[1].flows[1].bytes, 30);
    EXPECT_EQ(flows.total, 190);
    // Places flows that were already summed, so the bars below can be compared with the numbers
    // checked above.
    const SankeyModel model = SankeyModel::place(flows, {900, 540});
    EXPECT_EQ(sankeyIDs(model), (std::vector<std::string>{"a", "aggregate-top", "category-photos", "category-archives",
                                                          "category-unlisted"}));
    const SankeyModel::FlowNode& unlisted = model.nodes().back();
    EXPECT_TRUE(unlisted.unlisted);
    EXPECT_EQ(unlisted.title, "nicht einzeln erfasst");
    EXPECT_EQ(unlisted.bytes, 30);
    EXPECT_TRUE(unlisted.symbol);
    // Ribbons run in folder order and then in flow order, so the last one is the roll-up's
    // unlisted part.
    EXPECT_TRUE(model.ribbons().back().unlisted);
    EXPECT_EQ(model.ribbons().back().folderID, "aggregate-top");
}

TEST(SankeyModel, AZeroFolderGetsASixPointBarAndNoRibbonATinyFlowTwoPointEnds) {
    const std::vector<ScanNode> nodes{sankeyNode("big", "root", NodeKind::directory, 1'000'000),
                                      sankeyNode("big1", "big", NodeKind::file, 1'000'000, FileCategory::video),
                                      sankeyNode("tiny", "root", NodeKind::directory, 1),
                                      sankeyNode("tiny1", "tiny", NodeKind::file, 1, FileCategory::audio),
                                      sankeyNode("zero", "root", NodeKind::directory, 0)};
    const SankeyModel model = sankeyBuilt(nodes);
    ASSERT_EQ(sankeyIDs(model), (std::vector<std::string>{"big", "tiny", "zero", "category-video", "category-audio"}));
    // A bar of no bytes would have no height and could be neither seen nor hit. It is raised to 6
    // while its byte count stays 0.
    EXPECT_EQ(model.nodes()[2].rect.height(), 6);
    EXPECT_EQ(model.nodes()[2].bytes, 0);
    EXPECT_EQ(model.nodes()[4].rect.height(), 6);
    ASSERT_EQ(model.ribbons().size(), 2u);
    EXPECT_EQ(model.ribbons()[1].folderID, "tiny");
    // One byte in 1,000,001 comes to about 0.0005 points, so both ends are raised to 2.
    EXPECT_EQ(model.ribbons()[1].sourceHeight, 2);
    EXPECT_EQ(model.ribbons()[1].targetHeight, 2);
    // A folder without bytes has nothing to flow, so its bar stands alone.
    for (const auto& ribbon : model.ribbons()) EXPECT_NE(ribbon.folderID, "zero");
}

// One large folder beside many small ones in as many categories: the small bars raised to their
// least height still leave every bar inside the canvas.
TEST(SankeyModel, ManySmallBarsStayInsideTheCanvas) {
    // One kind for each small folder, so kinds needs as many entries as the loop has rounds.
    const FileCategory kinds[] = {FileCategory::photos,       FileCategory::video,    FileCategory::audio,
                                  FileCategory::documents,    FileCategory::archives, FileCategory::developer,
                                  FileCategory::applications, FileCategory::backups,  FileCategory::other};
    std::vector<ScanNode> nodes{sankeyNode("big", "root", NodeKind::directory, 100'000'000),
                                sankeyNode("big1", "big", NodeKind::file, 100'000'000, FileCategory::system)};
    for (int i = 0; i < 9; ++i) {
        const std::string id = "small" + std::to_string(i);
        // With "big" there are ten folders for nine places. The sizes rise with the index, so
        // small0 is the one left out.
        nodes.push_back(sankeyNode(id, "root", NodeKind::directory, 1'000 + i));
        nodes.push_back(sankeyNode(id + "f", id, NodeKind::file, 1'000 + i, kinds[i]));
    }
    for (const QSizeF size : {QSizeF(400, 201), QSizeF(900, 260), QSizeF(1300, 420)}) {
        SCOPED_TRACE(size.height());
        const SankeyModel model = sankeyBuilt(nodes, size);
        ASSERT_FALSE(model.empty());
        for (const auto& node : model.nodes()) {
            SCOPED_TRACE(node.id);
            EXPECT_GE(node.rect.top(), SankeyModel::kMargin - 1e-9);
            // At a height of 201, nine bars have 201 − 24 − 80 = 97 points to share. Eight small
            // ones at 6 take 48, which leaves 49 for "big". If it kept its share of nearly 97 as
            // well, the column would run past the bottom edge. The tiny tolerance only allows for
            // rounding.
            EXPECT_LE(node.rect.bottom(), size.height() - SankeyModel::kMargin + 1e-9);
            EXPECT_GE(node.rect.height(), SankeyModel::kMinBarHeight);
        }
        // The large bar takes what the small ones leave.
        EXPECT_GT(model.node("big")->rect.height(), size.height() / 5);
    }
}

TEST(SankeyModel, RibbonEndsStackFromEachBarsTopInFolderAndFlowOrder) {
    // Photos total 40 + 20 = 60 and video 20 + 30 = 50. Each folder feeds both categories, in
    // opposite orders, so stacking by folder and stacking by category give different results.
    const std::vector<ScanNode> nodes{sankeyNode("a", "root", NodeKind::directory, 60),
                                      sankeyNode("a1", "a", NodeKind::file, 40, FileCategory::photos),
                                      sankeyNode("a2", "a", NodeKind::file, 20, FileCategory::video),
                                      sankeyNode("b", "root", NodeKind::directory, 50),
                                      sankeyNode("b1", "b", NodeKind::file, 30, FileCategory::video),
                                      sankeyNode("b2", "b", NodeKind::file, 20, FileCategory::photos)};
    const SankeyModel model = sankeyBuilt(nodes, {1000, 600});
    const auto& r = model.ribbons();
    ASSERT_EQ(r.size(), 4u);
    // Looks the bar up by ID and follows the result at once, so the ID must exist in the model.
    const auto bar = [&](const std::string& id) { return model.node(id)->rect; };
    // a: photos then video; b: video then photos.
    EXPECT_EQ(r[0].category, FileCategory::photos);
    EXPECT_EQ(r[1].category, FileCategory::video);
    EXPECT_EQ(r[2].category, FileCategory::video);
    EXPECT_EQ(r[3].category, FileCategory::photos);
    EXPECT_DOUBLE_EQ(r[0].sourceTop, bar("a").top());
    EXPECT_DOUBLE_EQ(r[1].sourceTop, r[0].sourceTop + r[0].sourceHeight);
    EXPECT_DOUBLE_EQ(r[2].sourceTop, bar("b").top());
    EXPECT_DOUBLE_EQ(r[3].sourceTop, r[2].sourceTop + r[2].sourceHeight);
    // Inside a category bar, in folder order.
    EXPECT_DOUBLE_EQ(r[0].targetTop, bar("category-photos").top());
    // r[3] is the second ribbon into photos, though it is the last overall. Each category keeps
    // its own running offset, apart from those of the folders.
    EXPECT_DOUBLE_EQ(r[3].targetTop, r[0].targetTop + r[0].targetHeight);
    EXPECT_DOUBLE_EQ(r[1].targetTop, bar("category-video").top());
    EXPECT_DOUBLE_EQ(r[2].targetTop, r[1].targetTop + r[1].targetHeight);
    // The two ends, for 40 and 20 bytes, fill the bar for 60 exactly, with no gap and no overhang.
    EXPECT_DOUBLE_EQ(r[3].targetTop + r[3].targetHeight, bar("category-photos").bottom());
    // The outline runs between the bars' inner edges with control points 0.45 of the span in.
    const QPainterPath& path = r[0].path;
    // One move, a curve of three elements, a line down the target edge, a curve of three back, and
    // the closing line: 1 + 3 + 1 + 3 + 1.
    ASSERT_EQ(path.elementCount(), 9);
    // 182 is the right edge of the folder bars and 818 = 1000 − 182 the left edge of the category
    // bars, so the span is 636 and the first control point lies at 468.2.
    EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(182, r[0].sourceTop));
    EXPECT_EQ(QPointF(path.elementAt(1)), QPointF(182 + 636 * 0.45, r[0].sourceTop));
    EXPECT_EQ(QPointF(path.elementAt(3)), QPointF(818, r[0].targetTop));
    EXPECT_EQ(QPointF(path.elementAt(4)), QPointF(818, r[0].targetTop + r[0].targetHeight));
    // x = 500 is the middle of the span, where the symmetric upper curve is halfway between the
    // two tops. Adding half the ribbon's height gives a point well inside it.
    EXPECT_TRUE(path.contains(QPointF(500, (r[0].sourceTop + r[0].targetTop + r[0].sourceHeight) / 2)));
}

TEST(SankeyModel, SizeModeAndZoomRootChooseTheFolders) {
    // The two sizes rank the children differently: "y" leads by logical bytes with 20 to 10, "x"
    // by allocated bytes with 90 to 30.
    const std::vector<ScanNode> nodes{sankeyNode("top", "root", NodeKind::directory, 30, FileCategory::other, 120),
                                      sankeyNode("x", "top", NodeKind::directory, 10, FileCategory::other, 90),
                                      sankeyNode("y", "top", NodeKind::package, 20, FileCategory::other, 30),
                                      sankeyNode("y1", "y", NodeKind::file, 20, FileCategory::applications, 30)};
    // "x" has no listed files, so its bytes go to the unlisted bar. The categories therefore swap
    // places together with the folders when the mode changes.
    EXPECT_EQ(sankeyIDs(sankeyBuilt(nodes, {900, 540}, std::string("top"))),
              (std::vector<std::string>{"y", "x", "category-applications", "category-unlisted"}));
    EXPECT_EQ(sankeyIDs(sankeyBuilt(nodes, {900, 540}, std::string("top"), TreemapSizeMode::physical)),
              (std::vector<std::string>{"x", "y", "category-unlisted", "category-applications"}));
}

TEST(SankeyModel, TotalsSaturate) {
    // Adding two of these overflows a signed 64-bit integer, which is undefined behaviour in C++,
    // so each sum has to stop at the maximum.
    const std::int64_t most = std::numeric_limits<std::int64_t>::max();
    const std::vector<ScanNode> nodes{sankeyNode("a", "root", NodeKind::directory, most),
                                      sankeyNode("a1", "a", NodeKind::file, most, FileCategory::video),
                                      sankeyNode("a2", "a", NodeKind::file, most, FileCategory::video),
                                      sankeyNode("b", "root", NodeKind::directory, most),
                                      sankeyNode("b1", "b", NodeKind::file, most, FileCategory::video)};
    const SankeyModel model = sankeyBuilt(nodes);
    // Two folders and the video bar. The files of "a" are held at the folder's own size, so there
    // is no remainder and no unlisted bar.
    ASSERT_EQ(model.nodes().size(), 3u);
    EXPECT_EQ(model.nodes()[0].bytes, most);
    // The category collects three maximal files from two folders and still shows the maximum.
    EXPECT_EQ(model.nodes()[2].bytes, most);
    for (const auto& node : model.nodes()) {
        // Wrapped sums would turn a bar negative; held ones keep every bar finite and at least 6 high.
        EXPECT_TRUE(std::isfinite(node.rect.height()));
        EXPECT_GE(node.rect.height(), 6);
    }
}

TEST(SankeyModel, HitTestGrowsEachRectByTwoAndTakesTheFirst) {
    // The bars overlap on purpose. Grown by 2, the first covers y from 8 to 32 and the second from
    // 23 to 47, both with x from 8 to 182.
    std::vector<SankeyModel::FlowNode> nodes(2);
    nodes[0].id = "first";
    nodes[0].rect = QRectF(10, 10, 170, 20);
    nodes[1].id = "second";
    nodes[1].rect = QRectF(10, 25, 170, 20);
    EXPECT_EQ(SankeyModel::hitTest({8.5, 9}, nodes), "first");
    // y = 27 lies in both grown bars, and the earlier one in the list wins.
    EXPECT_EQ(SankeyModel::hitTest({100, 27}, nodes), "first");
    EXPECT_EQ(SankeyModel::hitTest({100, 46.5}, nodes), "second");
    // 47.5 is just past the second bar's grown edge at 47, and 7.5 below is just short of the left
    // edge at 8.
    EXPECT_EQ(SankeyModel::hitTest({100, 47.5}, nodes), std::nullopt);
    EXPECT_EQ(SankeyModel::hitTest({7.5, 20}, nodes), std::nullopt);
}

TEST(SankeyModel, AParentCycleOrARepeatedFolderEnds) {
    // a → b → a, and "a" listed a second time under itself.
    const std::vector<ScanNode> nodes{
        sankeyNode("a", "root", NodeKind::directory, 10), sankeyNode("b", "a", NodeKind::directory, 5),
        sankeyNode("a", "b", NodeKind::directory, 5), sankeyNode("a", "a", NodeKind::directory, 5),
        sankeyNode("f", "b", NodeKind::file, 4, FileCategory::audio)};
    // Following the parent links without remembering visited folders would go round for ever, so
    // the build runs under a deadline and a hang shows up as a failure.
    ASSERT_TRUE(test::endsWithin(
        [&nodes] {
            const SankeyModel model = sankeyBuilt(nodes);
            // The three bars are "a", audio with 4 bytes, and the unlisted rest of 10 − 4 = 6. The
            // 10 shows that the entry under "root" is used and that the repeated ones add nothing
            // to it. A mismatch is reported as exit code 2.
            if (model.nodes().size() != 3 || model.nodes()[0].bytes != 10) ::_exit(2);
        },
        std::chrono::seconds(20)));
}

} // namespace
} // namespace quorvane::app
