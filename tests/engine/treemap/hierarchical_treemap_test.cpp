/*
 * Checks the layout that turns a flat list of nodes, linked by parent identifiers, into nested
 * tiles inside a rectangle. The tests build small lists by hand, or random trees, and compare the
 * placements with worked numbers or with rules such as containment, order and absence of overlap.
 * Content is sized by a value function the caller passes, while capacity nodes stand in a strip at
 * the right edge and are sized by allocated bytes. Later tests cover damaged lists, the reuse of a
 * NodeIndex and the equality of placements.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/treemap/hierarchical_treemap.h"

using namespace quorvane;

namespace {

// The two byte counts differ in many tests on purpose, so that a tile's area shows which of them
// was used.
ScanNode node(std::string id, std::optional<std::string> parent, std::int64_t logical, std::int64_t allocated,
              NodeKind kind = NodeKind::directory) {
    ScanNode n;
    n.id = std::move(id);
    n.parentID = std::move(parent);
    n.kind = kind;
    n.sizes.logicalBytes = logical;
    n.sizes.allocatedBytes = allocated;
    return n;
}

// The values the nested view passes: logical bytes (allocated for free space) or allocated bytes.
const HierarchicalTreemap::ValueFunction logicalValue = [](const ScanNode& n) {
    // Only free space is switched to allocated bytes here. Other capacity kinds still return
    // logical ones, which the strip does not go by: see the purgeable node with 1 logical and 100
    // allocated bytes below.
    return n.kind == NodeKind::capacityFree ? n.sizes.allocatedBytes : n.sizes.logicalBytes;
};
const HierarchicalTreemap::ValueFunction allocatedValue = [](const ScanNode& n) { return n.sizes.allocatedBytes; };

// Throws when the identifier is absent, which ends the test instead of reading past the list. The
// reference points into the given vector, so that vector must outlive it.
const HierarchicalTreemapPlacement& find(const std::vector<HierarchicalTreemapPlacement>& ps, const std::string& id) {
    const auto it = std::find_if(ps.begin(), ps.end(), [&](const auto& p) { return p.id == id; });
    if (it == ps.end()) {
        throw std::runtime_error("no placement for " + id);
    }
    return *it;
}

// The tolerance absorbs floating-point rounding from splitting areas; it is far below a visible
// difference.
void expectRect(const Rect& actual, const Rect& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
    EXPECT_NEAR(actual.width, expected.width, 1e-9);
    EXPECT_NEAR(actual.height, expected.height, 1e-9);
}

// Keeps the order of the placements, so comparing the result also checks the order in which tiles
// are returned.
std::vector<std::string> ids(const std::vector<HierarchicalTreemapPlacement>& ps) {
    std::vector<std::string> out;
    for (const auto& p : ps) out.push_back(p.id);
    return out;
}

// A random folder tree below "root" with files of random sizes; folders carry the sums of their files.
std::vector<ScanNode> randomTree(std::mt19937_64& rng, std::size_t fileCount) {
    // "folders" holds positions in "nodes" that may become parents, and "parentOf" runs parallel
    // to "nodes". Position 0 is "top", the only entry without a parent position.
    std::vector<ScanNode> nodes{node("top", "root", 0, 0)};
    std::vector<std::size_t> folders{0};
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<std::optional<std::size_t>> parentOf{std::nullopt};
    for (std::size_t i = 0; i < fileCount; ++i) {
        const std::size_t parent = folders[std::uniform_int_distribution<std::size_t>(0, folders.size() - 1)(rng)];
        const bool isFolder = unit(rng) < 0.15;
        // The exponent runs from 1 to 7, so files range from 10 bytes to about 10 million, with
        // small and large sizes equally likely per power of ten.
        const auto size = isFolder ? 0 : static_cast<std::int64_t>(std::pow(10.0, 1 + unit(rng) * 6));
        nodes.push_back(node("n" + std::to_string(i), nodes[parent].id, size, size + 4096,
                             isFolder ? NodeKind::directory : NodeKind::file));
        parentOf.push_back(parent);
        if (isFolder) folders.push_back(nodes.size() - 1);
        // Climbs from the parent to "top" and adds the file to each folder on the way: 100 bytes
        // add 100 logical and 4196 allocated. The climb ends because a parent always stands
        // earlier in the list than its child.
        for (std::optional<std::size_t> up = parent; up; up = parentOf[*up]) {
            nodes[*up].sizes.logicalBytes += size;
            nodes[*up].sizes.allocatedBytes += isFolder ? 0 : size + 4096;
        }
    }
    // Free space is a sibling of "top", so it lands in the strip and not inside the tree.
    nodes.push_back(node("capacity-free", "root", 5'000'000, 5'000'000, NodeKind::capacityFree));
    return nodes;
}

} // namespace

TEST(HierarchicalTreemap, UnusableInputYieldsNothing) {
    const std::vector<ScanNode> nodes{node("a", "root", 10, 10), node("b", "a", 5, 5)};
    struct Case {
        const char* name;
        std::vector<ScanNode> nodes;
        Rect rect;
        std::string rootParentID;
        // Points to one of the functions above; a case that names none is measured by
        // logicalValue.
        const HierarchicalTreemap::ValueFunction* value = &logicalValue;
    };
    // Each case removes one thing the layout needs: a finite area, a node under the requested
    // parent, or a value of at least 1. The free-space case has 10 logical bytes and still yields
    // nothing, since its allocated ones count.
    const std::vector<Case> cases{
        {"zero width", nodes, {0, 0, 0, 100}, "root"},
        {"zero height", nodes, {0, 0, 100, 0}, "root"},
        {"infinite rectangle", nodes, {0, 0, std::numeric_limits<double>::infinity(), 100}, "root"},
        {"nobody names the root parent", nodes, {0, 0, 100, 100}, "nowhere"},
        {"no node lacks a parent", nodes, {0, 0, 100, 100}, ""},
        {"no nodes", {}, {0, 0, 100, 100}, "root"},
        {"values below 1", {node("a", "root", 0, 10), node("b", "root", -5, 10)}, {0, 0, 100, 100}, "root"},
        {"no allocated bytes measured by them",
         {node("a", "root", 10, 0), node("b", "root", 5, 0)},
         {0, 0, 100, 100},
         "root",
         &allocatedValue},
        {"capacity without allocated bytes",
         {node("capacity-free", "root", 10, 0, NodeKind::capacityFree)},
         {0, 0, 100, 100},
         "root"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(HierarchicalTreemap::layout(c.nodes, c.rect, c.rootParentID, 3, *c.value).empty());
    }
}

TEST(HierarchicalTreemap, NodesWithoutParentFormTheTopLevelOnlyUnderTheEmptyIdentifier) {
    const std::vector<ScanNode> nodes{node("orphan", std::nullopt, 10, 10), node("child", "root", 10, 10)};
    // An empty root identifier selects nodes that have no parent at all. The placement then
    // reports the parent as absent, not as an empty string.
    const auto underEmpty = HierarchicalTreemap::layout(nodes, {0, 0, 100, 50}, "", 3, logicalValue);
    ASSERT_EQ(ids(underEmpty), std::vector<std::string>{"orphan"});
    EXPECT_FALSE(underEmpty[0].parentID.has_value());
    const auto underRoot = HierarchicalTreemap::layout(nodes, {0, 0, 100, 50}, "root", 3, logicalValue);
    ASSERT_EQ(ids(underRoot), std::vector<std::string>{"child"});
    EXPECT_EQ(underRoot[0].parentID, std::optional<std::string>("root"));
    // Depth counts from the requested root, so its direct children are at 0.
    EXPECT_EQ(underRoot[0].depth, 0);
}

TEST(HierarchicalTreemap, CapacityStripTakesItsShareOnTheContentsBasisAlongTheRightEdge) {
    // The logical sizes of the capacity nodes are decoys: 999, 1 and 50 must not influence the
    // strip. "empty-space" has no allocated bytes and therefore gets no tile.
    const std::vector<ScanNode> nodes{
        node("content", "root", 100, 750),
        node("capacity-free", "root", 999, 150, NodeKind::capacityFree),
        node("purgeable", "root", 1, 100, NodeKind::capacityPurgeable),
        node("empty-space", "root", 50, 0, NodeKind::capacityUnattributed),
    };
    // By allocated bytes the strip is 250 : 750 of the width; by logical ones its 250 bytes stand
    // beside the content's 100, as each byte takes the same area on both sides.
    struct Case {
        const char* name;
        const HierarchicalTreemap::ValueFunction* value;
        double stripX;
    };
    // Allocated: 1000 * 750 / (750 + 250) = 750. Logical: 1000 * 100 / (100 + 250) = 2000 / 7,
    // about 285.7.
    for (const Case& c : {Case{"allocated", &allocatedValue, 750}, Case{"logical", &logicalValue, 2000.0 / 7}}) {
        SCOPED_TRACE(c.name);
        const auto ps = HierarchicalTreemap::layout(nodes, {0, 0, 1000, 400}, "root", 3, *c.value);
        ASSERT_EQ(ids(ps), (std::vector<std::string>{"content", "capacity-free", "purgeable"}));
        // The gap of 2 between content and strip is taken from the content's side; the strip
        // starts exactly at its share.
        expectRect(ps[0].rect, {0, 0, c.stripX - 2, 400});
        // The strip's tiles fill it, sized by allocated bytes, 150 : 100.
        const double stripArea = (1000 - c.stripX) * 400;
        // 150 of the strip's 250 bytes are 0.6 of its area, and 100 are 0.4.
        EXPECT_NEAR(ps[1].rect.width * ps[1].rect.height, stripArea * 0.6, 1e-6);
        EXPECT_NEAR(ps[2].rect.width * ps[2].rect.height, stripArea * 0.4, 1e-6);
        // The test leaves open how the strip arranges its tiles, so the leftmost one is taken as
        // the strip's start.
        EXPECT_NEAR(std::min(ps[1].rect.x, ps[2].rect.x), c.stripX, 1e-9);
        for (const auto& p : ps) {
            EXPECT_EQ(p.depth, 0);
            EXPECT_FALSE(p.isContainer);
        }
    }
}

// A volume of sparse files: 750 logical bytes in 37 allocated ones beside 65 free. Free space takes its
// share of the map on the basis the folders are drawn on: 65 of 102 by allocated bytes, 65 of 815 by
// logical ones, never the allocated share beside logical folders.
TEST(HierarchicalTreemap, FreeSpaceShareFollowsTheSizeBasisOverSparseContent) {
    // Allocated content is 12 + 25 = 37, and 37 + 65 = 102. Logical content is 700 + 50 = 750, and
    // 750 + 65 = 815.
    const std::vector<ScanNode> nodes{node("sparse", "root", 700, 12), node("plain", "root", 50, 25),
                                      node("capacity-free", "root", 65, 65, NodeKind::capacityFree)};
    const Rect rect{0, 0, 1000, 300};
    const auto physical = HierarchicalTreemap::layout(nodes, rect, "root", 0, allocatedValue);
    // Free space is the strip's only tile and takes the full height, so its width alone gives its
    // share.
    EXPECT_NEAR(find(physical, "capacity-free").rect.width / rect.width, 65.0 / 102, 1e-9);
    const auto logical = HierarchicalTreemap::layout(nodes, rect, "root", 0, logicalValue);
    EXPECT_NEAR(find(logical, "capacity-free").rect.width / rect.width, 65.0 / 815, 1e-9);
    // The folders keep their own proportions inside the content area.
    const double sparseArea = find(logical, "sparse").rect.width * find(logical, "sparse").rect.height;
    const double plainArea = find(logical, "plain").rect.width * find(logical, "plain").rect.height;
    // 700 / 50 = 14 by logical bytes; by allocated ones the ratio would be 12 / 25.
    EXPECT_NEAR(sparseArea / plainArea, 14.0, 1e-6);
}

TEST(HierarchicalTreemap, StripAloneOrContentAloneTakesTheWholeRectangle) {
    const Rect rect{5, 6, 300, 200};
    // "c" has no logical bytes, so there is no content to separate from the strip: neither the
    // share nor the gap is taken off. The rectangle's offset of 5, 6 must survive as well.
    const auto onlyCapacity = HierarchicalTreemap::layout(
        std::vector<ScanNode>{node("capacity-free", "root", 1, 40, NodeKind::capacityFree), node("c", "root", 0, 10)},
        rect, "root", 3, logicalValue);
    ASSERT_EQ(ids(onlyCapacity), std::vector<std::string>{"capacity-free"});
    expectRect(onlyCapacity[0].rect, rect);

    // The mirrored case: free space without allocated bytes makes no strip, so the content gives
    // up no gap.
    const auto onlyContent = HierarchicalTreemap::layout(
        std::vector<ScanNode>{node("c", "root", 10, 10), node("capacity-free", "root", 5, 0, NodeKind::capacityFree)},
        rect, "root", 3, logicalValue);
    ASSERT_EQ(ids(onlyContent), std::vector<std::string>{"c"});
    expectRect(onlyContent[0].rect, rect);
}

// A small folder on a large volume: its share is narrower than the gap, so it gets no tile, and the strip
// stays inside the rectangle instead of running past its right edge.
TEST(HierarchicalTreemap, StripStaysInsideWhenTheContentShareIsBelowTheGap) {
    const std::vector<ScanNode> nodes{node("folder", "root", 1000, 1000),
                                      node("capacity-free", "root", 999'000, 999'000, NodeKind::capacityFree)};
    const auto ps = HierarchicalTreemap::layout(nodes, {0, 0, 1000, 300}, "root", 3, logicalValue);
    ASSERT_EQ(ids(ps), std::vector<std::string>{"capacity-free"});
    // The content's share is 1000 * 1000 / 1,000,000 = 1, less than the gap of 2. The strip starts
    // after the gap and shrinks to 998; with its full share of 999 it would end at 1001.
    expectRect(ps[0].rect, {2, 0, 998, 300});
}

// Negative allocated bytes (a damaged snapshot) give no tile and count for nothing in the strip's share,
// which keeps it inside.
TEST(HierarchicalTreemap, NegativeAllocatedBytesDoNotWidenTheStrip) {
    const std::vector<ScanNode> nodes{node("damaged", "root", 10, -500), node("content", "root", 10, 500),
                                      node("capacity-free", "root", 500, 500, NodeKind::capacityFree)};
    const auto ps = HierarchicalTreemap::layout(nodes, {0, 0, 1000, 300}, "root", 0, allocatedValue);
    const auto& strip = find(ps, "capacity-free");
    // Only the 500 bytes of "content" stand against the 500 free ones, which gives half the width.
    // If -500 were added in, the content would sum to 0 and the strip would claim everything.
    expectRect(strip.rect, {500, 0, 500, 300});
    for (const auto& p : ps) {
        EXPECT_LE(p.rect.maxX(), 1000);
    }
}

TEST(HierarchicalTreemap, ContainerFromNinetyTwoBySeventyWithHeaderAndInsets) {
    struct Case {
        double width, height;
        bool isContainer;
    };
    // Both limits must be met and both are inclusive: 92 by 70 is enough, while 0.1 less on either
    // side makes the folder a leaf.
    for (const Case c : {Case{92, 70, true}, Case{91.9, 70, false}, Case{92, 69.9, false}, Case{500, 400, true}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const std::vector<ScanNode> nodes{node("folder", "root", 10, 10),
                                          node("file", "folder", 10, 10, NodeKind::file)};
        const auto ps = HierarchicalTreemap::layout(nodes, {10, 20, c.width, c.height}, "root", 1, logicalValue);
        ASSERT_FALSE(ps.empty());
        EXPECT_EQ(ps[0].isContainer, c.isContainer);
        if (!c.isContainer) {
            // A leaf has no header, and its children get no tiles, so the folder remains the only
            // placement.
            EXPECT_EQ(ps[0].headerHeight, 0);
            EXPECT_EQ(ps.size(), 1u);
        }
    }
    const std::vector<ScanNode> nodes{node("folder", "root", 10, 10), node("file", "folder", 10, 10, NodeKind::file)};
    const auto ps = HierarchicalTreemap::layout(nodes, {10, 20, 92, 70}, "root", 1, logicalValue);
    ASSERT_EQ(ps.size(), 2u);
    EXPECT_EQ(ps[0].headerHeight, 16);
    EXPECT_EQ(ps[1].id, "file");
    EXPECT_EQ(ps[1].depth, 1);
    EXPECT_FALSE(ps[1].isContainer); // at maxDepth
    // At the top level children are inset by 3 on the left, right and bottom and start below the
    // header: x 10 + 3, y 20 + 16, width 92 - 6, height 70 - 16 - 3 = 51.
    expectRect(ps[1].rect, {13, 36, 86, 51});
}

TEST(HierarchicalTreemap, HeaderHeightsByTileHeightAndDepth) {
    struct Case {
        double outerHeight; // the top-level tile
        bool nested;        // measure the tile one level down instead
        double tileHeight;
        double header;
    };
    // The expected headers fit 0.16 of the tile's height, kept between 16 and 25 at the top level:
    // 100 gives 16, 125 gives 20, and 200 would give 32 but stops at 25. Deeper tiles stop at 20.
    const Case cases[] = {
        {100, false, 100, 16}, {125, false, 125, 20}, {200, false, 200, 25}, {228, true, 200, 20}, // 228 - 25 - 3
        {178, true, 150, 20}, // 24 at depth 0, capped at 20 deeper
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.outerHeight << (c.nested ? " nested" : ""));
        // Each folder has a single child that fills its child area, so the nested tile's height
        // follows directly from the outer one: 178 - 25 - 3 = 150.
        const std::vector<ScanNode> nodes{node("a", "root", 10, 10), node("b", "a", 10, 10), node("c", "b", 10, 10)};
        const auto ps = HierarchicalTreemap::layout(nodes, {0, 0, 300, c.outerHeight}, "root", 3, logicalValue);
        const auto& tile = find(ps, c.nested ? "b" : "a");
        EXPECT_DOUBLE_EQ(tile.rect.height, c.tileHeight);
        EXPECT_TRUE(tile.isContainer);
        EXPECT_DOUBLE_EQ(tile.headerHeight, c.header);
        if (c.nested) {
            // Deeper containers inset their children by 2 on the left, right and bottom.
            const auto& inner = find(ps, "c");
            expectRect(inner.rect,
                       {tile.rect.x + 2, tile.rect.y + c.header, tile.rect.width - 4, tile.rect.height - c.header - 2});
        }
    }
}

TEST(HierarchicalTreemap, MaxDepthLimitsContainers) {
    // Six folders, d0 to d5, each the only child of the one before. The large square keeps every
    // tile well above the container minimum, so only the depth limit can stop the nesting.
    std::vector<ScanNode> chain{node("d0", "root", 10, 10)};
    for (int d = 1; d <= 5; ++d) {
        chain.push_back(node("d" + std::to_string(d), "d" + std::to_string(d - 1), 10, 10));
    }
    const Rect big{0, 0, 2000, 2000};

    const auto flat = HierarchicalTreemap::layout(chain, big, "root", 0, logicalValue);
    ASSERT_EQ(ids(flat), std::vector<std::string>{"d0"});
    EXPECT_FALSE(flat[0].isContainer);
    EXPECT_EQ(flat[0].headerHeight, 0);

    const auto nested = HierarchicalTreemap::layout(chain, big, "root", 3, logicalValue);
    // The limit is the depth of the last tiles shown: 3 gives four levels, and d3 becomes a leaf
    // although d4 lies below it.
    ASSERT_EQ(ids(nested), (std::vector<std::string>{"d0", "d1", "d2", "d3"}));
    for (std::int64_t d = 0; d < 4; ++d) {
        EXPECT_EQ(nested[static_cast<std::size_t>(d)].depth, d);
        EXPECT_EQ(nested[static_cast<std::size_t>(d)].isContainer, d < 3);
    }
}

// A folder needs at least one child with a usable value to become a container, however large its
// own tile is; otherwise it would show a header over an empty area.
TEST(HierarchicalTreemap, FolderWhoseChildrenHaveNoValueIsALeaf) {
    const std::vector<ScanNode> nodes{node("folder", "root", 10, 10), node("empty", "folder", 0, 4096),
                                      node("negative", "folder", -3, 0)};
    const auto ps = HierarchicalTreemap::layout(nodes, {0, 0, 500, 500}, "root", 3, logicalValue);
    ASSERT_EQ(ids(ps), std::vector<std::string>{"folder"});
    EXPECT_FALSE(ps[0].isContainer);
    EXPECT_EQ(ps[0].headerHeight, 0);
    // Measured by allocated bytes, "empty" counts and the folder becomes a container.
    const auto byAllocated = HierarchicalTreemap::layout(nodes, {0, 0, 500, 500}, "root", 3, allocatedValue);
    // "negative" has 0 allocated bytes and is still left out.
    EXPECT_EQ(ids(byAllocated), (std::vector<std::string>{"folder", "empty"}));
}

// Below a capacity node the caller's value no longer applies: its subtree is sized by allocated bytes.
TEST(HierarchicalTreemap, CapacitySubtreeIsSizedByAllocatedBytes) {
    // The logical sizes are all 0, so under the caller's function there would be nothing to draw;
    // the tiles can come only from allocated bytes.
    const std::vector<ScanNode> nodes{node("unattributed", "root", 0, 100, NodeKind::capacityUnattributed),
                                      node("part", "unattributed", 0, 60, NodeKind::file),
                                      node("other", "unattributed", 0, 40, NodeKind::file)};
    const auto ps = HierarchicalTreemap::layout(nodes, {0, 0, 400, 300}, "root", 3, logicalValue);
    ASSERT_EQ(ids(ps), (std::vector<std::string>{"unattributed", "part", "other"}));
    EXPECT_TRUE(ps[0].isContainer);
    // 60 : 40 gives 1.5.
    EXPECT_NEAR(ps[1].rect.width * ps[1].rect.height / (ps[2].rect.width * ps[2].rect.height), 1.5, 1e-9);
}

TEST(HierarchicalTreemap, DamagedListsStillYieldOneTilePerNode) {
    // A repeated identifier: the first node stands, the second is ignored.
    {
        const std::vector<ScanNode> nodes{node("x", "root", 30, 30), node("x", "root", 10, 10),
                                          node("y", "root", 10, 10)};
        const auto ps = HierarchicalTreemap::layout(nodes, {0, 0, 400, 100}, "root", 0, logicalValue);
        ASSERT_EQ(ids(ps), (std::vector<std::string>{"x", "y"}));
        // 30 of 30 + 10 takes 300 of the 400 width. The second "x" adds nothing to the total, and
        // neighbouring content tiles have no gap between them.
        expectRect(ps[0].rect, {0, 0, 300, 100});
    }
    // Parents that form a cycle through the zoomed node, and a node that is its own parent.
    {
        // Zoomed to A, the top level is B and C. B's child is A again, which gets one tile as a
        // leaf; opening it would lead to B and C a second time.
        const std::vector<ScanNode> nodes{node("B", "A", 50, 50), node("C", "A", 50, 50), node("A", "B", 100, 100),
                                          node("self", "self", 10, 10)};
        // The depth limit is the largest possible and the area is huge, so neither of them is what
        // ends the cycle.
        const auto ps = HierarchicalTreemap::layout(nodes, {0, 0, 1e6, 1e6}, "A",
                                                    std::numeric_limits<std::int64_t>::max(), logicalValue);
        EXPECT_EQ(ids(ps), (std::vector<std::string>{"B", "A", "C"}));
        EXPECT_FALSE(find(ps, "A").isContainer);
        const auto selfish = HierarchicalTreemap::layout(nodes, {0, 0, 1e6, 1e6}, "self", 1000, logicalValue);
        ASSERT_EQ(ids(selfish), std::vector<std::string>{"self"});
        EXPECT_FALSE(selfish[0].isContainer);
    }
    // Allocated bytes whose sum leaves the 64-bit range.
    {
        // Adding two of these values already overflows a signed 64-bit integer, which is undefined
        // behaviour in C++. The tiles must still come out inside the rectangle.
        const std::int64_t huge = std::numeric_limits<std::int64_t>::max();
        const std::vector<ScanNode> nodes{node("a", "root", huge, huge), node("b", "root", huge, huge),
                                          node("capacity-free", "root", huge, huge, NodeKind::capacityFree)};
        const auto ps = HierarchicalTreemap::layout(nodes, {0, 0, 1000, 100}, "root", 0, logicalValue);
        ASSERT_EQ(ps.size(), 3u);
        for (const auto& p : ps) {
            EXPECT_GE(p.rect.minX(), 0);
            EXPECT_LE(p.rect.maxX(), 1000 + 1e-9);
        }
    }
}

// A deep random tree: pre-order, every tile inside its container's child area, siblings without overlap, and
// the same result whatever the order of the input list.
TEST(HierarchicalTreemap, PropertyNestedTilesOnRandomTrees) {
    // A fixed seed makes a failing round repeatable, while the generator runs on between rounds so
    // that the trees differ.
    std::mt19937_64 rng(5150);
    for (int round = 0; round < 20; ++round) {
        std::vector<ScanNode> nodes = randomTree(rng, 400);
        const Rect rect{0, 0, 1600, 1000};
        const auto ps = HierarchicalTreemap::layout(nodes, rect, "root", 3, logicalValue);
        ASSERT_FALSE(ps.empty());
        // The strip is returned after all content, whatever the place of its node in the list.
        EXPECT_EQ(ps.back().id, "capacity-free");

        // Holds the chain of open containers down to the current tile. The pointers refer into
        // "ps", which must not change during the loop.
        std::vector<const HierarchicalTreemapPlacement*> ancestors;
        std::map<std::string, std::vector<Rect>> siblings;
        std::set<std::string> seen;
        for (const auto& p : ps) {
            EXPECT_TRUE(seen.insert(p.id).second) << p.id;
            while (!ancestors.empty() && ancestors.back()->depth >= p.depth) ancestors.pop_back();
            // After the containers at the same or a deeper level are popped, the stack must be
            // exactly as tall as the tile's depth. A child listed before its container, or below a
            // leaf, fails here.
            ASSERT_EQ(static_cast<std::int64_t>(ancestors.size()), p.depth) << p.id;
            const Rect within = ancestors.empty() ? rect : [&] {
                const auto& a = *ancestors.back();
                // EXPECT is used since a fatal assertion cannot stand in a lambda that returns a
                // value.
                EXPECT_TRUE(a.isContainer);
                EXPECT_EQ(p.parentID, std::optional<std::string>(a.id));
                const double inset = a.depth == 0 ? 3 : 2;
                // The same child area as in the exact tests: below the header, and inset by 3 at
                // depth 0 or 2 deeper on the other three sides.
                return Rect{a.rect.x + inset, a.rect.y + a.headerHeight, a.rect.width - 2 * inset,
                            a.rect.height - a.headerHeight - inset};
            }();
            EXPECT_GE(p.rect.minX(), within.minX() - 1e-6);
            EXPECT_GE(p.rect.minY(), within.minY() - 1e-6);
            EXPECT_LE(p.rect.maxX(), within.maxX() + 1e-6);
            EXPECT_LE(p.rect.maxY(), within.maxY() + 1e-6);
            EXPECT_LE(p.depth, 3);
            // Tiles are compared only with earlier ones of the same parent; containment already
            // covers those of different containers.
            const std::string key = p.parentID.value_or("");
            for (const Rect& s : siblings[key]) {
                // The overlap along one axis is the smaller end minus the larger start. Tiles over
                // 0 to 300 and 300 to 400 give 0, so touching edges are allowed; a fault needs a
                // real overlap on both axes.
                const double ox = std::min(s.maxX(), p.rect.maxX()) - std::max(s.minX(), p.rect.minX());
                const double oy = std::min(s.maxY(), p.rect.maxY()) - std::max(s.minY(), p.rect.minY());
                EXPECT_FALSE(ox > 1e-6 && oy > 1e-6) << p.id << " overlaps a sibling";
            }
            siblings[key].push_back(p.rect);
            if (p.isContainer) ancestors.push_back(&p);
        }

        // The shuffle may put children before their parents and free space anywhere, so the layout
        // cannot rely on the order of its input.
        std::shuffle(nodes.begin(), nodes.end(), rng);
        EXPECT_EQ(HierarchicalTreemap::layout(nodes, rect, "root", 3, logicalValue), ps);
    }
}

// One index of a list serves every layout of it (any root, rectangle and depth, damaged lists included) with
// the same result, and names the first node of each placement's identifier; an index of another list is refused.
TEST(HierarchicalTreemap, AnIndexServesEveryLayoutOfItsList) {
    std::mt19937_64 rng(77);
    // Besides a normal tree, the lists hold a repeated identifier, a node without parent, a cycle,
    // a self-parent and no nodes at all.
    const std::vector<std::vector<ScanNode>> lists{
        randomTree(rng, 400),
        {node("x", "root", 30, 30), node("x", "root", 10, 10), node("y", "root", 10, 10), node("z", "x", 5, 5),
         node("orphan", std::nullopt, 5, 5)},
        {node("B", "A", 50, 50), node("C", "A", 50, 50), node("A", "B", 100, 100), node("self", "self", 10, 10)},
        {}};
    for (const auto& nodes : lists) {
        const NodeIndex index(nodes);
        ASSERT_TRUE(index.indexes(nodes));
        // Not each root exists in each list; the comparison then checks that both overloads agree
        // on an empty result too.
        for (const std::string root : {"root", "", "x", "A", "self", "absent"}) {
            for (const std::int64_t depth : {std::int64_t{0}, std::int64_t{3}, std::int64_t{1000}}) {
                const Rect rect{0, 0, 1600, 1000};
                std::vector<std::uint32_t> placed;
                // "placed" receives, for each placement, the position of its node in the list, in
                // the same order as the returned tiles.
                const auto ps = HierarchicalTreemap::layout(nodes, index, rect, root, depth, logicalValue, &placed);
                ASSERT_EQ(ps, HierarchicalTreemap::layout(nodes, rect, root, depth, logicalValue)) << root << depth;
                ASSERT_EQ(placed.size(), ps.size());
                for (std::size_t p = 0; p < ps.size(); ++p) {
                    // Searches from the front, so for the repeated "x" the expected position is 0
                    // and not 1.
                    const auto first =
                        std::find_if(nodes.begin(), nodes.end(), [&](const ScanNode& n) { return n.id == ps[p].id; });
                    EXPECT_EQ(placed[p], static_cast<std::uint32_t>(first - nodes.begin())) << ps[p].id;
                    EXPECT_EQ(index.find(ps[p].id), std::optional(placed[p]));
                }
            }
        }
        EXPECT_EQ(index.find("absent"), std::nullopt);
        if (nodes.empty()) continue;
        const std::vector<ScanNode> copy = nodes;
        // An index belongs to the list object it was built from, not to equal contents. A copy
        // with the same nodes is refused, and a layout with the wrong index returns nothing
        // instead of using its positions.
        EXPECT_FALSE(index.indexes(copy));
        EXPECT_TRUE(HierarchicalTreemap::layout(copy, index, {0, 0, 1600, 1000}, "root", 3, logicalValue).empty());
    }
}

TEST(HierarchicalTreemap, PlacementEqualityAndHash) {
    const HierarchicalTreemapPlacement a{"x", "root", {0, 0, 10, 10}, 0, true, 16};
    HierarchicalTreemapPlacement b = a;
    // Starting at 10, 10 and running back by 10 covers the same area as 0, 0, 10, 10. Equality
    // goes by the area covered, so the hash must agree for both forms.
    b.rect = {10, 10, -10, -10};
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<HierarchicalTreemapPlacement>{}(a), std::hash<HierarchicalTreemapPlacement>{}(b));
    b.parentID.reset();
    EXPECT_NE(a, b);
    HierarchicalTreemapPlacement c = a;
    // An absent parent and an empty one are different values and must stay apart, in equality and
    // here in the hash as well.
    c.parentID = "";
    EXPECT_NE(b, c);
    EXPECT_NE(std::hash<HierarchicalTreemapPlacement>{}(b), std::hash<HierarchicalTreemapPlacement>{}(c));
}
