/*
 * Checks how a flat list of scan nodes becomes rows of folders with category segments, and how
 * those rows are placed and hit. The helpers build nodes and pass them through TypeBarRows::build
 * in logical size mode; TypeBarsLayout::build then takes the finished rows and a view size.
 * Expected values come from small trees in which a node names its parent by id and top-level nodes
 * name "root". One test computes its rows in a forked child, so that an endless walk fails instead
 * of hanging the run.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "app/features/shared/zoom_scope.h"
#include "app/features/type_bars/type_bars_layout.h"
#include "view_node.h"

namespace quorvane::app {
namespace {

using TypeBarsNodes = std::vector<ScanNode>;
using Segments = std::vector<TypeBarRows::Segment>;

// Folders can leave the category out: their segments come from the files below them, not from a
// category of their own.
ScanNode typeBarsNode(std::string id, std::optional<std::string> parent, NodeKind kind, std::int64_t bytes,
                      FileCategory category = FileCategory::other) {
    return test::viewNode(std::move(id), std::move(parent), kind, bytes, category);
}

// Takes the list by value, so a test can build rows from one list several times with different
// zoom roots. No zoom means the top level.
TypeBarRows typeBarsRows(TypeBarsNodes nodes, std::optional<std::string> zoom = std::nullopt) {
    return TypeBarRows::build(std::make_shared<const TypeBarsNodes>(std::move(nodes)), zoom, TreemapSizeMode::logical);
}

// Copies the ids into strings, so the result outlives the temporary rows that several tests pass
// in. Row order is kept, which lets one comparison check both selection and sorting.
std::vector<std::string> typeBarsFolders(const TypeBarRows& rows) {
    std::vector<std::string> ids;
    for (const auto& row : rows.rows) ids.push_back(std::string(rows.id(row)));
    return ids;
}

std::int64_t typeBarsShownBytes(const TypeBarRows& rows) {
    std::int64_t sum = 0;
    for (const auto& row : rows.rows) sum += row.totalBytes;
    return sum;
}

const std::string kOwnFiles(ZoomScope::kOwnFilesID);

// "big": 441 bytes of files lying in it and a "backup" folder of 52 below it.
TypeBarsNodes typeBarsBig() {
    // 300 + 140 + 1 = 441 lie directly in "big", and 493 - 52 gives the same 441, so its own files
    // leave no unlisted remainder. "old" belongs to "backup" and must not show up among them.
    return {typeBarsNode("big", "root", NodeKind::directory, 493),
            typeBarsNode("movie", "big", NodeKind::file, 300, FileCategory::video),
            typeBarsNode("backup", "big", NodeKind::directory, 52),
            typeBarsNode("old", "backup", NodeKind::file, 52, FileCategory::backups),
            typeBarsNode("photo", "big", NodeKind::file, 140, FileCategory::photos),
            typeBarsNode("link", "big", NodeKind::symlink, 1, FileCategory::other)};
}

TEST(TypeBarRows, AZoomedFolderShowsItsOwnFilesAsARowAndTheRowsAddUpToIt) {
    const TypeBarRows rows = typeBarsRows(typeBarsBig(), "big");
    // The own files lead here by size, 441 against 52; they have no fixed place.
    EXPECT_EQ(typeBarsFolders(rows), (std::vector<std::string>{kOwnFiles, "backup"}));
    EXPECT_EQ(typeBarsShownBytes(rows), 493);
    const TypeBarRows::Row& own = rows.rows.front();
    EXPECT_TRUE(own.ownFiles);
    EXPECT_EQ(own.totalBytes, 441);
    // The symlink's single byte counts among the own files, under other.
    EXPECT_EQ(own.segments,
              (Segments{{FileCategory::video, 300}, {FileCategory::photos, 140}, {FileCategory::other, 1}}));
    EXPECT_EQ(ZoomScope::ownFilesTitle(), "Dateien in diesem Ordner");
}

TEST(TypeBarRows, OwnFilesCasesAndTheirPlaceAmongTheFolders) {
    // ids and totals run in parallel, in the expected row order.
    struct Case {
        const char* name;
        TypeBarsNodes nodes;
        std::optional<std::string> zoom;
        std::vector<std::string> ids;
        std::vector<std::int64_t> totals;
    };
    // The own row's total is the folder's size less its subfolders, not the sum of the file nodes:
    // in the second case 100 - 60 = 40, although the one file kept has 10. A difference of zero
    // gives no own row. At the top level no folder node carries a total, so the file's 9 counts by
    // itself, and the free space of 99 stays out.
    const std::vector<Case> cases = {
        {"one file, no subfolder",
         {typeBarsNode("solo", "root", NodeKind::directory, 210),
          typeBarsNode("f", "solo", NodeKind::file, 210, FileCategory::video)},
         "solo",
         {kOwnFiles},
         {210}},
        {"files the scan kept no node of count as the folder's own",
         {typeBarsNode("d", "root", NodeKind::directory, 100), typeBarsNode("sub", "d", NodeKind::directory, 60),
          typeBarsNode("f", "d", NodeKind::file, 10)},
         "d",
         {"sub", kOwnFiles},
         {60, 40}},
        {"a folder of only subfolders has no own row",
         {typeBarsNode("d", "root", NodeKind::directory, 60), typeBarsNode("sub", "d", NodeKind::directory, 60)},
         "d",
         {"sub"},
         {60}},
        {"equal to a folder: after it",
         {typeBarsNode("d", "root", NodeKind::directory, 20), typeBarsNode("sub", "d", NodeKind::directory, 10),
          typeBarsNode("f", "d", NodeKind::file, 10)},
         "d",
         {"sub", kOwnFiles},
         {10, 10}},
        {"the top level's files too",
         {typeBarsNode("top", "root", NodeKind::directory, 5), typeBarsNode("f", "root", NodeKind::file, 9),
          typeBarsNode("free", "root", NodeKind::capacityFree, 99)},
         std::nullopt,
         {kOwnFiles, "top"},
         {9, 5}},
        {"a file as the zoom root shows nothing", {typeBarsNode("f", "root", NodeKind::file, 9)}, "f", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TypeBarRows rows = typeBarsRows(c.nodes, c.zoom);
        EXPECT_EQ(typeBarsFolders(rows), c.ids);
        std::vector<std::int64_t> totals;
        for (const auto& row : rows.rows) totals.push_back(row.totalBytes);
        EXPECT_EQ(totals, c.totals);
    }
}

TEST(TypeBarRows, TwelveRowsAtMostWithTheOwnFilesAmongThem) {
    // "z" gives its size as 0 although it holds more, so its own row rests on the file's 105 and
    // not on a difference.
    TypeBarsNodes nodes{typeBarsNode("z", "root", NodeKind::directory, 0)};
    for (int i = 0; i < 12; ++i)
        nodes.push_back(typeBarsNode("d" + std::to_string(i), "z", NodeKind::directory, 100 + i));
    nodes.push_back(typeBarsNode("f", "z", NodeKind::file, 105));
    // Thirteen candidates for twelve places: 111 down to 105 take indexes 0 to 6, the own files
    // follow the folder of equal size at 7, 104 down to 101 fill 8 to 11, and "d0" with 100 drops
    // out.
    const auto ids = typeBarsFolders(typeBarsRows(nodes, "z"));
    ASSERT_EQ(ids.size(), 12u);
    EXPECT_EQ(ids[7], kOwnFiles); // the folders of 111 down to 105 before it
    EXPECT_EQ(ids.back(), "d1");
}

TEST(TypeBarRows, TwelveLargestFoldersOrPackagesTiesInListOrder) {
    TypeBarsNodes nodes;
    // Sizes 100 to 110 take eleven places, so the two nodes of 50 compete for the twelfth.
    for (int i = 0; i < 11; ++i) {
        nodes.push_back(typeBarsNode("d" + std::to_string(i), "root", NodeKind::directory, 100 + i));
    }
    nodes.push_back(typeBarsNode("tie-first", "root", NodeKind::package, 50));
    nodes.push_back(typeBarsNode("tie-later", "root", NodeKind::directory, 50));
    // Either 9999 would lead the list if it counted: free space is no folder, and a node without a
    // parent is not at the top level.
    nodes.push_back(typeBarsNode("free", "root", NodeKind::capacityFree, 9999));
    nodes.push_back(typeBarsNode("orphan", std::nullopt, NodeKind::directory, 9999));
    const auto ids = typeBarsFolders(typeBarsRows(nodes));
    ASSERT_EQ(ids.size(), 12u);
    EXPECT_EQ(ids.front(), "d10");
    // A package gets a row as a folder does, and on equal size the one earlier in the list wins.
    EXPECT_EQ(ids.back(), "tie-first");
}

TEST(TypeBarRows, RootVersusAMissingParentAndAZoomRoot) {
    // "top" has 10 bytes with 5 in "inner", which leaves 5 for its own files; on that tie the
    // folder goes first.
    const TypeBarsNodes nodes{typeBarsNode("top", "root", NodeKind::directory, 10),
                              typeBarsNode("orphan", std::nullopt, NodeKind::directory, 10),
                              typeBarsNode("inner", "top", NodeKind::directory, 5),
                              typeBarsNode("leaf", "top", NodeKind::file, 5)};
    EXPECT_EQ(typeBarsFolders(typeBarsRows(nodes)), (std::vector<std::string>{"top"}));
    // The file lying in "top" is no folder row: it is the row of its own files.
    EXPECT_EQ(typeBarsFolders(typeBarsRows(nodes, "top")), (std::vector<std::string>{"inner", kOwnFiles}));
    EXPECT_TRUE(typeBarsRows(nodes, "leaf").rows.empty());
    EXPECT_TRUE(typeBarsRows(nodes, "").rows.empty());
    EXPECT_TRUE(typeBarsRows({}).rows.empty());
}

TEST(TypeBarRows, SegmentsLargestFirstWithTheRemainderUnlisted) {
    // "sub" claims 0 bytes, yet its files of 30 and 5 count towards "f": segments gather files
    // from below subfolders too, while the row's total is the folder's own figure.
    const TypeBarsNodes nodes{typeBarsNode("f", "root", NodeKind::directory, 100),
                              typeBarsNode("a", "f", NodeKind::file, 30, FileCategory::video),
                              typeBarsNode("sub", "f", NodeKind::directory, 0),
                              typeBarsNode("b", "sub", NodeKind::file, 30, FileCategory::audio),
                              typeBarsNode("c", "sub", NodeKind::file, 5, FileCategory::other),
                              typeBarsNode("empty", "root", NodeKind::directory, 40),
                              typeBarsNode("zero", "root", NodeKind::directory, 0)};
    const TypeBarRows rows = typeBarsRows(nodes);
    // Stops on a wrong count, since the lines below index the rows. A folder of 0 bytes still gets
    // a row.
    ASSERT_EQ(rows.rows.size(), 3u);
    EXPECT_EQ(rows.rows[0].totalBytes, 100);
    // 35 of the 100 unaccounted: in no category, never in other (which holds its 5); video and audio
    // tie in category order.
    EXPECT_EQ(rows.rows[0].segments, (Segments{{FileCategory::other, 35, true},
                                               {FileCategory::video, 30, false},
                                               {FileCategory::audio, 30, false},
                                               {FileCategory::other, 5, false}}));
    // No file is listed for this folder, so its whole 40 is remainder. The folder of 0 has no
    // remainder either, and its list is empty rather than holding a segment of 0.
    EXPECT_EQ(rows.rows[1].segments, (Segments{{FileCategory::other, 40, true}}));
    EXPECT_TRUE(rows.rows[2].segments.empty());
}

TEST(TypeBarRows, ValueUsesAllocatedBytesForFreeSpace) {
    // With the two sizes set apart, the result shows which one was read. Free space yields its
    // allocated 20 even in logical mode, while a folder follows the mode.
    ScanNode free = typeBarsNode("free", "root", NodeKind::capacityFree, 10);
    free.sizes.allocatedBytes = 20;
    EXPECT_EQ(typeBarsValue(free, TreemapSizeMode::logical), 20);
    ScanNode dir = typeBarsNode("d", "root", NodeKind::directory, 10);
    dir.sizes.allocatedBytes = 20;
    EXPECT_EQ(typeBarsValue(dir, TreemapSizeMode::logical), 10);
    EXPECT_EQ(typeBarsValue(dir, TreemapSizeMode::physical), 20);
}

// Runs the row computation in a child process: true when it ends in time.
bool typeBarsEndsWithin(const TypeBarsNodes& nodes, std::chrono::seconds limit) {
    // A process can be killed from outside if the walk never ends; a std::thread offers no such
    // way out.
    const pid_t child = ::fork();
    // The child must not return into the test runner. It leaves by _exit, which neither runs exit
    // handlers nor flushes stdio buffers copied from the parent, so no output appears twice. The
    // exit code carries the result: 0 for exactly one row, 2 otherwise.
    if (child == 0) {
        const TypeBarRows rows = typeBarsRows(nodes);
        ::_exit(rows.rows.size() == 1 ? 0 : 2);
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // WNOHANG makes waitpid return at once, so the loop looks about every 10 milliseconds and need
    // not use up the limit when the child is done early.
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // A child that died by a signal or counted another number of rows gives false too, so true
        // says more than that the walk ended.
        if (::waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return false;
}

TEST(TypeBarRows, AParentCycleAndARepeatedIdentifierEnd) {
    // The chain runs from "top" through "a" and "b" to a second "top", so a walk that follows ids
    // without remembering them would go round for good. One row is expected, for the "top" whose
    // parent is "root".
    EXPECT_TRUE(typeBarsEndsWithin(
        {typeBarsNode("top", "root", NodeKind::directory, 10), typeBarsNode("a", "top", NodeKind::directory, 1),
         typeBarsNode("b", "a", NodeKind::directory, 1), typeBarsNode("top", "b", NodeKind::directory, 1)},
        std::chrono::seconds(20)));
    // "self" is its own parent, and the package of the same id hangs it below "top". Without that
    // package a walk down from "top" would not meet the loop.
    EXPECT_TRUE(typeBarsEndsWithin({typeBarsNode("top", "root", NodeKind::directory, 10),
                                    typeBarsNode("self", "self", NodeKind::directory, 1),
                                    typeBarsNode("self", "top", NodeKind::package, 1)},
                                   std::chrono::seconds(20)));
}

TEST(TypeBarsLayout, BarAreaRowsAndSegments) {
    // The bar area is the width less 314, but at least 60: 373 would give 59 and is raised, 414
    // gives 100.
    EXPECT_DOUBLE_EQ(TypeBarsLayout::barArea(373), 60);
    EXPECT_DOUBLE_EQ(TypeBarsLayout::barArea(374), 60);
    EXPECT_DOUBLE_EQ(TypeBarsLayout::barArea(414), 100);

    // Folder "big" 1000 with 999 of video and 1 of audio, folder "half" 500 whose files overflow it.
    const TypeBarRows rows = typeBarsRows({typeBarsNode("big", "root", NodeKind::directory, 1000),
                                           typeBarsNode("v", "big", NodeKind::file, 999, FileCategory::video),
                                           typeBarsNode("s", "big", NodeKind::file, 1, FileCategory::audio),
                                           typeBarsNode("half", "root", NodeKind::directory, 500),
                                           typeBarsNode("p", "half", NodeKind::file, 400, FileCategory::photos),
                                           typeBarsNode("d", "half", NodeKind::file, 400, FileCategory::documents)});
    const TypeBarsLayout layout = TypeBarsLayout::build(rows, {514, 300}); // bar area 200
    ASSERT_EQ(layout.rows.size(), 2u);
    EXPECT_EQ(layout.legend, QRectF(14, 8, 486, 12));
    // Bars are scaled to the largest row: 1000 bytes fill the 200, so 500 fill 100 and the single
    // audio byte comes to 0.2.
    const auto& big = layout.rows[0];
    EXPECT_EQ(big.rect, QRectF(14, 28, 486, 34));
    // The bar of 22 sits in the middle of the row of 34, 6 below its top. The byte text begins 10
    // past the bar area, at 214 + 200 + 10 = 424.
    EXPECT_EQ(big.bar, QRectF(214, 34, 200, 22));
    EXPECT_EQ(big.bytes, QRectF(424, 28, 84, 34));
    // 28 for the first row's top, 34 for its height and a gap of 10.
    EXPECT_EQ(layout.rows[1].rect.top(), 72);
    // The audio byte is narrower than a point: drawn 1 wide.
    ASSERT_EQ(big.segments.size(), 2u);
    EXPECT_DOUBLE_EQ(big.segments[1].rect.width(), 1);
    // "half": two segments of 80 in a bar of 100; the second is cut at the bar's end.
    const auto& half = layout.rows[1];
    EXPECT_DOUBLE_EQ(half.bar.width(), 100);
    ASSERT_EQ(half.segments.size(), 2u);
    EXPECT_DOUBLE_EQ(half.segments[0].rect.width(), 80);
    // The drawn rectangle keeps its full width and runs from 80 to 160 past the bar's start. The
    // hit rectangle is the part inside the bar, 80 to 100, so 20 wide.
    EXPECT_DOUBLE_EQ(half.segments[1].rect.width(), 80);
    EXPECT_DOUBLE_EQ(half.segments[1].hitRect.right(), half.bar.right());
    EXPECT_DOUBLE_EQ(half.segments[1].hitRect.width(), 20);

    // Hits: a row's whole rectangle, its segments within the bar.
    EXPECT_EQ(layout.rowAt({20, 30}), std::optional<std::size_t>(0));
    EXPECT_EQ(layout.rowAt({20, 65}), std::nullopt); // between the rows
    // A hit is a pair of row and segment index. This point is 6 into the bar, in the video
    // segment; 450 is in the same row but past the bar's end at 414.
    const auto segment = layout.segmentAt({220, 40});
    ASSERT_TRUE(segment);
    EXPECT_EQ(*segment, (std::pair<std::size_t, std::size_t>{0, 0}));
    EXPECT_EQ(layout.segmentAt({450, 40}), std::nullopt);
}

TEST(TypeBarsLayout, AllZeroRowsHaveEmptyBars) {
    // The folder says 0 bytes but holds a file of 10, so the largest row gives no value to scale
    // by. The segment still exists, in a bar without width, and cannot be hit.
    const TypeBarRows rows = typeBarsRows({typeBarsNode("a", "root", NodeKind::directory, 0),
                                           typeBarsNode("f", "a", NodeKind::file, 10, FileCategory::video)});
    const TypeBarsLayout layout = TypeBarsLayout::build(rows, {600, 300});
    ASSERT_EQ(layout.rows.size(), 1u);
    EXPECT_DOUBLE_EQ(layout.rows[0].bar.width(), 0);
    ASSERT_EQ(layout.rows[0].segments.size(), 1u);
    EXPECT_TRUE(layout.rows[0].segments[0].hitRect.isEmpty());
}

// A roll-up's row names each of its segments by the segment's own files, not by the roll-up's
// count; a folder's segments say their category.
TEST(TypeBarRows, ARollUpsSegmentsSayTheirOwnCount) {
    // 9000 - 6000 - 2500 = 500 bytes and 322 - 58 - 1 = 263 files belong to no listed category;
    // the third text names that remainder. The 322 of the name must appear in no segment.
    ScanNode rollUp = typeBarsNode("aggregate-root", "root", NodeKind::rollUp, 9'000);
    rollUp.name = "322 kleinere Elemente";
    rollUp.fileCount = 322;
    rollUp.categorySizes = {{FileCategory::audio, 6'000, 6'000, 58}, {FileCategory::video, 2'500, 2'500, 1}};
    const TypeBarRows rows =
        typeBarsRows({typeBarsNode("music", "root", NodeKind::directory, 3'000),
                      typeBarsNode("song", "music", NodeKind::file, 3'000, FileCategory::audio), rollUp});
    // The decimal sign comes first, then the grouping sign.
    const NumberLocale german{",", "."};
    std::vector<std::string> texts;
    for (std::size_t r = 0; r < rows.rows.size(); ++r) {
        for (const auto& segment : rows.rows[r].segments)
            texts.push_back(typeBarsSegmentText(rows, r, segment, german));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"58 kleinere Audio-Dateien · 6,0 KB", "1 kleinere Video-Datei · 2,5 KB",
                                               "263 kleinere Dateien · 500 B", "Audio · 3,0 KB"}));
}

} // namespace
} // namespace quorvane::app
