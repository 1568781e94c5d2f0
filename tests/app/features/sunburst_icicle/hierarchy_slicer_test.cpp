/*
 * Checks how a flat node list is cut into nested slices of the unit range, first with the plain
 * slicer and then with HierarchySliceSet, which adds the size mode, lookup and totals. A slice
 * holds its depth, its start and end fraction and the index of its node, so it can only be read
 * together with the list it was made from. Slices come in pre-order, siblings largest first. A
 * random test checks the general rules against a tree walk of its own, and the small trees after
 * it pin down exact fractions and edge cases.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/features/sunburst_icicle/hierarchy_slicer.h"

namespace quorvane::app {
namespace {

using Nodes = std::vector<ScanNode>;

// A negative allocated size means "same as logical", so an explicit 0 can still be given. The id
// serves as the name too.
ScanNode sliceNode(std::string id, std::optional<std::string> parent, std::int64_t logical,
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

// Values are the plain logical bytes, with no special case for free space; that rule belongs to
// HierarchySliceSet::sliceValue.
std::vector<HierarchySlice> slicesOf(const Nodes& nodes, std::string_view root = "root", std::int64_t maxDepth = 3) {
    return HierarchySlicer::slices(nodes, root, maxDepth, [](const ScanNode& n) { return n.sizes.logicalBytes; });
}

// "id@depth" of every slice, in order.
std::vector<std::string> sliceIDs(const Nodes& nodes, const std::vector<HierarchySlice>& slices) {
    std::vector<std::string> ids;
    for (const auto& s : slices) ids.push_back(nodes[s.node].id + "@" + std::to_string(s.depth));
    return ids;
}

// A random scan-like tree: folders of 0 to 50 children down to `depth` levels, values up to 10^12
// drawn independently of the parent's (so children often add up to more), many ties, a few nodes
// without a parent.
Nodes randomSliceTree(std::mt19937_64& rng, int depth) {
    Nodes nodes;
    std::uniform_int_distribution<int> fanOut(0, 50);
    std::uniform_real_distribution<double> unit(0, 1);
    const auto value = [&]() -> std::int64_t {
        // One node in ten is worth 0 and two in ten are worth exactly 4096. The rest spread evenly
        // over the powers of ten, so small values are as common as huge ones.
        const double pick = unit(rng);
        if (pick < 0.1) return 0;
        if (pick < 0.3) return 4096; // ties
        return static_cast<std::int64_t>(std::pow(10.0, unit(rng) * 12));
    };
    // The level belongs to the parent: the root starts at -1, so its children are at level 0. With
    // a depth of 1 only those are made.
    std::vector<std::pair<std::string, int>> open{{"root", -1}};
    // The limit is tested between parents, not between children, so the last folder may take the
    // list from 3999 up to 4049 nodes.
    while (!open.empty() && nodes.size() < 4000) {
        const auto [parent, level] = open.back();
        open.pop_back();
        if (level + 1 >= depth) continue;
        // The root gets at least one child, so the list is never empty. Below it about half of the
        // nodes stay without children.
        const int children = level < 0 ? std::max(1, fanOut(rng)) : fanOut(rng) * (unit(rng) < 0.5 ? 1 : 0);
        for (int c = 0; c < children; ++c) {
            // The number is the node's index in the list, which keeps the ids unique.
            const std::string id = "n" + std::to_string(nodes.size());
            const bool orphan = unit(rng) < 0.02;
            nodes.push_back(sliceNode(id, orphan ? std::nullopt : std::optional(parent), value()));
            // Orphans are expanded as well, so the list also contains whole subtrees that cannot
            // be reached from the root.
            open.emplace_back(id, level + 1);
        }
    }
    return nodes;
}

TEST(HierarchySlicer, PropertiesHoldOverRandomTrees) {
    // The fixed seed makes a failing round come back in the next run of the same build.
    std::mt19937_64 rng(4911);
    constexpr double eps = 1e-9;
    for (int round = 0; round < 120; ++round) {
        // Tree depth cycles through 1 to 8 and the slicing limit through 0 to 4. As 8 and 5 share
        // no factor, 120 rounds meet each of the 40 pairs three times; round 13 has depth 6 and
        // limit 3.
        const int depth = 1 + round % 8;
        const Nodes nodes = randomSliceTree(rng, depth);
        const std::int64_t maxDepth = round % 5;
        SCOPED_TRACE("round " + std::to_string(round));
        const auto slices = slicesOf(nodes, "root", maxDepth);
        std::map<std::string, std::size_t> indexOf;
        for (std::size_t i = 0; i < nodes.size(); ++i) indexOf.emplace(nodes[i].id, i);

        std::vector<std::size_t> path; // slice indices from depth 0 down to the current one
        // Both maps are keyed by the parent's position among the slices, while lastChild and
        // lastTop hold positions in the node list. The two kinds of index must not be mixed.
        std::map<std::size_t, double> childSpans;
        std::map<std::size_t, std::size_t> lastChild;
        std::map<std::int64_t, double> depthEnd;
        double topSpans = 0;
        std::optional<std::size_t> lastTop;
        for (std::size_t k = 0; k < slices.size(); ++k) {
            const HierarchySlice& s = slices[k];
            const ScanNode& node = nodes[s.node];
            ASSERT_GE(s.span(), HierarchySlicer::kMinimumSpan);
            ASSERT_LE(s.depth, maxDepth);
            // A slice may go at most one level below the one before it. Cutting the path to its
            // depth leaves the parent at the back: after p@0 and a@1 the path has two entries, and
            // b@1 cuts it to one, p.
            ASSERT_LE(static_cast<std::size_t>(s.depth), path.size()) << "pre-order";
            path.resize(static_cast<std::size_t>(s.depth));
            // No two slices of one depth overlap: in pre-order each begins where the last one ended or later.
            if (depthEnd.contains(s.depth)) {
                ASSERT_GE(s.startFraction, depthEnd[s.depth] - eps);
            }
            depthEnd[s.depth] = s.endFraction;
            std::optional<std::size_t> previous;
            if (s.depth == 0) {
                ASSERT_EQ(node.parentID, "root");
                topSpans += s.span();
                previous = lastTop;
                lastTop = s.node;
            } else {
                const HierarchySlice& parent = slices[path.back()];
                ASSERT_EQ(node.parentID, nodes[parent.node].id);
                ASSERT_GE(s.startFraction, parent.startFraction - eps);
                ASSERT_LE(s.endFraction, parent.endFraction + eps);
                childSpans[path.back()] += s.span();
                // Only siblings that got a slice are compared, so a pruned one between them does
                // not matter.
                if (lastChild.contains(path.back())) previous = lastChild[path.back()];
                lastChild[path.back()] = s.node;
            }
            if (previous) {
                const std::int64_t before = nodes[*previous].sizes.logicalBytes;
                ASSERT_GE(before, node.sizes.logicalBytes) << "siblings largest first";
                if (before == node.sizes.logicalBytes) {
                    // Indices in the node list decide between equal values, which is the order the
                    // nodes were given in.
                    ASSERT_LT(*previous, s.node) << "ties keep list order";
                }
            }
            path.push_back(k);
        }
        // Children may leave part of their parent empty but never take more than its span, even
        // when their values add up to more.
        for (const auto& [parent, sum] : childSpans) EXPECT_LE(sum, slices[parent].span() + eps);

        // The depth-0 slices and the pruned depth-0 shares fill the unit range.
        double total = 0;
        for (const ScanNode& n : nodes) {
            // Orphans and nodes without a positive value take no part in the total, so they do not
            // shrink anyone's share.
            if (n.parentID == "root" && n.sizes.logicalBytes > 0) total += static_cast<double>(n.sizes.logicalBytes);
        }
        double pruned = 0;
        for (const ScanNode& n : nodes) {
            if (n.parentID != "root" || n.sizes.logicalBytes <= 0) continue;
            const double share = static_cast<double>(n.sizes.logicalBytes) / total;
            // A pruned node still counts in the total and leaves a gap of its share. Adding these
            // gaps to the slices must give 1.
            if (share < HierarchySlicer::kMinimumSpan) pruned += share;
        }
        if (total > 0) {
            EXPECT_NEAR(topSpans + pruned, 1.0, eps);
        }
    }
}

TEST(HierarchySlicer, ChildrenTakeTheirShareOfTheParentFromItsStart) {
    const Nodes nodes{sliceNode("other", "root", 1000), sliceNode("p", "root", 1000), sliceNode("a", "p", 300),
                      sliceNode("b", "p", 200)};
    const auto slices = slicesOf(nodes);
    ASSERT_EQ(sliceIDs(nodes, slices), (std::vector<std::string>{"other@0", "p@0", "a@1", "b@1"}));
    // Both top nodes are worth 1000, so p covers 0.5 to 1.0. Its child a takes 300 of p's 1000,
    // which is 0.5 to 0.65, and b takes 200, up to 0.75. The divisor is p's own value, not the 500
    // its children add up to.
    EXPECT_DOUBLE_EQ(slices[1].startFraction, 0.5);
    EXPECT_DOUBLE_EQ(slices[2].startFraction, 0.5);
    EXPECT_DOUBLE_EQ(slices[2].endFraction, 0.5 + 0.3 * 0.5);
    EXPECT_DOUBLE_EQ(slices[3].startFraction, 0.5 + 0.3 * 0.5);
    EXPECT_DOUBLE_EQ(slices[3].endFraction, 0.5 + 0.5 * 0.5); // the last half of p stays empty
}

TEST(HierarchySlicer, ChildrenAddingUpToMoreThanTheirParentStayInsideIt) {
    const Nodes nodes{sliceNode("p", "root", 1000), sliceNode("q", "root", 1000), sliceNode("a", "p", 700),
                      sliceNode("b", "p", 600)};
    const auto slices = slicesOf(nodes);
    ASSERT_EQ(sliceIDs(nodes, slices), (std::vector<std::string>{"p@0", "a@1", "b@1", "q@0"}));
    // The children add up to 1300, more than p's 1000, so here their sum is the divisor: a ends at
    // 0.5 * 700 / 1300, about 0.269, and b ends where p does.
    EXPECT_DOUBLE_EQ(slices[1].endFraction, 0.5 * 7 / 13);
    EXPECT_NEAR(slices[2].endFraction, 0.5, 1e-15);
    EXPECT_DOUBLE_EQ(slices[3].startFraction, 0.5);
}

TEST(HierarchySlicer, TinyDepthZeroNodeDropsWithItsSubtreeAndOthersKeepTheirPlaces) {
    const Nodes nodes{sliceNode("tiny", "root", 1), sliceNode("tiny-child", "tiny", 1), sliceNode("a", "root", 600),
                      sliceNode("b", "root", 400)};
    const auto slices = slicesOf(nodes);
    ASSERT_EQ(sliceIDs(nodes, slices), (std::vector<std::string>{"a@0", "b@0"}));
    // The dropped node stays in the total of 1001, so a ends at about 0.5994 and b at about
    // 0.9990. The rest is left empty and not shared out, and the child does not move up in its
    // parent's place.
    EXPECT_DOUBLE_EQ(slices[0].endFraction, 600.0 / 1001);
    EXPECT_DOUBLE_EQ(slices[1].endFraction, 1000.0 / 1001);
}

TEST(HierarchySlicer, CasesOfDepthValueAndParent) {
    const Nodes chain{sliceNode("a", "root", 10), sliceNode("b", "a", 10), sliceNode("c", "b", 10),
                      sliceNode("zero", "a", 0, NodeKind::file), sliceNode("negative", "root", -5)};
    // A node at the maximum depth has its slice, its children none.
    EXPECT_EQ(sliceIDs(chain, slicesOf(chain, "root", 1)), (std::vector<std::string>{"a@0", "b@1"}));
    EXPECT_EQ(sliceIDs(chain, slicesOf(chain, "root", 0)), (std::vector<std::string>{"a@0"}));
    // Zero and negative values never get a slice.
    EXPECT_EQ(sliceIDs(chain, slicesOf(chain)), (std::vector<std::string>{"a@0", "b@1", "c@2"}));
    // Nothing under the root parent, or nothing of value there.
    EXPECT_TRUE(slicesOf(chain, "missing").empty());
    EXPECT_TRUE(slicesOf({sliceNode("z", "root", 0), sliceNode("n", "root", -1)}).empty());

    // A node without a parent is grouped under "": never reached from "root", reached from "".
    const Nodes orphans{sliceNode("top", "root", 5), sliceNode("loose", std::nullopt, 5)};
    EXPECT_EQ(sliceIDs(orphans, slicesOf(orphans)), (std::vector<std::string>{"top@0"}));
    EXPECT_EQ(sliceIDs(orphans, slicesOf(orphans, "")), (std::vector<std::string>{"loose@0"}));

    // Equal values keep list order, at every depth.
    const Nodes ties{sliceNode("x", "root", 5), sliceNode("y", "root", 5), sliceNode("y2", "y", 2),
                     sliceNode("y1", "y", 2)};
    // The ids y2 and y1 are listed against their alphabetical order, so sorting by name would fail
    // here.
    EXPECT_EQ(sliceIDs(ties, slicesOf(ties)), (std::vector<std::string>{"x@0", "y@0", "y2@1", "y1@1"}));
}

TEST(HierarchySlicer, ValueRunsOncePerNode) {
    const Nodes nodes{sliceNode("a", "root", 10), sliceNode("b", "a", 5), sliceNode("c", "a", 5),
                      sliceNode("d", "b", 5)};
    int calls = 0;
    // The slices are ignored; only the calls count. Four reachable nodes must give four calls, so
    // sorting and summing have to work with a value that was read once.
    HierarchySlicer::slices(nodes, "root", 3, [&calls](const ScanNode& n) {
        ++calls;
        return n.sizes.logicalBytes;
    });
    EXPECT_EQ(calls, 4);
}

TEST(HierarchySliceSet, FreeSpaceCountsByAllocatedBytesAndStaysOutOfTheTotal) {
    // The free node has no logical bytes at all, so it can only get a slice through its allocated
    // size. The repeated entry's allocated size is 999 as well.
    auto nodes = std::make_shared<const Nodes>(Nodes{
        sliceNode("data", "root", 300, NodeKind::directory, 400),
        sliceNode("free", "root", 0, NodeKind::capacityFree, 700),
        sliceNode("data", "root", 999), // a repeated identifier: the first wins
    });
    // Building without a root id takes the nodes whose parent is "root".
    const auto logical = HierarchySliceSet::build(nodes, std::nullopt, TreemapSizeMode::logical, 3);
    EXPECT_EQ(HierarchySliceSet::sliceValue((*nodes)[1], TreemapSizeMode::logical), 700);
    EXPECT_EQ(HierarchySliceSet::sliceValue((*nodes)[0], TreemapSizeMode::logical), 300);
    EXPECT_EQ(HierarchySliceSet::sliceValue((*nodes)[0], TreemapSizeMode::physical), 400);
    // Repeated ids still get a slice each. By value the order is 999, 700, 300, which puts the
    // free space second.
    ASSERT_EQ(logical.slices().size(), 3u);
    EXPECT_EQ(logical.node(logical.slices()[1]).id, "free");
    // The slices divide by 300 + 700 + 999 = 1999, free space and repeated entry included.
    EXPECT_DOUBLE_EQ(logical.slices()[1].span(), 700.0 / 1999);
    // The total follows other rules than the slices: it leaves out the 700 of free space and the
    // repeated 999, so only the first entry's 300 remains.
    EXPECT_EQ(logical.topLevelTotal(), 300);
    // Comparing addresses proves that the first of the two entries is found, and that it is the
    // one in the shared list.
    EXPECT_EQ(logical.find("data"), &(*nodes)[0]);
    EXPECT_EQ(logical.find("nothing"), nullptr);
    EXPECT_EQ(logical.deepestDepth(), 0);
    // The slices refer to the shared list, not to copies of it.
    EXPECT_EQ(&logical.nodes(), nodes.get());

    const auto physical = HierarchySliceSet::build(nodes, std::nullopt, TreemapSizeMode::physical, 3);
    EXPECT_EQ(physical.topLevelTotal(), 400);
    EXPECT_EQ(HierarchySliceSet::memoKey(7, std::string("B"), TreemapSizeMode::logical), "7|B|Logische Größe");
    // A missing id leaves its field empty but keeps both separators, so the other fields stay in
    // place.
    EXPECT_EQ(HierarchySliceSet::memoKey(0, std::nullopt, TreemapSizeMode::physical), "0||Physische Größe");
}

TEST(HierarchySliceSet, TopLevelTotalSaturates) {
    // This is 2^62, so two of them make 2^63, one more than the type can hold. A plain signed
    // addition would overflow; the total has to stop at the maximum, and both nodes still get
    // their slices.
    constexpr auto big = std::numeric_limits<std::int64_t>::max() / 2 + 1;
    auto nodes = std::make_shared<const Nodes>(Nodes{sliceNode("a", "root", big), sliceNode("b", "root", big)});
    const auto set = HierarchySliceSet::build(nodes, std::nullopt, TreemapSizeMode::logical, 3);
    EXPECT_EQ(set.topLevelTotal(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(set.slices().size(), 2u);
}

} // namespace
} // namespace quorvane::app
