/*
 * Checks the arithmetic that the analytic views share: the size a node counts with, the text of
 * memo keys, the grouping of nodes under their parents, the cut of a list to its largest entries,
 * hit testing, colours and the bytes per file category. The category tests put a flat node list
 * into a ParentIndex and walk it from a folder identifier, so the parentID strings alone decide
 * what lies below what. Each sum comes back per category, as an unlisted remainder and as a walked
 * total. Expected lists hold positions in the input, not the nodes themselves.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "app/features/shared/analytic_views.h"
#include "ends_within.h"

namespace quorvane::app {
namespace {

using namespace AnalyticViews;

// The identifier doubles as the name. A negative allocated size, the default, stands for "same as
// logical", so a test names the second size only where the two must differ; an explicit 0 stays 0.
ScanNode analyticNode(std::string id, std::optional<std::string> parent, NodeKind kind, std::int64_t logical,
                      FileCategory category = FileCategory::other, std::int64_t allocated = -1) {
    ScanNode n;
    n.id = id;
    n.name = id;
    n.parentID = std::move(parent);
    n.kind = kind;
    n.category = category;
    n.sizes.logicalBytes = logical;
    n.sizes.allocatedBytes = allocated < 0 ? logical : allocated;
    return n;
}

const auto analyticEndsWithin = test::endsWithin;

TEST(AnalyticViews, SizeValueFollowsTheSizeMode) {
    // The two sizes differ on purpose, so a mode that reads the wrong field shows up as 10 against
    // 4096.
    const ScanNode n = analyticNode("a", "root", NodeKind::file, 10, FileCategory::other, 4096);
    EXPECT_EQ(sizeValue(n, TreemapSizeMode::logical), 10);
    EXPECT_EQ(sizeValue(n, TreemapSizeMode::physical), 4096);
}

TEST(AnalyticViews, MemoKeysInEveryFormat) {
    // Fractions of the canvas size are cut off, not rounded: 812.6 and 812.9 both give 812, and
    // 500.99 gives 500. Resizing by less than a whole unit therefore keeps the key.
    EXPECT_EQ(memoKey(7, std::nullopt, TreemapSizeMode::logical, QSizeF(812.6, 500)), "7|Logische Größe|812x500");
    EXPECT_EQ(memoKey(7, std::nullopt, TreemapSizeMode::physical, QSizeF(812.9, 500.99)), "7|Physische Größe|812x500");
    // A zoom that is passed but names no folder still takes up its field, hence the two bars in a
    // row. With std::nullopt, as above, the field is left out altogether.
    EXPECT_EQ(memoKey(3, MemoKeyZoom{}, TreemapSizeMode::logical, std::nullopt), "3||Logische Größe");
    EXPECT_EQ(memoKey(3, MemoKeyZoom{"d-1"}, TreemapSizeMode::physical, std::nullopt), "3|d-1|Physische Größe");
    // A negative first number keeps its sign, and a width below one becomes 0.
    EXPECT_EQ(memoKey(-1, MemoKeyZoom{"z"}, TreemapSizeMode::logical, QSizeF(0.5, 9)), "-1|z|Logische Größe|0x9");
}

TEST(AnalyticViews, ParentIndexFilesAMissingParentUnderEmpty) {
    const std::vector<ScanNode> nodes{
        analyticNode("a", "root", NodeKind::directory, 1), analyticNode("b", std::nullopt, NodeKind::directory, 1),
        analyticNode("c", "a", NodeKind::file, 1), analyticNode("d", "root", NodeKind::file, 1)};
    // The children come back as positions in the node vector and in its order: a and d name "root"
    // as their parent, which gives 0 and 3. No node with the identifier "root" has to be in the
    // list for that.
    const ParentIndex index(nodes);
    const auto top = index.children("root");
    EXPECT_EQ(std::vector<std::size_t>(top.begin(), top.end()), (std::vector<std::size_t>{0, 3}));
    // Node b has no parent at all and is found under the empty identifier, so it is not lost from
    // the index.
    const auto orphans = index.children("");
    EXPECT_EQ(std::vector<std::size_t>(orphans.begin(), orphans.end()), (std::vector<std::size_t>{1}));
    // An identifier that nobody names as parent gives an empty range and no error.
    EXPECT_TRUE(index.children("nothing").empty());
}

TEST(AnalyticViews, LargestFirstCutIsStable) {
    const std::vector<std::int64_t> values{5, 9, 5, 1, 9, 5};
    // Equal values keep their input order: the two nines at 1 and 4, then the fives at 0, 2 and 5,
    // then the one at 3. A limit above the six values returns all of them.
    EXPECT_EQ(largestFirstCut(values, 10), (std::vector<std::size_t>{1, 4, 0, 2, 5, 3}));
    // At a tie on the cut the later one is dropped.
    EXPECT_EQ(largestFirstCut(values, 3), (std::vector<std::size_t>{1, 4, 0}));
    EXPECT_TRUE(largestFirstCut(values, 0).empty());
    EXPECT_TRUE(largestFirstCut({}, 4).empty());
}

TEST(AnalyticViews, UniqueCutKeepsTheFirstOfARepeatedIdentifier) {
    const std::vector<std::int64_t> values{5, 9, 7, 9, 1};
    const std::vector<std::string> ids{"a", "b", "a", "b", "c"};
    // The views point into ids, so that vector has to outlive the calls below.
    const auto idOf = [&ids](std::size_t i) { return std::string_view(ids[i]); };
    // By size the order is b (9), b (9), a (7), a (5), c (1). "First" means first in this order,
    // not in the input: a is kept at position 2 with its 7, not at position 0 with its 5.
    EXPECT_EQ(largestFirstUniqueCut(values, idOf, 10), (std::vector<std::size_t>{1, 2, 4}));
    // The repeats fill the first cut of two; the rest of the list still gives a second identifier.
    EXPECT_EQ(largestFirstUniqueCut(values, idOf, 2), (std::vector<std::size_t>{1, 2}));
}

TEST(AnalyticViews, HalfOpenRectanglesOwnTheirMinimumEdges) {
    const QRectF left(0, 0, 10, 10);
    // The two rectangles touch at x = 10. The point (10, 5) must belong to exactly one of them, or
    // a hit on the shared edge would find two tiles or none.
    const QRectF right(10, 0, 10, 10);
    EXPECT_TRUE(containsHalfOpen(left, {0, 0}));
    EXPECT_FALSE(containsHalfOpen(left, {10, 5}));
    EXPECT_TRUE(containsHalfOpen(right, {10, 5}));
    EXPECT_FALSE(containsHalfOpen(left, {5, 10}));
    // Without width or height the minimum and maximum edges coincide, so not even its own corner
    // lies inside.
    EXPECT_FALSE(containsHalfOpen(QRectF(3, 3, 0, 0), {3, 3}));
}

TEST(AnalyticViews, SchemeColours) {
    EXPECT_EQ(canvasBackground(ColorScheme::light), QColor(Qt::white));
    // Channels are compared with a tolerance because QColor stores them as integers, and a
    // fraction does not come back exactly.
    EXPECT_NEAR(canvasBackground(ColorScheme::dark).redF(), 0.019, 0.002);
    EXPECT_NEAR(nodeOutline(ColorScheme::dark).alphaF(), 0.55, 0.01);
    // The outline takes the tone of its background: red is 0 on the dark scheme and 255 on the
    // light one, with the alpha setting how strongly it covers.
    EXPECT_EQ(nodeOutline(ColorScheme::dark).red(), 0);
    EXPECT_NEAR(nodeOutline(ColorScheme::light).alphaF(), 0.9, 0.01);
    EXPECT_EQ(nodeOutline(ColorScheme::light).red(), 255);
}

TEST(AnalyticViews, CategoryBytesWalkFoldersAndPackagesAndSkipOtherKinds) {
    // Below f lie pic, link and free directly, song through sub, and bin through sub and the
    // package app. The file elsewhere hangs on "root", so its 7 photo bytes must not turn up in
    // the sums for f.
    const std::vector<ScanNode> nodes{analyticNode("f", "root", NodeKind::directory, 100),
                                      analyticNode("pic", "f", NodeKind::file, 10, FileCategory::photos, 12),
                                      analyticNode("sub", "f", NodeKind::directory, 0),
                                      analyticNode("song", "sub", NodeKind::file, 20, FileCategory::audio),
                                      analyticNode("app", "sub", NodeKind::package, 0),
                                      analyticNode("bin", "app", NodeKind::file, 30, FileCategory::applications),
                                      analyticNode("link", "f", NodeKind::symlink, 1, FileCategory::other),
                                      analyticNode("free", "f", NodeKind::capacityFree, 500, FileCategory::freeSpace),
                                      analyticNode("elsewhere", "root", NodeKind::file, 7, FileCategory::photos)};
    const ParentIndex index(nodes);
    const CategoryBytes logical = categoryBytesBelow(index, "f", TreemapSizeMode::logical);
    EXPECT_EQ(logical[FileCategory::photos], 10);
    EXPECT_EQ(logical[FileCategory::audio], 20);
    EXPECT_EQ(logical[FileCategory::applications], 30);
    // The symlink counts with its own byte under its category.
    EXPECT_EQ(logical[FileCategory::other], 1);
    // Free capacity is no content of the folder, so its 500 bytes are missing here and from the
    // total.
    EXPECT_EQ(logical[FileCategory::freeSpace], 0);
    // 10 + 20 + 30 + 1. The folder's own 100 bytes are not used, so a caller can compare the
    // walked total with them and find 39 bytes unaccounted for.
    EXPECT_EQ(logical.walkedTotal, 61);
    EXPECT_EQ(categoryBytesBelow(index, "f", TreemapSizeMode::physical)[FileCategory::photos], 12);
    // An unknown identifier has no children and gives zero sums.
    EXPECT_EQ(categoryBytesBelow(index, "missing", TreemapSizeMode::logical).walkedTotal, 0);
}

// A roll-up counts under the categories it knows of, by the size mode, and the rest of its size (all of
// it in a snapshot from before roll-ups kept their categories) as unlisted, never as other.
TEST(AnalyticViews, CategoryBytesTakeRollUpsByTheirParts) {
    ScanNode known = analyticNode("aggregate-1", "f", NodeKind::rollUp, 100, FileCategory::other, 120);
    // Logically the parts give 60 + 30 = 90 of 100, which leaves 10 unlisted. Allocated they give
    // 80 + 40 = 120 of 120, which leaves nothing.
    known.categorySizes = {{FileCategory::archives, 60, 80, 3}, {FileCategory::video, 30, 40, 1}};
    const ScanNode unknown = analyticNode("aggregate-2", "sub", NodeKind::rollUp, 50, FileCategory::other, 64);
    const std::vector<ScanNode> nodes{analyticNode("f", "root", NodeKind::directory, 170), known,
                                      analyticNode("sub", "f", NodeKind::directory, 50), unknown,
                                      analyticNode("pic", "f", NodeKind::file, 20, FileCategory::photos)};
    const ParentIndex index(nodes);
    const CategoryBytes logical = categoryBytesBelow(index, "f", TreemapSizeMode::logical);
    EXPECT_EQ(logical[FileCategory::archives], 60);
    EXPECT_EQ(logical[FileCategory::video], 30);
    EXPECT_EQ(logical[FileCategory::photos], 20);
    EXPECT_EQ(logical[FileCategory::other], 0);
    // The 10 left over in the first roll-up and all 50 bytes of the second, which lists no
    // categories.
    EXPECT_EQ(logical.unlisted, 10 + 50);
    EXPECT_EQ(logical.walkedTotal, 170);
    const CategoryBytes physical = categoryBytesBelow(index, "f", TreemapSizeMode::physical);
    EXPECT_EQ(physical[FileCategory::archives], 80);
    EXPECT_EQ(physical.unlisted, 64);
    EXPECT_EQ(physical.walkedTotal, 120 + 64 + 20);
    // A roll-up shown as a folder of its own.
    const CategoryBytes alone = categoryBytesOf(index, known, TreemapSizeMode::logical);
    EXPECT_EQ(alone[FileCategory::archives], 60);
    EXPECT_EQ(alone.unlisted, 10);
    EXPECT_EQ(alone.walkedTotal, 100);
}

// A folder the scan kept no child of carries its categories on its own node: it counts by them, the
// rest of its size unlisted, whether it lies below the walked folder or is the folder itself. Its
// categories reach no further than its size.
TEST(AnalyticViews, CategoryBytesTakeAChildlessFolderByItsOwnCategories) {
    ScanNode deep = analyticNode("deep", "f", NodeKind::directory, 200, FileCategory::other, 240);
    // The parts add up to more than the folder: 150 + 90 against 200, and 160 + 90 against 240.
    // Documents count in full and video gets what is left, 50 logical and 80 allocated, so the
    // total never exceeds the folder's size.
    deep.categorySizes = {{FileCategory::documents, 150, 160, 4}, {FileCategory::video, 90, 90, 1}};
    const std::vector<ScanNode> nodes{analyticNode("f", "root", NodeKind::directory, 230), deep,
                                      analyticNode("pic", "f", NodeKind::file, 30, FileCategory::photos)};
    const ParentIndex index(nodes);
    const CategoryBytes below = categoryBytesBelow(index, "f", TreemapSizeMode::logical);
    EXPECT_EQ(below[FileCategory::photos], 30);
    EXPECT_EQ(below[FileCategory::documents], 150);
    EXPECT_EQ(below[FileCategory::video], 50); // cut at the folder's size
    EXPECT_EQ(below.unlisted, 0);
    EXPECT_EQ(below.walkedTotal, 230);
    const CategoryBytes alone = categoryBytesOf(index, deep, TreemapSizeMode::physical);
    EXPECT_EQ(alone[FileCategory::documents], 160);
    EXPECT_EQ(alone[FileCategory::video], 80);
    EXPECT_EQ(alone.walkedTotal, 240);
    // Without categories such a folder is left to the caller's remainder.
    ScanNode bare = deep;
    bare.categorySizes.clear();
    // This differs from a roll-up without categories, whose whole size counts as unlisted: here
    // nothing is walked, and all 200 bytes are still open.
    EXPECT_EQ(categoryBytesOf(index, bare, TreemapSizeMode::logical).walkedTotal, 0);
}

TEST(AnalyticViews, CategoryBytesSaturate) {
    // Adding two files of this size would overflow a signed integer, which is undefined behaviour
    // in C++. The category sum and the walked total must each stop at the maximum instead.
    const std::int64_t most = std::numeric_limits<std::int64_t>::max();
    const std::vector<ScanNode> nodes{analyticNode("f", "root", NodeKind::directory, 1),
                                      analyticNode("a", "f", NodeKind::file, most, FileCategory::video),
                                      analyticNode("b", "f", NodeKind::file, most, FileCategory::video)};
    const CategoryBytes sums = categoryBytesBelow(ParentIndex(nodes), "f", TreemapSizeMode::logical);
    EXPECT_EQ(sums[FileCategory::video], most);
    EXPECT_EQ(sums.walkedTotal, most);
}

TEST(AnalyticViews, CategoryBytesEndOnACycleAndARepeatedFolder) {
    // f → a → b → a (a cycle), a folder that is its own parent, and a folder identifier listed twice.
    const std::vector<ScanNode> nodes{analyticNode("f", "root", NodeKind::directory, 1),
                                      analyticNode("a", "f", NodeKind::directory, 1),
                                      analyticNode("b", "a", NodeKind::directory, 1),
                                      analyticNode("a", "b", NodeKind::directory, 1),
                                      analyticNode("self", "self", NodeKind::directory, 1),
                                      analyticNode("self", "f", NodeKind::directory, 1),
                                      analyticNode("file", "a", NodeKind::file, 5, FileCategory::documents),
                                      analyticNode("f", "a", NodeKind::directory, 1)};
    // The walk meets folder a below f and again below b, and f once more below a. The file in a
    // must still count only once, so its 5 bytes are the whole total and the folders' own single
    // bytes add nothing.
    const ParentIndex index(nodes);
    // A walk that kept following the cycle would never return, so the check runs under a limit of
    // 20 seconds.
    ASSERT_TRUE(analyticEndsWithin(
        [&index] {
            const CategoryBytes sums = categoryBytesBelow(index, "f", TreemapSizeMode::logical);
            // Wrong sums are reported through the exit status 2, not through a gtest expectation
            // inside the callable.
            if (sums[FileCategory::documents] != 5 || sums.walkedTotal != 5) ::_exit(2);
        },
        std::chrono::seconds(20)));
}

} // namespace
} // namespace quorvane::app
